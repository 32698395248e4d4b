import QtQuick
import Nocten.Ui

// One key cap of the required combination.
Item {
    id: key

    property string label
    property bool isPressed: false
    property bool isModifier: false

    width: isModifier ? 80 : 68
    height: 68

    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

    Rectangle {
        objectName: "keyFill"
        anchors.fill: parent
        radius: 16
        color: key.isPressed ? "white" : Qt.rgba(1, 1, 1, key.isModifier ? 0.05 : 0.08)
        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: key.easeOut
            }
        }
    }

    Text {
        objectName: "keyLabel"
        anchors.centerIn: parent
        text: key.label
        font.family: Theme.systemFont
        font.pixelSize: key.isModifier ? 13 : 28
        font.weight: Font.Medium
        color: key.isPressed ? "black" : Qt.rgba(1, 1, 1, 0.7)
        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: key.easeOut
            }
        }
    }

    // The border is centred on the cap's edge.
    Rectangle {
        objectName: "keyBorder"
        anchors.fill: parent
        anchors.margins: -0.5
        radius: 16.5
        color: "transparent"
        border.width: 1
        border.color: key.isPressed ? Qt.rgba(1, 1, 1, 0) : Qt.rgba(1, 1, 1, 0.15)
        Behavior on border.color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: key.easeOut
            }
        }
    }
}
