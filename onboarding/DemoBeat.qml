import QtQuick
import Nocten.Onboarding

// Ready to try: "Test Nocten" starts the demonstration lock, and the onboarding moves on to the
// debrief underneath it.
OnbBeatStack {
    id: beat

    property OnboardingNavigation navigation
    readonly property alias control: control

    DemoBeatControl {
        id: control
        navigation: beat.navigation
    }

    OnbReveal {
        objectName: "headlineReveal"
        delay: 0.3
        OnbH1 {
            objectName: "headline"
            text: "Ready to try?"
        }
    }
    OnbReveal {
        objectName: "subtitleReveal"
        delay: 1.4
        topPadding: 14
        OnbSub {
            objectName: "subtitle"
            text: "Your screen will lock.\nTo snooze, hold the keys for " + control.holdSeconds + " seconds."
        }
    }
    OnbReveal {
        objectName: "testReveal"
        delay: 2.6
        topPadding: 48
        OnbPill {
            objectName: "test"
            title: "Test Nocten"
            onClicked: control.start()
        }
    }
}
