import QtQuick

// A bedtime question: the question, the hour wheel starting at `initial`, and "Continue", which
// hands over whatever the wheel shows.
OnbBeatStack {
    id: beat

    property string title
    // {label, value} objects, in display order.
    property var options: []
    property int initial: 0
    readonly property alias selection: wheel.selection

    signal continued(int value)

    OnbReveal {
        objectName: "questionReveal"
        delay: 0.3
        OnbH1 {
            objectName: "question"
            text: beat.title
        }
    }
    OnbReveal {
        objectName: "wheelReveal"
        delay: 1.2
        topPadding: 30
        OnbWheel {
            id: wheel
            objectName: "wheel"
            options: beat.options
            Component.onCompleted: selection = beat.initial
        }
    }
    OnbReveal {
        objectName: "continueReveal"
        delay: 2.0
        topPadding: 36
        OnbPill {
            objectName: "continue"
            title: "Continue"
            onClicked: beat.continued(wheel.selection)
        }
    }
}
