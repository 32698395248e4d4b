import QtQuick
import Nocten.Ui
import Nocten.Lock

// The card of degraded mode: the permission was reset, an imitation of the System Settings row whose
// switch flicks on and off, and a button that asks the host to open the Accessibility settings.
Item {
    id: root
    objectName: "accessibilityCard"

    // Run by the button; the host connects it to opening the Accessibility pane, or hands in an
    // action object whose trigger() does so.
    signal openSettings()
    property QtObject openSettingsAction: null
    onOpenSettings: if (openSettingsAction) openSettingsAction.trigger()

    readonly property real margin: 14
    readonly property real padding: 22
    readonly property real contentWidth: 400 - 2 * padding
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    implicitWidth: card.width + 2 * margin
    implicitHeight: card.height + 2 * margin

    // The visible outline (the card with its border), to which the window is cut where it cannot be
    // see-through; the shadow is then lost.
    readonly property rect windowShape: Qt.rect(card.x - 0.5, card.y - 0.5, card.width + 1, card.height + 1)
    readonly property real windowShapeRadius: 18.5

    AccessibilityCardTicker {
        id: ticker
        objectName: "cardTicker"
        running: root.Window.window !== null && root.Window.visibility !== Window.Hidden
    }

    // The card's shadow: black at 45 %, radius 5, 2 pt down. Only the shadow is drawn here; the shape
    // that casts it lies outside the canvas.
    Canvas {
        objectName: "cardShadow"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const away = width + 100;
            ctx.shadowColor = Qt.rgba(0, 0, 0, 0.45);
            ctx.shadowBlur = 10;
            ctx.shadowOffsetX = away;
            ctx.shadowOffsetY = 2;
            ctx.fillStyle = "black";
            ctx.beginPath();
            ctx.roundedRect(card.x - away, card.y, card.width, card.height, 18, 18);
            ctx.fill();
        }
    }

    Item {
        id: card
        objectName: "card"
        // Centred in whatever room the window gives, as the grace pill is.
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.height - height) / 2)
        width: 400
        height: column.height + 2 * root.padding

        UltraThinMaterial {
            anchors.fill: parent
            radius: 18
        }

        Rectangle {
            objectName: "cardFill"
            anchors.fill: parent
            radius: 18
            color: Qt.rgba(Theme.noctenBG.r, Theme.noctenBG.g, Theme.noctenBG.b, 0.62)
        }

        // A 1 pt border, centred on the edge, lighter at the top than at the bottom.
        Canvas {
            objectName: "cardBorder"
            anchors.fill: parent
            anchors.margins: -1
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const gradient = ctx.createLinearGradient(0, 1, 0, height - 1);
                gradient.addColorStop(0, Qt.rgba(1, 1, 1, 0.22));
                gradient.addColorStop(1, Qt.rgba(1, 1, 1, 0.05));
                ctx.strokeStyle = gradient;
                ctx.lineWidth = 1;
                ctx.beginPath();
                ctx.roundedRect(1, 1, width - 2, height - 2, 18, 18);
                ctx.stroke();
            }
        }

        Column {
            id: column
            x: root.padding
            y: root.padding
            width: root.contentWidth

            // The mark sits on the title's baseline line: its bottom 4 pt below the baseline.
            Item {
                id: header
                objectName: "header"
                width: parent.width
                readonly property real markTop: title.baselineOffset + 4 - mark.height
                readonly property real shift: -Math.min(0, markTop)
                height: Math.max(title.height, mark.height + markTop) + shift

                NoctenMark {
                    id: mark
                    objectName: "headerMark"
                    y: header.markTop + header.shift
                    width: 20
                    height: 20
                    color: Qt.rgba(1, 1, 1, 0.9)
                }

                // One line, shrinking to 85 % of its size before it is cut.
                Text {
                    id: title
                    objectName: "cardTitle"
                    readonly property real available: header.width - mark.width - 12
                    readonly property real fit: implicitWidth > 0 ? available / implicitWidth : 1
                    x: mark.width + 12
                    y: header.shift
                    width: available / scale
                    scale: Math.min(1, Math.max(0.85, fit))
                    transformOrigin: Item.TopLeft
                    text: "Nocten Requires Accessibility"
                    font.family: Theme.systemFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }

            Item {
                width: 1
                height: 8
            }

            Text {
                objectName: "explanation"
                width: parent.width
                text: "Your permissions got accidentally reset. Enable Accessibility in System Settings so Nocten can function properly."
                wrapMode: Text.Wrap
                font.family: Theme.systemFont
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.6)
            }

            Item {
                width: 1
                height: 18
            }

            Text {
                objectName: "hint"
                width: parent.width
                text: "You may need to toggle it off and on again:"
                wrapMode: Text.Wrap
                font.family: Theme.systemFont
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.45)
            }

            Item {
                width: 1
                height: 8
            }

            // An imitation of the System Settings list row; it takes no clicks.
            Item {
                id: settingsRow
                objectName: "settingsRowPreview"
                width: parent.width
                height: Math.max(icon.height, appName.height, toggle.height) + 18
                enabled: false

                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: Qt.rgba(0, 0, 0, 0.3)
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -0.5
                    radius: 9.5
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.07)
                }

                Item {
                    id: icon
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20

                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: Qt.rgba(0, 0, 0, 0.55)
                    }

                    NoctenMark {
                        objectName: "rowMark"
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        color: Qt.rgba(1, 1, 1, 0.9)
                    }
                }

                Text {
                    id: appName
                    objectName: "appName"
                    x: icon.x + icon.width + 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Nocten.app"
                    font.family: Theme.systemFont
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.85)
                }

                Item {
                    id: toggle
                    objectName: "switch"
                    x: parent.width - 12 - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 18

                    Rectangle {
                        objectName: "switchTrack"
                        anchors.fill: parent
                        radius: height / 2
                        color: ticker.toggleOn ? Qt.rgba(0.04, 0.52, 1.0, 1) : Qt.rgba(1, 1, 1, 0.18)
                        Behavior on color {
                            ColorAnimation {
                                duration: 400
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: root.easeInOut
                            }
                        }
                    }

                    Item {
                        id: knob
                        objectName: "switchKnob"
                        width: 15
                        height: 15
                        y: (toggle.height - height) / 2
                        x: (toggle.width - width) / 2 + (ticker.toggleOn ? 6 : -6)
                        Behavior on x {
                            NumberAnimation {
                                duration: 400
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: root.easeInOut
                            }
                        }

                        Rectangle {
                            y: 0.5
                            width: parent.width
                            height: parent.height
                            radius: width / 2
                            color: Qt.rgba(0, 0, 0, 0.3)
                        }

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "white"
                        }
                    }
                }
            }

            Item {
                width: 1
                height: 16
            }

            Item {
                id: button
                objectName: "openButton"
                width: parent.width
                height: buttonLabel.height + 18

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "white"
                }

                Text {
                    id: buttonLabel
                    objectName: "openButtonLabel"
                    anchors.centerIn: parent
                    text: "Open Accessibility Settings"
                    font.family: Theme.systemFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "black"
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: root.openSettings()
                }
            }

            Item {
                width: 1
                height: 10
            }

            Text {
                objectName: "footnote"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Nocten will start when enabled."
                font.family: Theme.systemFont
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
    }
}
