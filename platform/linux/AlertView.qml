import QtQuick

// A modal alert of the windowed app, in the dark look of its windows: the app's icon at the top left,
// the message in bold with the informative text under it, and the buttons at the bottom right, the
// first (the default) rightmost and accented. It sizes itself to its text.
Rectangle {
    id: alert

    property string message
    property string informativeText
    property var buttons: ["OK"]
    // A caution badge on the icon.
    property bool critical: false

    // A click on a button.
    signal chosen(int index)

    readonly property int margin: 20
    readonly property int iconSize: 64
    readonly property int textLeft: margin + iconSize + 16
    readonly property int minimumTextWidth: 220
    readonly property int maximumTextWidth: 300
    readonly property int buttonHeight: 24
    readonly property int buttonSpacing: 12
    // The few colours of the app's dark look that an alert needs.
    readonly property color background: "#0a0a0b"
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.1)
    readonly property color accent: "#0a84ff"
    readonly property color plainButton: Qt.rgba(1, 1, 1, 0.16)

    readonly property real textWidth: Math.ceil(Math.max(minimumTextWidth, Math.min(maximumTextWidth,
        Math.max(messageNatural.implicitWidth, informativeNatural.implicitWidth))))
    readonly property real textBottom: Math.max(margin + iconSize, texts.y + texts.height)

    implicitWidth: Math.max(textLeft + textWidth + margin, margin + buttonRow.width + margin)
    implicitHeight: textBottom + 20 + buttonHeight + margin
    color: background
    border.color: hairline
    border.width: 1

    // The texts' widths unwrapped, which the alert grows to before it wraps them.
    Text {
        id: messageNatural
        visible: false
        text: alert.message
        font: messageText.font
    }
    Text {
        id: informativeNatural
        visible: false
        text: alert.informativeText
        font: informative.font
    }

    // The app's icon, drawn into it by the platform layer.
    Item {
        id: appIcon
        objectName: "icon"
        x: alert.margin
        y: alert.margin - 4
        width: alert.iconSize
        height: alert.iconSize
    }

    // The caution badge of a critical alert: a yellow triangle with an exclamation mark at the icon's
    // lower right.
    Canvas {
        id: badge
        objectName: "cautionBadge"
        visible: alert.critical
        x: appIcon.x + appIcon.width - width + 4
        y: appIcon.y + appIcon.height - height + 2
        width: 32
        height: 29
        onPaint: {
            const context = getContext("2d");
            context.reset();
            const r = 3.5;
            const top = { x: width / 2, y: 1.5 };
            const left = { x: 1.5, y: height - 1.5 };
            const right = { x: width - 1.5, y: height - 1.5 };
            context.beginPath();
            context.moveTo((left.x + right.x) / 2, left.y);
            context.arcTo(right.x, right.y, top.x, top.y, r);
            context.arcTo(top.x, top.y, left.x, left.y, r);
            context.arcTo(left.x, left.y, right.x, right.y, r);
            context.closePath();
            context.fillStyle = "#ffd60a";
            context.strokeStyle = alert.background;
            context.lineWidth = 2;
            context.fill();
            context.stroke();
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 3
            text: "!"
            color: "#1c1c1e"
            font.pixelSize: 17
            font.weight: Font.Black
        }
    }

    Column {
        id: texts
        x: alert.textLeft
        y: alert.margin - 2
        width: alert.textWidth
        spacing: 7

        Text {
            id: messageText
            objectName: "message"
            width: parent.width
            text: alert.message
            color: "white"
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.bold: true
            lineHeight: 1.1
        }
        Text {
            id: informative
            objectName: "informativeText"
            visible: text.length > 0
            width: parent.width
            text: alert.informativeText
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
            font.pixelSize: 11
            lineHeight: 1.15
        }
    }

    // The first button is the rightmost; the others follow it leftwards.
    Row {
        id: buttonRow
        x: alert.width - alert.margin - width
        y: alert.textBottom + 20
        layoutDirection: Qt.RightToLeft
        spacing: alert.buttonSpacing

        Repeater {
            model: alert.buttons
            delegate: Rectangle {
                id: button
                required property int index
                required property string modelData
                readonly property bool isDefault: index === 0

                objectName: "button" + index
                width: Math.max(80, label.implicitWidth + 28)
                height: alert.buttonHeight
                radius: 6
                color: isDefault ? (press.pressed ? Qt.darker(alert.accent, 1.25) : alert.accent)
                                 : (press.pressed ? Qt.rgba(1, 1, 1, 0.26) : alert.plainButton)

                // The soft light along a button's upper edge.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.12) }
                        GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.0) }
                    }
                }
                Text {
                    id: label
                    objectName: "label"
                    anchors.centerIn: parent
                    text: button.modelData
                    color: "white"
                    font.pixelSize: 13
                    font.weight: button.isDefault ? Font.Medium : Font.Normal
                }
                MouseArea {
                    id: press
                    anchors.fill: parent
                    onClicked: alert.chosen(button.index)
                }
            }
        }
    }
}
