import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import AcquisitionTypeEnums 1.0
import StringCodes 1.0

// Legend of the spectral plot: what each trace shows there and its two
// colours. Rows of empty slots take no room.
Item {
    id: legend

    property var mainPlot: null
    property var spectralPlot: null

    readonly property int shownRows: {
        let count = 0
        for (let i = 0; i < zefId.maxTraces; ++i)
            count += zefId.traceHasData[i] === true ? 1 : 0
        return count
    }

    function hasData(slot) {
        return zefId.traceHasData[slot] === true
    }
    function options(slot) {
        return zefId.traceOptions[slot]
    }
    function glyphSource(slot) {
        const o = options(slot)
        if (!o)
            return ""
        return o.isCopied ? "images/copy.png" : o.isFromInstrument ? "images/measurement.png" : "images/file.png"
    }
    function openColorDialog(slot, secondary) {
        colorDialog.slot = slot
        colorDialog.secondary = secondary
        colorDialog.color = secondary ? zefId.secondaryTraceColors[slot] : zefId.traceColors[slot]
        colorDialog.open()
    }

    width: box.width
    height: box.height

    component Swatch: AbstractButton {
        id: swatch
        property color fill: "transparent"

        width: 28
        height: 28
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        background: Rectangle {
            color: swatch.fill
            border.width: 1
            border.color: "black"
        }
    }

    Rectangle {
        id: box
        objectName: "spectralLegendBox"
        color: "aliceblue"
        opacity: 0.9
        border.color: "black"
        width: content.width
        height: content.height

        Column {
            id: content
            spacing: 4
            bottomPadding: 4

            Grid {
                id: grid
                objectName: "spectralLegendGrid"
                // Filled column by column over the rows that have data, so
                // hidden cells leave no gaps.
                rows: Math.max(1, legend.shownRows)
                flow: Grid.TopToBottom
                columnSpacing: 8
                rowSpacing: 4
                padding: 10
                enabled: !applicationWindowId.measuringContinuous

                Repeater {
                    model: zefId.maxTraces
                    Item {
                        width: 28
                        height: 28
                        visible: legend.hasData(index)

                        TraceIcon {
                            objectName: "spectralLegendIcon" + index
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: legend.hasData(index)
                            image: legend.glyphSource(index)
                            color: zefId.traceColors[index] || "black"
                            width: image.toString().endsWith("file.png") ? 20 : 24
                            height: width
                        }
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    CheckBox {
                        objectName: "spectralLossCheckBox" + index
                        visible: legend.hasData(index)
                        text: {
                            const o = legend.options(index)
                            const reflection = o !== undefined && o.acquisitionType
                                             === AcquisitionTypeEnums.ReflectionMeasurement
                            return dictionaryId.getString(reflection ? StringCodes.ReturnLoss : StringCodes.InsertionLoss)
                        }
                        font.pointSize: applicationWindowId.defaultFontSize
                        checked: legend.options(index) ? legend.options(index).spectralShowLoss : false
                        onToggled: zefId.setSpectralShowLoss(index, checked)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    Swatch {
                        objectName: "spectralColorSwatch" + index
                        visible: legend.hasData(index)
                        fill: zefId.traceColors[index] || "transparent"
                        ToolTip.text: dictionaryId.getString(StringCodes.ChangeColorOfThePlot)
                        onClicked: legend.openColorDialog(index, false)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    CheckBox {
                        objectName: "spectralGroupDelayCheckBox" + index
                        visible: legend.hasData(index)
                        text: dictionaryId.getString(StringCodes.GroupDelay)
                        font.pointSize: applicationWindowId.defaultFontSize
                        checked: legend.options(index) ? legend.options(index).spectralShowGroupDelay : false
                        onToggled: zefId.setSpectralShowGroupDelay(index, checked)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    Swatch {
                        objectName: "spectralSecondarySwatch" + index
                        visible: legend.hasData(index)
                        fill: zefId.secondaryTraceColors[index] || "transparent"
                        ToolTip.text: dictionaryId.getString(StringCodes.SecondaryColorTooltip)
                        onClicked: legend.openColorDialog(index, true)
                    }
                }
            }

            Rectangle {
                width: box.width
                height: 1
                color: "black"
            }

            CheckBox {
                objectName: "showGasCellLinesCheckBox"
                x: 13
                text: dictionaryId.getString(StringCodes.ShowGasCellLines)
                font.pointSize: applicationWindowId.defaultFontSize
                visible: showGasCellLinesEnabled
                checked: false
                onCheckedChanged: {
                    if (legend.spectralPlot)
                        legend.spectralPlot.showGasCellLines = checked
                }
            }
        }
    }

    ColorDialog {
        id: colorDialog
        objectName: "spectralLegendColorDialog"

        property int slot: 0
        property bool secondary: false

        modality: Qt.WindowModal
        showAlphaChannel: false
        onAccepted: {
            const hex = Qt.rgba(color.r, color.g, color.b, 1).toString()
            if (secondary) {
                // Marked as the user's choice: later primary colours leave it.
                zefId.setSecondaryTraceColor(slot, hex, true)
                if (legend.spectralPlot)
                    legend.spectralPlot.setSecondaryGraphColor(slot, hex)
                return
            }
            zefId.setTraceColor(slot, hex)
            if (legend.mainPlot)
                legend.mainPlot.setGraphColor(slot, hex)
            if (legend.spectralPlot)
                legend.spectralPlot.setGraphColor(slot, hex)
        }
    }

    PlotLegend.LegendHideButtons {
        namePrefix: "spectralLegend"
        box: box
    }
}
