import QtQuick
import Nocten.Onboarding

// The onboarding's hour picker: a column of labels in which the selected one is big and bright.
// While it is on screen the scroll wheel and the up and down arrow keys step it, app-wide.
Column {
    id: wheel

    // {label, value} objects, in display order; the values are distinct.
    property alias options: control.options
    property alias selection: control.selection
    readonly property alias control: control

    spacing: 2

    OnbWheelControl {
        id: control
    }

    Repeater {
        model: control.options

        OnbWheelRow {
            required property var modelData
            required property int index

            anchors.horizontalCenter: wheel.horizontalCenter
            label: modelData.label
            selected: modelData.value === control.selection
            near: Math.abs(index - control.position) === 1
            onActivated: control.spin(modelData.value)
        }
    }

    Component.onCompleted: control.installMonitors()
    Component.onDestruction: control.removeMonitors()
}
