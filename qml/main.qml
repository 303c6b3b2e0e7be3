import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtRemoteObjects 5.12
import ZEFInterface 1.0
import ConnectionInterface 1.0
import ZEFUI 1.0
import Dictionary 1.0
import UIConfig 1.0
import StringCodes 1.0
import LinkNode 1.0
import ControllerText 1.0

// The main window: the objects every screen shares and the supervision of
// the link to the controller.
ApplicationWindow {
    id: applicationWindowId

    // Scene-wide style values.
    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    property bool serverConnected: false
    readonly property var systemInfo: ControllerText.systemInfo(zefIntfId.systemInfo)
    readonly property string systemTypeText: systemInfo.systemType !== "" ? systemInfo.systemType : "4810"
    readonly property bool isServerBusy: serverConnected ? zefIntfId.serverBusy : false
    // What the controller said last counts only while the link holds: a lost
    // controller leaves no control disabled.
    readonly property bool measuringContinuous: serverConnected && zefIntfId.measuringContinuous
    readonly property bool isSystemReady: zefId.systemReady && !isServerBusy
                                          && !(serverConnected && zefIntfId.spDcCalibrationInProgress)
    readonly property int errorStatus: zefIntfId.errorStatus
    property int measurementModeLength_m: zefIntfId.nominalDelay_ns / 10
    readonly property bool isCalibrated: {
        var modes = zefIntfId.isCalibrated
        var modeCalibrated = modes !== undefined && modes[measurementModeLength_m] === true
        return modeCalibrated && (zefIntfId.isSPDcCalibrated || zefIntfId.factorySPDcCalibrationDate !== "")
    }
    readonly property var measurementLengths: zefIntfId.systemInfo.measurementLengths
    property var acquisitionRangeList: []

    // The link counts as connected once both interfaces are up; this is
    // when the registration may be sent (a call on a replica that is not
    // yet valid is dropped).
    readonly property bool registrationReady: serverConnected
                                              && connectionIntfId.state === ZEFConnectionInterfaceReplica.Valid
    property bool registered: false

    signal sig_addConnection(string id, string userName, string ipAddress, bool fullFunctionality)
    signal sig_removeConnection(string id)
    signal sig_clientIsAlive(string id)
    signal sig_getLastMeasurement

    function showBusy(show) {
        busyIndicatorId.running = show
        busyIndicatorId.visible = show
    }

    function showMessage(text, title) {
        messageDialogId.text = text
        messageDialogId.title = title
        messageDialogId.show()
    }

    // A code's text with its "%1" filled, or with the argument on a line of
    // its own when the text takes none. Arguments name files and folders:
    // shown without bidirectional controls, as controller texts are.
    function errorText(code, arg) {
        var text = dictionaryId.getString(code)
        arg = ControllerText.text(arg)
        if (text.indexOf("%1") >= 0)
            return text.arg(arg)
        return arg ? text + "\n" + arg : text
    }

    function showError(text) {
        showMessage(text, dictionaryId.getString(StringCodes.Error))
        showBusy(false)
    }

    function getAcquisitionRangeInDisplayUnits(nominalDelayInNS, acquisitionTypeIndex) {
        var range = nominalDelayInNS / 10
        if (acquisitionTypeIndex === 1)
            range *= 2
        if (zefId.displayUnits === StringCodes.Unit_ns)
            return range * 5
        return Math.round(zefId.convertUnits(0, range, StringCodes.Unit_m, zefId.displayUnits))
    }

    function rebuildAcquisitionRangeList(acquisitionTypeIndex) {
        var list = []
        var lengths = measurementLengths !== undefined ? measurementLengths : []
        for (var i = 0; i < lengths.length; ++i)
            list.push(getAcquisitionRangeInDisplayUnits(Number(lengths[i]), acquisitionTypeIndex))
        acquisitionRangeList = list
    }

    function slot_calibrate() {
        calibrationSettingsWindowId.show()
    }

    function openDrawerOnLoss() {
        drawerId.open()
    }

    function startLocalControllerIfConfigured() {
        if (uiConfigId.useLocalController && !uiConfigId.controllerAlreadyRunningAtStart) {
            uiConfigId.startLocalController()
            return true
        }
        return false
    }

    function onReplicaStateChanged() {
        switch (zefIntfId.state) {
        case ZEFInterfaceReplica.Valid:
            serverConnected = true
            break
        case ZEFInterfaceReplica.Suspect:
            serverConnected = false
            drawerId.open()
            if (startLocalControllerIfConfigured())
                drawerId.close()
            break
        default:
            serverConnected = false
            drawerId.open()
            break
        }
    }

    width: 1280
    height: 800
    minimumWidth: 400
    minimumHeight: 400
    visibility: Window.Maximized
    visible: true
    title: "Tarn " + systemInfo.systemType

    onServerConnectedChanged: {
        if (!serverConnected) {
            registered = false
            return
        }
        if (zefIntfId.instrumentConnected) {
            measurementModeLength_m = Qt.binding(function () {
                return zefIntfId.nominalDelay_ns / 10
            })
            sig_getLastMeasurement()
        }
    }
    onRegistrationReadyChanged: {
        if (registrationReady && !registered) {
            registered = true
            sig_addConnection(uiConfigId.connectionId, uiConfigId.userName, uiConfigId.clientIPAddress, false)
        }
    }
    onIsSystemReadyChanged: showBusy(!isSystemReady)
    // Only a controller's record: the replica's own at start is empty, and
    // the model keeps its built-in filter widths until a controller gives some.
    onSystemInfoChanged: {
        if (zefIntfId.state === ZEFInterfaceReplica.Valid)
            zefId.setSystemInfo(systemInfo)
    }
    onMeasurementLengthsChanged: rebuildAcquisitionRangeList(0)
    onErrorStatusChanged: {
        if (errorStatus === StringCodes.NULL_String) {
            instrumentDisconnectedTimer.stop()
        } else if (errorStatus === StringCodes.NoInstrumentConnected) {
            instrumentDisconnectedTimer.restart()
        } else {
            showError(dictionaryId.getString(errorStatus))
            zefIntfId.errorStatus = StringCodes.NULL_String
        }
    }
    onVisibleChanged: {
        if (visible && uiConfigId.useLocalController && !uiConfigId.controllerAlreadyRunningAtStart) {
            uiConfigId.startLocalController()
            if (serverConnected)
                showBusy(true)
        }
    }
    onClosing: sig_removeConnection(uiConfigId.connectionId)

    Component.onCompleted: {
        // The one shared tool tip quotes file, trace and controller names.
        toolBarId.ToolTip.toolTip.contentItem.textFormat = Text.PlainText
        sig_addConnection.connect(connectionIntfId.slot_addConnection)
        sig_removeConnection.connect(connectionIntfId.slot_removeConnection)
        sig_clientIsAlive.connect(connectionIntfId.slot_clientIsAlive)
        sig_getLastMeasurement.connect(zefIntfId.slot_getLastMeasurement)
        currentConnectionWindowId.sig_setControlName.connect(zefIntfId.slot_setControllerName)
        currentConnectionWindowId.sig_shutdown.connect(zefIntfId.slot_shutdown)
        rebuildAcquisitionRangeList(0)
    }

    header: TarnToolBar {
        id: toolBarId
        objectName: "toolBarId"
        enabled: !applicationWindowId.measuringContinuous
    }

    BusyIndicator {
        id: busyIndicatorId
        objectName: "busyIndicatorId"
        anchors.centerIn: parent
        z: 99
        running: false
        visible: false
    }

    // Both nodes stay unconnected until a controller is chosen.
    LinkNode {
        id: remoteNodeId
        objectName: "remoteNodeId"
    }
    LinkNode {
        id: remoteNodeConnectionManagerId
        objectName: "remoteNodeConnectionManagerId"
    }

    ZEFInterfaceReplica {
        id: zefIntfId
        objectName: "zefIntfId"
        node: remoteNodeId
        onStateChanged: applicationWindowId.onReplicaStateChanged()
        onSig_ui_failedDeletedConfigFiles: applicationWindowId.showError(
                                               dictionaryId.getString(StringCodes.FailedToRemoveConfig).arg(
                                                   configNames))
        onSig_ui_calibrate: applicationWindowId.slot_calibrate()
        onSig_ui_factoryPolarizationBootstrapped: applicationWindowId.showMessage(
                                                      dictionaryId.getString(
                                                          StringCodes.FactoryPolarizationBootstrapped),
                                                      dictionaryId.getString(
                                                          StringCodes.PolarizationBalanceCalibration))
        onSig_ui_spDcCalibrationCompleted: {
            if (!success)
                applicationWindowId.showMessage(dictionaryId.getString(
                                                    StringCodes.PolarizationCalibrationFailed).arg(errorCode),
                                                dictionaryId.getString(StringCodes.Error))
        }
        onSig_ui_readyForConnectTransmissionJumper: transmissionJumperDialogId.show()
    }
    ZEFConnectionInterfaceReplica {
        id: connectionIntfId
        objectName: "connectionIntfId"
        node: remoteNodeConnectionManagerId
        onClientCheckHeartbeatTimeChanged: applicationWindowId.sig_clientIsAlive(uiConfigId.connectionId)
        onHeartbeatTimeChanged: connectionMonitorId.heartbeatReceived()
        onStateChanged: {
            // A connection interface that comes up after the time-out
            // while the instrument interface is up: the link works again.
            if (state === ZEFConnectionInterfaceReplica.Valid && connectionMonitorId.instrumentLinkUp
                    && !connectionMonitorId.connectionLost)
                applicationWindowId.serverConnected = true
        }
    }

    TarnMessageDialog {
        id: messageDialogId
        objectName: "messageDialogId"
        title: applicationWindowId.systemTypeText
    }
    TarnMessageDialog {
        id: transmissionJumperDialogId
        objectName: "transmissionJumperDialogId"
        title: dictionaryId.getString(StringCodes.Calibrate)
        text: dictionaryId.getString(StringCodes.ConnectCalibrationJumper)
        closeButtonVisible: false
        onAccepted: zefIntfId.slot_userAckTransmissionJumper()
    }

    ZEFUI {
        id: zefId
        objectName: "zefId"
        onSig_error: applicationWindowId.showError(applicationWindowId.errorText(error, arg))
    }
    Dictionary {
        id: dictionaryId
    }
    UIConfig {
        id: uiConfigId
        objectName: "uiConfigId"
        onSig_error: applicationWindowId.showError(dictionaryId.getString(error).arg(ControllerText.text(arg)))
    }

    ManageCurrentConnection {
        id: currentConnectionWindowId
        objectName: "currentConnectionWindowId"
    }

    // Heartbeat bookkeeping and the watchdog.
    Item {
        id: connectionMonitorId
        objectName: "connectionMonitorId"

        property double lastHeartbeatTimeLocal: 0
        property bool connectionLost: false
        property alias watchdogInterval_ms: watchdogTimer.interval
        property int heartbeatLimit_ms: 30000
        // Until the link of the controller chosen before is seen to go, the
        // instrument replica is Valid with that controller's state.
        property bool instrumentLinkReplaced: false
        readonly property bool instrumentLinkUp: zefIntfId.state === ZEFInterfaceReplica.Valid
                                                 && !instrumentLinkReplaced

        function controllerChosen() {
            instrumentLinkReplaced = zefIntfId.state === ZEFInterfaceReplica.Valid
        }

        // A heartbeat of a newly chosen controller may come before its
        // instrument link is up: that link then connects as it comes.
        function heartbeatReceived() {
            lastHeartbeatTimeLocal = Date.now()
            if (connectionLost) {
                connectionLost = false
                if (instrumentLinkUp)
                    applicationWindowId.serverConnected = true
            }
        }

        Connections {
            target: zefIntfId
            function onStateChanged() {
                if (zefIntfId.state !== ZEFInterfaceReplica.Valid)
                    connectionMonitorId.instrumentLinkReplaced = false
            }
        }

        function tick() {
            if (lastHeartbeatTimeLocal > 0 && Date.now() - lastHeartbeatTimeLocal > heartbeatLimit_ms
                    && !connectionLost && applicationWindowId.serverConnected) {
                connectionLost = true
                applicationWindowId.serverConnected = false
                applicationWindowId.showError(dictionaryId.getString(StringCodes.ConnectionLost))
            }
        }

        Timer {
            id: watchdogTimer
            interval: 3000
            repeat: true
            running: !zefId.isDebug && !connectionIntfId.serverIsDebug
            onTriggered: connectionMonitorId.tick()
        }
    }

    // A missing instrument is reported only when it lasts.
    Timer {
        id: instrumentDisconnectedTimer
        objectName: "instrumentDisconnectedTimer"
        interval: 3000
        repeat: false
        onTriggered: {
            if (!zefIntfId.instrumentConnected)
                applicationWindowId.showError(dictionaryId.getString(StringCodes.NoInstrumentConnected))
            zefIntfId.errorStatus = StringCodes.NULL_String
        }
    }

    CalibrateSettings {
        id: calibrationSettingsWindowId
        objectName: "calibrationSettingsWindowId"
    }
    TarnDrawer {
        id: drawerId
        objectName: "drawerId"
        enabled: zefId.systemReady
    }
    MainPlot {
        id: mainPlotId
        objectName: "mainPlotId"
        anchors.fill: parent
    }
    ManageControllerConnection {
        id: controllerConnectionId
        objectName: "controllerConnectionId"
    }
}
