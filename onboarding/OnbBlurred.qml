import QtQuick
import Qt5Compat.GraphicalEffects

// Draws its children blurred by `radius` points (about the deviation of a Gaussian blur), letting
// the blur spill past its edges. The software renderer draws no shader effects; there the children
// are drawn sharp. The fast blur's cost hardly grows with its radius, which software OpenGL needs
// to keep a blurring beat at 60 frames a second.
Item {
    id: root

    property real radius: 0

    // Only while something shows: a hidden element keeps no offscreen buffers.
    readonly property bool blurring: radius > 0.01 && opacity > 0 && GraphicsInfo.api !== GraphicsInfo.Software

    layer.enabled: blurring
    layer.smooth: true
    layer.effect: FastBlur {
        // Its radius spans the whole kernel: about 4.5 deviations.
        radius: root.radius * 4.5
        transparentBorder: true
    }
}
