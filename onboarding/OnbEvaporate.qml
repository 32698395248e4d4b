import QtQuick

// How a leaving beat goes: at `amount` 1 (gone) it is transparent, 26 points higher and blurred with
// radius 7; at 0 it is as it was. The beat transition animates `amount`.
OnbBlurred {
    id: root

    property bool gone: false
    property real amount: gone ? 1 : 0

    opacity: 1 - amount
    transform: Translate {
        y: -26 * root.amount
    }
    radius: 7 * amount
}
