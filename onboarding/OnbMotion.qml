pragma Singleton
import QtQuick

// The timing curves of the onboarding, as cubic Bézier control points for Easing.BezierSpline.
QtObject {
    // A reveal's entrance, a chip's selection, the wheel's spin.
    readonly property var reveal: [0.2, 0.7, 0.3, 1, 1, 1]
    // The leaving beat's evaporation.
    readonly property var evaporate: [0.4, 0, 0.9, 1, 1, 1]
    // The mark drawing itself.
    readonly property var draw: [0.5, 0, 0.2, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

    // The width a beat's content may take: the window's 900 points less the stack's padding.
    readonly property real contentWidth: 900 - 2 * 72
}
