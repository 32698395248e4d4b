import QtQuick

// One line of text whose digits all take the width of the widest digit, the way a font's tabular
// figures do, so that a changing number keeps its place.
Item {
    id: root

    property string text
    property font font
    property color color: "white"

    implicitWidth: row.implicitWidth
    implicitHeight: metrics.height

    FontMetrics {
        id: metrics
        font: root.font
    }

    readonly property real digitWidth: {
        let widest = 0;
        if (metrics.font.pixelSize > 0) {
            for (let digit = 0; digit < 10; ++digit)
                widest = Math.max(widest, metrics.advanceWidth(String(digit)));
        }
        return widest;
    }

    // Runs of other characters stay whole so that their kerning is kept.
    readonly property var runs: {
        const result = [];
        let pending = "";
        for (const character of root.text) {
            if (character >= "0" && character <= "9") {
                if (pending.length > 0)
                    result.push({ text: pending, digit: false });
                pending = "";
                result.push({ text: character, digit: true });
            } else {
                pending += character;
            }
        }
        if (pending.length > 0)
            result.push({ text: pending, digit: false });
        return result;
    }

    Row {
        id: row
        Repeater {
            model: root.runs
            Text {
                required property var modelData
                text: modelData.text
                font: root.font
                color: root.color
                width: modelData.digit ? root.digitWidth : implicitWidth
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
