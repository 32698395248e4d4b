import QtQuick
import Nocten.Ui
import Nocten.Onboarding

// The headline. Its text is Markdown, so a word between single asterisks shows in italics.
Item {
    id: headline

    property string text
    property bool soft: false
    readonly property alias font: label.font
    readonly property alias color: label.color
    readonly property alias contentWidth: label.contentWidth

    implicitWidth: label.width
    implicitHeight: label.height
    width: implicitWidth
    height: implicitHeight

    Text {
        id: label
        objectName: "headlineLabel"
        width: Math.min(implicitWidth, OnbMotion.contentWidth)
        text: OnbMarkup.styled(headline.text)
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.systemFont
        font.pixelSize: 38
        font.weight: Font.Bold
        font.letterSpacing: -0.5
        // 5 points between lines: each line is that much taller, and the last gives it back.
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.height + 5
        bottomPadding: -5
        color: headline.soft ? Qt.rgba(1, 1, 1, 0.35) : "white"

        FontMetrics {
            id: metrics
            font: label.font
        }
    }
}
