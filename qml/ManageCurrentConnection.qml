import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0

// The current connection: the controller's identity, renaming, its
// clients, shutdown and auto-connect.
Window {
    id: dialog

    property bool controllerNameChanged: false

    signal sig_setControlName(string controllerName)
    signal sig_shutdown
    signal accepted
    signal rejected

    function refillClients() {
        clientModel.clear()
        var clients = connectionIntfId.clientConnections
        for (var i = 0; i < clients.length; ++i)
            clientModel.append({
                                   "userName": clients[i].userName,
                                   "ipAddress": clients[i].ipAddress
                               })
    }

    function accept() {
        if (controllerNameChanged && nameField.text.trim() !== "")
            sig_setControlName(nameField.text)
        uiConfigId.autoConnect = autoConnectBox.checked
        accepted()
        close()
    }

    function reject() {
        rejected()
        close()
    }

    title: dictionaryId.getString(StringCodes.ConnectionManager)
    width: 650
    height: column.implicitHeight + buttonRow.implicitHeight + 50
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: false

    onVisibleChanged: {
        if (!visible)
            return
        nameField.text = applicationWindowId.systemInfo.controllerName
        controllerNameChanged = false
        autoConnectBox.checked = uiConfigId.autoConnect
        refillClients()
    }

    Connections {
        target: connectionIntfId
        enabled: dialog.visible
        function onClientConnectionsChanged() {
            dialog.refillClients()
        }
    }

    ListModel {
        id: clientModel
    }

    Column {
        id: column
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: dialog.width - 20
        spacing: 10

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 10
            TarnText {
                text: dictionaryId.getString(StringCodes.ControllerName)
            }
            TarnTextField {
                id: nameField
                objectName: "currentConnectionNameField"
                Layout.preferredWidth: 400
                Layout.fillWidth: true
                onTextChanged: dialog.controllerNameChanged = true
            }
            TarnText {
                text: dictionaryId.getString(StringCodes.ControllerVersion)
            }
            TarnText {
                objectName: "currentConnectionVersion"
                text: applicationWindowId.systemInfo.softwareVersion
            }
            TarnText {
                text: dictionaryId.getString(StringCodes.SystemSerialNumber)
            }
            TarnText {
                objectName: "currentConnectionSerial"
                text: applicationWindowId.systemInfo.serialNumber
            }
            TarnText {
                text: dictionaryId.getString(StringCodes.IPAddress)
            }
            TarnText {
                objectName: "currentConnectionAddress"
                text: uiConfigId.ipAddress
            }
            TarnButton {
                objectName: "currentConnectionShutdownButton"
                width: 250
                Layout.preferredWidth: 250
                visible: zefIntfId.enableShutdown
                text: "Shutdown Controller"
                onClicked: dialog.sig_shutdown()
            }
        }
        CheckBox {
            id: autoConnectBox
            objectName: "currentConnectionAutoConnectBox"
            visible: !uiConfigId.useLocalController
            text: dictionaryId.getString(StringCodes.AutoConnect)
            font.pointSize: applicationWindowId.defaultFontSize
        }
        TarnButton {
            id: toggleButton
            objectName: "currentConnectionToggleButton"
            width: 250
            text: clientBox.visible ? dictionaryId.getString(StringCodes.HideConnections)
                                    : dictionaryId.getString(StringCodes.ShowConnections)
            onClicked: clientBox.visible = !clientBox.visible
        }
        Rectangle {
            id: clientBox
            objectName: "currentConnectionClientBox"
            width: column.width
            height: 200
            visible: false
            border.color: "black"
            border.width: 1

            ListView {
                id: clientList
                objectName: "currentConnectionClientList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: clientModel
                headerPositioning: ListView.OverlayHeader
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                header: Rectangle {
                    z: 2
                    width: clientList.width
                    height: 30
                    color: "grey"
                    Row {
                        anchors.fill: parent
                        Rectangle {
                            width: parent.width * 0.4
                            height: parent.height
                            color: "transparent"
                            border.color: "black"
                            Text {
                                textFormat: Text.PlainText
                                anchors.fill: parent
                                leftPadding: 20
                                verticalAlignment: Text.AlignVCenter
                                text: dictionaryId.getString(StringCodes.UserName)
                                color: "white"
                                font.bold: true
                            }
                        }
                        Rectangle {
                            width: parent.width * 0.6
                            height: parent.height
                            color: "transparent"
                            border.color: "black"
                            Text {
                                textFormat: Text.PlainText
                                anchors.fill: parent
                                leftPadding: 20
                                verticalAlignment: Text.AlignVCenter
                                text: dictionaryId.getString(StringCodes.IPAddress)
                                color: "white"
                                font.bold: true
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    objectName: "currentConnectionClientRow" + index
                    width: clientList.width
                    height: 30
                    color: index % 2 === 0 ? "lightgray" : "transparent"
                    Row {
                        anchors.fill: parent
                        Rectangle {
                            width: parent.width * 0.4
                            height: parent.height
                            color: "transparent"
                            border.color: "black"
                            TarnText {
                                anchors.fill: parent
                                leftPadding: 20
                                verticalAlignment: Text.AlignVCenter
                                text: model.userName
                            }
                        }
                        Rectangle {
                            width: parent.width * 0.6
                            height: parent.height
                            color: "transparent"
                            border.color: "black"
                            TarnText {
                                id: addressText
                                anchors.fill: parent
                                leftPadding: 20
                                verticalAlignment: Text.AlignVCenter
                                text: model.ipAddress
                            }
                            MouseArea {
                                id: addressHover
                                anchors.fill: parent
                                hoverEnabled: true
                            }
                            ToolTip.visible: addressHover.containsMouse
                            ToolTip.text: model.ipAddress
                            ToolTip.delay: applicationWindowId.toolTipDelay
                            ToolTip.timeout: applicationWindowId.toolTipTimeOut
                        }
                    }
                }
            }
        }
    }

    Row {
        id: buttonRow
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        TarnButton {
            objectName: "currentConnectionOkButton"
            width: 200
            text: dictionaryId.getString(StringCodes.Ok)
            onClicked: dialog.accept()
        }
        TarnButton {
            objectName: "currentConnectionCancelButton"
            width: 200
            text: dictionaryId.getString(StringCodes.Cancel)
            onClicked: dialog.reject()
        }
    }
}
