import QtQuick
import Nocten.Ui

// The open menu of a MenuPicker, drawn over the whole view. A click outside closes it and goes no
// further; Escape closes it, the arrows and Return choose with the keyboard.
Item {
    id: layer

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

    function open(anchor, choices, index, pick) {
        anchorItem = anchor;
        options = choices;
        current = index;
        highlighted = index;
        onPick = pick;
        const at = anchor.mapToItem(layer, anchor.labelX, 0);
        const row = Math.max(index, 0);
        const top = at.y + (anchor.height - itemHeight) / 2 - verticalPadding - row * itemHeight;
        const height = options.length * itemHeight + 2 * verticalPadding;
        menu.x = Math.max(4, Math.min(at.x - checkColumn, layer.width - menu.width - 4));
        menu.y = Math.max(4, Math.min(top, layer.height - height - 4));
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
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: layer.close()
        onWheel: {}
    }

    Rectangle {
        id: menu
        objectName: "menuPanel"
        width: Math.max(layer.checkColumn + measure.implicitWidth + 20,
                        layer.anchorItem ? layer.anchorItem.width + layer.checkColumn : 0)
        height: layer.options.length * layer.itemHeight + 2 * layer.verticalPadding
        radius: 6
        color: Qt.rgba(44 / 255, 44 / 255, 46 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        // The labels' widths, which the menu's width follows.
        Column {
            id: measure
            visible: false
            Repeater {
                model: layer.options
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
            y: layer.verticalPadding
            width: menu.width

            Repeater {
                model: layer.options

                Item {
                    objectName: "menuItem" + index
                    required property var modelData
                    required property int index
                    width: column.width
                    height: layer.itemHeight

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 5
                        anchors.rightMargin: 5
                        radius: 4
                        color: Theme.systemBlue
                        visible: index === layer.highlighted
                    }

                    Text {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: index === layer.current
                        text: "\u2713"
                        font.family: Theme.systemFont
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }

                    Text {
                        id: itemLabel
                        objectName: "menuItemLabel"
                        x: layer.checkColumn
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        font.family: Theme.systemFont
                        font.pixelSize: 13
                        color: "white"
                    }

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: layer.highlighted = index
                        onClicked: layer.choose(index)
                    }
                }
            }
        }
    }
}
