import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ControllerText 1.0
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
    property alias selectedTraceIndex: saveOptions.traceIndex
    property string measurementLength_display: "0.0000"
    property alias writeMeasurements: saveOptions.writeMeasurements
    property alias writeTSVDataFile: saveOptions.writeTSVDataFile
    property alias writeDelayDomainPlot: saveOptions.writeDelayDomainPlot
    property alias writeSpectralDomainPlot: saveOptions.writeSpectralDomainPlot
    property alias writeEvents: saveOptions.writeEvents
    property alias saveDelaySegment: saveOptions.saveDelaySegment
    property alias delaySegmentStart: saveOptions.delaySegmentStart
    property alias delaySegmentEnd: saveOptions.delaySegmentEnd
    property alias fileName: fileNameField.text
    // The real name of the row copied into the file-name field, which shows
    // it without bidirectional controls: saved under that name until the
    // field's text changes (so a typed name is saved as typed) or the row
    // leaves the listing.
    property string chosenRowName: ""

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
                                         && (saveOptions.writeMeasurements || saveOptions.writeTSVDataFile)
                                         && zefId.traceHasData[saveOptions.traceIndex] === true
    property alias chosenTraceIndex: saveOptions.chosenTraceIndex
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

        onSig_extended: fileTable.list.positionViewAtIndex(row, ListView.Contain)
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
            selectedTraceIndex = chosenTraceIndex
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
            fileTable.list.currentIndex = -1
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
        folderPane.names = backEnd.getDirectoryNames()
        fileTable.list.model = backEnd.getFileDataModel()
        selection.model = fileTable.list.model
        forgetUnlistedRowName()
    }

    // A chosen row's name goes with its row: a save never reaches a name the
    // listing no longer holds.
    function forgetUnlistedRowName() {
        if (chosenRowName === "")
            return
        const model = fileTable.list.model
        for (let row = 0; model && row < model.rowCount(); ++row) {
            if (rowValue(row, roleDisplayName) === chosenRowName)
                return
        }
        chosenRowName = ""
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

    // The argument fills "%1", or goes on a line of its own when the text
    // takes none.
    function showError(code, argument) {
        let text = dictionaryId.getString(code)
        argument = ControllerText.text(argument)
        if (argument !== "")
            text = text.indexOf("%1") >= 0 ? text.arg(argument) : text + "\n" + argument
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
        const model = fileTable.list.model
        return model ? model.data(model.index(row, 0), role) : undefined
    }

    function removeAllSelections() {
        const top = fileTable.list.contentY
        selection.clear()
        fileUrls = []
        backEnd.updateSelectedFiles(fileUrls)
        openActionEnabled = false
        fileTable.list.contentY = top
    }

    function rowClicked(row, modifiers) {
        if (!allowSelectFile)
            return
        const added = selection.click(row, modifiers)
        fileUrls = Array.from(selection.paths)
        backEnd.updateSelectedFiles(fileUrls)
        if (added >= 0) {
            openActionEnabled = true
            if (fileNameField.visible) {
                const name = rowValue(added, roleDisplayName)
                fileNameField.text = ControllerText.text(name)
                chosenRowName = name
            }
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
        deletePrompt.text = dictionaryId.getString(StringCodes.DeleteDirectoryPrompt) + ":\n\n    "
                + ControllerText.text(pathBoxText)
        deletePrompt.action = function () {
            runBusy(function () {
                backEnd.deleteDirectory()
            })
        }
        deletePrompt.show()
    }

    function askDeleteRow(row) {
        const name = rowValue(row, roleFileName)
        const displayName = ControllerText.text(rowValue(row, roleDisplayName))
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

    function submit() {
        if (allowSelectFile)
            defaultFileName = fileUrls.length === 1 ? backEnd.defaultFileName : ""
        if (saveAcquisitionMode)
            fileUrls = [chosenRowName !== "" ? chosenRowName : fileNameField.text]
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
        TarnFileDialogPathBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 48 + 4
            path: fileDialog.pathBoxText
            parentShown: fileDialog.allowNavigation
            parentEnabled: fileDialog.parentButtonEnabled
            deleteShown: fileDialog.allowDeleteDirectory && !fileDialog.allowFullNavigation
            deleteEnabled: fileDialog.deleteDirectoryButtonEnabled
            onParentClicked: backEnd.pathName = ".."
            onDeleteClicked: fileDialog.askDeleteDirectory()
        }

        Controls1.SplitView {
            id: splitView

            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            TarnFileDialogFolderPane {
                id: folderPane

                width: 200
                Layout.maximumWidth: 400
                directorySort: backEnd.directorySort
                driveShown: fileDialog.allowExternalDrive
                externalDrive: fileDialog.isExternalDrive
                createShown: fileDialog.allowCreateDirectory
                createEnabled: fileDialog.pathBoxText !== dictionaryId.getString(StringCodes.ExternalDrive)
                onSortClicked: backEnd.directorySort = !backEnd.directorySort
                onDriveClicked: fileDialog.toggleExternalDrive()
                onCreateClicked: {
                    createPrompt.promptText = ""
                    createPrompt.show()
                }
                onFolderClicked: {
                    if (fileDialog.allowNavigation)
                        backEnd.pathName = name
                }
            }

            TarnFileDialogFileTable {
                id: fileTable

                Layout.minimumWidth: 300
                Layout.fillWidth: true
                showDate: fileDialog.showFileModifiedDate
                showSize: fileDialog.showFileSize
                folded: fileDialog.columnsFolded
                deleteShown: fileDialog.allowDeleteFile
                foldersDeletable: fileDialog.allowDeleteDirectory && !fileDialog.atTopDirectory
                sortColumn: backEnd.fileSortColumn
                fileSort: backEnd.fileSort
                selectedPaths: fileDialog.fileUrls
                folder: fileDialog.listedPath
                onSortClicked: fileDialog.sortBy(column)
                onFoldClicked: fileDialog.columnsFolded = true
                onUnfoldClicked: fileDialog.unfoldColumns()
                onRowClicked: fileDialog.rowClicked(row, modifiers)
                onRowDoubleClicked: fileDialog.rowDoubleClicked(row)
                onDeleteClicked: fileDialog.askDeleteRow(row)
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
        TarnFileDialogSaveOptions {
            id: saveOptions

            Layout.fillWidth: true
            Layout.leftMargin: 10
            visible: fileDialog.saveAcquisitionMode
            lengthDisplay: fileDialog.measurementLength_display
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
                onTextChanged: fileDialog.chosenRowName = ""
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
}
