import QtQuick

// The frame of every beat: its elements stacked top to bottom, centred, in the space left by 72
// points of padding left and right and 40 above and below. A leaving beat evaporates from here, so
// that only its content, not the whole window, is blurred.
Item {
    id: stack

    default property alias content: column.data
    // 0 while the beat is on show, up to 1 (gone) as it leaves.
    property real evaporation: 0
    // Set by the onboarding view once the beat starts to leave: its timed work stops there.
    property bool leaving: false

    anchors.fill: parent

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: 72
        anchors.rightMargin: 72
        anchors.topMargin: 40
        anchors.bottomMargin: 40

        OnbEvaporate {
            objectName: "beatEvaporate"
            anchors.centerIn: parent
            width: column.width
            height: column.height
            amount: stack.evaporation

            Column {
                id: column
                objectName: "beatColumn"
                spacing: 0
                // Every element is centred on the column.
                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i)
                        children[i].anchors.horizontalCenter = column.horizontalCenter;
                }
            }
        }
    }
}
