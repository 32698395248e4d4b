import QtQuick

// Holds the place of a beat that is still to be built: its name and a way on.
OnbBeatStack {
    id: beat

    property string name
    property string action: "Continue"

    signal go

    OnbReveal {
        delay: 0.3
        OnbWhisper {
            objectName: "placeholderName"
            text: beat.name
        }
    }
    OnbReveal {
        delay: 0.6
        topPadding: 40
        OnbPill {
            objectName: "placeholderAction"
            title: beat.action
            quiet: true
            onClicked: beat.go()
        }
    }
}
