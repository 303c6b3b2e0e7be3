import QtQuick 2.15
import QtTest 1.15
import Dictionary 1.0
import StringCodes 1.0
import "qrc:/"

// The file browser from the program's resource tree, inside a stand-in for
// the main window with its style values, dictionary, UI model and
// instrument interface.
Item {
    id: applicationWindowId

    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    width: 400
    height: 300

    Dictionary {
        id: dictionaryId
    }

    QtObject {
        id: zefId

        property int displayUnits: StringCodes.Unit_m
        property var traceNameList: ["Trace A", "", "", ""]
        property var traceHasData: [true, false, false, false]
        property var traceColors: ["#ff0000", "#00ff00", "#0000ff", "#ff00ff"]
        property var traceOptions: [{
                "isFromInstrument": true,
                "isCopied": false
            }, {}, {}, {}]

        function convertToDisplayUnits(trace, value, fromUnits) {
            return value / 10
        }
    }

    QtObject {
        id: zefIntfId

        property int nominalDelay_ns: 1234
    }

    Component {
        id: dialogComponent

        TarnFileDialog {}
    }

    TestCase {
        id: testCase

        name: "FileDialog"
        when: windowShown

        property var dialog: null

        function text(code) {
            return dictionaryId.getString(code)
        }

        function open(properties) {
            const d = createTemporaryObject(dialogComponent, applicationWindowId, properties)
            verify(d)
            d.show()
            d.requestActivate()
            tryCompare(d, "active", true)
            dialog = d
            return d
        }

        function child(name) {
            return findChild(dialog.contentItem, name)
        }

        function waitChild(name) {
            tryVerify(function () {
                return child(name) !== null
            }, 3000, name)
            return child(name)
        }

        function clickRow(name, modifiers) {
            const row = waitChild("fileRow_" + name)
            mouseClick(row, 30, row.height / 2, Qt.LeftButton, modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        function selectionPaths() {
            const model = dialog.fileManager.getSelectedDataModel()
            const paths = []
            for (let r = 0; r < model.rowCount(); ++r)
                paths.push(dialog.currentDirectory + "/" + model.data(model.index(r, 0), 256))
            return paths
        }

        function directoryNames() {
            return child("directoryList").model
        }

        function test_filterListsDirectoriesAndMatchingFiles_data() {
            return [{
                    "tag": "*.ofdr",
                    "filter": "*.ofdr",
                    "shown": "*.ofdr",
                    "files": ["a.ofdr", "c.ofdr"]
                }, {
                    "tag": "empty",
                    "filter": "",
                    "shown": "*",
                    "files": ["a.ofdr", "b.txt", "c.ofdr"]
                }]
        }
        function test_filterListsDirectoriesAndMatchingFiles(data) {
            const root = testFiles.makeTree("filter", ["sub/", "a.ofdr", "b.txt", "c.ofdr"])
            open({
                     "currentDirectory": root,
                     "fileNameFilter": data.filter
                 })
            compare(child("filterBox").text, data.shown)
            compare(child("pathBox").text, root)
            compare(dialog.fileManager.fileNameFilter, data.filter)
            verify(directoryNames().indexOf("sub") >= 0)
            compare(child("fileList").count, data.files.length)
            for (const name of data.files)
                verify(waitChild("fileRow_" + name))
            compare(child("fileRow_b.txt") !== null, data.filter === "")
            compare(child("actionButton").text, text(StringCodes.Open))
            compare(child("actionButton").enabled, false)
        }

        function test_singleSelection() {
            const root = testFiles.makeTree("single", ["a.ofdr", "b.ofdr"])
            open({
                     "currentDirectory": root
                 })
            clickRow("a.ofdr")
            compare(dialog.fileUrls, [root + "/a.ofdr"])
            compare(child("actionButton").enabled, true)
            clickRow("b.ofdr")
            compare(dialog.fileUrls, [root + "/b.ofdr"])
            compare(selectionPaths(), dialog.fileUrls)
            verify(Qt.colorEqual(child("fileRow_b.ofdr").color, "dodgerblue"))
            clickRow("b.ofdr")
            compare(dialog.fileUrls, [])
            compare(selectionPaths(), [])
            compare(child("actionButton").enabled, false)
        }

        function test_multiSelection_data() {
            // Clicks on rows 0..3 (a..d), each [row, modifiers]; rows selected after.
            return [{
                    "tag": "multi: Ctrl toggles",
                    "multi": true,
                    "always": false,
                    "clicks": [[0, Qt.NoModifier], [2, Qt.ControlModifier], [0, Qt.ControlModifier]],
                    "selected": [2]
                }, {
                    "tag": "multi: Shift with nothing selected selects the row",
                    "multi": true,
                    "always": false,
                    "clicks": [[2, Qt.ShiftModifier]],
                    "selected": [2]
                }, {
                    "tag": "multi: Shift extends downwards",
                    "multi": true,
                    "always": false,
                    "clicks": [[1, Qt.NoModifier], [3, Qt.ShiftModifier]],
                    "selected": [1, 2, 3]
                }, {
                    "tag": "multi: Shift extends upwards",
                    "multi": true,
                    "always": false,
                    "clicks": [[3, Qt.NoModifier], [1, Qt.ShiftModifier]],
                    "selected": [1, 2, 3]
                }, {
                    "tag": "multi: a plain click starts over",
                    "multi": true,
                    "always": false,
                    "clicks": [[0, Qt.NoModifier], [1, Qt.ControlModifier], [3, Qt.NoModifier]],
                    "selected": [3]
                }, {
                    "tag": "single: modifiers change nothing",
                    "multi": false,
                    "always": false,
                    "clicks": [[0, Qt.NoModifier], [2, Qt.ControlModifier]],
                    "selected": [2]
                }, {
                    "tag": "always: every click toggles",
                    "multi": false,
                    "always": true,
                    "clicks": [[0, Qt.NoModifier], [2, Qt.NoModifier], [0, Qt.NoModifier]],
                    "selected": [2]
                }, {
                    "tag": "always: Shift extends",
                    "multi": false,
                    "always": true,
                    "clicks": [[0, Qt.NoModifier], [2, Qt.ShiftModifier]],
                    "selected": [0, 1, 2]
                }]
        }
        function test_multiSelection(data) {
            const names = ["a.ofdr", "b.ofdr", "c.ofdr", "d.ofdr"]
            const root = testFiles.makeTree("multi", names)
            open({
                     "currentDirectory": root,
                     "allowMultiSelect": data.multi,
                     "allowAlwaysMultiSelect": data.always
                 })
            for (const click of data.clicks)
                clickRow(names[click[0]], click[1])
            const expected = data.selected.map(function (r) {
                return root + "/" + names[r]
            })
            compare(dialog.fileUrls.slice().sort(), expected)
            compare(selectionPaths().sort(), expected)
            compare(child("actionButton").enabled, expected.length > 0)
            for (let r = 0; r < names.length; ++r)
                compare(child("fileRow_" + names[r]).selected, data.selected.indexOf(r) >= 0, names[r])
        }

        function test_saveMode() {
            const root = testFiles.makeTree("save", ["old.ofdr"])
            open({
                     "currentDirectory": root,
                     "fileNameFilter": "*.ofdr, *.tsv",
                     "saveAcquisitionMode": true
                 })
            const action = child("actionButton")
            const field = child("fileNameField")
            compare(action.text, text(StringCodes.Save))
            compare(action.enabled, false)
            compare(dialog.measurementLength_display, "123.4000")
            compare(child("segmentEndField").text, "123.4000")

            clickRow("old.ofdr")
            compare(field.text, "old.ofdr")
            compare(action.enabled, true)

            // A name and at least one of the two file boxes.
            const measurementBox = child("measurementFileBox")
            const tsvBox = child("tsvFileBox")
            mouseClick(measurementBox)
            mouseClick(tsvBox)
            compare(action.enabled, false)
            mouseClick(measurementBox)
            compare(action.enabled, true)
            field.text = ""
            compare(action.enabled, false)
            field.text = "new name"
            compare(action.enabled, true)

            // TSV unticked: dependants disabled, ticks kept and handed on.
            for (const name of ["delayPlotBox", "saveSegmentBox", "segmentStartField", "segmentEndField",
                                "spectralPlotBox", "eventsBox"])
                compare(child(name).enabled, false, name)
            compare(dialog.writeDelayDomainPlot, true)
            compare(dialog.writeSpectralDomainPlot, true)
            compare(dialog.writeEvents, true)
            mouseClick(tsvBox)
            compare(child("delayPlotBox").enabled, true)
            // The segment fields follow the segment box's enabled state,
            // ticked or not.
            compare(child("saveSegmentBox").checked, false)
            compare(child("saveSegmentBox").enabled, true)
            compare(child("segmentStartField").enabled, true)
            mouseClick(child("delayPlotBox"))
            compare(child("saveSegmentBox").enabled, false)
            compare(child("segmentStartField").enabled, false)
            compare(child("segmentEndField").enabled, false)
            mouseClick(child("delayPlotBox"))

            const accepted = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"accepted\" }",
                                                      testCase)
            accepted.target = dialog
            mouseClick(action)
            compare(accepted.count, 1)
            compare(dialog.visible, false)
            compare(dialog.fileUrls, ["new name"])
            compare(dialog.defaultFileName, "old.ofdr")
        }

        function test_fileNameFieldAndSegmentValidators() {
            const root = testFiles.makeTree("validators", [])
            open({
                     "currentDirectory": root,
                     "saveAcquisitionMode": true
                 })
            const field = child("fileNameField")
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Slash)
            keyClick(Qt.Key_Asterisk)
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_1)
            compare(field.text, "a- 1")

            const end = child("segmentEndField")
            end.text = ""
            end.forceActiveFocus()
            keyClick(Qt.Key_Minus)
            compare(end.text, "")
            const start = child("segmentStartField")
            start.text = ""
            start.forceActiveFocus()
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_5)
            compare(start.text, "-5")
            end.forceActiveFocus()
            keyClick(Qt.Key_Minus)
            compare(end.text, "-", "Start below zero lets End take a sign")
        }

        function test_createAndDeleteFile() {
            const root = testFiles.makeTree("create", ["gone.ofdr"])
            open({
                     "currentDirectory": root
                 })
            const createButton = child("createDirectoryButton")
            mouseClick(createButton)
            const prompt = child("fileDialogCreatePrompt")
            tryCompare(prompt, "visible", true)
            prompt.promptText = "fresh"
            prompt.accept()
            verify(testFiles.exists(root + "/fresh"))
            // The back-end enters the new folder; it is listed in the one above.
            compare(dialog.currentDirectory, root + "/fresh")
            mouseClick(child("parentButton"))
            compare(dialog.currentDirectory, root)
            verify(directoryNames().indexOf("fresh") >= 0)

            const cell = waitChild("deleteCell_gone.ofdr")
            mouseClick(cell)
            const confirm = child("fileDialogDeletePrompt")
            tryCompare(confirm, "visible", true)
            compare(confirm.title, text(StringCodes.DeleteFile))
            compare(confirm.text, text(StringCodes.DeleteFilePrompt) + ":\n\n    gone.ofdr")
            confirm.accept()
            verify(!testFiles.exists(root + "/gone.ofdr"))
            tryCompare(child("fileList"), "count", 0)
        }

        function test_directoryRowDeletionOffered_data() {
            return [{
                    "tag": "not allowed",
                    "allow": false,
                    "inside": true,
                    "offered": false
                }, {
                    "tag": "allowed, at the top",
                    "allow": true,
                    "inside": false,
                    "offered": false
                }, {
                    "tag": "allowed, below the top",
                    "allow": true,
                    "inside": true,
                    "offered": true
                }]
        }
        function test_directoryRowDeletionOffered(data) {
            const root = testFiles.makeTree("offer", ["in/sub/", "in/f.ofdr", "sub/", "f.ofdr"])
            open({
                     "currentDirectory": root,
                     "allowDeleteDirectory": data.allow,
                     "showFilesAndDirectories": true
                 })
            if (data.inside) {
                mouseClick(waitChild("directoryRow_in"))
                compare(dialog.currentDirectory, root + "/in")
            }
            compare(waitChild("deleteCell_sub").enabled, data.offered)
            compare(child("fileRow_sub").deletable, data.offered)
            compare(child("deleteCell_f.ofdr").enabled, true)
            if (data.offered) {
                mouseClick(child("deleteCell_sub"))
                const confirm = child("fileDialogDeletePrompt")
                compare(confirm.text, text(StringCodes.DeleteDirectoryPrompt) + ":\n\n    sub")
                confirm.accept()
                verify(!testFiles.exists(root + "/in/sub"))
                compare(dialog.currentDirectory, root + "/in")
                compare(dialog.fileManager.pathName, root + "/in")
            }
        }

        function test_refusedDirectoryDeletionShowsTheBackEndsFolder() {
            const root = testFiles.makeTree("refuse", ["inner/Cust/", "inner/x.ofdr"])
            verify(testFiles.exists(testFiles.custPath))
            open({
                     "currentDirectory": root,
                     "allowDeleteDirectory": true,
                     "showFilesAndDirectories": true
                 })
            mouseClick(waitChild("directoryRow_inner"))
            mouseClick(waitChild("deleteCell_Cust"))
            child("fileDialogDeletePrompt").accept()
            verify(testFiles.exists(testFiles.custPath))
            compare(dialog.currentDirectory, dialog.fileManager.pathName)
            compare(child("pathBox").text, dialog.fileManager.pathName)
            // No delete cell points into a folder the user is not looking at.
            compare(child("fileRow_x.ofdr"), null)
        }

        function test_doubleClick() {
            const root = testFiles.makeTree("double", ["sub/", "f.ofdr"])
            open({
                     "currentDirectory": root,
                     "showFilesAndDirectories": true
                 })
            const file = waitChild("fileRow_f.ofdr")
            mouseDoubleClickSequence(file, 30, file.height / 2)
            compare(dialog.currentDirectory, root)
            compare(dialog.fileManager.pathName, root)
            const folder = child("fileRow_sub")
            mouseDoubleClickSequence(folder, 30, folder.height / 2)
            compare(dialog.currentDirectory, root + "/sub")
        }

        function test_keys() {
            const root = testFiles.makeTree("keys", ["a.ofdr"])
            open({
                     "currentDirectory": root
                 })
            const accepted = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"accepted\" }",
                                                      testCase)
            const rejected = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"rejected\" }",
                                                      testCase)
            accepted.target = dialog
            rejected.target = dialog
            keyClick(Qt.Key_Return)
            compare(accepted.count, 0, "nothing selected: nothing to open")
            clickRow("a.ofdr")
            keyClick(Qt.Key_Return)
            compare(accepted.count, 1)
            compare(dialog.visible, false)
            compare(dialog.fileUrls, [root + "/a.ofdr"])
            compare(dialog.defaultFileName, "a.ofdr")

            // Keys go to the focus window: the closed dialog must have lost
            // it before it is shown again, or a stale "active" passes.
            tryCompare(dialog, "active", false)
            dialog.show()
            dialog.requestActivate()
            tryCompare(dialog, "active", true)
            clickRow("a.ofdr")
            keyClick(Qt.Key_Enter)
            compare(accepted.count, 2)

            tryCompare(dialog, "active", false)
            dialog.show()
            dialog.requestActivate()
            tryCompare(dialog, "active", true)
            keyClick(Qt.Key_Escape)
            compare(rejected.count, 1)
            compare(dialog.visible, false)
        }

        function test_foldingSurvivesReopening() {
            const root = testFiles.makeTree("fold", ["a.ofdr"])
            open({
                     "currentDirectory": root
                 })
            mouseClick(child("foldArea"))
            compare(child("foldSeparator").visible, false)
            compare(child("unfoldSeparator").visible, true)
            compare(child("fileDateSortCell").parent.visible, false)
            dialog.close()
            dialog.show()
            compare(child("fileDateSortCell").parent.visible, false)
            compare(child("fileSizeSortCell").parent.visible, false)
            mouseClick(child("unfoldArea"))
            compare(child("fileDateSortCell").parent.visible, true)
            compare(child("fileSizeSortCell").parent.visible, true)
            compare(child("foldSeparator").visible, true)
        }

        function test_sorting() {
            const root = testFiles.makeTree("sort", ["a.ofdr", "b.ofdr"])
            open({
                     "currentDirectory": root
                 })
            const list = child("fileList")
            compare(list.model.data(list.model.index(0, 0), 256), "a.ofdr")
            mouseClick(child("fileNameSortCell"))
            compare(dialog.fileManager.fileSort, false)
            compare(list.model.data(list.model.index(0, 0), 256), "b.ofdr")
            mouseClick(child("fileSizeSortCell"))
            compare(dialog.fileManager.fileSortColumn, 2)
            const names = directoryNames()
            mouseClick(child("directorySortCell"))
            compare(dialog.fileManager.directorySort, false)
        }

        function test_navigationButtons_data() {
            return [{
                    "tag": "limited",
                    "full": false,
                    "parentAtTop": false,
                    "deleteShown": true
                }, {
                    "tag": "full navigation",
                    "full": true,
                    "parentAtTop": true,
                    "deleteShown": false
                }]
        }
        function test_navigationButtons(data) {
            const root = testFiles.makeTree("nav", ["sub/"])
            open({
                     "currentDirectory": root,
                     "allowDeleteDirectory": true,
                     "allowFullNavigation": data.full
                 })
            compare(dialog.topDirectory, root)
            compare(child("parentButton").enabled, data.parentAtTop)
            compare(child("deleteDirectoryButton").visible, data.deleteShown)
            compare(child("deleteDirectoryButton").enabled, false)
            mouseClick(waitChild("directoryRow_sub"))
            compare(dialog.currentDirectory, root + "/sub")
            compare(child("parentButton").enabled, true)
            compare(child("deleteDirectoryButton").enabled, !data.full)
            mouseClick(child("parentButton"))
            compare(dialog.currentDirectory, root)
            if (data.full) {
                mouseClick(child("parentButton"))
                compare(dialog.currentDirectory, testFiles.home)
            }
        }

        // Icon buttons rest dimmed and light up under the mouse; the
        // create-directory button rests dimmer until first hovered.
        function test_hoverLighting() {
            const root = testFiles.makeTree("hover", ["sub/", "a.ofdr"])
            open({
                     "currentDirectory": root,
                     "allowDeleteDirectory": true,
                     "allowExternalDrive": true
                 })
            mouseClick(waitChild("directoryRow_sub"))
            compare(dialog.currentDirectory, root + "/sub")
            const away = child("pathBox")
            compare(child("createDirectoryButton").opacity, 0.75)
            for (const name of ["parentButton", "deleteDirectoryButton", "externalDriveButton",
                                "createDirectoryButton"]) {
                const button = child(name)
                verify(button.visible && button.enabled, name)
                mouseMove(button, button.width / 2, button.height / 2)
                tryCompare(button, "hovered", true, 3000, name)
                compare(button.opacity, 1, name)
                mouseMove(away, 5, 5)
                tryCompare(button, "hovered", false, 3000, name)
                compare(button.opacity, 0.8, name)
            }
        }

        function test_separatorIsInert() {
            const root = testFiles.makeTree("separator", ["sub/"])
            open({
                     "currentDirectory": root
                 })
            const separator = waitChild("directoryRow__")
            mouseClick(separator)
            compare(dialog.currentDirectory, root)
            compare(dialog.fileManager.pathName, root)
        }

        function test_remoteMode_data() {
            return [{
                    "tag": "home, top",
                    "external": false,
                    "directory": "",
                    "path": "/Cust",
                    "action": true
                }, {
                    "tag": "home, folder",
                    "external": false,
                    "directory": "sets",
                    "path": "/Cust/sets",
                    "action": true
                }, {
                    "tag": "drive, top",
                    "external": true,
                    "directory": "",
                    "path": "<drive>",
                    "action": false
                }, {
                    "tag": "drive, folder",
                    "external": true,
                    "directory": "sets",
                    "path": "<drive>/sets",
                    "action": true
                }]
        }
        function test_remoteMode(data) {
            const d = createTemporaryObject(dialogComponent, applicationWindowId, {
                                                "remoteMode": true,
                                                "showFilesAndDirectories": true,
                                                "isExternalDrive": data.external
                                            })
            compare(d.topDirectory, "")
            const asked = createTemporaryQmlObject(
                            "import QtTest 1.15; SignalSpy { signalName: \"sig_getTestDataFiles\" }", testCase)
            asked.target = d.fileManager
            d.show()
            dialog = d
            compare(asked.count, 1)
            compare(asked.signalArguments[0][0], "")
            compare(asked.signalArguments[0][1], data.external)
            testFiles.sendListing(d.fileManager, data.directory, ["dirA"], ["one.ofdr", "two.ofdr"])
            compare(directoryNames()[0], "dirA")
            compare(child("fileList").count, 3)
            compare(child("pathBox").text, data.path.replace("<drive>", text(StringCodes.ExternalDrive)))
            compare(child("actionButton").enabled, data.action)
            compare(child("createDirectoryButton").enabled, !(data.external && data.directory === ""))
        }

        function test_externalDriveAndBack() {
            const root = testFiles.makeTree("drive", ["a.ofdr"])
            const media = testFiles.makeTree("media", ["onDrive.ofdr"])
            testFiles.setDrives([media])
            open({
                     "currentDirectory": root,
                     "allowExternalDrive": true
                 })
            mouseClick(child("externalDriveButton"))
            testFiles.setDrives([])
            compare(dialog.isExternalDrive, true)
            compare(dialog.fileManager.isExternalDrive, true)
            compare(dialog.currentDirectory, media)
            verify(waitChild("fileRow_onDrive.ofdr"))
            compare(String(child("externalDriveButton").icon.source), "qrc:/images/folder.png")
            // Back without a drive check, to where browsing started.
            mouseClick(child("externalDriveButton"))
            compare(dialog.isExternalDrive, false)
            compare(dialog.currentDirectory, root)
            verify(waitChild("fileRow_a.ofdr"))
        }

        // The Text items under the item that show exactly the text.
        function textsShowing(item, shown) {
            let found = []
            if (item.text === shown && item.textFormat !== undefined)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(textsShowing(item.children[i], shown))
            return found
        }

        // Names of files and folders are text, never markup: shown as typed,
        // at the width the characters take.
        function test_namesAreText_data() {
            return [{
                    "tag": "heading and font",
                    "name": "<h1>BIG<font color=red size=7>RED"
                }, {
                    "tag": "image",
                    "name": "<img src=\"x.png\">"
                }, {
                    "tag": "entities",
                    "name": "a &lt; b &amp; c"
                }, {
                    "tag": "bold",
                    "name": "<b>bold<i> x"
                }]
        }
        function test_namesAreText(data) {
            const file = data.name + ".ofdr"
            const root = testFiles.makeTree("names", [data.name + "/", file])
            open({
                     "currentDirectory": root
                 })
            const metrics = createTemporaryQmlObject("import QtQuick 2.15; TextMetrics {}", testCase)
            const rows = [waitChild("fileRow_" + file), waitChild("directoryRow_" + data.name)]
            const names = [file, data.name]
            for (let i = 0; i < rows.length; ++i) {
                const texts = textsShowing(rows[i], names[i])
                compare(texts.length, 1, names[i])
                const shown = texts[0]
                compare(shown.textFormat, Text.PlainText, names[i])
                metrics.font = shown.font
                metrics.text = names[i]
                fuzzyCompare(shown.implicitWidth - shown.leftPadding - shown.rightPadding, metrics.advanceWidth,
                             2, names[i])
            }
            // The path shows the folder as text too.
            mouseClick(rows[1])
            tryCompare(child("pathBox"), "text", root + "/" + data.name)
            compare(child("pathBox").textFormat, Text.PlainText)
        }

        // The first text under the item, depth first.
        function firstText(item) {
            if (item.textFormat !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = firstText(item.children[i])
                if (found)
                    return found
            }
            return null
        }

        // A bidirectional control in a name would show it reversed
        // ("rdfo.live.odf-OLR"): every text naming a file or folder shows it
        // without them, and every action takes the real name, even beside a
        // file or folder named as the name is shown.
        function test_bidiControlsInNames_data() {
            const file = "\u202ERLO-fdo.evil.ofdr"
            const folder = "\u202Esub"
            const enterFolder = function (root) {
                mouseClick(waitChild("directoryRow_" + folder))
                tryCompare(dialog, "currentDirectory", root + "/" + folder)
            }
            const prompt = function (name) {
                const dialogItem = child(name)
                tryCompare(dialogItem, "visible", true)
                return dialogItem
            }
            const typed = function (keys) {
                const field = child("fileNameField")
                field.forceActiveFocus()
                field.cursorPosition = field.length
                for (const key of keys)
                    keyClick(key)
            }
            return [{
                    "tag": "file row, opened",
                    "options": {},
                    "act": function (root) {
                        const row = waitChild("fileRow_" + file)
                        clickRow(file)
                        return firstText(row).text
                    },
                    "shown": function (root) {
                        return "RLO-fdo.evil.ofdr"
                    },
                    "done": function (root) {
                        mouseClick(child("actionButton"))
                        compare(dialog.fileUrls, [root + "/" + file])
                    }
                }, {
                    "tag": "folder row, entered",
                    "options": {},
                    "act": function (root) {
                        return firstText(waitChild("directoryRow_" + folder)).text
                    },
                    "shown": function (root) {
                        return "sub"
                    },
                    "done": enterFolder
                }, {
                    "tag": "path",
                    "options": {},
                    "act": function (root) {
                        enterFolder(root)
                        return child("pathBox").text
                    },
                    "shown": function (root) {
                        return root + "/sub"
                    },
                    "done": function (root) {
                        compare(dialog.fileManager.pathName, root + "/" + folder)
                    }
                }, {
                    "tag": "error message",
                    "options": {},
                    "act": function (root) {
                        mouseClick(child("createDirectoryButton"))
                        const create = prompt("fileDialogCreatePrompt")
                        create.promptText = folder + "/new"
                        create.accept()
                        return prompt("fileDialogErrorDialog").text
                    },
                    "shown": function (root) {
                        return text(StringCodes.Error) + ":\n" + text(StringCodes.FailedCreateDirectory).arg("sub/new")
                    },
                    "done": function (root) {
                        child("fileDialogErrorDialog").accept()
                        verify(!testFiles.exists(root + "/" + folder + "/new"))
                    }
                }, {
                    "tag": "file deletion",
                    "options": {},
                    "act": function (root) {
                        mouseClick(waitChild("deleteCell_" + file))
                        return prompt("fileDialogDeletePrompt").text
                    },
                    "shown": function (root) {
                        return text(StringCodes.DeleteFilePrompt) + ":\n\n    RLO-fdo.evil.ofdr"
                    },
                    "done": function (root) {
                        child("fileDialogDeletePrompt").accept()
                        verify(!testFiles.exists(root + "/" + file))
                        verify(testFiles.exists(root + "/RLO-fdo.evil.ofdr"))
                    }
                }, {
                    "tag": "folder deletion",
                    "options": {
                        "allowDeleteDirectory": true
                    },
                    "act": function (root) {
                        enterFolder(root)
                        mouseClick(child("deleteDirectoryButton"))
                        return prompt("fileDialogDeletePrompt").text
                    },
                    "shown": function (root) {
                        return text(StringCodes.DeleteDirectoryPrompt) + ":\n\n    " + root + "/sub"
                    },
                    "done": function (root) {
                        child("fileDialogDeletePrompt").accept()
                        verify(!testFiles.exists(root + "/" + folder))
                        verify(testFiles.exists(root + "/sub"))
                    }
                }, {
                    "tag": "file-name field, saved as chosen",
                    "options": {
                        "saveAcquisitionMode": true
                    },
                    "act": function (root) {
                        clickRow(file)
                        return child("fileNameField").text
                    },
                    "shown": function (root) {
                        return "RLO-fdo.evil.ofdr"
                    },
                    "done": function (root) {
                        mouseClick(child("actionButton"))
                        compare(dialog.fileUrls, [file])
                    }
                }, {
                    "tag": "file-name field, chosen row deleted, saved as shown",
                    "options": {
                        "saveAcquisitionMode": true
                    },
                    "act": function (root) {
                        clickRow(file)
                        mouseClick(waitChild("deleteCell_" + file))
                        prompt("fileDialogDeletePrompt").accept()
                        // As before a user's click: the enter that the
                        // prompt's closing queues for the browser arrives
                        // while the browser is open (tests/qml/README.md).
                        wait(0)
                        verify(!testFiles.exists(root + "/" + file))
                        return child("fileNameField").text
                    },
                    "shown": function (root) {
                        return "RLO-fdo.evil.ofdr"
                    },
                    "done": function (root) {
                        mouseClick(child("actionButton"))
                        compare(dialog.fileUrls, ["RLO-fdo.evil.ofdr"])
                    }
                }, {
                    "tag": "file-name field, saved as typed",
                    "options": {
                        "saveAcquisitionMode": true
                    },
                    "act": function (root) {
                        clickRow(file)
                        typed([Qt.Key_2])
                        return child("fileNameField").text
                    },
                    "shown": function (root) {
                        return "RLO-fdo.evil.ofdr2"
                    },
                    "done": function (root) {
                        mouseClick(child("actionButton"))
                        compare(dialog.fileUrls, ["RLO-fdo.evil.ofdr2"])
                    }
                }]
        }
        function test_bidiControlsInNames(data) {
            const root = testFiles.makeTree("bidi", ["\u202Esub/", "sub/", "\u202ERLO-fdo.evil.ofdr",
                                                     "RLO-fdo.evil.ofdr"])
            const options = {
                "currentDirectory": root,
                "fileNameFilter": "*.ofdr, *.tsv"
            }
            for (const key in data.options)
                options[key] = data.options[key]
            open(options)
            compare(data.act(root), data.shown(root))
            data.done(root)
        }

        function test_errors() {
            const root = testFiles.makeTree("errors", [])
            open({
                     "currentDirectory": root,
                     "allowExternalDrive": true
                 })
            const errorDialog = child("fileDialogErrorDialog")
            dialog.fileManager.sig_errorOccurred(StringCodes.DataFileIsOpened, "x.ofdr")
            tryCompare(errorDialog, "visible", true)
            compare(errorDialog.title, text(StringCodes.Error))
            compare(errorDialog.text, text(StringCodes.Error) + ":\n" + text(StringCodes.DataFileIsOpened).arg("x.ofdr"))
            verify(errorDialog.text.indexOf("%1") < 0)
            errorDialog.accept()

            // A text without "%1" keeps its argument, on a line of its own.
            dialog.fileManager.sig_errorOccurred(StringCodes.CompletedWithErrors, "T/up\nT/out.txt")
            tryCompare(errorDialog, "visible", true)
            compare(errorDialog.text, text(StringCodes.Error) + ":\n" + text(StringCodes.CompletedWithErrors)
                    + "\nT/up\nT/out.txt")
            errorDialog.accept()

            // No drive: the message, and the browser stays.
            mouseClick(child("externalDriveButton"))
            tryCompare(errorDialog, "visible", true)
            compare(errorDialog.text, text(StringCodes.Error) + ":\n" + text(StringCodes.FailedConnectExternalDevice))
            compare(dialog.isExternalDrive, false)
            compare(dialog.currentDirectory, root)
            compare(dialog.fileManager.isExternalDrive, false)
            errorDialog.accept()
        }
    }
}
