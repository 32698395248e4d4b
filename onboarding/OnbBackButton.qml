import QtQuick
import QtQuick.Shapes

// The round back button: a chevron pointing left in a 34-point circle that lights up under the
// pointer.
Item {
    id: button

    readonly property bool hovering: mouse.containsMouse

    signal clicked

    width: 34
    height: 34

    property real hoverAmount: hovering ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: 150
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.easeOut
        }
    }

    Rectangle {
        objectName: "backCircle"
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, 0.08 * button.hoverAmount)
        antialiasing: true
    }

    // The chevron of a 15-point semibold symbol: about 7 by 13 points with a 2.2-point line.
    Shape {
        objectName: "chevron"
        anchors.centerIn: parent
        width: 7
        height: 13
        antialiasing: true

        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.3 + 0.5 * button.hoverAmount)
            strokeWidth: 2.2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 6.5
            startY: 0.5
            PathLine {
                x: 0.5
                y: 6.5
            }
            PathLine {
                x: 6.5
                y: 12.5
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
