import QtQuick
import Nocten.Onboarding

// The name of an institution or journal as a link to its study: faint, brightened and underlined
// under the pointer, which turns into the pointing hand.
Item {
    id: mark

    property string label
    property string url
    // The typeface: family, size in points, weight, and the letter spacing.
    property string family
    property real size: 13
    property int weight: Font.Normal
    property real tracking: 0
    readonly property alias hovering: control.hovering

    // Qt's fonts come in whole pixels: the text is set at twice its size and drawn at half scale, so
    // that a size such as 11.5 is kept.
    readonly property real drawn: 0.5

    implicitWidth: text.implicitWidth * drawn
    implicitHeight: text.implicitHeight * drawn
    width: implicitWidth
    height: implicitHeight

    OnbWordmarkControl {
        id: control
        url: mark.url
        hovering: mouse.containsMouse
    }

    property real hoverAmount: control.hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 150
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    Text {
        id: text
        objectName: "wordmarkLabel"
        text: mark.label
        font.family: mark.family
        font.pixelSize: Math.round(mark.size / mark.drawn)
        font.weight: mark.weight
        font.letterSpacing: mark.tracking / mark.drawn
        color: Qt.rgba(1, 1, 1, 0.5 + 0.4 * mark.hoverAmount)
        scale: mark.drawn
        transformOrigin: Item.TopLeft
    }

    FontMetrics {
        id: metrics
        font: text.font
    }

    // Drawn apart from the text so that it keeps its own colour.
    Rectangle {
        objectName: "wordmarkUnderline"
        x: 0
        y: (metrics.ascent + metrics.underlinePosition) * mark.drawn
        // Under the letters, not under the spacing that follows the last one.
        width: text.contentWidth * mark.drawn - mark.tracking
        height: Math.max(1, metrics.lineWidth * mark.drawn)
        color: Qt.rgba(1, 1, 1, 0.5 * mark.hoverAmount)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.open()
    }
}
