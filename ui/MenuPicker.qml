import QtQuick
import Nocten.Ui

// A menu-style picker: a pop-up button showing the chosen option's label. Pressing it opens the
// options in `menu` (a MenuPopup over the whole view) with the chosen one over the button; a drag
// released on an option picks it, as does a click in the open menu.
Item {
    id: picker

    // [{value, label}] in menu order.
    property var options: []
    property var value
    property Item menu
    property color tint: "white"
    signal picked(var value)

    readonly property int currentIndex: {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === value) return i;
        }
        return -1;
    }
    readonly property string currentLabel: currentIndex >= 0 ? options[currentIndex].label : ""
    // Where the label sits, so that the open menu can put the chosen option's label over it.
    readonly property real labelX: 8

    implicitWidth: labelX + label.implicitWidth + 6 + chevrons.width + 3
    implicitHeight: 22
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }

    Text {
        id: label
        objectName: "pickerLabel"
        x: picker.labelX
        anchors.verticalCenter: parent.verticalCenter
        text: picker.currentLabel
        font.family: Theme.systemFont
        font.pixelSize: 13
        color: Qt.rgba(1, 1, 1, 0.85)
    }

    // Up and down chevrons on the tint.
    Rectangle {
        id: chevrons
        objectName: "pickerChevrons"
        width: 16
        height: 16
        radius: 4
        anchors.right: parent.right
        anchors.rightMargin: 3
        anchors.verticalCenter: parent.verticalCenter
        color: picker.tint

        MenuChevrons {
            anchors.fill: parent
            color: Theme.noctenBG
        }
    }

    MouseArea {
        id: area
        objectName: "pickerArea"
        anchors.fill: parent
        property point pressedAt
        property bool dragged: false
        onPressed: (mouse) => {
            pressedAt = Qt.point(mouse.x, mouse.y);
            dragged = false;
            if (picker.menu) picker.menu.open(picker, picker.options, picker.currentIndex, (v) => picker.picked(v));
        }
        onPositionChanged: (mouse) => {
            if (Math.abs(mouse.x - pressedAt.x) > 4 || Math.abs(mouse.y - pressedAt.y) > 4) dragged = true;
            if (picker.menu) picker.menu.hoverAt(mapToItem(picker.menu, mouse.x, mouse.y));
        }
        onReleased: (mouse) => {
            if (dragged && picker.menu) picker.menu.releaseAt(mapToItem(picker.menu, mouse.x, mouse.y));
        }
    }
}
