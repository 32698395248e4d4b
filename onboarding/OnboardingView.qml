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
        default:
            return placeholderBeat;
        }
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

    // The beats still to be built: their name, and the step straight on along the forward path.
    readonly property var stubs: ({
            [OnboardingBeat.Q1Latest]: ["q1Latest", OnboardingBeat.Q2Nights],
            [OnboardingBeat.Q2Nights]: ["q2Nights", OnboardingBeat.Q3Want],
            [OnboardingBeat.Q3Want]: ["q3Want", OnboardingBeat.Q4Keeps],
            [OnboardingBeat.Q4Keeps]: ["q4Keeps", OnboardingBeat.Mirror],
            [OnboardingBeat.Mirror]: ["mirror", OnboardingBeat.HowItWorks],
            [OnboardingBeat.HowItWorks]: ["howItWorks", OnboardingBeat.Accessibility],
            [OnboardingBeat.Accessibility]: ["accessibility", OnboardingBeat.Demo],
            [OnboardingBeat.Demo]: ["demo", OnboardingBeat.Debrief],
            [OnboardingBeat.Debrief]: ["debrief", OnboardingBeat.Science],
            [OnboardingBeat.Science]: ["science", OnboardingBeat.Schedule],
            [OnboardingBeat.Schedule]: ["schedule", OnboardingBeat.Finale],
            [OnboardingBeat.Finale]: ["finale", -1]
        })
    Component {
        id: placeholderBeat
        PlaceholderBeat {
            readonly property var stub: parent ? view.stubs[parent.beat] : undefined
            name: stub ? stub[0] : ""
            action: stub && stub[1] < 0 ? "Finish" : "Continue"
            onGo: {
                if (stub[1] < 0)
                    view.navigation.complete();
                else
                    view.navigation.advanceTo(stub[1]);
            }
        }
    }
}
