import QtQuick
import Nocten.Onboarding

// A single-choice question without "Continue": the first chip tapped is the answer, handed over
// once the chip has turned white.
OnbBeatStack {
    id: beat

    property string title
    // {label, value} objects, in display order.
    property var options: []
    readonly property alias control: control

    signal answered(real value)

    QuestionBeatControl {
        id: control
        onAnswered: value => beat.answered(value)
    }
    onLeavingChanged: if (leaving) control.leave()

    OnbReveal {
        objectName: "questionReveal"
        delay: 0.3
        OnbH1 {
            objectName: "question"
            text: beat.title
        }
    }
    OnbReveal {
        objectName: "choicesReveal"
        delay: 1.2
        topPadding: 40
        Column {
            spacing: 10
            Repeater {
                model: beat.options
                OnbChip {
                    required property var modelData
                    objectName: "chip " + modelData.label
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: modelData.label
                    labelWidth: 180
                    selected: control.picked === modelData.value
                    onClicked: control.pick(modelData.value)
                }
            }
        }
    }
}
