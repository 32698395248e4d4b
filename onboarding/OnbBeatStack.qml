import QtQuick

// The frame of every beat: its elements stacked top to bottom, centred, in the space left by 72
// points of padding left and right and 40 above and below.
Item {
    id: stack

    default property alias content: column.data

    anchors.fill: parent

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: 72
        anchors.rightMargin: 72
        anchors.topMargin: 40
        anchors.bottomMargin: 40

        Column {
            id: column
            objectName: "beatColumn"
            anchors.centerIn: parent
            width: area.width
            spacing: 0
            // Every element is centred on the column.
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].anchors.horizontalCenter = column.horizontalCenter;
            }
        }
    }
}
