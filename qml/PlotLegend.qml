import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import AcquisitionTypeEnums 1.0
import ControllerText 1.0
import StringCodes 1.0

// Legend of the delay-domain plot: one row per trace slot to show, recolour,
// copy, clear and re-process it, and the events and spectral plot boxes.
Item {
    id: legend

    property var plot: null
    property var spectralPlot: null
    // The summary popup that is open, if any.
    property var currentSettingsToolTip: null
    // The box's widest extent; names are elided to keep within it.
    property real maxWidth: Infinity
    // What a row leaves its name: the box less the grid's margins and the
    // swatch and button columns.
    readonly property real labelMaxWidth: maxWidth - grid.leftPadding - grid.rightPadding - 4 * (28 + grid.columnSpacing)

    readonly property string unitText: dictionaryId.getString(zefId.displayUnits)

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
    // A chosen colour reaches the model and the plots as "#rrggbb".
    function hexColor(c) {
        return Qt.rgba(c.r, c.g, c.b, 1).toString()
    }
    function openColorDialog(slot) {
        colorDialog.slot = slot
        colorDialog.color = zefId.traceColors[slot]
        colorDialog.open()
    }

    width: box.width
    height: box.height

    // A round icon button, lit on hover, ringed in the accent colour.
    component LegendIconButton: RoundButton {
        id: iconButton
        property alias source: iconImage.source

        width: 28
        height: 28
        padding: 0
        opacity: hovered ? 1 : applicationWindowId.hoverOpacity
        ToolTip.visible: hovered
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        ToolTip.text: text
        display: AbstractButton.IconOnly
        contentItem: Item {
            Image {
                id: iconImage
                anchors.centerIn: parent
                width: 20
                height: 20
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }
        }
        background: Rectangle {
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: iconButton.enabled ? "#003A70" : "lightgray"
        }
    }

    // Hides the legend's box and shows it again; the spectral legend uses
    // the same pair.
    component LegendHideButtons: Item {
        id: hideButtons

        property Item box: null
        property string namePrefix: ""

        function toggle() {
            box.visible = !box.visible
            collapseButton.visible = box.visible
            expandButton.visible = !box.visible
        }

        ToolButton {
            id: collapseButton
            objectName: hideButtons.namePrefix + "HideButton"
            x: hideButtons.box.x + hideButtons.box.width - 20
            y: hideButtons.box.y - 25
            width: 30
            height: 30
            // The image takes 25 by 25.
            padding: 2.5
            opacity: hovered ? 1 : applicationWindowId.hoverOpacity
            contentItem: Image {
                source: "./images/leftArrow.png"
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }
            ToolTip.visible: hovered
            ToolTip.delay: 300
            ToolTip.timeout: 2000
            ToolTip.text: dictionaryId.getString(StringCodes.HidePlotLegend)
            onClicked: hideButtons.toggle()
        }
        ToolButton {
            id: expandButton
            objectName: hideButtons.namePrefix + "ShowButton"
            x: hideButtons.box.x
            y: hideButtons.box.y - 30
            width: 30
            height: 30
            // The image takes 25 by 25.
            padding: 2.5
            opacity: hovered ? 1 : applicationWindowId.hoverOpacity
            visible: false
            contentItem: Image {
                source: "./images/rightArrow.png"
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }
            ToolTip.visible: hovered
            ToolTip.delay: 300
            ToolTip.timeout: 2000
            ToolTip.text: dictionaryId.getString(StringCodes.ShowPlotLegend)
            onClicked: hideButtons.toggle()
        }
    }

    Rectangle {
        id: box
        objectName: "plotLegendBox"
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
                objectName: "plotLegendGrid"
                rows: zefId.maxTraces
                flow: Grid.TopToBottom
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                columnSpacing: 6
                rowSpacing: 4
                enabled: !applicationWindowId.measuringContinuous

                Repeater {
                    model: zefId.maxTraces
                    PlotLegendTraceLabel {
                        objectName: "plotLegendTraceLabel" + index
                        graphNumber: index
                        traceName: zefId.traceNameList[index] || ""
                        plotColor: zefId.traceColors[index] || "transparent"
                        displayGraph: legend.hasData(index)
                        acquisition: legend.options(index) ? legend.options(index).isFromInstrument : false
                        isCopied: legend.options(index) ? legend.options(index).isCopied : false
                        plot: legend.plot
                        maxWidth: legend.labelMaxWidth
                        enabled: legend.hasData(index)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    AbstractButton {
                        id: swatch
                        objectName: "legendColorSwatch" + index

                        readonly property color fill: legend.hasData(index) ? (zefId.traceColors[index] || "transparent") : "lightgray"

                        width: 28
                        height: 28
                        enabled: legend.hasData(index)
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000
                        ToolTip.text: dictionaryId.getString(StringCodes.ChangeColorOfThePlot)
                        background: Rectangle {
                            color: swatch.fill
                            border.width: 1
                            border.color: legend.hasData(index) ? "black" : "lightgray"
                        }
                        onClicked: legend.openColorDialog(index)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    LegendIconButton {
                        objectName: "legendCopyButton" + index
                        text: dictionaryId.getString(StringCodes.Copy)
                        source: "qrc:/images/copy.png"
                        enabled: legend.hasData(index)
                        onClicked: zefId.copyOFDR(index)
                    }
                }
                Repeater {
                    model: zefId.maxTraces
                    LegendIconButton {
                        objectName: "legendClearButton" + index
                        text: dictionaryId.getString(StringCodes.ClearPlot)
                        source: "qrc:/images/clear.png"
                        // The live instrument trace is never cleared here.
                        enabled: legend.hasData(index) && legend.options(index) !== undefined
                                 && (!legend.options(index).isFromInstrument || legend.options(index).isCopied)
                        onClicked: zefId.clearOfdrData(index)
                    }
                }
                Repeater {
                    id: settingsButtons
                    model: zefId.maxTraces
                    LegendIconButton {
                        id: settingsButton
                        objectName: "legendSettingsButton" + index
                        source: "qrc:/images/gear.png"
                        enabled: legend.hasData(index)
                        ToolTip.visible: false
                        onClicked: traceSettings.show()
                        onHoveredChanged: {
                            if (!hovered || summary.opened)
                                return
                            if (legend.currentSettingsToolTip && legend.currentSettingsToolTip !== summary)
                                legend.currentSettingsToolTip.close()
                            legend.currentSettingsToolTip = summary
                            summary.open()
                        }

                        TraceSettings {
                            id: traceSettings
                            objectName: "traceSettingsDialog" + index
                            traceIndex: index
                            acquistionRangeList: applicationWindowId.acquisitionRangeList
                        }

                        Popup {
                            id: summary
                            objectName: "legendSummaryPopup" + index
                            x: box.x + 28 + 12
                            y: box.y + 5
                            modal: false
                            closePolicy: Popup.CloseOnPressOutside
                            background: Rectangle {
                                color: "aliceblue"
                                opacity: 0.9
                                border.width: 1
                            }

                            Column {
                                spacing: 4

                                Item {
                                    width: titleRow.width + 50
                                    height: 32

                                    Row {
                                        id: titleRow
                                        anchors.centerIn: parent
                                        spacing: 5

                                        TraceIcon {
                                            visible: legend.hasData(index)
                                            image: legend.glyphSource(index)
                                            color: zefId.traceColors[index] || "black"
                                            width: image.toString().endsWith("file.png") ? 20 : 24
                                            height: width
                                        }
                                        Text {
                                            objectName: "legendSummaryName" + index
                                            textFormat: Text.PlainText
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: ControllerText.text(zefId.traceNameList[index] || "")
                                            font.bold: true
                                            font.pointSize: applicationWindowId.defaultFontSize
                                        }
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: dictionaryId.getString(StringCodes.AcquisitionSettings) + ": "
                                    font.bold: true
                                    font.pointSize: applicationWindowId.defaultFontSize
                                }
                                Grid {
                                    columns: 2
                                    columnSpacing: 6

                                    Text {
                                        textFormat: Text.PlainText
                                        text: dictionaryId.getString(StringCodes.Type) + ": "
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                    Text {
                                        objectName: "legendSummaryType" + index
                                        textFormat: Text.PlainText
                                        text: {
                                            const o = legend.options(index)
                                            const reflection = o !== undefined && o.acquisitionType
                                                             === AcquisitionTypeEnums.ReflectionMeasurement
                                            return dictionaryId.getString(reflection ? StringCodes.Reflection : StringCodes.Transmission)
                                        }
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: dictionaryId.getString(StringCodes.Range) + ": "
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: traceSettings.acquisitionRange + " " + legend.unitText
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: dictionaryId.getString(StringCodes.Focus) + ":"
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: traceSettings.acquisitionFocusInDisplayUnits + " " + legend.unitText
                                        font.pointSize: applicationWindowId.defaultFontSize
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Bound to the box, the rule would hold the box at any width it
            // ever had: it spans what the other rows need.
            Rectangle {
                width: Math.max(grid.width, eventsCheckBox.x + eventsCheckBox.width,
                                spectralPlotCheckBox.x + spectralPlotCheckBox.width)
                height: 1
                color: "black"
            }

            CheckBox {
                id: eventsCheckBox
                objectName: "eventsCheckBox"
                x: 13
                text: dictionaryId.getString(StringCodes.Events)
                font.pointSize: applicationWindowId.defaultFontSize
                enabled: zefId.hasLoadedTraces
                onEnabledChanged: {
                    if (!enabled)
                        checked = false
                }
                onCheckedChanged: zefId.showEvents = checked
                Component.onCompleted: checked = zefId.showEvents
            }
            CheckBox {
                id: spectralPlotCheckBox
                objectName: "spectralPlotCheckBox"
                x: 13
                text: dictionaryId.getString(StringCodes.SpectralPlot)
                font.pointSize: applicationWindowId.defaultFontSize
                checked: zefId.displaySpectralPlot
                onToggled: zefId.displaySpectralPlot = checked
            }
        }
    }

    ColorDialog {
        id: colorDialog
        objectName: "plotLegendColorDialog"

        property int slot: 0

        modality: Qt.WindowModal
        showAlphaChannel: false
        onAccepted: {
            const hex = legend.hexColor(color)
            zefId.setTraceColor(slot, hex)
            if (legend.plot)
                legend.plot.setGraphColor(slot, hex)
            if (legend.spectralPlot)
                legend.spectralPlot.setGraphColor(slot, hex)
        }
    }

    LegendHideButtons {
        namePrefix: "plotLegend"
        box: box
    }
}
