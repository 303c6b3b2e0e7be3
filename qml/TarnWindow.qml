import QtQuick 2.15
import QtQuick.Window 2.15
import StringCodes 1.0

// A frame for OK/Cancel dialogs: the content in a column, the two buttons
// at the bottom.
Window {
    id: frame

    default property alias content: column.data

    signal accepted
    signal rejected

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    width: Math.max(column.implicitWidth, buttonRow.implicitWidth) + 40
    height: column.implicitHeight + 60 + buttonRow.implicitHeight + 30
    visible: false

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: okButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: cancelButton.clicked()
    }

    Column {
        id: column
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
    }

    Row {
        id: buttonRow
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        TarnButton {
            id: okButton
            implicitWidth: 200
            width: implicitWidth
            text: dictionaryId.getString(StringCodes.Ok)
            onClicked: {
                frame.accepted()
                frame.close()
            }
        }
        TarnButton {
            id: cancelButton
            implicitWidth: 200
            width: implicitWidth
            text: dictionaryId.getString(StringCodes.Cancel)
            onClicked: {
                frame.rejected()
                frame.close()
            }
        }
    }
}
