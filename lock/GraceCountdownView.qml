import QtQuick
import QtQuick.Shapes
import Nocten.Ui
import Nocten.Lock

// The floating pill of the grace period: a ring that drains as the time runs out and the time left.
Item {
    id: root
    objectName: "graceCountdown"

    property QtObject screenManager

    readonly property int secondsRemaining: screenManager ? screenManager.graceSecondsRemaining : 0
    readonly property real graceTotal: screenManager ? screenManager.graceTotal : 0
    readonly property real graceProgress: LockFormat.graceProgress(secondsRemaining, graceTotal)
    readonly property color urgencyColor: LockFormat.urgencyColor(secondsRemaining)

    implicitWidth: pill.width
    implicitHeight: pill.height

    // The visible outline (the capsule with its stroke), to which the window is cut where it cannot be
    // see-through.
    readonly property rect windowShape: Qt.rect(pill.x - 0.5, pill.y - 0.5, pill.width + 1, pill.height + 1)
    readonly property real windowShapeRadius: pill.height / 2 + 0.5

    Item {
        id: pill
        objectName: "pill"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: row.implicitWidth + 40
        height: row.implicitHeight + 28

        UltraThinMaterial {
            anchors.fill: parent
            radius: height / 2
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.75)
        }

        // The outline is centred on the capsule's edge.
        Rectangle {
            objectName: "pillOutline"
            anchors.fill: parent
            anchors.margins: -0.5
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(root.urgencyColor.r, root.urgencyColor.g, root.urgencyColor.b,
                                  root.urgencyColor.a * 0.3)
        }

        Row {
            id: row
            x: 20
            y: 14
            spacing: 12

            Item {
                id: ring
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28

                Shape {
                    objectName: "graceTrack"
                    anchors.fill: parent
                    antialiasing: true
                    ShapePath {
                        strokeColor: Qt.rgba(1, 1, 1, 0.2)
                        strokeWidth: 2.5
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        PathAngleArc {
                            centerX: 14
                            centerY: 14
                            radiusX: 14
                            radiusY: 14
                            startAngle: 0
                            sweepAngle: 360
                        }
                    }
                }

                // Drains linearly over each second of the countdown, its colour changing with it.
                Shape {
                    id: arc
                    objectName: "graceArc"
                    anchors.fill: parent
                    antialiasing: true
                    visible: progress > 0

                    property real progress: root.graceProgress
                    property color color: root.urgencyColor
                    Behavior on progress {
                        NumberAnimation {
                            duration: 1000
                            easing.type: Easing.Linear
                        }
                    }
                    Behavior on color {
                        ColorAnimation {
                            duration: 1000
                            easing.type: Easing.Linear
                        }
                    }

                    ShapePath {
                        strokeColor: arc.color
                        strokeWidth: 2.5
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        // From 12 o'clock, clockwise.
                        PathAngleArc {
                            centerX: 14
                            centerY: 14
                            radiusX: 14
                            radiusY: 14
                            startAngle: -90
                            sweepAngle: 360 * Math.min(arc.progress, 1)
                        }
                    }
                }
            }

            Text {
                objectName: "graceText"
                anchors.verticalCenter: parent.verticalCenter
                text: LockFormat.graceText(root.secondsRemaining)
                font.family: Theme.systemFont
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.9)
            }
        }
    }
}
