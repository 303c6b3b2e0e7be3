import QtQuick 2.15
import QtQuick.Window 2.15

// Load a stored configuration or choose the default; filled in with the drawer.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
