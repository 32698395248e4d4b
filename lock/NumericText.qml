import QtQuick

// Tabular text that cross-fades from its previous value whenever the value changes.
Item {
    id: root

    property string text
    property font font
    property color color: "white"
    property int duration: 200

    implicitWidth: current.implicitWidth
    implicitHeight: current.implicitHeight

    property string shownText
    property bool ready: false

    TabularText {
        id: previous
        x: (root.width - width) / 2
        font: root.font
        color: root.color
        opacity: 0
    }

    TabularText {
        id: current
        objectName: "numericTextCurrent"
        x: (root.width - width) / 2
        text: root.text
        font: root.font
        color: root.color
    }

    ParallelAnimation {
        id: swap
        readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]
        NumberAnimation {
            target: previous
            property: "opacity"
            from: 1
            to: 0
            duration: root.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: swap.easeInOut
        }
        NumberAnimation {
            target: current
            property: "opacity"
            from: 0
            to: 1
            duration: root.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: swap.easeInOut
        }
    }

    onTextChanged: {
        if (!ready)
            return;
        previous.text = shownText;
        shownText = text;
        swap.restart();
    }

    Component.onCompleted: {
        shownText = text;
        ready = true;
    }
}
