import QtQuick
import Nocten.Ui

// A titled card grouping settings. It takes the full width it is offered, in a plain column as in a
// layout; its children follow the title in one column, 14 pt apart, at the leading edge.
Item {
    id: card

    property string title
    default property alias content: column.data

    readonly property real padding: 18

    width: parent ? parent.width : implicitWidth
    onParentChanged: Theme.fillLayoutWidth(card)
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.noctenPanel
    }

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 14

        Text {
            objectName: "sectionTitle"
            text: card.title.toUpperCase()
            font.family: Theme.monospacedFont
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 2
            color: Qt.rgba(1, 1, 1, 0.3)
        }
    }

    // The hairline is centred on the card's edge.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -0.5
        radius: 20.5
        color: "transparent"
        border.width: 1
        border.color: Theme.noctenLine
    }
}
