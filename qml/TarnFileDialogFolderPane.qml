import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0
import StringCodes 1.0

// The file browser's folder pane: the sort of the folders, the drive and
// new-folder buttons, and the folders to go to.
Item {
    id: folderPane

    // The folder names as the back-end lists them; "_" is a separator.
    property alias names: directoryList.model
    property bool directorySort: true
    property bool driveShown: false
    property bool externalDrive: false
    property bool createShown: true
    property bool createEnabled: true

    signal sortClicked
    signal driveClicked
    signal createClicked
    signal folderClicked(string name)

    Rectangle {
        id: directoryTitle
        width: parent.width
        height: directoryTitleText.implicitHeight + 6
        z: 2
        color: "gray"
        border.color: "black"

        Text {
            id: directoryTitleText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            text: dictionaryId.getString(StringCodes.Directory)
            color: "white"
            font.bold: true
            font.pointSize: applicationWindowId.defaultFontSize
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height / 2
            width: height
            fillMode: Image.PreserveAspectFit
            source: folderPane.directorySort ? "qrc:/images/upArrow.png" : "qrc:/images/downArrow.png"
        }
        MouseArea {
            objectName: "directorySortCell"
            anchors.fill: parent
            onClicked: folderPane.sortClicked()
        }
    }

    Item {
        id: directoryStrip
        anchors.top: directoryTitle.bottom
        width: parent.width
        visible: folderPane.createShown || folderPane.driveShown
        height: visible && folderPane.createShown ? 48 + 10 : 0

        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 5
            spacing: 5

            ToolButton {
                id: externalDriveButton
                objectName: "externalDriveButton"
                width: 48
                height: 48
                visible: folderPane.driveShown
                hoverEnabled: true
                opacity: hovered ? 1 : applicationWindowId.hoverOpacity
                background: null
                icon.source: folderPane.externalDrive ? "images/folder.png" : "images/externalHDD.png"
                icon.width: 40
                icon.height: 40
                icon.color: "transparent"
                ToolTip.visible: hovered
                ToolTip.delay: applicationWindowId.toolTipDelay
                ToolTip.timeout: applicationWindowId.toolTipTimeOut
                ToolTip.text: dictionaryId.getString(StringCodes.NavigateToExternalDrive)
                onClicked: folderPane.driveClicked()
            }
            ToolButton {
                id: createDirectoryButton
                objectName: "createDirectoryButton"

                property bool everHovered: false

                width: 48
                height: 48
                visible: folderPane.createShown
                enabled: folderPane.createEnabled
                hoverEnabled: true
                onHoveredChanged: if (hovered)
                                      everHovered = true
                opacity: !everHovered ? 0.75 : (hovered ? 1 : applicationWindowId.hoverOpacity)
                ToolTip.visible: hovered
                ToolTip.delay: applicationWindowId.toolTipDelay
                ToolTip.timeout: applicationWindowId.toolTipTimeOut
                ToolTip.text: dictionaryId.getString(StringCodes.CreateDirectory)
                contentItem: TraceIcon {
                    visible: true
                    image: "images/add-folder-48.png"
                    color: createDirectoryButton.enabled ? "goldenrod" : "gray"
                    width: 40
                    height: 40
                }
                onClicked: folderPane.createClicked()
            }
        }
    }

    ListView {
        id: directoryList
        objectName: "directoryList"
        anchors.top: directoryStrip.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: directoryRow

            readonly property bool separator: modelData === "_"

            objectName: "directoryRow_" + modelData
            width: ListView.view.width
            height: separator ? 9 : directoryName.implicitHeight + 6

            Rectangle {
                visible: directoryRow.separator
                anchors.verticalCenter: parent.verticalCenter
                x: 5
                width: parent.width - 10
                height: 1
                color: "gray"
            }
            Rectangle {
                visible: !directoryRow.separator
                anchors.fill: parent
                color: directoryMouse.containsMouse ? applicationWindowId.menuColor : "transparent"

                Text {
                    id: directoryName
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    leftPadding: 10
                    elide: Text.ElideRight
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: ControllerText.text(modelData)
                }
                MouseArea {
                    id: directoryMouse
                    anchors.fill: parent
                    enabled: !directoryRow.separator
                    hoverEnabled: true
                    onClicked: folderPane.folderClicked(modelData)
                }
            }
        }
    }
}
