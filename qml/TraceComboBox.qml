import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0

// Chooses one of the four trace slots: the index is the slot, and a slot
// without a name keeps a hidden row so the indices stay aligned.
TarnComboBox {
    id: control

    property bool showTraceIcon: false

    // Where the slot's trace came from: a copy, a measurement of the
    // instrument, or a file.
    function glyphImage(slot) {
        const options = zefId.traceOptions[slot]
        if (!options)
            return ""
        if (options.isCopied)
            return "images/copy.png"
        return options.isFromInstrument ? "images/measurement.png" : "images/file.png"
    }

    // The file glyph stands 4 px smaller beside the other two.
    function glyphSize(slot, size) {
        return glyphImage(slot) === "images/file.png" ? size - 4 : size
    }

    width: 200
    clip: true
    model: zefId.traceNameList

    delegate: ItemDelegate {
        id: row

        readonly property bool shown: modelData !== ""

        width: control.width
        height: shown ? implicitHeight : 0
        visible: shown
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        text: modelData
        font.pointSize: control.font.pointSize
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal

        contentItem: Row {
            spacing: 5

            TraceIcon {
                visible: row.shown
                image: control.glyphImage(index)
                color: zefId.traceColors[index] || "black"
                width: control.glyphSize(index, 20)
                height: width
            }
            TarnText {
                width: row.availableWidth - 25
                anchors.verticalCenter: parent.verticalCenter
                text: ControllerText.text(row.text)
                font: row.font
            }
        }
    }

    contentItem: Item {
        Row {
            id: closedRow
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 3

            TraceIcon {
                visible: control.showTraceIcon && control.currentIndex >= 0
                image: control.glyphImage(control.currentIndex)
                color: zefId.traceColors[control.currentIndex] || "black"
                width: control.glyphSize(control.currentIndex, 24)
                height: width
            }
            Item {
                width: closedRow.width - 32
                height: closedRow.height
                clip: true

                Text {
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    text: ControllerText.text(control.displayText)
                    font: control.font
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
