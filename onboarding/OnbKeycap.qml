import QtQuick
import Nocten.Ui

// One key of the how-it-works scene: a dark key on a hard 3-point ledge that, held, turns white and
// sinks onto its ledge.
Item {
    id: key

    property string label
    property bool held: false

    implicitWidth: Math.max(58, text.implicitWidth)
    implicitHeight: Math.max(58, text.implicitHeight)
    width: implicitWidth
    height: implicitHeight

    property real heldAmount: held ? 1 : 0
    Behavior on heldAmount {
        NumberAnimation {
            duration: 180
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }

    Item {
        id: face
        width: key.width
        height: key.height
        y: 3 * key.heldAmount

        // The key's silhouette 3 points lower: the ledge of a key that is up.
        Rectangle {
            objectName: "keycapLedge"
            width: parent.width
            height: parent.height
            y: 3
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.07 * (1 - key.heldAmount))
            antialiasing: true
        }
        Rectangle {
            objectName: "keycapFace"
            anchors.fill: parent
            radius: 12
            color: key.mix(Theme.noctenPanel2, Qt.rgba(1, 1, 1, 1), key.heldAmount)
            border.width: 1
            border.color: key.mix(Qt.rgba(1, 1, 1, 0.18), Qt.rgba(1, 1, 1, 1), key.heldAmount)
            antialiasing: true
        }
        Text {
            id: text
            objectName: "keycapLabel"
            anchors.centerIn: parent
            text: key.label
            font.family: Theme.systemFont
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: key.mix(Qt.rgba(1, 1, 1, 1), Qt.rgba(0, 0, 0, 1), key.heldAmount)
        }
    }
}
