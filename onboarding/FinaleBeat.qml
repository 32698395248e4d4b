import QtQuick
import Nocten.Ui
import Nocten.Onboarding

// The close: a short checklist of what has been set up, then "Sleep Well", which completes the
// onboarding. Nothing happens by itself at its end.
OnbBeatStack {
    id: beat

    property OnboardingModel model

    signal finish

    component Line: Text {
        font.family: Theme.systemFont
        font.pixelSize: 16
        color: Qt.rgba(1, 1, 1, 0.5)
    }

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "Setting up your nocten…"
        }
    }
    Column {
        objectName: "checklist"
        topPadding: 40
        spacing: 16

        OnbReveal {
            objectName: "lockLineReveal"
            anchors.horizontalCenter: parent.horizontalCenter
            delay: 1.5
            Row {
                objectName: "lockLine"
                Line {
                    text: "Locks at "
                }
                Line {
                    objectName: "lockHour"
                    text: beat.model ? NightHour.phrase(beat.model.lockNight) : ""
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Line {
                    text: ", tonight"
                }
            }
        }
        OnbReveal {
            objectName: "everyNightReveal"
            anchors.horizontalCenter: parent.horizontalCenter
            delay: 2.7
            Line {
                objectName: "everyNight"
                text: "Every night, automatically"
            }
        }
        OnbReveal {
            objectName: "goneReveal"
            anchors.horizontalCenter: parent.horizontalCenter
            delay: 3.9
            Line {
                objectName: "gone"
                text: "Gone by morning"
            }
        }
    }
    OnbReveal {
        objectName: "sleepWellReveal"
        delay: 5.4
        topPadding: 48
        OnbPill {
            objectName: "sleepWell"
            title: "Sleep Well"
            onClicked: beat.finish()
        }
    }
}
