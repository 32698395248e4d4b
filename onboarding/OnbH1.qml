import QtQuick
import Nocten.Ui

// The headline. Its text is Markdown, so a word between single asterisks shows in italics.
Text {
    id: text

    property bool soft: false

    width: Math.min(implicitWidth, OnbMotion.contentWidth)
    textFormat: Text.MarkdownText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.family: Theme.systemFont
    font.pixelSize: 38
    font.weight: Font.Bold
    font.letterSpacing: -0.5
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.height + 5
    color: soft ? Qt.rgba(1, 1, 1, 0.35) : "white"

    FontMetrics {
        id: metrics
        font: text.font
    }
}
