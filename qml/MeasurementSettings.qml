import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0

// Display unit and the widths of the return-loss, insertion-loss and
// spectral cursor windows. The dialog wires its own command signal to the
// controller when it is complete, so an owner only shows it.
Window {
    id: dialog

    property int currentUnits: StringCodes.Unit_m
    property int newUnits: StringCodes.Unit_m
    readonly property var measurementOptions: zefIntfId.measurementCursorOptions
    // The units combo's entries, in the order of its texts.
    readonly property var unitCodes: [StringCodes.Unit_m, StringCodes.Unit_ft, StringCodes.Unit_in, StringCodes.Unit_mm, StringCodes.Unit_ns]
    readonly property string newUnitText: dictionaryId.getString(newUnits)
    // The controller stores the texts as typed: each must be a positive number.
    readonly property bool widthsValid: isPositiveNumber(rlWidthField) && isPositiveNumber(ilWidthField)
                                        && isPositiveNumber(spectralWidthField)

    // The label column as wide as its widest text in any unit, so the dialog
    // and its fields keep their place when the unit changes.
    readonly property real labelWidth: {
        let widest = labelMetrics.advanceWidth(dictionaryId.getString(StringCodes.Units))
        for (const code of [StringCodes.RLWidth, StringCodes.ILWidth, StringCodes.SpectralCursorWidth]) {
            for (const unit of unitCodes)
                widest = Math.max(widest, labelMetrics.advanceWidth(dictionaryId.getString(code) + " ("
                                                                    + dictionaryId.getString(unit) + ")"))
        }
        return Math.ceil(widest) + 8
    }

    signal sig_updateMeasurementOptions(var rlWidth, var ilWidth, var spectralCursorWidth, var displayUnits)

    function resetToCurrent() {
        currentUnits = zefId.displayUnits
        newUnits = currentUnits
        const index = unitsCombo.find(dictionaryId.getString(currentUnits))
        unitsCombo.currentIndex = index >= 0 ? index : 0
        populate()
    }

    // The fields are only ever filled from the stored widths, so what the
    // user typed never enters a later conversion.
    function populate() {
        const decimals = zefId.lengthPrecision
        rlWidthField.text = zefId.convertUnits(0, zefId.rlWidth, currentUnits, newUnits).toFixed(decimals)
        ilWidthField.text = zefId.convertUnits(0, zefId.ilWidth, currentUnits, newUnits).toFixed(decimals)
        spectralWidthField.text = zefId.convertUnits(0, zefId.spectralCursorWidth, currentUnits,
                                                     newUnits).toFixed(decimals)
    }

    function chooseUnit(index) {
        currentUnits = zefId.displayUnits
        newUnits = unitCodes[index]
        populate()
    }

    function isPositiveNumber(field) {
        return field.acceptableInput && Number(field.text) > 0
    }

    function submit() {
        if (!widthsValid)
            return
        const rl_ns = zefId.convertUnits(0, Number(rlWidthField.text), newUnits, StringCodes.Unit_ns)
        const il_ns = zefId.convertUnits(0, Number(ilWidthField.text), newUnits, StringCodes.Unit_ns)
        const spectral_ns = zefId.convertUnits(0, Number(spectralWidthField.text), newUnits, StringCodes.Unit_ns)
        currentUnits = newUnits
        zefId.setMeasurementCursorOptions(rl_ns, il_ns, spectral_ns, unitsCombo.currentText)
        if (applicationWindowId.serverConnected)
            sig_updateMeasurementOptions(rlWidthField.text, ilWidthField.text, spectralWidthField.text,
                                         unitsCombo.currentText)
        close()
    }

    function cancel() {
        resetToCurrent()
        close()
    }

    title: dictionaryId.getString(StringCodes.MeasurementSettings)
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    width: Math.max(content.implicitWidth, buttonRow.implicitWidth) + 30
    height: content.implicitHeight + buttonRow.implicitHeight + 30
    visible: false

    onVisibleChanged: {
        if (visible)
            resetToCurrent()
    }
    onMeasurementOptionsChanged: {
        if (applicationWindowId.serverConnected)
            zefId.setMeasurementCursorOptions(measurementOptions)
    }

    Component.onCompleted: {
        currentUnits = zefId.displayUnits
        newUnits = currentUnits
        sig_updateMeasurementOptions.connect(zefIntfId.slot_updateMeasurementOptions)
    }

    FontMetrics {
        id: labelMetrics
    }

    // No sign can be typed; zero passes the validator but not widthsValid.
    DoubleValidator {
        id: positiveNumber
        bottom: 0
        notation: DoubleValidator.StandardNotation
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !unitsCombo.popup.visible
        onActivated: dialog.submit()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !unitsCombo.popup.visible
        onActivated: dialog.cancel()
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
                text: dictionaryId.getString(StringCodes.Units)
            }
            TarnComboBox {
                id: unitsCombo
                objectName: "measurementUnitsCombo"
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
                model: dialog.unitCodes.map(function (code) {
                    return dictionaryId.getString(code)
                })
                onActivated: dialog.chooseUnit(index)
            }

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                text: dictionaryId.getString(StringCodes.RLWidth) + " (" + dialog.newUnitText + ")"
            }
            TarnNumericTextField {
                id: rlWidthField
                objectName: "measurementRlWidthField"
                validator: positiveNumber
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
            }

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                text: dictionaryId.getString(StringCodes.ILWidth) + " (" + dialog.newUnitText + ")"
            }
            TarnNumericTextField {
                id: ilWidthField
                objectName: "measurementIlWidthField"
                validator: positiveNumber
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
            }

            TarnText {
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: dialog.labelWidth
                text: dictionaryId.getString(StringCodes.SpectralCursorWidth) + " (" + dialog.newUnitText + ")"
            }
            TarnNumericTextField {
                id: spectralWidthField
                objectName: "measurementSpectralWidthField"
                validator: positiveNumber
                Layout.preferredWidth: 200
                Layout.alignment: Qt.AlignVCenter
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
            objectName: "measurementOkButton"
            text: dictionaryId.getString(StringCodes.Ok)
            enabled: dialog.widthsValid
            onClicked: dialog.submit()
        }
        TarnButton {
            objectName: "measurementCancelButton"
            text: dictionaryId.getString(StringCodes.Cancel)
            onClicked: dialog.cancel()
        }
    }
}
