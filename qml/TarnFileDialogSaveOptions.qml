import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import StringCodes 1.0

// The save browser's options: the trace, the files to write, the sections
// of the TSV export and the delay segment, in display units.
ColumnLayout {
    id: saveOptions

    // The measurement's whole length in display units, as text.
    property string lengthDisplay: "0.0000"
    // The slot the operator chose: the combo forgets it whenever the names change.
    property int chosenTraceIndex: 0
    property alias traceIndex: traceCombo.currentIndex
    property alias writeMeasurements: measurementFileBox.checked
    property alias writeTSVDataFile: tsvFileBox.checked
    property alias writeDelayDomainPlot: delayPlotBox.checked
    property alias writeSpectralDomainPlot: spectralPlotBox.checked
    property alias writeEvents: eventsBox.checked
    property alias saveDelaySegment: saveSegmentBox.checked
    property alias delaySegmentStart: segmentStartField.text
    property alias delaySegmentEnd: segmentEndField.text

    spacing: 0

    RowLayout {
        spacing: 10

        Text {
            textFormat: Text.PlainText
            text: dictionaryId.getString(StringCodes.SelectTrace) + ":"
            font.pointSize: applicationWindowId.defaultFontSize
        }
        TraceComboBox {
            id: traceCombo
            objectName: "traceCombo"
            Layout.preferredWidth: 300
            showTraceIcon: zefId.traceHasData[currentIndex] === true
            onActivated: saveOptions.chosenTraceIndex = index
            onModelChanged: Qt.callLater(function () {
                traceCombo.currentIndex = saveOptions.chosenTraceIndex
            })
        }
    }
    CheckBox {
        id: measurementFileBox
        objectName: "measurementFileBox"
        checked: true
        font.pointSize: applicationWindowId.defaultFontSize
        text: dictionaryId.getString(StringCodes.MeasurementFile)
    }
    CheckBox {
        id: tsvFileBox
        objectName: "tsvFileBox"
        checked: true
        font.pointSize: applicationWindowId.defaultFontSize
        text: dictionaryId.getString(StringCodes.TSVDataFile)
    }
    CheckBox {
        id: delayPlotBox
        objectName: "delayPlotBox"
        Layout.leftMargin: 75
        checked: true
        enabled: tsvFileBox.checked
        font.pointSize: applicationWindowId.defaultFontSize
        text: dictionaryId.getString(StringCodes.DelayDomainPlot)
    }
    RowLayout {
        Layout.leftMargin: 150
        spacing: 20

        readonly property string unit: dictionaryId.getString(zefId.displayUnits)

        CheckBox {
            id: saveSegmentBox
            objectName: "saveSegmentBox"
            checked: false
            enabled: delayPlotBox.enabled && delayPlotBox.checked
            font.pointSize: applicationWindowId.defaultFontSize
            text: dictionaryId.getString(StringCodes.SaveSegment)
        }
        Text {
            textFormat: Text.PlainText
            text: dictionaryId.getString(StringCodes.Start) + " (" + parent.unit + ")"
            font.pointSize: applicationWindowId.defaultFontSize
        }
        TarnTextField {
            id: segmentStartField
            objectName: "segmentStartField"
            Layout.preferredWidth: 150
            enabled: saveSegmentBox.enabled
            text: "0"
            validator: DoubleValidator {
                notation: DoubleValidator.ScientificNotation
                bottom: -1
                top: Number(saveOptions.lengthDisplay)
            }
        }
        Text {
            textFormat: Text.PlainText
            text: dictionaryId.getString(StringCodes.End) + " (" + parent.unit + ")"
            font.pointSize: applicationWindowId.defaultFontSize
        }
        TarnTextField {
            id: segmentEndField
            objectName: "segmentEndField"
            Layout.preferredWidth: 150
            enabled: saveSegmentBox.enabled
            text: saveOptions.lengthDisplay
            validator: DoubleValidator {
                notation: DoubleValidator.ScientificNotation
                bottom: segmentStartField.text === "" ? 0 : Number(segmentStartField.text)
                top: Number(saveOptions.lengthDisplay)
            }
        }
    }
    RowLayout {
        Layout.leftMargin: 75
        spacing: 10

        CheckBox {
            id: spectralPlotBox
            objectName: "spectralPlotBox"
            checked: true
            enabled: tsvFileBox.checked
            font.pointSize: applicationWindowId.defaultFontSize
            text: dictionaryId.getString(StringCodes.SpectralDomainPlot)
        }
        CheckBox {
            id: eventsBox
            objectName: "eventsBox"
            checked: true
            enabled: tsvFileBox.checked
            font.pointSize: applicationWindowId.defaultFontSize
            text: dictionaryId.getString(StringCodes.Events)
        }
    }
}
