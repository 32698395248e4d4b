import QtQuick

// Stands in for the platform's ultra-thin material. A window here cannot blur what lies behind it,
// so the material is the faint translucent tint that remains of it.
Rectangle {
    color: Qt.rgba(0.5, 0.5, 0.5, 0.12)
}
