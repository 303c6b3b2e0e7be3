import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import FileManager 1.0
import FileSelection 1.0
import StringCodes 1.0

// The scene's file browser over its own back-end: navigate, sort, create
// and delete, select files to open, or type a name and choose what to save.
Window {
    id: fileDialog

    // Options
    property int sizeWidth: 1080
    property string fileNameFilter: ""
    property bool allowNavigation: true
    property bool allowFullNavigation: false
    property bool allowCreateDirectory: true
    property bool allowDeleteDirectory: false
    property bool allowSelectFile: true
    property bool allowDeleteFile: true
    property bool allowMultiSelect: false
    property bool allowAlwaysMultiSelect: false
    property bool allowMultipleDirectorySelect: false
    property bool allowExternalDrive: false
    property bool showFileModifiedDate: true
    property bool showFileSize: true
    property bool showFileFilter: true
    property bool showAllFiles: false
    property bool showAllDirectories: false
    property bool showFileExtensions: true
    property bool showFilesAndDirectories: false
    property bool showMountedDrives: false
    property bool remoteMode: false
    property bool localMode: false
    property bool saveAcquisitionMode: false
    property string currentOpenedFile: ""

    // State and results
    property string topDirectory: ""
    property string currentDirectory: ""
    property var fileUrls: []
    property string defaultFileName: ""
    property bool isExternalDrive: false
    property alias selectedTraceIndex: traceCombo.currentIndex
    property string measurementLength_display: "0.0000"
    property alias writeMeasurements: measurementFileBox.checked
    property alias writeTSVDataFile: tsvFileBox.checked
    property alias writeDelayDomainPlot: delayPlotBox.checked
    property alias writeSpectralDomainPlot: spectralPlotBox.checked
    property alias writeEvents: eventsBox.checked
    property alias saveDelaySegment: saveSegmentBox.checked
    property alias delaySegmentStart: segmentStartField.text
    property alias delaySegmentEnd: segmentEndField.text
    property alias fileName: fileNameField.text

    // The back-end, for the owner and the tests.
    readonly property alias fileManager: backEnd
    property bool busy: false

    // Internal state
    property string listedPath: ""
    property string pathBoxText: ""
    readonly property int lastSelectedRow: selection.lastRow
    property bool openActionEnabled: false
    property bool parentButtonEnabled: false
    property bool deleteDirectoryButtonEnabled: false
    property bool columnsFolded: false
    property bool openedShowDate: true
    property bool openedShowSize: true
    // Kept by every refresh: a binding on the back-end's path could still be
    // stale while the refresh that its change started runs.
    property bool atTopDirectory: true
    readonly property bool saveRulesMet: fileNameField.text !== ""
                                         && (measurementFileBox.checked || tsvFileBox.checked)
                                         && zefId.traceHasData[traceCombo.currentIndex] === true
    // The slot the operator chose: the combo forgets it whenever the names change.
    property int chosenTraceIndex: 0
    readonly property bool actionEnabled: saveAcquisitionMode ? saveRulesMet : openActionEnabled

    // Roles of the back-end's list model, read by number from script.
    readonly property int roleFileName: 256
    readonly property int roleDisplayName: 260
    readonly property int roleFileType: 261

    signal accepted
    signal rejected

    modality: Qt.ApplicationModal
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowMaximizeButtonHint
    width: sizeWidth
    height: 800
    title: "Tarn " + dictionaryId.getString(StringCodes.FileDialog)
    visible: false

    FileManager {
        id: backEnd

        fileNameFilter: fileDialog.fileNameFilter
        showAllFiles: fileDialog.showAllFiles
        showAllDirectories: fileDialog.showAllDirectories
        showMountedDrives: fileDialog.showMountedDrives
        showFileExtensions: fileDialog.showFileExtensions
        showFilesAndDirectories: fileDialog.showFilesAndDirectories
        remoteMode: fileDialog.remoteMode
        localMode: fileDialog.localMode

        onSig_refresh: fileDialog.slot_refresh()
        onSig_refreshFromServer: fileDialog.slot_refreshFromServer()
        onSig_errorOccurred: fileDialog.showError(error, errorMessage)
        onSig_fileActionDone: fileDialog.busy = false
    }

    // The rows chosen. fileUrls, the copy handed to the owner, follows each
    // change made here and also holds the typed name after a save.
    FileSelection {
        id: selection

        folder: fileDialog.listedPath
        multiSelect: fileDialog.allowMultiSelect
        alwaysMultiSelect: fileDialog.allowAlwaysMultiSelect

        onSig_extended: fileList.positionViewAtIndex(row, ListView.Contain)
    }

    Component.onCompleted: {
        if (currentDirectory !== "")
            backEnd.pathName = currentDirectory
        topDirectory = (remoteMode || localMode) ? "" : backEnd.pathName
    }

    onVisibleChanged: {
        if (!visible) {
            backEnd.setActive(false)
            return
        }
        backEnd.setActive(true)
        openedShowDate = showFileModifiedDate
        openedShowSize = showFileSize
        backEnd.currentOpenedFile = currentOpenedFile
        if (allowSelectFile)
            removeAllSelections()
        if (saveAcquisitionMode) {
            measurementLength_display = zefId.convertToDisplayUnits(0, zefIntfId.nominalDelay_ns,
                                                                    StringCodes.Unit_ns).toFixed(4)
            chosenTraceIndex = Math.max(0, zefId.traceHasData.indexOf(true))
            traceCombo.currentIndex = chosenTraceIndex
        }
        slot_refresh()
    }

    function slot_refresh() {
        if (!visible)
            return
        currentDirectory = backEnd.pathName
        if (!allowMultipleDirectorySelect) {
            selection.forgetPaths()
            fileUrls = []
        }
        if (allowSelectFile)
            openActionEnabled = fileNameField.text !== ""
        if (remoteMode) {
            backEnd.refreshFromServer(currentDirectory, isExternalDrive)
        } else {
            pathBoxText = currentDirectory
            fillLists()
            fileList.currentIndex = -1
        }
        updateNavigationButtons()
    }

    function slot_refreshFromServer() {
        if (!visible)
            return
        fillLists()
        currentDirectory = backEnd.pathName
        if (isExternalDrive) {
            pathBoxText = dictionaryId.getString(StringCodes.ExternalDrive)
            openActionEnabled = false
        } else {
            pathBoxText = dictionaryId.getString(StringCodes.CustDirHome)
            openActionEnabled = true
        }
        if (currentDirectory !== "") {
            pathBoxText += "/" + currentDirectory
            openActionEnabled = true
        }
        updateNavigationButtons()
    }

    function fillLists() {
        listedPath = backEnd.fullPathName
        directoryList.model = backEnd.getDirectoryNames()
        fileList.model = backEnd.getFileDataModel()
        selection.model = fileList.model
    }

    function updateNavigationButtons() {
        atTopDirectory = backEnd.pathName === topDirectory
        if (allowFullNavigation) {
            parentButtonEnabled = true
        } else {
            parentButtonEnabled = !atTopDirectory
            deleteDirectoryButtonEnabled = !atTopDirectory
        }
    }

    function showError(code, argument) {
        let text = dictionaryId.getString(code)
        if (argument !== "")
            text = text.arg(argument)
        errorDialog.text = dictionaryId.getString(StringCodes.Error) + ":\n" + text
        errorDialog.show()
        busy = false
    }

    // Runs one synchronous back-end operation with the content disabled.
    function runBusy(operation) {
        busy = true
        operation()
        busy = false
    }

    // --- selection ---

    function rowValue(row, role) {
        const model = fileList.model
        return model ? model.data(model.index(row, 0), role) : undefined
    }

    function removeAllSelections() {
        const top = fileList.contentY
        selection.clear()
        fileUrls = []
        backEnd.updateSelectedFiles(fileUrls)
        openActionEnabled = false
        fileList.contentY = top
    }

    function rowClicked(row, modifiers) {
        if (!allowSelectFile)
            return
        const added = selection.click(row, modifiers)
        fileUrls = Array.from(selection.paths)
        backEnd.updateSelectedFiles(fileUrls)
        if (added >= 0) {
            openActionEnabled = true
            if (fileNameField.visible)
                fileNameField.text = rowValue(added, roleDisplayName)
        } else if (fileUrls.length === 0) {
            openActionEnabled = false
        }
    }

    function rowDoubleClicked(row) {
        if (allowNavigation)
            backEnd.pathName = rowValue(row, roleFileName)
    }

    // --- drive, create, delete ---

    function toggleExternalDrive() {
        if (!isExternalDrive && !backEnd.checkForExternalDrive()) {
            showError(StringCodes.FailedConnectExternalDevice, "")
            return
        }
        isExternalDrive = !isExternalDrive
        backEnd.isExternalDrive = isExternalDrive
        // Leaving the drive goes back to where browsing started; the empty
        // path only means something on the drive.
        backEnd.pathName = (isExternalDrive || remoteMode || localMode) ? "" : topDirectory
        slot_refresh()
    }

    function askDeleteDirectory() {
        deletePrompt.title = dictionaryId.getString(StringCodes.DeleteDirectory)
        deletePrompt.text = dictionaryId.getString(StringCodes.DeleteDirectoryPrompt) + ":\n\n    " + pathBoxText
        deletePrompt.action = function () {
            runBusy(function () {
                backEnd.deleteDirectory()
            })
        }
        deletePrompt.show()
    }

    function askDeleteRow(row) {
        const name = rowValue(row, roleFileName)
        const displayName = rowValue(row, roleDisplayName)
        const isDirectory = rowValue(row, roleFileType) === 0
        if (isDirectory) {
            deletePrompt.title = dictionaryId.getString(StringCodes.DeleteDirectory)
            deletePrompt.text = dictionaryId.getString(StringCodes.DeleteDirectoryPrompt) + ":\n\n    " + displayName
            deletePrompt.action = function () {
                runBusy(function () {
                    backEnd.deleteDirectory(name)
                })
                // A refused deletion leaves the back-end inside the folder
                // without a word: show wherever it is now.
                slot_refresh()
            }
        } else {
            deletePrompt.title = dictionaryId.getString(StringCodes.DeleteFile)
            deletePrompt.text = dictionaryId.getString(StringCodes.DeleteFilePrompt) + ":\n\n    " + displayName
            deletePrompt.action = function () {
                runBusy(function () {
                    backEnd.deleteFile(name)
                })
            }
        }
        deletePrompt.show()
    }

    function rowDeletable(fileType) {
        if (!allowDeleteFile)
            return false
        if (fileType !== 0)
            return true
        return allowDeleteDirectory && !atTopDirectory
    }

    function submit() {
        if (allowSelectFile)
            defaultFileName = fileUrls.length === 1 ? backEnd.defaultFileName : ""
        if (saveAcquisitionMode)
            fileUrls = [fileNameField.text]
        close()
        accepted()
    }

    function closeDialog() {
        close()
        rejected()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            if (fileDialog.actionEnabled && !fileDialog.busy)
                fileDialog.submit()
        }
    }
    Shortcut {
        sequence: "Escape"
        onActivated: fileDialog.closeDialog()
    }

    TarnMessageDialog {
        id: deletePrompt
        objectName: "fileDialogDeletePrompt"

        property var action: null

        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        onAccepted: {
            if (action)
                action()
        }
    }

    TarnMessageDialog {
        id: createPrompt
        objectName: "fileDialogCreatePrompt"

        title: dictionaryId.getString(StringCodes.CreateDirectory)
        text: dictionaryId.getString(StringCodes.EnterDirectoryName)
        prompt: true
        closeButtonVisible: true
        onAccepted: {
            const name = promptText
            if (name !== "")
                fileDialog.runBusy(function () {
                    backEnd.createDirectory(name)
                })
        }
    }

    TarnMessageDialog {
        id: errorDialog
        objectName: "fileDialogErrorDialog"

        title: dictionaryId.getString(StringCodes.Error)
    }

    BusyIndicator {
        anchors.centerIn: parent
        z: 1
        running: fileDialog.busy
        visible: running
    }

    ColumnLayout {
        id: content

        // The window's own size: the root item may lag behind it until the
        // first resize reaches it.
        width: fileDialog.width
        height: fileDialog.height
        spacing: 10
        enabled: !fileDialog.busy

        // Top row: parent, path, delete directory
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 48 + 4
            spacing: 4

            ToolButton {
                id: parentButton
                objectName: "parentButton"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: fileDialog.allowNavigation
                enabled: fileDialog.parentButtonEnabled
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
                onClicked: backEnd.pathName = ".."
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
                    text: fileDialog.pathBoxText
                }
            }
            ToolButton {
                id: deleteDirectoryButton
                objectName: "deleteDirectoryButton"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: fileDialog.allowDeleteDirectory && !fileDialog.allowFullNavigation
                enabled: fileDialog.deleteDirectoryButtonEnabled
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
                onClicked: fileDialog.askDeleteDirectory()
            }
        }

        Controls1.SplitView {
            id: splitView

            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            // Directory pane
            Item {
                id: directoryPane

                width: 200
                Layout.maximumWidth: 400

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
                        source: backEnd.directorySort ? "qrc:/images/upArrow.png" : "qrc:/images/downArrow.png"
                    }
                    MouseArea {
                        objectName: "directorySortCell"
                        anchors.fill: parent
                        onClicked: backEnd.directorySort = !backEnd.directorySort
                    }
                }

                Item {
                    id: directoryStrip
                    anchors.top: directoryTitle.bottom
                    width: parent.width
                    visible: fileDialog.allowCreateDirectory || fileDialog.allowExternalDrive
                    height: visible && fileDialog.allowCreateDirectory ? 48 + 10 : 0

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 5
                        spacing: 5

                        ToolButton {
                            id: externalDriveButton
                            objectName: "externalDriveButton"
                            width: 48
                            height: 48
                            visible: fileDialog.allowExternalDrive
                            hoverEnabled: true
                            opacity: hovered ? 1 : applicationWindowId.hoverOpacity
                            background: null
                            icon.source: fileDialog.isExternalDrive ? "images/folder.png" : "images/externalHDD.png"
                            icon.width: 40
                            icon.height: 40
                            icon.color: "transparent"
                            ToolTip.visible: hovered
                            ToolTip.delay: applicationWindowId.toolTipDelay
                            ToolTip.timeout: applicationWindowId.toolTipTimeOut
                            ToolTip.text: dictionaryId.getString(StringCodes.NavigateToExternalDrive)
                            onClicked: fileDialog.toggleExternalDrive()
                        }
                        ToolButton {
                            id: createDirectoryButton
                            objectName: "createDirectoryButton"

                            property bool everHovered: false

                            width: 48
                            height: 48
                            visible: fileDialog.allowCreateDirectory
                            enabled: fileDialog.pathBoxText !== dictionaryId.getString(StringCodes.ExternalDrive)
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
                            onClicked: {
                                createPrompt.promptText = ""
                                createPrompt.show()
                            }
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
                                text: modelData
                            }
                            MouseArea {
                                id: directoryMouse
                                anchors.fill: parent
                                enabled: !directoryRow.separator
                                hoverEnabled: true
                                onClicked: {
                                    if (fileDialog.allowNavigation)
                                        backEnd.pathName = modelData
                                }
                            }
                        }
                    }
                }
            }

            // File list
            Item {
                id: filePane

                Layout.minimumWidth: 300
                Layout.fillWidth: true

                readonly property real barWidth: width
                readonly property real headerHeight: headerName.implicitHeight + 6
                readonly property bool dateShown: fileDialog.showFileModifiedDate && !fileDialog.columnsFolded
                readonly property bool sizeShown: fileDialog.showFileSize && !fileDialog.columnsFolded
                readonly property real dateWidth: dateShown ? barWidth * 0.24 : 0
                readonly property real sizeWidth: sizeShown ? barWidth * 0.14 : 0
                readonly property real deleteWidth: fileDialog.allowDeleteFile ? headerHeight * 1.5 : 0
                readonly property real nameWidth: fileDialog.columnsFolded
                                                  ? barWidth - 10 - deleteWidth - 10
                                                  : barWidth - dateWidth - sizeWidth - deleteWidth - 5 - 10

                Row {
                    id: fileHeader
                    z: 2
                    width: parent.width
                    height: filePane.headerHeight

                    Rectangle {
                        width: filePane.nameWidth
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
                            onClicked: fileDialog.sortBy(0)
                        }
                    }
                    Rectangle {
                        objectName: "foldSeparator"
                        width: 10
                        height: parent.height
                        visible: !fileDialog.columnsFolded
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
                            onClicked: fileDialog.columnsFolded = true
                        }
                    }
                    Rectangle {
                        width: filePane.dateWidth
                        height: parent.height
                        visible: filePane.dateShown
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
                            onClicked: fileDialog.sortBy(1)
                        }
                    }
                    Rectangle {
                        width: filePane.sizeWidth
                        height: parent.height
                        visible: filePane.sizeShown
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
                            onClicked: fileDialog.sortBy(2)
                        }
                    }
                    Rectangle {
                        objectName: "unfoldSeparator"
                        width: 10
                        height: parent.height
                        visible: fileDialog.columnsFolded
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
                            onClicked: fileDialog.unfoldColumns()
                        }
                    }
                    Rectangle {
                        width: filePane.deleteWidth
                        height: parent.height
                        visible: fileDialog.allowDeleteFile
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

                        readonly property bool selected: fileDialog.fileUrls.indexOf(
                                                             fileDialog.listedPath + "/" + model.fileName) >= 0
                        readonly property bool deletable: fileDialog.rowDeletable(model.fileType)
                        readonly property color textColor: selected ? "white" : "black"

                        objectName: "fileRow_" + model.fileName
                        width: ListView.view.width
                        height: rowName.implicitHeight + 6
                        color: selected ? "dodgerblue" : rowMouse.containsMouse ? applicationWindowId.menuColor : index
                                                                                   % 2 === 0 ? "lightgray" : "transparent"

                        ToolTip.visible: rowMouse.containsMouse
                        ToolTip.delay: applicationWindowId.toolTipDelay
                        ToolTip.timeout: applicationWindowId.toolTipTimeOut
                        ToolTip.text: model.fileDisplayName

                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: fileDialog.rowClicked(index, mouse.modifiers)
                            onDoubleClicked: fileDialog.rowDoubleClicked(index)
                        }

                        Row {
                            height: parent.height

                            Item {
                                width: filePane.nameWidth + 5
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
                                    text: model.fileDisplayName
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: filePane.dateWidth
                                anchors.verticalCenter: parent.verticalCenter
                                visible: filePane.dateShown
                                leftPadding: 10
                                elide: Text.ElideRight
                                color: fileRow.textColor
                                font.pointSize: applicationWindowId.defaultFontSize
                                text: model.fileDate
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: filePane.sizeWidth
                                anchors.verticalCenter: parent.verticalCenter
                                visible: filePane.sizeShown
                                horizontalAlignment: Text.AlignRight
                                rightPadding: 10
                                elide: Text.ElideRight
                                color: fileRow.textColor
                                font.pointSize: applicationWindowId.defaultFontSize
                                text: model.fileSize
                            }
                            Item {
                                width: filePane.deleteWidth
                                height: parent.height
                                visible: fileDialog.allowDeleteFile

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
                                    onClicked: fileDialog.askDeleteRow(index)
                                }
                            }
                        }
                    }
                }
            }
        }

        // Filter row
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            visible: fileDialog.showFileFilter
            spacing: 10

            Text {
                id: filterLabel
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.FileFilter)
                font.pointSize: applicationWindowId.defaultFontSize
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: filterLabel.implicitHeight * 2
                border.width: 1
                border.color: "lightgray"

                Text {
                    objectName: "filterBox"
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    leftPadding: 10
                    verticalAlignment: Text.AlignVCenter
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: fileDialog.fileNameFilter === "" ? "*" : fileDialog.fileNameFilter
                }
            }
        }

        // Save panel
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            visible: fileDialog.saveAcquisitionMode
            spacing: 0

            RowLayout {
                spacing: 10

                Text {
                    textFormat: Text.PlainText
                    text: dictionaryId.getString(StringCodes.SelectTrace) + ":"
                    font.pointSize: applicationWindowId.defaultFontSize
                }
                TraceComboBox {
                    id: traceCombo
                    objectName: "traceCombo"
                    Layout.preferredWidth: 300
                    showTraceIcon: zefId.traceHasData[currentIndex] === true
                    onActivated: fileDialog.chosenTraceIndex = index
                    onModelChanged: Qt.callLater(function () {
                        traceCombo.currentIndex = fileDialog.chosenTraceIndex
                    })
                }
            }
            CheckBox {
                id: measurementFileBox
                objectName: "measurementFileBox"
                checked: true
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(StringCodes.MeasurementFile)
            }
            CheckBox {
                id: tsvFileBox
                objectName: "tsvFileBox"
                checked: true
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(StringCodes.TSVDataFile)
            }
            CheckBox {
                id: delayPlotBox
                objectName: "delayPlotBox"
                Layout.leftMargin: 75
                checked: true
                enabled: tsvFileBox.checked
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(StringCodes.DelayDomainPlot)
            }
            RowLayout {
                Layout.leftMargin: 150
                spacing: 20

                readonly property string unit: dictionaryId.getString(zefId.displayUnits)

                CheckBox {
                    id: saveSegmentBox
                    objectName: "saveSegmentBox"
                    checked: false
                    enabled: delayPlotBox.enabled && delayPlotBox.checked
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: dictionaryId.getString(StringCodes.SaveSegment)
                }
                Text {
                    textFormat: Text.PlainText
                    text: dictionaryId.getString(StringCodes.Start) + " (" + parent.unit + ")"
                    font.pointSize: applicationWindowId.defaultFontSize
                }
                TarnTextField {
                    id: segmentStartField
                    objectName: "segmentStartField"
                    Layout.preferredWidth: 150
                    enabled: saveSegmentBox.enabled
                    text: "0"
                    validator: DoubleValidator {
                        notation: DoubleValidator.ScientificNotation
                        bottom: -1
                        top: Number(fileDialog.measurementLength_display)
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: dictionaryId.getString(StringCodes.End) + " (" + parent.unit + ")"
                    font.pointSize: applicationWindowId.defaultFontSize
                }
                TarnTextField {
                    id: segmentEndField
                    objectName: "segmentEndField"
                    Layout.preferredWidth: 150
                    enabled: saveSegmentBox.enabled
                    text: fileDialog.measurementLength_display
                    validator: DoubleValidator {
                        notation: DoubleValidator.ScientificNotation
                        bottom: segmentStartField.text === "" ? 0 : Number(segmentStartField.text)
                        top: Number(fileDialog.measurementLength_display)
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 75
                spacing: 10

                CheckBox {
                    id: spectralPlotBox
                    objectName: "spectralPlotBox"
                    checked: true
                    enabled: tsvFileBox.checked
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: dictionaryId.getString(StringCodes.SpectralDomainPlot)
                }
                CheckBox {
                    id: eventsBox
                    objectName: "eventsBox"
                    checked: true
                    enabled: tsvFileBox.checked
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: dictionaryId.getString(StringCodes.Events)
                }
            }
        }

        // Button row
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            Layout.margins: 10
            spacing: 20

            Item {
                Layout.fillWidth: !fileDialog.saveAcquisitionMode
            }
            Text {
                textFormat: Text.PlainText
                visible: fileDialog.saveAcquisitionMode
                text: dictionaryId.getString(StringCodes.FileName) + ":"
                font.pointSize: applicationWindowId.defaultFontSize
            }
            TarnTextField {
                id: fileNameField
                objectName: "fileNameField"
                Layout.fillWidth: true
                visible: fileDialog.saveAcquisitionMode
                validator: RegularExpressionValidator {
                    regularExpression: /[A-Za-z0-9._\s-]*/
                }
            }
            TarnButton {
                id: actionButton
                objectName: "actionButton"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 48
                font.pointSize: applicationWindowId.defaultFontSize
                enabled: fileDialog.actionEnabled
                text: dictionaryId.getString(fileDialog.saveAcquisitionMode ? StringCodes.Save : StringCodes.Open)
                onClicked: fileDialog.submit()
            }
            TarnButton {
                objectName: "closeButton"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 48
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(StringCodes.Close)
                onClicked: fileDialog.closeDialog()
            }
        }
    }

    function sortBy(column) {
        backEnd.fileSortColumn = column
        backEnd.fileSort = !backEnd.fileSort
    }

    function unfoldColumns() {
        showFileModifiedDate = openedShowDate
        showFileSize = openedShowSize
        columnsFolded = false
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
        visible: backEnd.fileSortColumn === column
        source: (backEnd.fileSort === upWhenAscending) ? "qrc:/images/upArrow.png" : "qrc:/images/downArrow.png"
    }
}
