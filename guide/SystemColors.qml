import QtQuick

// The system colours the guide draws with, for the current appearance: dark while the system
// palette's window colour is dark, light in every other case. They follow a change of the palette.
QtObject {
    id: colors

    readonly property SystemPalette palette: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    readonly property bool dark: palette.window.hslLightness < 0.5

    readonly property color label: dark ? "white" : "black"
    readonly property color separator: dark ? "white" : "black"
    readonly property color windowBackground: dark ? Qt.rgba(50 / 255, 50 / 255, 50 / 255, 1)
                                                   : Qt.rgba(236 / 255, 236 / 255, 236 / 255, 1)
    readonly property color controlBackground: dark ? Qt.rgba(30 / 255, 30 / 255, 30 / 255, 1) : "white"
    // A popover's material, without the blur of what lies behind the window.
    readonly property color popoverMaterial: dark ? Qt.rgba(40 / 255, 40 / 255, 42 / 255, 0.6)
                                                  : Qt.rgba(246 / 255, 246 / 255, 246 / 255, 0.6)

    // The colour with its opacity replaced.
    function withOpacity(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, opacity)
    }
}
