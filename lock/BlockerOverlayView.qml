import QtQuick
import QtQuick.Shapes
import Nocten.Ui
import Nocten.Lock

// Fills a blocker window: the title, the hold ring around the clock or the seconds still to hold, the
// required keys, the status line and the hint; the unlock confirmation once a hold completes. It
// only reads the two controllers.
Item {
    id: overlay
    objectName: "blockerOverlay"

    property QtObject bypassController
    property QtObject screenManager
    property bool appeared: false

    readonly property bool allKeysHeld: bypassController ? bypassController.allKeysHeld : false
    readonly property bool justReshuffled: bypassController ? bypassController.justReshuffled : false
    readonly property var requiredKeys: bypassController ? bypassController.requiredKeys : []
    readonly property var pressedKeys: bypassController ? bypassController.pressedKeys : []
    readonly property bool showUnlockConfirm: screenManager ? screenManager.showUnlockConfirm : false
    readonly property bool isFadingOut: screenManager ? screenManager.isFadingOut : false
    readonly property bool inGrace: screenManager ? screenManager.state === "grace" : false
    readonly property int graceSecondsRemaining: screenManager ? screenManager.graceSecondsRemaining : 0
    readonly property string statusMessage: LockFormat.statusMessage(showUnlockConfirm, allKeysHeld)
    readonly property string graceCountdownText: LockFormat.graceCountdownText(graceSecondsRemaining)

    readonly property var easeIn: [0.42, 0, 1, 1, 1, 1]
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    // 0 before the overlay has appeared, 1 after; the fade-in animates it.
    property real appearance: 0
    opacity: appearance

    readonly property bool shown: Window.window !== null && Window.visibility !== Window.Hidden
    onShownChanged: appear()
    Component.onCompleted: {
        appear();
        ring.refresh();
        status.show(false);
    }

    function appear() {
        if (appeared || !shown)
            return;
        const animated = screenManager ? screenManager.overlayFadesIn : false;
        appeared = true;
        if (animated)
            fadeIn.start();
        else
            appearance = 1;
    }

    SequentialAnimation {
        id: fadeIn
        // The delay holds the value rather than pausing, so that it runs on the same animation clock
        // as the fade.
        NumberAnimation {
            target: overlay
            property: "appearance"
            from: 0
            to: 0
            duration: 1250
        }
        NumberAnimation {
            target: overlay
            property: "appearance"
            from: 0
            to: 1
            duration: 2500
            easing.type: Easing.BezierSpline
            easing.bezierCurve: overlay.easeOut
        }
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: "black"
    }

    // Fades the content out at the end of a lock; the backdrop stays.
    Item {
        id: contentFade
        objectName: "contentFade"
        anchors.fill: parent
        opacity: overlay.isFadingOut ? 0 : 1
        Behavior on opacity {
            NumberAnimation {
                duration: 1000
                easing.type: Easing.BezierSpline
                easing.bezierCurve: overlay.easeIn
            }
        }

        Column {
            id: content
            objectName: "content"
            width: parent.width
            y: (parent.height - height) / 2 + 20 * (1 - overlay.appearance)
            opacity: overlay.appearance

            Text {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "NOCTEN"
                font.family: Theme.systemFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                font.letterSpacing: 8
                color: Qt.rgba(1, 1, 1, 0.45)
            }

            Item {
                width: 1
                height: 44
            }

            Item {
                id: ringBlock
                objectName: "ringBlock"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                height: 200

                Item {
                    id: ring
                    objectName: "ringTimeline"
                    anchors.fill: parent
                    opacity: overlay.showUnlockConfirm ? 0 : 1
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 400
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: overlay.easeOut
                        }
                    }

                    property real progress: 0
                    property int secondsRemaining: 0

                    function refresh() {
                        const controller = overlay.bypassController;
                        if (!controller)
                            return;
                        progress = controller.liveProgress();
                        secondsRemaining = controller.liveSecondsRemaining();
                    }

                    // Display-rate redraws only while every key is held; otherwise the ring follows
                    // the controller's notifications alone.
                    FrameAnimation {
                        objectName: "ringTicker"
                        running: overlay.allKeysHeld
                        onTriggered: ring.refresh()
                    }

                    Connections {
                        target: overlay.bypassController
                        ignoreUnknownSignals: true
                        function onAllKeysHeldChanged() { ring.refresh(); }
                        function onPressedKeysChanged() { ring.refresh(); }
                        function onRequiredKeysChanged() { ring.refresh(); }
                        function onHoldDurationChanged() { ring.refresh(); }
                        function onAllHeldSinceChanged() { ring.refresh(); }
                    }

                    Shape {
                        objectName: "ringTrack"
                        anchors.fill: parent
                        antialiasing: true
                        ShapePath {
                            strokeColor: Qt.rgba(1, 1, 1, 0.08)
                            strokeWidth: 4
                            fillColor: "transparent"
                            capStyle: ShapePath.FlatCap
                            PathAngleArc {
                                centerX: 100
                                centerY: 100
                                radiusX: 100
                                radiusY: 100
                                startAngle: 0
                                sweepAngle: 360
                            }
                        }
                    }

                    Shape {
                        id: arc
                        objectName: "ringArc"
                        anchors.fill: parent
                        antialiasing: true
                        visible: ring.progress > 0
                        property color strokeColor: LockFormat.progressColor(ring.progress)
                        ShapePath {
                            strokeColor: arc.strokeColor
                            strokeWidth: 4
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            // From 12 o'clock, clockwise.
                            PathAngleArc {
                                centerX: 100
                                centerY: 100
                                radiusX: 100
                                radiusY: 100
                                startAngle: -90
                                sweepAngle: 360 * Math.min(ring.progress, 1)
                            }
                        }
                    }

                    NumericText {
                        objectName: "secondsCounter"
                        anchors.centerIn: parent
                        width: 130
                        visible: overlay.allKeysHeld
                        text: String(ring.secondsRemaining)
                        font.family: Theme.systemFont
                        font.pixelSize: 56
                        font.weight: Font.ExtraLight
                        color: "white"
                    }

                    Item {
                        id: clockFace
                        objectName: "clock"
                        anchors.centerIn: parent
                        visible: !overlay.allKeysHeld
                        width: Math.max(clockPlaceholder.implicitWidth, clockText.implicitWidth)
                        height: clockPlaceholder.implicitHeight

                        LockClock {
                            id: clock
                            objectName: "lockClock"
                            running: !overlay.allKeysHeld
                        }

                        // Keeps the clock at least as wide as "00:00".
                        TabularText {
                            id: clockPlaceholder
                            anchors.centerIn: parent
                            text: "00:00"
                            opacity: 0
                            font: clockText.font
                        }

                        TabularText {
                            id: clockText
                            objectName: "clockText"
                            anchors.centerIn: parent
                            text: clock.text
                            font.family: Theme.systemFont
                            font.pixelSize: 56
                            font.weight: Font.ExtraLight
                            color: "white"
                        }

                        Text {
                            objectName: "amPm"
                            visible: !clock.use24Hour
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: parent.height - height + 10
                            text: clock.amPm
                            font.family: Theme.systemFont
                            font.pixelSize: 13
                            font.weight: Font.Light
                            font.letterSpacing: 2
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                }

                Column {
                    objectName: "unlockConfirm"
                    anchors.centerIn: parent
                    spacing: 14
                    opacity: overlay.showUnlockConfirm ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 400
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: overlay.easeOut
                        }
                    }

                    Text {
                        objectName: "unlockedText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Unlocked. Let go."
                        font.family: Theme.systemFont
                        font.pixelSize: 44
                        font.weight: Font.DemiBold
                        color: "white"
                    }

                    NumericText {
                        objectName: "graceLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: implicitWidth
                        visible: overlay.inGrace
                        text: "Relocking in " + overlay.graceCountdownText
                        font.family: Theme.systemFont
                        font.pixelSize: 16
                        font.weight: Font.Light
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }

            Item {
                width: 1
                height: 60
            }

            Row {
                objectName: "keyRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                opacity: overlay.showUnlockConfirm ? 0 : 1
                Behavior on opacity {
                    NumberAnimation {
                        duration: 400
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: overlay.easeOut
                    }
                }

                Repeater {
                    model: overlay.requiredKeys
                    KeyIndicator {
                        required property var modelData
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        objectName: "key_" + modelData.keyCode
                        label: modelData.label
                        isModifier: modelData.isModifier
                        isPressed: overlay.pressedKeys.indexOf(modelData.keyCode) >= 0
                    }
                }
            }

            Item {
                width: 1
                height: 32
            }

            // The status line cross-fades when the status message changes; the reshuffle notice
            // alone switches at once.
            Item {
                id: status
                objectName: "statusLine"
                width: parent.width
                height: statusText.implicitHeight

                readonly property string text: statusText.text

                function show(animated) {
                    const reshuffled = overlay.justReshuffled;
                    const next = LockFormat.statusLine(reshuffled, overlay.statusMessage);
                    const nextColor = reshuffled ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(1, 1, 1, 0.4);
                    if (animated) {
                        previousStatus.text = statusText.text;
                        previousStatus.color = statusText.color;
                        statusSwap.restart();
                    }
                    statusText.text = next;
                    statusText.color = nextColor;
                }

                Connections {
                    target: overlay
                    function onStatusMessageChanged() { status.show(true); }
                    function onJustReshuffledChanged() { status.show(false); }
                }

                Text {
                    id: previousStatus
                    width: parent.width
                    opacity: 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font: statusText.font
                }

                Text {
                    id: statusText
                    objectName: "statusText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: Theme.systemFont
                    font.pixelSize: 16
                    font.weight: Font.Light
                }

                ParallelAnimation {
                    id: statusSwap
                    NumberAnimation {
                        target: previousStatus
                        property: "opacity"
                        from: 1
                        to: 0
                        duration: 300
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: overlay.easeInOut
                    }
                    NumberAnimation {
                        target: statusText
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 300
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: overlay.easeInOut
                    }
                }
            }

            Item {
                width: 1
                height: 16
            }

            Text {
                objectName: "hint"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Space to reshuffle keys"
                font.family: Theme.systemFont
                font.pixelSize: 13
                font.weight: Font.Light
                color: Qt.rgba(1, 1, 1, 0.2)
                opacity: overlay.showUnlockConfirm ? 0 : 1
                Behavior on opacity {
                    NumberAnimation {
                        duration: 400
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: overlay.easeOut
                    }
                }
            }
        }
    }
}
