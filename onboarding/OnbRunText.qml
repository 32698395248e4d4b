import QtQuick
import Nocten.Ui

// One line of text in runs of two styles: dim (white at 50 %) and strong (semibold white).
Row {
    id: line

    // {text, strong} objects, in reading order.
    property var runs: []
    property real size: 20

    Repeater {
        model: line.runs
        Text {
            required property var modelData
            objectName: "run " + modelData.text
            text: modelData.text
            font.family: Theme.systemFont
            font.pixelSize: line.size
            font.weight: modelData.strong ? Font.DemiBold : Font.Normal
            color: modelData.strong ? "white" : Qt.rgba(1, 1, 1, 0.5)
        }
    }
}
