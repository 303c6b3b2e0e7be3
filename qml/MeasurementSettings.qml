import QtQuick 2.15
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

    signal sig_updateMeasurementOptions(var rlWidth, var ilWidth, var spectralCursorWidth, var displayUnits)

    function resetToCurrent() {}
    function populate() {}
    function submit() {}
    function cancel() {}

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    visible: false
}
