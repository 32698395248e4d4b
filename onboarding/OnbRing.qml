import QtQuick
import QtQuick.Shapes

// A progress ring 96 points across: a faint track and, over it, the fill from the top, clockwise.
Item {
    id: ring

    // 0 to 1.
    property real progress: 0
    readonly property real lineWidth: 5

    implicitWidth: 96
    implicitHeight: 96
    width: implicitWidth
    height: implicitHeight

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            objectName: "ringTrack"
            strokeColor: Qt.rgba(1, 1, 1, 0.12)
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.width / 2
                radiusY: ring.height / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    Shape {
        objectName: "ringFill"
        anchors.fill: parent
        antialiasing: true
        visible: ring.progress > 0

        ShapePath {
            strokeColor: "white"
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.width / 2
                radiusY: ring.height / 2
                startAngle: -90
                sweepAngle: 360 * Math.min(1, Math.max(0, ring.progress))
            }
        }
    }
}
