import QtQuick 2.15
import QtQuick.Window 2.15

// The calibration dialog opened at the controller's request; its controls
// come with the settings dialogs.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    width: 400
    height: 300
    visible: false
}
