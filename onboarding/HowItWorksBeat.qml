import QtQuick
import Nocten.Ui
import Nocten.Lock
import Nocten.Onboarding

// How the lock works, as a scene of about 17 s that plays by itself: the clock at the wished bedtime,
// the five keys of a snooze, the ring of a snooze, the closing promise; then "Continue".
OnbBeatStack {
    id: beat

    property OnboardingModel model
    readonly property alias control: control

    signal go

    HowItWorksBeatControl {
        id: control
        want: beat.model ? beat.model.want : undefined
    }
    Component.onCompleted: control.start()
    onLeavingChanged: if (leaving) control.cancel()

    OnbReveal {
        objectName: "kickerReveal"
        delay: 0.2
        OnbKicker {
            objectName: "kicker"
            text: "How Nocten works"
        }
    }

    // The scene itself is not staged: its phases bring themselves in.
    Item {
        width: 560
        height: 24 + 250

        Item {
            objectName: "scene"
            y: 24
            width: 560
            height: 250

            HowItWorksPhase {
                objectName: "phase1"
                number: 1
                phase: control.phase
                Column {
                    spacing: 22
                    TabularText {
                        objectName: "clock"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: control.clockText
                        font.family: Theme.systemFont
                        font.pixelSize: 80
                        font.weight: Font.ExtraLight
                        color: "white"
                    }
                    Text {
                        objectName: "lockLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: control.lockLine
                        horizontalAlignment: Text.AlignHCenter
                        font.family: Theme.systemFont
                        font.pixelSize: 20
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }

            HowItWorksPhase {
                objectName: "phase2"
                number: 2
                phase: control.phase
                Column {
                    spacing: 26
                    Row {
                        objectName: "keycaps"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 14
                        Repeater {
                            model: ["⇧", "⌘", "N", "O", "C"]
                            OnbKeycap {
                                required property string modelData
                                required property int index
                                objectName: "keycap " + index
                                label: modelData
                                held: index < control.heldCount
                            }
                        }
                    }
                    OnbRunText {
                        objectName: "snoozeRule"
                        anchors.horizontalCenter: parent.horizontalCenter
                        runs: [
                            { text: "To snooze it: hold ", strong: false },
                            { text: "5 keys", strong: true },
                            { text: " for ", strong: false },
                            { text: "30 seconds", strong: true },
                            { text: ".", strong: false }
                        ]
                    }
                }
            }

            HowItWorksPhase {
                objectName: "phase3"
                number: 3
                phase: control.phase
                Column {
                    spacing: 22
                    OnbRing {
                        id: ring
                        objectName: "ring"
                        anchors.horizontalCenter: parent.horizontalCenter
                        progress: fill
                        property real fill: control.ringProgress
                        Behavior on fill {
                            NumberAnimation {
                                duration: 3000
                            }
                        }
                    }
                    OnbRunText {
                        objectName: "snoozeLength"
                        anchors.horizontalCenter: parent.horizontalCenter
                        runs: [
                            { text: "A snooze lasts ", strong: false },
                            { text: "5 minutes", strong: true },
                            { text: ". Then it locks again.", strong: false }
                        ]
                    }
                }
            }

            HowItWorksPhase {
                objectName: "phase4"
                number: 4
                phase: control.phase
                Column {
                    spacing: 18
                    Text {
                        objectName: "closing"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "It gets you to sleep."
                        font.family: Theme.systemFont
                        font.pixelSize: 26
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Text {
                        objectName: "closingLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Automatically gone by the morning."
                        font.family: Theme.systemFont
                        font.pixelSize: 20
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }
        }
    }

    OnbReveal {
        objectName: "continueReveal"
        delay: 0
        topPadding: 28
        released: control.canContinue
        OnbPill {
            objectName: "continue"
            title: "Continue"
            quiet: true
            onClicked: beat.go()
        }
    }
}
