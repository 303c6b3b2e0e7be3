import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import StringCodes 1.0

// Loads one of the controller's stored configurations or, with setDefault,
// chooses the one it starts with (No Default chooses none).
Window {
    id: dialog

    property bool setDefault: false
    readonly property string defaultConfigName: zefIntfId.systemInfo.defaultConfigName

    signal sig_setConfig(string configName)
    signal sig_setDefaultConfig(string configName)

    function submit() {
        const name = configCombo.currentIndex < 0 ? "" : configCombo.currentText
        if (setDefault)
            sig_setDefaultConfig(name)
        else
            sig_setConfig(name)
        close()
    }

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: dictionaryId.getString(StringCodes.LoadConfiguration)
    width: column.implicitWidth + 30
    height: column.implicitHeight + 30
    visible: false

    // Each showing starts from the stored list: the default dialog on the
    // current default (none shows empty), the load dialog on the first.
    onVisibleChanged: {
        if (!visible)
            return
        configCombo.currentIndex = setDefault ? configCombo.find(defaultConfigName) : (configCombo.count > 0 ? 0 : -1)
        configCombo.forceActiveFocus()
        requestActivate()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: dialog.submit()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: dialog.close()
    }

    Column {
        id: column

        spacing: 22

        Item {
            width: 1
            height: 1
        }
        TarnText {
            x: 10
            font.pointSize: applicationWindowId.defaultFontSize
            text: dictionaryId.getString(StringCodes.Configuration) + ":"
        }
        Row {
            x: 20
            spacing: 10

            TarnText {
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(StringCodes.CurrentDefaultConfiguration) + ":"
            }
            TarnText {
                objectName: "currentDefaultConfigurationText"
                font.pointSize: applicationWindowId.defaultFontSize
                text: dialog.defaultConfigName !== "" ? dialog.defaultConfigName : "---"
            }
        }
        Row {
            x: 20
            spacing: 20

            TarnComboBox {
                id: configCombo
                objectName: "configurationCombo"
                width: 300
                model: zefIntfId.configFiles
                focus: true
            }
            TarnButton {
                objectName: "noDefaultButton"
                visible: dialog.setDefault
                text: dictionaryId.getString(StringCodes.NoDefault)
                onClicked: configCombo.currentIndex = -1
            }
        }
        Row {
            x: 20
            spacing: 20

            TarnButton {
                objectName: "configurationOkButton"
                text: dictionaryId.getString(StringCodes.Ok)
                onClicked: dialog.submit()
            }
            TarnButton {
                objectName: "configurationCancelButton"
                text: dictionaryId.getString(StringCodes.Cancel)
                onClicked: dialog.close()
            }
        }
    }
}
