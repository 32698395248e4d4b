import QtQuick
import Nocten.Onboarding

// What the user finds when the demonstration lock has lifted.
OnbBeatStack {
    id: beat

    signal go

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "Well done!"
        }
    }
    OnbReveal {
        objectName: "subtitleReveal"
        delay: 1.6
        topPadding: 14
        OnbSub {
            objectName: "subtitle"
            text: "Nocten locks your Mac at your selected time, every night."
        }
    }
    OnbReveal {
        objectName: "understoodReveal"
        delay: 3.0
        topPadding: 48
        OnbPill {
            objectName: "understood"
            title: "Understood"
            onClicked: beat.go()
        }
    }
}
