import QtQuick

// One phase of the how-it-works scene, centred in the scene. On show it is sharp and in place; before
// its turn it waits 12 points below, after it 16 points above, transparent and blurred either way.
// Every change of phase moves it over 1 s.
OnbBlurred {
    id: phaseView

    // This phase's number, and the one on show.
    property int number
    property int phase
    default property alias content: holder.data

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
    radius: 4.5 * (1 - shown)
    visible: opacity > 0

    Item {
        id: holder
        objectName: "phaseHolder"
        anchors.fill: parent
        transform: Translate {
            y: phaseView.lift
        }
    }
}
