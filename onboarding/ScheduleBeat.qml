import QtQuick
import Nocten.Onboarding

// The lock hour: five hours from 10 PM to 2 AM on the wheel, starting at `initial`; "Set my nocten"
// hands over whatever the wheel shows.
OnbBeatStack {
    id: beat

    property int initial: 24
    readonly property alias selection: wheel.selection

    signal committed(int nightHour)

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "When should your Mac lock?"
        }
    }
    OnbReveal {
        objectName: "wheelReveal"
        delay: 1.2
        topPadding: 30
        OnbWheel {
            id: wheel
            objectName: "wheel"
            options: [{ label: "10 PM", value: 22 }, { label: "11 PM", value: 23 }, { label: "Midnight", value: 24 }, { label: "1 AM", value: 25 }, { label: "2 AM", value: 26 }]
            Component.onCompleted: selection = beat.initial
        }
    }
    OnbReveal {
        objectName: "setReveal"
        delay: 2.0
        topPadding: 36
        OnbPill {
            objectName: "set"
            title: "Set my nocten"
            onClicked: beat.committed(wheel.selection)
        }
    }
    OnbReveal {
        objectName: "whisperReveal"
        delay: 2.8
        topPadding: 16
        OnbWhisper {
            objectName: "whisper"
            text: "You can change this anytime."
        }
    }
}
