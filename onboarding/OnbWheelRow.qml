import QtQuick
import Nocten.Lock
import Nocten.Ui

// One row of the hour wheel: big and white when selected, smaller and fainter as a neighbour, and
// smaller and fainter still further away. A click selects it.
Item {
    id: row

    property string label
    property bool selected: false
    property bool near: false
    readonly property bool hovering: mouse.containsMouse

    signal activated

    // 0 to 1: the selection and neighbourhood move with the wheel's spin, the hover on its own.
    property real selectedAmount: selected ? 1 : 0
    Behavior on selectedAmount {
        NumberAnimation {
            duration: 400
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }
    property real nearAmount: near ? 1 : 0
    Behavior on nearAmount {
        NumberAnimation {
            duration: 400
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.reveal
        }
    }
    property real hoverAmount: hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 150
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    readonly property real restingScale: 0.6 * nearAmount + 0.46 * (1 - nearAmount)
    readonly property real restingAlpha: nearAmount * (0.35 + 0.2 * hoverAmount) + (1 - nearAmount) * (0.22 + 0.33 * hoverAmount)

    implicitWidth: text.implicitWidth
    implicitHeight: 36 + 22 * selectedAmount
    width: implicitWidth
    height: implicitHeight

    TabularText {
        id: text
        objectName: "wheelLabel"
        anchors.centerIn: parent
        text: row.label
        font.family: Theme.systemFont
        font.pixelSize: 42
        font.weight: Font.Bold
        scale: row.selectedAmount + (1 - row.selectedAmount) * row.restingScale
        color: Qt.rgba(1, 1, 1, row.selectedAmount + (1 - row.selectedAmount) * row.restingAlpha)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.activated()
    }
}
