import QtQuick
import Nocten.Lock
import Nocten.Ui

// One choice of a question: a capsule that turns solid white when selected.
Item {
    id: chip

    property string label
    // The label's frame width; below 0 the label takes its natural width.
    property real labelWidth: -1
    property bool selected: false
    readonly property bool hovering: mouse.containsMouse

    signal clicked

    implicitWidth: (labelWidth >= 0 ? labelWidth : text.implicitWidth) + 2 * 24
    implicitHeight: text.implicitHeight + 2 * 13
    width: implicitWidth
    height: implicitHeight

    property real selectedAmount: selected ? 1 : 0
    Behavior on selectedAmount {
        NumberAnimation {
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }
    property real hoverAmount: hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }

    Item {
        anchors.fill: parent
        scale: 1 + 0.05 * chip.selectedAmount

        Rectangle {
            objectName: "chipCapsule"
            anchors.fill: parent
            radius: height / 2
            color: chip.mix(Theme.noctenPanel, Qt.rgba(1, 1, 1, 1), chip.selectedAmount)
            border.width: 1
            border.color: chip.mix(Qt.rgba(1, 1, 1, 0.1 + 0.2 * chip.hoverAmount), Qt.rgba(1, 1, 1, 0), chip.selectedAmount)
            antialiasing: true
        }

        TabularText {
            id: text
            objectName: "chipLabel"
            anchors.centerIn: parent
            text: chip.label
            font.family: Theme.systemFont
            font.pixelSize: 16
            font.weight: Font.Medium
            color: chip.mix(Qt.rgba(1, 1, 1, 0.5 + 0.5 * chip.hoverAmount), Qt.rgba(0, 0, 0, 1), chip.selectedAmount)
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.clicked()
    }
}
