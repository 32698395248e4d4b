import QtQuick
import Nocten.Ui

// The subtitle: at most 560 points wide, centred lines.
Text {
    id: sub

    width: Math.min(implicitWidth, 560)
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.family: Theme.systemFont
    font.pixelSize: 17
    // 7 points between lines: each line is that much taller, and the last gives it back.
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.height + 7
    bottomPadding: -7
    color: Qt.rgba(1, 1, 1, 0.5)

    FontMetrics {
        id: metrics
        font: sub.font
    }
}
