import QtQuick

// What the product does, in two lines, then "Continue".
OnbBeatStack {
    id: beat

    signal go

    OnbReveal {
        objectName: "firstLineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "firstLine"
            text: "Your Mac locks at your bedtime."
        }
    }
    OnbReveal {
        objectName: "secondLineReveal"
        delay: 1.5
        topPadding: 6
        OnbH1 {
            objectName: "secondLine"
            text: "No willpower needed."
            soft: true
        }
    }
    OnbReveal {
        objectName: "continueReveal"
        delay: 3.0
        topPadding: 56
        OnbPill {
            objectName: "continue"
            title: "Continue"
            quiet: true
            onClicked: beat.go()
        }
    }
}
