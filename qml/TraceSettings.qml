import QtQuick 2.15
import QtQuick.Window 2.15

// Per-trace settings; filled in with the trace settings dialog.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
