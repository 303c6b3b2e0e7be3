import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0

ComboBox {
    id: control

    property color borderColor: "steelblue"
    readonly property bool textElided: displayText !== "" && elision.elidedText !== displayText

    // The text of one model element: an array element's member or a list
    // model's role named by textRole, or the element itself.
    function rowText(modelData, model) {
        if (!textRole)
            return modelData
        return Array.isArray(control.model) ? modelData[textRole] : model[textRole]
    }

    font.pointSize: applicationWindowId.defaultFontSize

    ToolTip.visible: hovered && textElided
    // The rows may be names from files: shown as controller texts are.
    ToolTip.text: ControllerText.text(displayText)
    ToolTip.timeout: 3000

    TextMetrics {
        id: elision
        font: control.font
        text: control.displayText
        elide: Text.ElideRight
        elideWidth: control.width - 40
    }

    delegate: ItemDelegate {
        id: row

        width: control.width
        text: control.rowText(modelData, model)
        font.pointSize: control.font.pointSize
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled

        // Rows may be names from files or the network: never markup.
        contentItem: Text {
            textFormat: Text.PlainText
            text: row.text
            font: row.font
            color: row.highlighted ? row.palette.highlightedText : row.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 5
        text: control.displayText
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 40
        color: "whitesmoke"
        border.width: control.enabled && control.activeFocus ? 2 : 1
        border.color: !control.enabled ? "lightgray" : control.activeFocus ? "blue" : control.borderColor
    }
}
