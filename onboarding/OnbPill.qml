import QtQuick
import Nocten.Ui

// The capsule button of the beats: a quiet pill is translucent and outlined with white text, the
// other solid white with black text. It grows a little under the pointer while enabled; disabled it
// is drawn at a quarter of its opacity and takes no clicks.
Item {
    id: pill

    property string title
    property bool quiet: false
    readonly property bool hovering: mouse.containsMouse

    signal clicked

    implicitWidth: label.implicitWidth + 2 * 34
    implicitHeight: label.implicitHeight + 2 * 15
    width: implicitWidth
    height: implicitHeight

    // 0 to 1, each animated with its own curve.
    property real hoverAmount: hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }
    property real enabledAmount: enabled ? 1 : 0
    Behavior on enabledAmount {
        NumberAnimation {
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeInOut
        }
    }

    opacity: 0.25 + 0.75 * enabledAmount

    Item {
        id: face
        anchors.fill: parent
        scale: 1 + 0.035 * pill.hoverAmount * pill.enabledAmount

        Rectangle {
            objectName: "pillCapsule"
            anchors.fill: parent
            radius: height / 2
            color: pill.quiet ? Qt.rgba(1, 1, 1, 0.08) : "white"
            border.width: 1
            border.color: pill.quiet ? Theme.noctenLine : "transparent"
            antialiasing: true
        }

        Text {
            id: label
            objectName: "pillLabel"
            anchors.centerIn: parent
            text: pill.title
            font.family: Theme.systemFont
            font.pixelSize: 15
            font.weight: pill.quiet ? Font.Medium : Font.DemiBold
            color: pill.quiet ? "white" : "black"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: pill.clicked()
    }
}
