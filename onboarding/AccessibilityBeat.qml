import QtQuick
import Nocten.Ui
import Nocten.Onboarding

// The one permission the lock needs: "Grant" starts the permission guide, a poll every second sees
// the trust turn on, and only then does "Continue" lead on to the demonstration.
OnbBeatStack {
    id: beat

    readonly property alias control: control
    readonly property color green: Qt.rgba(48 / 255, 209 / 255, 88 / 255, 1)

    signal go

    AccessibilityBeatControl {
        id: control
        onGo: beat.go()
    }
    Component.onCompleted: control.appear()
    Component.onDestruction: control.disappear()
    onLeavingChanged: if (leaving) control.disappear()

    // 0 while not granted, 1 once granted; every change moves the row over 0.2 s.
    property real grantedAmount: control.granted ? 1 : 0
    Behavior on grantedAmount {
        NumberAnimation {
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeInOut
        }
    }

    // The 19-point symbols of the row, drawn as the system draws them.
    component CheckmarkCircle: Canvas {
        property color tint: beat.green
        width: 19
        height: 19
        onPaint: {
            const g = getContext("2d");
            g.reset();
            g.fillStyle = tint;
            g.beginPath();
            g.arc(9.5, 9.5, 9, 0, 2 * Math.PI);
            g.fill();
            // The check is cut out of the disc.
            g.globalCompositeOperation = "destination-out";
            g.lineWidth = 2;
            g.lineCap = "round";
            g.lineJoin = "round";
            g.beginPath();
            g.moveTo(5.6, 9.9);
            g.lineTo(8.3, 12.6);
            g.lineTo(13.4, 6.6);
            g.stroke();
        }
    }
    component RaisedHand: Canvas {
        width: 16
        height: 19
        onPaint: {
            const g = getContext("2d");
            g.reset();
            g.fillStyle = "white";
            g.beginPath();
            // Four fingers, the palm, and the thumb reaching out to the left.
            g.roundedRect(4.2, 2.2, 2.4, 10, 1.2, 1.2);
            g.roundedRect(7.0, 0.4, 2.4, 11, 1.2, 1.2);
            g.roundedRect(9.8, 1.2, 2.4, 10, 1.2, 1.2);
            g.roundedRect(12.6, 3.4, 2.4, 8.5, 1.2, 1.2);
            g.roundedRect(4.2, 7.5, 10.8, 11.3, 5, 5);
            // The thumb leans out from the palm's lower left.
            g.save();
            g.translate(5.6, 15.2);
            g.rotate(-0.62);
            g.roundedRect(-1.35, -8.2, 2.7, 9, 1.35, 1.35);
            g.restore();
            g.fill();
        }
    }

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "Let's test Nocten."
        }
    }
    OnbReveal {
        objectName: "subtitleReveal"
        delay: 1.2
        topPadding: 12
        OnbSub {
            objectName: "subtitle"
            text: "It needs one permission to hold the lock."
        }
    }
    OnbReveal {
        objectName: "rowReveal"
        delay: 2.2
        topPadding: 40

        Rectangle {
            id: row
            objectName: "permissionRow"
            width: 400
            // The row is as high as its tallest item, the button or the check mark.
            height: 16 + (grantButton.height * (1 - beat.grantedAmount) + trailingCheck.height * beat.grantedAmount) + 16
            radius: 18
            color: Theme.noctenPanel
            border.width: 1
            border.color: Theme.noctenLine
            antialiasing: true

            Item {
                objectName: "icon"
                x: 20
                width: 28
                height: parent.height

                RaisedHand {
                    objectName: "handIcon"
                    anchors.centerIn: parent
                    opacity: 0.55 * (1 - beat.grantedAmount)
                    visible: opacity > 0
                }
                CheckmarkCircle {
                    objectName: "checkIcon"
                    anchors.centerIn: parent
                    opacity: beat.grantedAmount
                    visible: opacity > 0
                }
            }

            Text {
                objectName: "rowTitle"
                x: 20 + 28 + 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Accessibility"
                font.family: Theme.systemFont
                font.pointSize: control.pointSizeOf(14.5)
                font.weight: Font.DemiBold
                color: "white"
            }

            Item {
                id: grantButton
                objectName: "grant"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: grantLabel.implicitWidth + 2 * 18
                height: grantLabel.implicitHeight + 2 * 8
                opacity: 1 - beat.grantedAmount
                visible: !control.granted || opacity > 0
                enabled: !control.granted

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "white"
                    antialiasing: true
                }
                Text {
                    id: grantLabel
                    objectName: "grantLabel"
                    anchors.centerIn: parent
                    text: "Grant"
                    font.family: Theme.systemFont
                    font.pointSize: control.pointSizeOf(12.5)
                    font.weight: Font.DemiBold
                    color: "black"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: control.grant()
                }
            }
            CheckmarkCircle {
                id: trailingCheck
                objectName: "grantedCheck"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                opacity: beat.grantedAmount
                visible: opacity > 0
            }
        }
    }
    OnbReveal {
        objectName: "continueReveal"
        delay: 3.0
        topPadding: 40
        OnbPill {
            objectName: "continue"
            title: "Continue"
            enabled: control.granted
            onClicked: control.proceed()
        }
    }
}
