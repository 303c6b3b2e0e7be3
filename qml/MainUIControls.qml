import QtQuick 2.15
import QtQuick.Controls 2.15
import ZEFInterface 1.0
import StringCodes 1.0

// Status line and measure controls.
Item {
    id: controls

    // Text shown after "Status: "; the latest event that sets it wins.
    property string statusText: dictionaryId.getString(StringCodes.Disconnected)
    // Whether this item has already seen the replica Valid: a return to
    // connected while it stays Valid is not announced by a state change.
    property bool replicaSeenValid: false
    // From Measure until the UI model is ready again: the client waits for
    // the controller's frame.
    property bool measurementAwaited: false
    property bool continuousRequested: false
    readonly property bool singleMeasurementAwaited: measurementAwaited && !continuousRequested

    signal sig_measure(bool isContinuous)
    signal sig_stopMeasuring

    function readyText() {
        return dictionaryId.getString(applicationWindowId.isCalibrated ? StringCodes.Ready : StringCodes.CalibrationRequired)
    }

    // Ends the client's wait for the controller: Measure is usable again,
    // and a frame that still arrives is shown.
    function endMeasurementWait() {
        measurementAwaited = false
        zefId.systemReady = true
    }

    function textOfServerStatus(status) {
        switch (status) {
        case StringCodes.InitializingSystem:
            return dictionaryId.getString(status).arg(zefIntfId.initPercentComplete)
        case StringCodes.DaqFailure:
            return dictionaryId.getString(status).arg(zefIntfId.daqErrorCode)
        case StringCodes.Ready:
            return readyText()
        default:
            return dictionaryId.getString(status)
        }
    }

    function textOfReplicaState(state) {
        switch (state) {
        case ZEFInterfaceReplica.SignatureMismatch:
            return dictionaryId.getString(StringCodes.SystemError)
        case ZEFInterfaceReplica.Valid:
            return readyText()
        default:
            return dictionaryId.getString(StringCodes.Disconnected)
        }
    }

    implicitHeight: statusRow.y + statusRow.height
    implicitWidth: statusRow.x + statusRow.width

    Connections {
        target: zefIntfId
        function onServerStatusChanged() {
            controls.statusText = controls.textOfServerStatus(zefIntfId.serverStatus)
        }
        function onStateChanged() {
            controls.replicaSeenValid = zefIntfId.state === ZEFInterfaceReplica.Valid
            controls.statusText = controls.textOfReplicaState(zefIntfId.state)
        }
    }
    Connections {
        target: zefId
        function onSystemReadyChanged() {
            if (zefId.systemReady)
                controls.measurementAwaited = false
        }
    }
    Connections {
        target: applicationWindowId
        function onIsCalibratedChanged() {
            if (zefIntfId.state === ZEFInterfaceReplica.Valid)
                controls.statusText = controls.readyText()
        }
        function onMeasuringContinuousChanged() {
            const continuous = applicationWindowId.measuringContinuous
            zefId.measuringContinuous = continuous
            if (continuous)
                return
            zefId.measurementStopping = false
            controls.endMeasurementWait()
            // The last state's full data set comes with one more single
            // measurement, whoever ended continuous measuring. A fall that is
            // the link going asks for none: the flag is already down when a
            // restarted controller's state arrives, and a newly chosen
            // controller's state arrives before its link counts as up.
            if (applicationWindowId.serverConnected && connectionMonitorId.instrumentLinkUp)
                controls.sig_measure(false)
        }
        function onServerConnectedChanged() {
            if (!applicationWindowId.serverConnected) {
                controls.statusText = dictionaryId.getString(StringCodes.Disconnected)
                if (controls.measurementAwaited)
                    controls.endMeasurementWait()
            } else if (controls.replicaSeenValid && zefIntfId.state === ZEFInterfaceReplica.Valid)
                controls.statusText = controls.textOfServerStatus(zefIntfId.serverStatus)
        }
    }

    Row {
        id: statusRow
        x: 20
        y: 10
        height: 35
        spacing: 15

        Text {
            objectName: "statusLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: dictionaryId.getString(StringCodes.Status) + ": "
            font.bold: true
            font.pointSize: applicationWindowId.defaultFontSize
        }
        Text {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            text: controls.statusText
            font.pointSize: applicationWindowId.defaultFontSize
        }

        Row {
            id: measureRow
            objectName: "measureControls"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            enabled: applicationWindowId.isSystemReady || controls.singleMeasurementAwaited

            readonly property bool instrumentShown: applicationWindowId.serverConnected
                                                    && zefIntfId.instrumentConnected
            // Stop stands in for Measure while the controller measures or a
            // single measurement is awaited.
            readonly property bool stopShown: applicationWindowId.measuringContinuous
                                              || controls.singleMeasurementAwaited

            TarnButton {
                id: measureButton
                objectName: "measureButton"
                text: dictionaryId.getString(StringCodes.Measure)
                visible: measureRow.instrumentShown && !measureRow.stopShown
                enabled: zefId.systemReady && applicationWindowId.isCalibrated
                onClicked: {
                    zefId.startMeasurementTimer()
                    zefId.systemReady = false
                    controls.measurementAwaited = true
                    controls.continuousRequested = continuousCheckBox.checked
                    controls.sig_measure(continuousCheckBox.checked)
                }
            }
            TarnButton {
                id: stopButton
                objectName: "stopButton"
                text: zefId.measurementStopping && applicationWindowId.measuringContinuous
                      ? dictionaryId.getString(StringCodes.Stopping) + "..." : dictionaryId.getString(
                            StringCodes.Stop)
                visible: measureRow.instrumentShown && measureRow.stopShown
                enabled: (zefId.systemReady || controls.singleMeasurementAwaited) && applicationWindowId.isCalibrated
                         && !zefId.measurementStopping
                // On press: a double click sends one stop only.
                onPressed: {
                    if (zefId.measurementStopping)
                        return
                    // Only a continuous flag that is up will fall and clear
                    // the stopping state again.
                    if (applicationWindowId.measuringContinuous)
                        zefId.measurementStopping = true
                    else
                        controls.endMeasurementWait()
                    controls.sig_stopMeasuring()
                }
            }
            CheckBox {
                id: continuousCheckBox
                objectName: "continuousCheckBox"
                text: dictionaryId.getString(StringCodes.Continuous)
                font.pointSize: applicationWindowId.defaultFontSize
                visible: measureRow.instrumentShown
                enabled: !measureRow.stopShown
                checked: applicationWindowId.measuringContinuous
            }
        }
    }

    Component.onCompleted: {
        sig_measure.connect(zefIntfId.slot_measure)
        sig_stopMeasuring.connect(zefIntfId.slot_stopMeasuring)
    }
}
