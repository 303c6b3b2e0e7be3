import QtQuick 2.15
import QtQuick.Window 2.15

// Delete stored configurations; filled in with the drawer.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
