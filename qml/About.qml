import QtQuick 2.15
import QtQuick.Window 2.15

// Versions of this program and the instrument; filled in with the drawer.
Window {
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
