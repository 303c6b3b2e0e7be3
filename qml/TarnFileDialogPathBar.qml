import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ControllerText 1.0
import StringCodes 1.0

// The file browser's top row: up to the parent folder, the path shown, and
// deleting the folder shown.
RowLayout {
    id: pathBar

    property string path: ""
    property bool parentShown: true
    property bool parentEnabled: false
    property bool deleteShown: false
    property bool deleteEnabled: false

    signal parentClicked
    signal deleteClicked

    spacing: 4

    ToolButton {
        id: parentButton
        objectName: "parentButton"
        Layout.preferredWidth: 48
        Layout.preferredHeight: 48
        visible: pathBar.parentShown
        enabled: pathBar.parentEnabled
        hoverEnabled: true
        opacity: hovered ? 1 : applicationWindowId.hoverOpacity
        icon.source: "images/arrow-147-48.png"
        icon.width: 40
        icon.height: 40
        icon.color: "transparent"
        ToolTip.visible: hovered
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        ToolTip.text: dictionaryId.getString(StringCodes.NavigateToParentDirectory)
        onClicked: pathBar.parentClicked()
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        border.width: 1
        border.color: "lightgray"

        Text {
            objectName: "pathBox"
            textFormat: Text.PlainText
            anchors.fill: parent
            leftPadding: 10
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideMiddle
            font.pointSize: applicationWindowId.defaultFontSize
            text: ControllerText.text(pathBar.path)
        }
    }
    ToolButton {
        id: deleteDirectoryButton
        objectName: "deleteDirectoryButton"
        Layout.preferredWidth: 48
        Layout.preferredHeight: 48
        visible: pathBar.deleteShown
        enabled: pathBar.deleteEnabled
        hoverEnabled: true
        opacity: hovered ? 1 : applicationWindowId.hoverOpacity
        ToolTip.visible: hovered
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        ToolTip.text: dictionaryId.getString(StringCodes.DeleteDirectory)
        contentItem: TraceIcon {
            visible: true
            image: "images/trashcan.png"
            color: deleteDirectoryButton.enabled ? "black" : "lightgray"
            width: 40
            height: 40
        }
        onClicked: pathBar.deleteClicked()
    }
}
