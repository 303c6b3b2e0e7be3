import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0
import StringCodes 1.0

// The file browser's file table: a header that sorts and folds the date and
// size columns, and one row per entry of the listing with its delete cell.
Item {
    id: fileTable

    // The view, for the owner to fill and scroll.
    readonly property alias list: fileList
    property bool showDate: true
    property bool showSize: true
    property bool folded: false
    property bool deleteShown: true
    // A folder's delete cell acts as a file's does.
    property bool foldersDeletable: false
    property int sortColumn: 0
    property bool fileSort: true
    // The rows shown selected, as full paths: folder + "/" + file name.
    property var selectedPaths: []
    property string folder: ""

    // Column widths, shared by the header and the rows.
    readonly property real barWidth: width
    readonly property real headerHeight: headerName.implicitHeight + 6
    readonly property bool dateShown: showDate && !folded
    readonly property bool sizeShown: showSize && !folded
    readonly property real dateWidth: dateShown ? barWidth * 0.24 : 0
    readonly property real sizeWidth: sizeShown ? barWidth * 0.14 : 0
    readonly property real deleteWidth: deleteShown ? headerHeight * 1.5 : 0
    readonly property real nameWidth: folded
                                      ? barWidth - 10 - deleteWidth - 10
                                      : barWidth - dateWidth - sizeWidth - deleteWidth - 5 - 10

    signal sortClicked(int column)
    signal foldClicked
    signal unfoldClicked
    signal rowClicked(int row, int modifiers)
    signal rowDoubleClicked(int row)
    signal deleteClicked(int row)

    Row {
        id: fileHeader
        z: 2
        width: parent.width
        height: fileTable.headerHeight

        Rectangle {
            width: fileTable.nameWidth
            height: parent.height
            color: "gray"
            border.color: "black"

            Text {
                id: headerName
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - parent.height
                leftPadding: 10
                elide: Text.ElideRight
                text: dictionaryId.getString(StringCodes.FileName)
                color: "white"
                font.bold: true
                font.pointSize: applicationWindowId.defaultFontSize
            }
            SortMark {
                column: 0
                upWhenAscending: true
            }
            MouseArea {
                objectName: "fileNameSortCell"
                anchors.fill: parent
                onClicked: fileTable.sortClicked(0)
            }
        }
        Rectangle {
            objectName: "foldSeparator"
            width: 10
            height: parent.height
            visible: !fileTable.folded
            color: "lightgray"
            border.color: "black"

            Image {
                anchors.centerIn: parent
                width: parent.width
                height: parent.height / 10 * 4
                fillMode: Image.PreserveAspectFit
                source: "qrc:/images/rightArrow.png"
            }
            MouseArea {
                objectName: "foldArea"
                anchors.fill: parent
                onClicked: fileTable.foldClicked()
            }
        }
        Rectangle {
            width: fileTable.dateWidth
            height: parent.height
            visible: fileTable.dateShown
            color: "gray"
            border.color: "black"

            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - parent.height
                leftPadding: 10
                elide: Text.ElideRight
                text: dictionaryId.getString(StringCodes.Date)
                color: "white"
                font.bold: true
                font.pointSize: applicationWindowId.defaultFontSize
            }
            SortMark {
                column: 1
                upWhenAscending: false
            }
            MouseArea {
                objectName: "fileDateSortCell"
                anchors.fill: parent
                onClicked: fileTable.sortClicked(1)
            }
        }
        Rectangle {
            width: fileTable.sizeWidth
            height: parent.height
            visible: fileTable.sizeShown
            color: "gray"
            border.color: "black"

            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - parent.height
                leftPadding: 10
                elide: Text.ElideRight
                text: dictionaryId.getString(StringCodes.Size)
                color: "white"
                font.bold: true
                font.pointSize: applicationWindowId.defaultFontSize
            }
            SortMark {
                column: 2
                upWhenAscending: false
            }
            MouseArea {
                objectName: "fileSizeSortCell"
                anchors.fill: parent
                onClicked: fileTable.sortClicked(2)
            }
        }
        Rectangle {
            objectName: "unfoldSeparator"
            width: 10
            height: parent.height
            visible: fileTable.folded
            color: "lightgray"
            border.color: "black"

            Image {
                anchors.centerIn: parent
                width: parent.width
                height: parent.height / 10 * 4
                fillMode: Image.PreserveAspectFit
                source: "qrc:/images/leftArrow.png"
            }
            MouseArea {
                objectName: "unfoldArea"
                anchors.fill: parent
                onClicked: fileTable.unfoldClicked()
            }
        }
        Rectangle {
            width: fileTable.deleteWidth
            height: parent.height
            visible: fileTable.deleteShown
            color: "gray"
            border.color: "black"
        }
    }

    ListView {
        id: fileList
        objectName: "fileList"
        anchors.top: fileHeader.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        cacheBuffer: 100000
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: fileRow

            readonly property bool selected: fileTable.selectedPaths.indexOf(
                                                 fileTable.folder + "/" + model.fileName) >= 0
            readonly property bool deletable: fileTable.deleteShown
                                              && (model.fileType !== 0 || fileTable.foldersDeletable)
            readonly property color textColor: selected ? "white" : "black"

            objectName: "fileRow_" + model.fileName
            width: ListView.view.width
            height: rowName.implicitHeight + 6
            color: selected ? "dodgerblue" : rowMouse.containsMouse ? applicationWindowId.menuColor : index
                                                                       % 2 === 0 ? "lightgray" : "transparent"

            ToolTip.visible: rowMouse.containsMouse
            ToolTip.delay: applicationWindowId.toolTipDelay
            ToolTip.timeout: applicationWindowId.toolTipTimeOut
            // Names are shown without bidirectional controls, as controller
            // texts are; every action goes by the row's real name.
            ToolTip.text: rowName.text

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: fileTable.rowClicked(index, mouse.modifiers)
                onDoubleClicked: fileTable.rowDoubleClicked(index)
            }

            Row {
                height: parent.height

                Item {
                    width: fileTable.nameWidth + 5
                    height: parent.height

                    Image {
                        id: rowIcon
                        x: 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: fileRow.height - 4
                        height: width
                        fillMode: Image.PreserveAspectFit
                        source: model.fileType === 0 ? "images/folder.png" : model.fileType === 1
                                                       ? "images/file.png" : ""
                    }
                    Text {
                        id: rowName
                        textFormat: Text.PlainText
                        anchors.left: rowIcon.right
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 5
                        elide: Text.ElideRight
                        color: fileRow.textColor
                        font.pointSize: applicationWindowId.defaultFontSize
                        text: ControllerText.text(model.fileDisplayName)
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: fileTable.dateWidth
                    anchors.verticalCenter: parent.verticalCenter
                    visible: fileTable.dateShown
                    leftPadding: 10
                    elide: Text.ElideRight
                    color: fileRow.textColor
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: model.fileDate
                }
                Text {
                    textFormat: Text.PlainText
                    width: fileTable.sizeWidth
                    anchors.verticalCenter: parent.verticalCenter
                    visible: fileTable.sizeShown
                    horizontalAlignment: Text.AlignRight
                    rightPadding: 10
                    elide: Text.ElideRight
                    color: fileRow.textColor
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: model.fileSize
                }
                Item {
                    width: fileTable.deleteWidth
                    height: parent.height
                    visible: fileTable.deleteShown

                    Image {
                        anchors.centerIn: parent
                        height: parent.height / 2
                        width: height
                        fillMode: Image.PreserveAspectFit
                        visible: fileRow.deletable
                        opacity: deleteMouse.containsMouse ? 1 : applicationWindowId.hoverOpacity
                        source: "images/trashcan.png"
                    }
                    MouseArea {
                        id: deleteMouse
                        objectName: "deleteCell_" + model.fileName
                        anchors.fill: parent
                        enabled: fileRow.deletable
                        hoverEnabled: true
                        onClicked: fileTable.deleteClicked(index)
                    }
                }
            }
        }
    }

    // The sort mark of a header cell: shown on the sorted column only.
    component SortMark: Image {
        property int column
        property bool upWhenAscending

        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height / 2
        width: height
        fillMode: Image.PreserveAspectFit
        visible: fileTable.sortColumn === column
        source: (fileTable.fileSort === upWhenAscending) ? "qrc:/images/upArrow.png" : "qrc:/images/downArrow.png"
    }
}
