import QtQuick

// One phase of the how-it-works scene, centred in the scene. On show it is sharp and in place; before
// its turn it waits 12 points below, after it 16 points above, transparent and blurred either way.
// Every change of phase moves it over 1 s. Only the phase's own content is blurred, which keeps
// software OpenGL's share of each frame small.
Item {
    id: phaseView

    // This phase's number, and the one on show.
    property int number
    property int phase
    default property Item content

    anchors.fill: parent

    readonly property bool current: phase === number
    property real shown: current ? 1 : 0
    property real lift: phase < number ? 12 : (phase > number ? -16 : 0)
    Behavior on shown {
        NumberAnimation {
            duration: 1000
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }
    Behavior on lift {
        NumberAnimation {
            duration: 1000
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }

    opacity: shown
    visible: opacity > 0

    // A margin around the content for what it draws past its edges (the ring's line, a key's ledge),
    // which a layer would cut off.
    readonly property real margin: 8

    OnbBlurred {
        id: blurred
        objectName: "phaseHolder"
        x: (phaseView.width - width) / 2
        y: (phaseView.height - height) / 2 + phaseView.lift
        width: (phaseView.content ? phaseView.content.width : 0) + 2 * phaseView.margin
        height: (phaseView.content ? phaseView.content.height : 0) + 2 * phaseView.margin
        radius: 4.5 * (1 - phaseView.shown)
    }

    onContentChanged: {
        if (!content)
            return;
        content.parent = blurred;
        content.x = margin;
        content.y = margin;
    }
}
