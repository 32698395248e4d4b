import QtQuick
import Nocten.Ui

// A text button that brightens under the pointer.
Text {
    id: link

    property string title
    property real size: 13
    readonly property bool hovering: mouse.containsMouse

    signal clicked

    property real hoverAmount: hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    text: title
    font.family: Theme.systemFont
    font.pixelSize: size
    color: Qt.rgba(1, 1, 1, 0.5 + 0.5 * hoverAmount)

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: link.clicked()
    }
}
