import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ControllerText 1.0
import StringCodes 1.0

// Read-out of one vertical cursor: its position, then per shown trace the
// amplitude and the losses under it.
Rectangle {
    id: pane

    property var plot: null
    // The cursor panel: its read-out texts.
    property var readout: null
    readonly property var cursor: plot ? plot.cursorProperties : ({})
    readonly property string prefix: readout ? readout.namePrefix : ""
    // A title may take the width of the values under it, or of the panel's
    // cursor-type row above, whichever is wider.
    readonly property real titleRoom: readout ? readout.typeRowWidth - 20 : 0

    // A trace's title row in the read-outs (the vertical pane's too): the glyphs of where it came
    // from, tinted with its colour, and its name in bold. The name keeps within maxWidth, so
    // a long one cannot widen the pane: elided, whole in its tool tip.
    component TraceTitle: Row {
        property int slot: 0
        property string name: ""
        property real maxWidth: Infinity
        readonly property var options: zefId.traceOptions[slot]
        readonly property color tint: zefId.traceColors[slot] || "black"

        spacing: 4
        height: Math.max(20, nameText.implicitHeight)

        TraceIcon {
            objectName: "measurementGlyph"
            visible: options !== undefined && options.isFromInstrument
            image: "images/measurement.png"
            color: tint
            width: 20
            height: 20
        }
        TraceIcon {
            objectName: "fileGlyph"
            visible: options !== undefined && !options.isFromInstrument && !options.isCopied
            image: "images/file.png"
            color: tint
            width: 16
            height: 16
        }
        TraceIcon {
            objectName: "copyGlyph"
            visible: options !== undefined && options.isCopied
            image: "images/copy.png"
            color: tint
            width: 20
            height: 20
        }
        Text {
            id: nameText
            objectName: "traceTitleName"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, maxWidth - x))
            elide: Text.ElideRight
            text: ControllerText.text(name)
            font.bold: true

            HoverHandler {
                id: nameHover
            }
            ToolTip.visible: nameHover.hovered
            ToolTip.delay: applicationWindowId.toolTipDelay
            ToolTip.timeout: applicationWindowId.toolTipTimeOut
            ToolTip.text: text
        }
    }

    radius: 5
    color: "aliceblue"
    opacity: 0.9
    width: content.width + 20
    height: content.height + 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 4

        Row {
            id: header
            spacing: 10

            Text {
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.Cursor)
                font.bold: true
            }
            Text {
                objectName: pane.prefix + "SingleCursorPosition"
                textFormat: Text.PlainText
                text: pane.cursor ? pane.readout.position(pane.cursor.cursor1_X) : ""
            }
        }
        Repeater {
            model: zefId.traceNameList

            Column {
                readonly property bool reflection: pane.readout.isReflection(index)
                readonly property string yUnits: pane.plot ? pane.plot.yUnits : ""

                objectName: pane.prefix + "SingleCursorTrace_" + index
                visible: pane.plot !== null && pane.plot.graphVisible[index] === true && zefId.traceHasData[index] === true
                spacing: 2

                TraceTitle {
                    slot: index
                    name: modelData
                    maxWidth: Math.max(pane.titleRoom, header.width, values.x + values.width)
                }
                GridLayout {
                    id: values
                    x: 10
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 2

                    Text {
                        textFormat: Text.PlainText
                        text: dictionaryId.getString(StringCodes.Amplitude)
                    }
                    Text {
                        objectName: pane.prefix + "SingleCursorAmplitude_" + index
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(pane.readout.element(pane.cursor.cursor1_Y, index), yUnits)
                    }
                    Text {
                        objectName: pane.prefix + "SingleCursorLossLabel_" + index
                        textFormat: Text.PlainText
                        text: dictionaryId.getString(reflection ? StringCodes.RL : StringCodes.IL)
                    }
                    Text {
                        objectName: pane.prefix + "SingleCursorLoss_" + index
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(pane.readout.element(pane.cursor.cursor1_RL, index), yUnits)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: reflection
                        text: dictionaryId.getString(StringCodes.IL)
                    }
                    Text {
                        objectName: pane.prefix + "SingleCursorIL_" + index
                        textFormat: Text.PlainText
                        visible: reflection
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(pane.readout.element(pane.cursor.cursor1_IL, index), yUnits)
                    }
                }
            }
        }
    }
}
