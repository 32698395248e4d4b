import QtQuick
import Nocten.Ui

// Stands in for the onboarding until it is built: a welcome and one button that completes it.
Rectangle {
    id: root
    objectName: "onboardingPlaceholder"

    // Offers complete(), which hands over as the onboarding's finale does.
    required property QtObject handOver

    implicitWidth: 900
    implicitHeight: 620
    color: Theme.noctenBG

    Column {
        anchors.centerIn: parent
        spacing: 18

        NoctenMark {
            width: 64
            height: 64
            color: "white"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Nocten"
            font.family: Theme.systemFont
            font.pixelSize: 30
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nocten locks your screen at bedtime."
            font.family: Theme.systemFont
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Item { width: 1; height: 8 }
        Rectangle {
            objectName: "getStartedButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: startLabel.implicitWidth + 44
            height: 40
            radius: 20
            color: "white"
            opacity: startArea.pressed ? 0.8 : 1
            Text {
                id: startLabel
                anchors.centerIn: parent
                text: "Get Started"
                font.family: Theme.systemFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.noctenBG
            }
            MouseArea {
                id: startArea
                anchors.fill: parent
                onClicked: root.handOver.complete()
            }
        }
    }
}
