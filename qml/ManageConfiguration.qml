import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import StringCodes 1.0

// Deletes stored configurations. The ticks live in filenames, not in the
// rows: the list view builds rows again as they scroll into view, and a
// delete must send exactly what the user sees ticked.
Window {
    id: dialog

    // Always replaced as a whole, so bindings on it follow.
    property var filenames: []
    readonly property var listedNames: zefIntfId.configFiles || []

    signal sig_deleteConfig(var configFiles)

    function isTicked(name) {
        return filenames.indexOf(name) >= 0
    }

    function setTicked(name, ticked) {
        if (ticked === isTicked(name))
            return
        filenames = ticked ? filenames.concat([name]) : filenames.filter(function (n) {
            return n !== name
        })
    }

    function setAllTicked(ticked) {
        filenames = ticked ? listedNames.slice() : []
    }

    // A name the controller no longer lists cannot be deleted.
    function dropUnlisted() {
        const kept = filenames.filter(function (n) {
            return listedNames.indexOf(n) >= 0
        })
        if (kept.length !== filenames.length)
            filenames = kept
    }

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: 400
    height: 500
    title: dictionaryId.getString(StringCodes.DeleteConfiguration)
    visible: false

    onListedNamesChanged: dropUnlisted()
    onVisibleChanged: {
        if (!visible)
            return
        filenames = []
        selectAllBox.checked = false
        requestActivate()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: dialog.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 10
        spacing: 5

        ToolButton {
            id: deleteButton
            objectName: "deleteConfigurationButton"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignRight
            Layout.rightMargin: 10
            enabled: dialog.filenames.length > 0
            hoverEnabled: true
            opacity: hovered ? 1 : applicationWindowId.hoverOpacity
            ToolTip.visible: hovered
            ToolTip.delay: applicationWindowId.toolTipDelay
            ToolTip.timeout: applicationWindowId.toolTipTimeOut
            ToolTip.text: dictionaryId.getString(StringCodes.DeleteConfiguration)
            contentItem: Item {
                implicitWidth: 40
                implicitHeight: 40

                Image {
                    id: trashImage
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    fillMode: Image.PreserveAspectFit
                    source: "images/trashcan.png"
                }
                ColorOverlay {
                    anchors.fill: trashImage
                    source: trashImage
                    color: "lightgray"
                    visible: !deleteButton.enabled
                }
            }
            onClicked: {
                okToDeleteDialogId.promptList = dialog.filenames
                okToDeleteDialogId.show()
            }
        }
        RowLayout {
            Layout.leftMargin: 10

            CheckBox {
                id: selectAllBox
                objectName: "selectAllBox"
                onToggled: dialog.setAllTicked(checked)
            }
            TarnText {
                font.pointSize: applicationWindowId.defaultFontSize
                text: dictionaryId.getString(selectAllBox.checked ? StringCodes.DeselectAll : StringCodes.SelectAll)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            color: "black"
        }
        ListView {
            id: configList
            objectName: "configurationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.listedNames

            ScrollBar.vertical: ScrollBar {
                width: 10
                policy: ScrollBar.AsNeeded
            }

            delegate: Row {
                objectName: "configurationRow_" + modelData
                height: 50

                CheckBox {
                    objectName: "configurationTick_" + modelData
                    anchors.verticalCenter: parent.verticalCenter
                    checked: dialog.isTicked(modelData)
                    // A click breaks the binding; the next change of
                    // filenames brings it back.
                    onToggled: {
                        dialog.setTicked(modelData, checked)
                        checked = Qt.binding(function () {
                            return dialog.isTicked(modelData)
                        })
                    }
                }
                TarnText {
                    width: 300
                    anchors.verticalCenter: parent.verticalCenter
                    font.pointSize: applicationWindowId.defaultFontSize
                    text: modelData
                }
            }
        }
        TarnButton {
            objectName: "manageConfigurationCloseButton"
            Layout.alignment: Qt.AlignHCenter
            text: dictionaryId.getString(StringCodes.Close)
            onClicked: dialog.close()
        }
    }

    TarnMessageDialog {
        id: okToDeleteDialogId
        objectName: "okToDeleteDialogId"
        x: dialog.x + 10
        y: dialog.y + 10
        title: dictionaryId.getString(StringCodes.Configuration)
        text: dictionaryId.getString(StringCodes.OkayToDeleteConfigurations)
        showPromptList: true
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        onAccepted: dialog.sig_deleteConfig(dialog.filenames)
    }
}
