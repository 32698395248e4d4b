import QtQuick
import QtQuick.Shapes

// The product mark: an open ring in `color`, sized from the smaller side of the item and centred in it.
Item {
    id: mark

    property color color: "white"
    // How much of the circle is drawn; the mark itself keeps 0.8167 of it.
    property real trim: 0.8167

    readonly property real side: Math.min(width, height)
    // Diameter on the centre line of the stroke; with the stroke the ring fills 94 % of the side.
    readonly property real diameter: side * 0.94 / 1.2778
    readonly property real lineWidth: diameter * 0.2778

    Shape {
        objectName: "markShape"
        x: (mark.width - mark.diameter) / 2
        y: (mark.height - mark.diameter) / 2
        width: mark.diameter
        height: mark.diameter
        visible: mark.trim > 0
        antialiasing: true

        ShapePath {
            strokeColor: mark.color
            strokeWidth: mark.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10

            // Angles run clockwise from the rightmost point: the trimmed circle, turned by 78°.
            PathAngleArc {
                centerX: mark.diameter / 2
                centerY: mark.diameter / 2
                radiusX: mark.diameter / 2
                radiusY: mark.diameter / 2
                startAngle: 78
                sweepAngle: mark.trim * 360
            }
        }
    }
}
