import QtQuick
import Nocten.Onboarding

// What keeps the user up: any number of chips, "Continue" once one is picked.
OnbBeatStack {
    id: beat

    readonly property alias control: control

    signal continued(var picks)

    KeepsBeatControl {
        id: control
    }

    OnbReveal {
        objectName: "questionReveal"
        delay: 0.3
        OnbH1 {
            objectName: "question"
            text: "What keeps you up?"
        }
    }
    OnbReveal {
        objectName: "hintReveal"
        delay: 1.0
        topPadding: 12
        OnbSub {
            objectName: "hint"
            text: "Pick all that apply."
        }
    }
    OnbReveal {
        objectName: "choicesReveal"
        delay: 1.5
        topPadding: 32
        Column {
            spacing: 10
            Repeater {
                model: ["Scrolling", "Chatting", "Movies & shows", "Work", "Games", "Everything"]
                OnbChip {
                    required property string modelData
                    readonly property string key: modelData.toLowerCase()
                    objectName: "chip " + modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: modelData
                    labelWidth: 200
                    selected: control.picks.indexOf(key) >= 0
                    onClicked: control.toggle(key)
                }
            }
        }
    }
    OnbReveal {
        objectName: "continueReveal"
        delay: 2.2
        topPadding: 36
        OnbPill {
            objectName: "continue"
            title: "Continue"
            enabled: control.picks.length > 0
            onClicked: beat.continued(control.picks)
        }
    }
}
