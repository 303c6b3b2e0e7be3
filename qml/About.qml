import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0
import ControllerText 1.0

// Versions of this program, the controller and the instrument, written
// afresh each time the window is shown.
Window {
    id: dialog

    readonly property string aboutText: aboutArea.text
    readonly property string hardwareText: hardwareArea.text

    function versionLines() {
        const info = applicationWindowId.systemInfo
        const connected = applicationWindowId.serverConnected
        const lines = [info.systemType !== "" ? info.systemType : "4810", "",
                       dictionaryId.getString(StringCodes.ClientVersion) + ": " + uiConfigId.clientVersion + " "
                       + uiConfigId.clientRC, dictionaryId.getString(StringCodes.ControllerVersion) + ": " + (
                           connected ? ControllerText.text(zefIntfId.controllerVersion) : dictionaryId.getString(
                                           StringCodes.Disconnected)), "", dictionaryId.getString(
                           StringCodes.Address), dictionaryId.getString(StringCodes.Phone), dictionaryId.getString(
                           StringCodes.Fax), "", dictionaryId.getString(
                           StringCodes.Copyright) + " " + dictionaryId.getString(StringCodes.AllRightsReserved)]
        return lines.join("\n")
    }

    function hardwareLines() {
        const info = applicationWindowId.systemInfo
        const connected = applicationWindowId.serverConnected
        const disconnected = dictionaryId.getString(StringCodes.Disconnected)
        return [dictionaryId.getString(StringCodes.SystemSerialNumber) + ": " + (connected ? info.serialNumber : disconnected),
                dictionaryId.getString(StringCodes.FPGAVersion) + ": " + (connected ? info.fpgaVersion : disconnected),
                dictionaryId.getString(StringCodes.FirmwareVersion) + ": " + (connected ? info.ECAVersion : disconnected)].join("\n")
    }

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: 960
    height: 800
    title: dictionaryId.getString(StringCodes.About)
    visible: false

    onVisibleChanged: {
        if (!visible)
            return
        aboutArea.text = versionLines()
        hardwareArea.text = hardwareLines()
        if (!applicationWindowId.serverConnected)
            tabBar.currentIndex = 0
        requestActivate()
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: dialog.close()
    }

    Page {
        anchors.fill: parent

        header: TabBar {
            id: tabBar
            objectName: "aboutTabBar"

            AboutTab {
                objectName: "aboutTab"
                text: dictionaryId.getString(StringCodes.About)
            }
            AboutTab {
                objectName: "hardwareTab"
                text: dictionaryId.getString(StringCodes.Hardware)
                enabled: applicationWindowId.serverConnected
            }
        }

        StackLayout {
            anchors.fill: parent
            anchors.margins: 10
            currentIndex: tabBar.currentIndex

            ColumnLayout {
                Logo {}
                TextArea {
                    id: aboutArea
                    objectName: "aboutText"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    font.pointSize: applicationWindowId.defaultFontSize
                }
            }
            ColumnLayout {
                Logo {}
                TextArea {
                    id: hardwareArea
                    objectName: "hardwareText"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    font.pointSize: applicationWindowId.defaultFontSize
                }
            }
        }

        footer: Item {
            implicitHeight: okButton.height + 20

            TarnButton {
                id: okButton
                objectName: "aboutOkButton"
                anchors.centerIn: parent
                width: 150
                text: dictionaryId.getString(StringCodes.Ok)
                onClicked: dialog.close()
            }
        }
    }

    component AboutTab: TabButton {
        id: tab

        font.pointSize: applicationWindowId.defaultFontSize
        background: Rectangle {
            color: tab.checked ? "white" : "#80003A70"
        }
    }

    component Logo: Image {
        Layout.preferredWidth: 200
        Layout.preferredHeight: 75
        Layout.alignment: Qt.AlignLeft
        source: "qrc:/images/TARN_Logo4c.png"
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        mipmap: true
        smooth: true
    }
}
