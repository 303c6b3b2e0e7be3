import QtQuick 2.15
import QtQuick.Window 2.15

// Per-trace settings; filled in with the trace settings dialog.
Window {
    property int traceIndex: 0
    property var acquistionRangeList: []
    property double acquisitionRange: 0
    property double acquisitionFocusInDisplayUnits: 0

    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
