import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0

// Acquisition type, range and focus of the instrument's trace. The dialog
// wires its own command signal to the controller when it is complete, so
// an owner only shows it.
Window {
    id: dialog

    property int instrumentPortIndex: 0
    readonly property int acquisitionType: {
        const options = zefId.traceOptions[instrumentPortIndex]
        return options !== undefined ? options.acquisitionType : 0
    }
    readonly property int displayUnits: zefId.displayUnits
    readonly property var gaussianFilter: zefIntfId.gaussianFilter
    readonly property var eventOptions: zefIntfId.eventOptions
    readonly property real focusLengthMinNs: zefIntfId.systemInfo.laserMonitorDelay_ns - 25
    readonly property string unitText: dictionaryId.getString(displayUnits)

    // The label column as wide as its widest text in any unit, so the dialog
    // and its fields keep their place when the unit changes.
    readonly property real labelWidth: {
        let widest = labelMetrics.advanceWidth(dictionaryId.getString(StringCodes.Type))
        const units = [StringCodes.Unit_m, StringCodes.Unit_ft, StringCodes.Unit_in, StringCodes.Unit_mm, StringCodes.Unit_ns]
        for (const code of [StringCodes.Range, StringCodes.Focus]) {
            for (const unit of units)
                widest = Math.max(widest, labelMetrics.advanceWidth(dictionaryId.getString(code) + " ("
                                                                    + dictionaryId.getString(unit) + ")"))
        }
        return Math.ceil(widest) + 8
    }

    signal sig_setAcquisitionSettings(int acquisitionType, int measurementModeLength_ns, double focusLength_ns)

    // Position of the controller's current mode in the mode list, -1 when
    // it is not listed.
    function currentModeIndex() {
        const lengths = applicationWindowId.measurementLengths
        const current = String(zefIntfId.nominalDelay_ns)
        for (let i = 0; lengths !== undefined && i < lengths.length; ++i)
            if (String(lengths[i]) === current)
                return i
        return -1
    }

    function selectedRange() {
        const range = applicationWindowId.acquisitionRangeList[rangeCombo.currentIndex]
        return range !== undefined ? Number(range) : 0
    }

    function updateFocusInDisplayUnits() {
        const focus = zefId.internalNsToDisplay(0, zefIntfId.focusLength_ns, displayUnits)
        const chosenType = typeCombo.currentIndex
        const mode = applicationWindowId.measurementLengths[rangeCombo.currentIndex]
        // A newly chosen range starts with its default focus; a type change
        // in the same mode turns the one-way focus into the round trip.
        if (mode !== undefined && Number(mode) !== zefIntfId.nominalDelay_ns)
            focusField.text = (selectedRange() * 2 / 3).toFixed(4)
        else if (chosenType === 0 && chosenType !== acquisitionType)
            focusField.text = (focus / 2).toFixed(4)
        else if (chosenType === 1 && chosenType !== acquisitionType)
            focusField.text = (focus * 2).toFixed(4)
        else
            focusField.text = focus.toFixed(4)
    }

    function reload() {
        focusField.min = Number(zefId.internalNsToDisplay(0, focusLengthMinNs, displayUnits).toFixed(4))
        typeCombo.enabled = true
        typeCombo.currentIndex = acquisitionType
        applicationWindowId.rebuildAcquisitionRangeList(acquisitionType)
        rangeCombo.currentIndex = currentModeIndex()
        updateFocusInDisplayUnits()
    }

    function submit() {
        // The typed focus is held to the field's limits even when Enter
        // submits before the field has finished editing.
        focusField.editingFinished()
        const type = typeCombo.currentIndex
        zefId.setIsReflection(0, type === 0)
        const focus_ns = zefId.displayToInternalNs(0, Number(focusField.text), displayUnits)
        const mode = Number(applicationWindowId.measurementLengths[rangeCombo.currentIndex])
        sig_setAcquisitionSettings(type, mode, focus_ns)
        zefId.resetMeasurementTiming()
        close()
    }

    title: dictionaryId.getString(StringCodes.AcquisitionSettings)
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: Math.max(content.implicitWidth, buttonRow.implicitWidth) + 30
    height: content.implicitHeight + buttonRow.implicitHeight + 30
    visible: false

    onVisibleChanged: {
        if (visible)
            reload()
        else
            applicationWindowId.rebuildAcquisitionRangeList(acquisitionType)
    }
    onAcquisitionTypeChanged: applicationWindowId.rebuildAcquisitionRangeList(acquisitionType)
    onDisplayUnitsChanged: applicationWindowId.rebuildAcquisitionRangeList(acquisitionType)
    onGaussianFilterChanged: {
        if (applicationWindowId.serverConnected)
            zefId.applyGaussianFilter(gaussianFilter)
    }
    onEventOptionsChanged: {
        if (applicationWindowId.serverConnected)
            zefId.setEventOptions(0, eventOptions)
    }

    Component.onCompleted: sig_setAcquisitionSettings.connect(zefIntfId.slot_setAcquisitionSettings)

    FontMetrics {
        id: labelMetrics
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !typeCombo.popup.visible && !rangeCombo.popup.visible
        onActivated: dialog.submit()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !typeCombo.popup.visible && !rangeCombo.popup.visible
        onActivated: dialog.close()
    }

    ColumnLayout {
        id: content

        GridLayout {
            Layout.margins: 20
            columns: 2
            rowSpacing: 20
            columnSpacing: 10

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                text: dictionaryId.getString(StringCodes.Type)
            }
            TarnComboBox {
                id: typeCombo
                objectName: "acquisitionTypeCombo"
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
                model: [dictionaryId.getString(StringCodes.Reflection), dictionaryId.getString(
                        StringCodes.Transmission)]
                onActivated: {
                    applicationWindowId.rebuildAcquisitionRangeList(currentIndex)
                    rangeCombo.currentIndex = dialog.currentModeIndex()
                    dialog.updateFocusInDisplayUnits()
                }
            }

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                text: dictionaryId.getString(StringCodes.Range) + " (" + dialog.unitText + ")"
            }
            TarnComboBox {
                id: rangeCombo
                objectName: "acquisitionRangeCombo"
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
                model: applicationWindowId.acquisitionRangeList
                onActivated: dialog.updateFocusInDisplayUnits()
            }

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                enabled: focusField.enabled
                text: dictionaryId.getString(StringCodes.Focus) + " (" + dialog.unitText + ")"
            }
            TarnNumericTextField {
                id: focusField
                objectName: "acquisitionFocusField"
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
                max: dialog.selectedRange()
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
            objectName: "acquisitionOkButton"
            text: dictionaryId.getString(StringCodes.Ok)
            onClicked: dialog.submit()
        }
        TarnButton {
            objectName: "acquisitionCancelButton"
            text: dictionaryId.getString(StringCodes.Cancel)
            onClicked: dialog.close()
        }
    }
}
