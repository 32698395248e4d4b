import QtQuick
import Nocten.Guide

// The app row of the guide panel: the app's icon and name on a rounded row, which the user drags
// into the privacy list. The row hides while the drag runs; the drag's image is the row itself.
Item {
    id: view

    required property string displayName
    required property url icon
    required property url bundleURL

    implicitHeight: 43

    readonly property SystemColors colors: SystemColors {}

    Rectangle {
        id: row
        objectName: "row"
        anchors.fill: parent
        radius: 7
        border.width: 1
        color: view.colors.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.65)
        border.color: view.colors.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0.87451, 0.866667, 0.862745, 1)
        visible: !source.dragging

        onColorChanged: view.refreshDragImage()
        onWidthChanged: view.refreshDragImage()
        onHeightChanged: view.refreshDragImage()
        onVisibleChanged: view.refreshDragImage()

        Item {
            id: iconChrome
            objectName: "iconChrome"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26

            Image {
                objectName: "icon"
                anchors.centerIn: parent
                width: 26
                height: 26
                source: view.icon
                sourceSize: Qt.size(52, 52)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                onStatusChanged: view.refreshDragImage()
            }
        }

        Text {
            id: label
            objectName: "label"
            x: iconChrome.x + iconChrome.width + 11
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 12 - x)
            text: view.displayName
            elide: Text.ElideRight
            font.family: "Inter"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: view.colors.withOpacity(view.colors.label, 0.82)
        }
    }

    AppDragSource {
        id: source
        objectName: "dragSource"
        anchors.fill: parent
        bundleURL: view.bundleURL
    }

    // The picture of the row for the next drag, taken whenever the row changes or its window shows.
    readonly property bool shown: Window.window ? Window.window.visible : false
    onShownChanged: refreshDragImage()
    Component.onCompleted: refreshDragImage()

    function refreshDragImage() {
        Qt.callLater(grabRow)
    }

    function grabRow() {
        if (!view.shown || !row.visible || row.width <= 0 || row.height <= 0)
            return
        row.grabToImage(function (result) {
            source.dragImage = result.image
        })
    }
}
