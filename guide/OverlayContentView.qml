import QtQuick
import QtQuick.Shapes
import Nocten.Guide

// The guide panel's card: a bouncing arrow pointing up at the privacy list, the sentence that says
// what to do, a back button and the app row to drag.
Item {
    id: root

    required property OverlayContent content

    implicitWidth: 530
    implicitHeight: 109

    // Where the window cannot be see-through, it is cut to the card's outline.
    readonly property rect windowShape: Qt.rect(0, 0, width, height)
    readonly property real windowShapeRadius: 18

    readonly property SystemColors colors: SystemColors {}

    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        radius: 18
        clip: true
        color: root.colors.popoverMaterial

        Rectangle {
            id: tint
            objectName: "tint"
            anchors.fill: parent
            radius: card.radius
            color: root.colors.withOpacity(root.colors.windowBackground, 0.78)
        }

        Rectangle {
            id: backHolder
            objectName: "backHolder"
            x: 18
            y: 52
            width: 32
            height: 32
            radius: 16
            color: root.colors.withOpacity(root.colors.controlBackground, 0.95)

            // The symbol "chevron.left".
            Shape {
                objectName: "backButton"
                anchors.centerIn: parent
                width: 14
                height: 14
                antialiasing: true

                ShapePath {
                    strokeColor: root.colors.withOpacity(root.colors.label, 0.72)
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: 9.5
                    startY: 1.5
                    PathLine { x: 4; y: 7 }
                    PathLine { x: 9.5; y: 12.5 }
                }
            }

            MouseArea {
                objectName: "backArea"
                anchors.fill: parent
                Accessible.role: Accessible.Button
                Accessible.name: "Back"
                // After the click's own handling: the guide may end, and this window go, at once.
                onClicked: Qt.callLater(root.content.backPressed)
            }
        }

        // The symbol "arrow.up", bold, bouncing.
        Item {
            id: arrow
            objectName: "arrow"
            x: 35
            y: 10
            width: 28
            height: 28
            transform: Translate {
                id: bounce
                objectName: "bounce"
            }

            Shape {
                anchors.fill: parent
                antialiasing: true

                ShapePath {
                    strokeColor: Qt.rgba(0.15, 0.54, 0.98, 1)
                    strokeWidth: 3.4
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: 14
                    startY: 25
                    PathLine { x: 14; y: 3.5 }
                    PathMove { x: 4.5; y: 13 }
                    PathLine { x: 14; y: 3.5 }
                    PathLine { x: 23.5; y: 13 }
                }
            }

            // Core Animation's ease-in-ease-out, reversing and repeating without end.
            SequentialAnimation {
                running: true
                loops: Animation.Infinite
                NumberAnimation {
                    target: bounce
                    property: "y"
                    from: 0
                    to: -6
                    duration: 700
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                }
                NumberAnimation {
                    target: bounce
                    property: "y"
                    from: -6
                    to: 0
                    duration: 700
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                }
            }
        }

        Text {
            id: title
            objectName: "title"
            x: arrow.x + arrow.width + 10
            anchors.verticalCenter: arrow.verticalCenter
            width: card.width - 22 - x
            text: root.content.title
            maximumLineCount: 1
            elide: Text.ElideRight
            font.family: "Inter"
            font.pixelSize: 14
            font.weight: Font.Medium
            color: root.colors.withOpacity(root.colors.label, 0.82)
        }

        AppDragSourceView {
            objectName: "dragRow"
            x: 64
            y: 47
            width: card.width - 21 - x
            height: 43
            displayName: root.content.displayName
            icon: root.content.icon
            bundleURL: root.content.bundleURL
        }

        // The card's border, above what it holds.
        Rectangle {
            objectName: "cardBorder"
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 0.5
            border.color: root.colors.withOpacity(root.colors.separator, 0.18)
        }
    }
}
