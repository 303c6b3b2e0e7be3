import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import CustomPlot 1.0
import StringCodes 1.0

// Cursor type and read-outs of one plot, at the plot's top right corner.
Item {
    id: panel

    // The CustomPlotItem served.
    property var plot: null
    // As wide as the read-outs may grow without widening the panel.
    readonly property real typeRowWidth: typeRow.width
    // Room below the cursor-type row.
    readonly property real availableHeight: Math.max(0, (plot ? plot.height : 0) - typeRow.height - 24)
    readonly property bool needsScroll: readouts.height > availableHeight
    readonly property bool spectralDomain: plot !== null && plot.domain === CustomPlotItem.SpectralDomain
    // Object names of the panel's controls start with it, so the two panels
    // of the page stay apart.
    readonly property string namePrefix: spectralDomain ? "spectral" : "delay"
    readonly property var cursor: plot ? plot.cursorProperties : ({})
    readonly property int cursorType: typeCombo.currentIndex >= 0
                                      && typeCombo.currentIndex < entries.length ? entries[typeCombo.currentIndex].type :
                                                                                   CustomPlotItem.NoCursor
    // The delay plot offers the spectral cursor only while the spectral plot
    // is shown; the spectral plot never offers a single cursor.
    readonly property var entries: {
        const none = entry(StringCodes.None, CustomPlotItem.NoCursor)
        const vertical = entry(StringCodes.Vertical, CustomPlotItem.VerticalCursors)
        const horizontal = entry(StringCodes.Horizontal, CustomPlotItem.HorizontalCursors)
        if (spectralDomain)
            return [none, vertical, horizontal]
        const list = [none, entry(StringCodes.Single, CustomPlotItem.SingleCursor), vertical, horizontal]
        if (zefId.displaySpectralPlot)
            list.push(entry(StringCodes.Spectral, CustomPlotItem.SpectralCursor))
        return list
    }

    function entry(code, type) {
        return {
            "text": dictionaryId.getString(code),
            "type": type
        }
    }

    // Read-out texts: positions with the model's length precision in the
    // plot's x unit, levels with two decimals. NaN reads as such.
    function position(value) {
        return Number(value).toFixed(zefId.lengthPrecision) + " " + (plot ? plot.xUnits : "")
    }
    function level(value, units) {
        return Number(value).toFixed(2) + " " + units
    }
    function element(values, i) {
        return values && i < values.length ? values[i] : NaN
    }
    function isReflection(slot) {
        const options = zefId.traceOptions[slot]
        return !options || options.acquisitionType === 0
    }

    // A rebuilt list starts at the spectral cursor while the spectral plot is
    // shown (it marks where the spectrum is taken), else at no cursor.
    function resetCursorType() {
        let index = 0
        for (let i = 0; i < entries.length; ++i) {
            if (zefId.displaySpectralPlot && entries[i].type === CustomPlotItem.SpectralCursor)
                index = i
        }
        typeCombo.model = entries
        typeCombo.currentIndex = index
        if (plot)
            plot.setCursorType(entries[index].type)
    }

    onEntriesChanged: resetCursorType()
    Component.onCompleted: resetCursorType()

    width: Math.max(typeRow.width, readoutArea.width)
    height: typeRow.height + readoutArea.height

    Row {
        id: typeRow
        anchors.right: parent.right
        spacing: 10

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: dictionaryId.getString(StringCodes.CursorType)
            font.pointSize: applicationWindowId.defaultFontSize
        }
        TarnComboBox {
            id: typeCombo
            objectName: panel.namePrefix + "CursorTypeCombo"
            width: 200
            textRole: "text"
            onActivated: {
                if (panel.plot)
                    panel.plot.setCursorType(panel.entries[index].type)
            }
        }
    }

    Flickable {
        id: readoutArea
        objectName: panel.namePrefix + "CursorReadoutArea"
        anchors.top: typeRow.bottom
        anchors.right: parent.right
        // The bar stands beside the values, never over them.
        width: readouts.width + (panel.needsScroll ? scrollBar.width : 0)
        height: Math.min(readouts.height, panel.availableHeight)
        contentWidth: readouts.width
        contentHeight: readouts.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: panel.namePrefix + "CursorScrollBar"
            policy: panel.needsScroll ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: readouts
            objectName: panel.namePrefix + "CursorReadouts"

            SingleCursorDisplay {
                objectName: panel.namePrefix + "SingleCursorPane"
                visible: panel.cursorType === CustomPlotItem.SingleCursor
                plot: panel.plot
                readout: panel
            }
            VerticalCursorDisplay {
                objectName: panel.namePrefix + "VerticalCursorPane"
                visible: panel.cursorType === CustomPlotItem.VerticalCursors
                plot: panel.plot
                readout: panel
                timeDomain: !panel.spectralDomain
            }
            Rectangle {
                id: horizontalPane

                readonly property int y1Type: panel.spectralDomain && panel.cursor ? panel.cursor.spectralCursor_Y1Type : 0
                readonly property int y2Type: panel.spectralDomain && panel.cursor ? panel.cursor.spectralCursor_Y2Type : 0
                readonly property bool y2Active: panel.spectralDomain && y2Type !== 0
                readonly property string yUnits: panel.plot ? panel.plot.yUnits : ""
                readonly property string y1Units: y1Type === 2 ? "ns" : yUnits
                readonly property string y2Units: y2Type === 2 ? "ns" : yUnits

                function axisTitle(type) {
                    if (type === 2)
                        return dictionaryId.getString(StringCodes.GroupDelay) + " (ns)"
                    return dictionaryId.getString(StringCodes.Loss) + " (" + yUnits + ")"
                }

                objectName: panel.namePrefix + "HorizontalCursorPane"
                visible: panel.cursorType === CustomPlotItem.HorizontalCursors
                radius: 5
                color: "aliceblue"
                opacity: 0.9
                width: horizontalColumn.width + 20
                height: horizontalColumn.height + 6

                Column {
                    id: horizontalColumn
                    anchors.centerIn: parent
                    spacing: 4

                    Text {
                        objectName: panel.namePrefix + "HorizontalY1Title"
                        textFormat: Text.PlainText
                        visible: horizontalPane.y2Active
                        text: horizontalPane.axisTitle(horizontalPane.y1Type)
                        font.bold: true
                        font.underline: true
                    }
                    GridLayout {
                        columns: 2
                        columnSpacing: 10
                        rowSpacing: 2

                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Solid)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursor1"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.cursor ? panel.level(panel.cursor.horizontalCursor1_Y, horizontalPane.y1Units) : ""
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Dashes)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursor2"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.cursor ? panel.level(panel.cursor.horizontalCursor2_Y, horizontalPane.y1Units) : ""
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Diff)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursorDiff"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.cursor ? panel.level(panel.cursor.horizontalCursors_diff, horizontalPane.y1Units) : ""
                        }
                    }
                    Text {
                        objectName: panel.namePrefix + "HorizontalY2Title"
                        textFormat: Text.PlainText
                        visible: horizontalPane.y2Active
                        topPadding: 4
                        text: horizontalPane.axisTitle(horizontalPane.y2Type)
                        font.bold: true
                        font.underline: true
                    }
                    GridLayout {
                        objectName: panel.namePrefix + "HorizontalY2Grid"
                        visible: horizontalPane.y2Active
                        columns: 2
                        columnSpacing: 10
                        rowSpacing: 2

                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Solid)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursor1Y2"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.plot ? panel.level(panel.plot.horizontalCursor1_Y2, horizontalPane.y2Units) : ""
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Dashes)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursor2Y2"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.plot ? panel.level(panel.plot.horizontalCursor2_Y2, horizontalPane.y2Units) : ""
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: dictionaryId.getString(StringCodes.Diff)
                        }
                        Text {
                            objectName: panel.namePrefix + "HorizontalCursorDiffY2"
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: panel.plot ? panel.level(panel.plot.horizontalCursors_Y2diff, horizontalPane.y2Units) : ""
                        }
                    }
                }
            }
            Rectangle {
                objectName: panel.namePrefix + "SpectralCursorPane"
                visible: panel.cursorType === CustomPlotItem.SpectralCursor
                radius: 10
                color: "aliceblue"
                opacity: 0.9
                width: spectralRow.width + 20
                height: spectralRow.height + 6

                Row {
                    id: spectralRow
                    anchors.centerIn: parent
                    spacing: 10

                    Text {
                        textFormat: Text.PlainText
                        text: dictionaryId.getString(StringCodes.Cursor)
                        font.bold: true
                    }
                    Text {
                        objectName: panel.namePrefix + "SpectralCursorPosition"
                        textFormat: Text.PlainText
                        text: panel.cursor ? panel.position(panel.cursor.spectralCursor_X) : ""
                    }
                }
            }
        }
    }
}
