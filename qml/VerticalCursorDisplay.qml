import QtQuick 2.15
import QtQuick.Layouts 1.15
import StringCodes 1.0

// Read-out of two vertical cursors: their positions and distance, then per
// shown trace the losses under both; on the spectral plot the values of
// either axis' spectra.
Rectangle {
    id: pane

    property var plot: null
    // The cursor panel: its read-out texts.
    property var readout: null
    property bool timeDomain: true
    readonly property var cursor: plot ? plot.cursorProperties : ({})
    readonly property string prefix: readout ? readout.namePrefix : ""
    readonly property string yUnits: plot ? plot.yUnits : ""
    // As in the single pane: titles as wide as the values or the cursor-type row.
    readonly property real titleRoom: readout ? readout.typeRowWidth - 20 : 0

    radius: 5
    color: "aliceblue"
    opacity: 0.9
    width: content.width + 20
    height: content.height + 6

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 4

        // Shown even without traces, so the pane never collapses.
        GridLayout {
            id: header
            columns: 2
            columnSpacing: 10
            rowSpacing: 2

            Text {
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.Solid)
            }
            Text {
                objectName: pane.prefix + "VerticalCursor1"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                text: pane.cursor ? pane.readout.position(pane.cursor.cursor1_X) : ""
            }
            Text {
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.Dashes)
            }
            Text {
                objectName: pane.prefix + "VerticalCursor2"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                text: pane.cursor ? pane.readout.position(pane.cursor.cursor2_X) : ""
            }
            Text {
                textFormat: Text.PlainText
                text: dictionaryId.getString(StringCodes.Diff)
            }
            Text {
                objectName: pane.prefix + "VerticalCursorDiff"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                text: pane.cursor ? pane.readout.position(pane.cursor.verticalCursors_diff) : ""
            }
        }
        Repeater {
            model: zefId.traceNameList

            Column {
                id: block

                readonly property int slot: index
                readonly property var options: zefId.traceOptions[index]
                readonly property bool reflection: pane.readout.isReflection(index)
                readonly property string lossLabel: dictionaryId.getString(reflection ? StringCodes.RL : StringCodes.IL)
                readonly property bool shownOnPlot: pane.timeDomain ? pane.plot !== null && pane.plot.graphVisible[index] === true :
                                                                      options !== undefined && (options.spectralShowLoss
                                                                                                || options.spectralShowGroupDelay)

                function value(values) {
                    return pane.readout.element(values, index)
                }

                objectName: pane.prefix + "VerticalCursorTrace_" + index
                visible: zefId.traceHasData[index] === true && shownOnPlot
                spacing: 2

                SingleCursorDisplay.TraceTitle {
                    slot: index
                    name: modelData
                    maxWidth: Math.max(pane.titleRoom, header.width,
                                       pane.timeDomain ? delayValues.x + delayValues.width :
                                                         spectralValues.x + spectralValues.width)
                }
                GridLayout {
                    id: delayValues
                    x: 10
                    visible: pane.timeDomain
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 2

                    Text {
                        textFormat: Text.PlainText
                        text: block.lossLabel
                    }
                    Text {
                        objectName: pane.prefix + "VerticalCursorLoss1_" + index
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(block.value(pane.cursor.cursor1_RL), pane.yUnits)
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: block.lossLabel
                    }
                    Text {
                        objectName: pane.prefix + "VerticalCursorLoss2_" + index
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(block.value(pane.cursor.cursor2_RL), pane.yUnits)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: block.reflection
                        text: dictionaryId.getString(StringCodes.IL)
                    }
                    Text {
                        objectName: pane.prefix + "VerticalCursorIL_" + index
                        textFormat: Text.PlainText
                        visible: block.reflection
                        Layout.alignment: Qt.AlignRight
                        text: pane.readout.level(block.value(pane.cursor.verticalCursors_IL), pane.yUnits)
                    }
                }
                Row {
                    id: spectralValues
                    x: 10
                    visible: !pane.timeDomain
                    spacing: 12

                    Repeater {
                        // One grid per axis, Y1 then Y2.
                        model: 2

                        GridLayout {
                            id: axisGrid

                            readonly property bool y1: index === 0
                            readonly property int type: pane.cursor ? (y1 ? pane.cursor.spectralCursor_Y1Type :
                                                                            pane.cursor.spectralCursor_Y2Type) : 0
                            readonly property bool contributes: block.options !== undefined && ((type === 1
                                                                                                   && block.options.spectralShowLoss)
                                                                                                  || (type === 2
                                                                                                      && block.options.spectralShowGroupDelay))
                            readonly property string label: type === 2 ? dictionaryId.getString(StringCodes.GD) : block.lossLabel
                            readonly property string units: type === 2 ? "ns" : pane.yUnits
                            readonly property string name: pane.prefix + "SpectralCursor" + (y1 ? "Y1" : "Y2") + "_" + block.slot

                            objectName: name
                            visible: contributes && type !== 0
                            columns: 2
                            columnSpacing: 10
                            rowSpacing: 2

                            Text {
                                textFormat: Text.PlainText
                                text: axisGrid.label
                            }
                            Text {
                                objectName: axisGrid.name + "_1"
                                textFormat: Text.PlainText
                                Layout.alignment: Qt.AlignRight
                                text: pane.readout.level(block.value(axisGrid.y1 ? pane.cursor.spectralCursor1_Y1 :
                                                                                   pane.cursor.spectralCursor1_Y2), axisGrid.units)
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: axisGrid.label
                            }
                            Text {
                                objectName: axisGrid.name + "_2"
                                textFormat: Text.PlainText
                                Layout.alignment: Qt.AlignRight
                                text: pane.readout.level(block.value(axisGrid.y1 ? pane.cursor.spectralCursor2_Y1 :
                                                                                   pane.cursor.spectralCursor2_Y2), axisGrid.units)
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: axisGrid.type === 1 && block.reflection
                                text: dictionaryId.getString(StringCodes.IL)
                            }
                            Text {
                                objectName: axisGrid.name + "_Diff"
                                textFormat: Text.PlainText
                                visible: axisGrid.type === 1 && block.reflection
                                Layout.alignment: Qt.AlignRight
                                text: pane.readout.level(block.value(axisGrid.y1 ? pane.cursor.spectralCursorDiff_Y1 :
                                                                                   pane.cursor.spectralCursorDiff_Y2),
                                                         axisGrid.units)
                            }
                        }
                    }
                }
            }
        }
    }
}
