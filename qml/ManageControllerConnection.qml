import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ConnectionInterface 1.0
import ControllerDiscoveryClient 1.0
import StringCodes 1.0

// The connection manager: picks a discovered controller or takes a typed
// address, and connects both nodes. Hidden, it makes the automatic
// connection at start when the settings ask for it.
Window {
    id: dialog

    property string connectionString
    property string connectionStringConnectionManager
    property bool allowLocalController: true
    property bool autoConnectChanged: false
    property bool useLocalControllerChanged: false
    readonly property bool connect: uiConfigId.connectToController
    property var controllerList: []
    property bool comboChangedByUser: false
    property alias connectTimeout_ms: connectTimeoutTimer.interval

    function instrumentUrl(address) {
        return "tcp://" + address + ":" + uiConfigId.portId
    }
    function connectionUrl(address) {
        return "tcp://" + address + ":" + uiConfigId.portIdConnectionManager
    }

    // Qt's remote-object node crashes on a partial address ("10.0.0.") and
    // reads "1.2.3" as 1.2.0.3: only a whole address goes on. With dialAgain
    // a link to the same controller is dialled afresh. False when a node
    // could not take the address (a link that cannot start says why).
    function connectNodes(address, dialAgain) {
        if (!discoveryClient.isCanonicalIPv4(address))
            return false
        // A retargeted relay drops the link it had: until the instrument link
        // comes back, it is not the chosen controller's.
        const replaced = instrumentUrl(address) !== connectionString || dialAgain === true
        connectionString = instrumentUrl(address)
        var instrument = remoteNodeId.connectToNode(connectionString, dialAgain === true)
        if (instrument && replaced)
            connectionMonitorId.controllerChosen()
        connectionStringConnectionManager = connectionUrl(address)
        var connection = remoteNodeConnectionManagerId.connectToNode(connectionStringConnectionManager,
                                                                     dialAgain === true)
        return instrument && connection
    }

    function resetInformation() {
        nameValue.text = dictionaryId.getString(StringCodes.NOVALUE)
        versionValue.text = dictionaryId.getString(StringCodes.NOVALUE)
        serialValue.text = dictionaryId.getString(StringCodes.NOVALUE)
    }

    function showInformation(index) {
        if (index < 0 || index >= controllerList.length)
            return
        nameValue.text = controllerList[index].name
        versionValue.text = controllerList[index].version
        serialValue.text = controllerList[index].serialNumber
    }

    function submit() {
        if (useLocalControllerChanged) {
            var local = allowLocalController && localControllerBox.checked
            uiConfigId.useLocalController = local
            uiConfigId.autoStartController = local
        }
        if (autoConnectChanged)
            uiConfigId.autoConnect = autoConnectBox.checked
        var address = ""
        if (controllerCombo.visible) {
            if (controllerCombo.currentIndex >= 0 && controllerCombo.currentIndex < controllerList.length)
                address = controllerList[controllerCombo.currentIndex].ip
        } else {
            address = addressField.text
        }
        // Return and Enter reach here past the Connect button's gate.
        if (!discoveryClient.isCanonicalIPv4(address))
            return
        // A controller that hangs after accepting the link leaves it waiting
        // for ever: an explicit choice while not connected dials again.
        var started = connectNodes(address, !applicationWindowId.serverConnected)
        uiConfigId.ipAddress = address
        close()
        if (started)
            connectTimeoutTimer.restart()
    }

    function onDiscovered() {
        if (!comboChangedByUser && controllerCombo.visible) {
            listModel.clear()
            controllerList = discoveryClient.discoveredControllers
            var selected = 0
            for (var i = 0; i < controllerList.length; ++i) {
                var c = controllerList[i]
                listModel.append({
                                     "displayText": c.name + " (" + c.ip + ")",
                                     "name": c.name,
                                     "ip": c.ip
                                 })
                if (uiConfigId.ipAddress !== "" && c.ip === uiConfigId.ipAddress)
                    selected = i
            }
            controllerCombo.currentIndex = controllerList.length > 0 ? selected : -1
            showInformation(controllerCombo.currentIndex)
        }
        if (connect && uiConfigId.ipAddress !== "") {
            connectNodes(uiConfigId.ipAddress)
            discoveryClient.stopOngoingDiscovery()
        }
    }

    title: dictionaryId.getString(StringCodes.ConnectionManager)
    width: 800
    height: 350
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: false

    onVisibleChanged: {
        if (visible) {
            content.forceActiveFocus()
            autoConnectChanged = false
            useLocalControllerChanged = false
            localControllerBox.checked = uiConfigId.useLocalController
            useLocalControllerChanged = false
            autoConnectBox.checked = uiConfigId.autoConnect
            comboChangedByUser = false
            discoveryClient.startOngoingDiscovery(1000)
        } else {
            discoveryClient.stopOngoingDiscovery()
        }
    }
    onConnectChanged: {
        if (connect)
            discoveryClient.startOngoingDiscovery(1000)
    }
    Component.onCompleted: {
        // The settings are read before this handler exists, so an
        // auto-connect asked for at start never shows as a change.
        if (connect)
            discoveryClient.startOngoingDiscovery(1000)
    }

    ControllerDiscoveryClient {
        id: discoveryClient
        objectName: "controllerDiscoveryClient"
        onSig_discoveredControllers: dialog.onDiscovered()
    }

    ListModel {
        id: listModel
    }

    // A link that cannot start is shown with its reason, not as a time-out.
    Connections {
        target: remoteNodeId
        function onSig_error(error, arg) {
            applicationWindowId.showError(applicationWindowId.errorText(error, arg))
        }
    }
    Connections {
        target: remoteNodeConnectionManagerId
        function onSig_error(error, arg) {
            applicationWindowId.showError(applicationWindowId.errorText(error, arg))
        }
    }

    // Once the connection interface is up the connect has not timed out: a
    // link lost after that is a lost link.
    Connections {
        target: connectionIntfId
        function onStateChanged() {
            if (connectionIntfId.state === ZEFConnectionInterfaceReplica.Valid)
                connectTimeoutTimer.stop()
        }
    }

    Timer {
        id: connectTimeoutTimer
        objectName: "connectTimeoutTimer"
        interval: 5000
        repeat: false
        onTriggered: {
            if (connectionIntfId.state !== 2) {
                applicationWindowId.showError(dictionaryId.getString(StringCodes.ConnectionTimedOut))
                applicationWindowId.serverConnected = false
            }
        }
    }

    Item {
        id: content
        anchors.fill: parent
        focus: true

        Keys.onReturnPressed: dialog.submit()
        Keys.onEnterPressed: dialog.submit()
        Keys.onEscapePressed: dialog.close()

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            Item {
                width: 10
                height: 10
            }
            CheckBox {
                id: localControllerBox
                objectName: "connectionLocalControllerBox"
                visible: false
                text: dictionaryId.getString(StringCodes.UseLocalController)
                onCheckedChanged: dialog.useLocalControllerChanged = true
            }
            ColumnLayout {
                id: addressGroup
                Layout.fillWidth: true
                enabled: !localControllerBox.checked
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    TarnText {
                        Layout.fillWidth: true
                        text: dictionaryId.getString(StringCodes.SelectControllerOrEnterIPAddress) + ": "
                        elide: Text.ElideRight
                    }
                    TarnButton {
                        id: switchButton
                        objectName: "connectionSwitchButton"
                        Layout.preferredWidth: 200
                        width: 200
                        text: controllerCombo.visible ? dictionaryId.getString(StringCodes.EnterIPAddress)
                                                      : dictionaryId.getString(StringCodes.SelectIPAddress)
                        onClicked: {
                            if (controllerCombo.visible) {
                                controllerCombo.visible = false
                                addressField.visible = true
                                dialog.resetInformation()
                            } else {
                                controllerCombo.visible = true
                                addressField.visible = false
                            }
                        }
                    }
                }
                TarnTextField {
                    id: addressField
                    objectName: "connectionAddressField"
                    Layout.fillWidth: true
                    visible: false
                    placeholderText: dictionaryId.getString(StringCodes.EnterIPAddress)
                    // Intermediate input may lack numbers; only the full
                    // address is acceptable.
                    validator: RegularExpressionValidator {
                        regularExpression: /^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])$/
                    }
                    onVisibleChanged: {
                        if (visible)
                            forceActiveFocus()
                    }
                    Keys.onReturnPressed: dialog.submit()
                    Keys.onEnterPressed: dialog.submit()
                    Keys.onEscapePressed: dialog.close()
                }
                TarnComboBox {
                    id: controllerCombo
                    objectName: "connectionControllerCombo"
                    Layout.fillWidth: true
                    model: listModel
                    textRole: "displayText"
                    onActivated: dialog.comboChangedByUser = true
                    onCurrentIndexChanged: dialog.showInformation(currentIndex)
                }
                CheckBox {
                    id: autoConnectBox
                    objectName: "connectionAutoConnectBox"
                    Layout.alignment: Qt.AlignRight
                    visible: !uiConfigId.useLocalController
                    text: dictionaryId.getString(StringCodes.AutoConnect)
                    font.pointSize: applicationWindowId.defaultFontSize
                    onClicked: dialog.autoConnectChanged = true
                }
            }
            GridLayout {
                Layout.leftMargin: 20
                columns: 2
                columnSpacing: 20
                TarnText {
                    text: dictionaryId.getString(StringCodes.ControllerName) + ":"
                }
                TarnText {
                    id: nameValue
                    objectName: "connectionNameValue"
                    text: dictionaryId.getString(StringCodes.NOVALUE)
                }
                TarnText {
                    text: dictionaryId.getString(StringCodes.ControllerVersion) + ":"
                }
                TarnText {
                    id: versionValue
                    objectName: "connectionVersionValue"
                    text: dictionaryId.getString(StringCodes.NOVALUE)
                }
                TarnText {
                    text: dictionaryId.getString(StringCodes.SystemSerialNumber) + ":"
                }
                TarnText {
                    id: serialValue
                    objectName: "connectionSerialValue"
                    text: dictionaryId.getString(StringCodes.NOVALUE)
                }
            }
            Item {
                Layout.fillHeight: true
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                TarnButton {
                    id: connectButton
                    objectName: "connectionConnectButton"
                    width: 200
                    text: dictionaryId.getString(StringCodes.Connect)
                    enabled: controllerCombo.visible ? (controllerCombo.currentIndex >= 0 && listModel.count > 0)
                                                     : addressField.acceptableInput
                    onClicked: dialog.submit()
                }
                TarnButton {
                    objectName: "connectionCloseButton"
                    width: 200
                    text: dictionaryId.getString(StringCodes.Close)
                    onClicked: dialog.close()
                }
            }
        }
    }
}
