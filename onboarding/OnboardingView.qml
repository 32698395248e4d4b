import QtQuick
import Nocten.Ui
import Nocten.Onboarding

// The onboarding window's content: one beat at a time in a 900 × 620 frame. A step to another beat
// lets the old one evaporate over 0.85 s while the new one is there at once and stages its own
// content; the questions after the first and the mirror have a back button.
Rectangle {
    id: view

    required property OnboardingNavigation navigation
    readonly property Item currentBeat: current ? current.content : null
    property Item current: null
    property int stacked: 0

    implicitWidth: 900
    implicitHeight: 620
    color: Theme.noctenBG

    Item {
        id: stage
        objectName: "stage"
        anchors.centerIn: parent
        width: 900
        height: 620

        OnbBackButton {
            id: back
            objectName: "backButton"
            x: 28
            y: stage.height - 28 - height
            z: 1000000
            enabled: view.navigation ? view.navigation.hasBackTarget : false
            visible: opacity > 0
            opacity: enabled ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 850
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: OnbMotion.easeInOut
                }
            }
            onClicked: view.navigation.goBack()
        }
    }

    Component {
        id: beatHost

        Item {
            id: host

            property int beat
            property bool leaving: false
            property real inserted: 0
            // The beat transition: 0 while on show, 1 once gone.
            property real amount: 0
            readonly property Item content: loader.item

            objectName: "beatHost"
            width: stage.width
            height: stage.height
            opacity: inserted

            Loader {
                id: loader
                readonly property int beat: host.beat
                anchors.fill: parent
                sourceComponent: view.componentFor(host.beat)
            }

            // Every beat evaporates through its beat stack.
            Binding {
                target: loader.item
                property: "evaporation"
                value: host.amount
                when: loader.item !== null
            }

            // A leaving beat takes no clicks and no hover.
            MouseArea {
                anchors.fill: parent
                visible: host.leaving
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }

            NumberAnimation on inserted {
                from: 0
                to: 1
                duration: 10
            }

            NumberAnimation {
                id: evaporation
                target: host
                property: "amount"
                to: 1
                duration: 850
                easing.type: Easing.BezierSpline
                easing.bezierCurve: OnbMotion.evaporate
                onFinished: {
                    host.visible = false;
                    host.destroy();
                }
            }

            function evaporate() {
                leaving = true;
                if (loader.item)
                    loader.item.leaving = true;
                evaporation.start();
            }
        }
    }

    function present() {
        if (current)
            current.evaporate();
        current = beatHost.createObject(stage, {
            beat: navigation.beat,
            z: ++stacked
        });
    }

    Connections {
        target: view.navigation
        function onBeatChanged() {
            view.present();
        }
    }

    Component.onCompleted: present()

    function componentFor(beat) {
        switch (beat) {
        case OnboardingBeat.Brand:
            return brandBeat;
        case OnboardingBeat.Promise:
            return promiseBeat;
        case OnboardingBeat.Q1Latest:
            return latestBeat;
        case OnboardingBeat.Q2Nights:
            return nightsBeat;
        case OnboardingBeat.Q3Want:
            return wantBeat;
        case OnboardingBeat.Q4Keeps:
            return keepsBeat;
        case OnboardingBeat.Mirror:
            return mirrorBeat;
        case OnboardingBeat.HowItWorks:
            return howItWorksBeat;
        case OnboardingBeat.Accessibility:
            return accessibilityBeat;
        case OnboardingBeat.Demo:
            return demoBeat;
        case OnboardingBeat.Debrief:
            return debriefBeat;
        case OnboardingBeat.Science:
            return scienceBeat;
        case OnboardingBeat.Schedule:
            return scheduleBeat;
        case OnboardingBeat.Finale:
            return finaleBeat;
        }
        return null;
    }

    Component {
        id: brandBeat
        BrandBeat {
            onGo: view.navigation.advanceTo(OnboardingBeat.Promise)
        }
    }
    Component {
        id: promiseBeat
        PromiseBeat {
            onGo: view.navigation.advanceTo(OnboardingBeat.Q1Latest)
        }
    }

    Component {
        id: latestBeat
        WheelQuestionBeat {
            title: "What's the latest you go to bed?"
            options: [
                { label: "11 PM", value: 23 },
                { label: "Midnight", value: 24 },
                { label: "1 AM", value: 25 },
                { label: "2 AM", value: 26 },
                { label: "3 AM", value: 27 },
                { label: "4 AM or later", value: 28 }
            ]
            initial: view.navigation ? view.navigation.initialLatest() : 0
            onContinued: value => view.navigation.answerLatest(value)
        }
    }
    Component {
        id: nightsBeat
        QuestionBeat {
            title: "How often do you sleep this late?"
            options: [
                { label: "1–2 nights", value: 2.0 },
                { label: "3–4 nights", value: 4.0 },
                { label: "Most nights", value: 7.0 }
            ]
            onAnswered: value => view.navigation.answerNights(value)
        }
    }
    Component {
        id: wantBeat
        WheelQuestionBeat {
            title: "When do you *want* to be asleep?"
            options: [
                { label: "10 PM", value: 22 },
                { label: "11 PM", value: 23 },
                { label: "Midnight", value: 24 },
                { label: "1 AM", value: 25 }
            ]
            initial: view.navigation ? view.navigation.initialWant() : 0
            onContinued: value => view.navigation.answerWant(value)
        }
    }
    Component {
        id: keepsBeat
        KeepsBeat {
            onContinued: picks => view.navigation.answerKeeps(picks)
        }
    }
    Component {
        id: mirrorBeat
        MirrorBeat {
            model: view.navigation ? view.navigation.model : null
            onGo: view.navigation.advanceTo(OnboardingBeat.HowItWorks)
        }
    }
    Component {
        id: howItWorksBeat
        HowItWorksBeat {
            model: view.navigation ? view.navigation.model : null
            onGo: view.navigation.advanceTo(OnboardingBeat.Accessibility)
        }
    }
    Component {
        id: scienceBeat
        ScienceBeat {
            onGo: view.navigation.advanceTo(OnboardingBeat.Schedule)
        }
    }

    Component {
        id: accessibilityBeat
        AccessibilityBeat {
            onGo: view.navigation.advanceTo(OnboardingBeat.Demo)
        }
    }
    Component {
        id: demoBeat
        DemoBeat {
            navigation: view.navigation
        }
    }
    Component {
        id: debriefBeat
        DebriefBeat {
            onGo: view.navigation.advanceTo(OnboardingBeat.Science)
        }
    }
    Component {
        id: scheduleBeat
        ScheduleBeat {
            initial: view.navigation.initialLock()
            onCommitted: nightHour => view.navigation.commitLock(nightHour)
        }
    }
    Component {
        id: finaleBeat
        FinaleBeat {
            model: view.navigation.model
            onFinish: view.navigation.complete()
        }
    }
}
