import QtQuick
import Nocten.Ui
import Nocten.Lock
import Nocten.Onboarding

// The evidence: a headline, the names behind three published sleep studies (each a link to its
// study), three figures from them one after another, then "Continue".
OnbBeatStack {
    id: beat

    signal go

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "Better sleep, better everything."
        }
    }

    OnbReveal {
        objectName: "authorityReveal"
        delay: 1.2
        topPadding: 22
        Row {
            objectName: "authorityRow"
            spacing: 30
            OnbWordmark {
                objectName: "wordmark UK BIOBANK"
                anchors.verticalCenter: parent.verticalCenter
                label: "UK BIOBANK"
                url: ScienceStudies.regularityAndMortality
                family: Theme.systemFont
                size: 11.5
                weight: Font.DemiBold
                tracking: 1.8
            }
            OnbWordmark {
                objectName: "wordmark STANFORD"
                anchors.verticalCenter: parent.verticalCenter
                label: "STANFORD"
                url: ScienceStudies.sleepExtension
                // The serif design of the system font has no equal here; DejaVu Serif stands in.
                family: "DejaVu Serif"
                size: 16
                weight: Font.Bold
                tracking: 0
            }
            OnbWordmark {
                objectName: "wordmark SLEEP"
                anchors.verticalCenter: parent.verticalCenter
                label: "SLEEP"
                url: ScienceStudies.regularityAndMortality
                family: Theme.monospacedFont
                size: 14
                weight: Font.Bold
                tracking: 4
            }
            OnbWordmark {
                objectName: "wordmark PSYCHOLOGICAL MEDICINE"
                anchors.verticalCenter: parent.verticalCenter
                label: "PSYCHOLOGICAL MEDICINE"
                url: ScienceStudies.regularityAndDepression
                family: Theme.systemFont
                size: 11.5
                weight: Font.DemiBold
                tracking: 1.8
            }
        }
    }

    // The figures, leading edges aligned; each row is staged on its own.
    Item {
        width: figures.width
        height: 36 + figures.height

        Column {
            id: figures
            objectName: "figures"
            y: 36
            spacing: 30

            Repeater {
                model: [
                    { delay: 2.4, big: "+55% more energy", qual: "Stanford athletes who slept more" },
                    { delay: 3.8, big: "−38% risk of depression", qual: "a regular sleep schedule" },
                    { delay: 5.2, big: "−48% risk of early death", qual: "same bedtime every night" }
                ]
                OnbReveal {
                    required property var modelData
                    required property int index
                    objectName: "figureReveal " + index
                    delay: modelData.delay
                    Column {
                        spacing: 5
                        TabularText {
                            objectName: "figure " + index
                            text: modelData.big
                            font.family: Theme.systemFont
                            font.pixelSize: 40
                            font.weight: Font.Bold
                            font.letterSpacing: -0.8
                            color: "white"
                        }
                        Text {
                            objectName: "qualifier " + index
                            text: modelData.qual
                            font.family: Theme.systemFont
                            font.pixelSize: 15
                            color: Qt.rgba(1, 1, 1, 0.45)
                        }
                    }
                }
            }
        }
    }

    OnbReveal {
        objectName: "continueReveal"
        delay: 6.4
        topPadding: 40
        OnbPill {
            objectName: "continue"
            title: "Continue"
            quiet: true
            onClicked: beat.go()
        }
    }
}
