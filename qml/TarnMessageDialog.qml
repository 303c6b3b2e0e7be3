import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import StringCodes 1.0

// The scene's message, confirmation and prompt dialog. Callers set the text
// (and usually the title) and call show(); the last text written wins.
Window {
    id: dialog

    property string okButtonText: dictionaryId.getString(StringCodes.Ok)
    property bool closeButtonVisible: false
    property string closeButtonText: dictionaryId.getString(StringCodes.Close)
    property string text
    property real textSize: applicationWindowId.defaultFontSize
    property bool prompt: false
    property alias promptText: promptField.text
    property bool showPromptList: false
    property var promptList: []
    property bool promptRequired: false
    readonly property bool canAccept: !(promptRequired && promptField.text === "")

    signal accepted
    signal rejected

    function accept() {
        if (!canAccept)
            return
        close()
        accepted()
    }

    function reject() {
        close()
        rejected()
    }

    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowStaysOnTopHint
    // A long path or name wraps rather than widening the dialog past the
    // main window, which would put OK off the screen.
    width: Math.min(column.implicitWidth + 20, applicationWindowId.width)
    height: column.implicitHeight + 10
    x: applicationWindowId.x + (applicationWindowId.width - width) / 2
    y: (applicationWindowId.height - height) / 2
    visible: false

    onVisibleChanged: {
        if (!visible)
            return
        if (prompt)
            promptField.forceActiveFocus()
        else
            okButton.forceActiveFocus()
        requestActivate()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: dialog.accept()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: dialog.reject()
    }

    ColumnLayout {
        id: column
        x: 10
        width: dialog.width - 20
        spacing: 10

        Text {
            id: messageText
            objectName: "messageDialogText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            topPadding: 10
            leftPadding: 10
            text: dialog.text
            wrapMode: Text.Wrap
            font.pointSize: dialog.textSize
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            Layout.preferredWidth: 300
            visible: dialog.showPromptList
            border.width: 1
            border.color: "gray"

            ListView {
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: dialog.promptList
                delegate: TarnText {
                    width: ListView.view.width - 10
                    text: modelData
                    font.pointSize: applicationWindowId.defaultFontSize
                }
                ScrollBar.vertical: ScrollBar {
                    width: 10
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            Layout.preferredWidth: 300
            visible: dialog.prompt
            border.width: 1
            border.color: promptField.activeFocus ? "blue" : "gray"

            TextField {
                id: promptField
                objectName: "messageDialogPromptField"
                anchors.fill: parent
                anchors.margins: 1
                font.pointSize: applicationWindowId.defaultFontSize
                clip: true
                selectByMouse: true
                background: null
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 10
            spacing: 10

            TarnButton {
                id: okButton
                objectName: "messageDialogOkButton"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 48
                text: dialog.okButtonText
                enabled: dialog.canAccept
                onClicked: dialog.accept()
            }
            TarnButton {
                id: closeButton
                objectName: "messageDialogCloseButton"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 48
                visible: dialog.closeButtonVisible
                text: dialog.closeButtonText
                onClicked: dialog.reject()
            }
        }
    }
}
