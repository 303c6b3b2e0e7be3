import QtQuick 2.15
import QtQuick.Window 2.15

// The polarization balance and the acquisition range calibrations. The
// dialog wires its own command signals to the controller when it is
// complete, so an owner only shows it.
Window {
    id: dialog

    readonly property string lengthMode_m: String(zefIntfId.nominalDelay_ns / 10)
    readonly property bool hasAnySPDcRecord: zefIntfId.isSPDcCalibrated
                                             || zefIntfId.factorySPDcCalibrationDate !== ""

    signal sig_calibrate(int calibrationType)
    signal sig_calibrateSPDc
    signal sig_restoreFactorySPDc

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: 400
    height: 300
    visible: false
}
