import QtQuick

// Stages one element of a beat. Until it arms, the element is laid out but drawn transparent,
// 14 points low and blurred; it arms `delay` + 0.7 s after it appears released, or at once when it
// is released later, and then enters over 1.1 s. A revealed element stays revealed.
Item {
    id: reveal

    property real delay: 0
    property bool released: true
    property real topPadding: 0
    default property Item content
    // Armed: the entrance is under way or done.
    property bool on: false
    // The entrance along its curve: 0 hidden, 1 shown.
    property real progress: 0

    implicitWidth: content ? content.width : 0
    implicitHeight: topPadding + (content ? content.height : 0)
    width: implicitWidth
    height: implicitHeight

    OnbBlurred {
        id: body
        objectName: "revealBody"
        y: reveal.topPadding + 14 * (1 - reveal.progress)
        width: reveal.content ? reveal.content.width : 0
        height: reveal.content ? reveal.content.height : 0
        opacity: reveal.progress
        radius: 4 * (1 - reveal.progress)
    }

    onContentChanged: if (content) content.parent = body

    // An element not yet shown takes no clicks and no hover.
    MouseArea {
        anchors.fill: body
        visible: reveal.progress === 0
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    SequentialAnimation {
        id: entrance
        // The delay holds the value rather than pausing: a pause runs on a timer of its own, apart
        // from the animation clock that drives the entrance.
        NumberAnimation {
            id: pause
            target: reveal
            property: "progress"
            from: 0
            to: 0
        }
        NumberAnimation {
            target: reveal
            property: "progress"
            to: 1
            duration: 1100
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }

    function arm(seconds) {
        on = true;
        pause.duration = Math.round(seconds * 1000);
        entrance.start();
    }

    Component.onCompleted: if (released) arm(delay + 0.7)
    onReleasedChanged: if (released && !on) arm(0)
}
