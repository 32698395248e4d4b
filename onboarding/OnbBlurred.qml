import QtQuick
import Qt5Compat.GraphicalEffects

// Draws its children blurred by `radius` points, letting the blur spill past its edges. The
// software renderer draws no shader effects; there the children are drawn sharp.
Item {
    id: root

    property real radius: 0
    // The largest radius this item animates to; the blur's kernel is fixed from it.
    property real maximumRadius: 7

    readonly property bool blurring: radius > 0.01 && GraphicsInfo.api !== GraphicsInfo.Software

    layer.enabled: blurring
    layer.smooth: true
    layer.effect: GaussianBlur {
        // The kernel reaches about 2.3 deviations at the largest radius (16 pixels at most).
        radius: Math.min(16, Math.ceil(root.maximumRadius * 2.3))
        samples: 2 * radius + 1
        deviation: root.radius
        transparentBorder: true
    }
}
