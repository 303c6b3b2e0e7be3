import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0
import StringCodes 1.0

// The main menu, sliding in from the left below the tool bar. It owns the
// windows its entries open; every entry acts and then closes the drawer.
Drawer {
    id: drawer

    readonly property real toolBarHeight: applicationWindowId.header ? applicationWindowId.header.height : 0
    readonly property string manualWhatsNew: "Tarn 4810 Whats New.pdf"
    readonly property string manualUserGuide: "Tarn 4810 User Guide.pdf"
    readonly property string manualSetupGuide: "Tarn 4810 Setup Guide.pdf"

    signal sig_saveConfig(string configName)

    // The model asks before a save replaces a file, which the prompt names.
    function slot_isOkayToOverwrite(prompt) {
        overWriteFileDialogId.text = ControllerText.text(prompt)
        overWriteFileDialogId.show()
    }

    // The segment texts are in display units; the model takes metres, by
    // the conversion of the slot being saved.
    function segmentInMetres(text, slot) {
        return zefId.convertUnits(slot, Number(text), zefId.displayUnits, StringCodes.Unit_m)
    }

    // Reads the save browser as it stands, so the repeated call after the
    // overwrite question sends what the browser shows then.
    function saveTrace(okToOverwrite) {
        const browser = saveTraceDialogId
        const slot = browser.selectedTraceIndex
        zefId.saveFile(slot, browser.currentDirectory + "/" + browser.fileUrls[0], browser.writeMeasurements,
                       browser.writeTSVDataFile, browser.writeDelayDomainPlot,
                       browser.writeSpectralDomainPlot, browser.writeEvents, browser.saveDelaySegment,
                       segmentInMetres(browser.delaySegmentStart, slot),
                       segmentInMetres(browser.delaySegmentEnd, slot), okToOverwrite)
    }

    function openTrace() {
        if (openTraceDialogId.fileUrls.length === 0)
            return
        zefId.systemReady = false
        zefId.readOFDRFile(openTraceDialogId.fileUrls[0], applicationWindowId.serverConnected)
        drawer.close()
    }

    function saveConfiguration(name) {
        const stored = zefIntfId.configFiles || []
        if (stored.indexOf(name) < 0) {
            sig_saveConfig(name)
            return
        }
        okToOverwriteConfigDialogId.configName = name
        okToOverwriteConfigDialogId.text = dictionaryId.getString(StringCodes.OkayToOverwriteConfiguration).arg(
                    name)
        okToOverwriteConfigDialogId.show()
    }

    function showSaveConfigPrompt() {
        saveConfigDialogId.promptText = ""
        saveConfigDialogId.show()
    }

    // A row's menu takes 75 % of the drawer, widened to its widest shown
    // entry so that no entry is cut off at the large font.
    function menuWidth(menu) {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.visible)
                widest = Math.max(widest, item.implicitWidth)
        }
        return Math.max(drawer.width * 0.75, widest + menu.leftPadding + menu.rightPadding)
    }

    y: toolBarHeight
    width: applicationWindowId.width * 0.25
    height: applicationWindowId.height - toolBarHeight
    modal: false
    interactive: true

    background: Rectangle {
        color: "white"
        border.width: 1
        border.color: "#003A70"
    }

    // True while the event that closes the drawer is handled (the tool
    // bar's menu button sees its own press after the drawer has taken it).
    property bool closingNow: false

    // A menu is a popup of its own: it goes with the drawer.
    onAboutToHide: {
        closingNow = true
        Qt.callLater(function () {
            drawer.closingNow = false
        })
        documentationMenu.close()
        for (var i = 0; i < rows.children.length; ++i) {
            const menu = rows.children[i].menu
            if (menu)
                menu.close()
        }
    }

    Component.onCompleted: {
        sig_saveConfig.connect(zefIntfId.slot_saveConfig)
        zefId.sig_isOkayToOverwrite.connect(slot_isOkayToOverwrite)
        loadConfigurationDialogId.sig_setConfig.connect(zefIntfId.slot_setConfig)
        defaultConfigurationDialogId.sig_setDefaultConfig.connect(zefIntfId.slot_setDefaultConfig)
        manageConfigurationId.sig_deleteConfig.connect(zefIntfId.slot_deleteConfig)
    }

    Column {
        id: rows

        width: drawer.width
        spacing: 10

        MenuRow {
            objectName: "drawerFileRow"
            label: dictionaryId.getString(StringCodes.File) + "..."
            menu: Menu {
                objectName: "drawerFileMenu"

                DrawerEntry {
                    objectName: "drawerOpenEntry"
                    text: dictionaryId.getString(StringCodes.Open) + "..."
                    onTriggered: openTraceDialogId.visible = true
                }
                DrawerEntry {
                    objectName: "drawerSaveEntry"
                    text: dictionaryId.getString(StringCodes.Save) + "..."
                    enabled: zefId.hasLoadedTraces
                    onTriggered: saveTraceDialogId.visible = true
                }
            }
        }
        MenuRow {
            objectName: "drawerSettingsRow"
            label: dictionaryId.getString(StringCodes.Settings) + "..."
            menu: Menu {
                objectName: "drawerSettingsMenu"

                DrawerEntry {
                    objectName: "drawerAcquisitionSettingsEntry"
                    text: dictionaryId.getString(StringCodes.AcquisitionSettings) + "..."
                    visible: applicationWindowId.serverConnected
                    onTriggered: acquisitionSettingsId.show()
                }
                DrawerEntry {
                    objectName: "drawerMeasurementSettingsEntry"
                    text: dictionaryId.getString(StringCodes.MeasurementSettings) + "..."
                    onTriggered: measurementSettingsId.show()
                }
                DrawerEntry {
                    objectName: "drawerCalibrationSettingsEntry"
                    text: dictionaryId.getString(StringCodes.CalibrationSettings) + "..."
                    visible: applicationWindowId.serverConnected
                    onTriggered: calibrateSettingsId.show()
                }
            }
        }
        MenuRow {
            objectName: "drawerConfigurationRow"
            label: dictionaryId.getString(StringCodes.Configuration) + "..."
            visible: applicationWindowId.serverConnected
            menu: Menu {
                objectName: "drawerConfigurationMenu"

                DrawerEntry {
                    objectName: "drawerLoadConfigurationEntry"
                    text: dictionaryId.getString(StringCodes.LoadConfiguration)
                    onTriggered: loadConfigurationDialogId.show()
                }
                DrawerEntry {
                    objectName: "drawerSaveConfigurationEntry"
                    text: dictionaryId.getString(StringCodes.SaveConfiguration)
                    onTriggered: drawer.showSaveConfigPrompt()
                }
                DrawerEntry {
                    objectName: "drawerDefaultConfigurationEntry"
                    text: dictionaryId.getString(StringCodes.DefaultConfiguration)
                    onTriggered: defaultConfigurationDialogId.show()
                }
                DrawerEntry {
                    objectName: "drawerDeleteConfigurationEntry"
                    text: dictionaryId.getString(StringCodes.DeleteConfiguration)
                    onTriggered: manageConfigurationId.show()
                }
            }
        }
        MenuRow {
            objectName: "drawerHelpRow"
            label: dictionaryId.getString(StringCodes.Help) + "..."
            menu: Menu {
                objectName: "drawerHelpMenu"

                Menu {
                    id: documentationMenu
                    objectName: "drawerDocumentationMenu"
                    title: dictionaryId.getString(StringCodes.Documentation)

                    DrawerEntry {
                        objectName: "drawerWhatsNewEntry"
                        text: dictionaryId.getString(StringCodes.WhatsNew)
                        onTriggered: uiConfigId.displayPdfFile(drawer.manualWhatsNew)
                    }
                    DrawerEntry {
                        objectName: "drawerUserGuideEntry"
                        text: dictionaryId.getString(StringCodes.UserGuide)
                        onTriggered: uiConfigId.displayPdfFile(drawer.manualUserGuide)
                    }
                    DrawerEntry {
                        objectName: "drawerSetupGuideEntry"
                        text: dictionaryId.getString(StringCodes.SetupGuide)
                        onTriggered: uiConfigId.displayPdfFile(drawer.manualSetupGuide)
                    }
                }
                DrawerEntry {
                    objectName: "drawerAboutEntry"
                    text: dictionaryId.getString(StringCodes.About)
                    onTriggered: aboutWindowId.show()
                }
            }
        }
        MenuRow {
            objectName: "drawerExitRow"
            label: dictionaryId.getString(StringCodes.Exit)
            // Closing the window unregisters the client.
            onClicked: applicationWindowId.close()
        }
    }

    TarnFileDialog {
        id: openTraceDialogId
        objectName: "openTraceDialogId"
        allowFullNavigation: true
        showFilesAndDirectories: true
        fileNameFilter: "*.ofdr"
        onAccepted: drawer.openTrace()
    }
    TarnFileDialog {
        id: saveTraceDialogId
        objectName: "saveTraceDialogId"
        allowFullNavigation: true
        showFilesAndDirectories: true
        saveAcquisitionMode: true
        fileNameFilter: "*.ofdr, *.tsv"
        onAccepted: drawer.saveTrace(false)
    }
    TarnMessageDialog {
        id: overWriteFileDialogId
        objectName: "overWriteFileDialogId"
        title: applicationWindowId.systemTypeText
        okButtonText: dictionaryId.getString(StringCodes.Yes)
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.No)
        onAccepted: drawer.saveTrace(true)
    }

    AcquisitionSettings {
        id: acquisitionSettingsId
        objectName: "acquisitionSettingsId"
    }
    MeasurementSettings {
        id: measurementSettingsId
        objectName: "measurementSettingsId"
    }
    CalibrateSettings {
        id: calibrateSettingsId
        objectName: "calibrateSettingsId"
    }

    Configuration {
        id: loadConfigurationDialogId
        objectName: "loadConfigurationDialogId"
    }
    Configuration {
        id: defaultConfigurationDialogId
        objectName: "defaultConfigurationDialogId"
        setDefault: true
        title: dictionaryId.getString(StringCodes.DefaultConfiguration)
    }
    TarnMessageDialog {
        id: saveConfigDialogId
        objectName: "saveConfigDialogId"
        title: dictionaryId.getString(StringCodes.SaveConfiguration)
        text: dictionaryId.getString(StringCodes.ConfigurationName) + ":"
        prompt: true
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        onAccepted: drawer.saveConfiguration(promptText)
    }
    TarnMessageDialog {
        id: okToOverwriteConfigDialogId
        objectName: "okToOverwriteConfigDialogId"

        property string configName

        title: dictionaryId.getString(StringCodes.Configuration)
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        onAccepted: drawer.sig_saveConfig(configName)
    }
    ManageConfiguration {
        id: manageConfigurationId
        objectName: "manageConfigurationId"
    }
    About {
        id: aboutWindowId
        objectName: "aboutWindowId"
    }

    // One row of the drawer; a click opens its menu below it.
    component MenuRow: Rectangle {
        id: row

        property string label
        property Menu menu: null

        signal clicked

        width: drawer.width
        height: visible ? 40 : 0
        color: rowMouse.containsMouse && enabled ? applicationWindowId.hoverMenuColor : applicationWindowId.menuColor

        TarnText {
            anchors.verticalCenter: parent.verticalCenter
            padding: 10
            font.pointSize: applicationWindowId.defaultFontSize
            color: row.enabled ? "black" : "gray"
            text: row.label
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                if (row.menu) {
                    row.menu.parent = row
                    row.menu.x = drawer.width * 0.25
                    row.menu.y = row.height
                    row.menu.open()
                    // Entries report their visibility only once the menu is open.
                    row.menu.width = drawer.menuWidth(row.menu)
                }
                row.clicked()
            }
        }
    }

    // A menu entry that closes the drawer after acting; hidden, it takes no
    // height.
    component DrawerEntry: TarnMenuItem {
        height: visible ? implicitHeight : 0
        onTriggered: drawer.close()
    }
}
