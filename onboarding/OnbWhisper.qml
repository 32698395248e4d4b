import QtQuick
import Nocten.Ui

// Small print.
Text {
    font.family: Theme.systemFont
    font.pixelSize: 13
    color: Qt.rgba(1, 1, 1, 0.35)
}
