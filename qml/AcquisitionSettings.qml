import QtQuick 2.15
import QtQuick.Window 2.15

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

    signal sig_setAcquisitionSettings(int acquisitionType, int measurementModeLength_ns, double focusLength_ns)

    function updateFocusInDisplayUnits() {}
    function submit() {}

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: false
}
