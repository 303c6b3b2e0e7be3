import QtQuick 2.15
import QtQuick.Controls 2.15

Button {
    id: control

    // The full text as tooltip, only where the button cuts it off.
    readonly property bool textElided: text !== "" && elision.elidedText !== text

    width: 150
    font.pointSize: 14

    ToolTip.visible: hovered && textElided
    ToolTip.text: text
    ToolTip.timeout: 3000

    TextMetrics {
        id: elision
        font: control.font
        text: control.text
        elide: Text.ElideRight
        elideWidth: control.width
    }

    background: Rectangle {
        implicitWidth: control.width
        implicitHeight: 40
        border.color: control.enabled ? "steelblue" : "lightgray"
        color: control.pressed ? "lightblue" : "whitesmoke"
    }
}
