import QtQuick
import Nocten.Ui

// A switch-style toggle. It shows `checked` and never changes it itself: a click asks the owner
// through `toggled`, so that a refused change leaves the switch as it was.
Item {
    id: toggle

    property bool checked
    property color tint: Theme.systemGreen
    signal toggled(bool on)

    implicitWidth: 38
    implicitHeight: 22
    opacity: enabled ? 1 : 0.5

    Rectangle {
        objectName: "switchTrack"
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? toggle.tint : Qt.rgba(1, 1, 1, 0.14)
        border.width: toggle.checked ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    Rectangle {
        objectName: "switchKnob"
        width: toggle.height - 2
        height: width
        radius: width / 2
        y: 1
        x: toggle.checked ? toggle.width - width - 1 : 1
        color: toggle.checked ? "white" : "#e4e4e6"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }

    MouseArea {
        objectName: "switchArea"
        anchors.fill: parent
        onClicked: toggle.toggled(!toggle.checked)
    }
}
