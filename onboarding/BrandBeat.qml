import QtQuick

// The first beat: the mark draws itself, the greeting follows, then "Begin".
OnbBeatStack {
    id: beat

    signal go

    OnbReveal {
        objectName: "markReveal"
        delay: 0.2
        NoctenMarkDraw {
            objectName: "mark"
            width: 118
            height: 118
        }
    }
    OnbReveal {
        objectName: "greetingReveal"
        delay: 2.4
        topPadding: 44
        OnbH1 {
            objectName: "greeting"
            text: "Say hello to your good sleep."
        }
    }
    OnbReveal {
        objectName: "beginReveal"
        delay: 4.2
        topPadding: 52
        OnbPill {
            objectName: "begin"
            title: "Begin"
            quiet: true
            onClicked: beat.go()
        }
    }
}
