import QtQuick
import Nocten.Ui
import Nocten.Lock
import Nocten.Onboarding

// The answers held up like a mirror: the hours of sleep lost each week, counted up, and the habit in
// one sentence; or, when the wished bedtime is not earlier than the latest one, "almost there".
Item {
    id: beat

    property OnboardingModel model
    // As for every beat (OnbBeatStack), handed to the body on show.
    property real evaporation: 0
    property bool leaving: false
    readonly property alias control: control

    signal go

    anchors.fill: parent

    MirrorBeatControl {
        id: control
        model: beat.model
    }
    onLeavingChanged: if (leaving) control.cancelCount()

    Loader {
        anchors.fill: parent
        sourceComponent: control.ahead ? aheadBody : losingBody
    }

    Component {
        id: losingBody

        OnbBeatStack {
            objectName: "losingBody"
            evaporation: beat.evaporation
            Component.onCompleted: control.startCount()
            Component.onDestruction: control.cancelCount()

            OnbReveal {
                objectName: "losingReveal"
                delay: 0.3
                Text {
                    objectName: "losing"
                    text: "You're losing"
                    font.family: Theme.systemFont
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            OnbReveal {
                objectName: "hoursReveal"
                delay: 1.4
                topPadding: 10
                TabularText {
                    objectName: "hours"
                    text: control.shown.toString()
                    font.family: Theme.systemFont
                    font.pixelSize: 124
                    font.weight: Font.Bold
                    font.letterSpacing: -3
                    color: "white"
                }
            }
            OnbReveal {
                objectName: "unitReveal"
                delay: 1.4
                Text {
                    objectName: "unit"
                    text: "hours of sleep a week"
                    font.family: Theme.systemFont
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            OnbReveal {
                objectName: "sentenceReveal"
                delay: 3.4
                topPadding: 30
                OnbSub {
                    objectName: "sentence"
                    text: beat.model ? beat.model.mirrorLine : ""
                }
            }
            OnbReveal {
                objectName: "continueReveal"
                delay: 5.0
                topPadding: 40
                OnbPill {
                    objectName: "continue"
                    title: "I want to sleep better"
                    onClicked: beat.go()
                }
            }
        }
    }

    Component {
        id: aheadBody

        OnbBeatStack {
            objectName: "aheadBody"
            evaporation: beat.evaporation

            OnbReveal {
                objectName: "almostReveal"
                delay: 0.3
                OnbH1 {
                    objectName: "almost"
                    text: "You're almost there."
                }
            }
            OnbReveal {
                objectName: "sentenceReveal"
                delay: 1.6
                topPadding: 14
                OnbSub {
                    objectName: "sentence"
                    text: control.aheadLine
                }
            }
            OnbReveal {
                objectName: "staysReveal"
                delay: 3.0
                topPadding: 10
                OnbSub {
                    objectName: "stays"
                    text: "Nocten makes sure it stays that way."
                }
            }
            OnbReveal {
                objectName: "continueReveal"
                delay: 4.4
                topPadding: 44
                OnbPill {
                    objectName: "continue"
                    title: "Keep me on track"
                    onClicked: beat.go()
                }
            }
        }
    }
}
