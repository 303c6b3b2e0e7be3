import QtQuick 2.15
import QtQuick.Window 2.15

// Display unit and window widths; filled in with the settings dialogs.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
