import QtQuick
import Nocten.Ui

// The product mark drawing itself: from 0.9 s after it appears its ring grows over 2.4 s to the
// open ring of the mark.
NoctenMark {
    id: mark

    color: "white"
    trim: 0

    SequentialAnimation {
        running: true
        // Held rather than paused, on the same animation clock as the drawing.
        NumberAnimation {
            target: mark
            property: "trim"
            from: 0
            to: 0
            duration: 900
        }
        NumberAnimation {
            target: mark
            property: "trim"
            to: 0.8167
            duration: 2400
            easing.type: Easing.BezierSpline
            easing.bezierCurve: OnbMotion.draw
        }
    }
}
