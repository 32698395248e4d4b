import QtQuick
import Nocten.Ui

// The open menu of a MenuPicker, drawn over the whole view. A click outside closes it and goes no
// further; Escape closes it, the arrows and Return choose with the keyboard.
Item {
    id: popup

    property var options: []
    property int current: -1
    property int highlighted: -1
    property var onPick: null
    property Item anchorItem: null
    readonly property bool isOpen: visible
    readonly property real itemHeight: 22
    readonly property real verticalPadding: 5
    readonly property real checkColumn: 22

    anchors.fill: parent
    visible: false
    z: 100

    // Where the chosen option's label would sit: over the button's label.
    property point anchorPoint
    readonly property real preferredX: anchorPoint.x - checkColumn
    readonly property real preferredY: anchorPoint.y - verticalPadding - Math.max(current, 0) * itemHeight

    function open(anchor, choices, index, pick) {
        anchorItem = anchor;
        options = choices;
        current = index;
        highlighted = index;
        onPick = pick;
        const at = anchor.mapToItem(popup, anchor.labelX, 0);
        anchorPoint = Qt.point(at.x, at.y + (anchor.height - itemHeight) / 2);
        // Set here rather than as the view is made: the first look-up of Qt's own enums costs the
        // window's first frame a millisecond.
        outside.acceptedButtons = Qt.AllButtons;
        visible = true;
        forceActiveFocus();
    }

    function close() {
        visible = false;
        anchorItem = null;
        onPick = null;
    }

    function choose(index) {
        const pick = onPick;
        const value = options[index].value;
        close();
        if (pick) pick(value);
    }

    function rowAt(point) {
        const local = mapToItem(menu, point.x, point.y);
        if (local.x < 0 || local.x > menu.width) return -1;
        const row = Math.floor((local.y - verticalPadding) / itemHeight);
        return row >= 0 && row < options.length ? row : -1;
    }

    function hoverAt(point) { highlighted = rowAt(point); }

    function releaseAt(point) {
        const row = rowAt(point);
        if (row >= 0) choose(row); else close();
    }

    Keys.onEscapePressed: close()
    Keys.onUpPressed: highlighted = Math.max(0, highlighted - 1)
    Keys.onDownPressed: highlighted = Math.min(options.length - 1, highlighted + 1)
    Keys.onReturnPressed: if (highlighted >= 0) choose(highlighted)
    Keys.onEnterPressed: if (highlighted >= 0) choose(highlighted)

    MouseArea {
        id: outside
        anchors.fill: parent
        onPressed: popup.close()
        onWheel: {}
    }

    Rectangle {
        id: menu
        objectName: "menuPanel"
        // Kept inside the view.
        x: Math.max(4, Math.min(popup.preferredX, popup.width - width - 4))
        y: Math.max(4, Math.min(popup.preferredY, popup.height - height - 4))
        width: Math.max(popup.checkColumn + measure.implicitWidth + 20,
                        popup.anchorItem ? popup.anchorItem.width + popup.checkColumn : 0)
        height: popup.options.length * popup.itemHeight + 2 * popup.verticalPadding
        radius: 6
        color: Qt.rgba(44 / 255, 44 / 255, 46 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        // The labels' widths, which the menu's width follows.
        Column {
            id: measure
            visible: false
            Repeater {
                model: popup.options
                Text {
                    required property var modelData
                    text: modelData.label
                    font.family: Theme.systemFont
                    font.pixelSize: 13
                }
            }
        }

        Column {
            id: column
            y: popup.verticalPadding
            width: menu.width

            Repeater {
                model: popup.options

                Item {
                    objectName: "menuItem" + index
                    required property var modelData
                    required property int index
                    width: column.width
                    height: popup.itemHeight

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 5
                        anchors.rightMargin: 5
                        radius: 4
                        color: Theme.systemBlue
                        visible: index === popup.highlighted
                    }

                    Text {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: index === popup.current
                        text: "\u2713"
                        font.family: Theme.systemFont
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }

                    Text {
                        id: itemLabel
                        objectName: "menuItemLabel"
                        x: popup.checkColumn
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        font.family: Theme.systemFont
                        font.pixelSize: 13
                        color: "white"
                    }

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: popup.highlighted = index
                        onClicked: popup.choose(index)
                    }
                }
            }
        }
    }
}
