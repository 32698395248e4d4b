import QtQuick
import Nocten.Ui

// The settings window: a header and six cards in one scrolling column, the uninstall button at its
// foot. What it shows comes from `view` (a SettingsView), and every action goes back to it.
Rectangle {
    id: root
    objectName: "settingsView"

    required property QtObject view

    readonly property bool lockedNow: view.lockedNow
    readonly property color statusGreen: Theme.systemGreen

    implicitWidth: 460
    implicitHeight: 660
    color: Theme.noctenBG

    // The view is on screen while its window is shown.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: onScreen ? view.appear() : view.disappear()

    component Label: Text {
        font.family: Theme.systemFont
        font.pixelSize: 14
        color: Qt.rgba(1, 1, 1, 0.85)
    }
    component Caption: Text {
        font.family: Theme.systemFont
        font.pixelSize: 11
        color: Qt.rgba(1, 1, 1, 0.4)
    }
    component Warning: Text {
        topPadding: 2
        font.family: Theme.systemFont
        font.pixelSize: 11
        color: Qt.rgba(Theme.noctenRed.r, Theme.noctenRed.g, Theme.noctenRed.b, 0.9)
    }
    component Dot: Rectangle {
        width: 9
        height: 9
        radius: 4.5
    }
    // The bordered full-width button of the updates card.
    component ActionButton: Item {
        id: button
        property string title
        property bool active: true
        signal triggered()
        width: parent ? parent.width : 0
        height: buttonLabel.implicitHeight + 16
        opacity: active ? 1 : 0.4
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 1
            border.color: Theme.noctenLine
        }
        Text {
            id: buttonLabel
            objectName: "actionButtonLabel"
            anchors.centerIn: parent
            text: button.title
            font.family: Theme.systemFont
            font.pixelSize: 12
            font.weight: Font.Medium
            color: "white"
            opacity: buttonArea.pressed ? 0.7 : 1
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            enabled: button.active
            onClicked: button.triggered()
        }
    }

    Flickable {
        id: scroll
        objectName: "settingsScroll"
        width: 460
        height: 660
        clip: true
        // Scrolled by the wheel only: a drag on the background moves the window.
        interactive: false
        contentWidth: width
        contentHeight: column.height + 34 + 24
        onContentYChanged: scrollIndicator.flash()

        Column {
            id: column
            objectName: "settingsColumn"
            x: 22
            y: 34
            width: 460 - 44
            spacing: 16

            // Header
            Row {
                objectName: "header"
                spacing: 14
                NoctenMark {
                    objectName: "headerMark"
                    width: 40
                    height: 40
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "headerTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "NOCTEN"
                    font.family: Theme.systemFont
                    font.pixelSize: 34
                    font.weight: Font.DemiBold
                    font.letterSpacing: 3
                    color: "white"
                }
            }

            SectionCard {
                objectName: "statusCard"
                title: "Nocten"
                Item {
                    objectName: "statusRow"
                    width: parent.width
                    height: Math.max(statusLead.height, enabledSwitch.height)
                    Row {
                        id: statusLead
                        spacing: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Dot {
                            objectName: "statusDot"
                            anchors.verticalCenter: parent.verticalCenter
                            color: root.view.enabled ? root.statusGreen : Qt.rgba(1, 1, 1, 0.3)
                        }
                        Column {
                            spacing: 2
                            anchors.verticalCenter: parent.verticalCenter
                            Label {
                                objectName: "statusTitle"
                                text: root.view.enabled ? "Enabled" : "Disabled"
                            }
                            Caption {
                                objectName: "statusDetail"
                                text: root.view.enabled ? "Locks your screen on schedule." : "Nocten won't lock your screen."
                            }
                        }
                    }
                    SwitchToggle {
                        id: enabledSwitch
                        objectName: "enabledSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: root.view.enabled
                        enabled: !root.lockedNow
                        onToggled: (on) => root.view.setEnabledBinding(on)
                    }
                }
                Warning {
                    objectName: "statusWarning"
                    visible: root.lockedNow
                    text: "Can't turn Nocten off during blocking hours."
                }
            }

            SectionCard {
                objectName: "scheduleCard"
                title: "Schedule"
                Item {
                    objectName: "scheduleRow"
                    width: parent.width
                    height: Math.max(lockAtLabel.height, hourMenu.height)
                    Label {
                        id: lockAtLabel
                        objectName: "lockAtLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Lock at"
                    }
                    MenuPicker {
                        id: hourMenu
                        objectName: "hourMenu"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: implicitWidth
                        height: implicitHeight
                        menu: menuPopup
                        enabled: !root.lockedNow
                        value: root.view.startHour
                        options: root.view.hourOptions.map((o) => ({ value: o.hour, label: o.label }))
                        onPicked: (hour) => root.view.startHour = hour
                    }
                }
                Text {
                    objectName: "scheduleSummary"
                    topPadding: 4
                    text: root.view.scheduleSummary
                    font.family: Theme.systemFont
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
                Warning {
                    objectName: "scheduleWarning"
                    visible: root.lockedNow
                    text: "Can't change the schedule during blocking hours."
                }
            }

            SectionCard {
                objectName: "clockCard"
                title: "Clock"
                Item {
                    objectName: "clockRow"
                    width: parent.width
                    height: Math.max(formatLabel.height, clockMenu.height)
                    Label {
                        id: formatLabel
                        objectName: "formatLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Format"
                    }
                    MenuPicker {
                        id: clockMenu
                        objectName: "clockMenu"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: implicitWidth
                        height: implicitHeight
                        menu: menuPopup
                        value: root.view.use24Hour
                        options: [{ value: true, label: "24-hour" }, { value: false, label: "12-hour" }]
                        onPicked: (use24) => root.view.setClockBinding(use24)
                    }
                }
            }

            SectionCard {
                objectName: "permissionsCard"
                title: "Permissions"
                Item {
                    objectName: "permissionRow"
                    width: parent.width
                    height: Math.max(permissionLead.height, openSettings.visible ? openSettings.height : 0)
                    Row {
                        id: permissionLead
                        spacing: 10
                        anchors.verticalCenter: parent.verticalCenter
                        Dot {
                            objectName: "permissionDot"
                            anchors.verticalCenter: parent.verticalCenter
                            color: root.view.axTrusted ? root.statusGreen : Theme.noctenRed
                        }
                        Column {
                            spacing: 2
                            anchors.verticalCenter: parent.verticalCenter
                            Label {
                                objectName: "permissionTitle"
                                text: "Accessibility"
                            }
                            Caption {
                                objectName: "permissionDetail"
                                text: root.view.axTrusted ? "Granted. Nocten can lock the screen." : "Required. Nocten can't lock the screen."
                            }
                        }
                    }
                    Text {
                        id: openSettings
                        objectName: "openSettingsButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.view.axTrusted
                        text: "Open Settings"
                        font.family: Theme.systemFont
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Theme.noctenRed
                        opacity: openSettingsArea.pressed ? 0.6 : 1
                        MouseArea {
                            id: openSettingsArea
                            anchors.fill: parent
                            onClicked: root.view.openSettings()
                        }
                    }
                }
            }

            SectionCard {
                objectName: "updatesCard"
                title: "Updates"
                Item {
                    objectName: "updatesRow"
                    width: parent.width
                    height: Math.max(updatesText.height, autoUpdatesSwitch.height)
                    Column {
                        id: updatesText
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "updatesTitle"
                            text: "Install updates automatically"
                        }
                        Caption {
                            objectName: "updatesDetail"
                            text: root.view.autoUpdates ? "Nocten updates itself overnight. Nothing to click." : "Updates arrive only when you check by hand."
                        }
                    }
                    SwitchToggle {
                        id: autoUpdatesSwitch
                        objectName: "autoUpdatesSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: root.view.autoUpdates
                        onToggled: (on) => root.view.setAutoUpdatesBinding(on)
                    }
                }
                ActionButton {
                    objectName: "checkForUpdatesButton"
                    title: "Check for Updates\u2026"
                    active: root.view.canCheckForUpdates
                    onTriggered: root.view.checkForUpdates()
                }
            }

            // What lies below the first screenful is made once that screenful is on screen: the window
            // shows sooner, and nothing of it can be seen before the column is scrolled.
            Loader {
                id: belowTheFold
                objectName: "belowTheFold"
                width: parent.width
                active: false
                sourceComponent: Column {
                    width: belowTheFold.width
                    spacing: 16

                    SectionCard {
                        objectName: "aboutCard"
                        title: "About"
                        Row {
                            spacing: 12
                            NoctenMark {
                                objectName: "aboutMark"
                                width: 26
                                height: 26
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Column {
                                spacing: 2
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    objectName: "aboutVersion"
                                    text: "Nocten " + root.view.appVersion
                                    font.family: Theme.systemFont
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                }
                                Caption {
                                    objectName: "aboutMaker"
                                    text: "by Tavirel"
                                }
                            }
                        }
                    }

                    // The uninstall button, absent while locked now.
                    Item {
                        objectName: "uninstallButton"
                        visible: !root.lockedNow
                        width: parent.width
                        height: 4 + uninstallLabel.implicitHeight + 20
                        Text {
                            id: uninstallLabel
                            objectName: "uninstallLabel"
                            y: 4 + 10
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Uninstall Nocten"
                            font.family: Theme.systemFont
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Qt.rgba(Theme.noctenRed.r, Theme.noctenRed.g, Theme.noctenRed.b, 0.9)
                            opacity: uninstallArea.pressed ? 0.6 : 1
                        }
                        MouseArea {
                            id: uninstallArea
                            objectName: "uninstallArea"
                            y: 4
                            width: parent.width
                            height: parent.height - 4
                            onClicked: root.view.uninstall()
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.Window.window
        enabled: !belowTheFold.active
        function onFrameSwapped() { belowTheFold.active = true; }
    }

    WheelHandler {
        objectName: "scrollWheel"
        target: null
        onWheel: (event) => {
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48;
            const limit = Math.max(0, scroll.contentHeight - scroll.height);
            scroll.contentY = Math.max(0, Math.min(limit, scroll.contentY - step));
        }
    }

    // An overlay scroller: shown while the column moves, then it fades.
    Rectangle {
        id: scrollIndicator
        objectName: "scrollIndicator"
        x: root.width - width - 3
        y: 3 + scroll.visibleArea.yPosition * (root.height - 6)
        width: 6
        height: scroll.visibleArea.heightRatio * (root.height - 6)
        radius: 3
        color: Qt.rgba(1, 1, 1, 0.45)
        opacity: 0
        visible: scroll.contentHeight > scroll.height

        function flash() { fade.restart(); }

        // The hold is an animation too (not a pause), so that it runs on the animation clock.
        property real held: 0
        SequentialAnimation {
            id: fade
            PropertyAction { target: scrollIndicator; property: "opacity"; value: 1 }
            NumberAnimation { target: scrollIndicator; property: "held"; from: 0; to: 1; duration: 800 }
            NumberAnimation { target: scrollIndicator; property: "opacity"; to: 0; duration: 300 }
        }
    }

    MenuPopup {
        id: menuPopup
        objectName: "menuPopup"
    }
}
