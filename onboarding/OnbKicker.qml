import QtQuick
import Nocten.Ui

// An eyebrow label, in capitals.
Item {
    property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Text {
        id: label
        objectName: "kickerLabel"
        text: parent.text.toUpperCase()
        font.family: Theme.monospacedFont
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 2.4
        color: Qt.rgba(1, 1, 1, 0.22)
    }
}
