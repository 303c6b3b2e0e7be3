import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0
import CalibrationEnums 1.0

// The polarization balance and the acquisition range calibrations. The
// dialog wires its own command signals to the controller when it is
// complete, so an owner only shows it.
Window {
    id: dialog

    readonly property string lengthMode_m: String(zefIntfId.nominalDelay_ns / 10)
    readonly property bool hasAnySPDcRecord: zefIntfId.isSPDcCalibrated
                                             || zefIntfId.factorySPDcCalibrationDate !== ""
    // The polarization capture must be taken in one mode, which the
    // controller names (0 or less: none named).
    readonly property real captureMode_m: zefIntfId.spDcCaptureMode_m
    readonly property bool captureModeKnown: captureMode_m > 0
    readonly property bool inCaptureMode: captureModeKnown && captureMode_m === Number(lengthMode_m)

    signal sig_calibrate(int calibrationType)
    signal sig_calibrateSPDc
    signal sig_restoreFactorySPDc

    function modeEntry(map) {
        const value = map !== undefined ? map[lengthMode_m] : undefined
        return value !== undefined ? value : ""
    }

    title: dictionaryId.getString(StringCodes.CalibrationSettings)
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: column.implicitWidth + 30
    height: column.implicitHeight + closeButton.implicitHeight + 30
    x: applicationWindowId.x + (applicationWindowId.width - width) / 2
    y: (applicationWindowId.height - height) / 2
    visible: false

    Component.onCompleted: {
        sig_calibrate.connect(zefIntfId.slot_calibrate)
        sig_calibrateSPDc.connect(zefIntfId.slot_calibrateSPDc)
        sig_restoreFactorySPDc.connect(zefIntfId.slot_restoreFactorySPDc)
    }

    Shortcut {
        sequence: "Escape"
        onActivated: dialog.close()
    }

    ColumnLayout {
        id: column
        x: 15
        y: 10
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            spacing: 10

            Text {
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.PolarizationBalanceCalibration)
                font.pointSize: applicationWindowId.defaultFontSize
                font.bold: true
                font.underline: true
            }
            GridLayout {
                Layout.alignment: Qt.AlignHCenter
                columns: 2
                columnSpacing: 10
                TarnText {
                    text: dictionaryId.getString(StringCodes.CurrentCalibration) + ":"
                }
                TarnText {
                    objectName: "calibrationSpDcCurrentDate"
                    text: zefIntfId.currentSPDcCalibrationDate
                }
                TarnText {
                    text: dictionaryId.getString(StringCodes.FactoryCalibration) + ":"
                }
                TarnText {
                    objectName: "calibrationSpDcFactoryDate"
                    text: zefIntfId.factorySPDcCalibrationDate
                }
            }
            TarnText {
                objectName: "calibrationSpDcModeHint"
                Layout.alignment: Qt.AlignHCenter
                visible: dialog.captureModeKnown && !dialog.inCaptureMode
                text: dictionaryId.getString(StringCodes.PolarizationCalRequiresMode).arg(dialog.captureMode_m)
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                // The capture is taken in one mode only: the user switches
                // to it first.
                TarnButton {
                    objectName: "calibrationSpDcCalibrateButton"
                    width: 300
                    text: dictionaryId.getString(StringCodes.Calibrate)
                    enabled: dialog.inCaptureMode
                    onClicked: spDcConfirmDialogId.show()
                }
                TarnButton {
                    objectName: "calibrationSpDcRestoreButton"
                    width: 300
                    text: dictionaryId.getString(StringCodes.RestoreFactoryCalibration)
                    visible: zefIntfId.isSPDcCalibrated
                    onClicked: {
                        dialog.sig_restoreFactorySPDc()
                        dialog.close()
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            spacing: 10

            // The title in bold and underlined, then the mode plainly.
            Row {
                Text {
                    textFormat: Text.PlainText
                    text: dictionaryId.getString(StringCodes.AcquisitionRangeCalibration) + ":"
                    font.pointSize: applicationWindowId.defaultFontSize
                    font.bold: true
                    font.underline: true
                }
                Text {
                    objectName: "calibrationModeLength"
                    textFormat: Text.PlainText
                    text: " " + dialog.lengthMode_m + dictionaryId.getString(StringCodes.Unit_m)
                    font.pointSize: applicationWindowId.defaultFontSize
                }
            }
            GridLayout {
                Layout.alignment: Qt.AlignHCenter
                columns: 2
                columnSpacing: 10
                TarnText {
                    text: dictionaryId.getString(StringCodes.CurrentCalibration) + ":"
                }
                TarnText {
                    objectName: "calibrationModeCurrentDate"
                    text: dialog.modeEntry(zefIntfId.currentCalibrationDate)
                }
                TarnText {
                    text: dictionaryId.getString(StringCodes.FactoryCalibration) + ":"
                }
                TarnText {
                    objectName: "calibrationModeFactoryDate"
                    text: dialog.modeEntry(zefIntfId.factoryCalibrationDate)
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                // Per-mode calibration works on the polarization-balanced
                // channels, so it needs a polarization record first.
                TarnButton {
                    objectName: "calibrationModeCalibrateButton"
                    width: 300
                    text: dictionaryId.getString(StringCodes.Calibrate)
                    enabled: dialog.hasAnySPDcRecord
                    onClicked: calibrateMessageBoxId.show()
                }
                TarnButton {
                    objectName: "calibrationModeRestoreButton"
                    width: 300
                    text: dictionaryId.getString(StringCodes.RestoreFactoryCalibration)
                    visible: dialog.modeEntry(zefIntfId.isCalibrated) === true
                    enabled: dialog.hasAnySPDcRecord
                    onClicked: {
                        dialog.sig_calibrate(CalibrationEnums.RESTORE_CALIBRATION)
                        dialog.close()
                    }
                }
            }
        }
    }

    TarnButton {
        id: closeButton
        objectName: "calibrationCloseButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: dictionaryId.getString(StringCodes.Close)
        onClicked: dialog.close()
    }

    TarnMessageDialog {
        id: spDcConfirmDialogId
        objectName: "spDcConfirmDialogId"
        title: dictionaryId.getString(StringCodes.Calibrate)
        text: dictionaryId.getString(StringCodes.DisconnectFrontPanelForSPDc)
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        // The busy indicator shows at once: the controller's capture flag
        // arrives only later, and keeps it shown until the capture ends.
        onAccepted: {
            applicationWindowId.showBusy(true)
            dialog.sig_calibrateSPDc()
            dialog.close()
        }
    }
    TarnMessageDialog {
        id: calibrateMessageBoxId
        objectName: "calibrateMessageBoxId"
        title: dictionaryId.getString(StringCodes.Calibrate)
        text: dictionaryId.getString(StringCodes.ConnectCalibrationJumper)
        closeButtonVisible: true
        closeButtonText: dictionaryId.getString(StringCodes.Cancel)
        onAccepted: {
            dialog.sig_calibrate(CalibrationEnums.CALIBRATE)
            dialog.close()
        }
    }
}
