import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ControllerText 1.0
import StringCodes 1.0

// Settings of one trace slot: acquisition summary, processing parameters and
// event options. The live trace's settings belong to the controller, which
// stores them and pushes them back; a file or copied trace is changed here
// and processed again.
Window {
    id: traceSettingsId

    property int traceIndex: 0
    property var acquistionRangeList: []
    property double acquisitionRange: 0
    property double acquisitionFocusInDisplayUnits: 0
    property int nominalDelayNs: isMeasured ? zefIntfId.nominalDelay_ns : slotValue("acquisitionLength_ns", 0)
    property var mainMeasurementLengths: applicationWindowId.measurementLengths
    property double focusLengthFromInstrument: zefIntfId.focusLength_ns
    property int displayUnits: zefId.displayUnits
    property bool isMeasured: slotValue("isFromInstrument", false) && !isCopied
    property bool isCopied: slotValue("isCopied", false)
    property bool isFromFile: !isMeasured && !isCopied
    property var gaussianFilter: zefIntfId.gaussianFilter
    property var eventOptions: zefIntfId.eventOptions

    // The unit the location fields were loaded in: they keep their numbers
    // until the dialog opens again, so they are read back in that unit.
    property int fieldUnits: displayUnits
    // The slot's options as the fields were loaded from them.
    property var loadedOptions: ({})

    readonly property string unitText: dictionaryId.getString(displayUnits)
    readonly property string fieldUnitText: dictionaryId.getString(fieldUnits)
    readonly property string traceName: zefId.traceNameList[traceIndex] !== undefined
                                        ? zefId.traceNameList[traceIndex] : ""

    signal sig_setPortandEventSettings(double groupIndex, bool applyGaussianFilter, double gaussianFilterWidth_ns,
                                       double minEventLocation_ns, double maxEventLocation_ns, double rlThreshold,
                                       double ilThreshold)

    function slotOptions() {
        return zefId.traceOptions[traceIndex]
    }

    function slotValue(name, fallback) {
        var options = zefId.traceOptions[traceIndex]
        return options !== undefined ? options[name] : fallback
    }

    function fixed4(value) {
        return Number(value).toFixed(4)
    }

    function threshold(value) {
        return String(Math.round(value * 100000) / 100000)
    }

    function loadFields() {
        var options = slotOptions()
        if (options === undefined)
            return
        fieldUnits = zefId.displayUnits
        loadedOptions = options
        groupIndexField.text = fixed4(options.groupIndex)
        gaussianFilterBox.checked = options.applyGaussianFilter
        filterWidthCombo.currentIndex = zefId.getMatchingFilterWidthIndex(traceIndex)
        filterWidthCombo.keptIndex = filterWidthCombo.currentIndex
        minLocationField.text = fixed4(zefId.internalNsToDisplay(traceIndex, options.minEventLocation_ns,
                                                                 fieldUnits))
        maxLocationField.text = fixed4(zefId.internalNsToDisplay(traceIndex, options.maxEventLocation_ns,
                                                                 fieldUnits))
        rlThresholdField.text = threshold(options.rlThreshold_db)
        ilThresholdField.text = threshold(options.ilThreshold_db)
        var fields = [groupIndexField, minLocationField, maxLocationField, rlThresholdField, ilThresholdField]
        for (var i = 0; i < fields.length; ++i)
            fields[i].loadedText = fields[i].text
    }

    // A field still showing the rounded text it was loaded with gives back
    // the stored value: read back, the text would miss it.
    function fieldValue(field, stored, typed) {
        return field.text === field.loadedText && stored !== undefined ? stored : typed
    }

    function indexOfLength(lengths, text) {
        if (lengths === undefined || lengths === null)
            return -1
        for (var i = 0; i < lengths.length; ++i) {
            if (String(lengths[i]) === text)
                return i
        }
        return -1
    }

    function updateAcquisitionSettings() {
        var options = slotOptions()
        if (options === undefined)
            return
        var focus
        if (isMeasured) {
            var position = indexOfLength(mainMeasurementLengths, String(nominalDelayNs))
            if (position < 0 || acquistionRangeList === undefined || position >= acquistionRangeList.length)
                return
            acquisitionRange = acquistionRangeList[position]
            focus = focusLengthFromInstrument
        } else {
            var range = applicationWindowId.getAcquisitionRangeInDisplayUnits(options.acquisitionLength_ns,
                                                                              options.acquisitionType)
            if (range === 0)
                return
            acquisitionRange = range
            focus = options.focusLength_ns
        }
        acquisitionFocusInDisplayUnits = Number(fixed4(zefId.internalNsToDisplay(traceIndex, focus,
                                                                                 zefId.displayUnits)))
    }

    function submit() {
        var loaded = loadedOptions
        var minimum_ns = fieldValue(minLocationField, loaded.minEventLocation_ns,
                                    zefId.displayToInternalNs(traceIndex, Number(minLocationField.text), fieldUnits))
        var maximum_ns = fieldValue(maxLocationField, loaded.maxEventLocation_ns,
                                    zefId.displayToInternalNs(traceIndex, Number(maxLocationField.text), fieldUnits))
        var groupIndex = fieldValue(groupIndexField, loaded.groupIndex, Number(groupIndexField.text))
        var rlThreshold = fieldValue(rlThresholdField, loaded.rlThreshold_db, Number(rlThresholdField.text))
        var ilThreshold = fieldValue(ilThresholdField, loaded.ilThreshold_db, Number(ilThresholdField.text))
        var ticked = gaussianFilterBox.checked
        // The filter acts at once, even on the live trace, whose other
        // settings wait for the controller to push them back. The width goes
        // as the model stored it, in ns. With no preset to show (a
        // controller that offers none) the slot keeps its width.
        var width = filterWidthCombo.currentIndex >= 0
                ? Number(filterWidthCombo.currentText)
                : zefId.convertUnits(traceIndex, slotValue("gaussianFilterWidth_ns", 0) / 10, StringCodes.Unit_m,
                                     zefId.displayUnits)
        zefId.applyGaussianFilter(traceIndex, ticked, width)
        if (isMeasured) {
            sig_setPortandEventSettings(groupIndex, ticked, slotValue("gaussianFilterWidth_ns", 0), minimum_ns,
                                        maximum_ns, rlThreshold, ilThreshold)
        } else {
            zefId.setEventLocations(traceIndex, minimum_ns, maximum_ns)
            zefId.setRlIlThreshold(traceIndex, rlThreshold, ilThreshold)
            zefId.updateGroupIndex(traceIndex, groupIndex)
            zefId.refreshTrace(traceIndex)
        }
        close()
    }

    objectName: "traceSettings" + traceIndex
    title: dictionaryId.getString(StringCodes.TraceSettings)
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: false
    width: Math.max(contentColumn.width, buttonRow.width) + 30
    height: contentColumn.height + buttonRow.height + 30

    onVisibleChanged: {
        if (visible) {
            loadFields()
            updateAcquisitionSettings()
        }
    }
    onAcquistionRangeListChanged: updateAcquisitionSettings()
    onNominalDelayNsChanged: updateAcquisitionSettings()
    onMainMeasurementLengthsChanged: updateAcquisitionSettings()
    onFocusLengthFromInstrumentChanged: updateAcquisitionSettings()
    onDisplayUnitsChanged: updateAcquisitionSettings()
    onIsMeasuredChanged: updateAcquisitionSettings()
    onIsCopiedChanged: updateAcquisitionSettings()
    onIsFromFileChanged: updateAcquisitionSettings()

    // The controller's settings are the authority for the instrument's slot,
    // whichever slot this dialog edits.
    onGaussianFilterChanged: {
        if (serverConnected)
            zefId.applyGaussianFilter(gaussianFilter)
    }
    onEventOptionsChanged: {
        if (serverConnected)
            zefId.setEventOptions(0, eventOptions)
    }

    Component.onCompleted: {
        sig_setPortandEventSettings.connect(zefIntfId.slot_setPortandEventSettings)
        updateAcquisitionSettings()
    }

    Column {
        id: contentColumn

        spacing: 10
        focus: true

        Keys.onReturnPressed: {
            contentColumn.forceActiveFocus()
            traceSettingsId.submit()
        }
        Keys.onEnterPressed: {
            contentColumn.forceActiveFocus()
            traceSettingsId.submit()
        }
        Keys.onEscapePressed: traceSettingsId.close()

        Item {
            width: 1
            height: 10
        }

        Item {
            width: headerRow.width + 30
            height: 50

            Row {
                id: headerRow

                x: 30
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                visible: traceSettingsId.traceName !== ""

                TraceIcon {
                    id: headerIcon

                    visible: true
                    width: traceSettingsId.isFromFile ? 20 : 24
                    height: width
                    image: traceSettingsId.isCopied ? "qrc:/images/copy.png" : traceSettingsId.isMeasured
                                                      ? "qrc:/images/measurement.png" : "qrc:/images/file.png"
                    color: zefId.traceColors[traceSettingsId.traceIndex] !== undefined
                           ? zefId.traceColors[traceSettingsId.traceIndex] : "black"
                }
                Text {
                    objectName: "traceSettings" + traceSettingsId.traceIndex + "Name"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    // A long name would widen the dialog past the main
                    // window: it is cut there, and shown whole on hover.
                    width: Math.min(implicitWidth, Math.max(0, applicationWindowId.width - 60 - headerRow.spacing
                                                                - headerIcon.width))
                    elide: Text.ElideRight
                    // A name from a file may carry bidirectional controls:
                    // shown as controller texts are.
                    text: ControllerText.text(traceSettingsId.traceName)
                    font.pointSize: applicationWindowId.defaultFontSize
                    font.bold: true

                    HoverHandler {
                        id: nameHover
                    }
                    ToolTip.visible: nameHover.hovered && truncated
                    ToolTip.delay: applicationWindowId.toolTipDelay
                    ToolTip.timeout: applicationWindowId.toolTipTimeOut
                    ToolTip.text: text
                }
            }
        }

        Grid {
            columns: 2
            columnSpacing: 10
            rowSpacing: 10
            leftPadding: 10
            topPadding: 10

            GroupBox {
                id: acquisitionGroup

                label: Label {
                    text: dictionaryId.getString(StringCodes.AcquisitionSettings)
                    font.bold: true
                    font.underline: true
                }

                Grid {
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 4

                    TarnText {
                        text: dictionaryId.getString(StringCodes.Type) + ": "
                    }
                    TarnText {
                        objectName: "traceSettings" + traceSettingsId.traceIndex + "Type"
                        text: dictionaryId.getString(traceSettingsId.slotValue("acquisitionType", 0) === 0
                                                     ? StringCodes.Reflection : StringCodes.Transmission)
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.Range) + ": "
                    }
                    TarnText {
                        objectName: "traceSettings" + traceSettingsId.traceIndex + "Range"
                        text: traceSettingsId.acquisitionRange + " " + traceSettingsId.unitText
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.Focus) + ":"
                    }
                    TarnText {
                        objectName: "traceSettings" + traceSettingsId.traceIndex + "Focus"
                        text: traceSettingsId.acquisitionFocusInDisplayUnits + " " + traceSettingsId.unitText
                    }
                }
            }

            Item {
                width: 1
                height: 1
            }

            GroupBox {
                height: eventGroup.height

                label: Label {
                    text: dictionaryId.getString(StringCodes.ProcessingParameters)
                    font.bold: true
                    font.underline: true
                }

                GridLayout {
                    columns: 2
                    columnSpacing: 10

                    TarnText {
                        text: dictionaryId.getString(StringCodes.GroupIndex)
                    }
                    TarnNumericTextField {
                        id: groupIndexField

                        property string loadedText

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "GroupIndex"
                        Layout.preferredWidth: 150
                        min: 1.0
                        max: 4.0
                    }
                    Rectangle {
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        height: 1
                        color: "lightgrey"
                    }
                    CheckBox {
                        id: gaussianFilterBox

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "GaussianFilter"
                        Layout.columnSpan: 2
                        text: dictionaryId.getString(StringCodes.GaussianFilter)
                        font.pointSize: applicationWindowId.defaultFontSize
                        font.bold: false
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.FilterWidth) + " (" + traceSettingsId.unitText
                              + ")"
                    }
                    TarnComboBox {
                        id: filterWidthCombo

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "FilterWidth"
                        Layout.preferredWidth: 150
                        model: zefId.gaussianFilterWidths_display
                        enabled: gaussianFilterBox.checked
                        currentIndex: zefId.getMatchingFilterWidthIndex(traceSettingsId.traceIndex)

                        // A new unit rebuilds the list, which would put the
                        // box back on its first entry: the same preset stays.
                        property int keptIndex: -1

                        onActivated: keptIndex = index
                        onModelChanged: {
                            if (keptIndex >= 0)
                                currentIndex = keptIndex
                        }
                    }
                }
            }

            GroupBox {
                id: eventGroup

                label: Label {
                    text: dictionaryId.getString(StringCodes.EventOptions)
                    font.bold: true
                    font.underline: true
                }

                // The ranges only refuse a sign they exclude: any other
                // number may be typed, and submit() reads what stands.
                GridLayout {
                    columns: 2
                    columnSpacing: 10

                    TarnText {
                        text: dictionaryId.getString(StringCodes.MinLocation) + " (" + traceSettingsId.fieldUnitText
                              + ")"
                    }
                    TarnTextField {
                        id: minLocationField

                        property string loadedText

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "MinLocation"
                        Layout.preferredWidth: 150
                        validator: DoubleValidator {
                            notation: DoubleValidator.ScientificNotation
                            locale: "C"
                            bottom: zefId.convertUnits(traceSettingsId.traceIndex, -1, StringCodes.Unit_m,
                                                       traceSettingsId.fieldUnits)
                            top: maxLocationValidator.top
                        }
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.MaxLocation) + " (" + traceSettingsId.fieldUnitText
                              + ")"
                    }
                    TarnTextField {
                        id: maxLocationField

                        property string loadedText

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "MaxLocation"
                        Layout.preferredWidth: 150
                        validator: DoubleValidator {
                            id: maxLocationValidator

                            notation: DoubleValidator.ScientificNotation
                            locale: "C"
                            bottom: 0
                            top: zefId.internalNsToDisplay(traceSettingsId.traceIndex,
                                                           zefId.measurementSettings.maxLength_ns,
                                                           traceSettingsId.fieldUnits)
                        }
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.RLThreshold) + " (" + dictionaryId.getString(
                                  StringCodes.Unit_dB) + ")"
                    }
                    TarnTextField {
                        id: rlThresholdField

                        property string loadedText

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "RlThreshold"
                        Layout.preferredWidth: 150
                        validator: DoubleValidator {
                            notation: DoubleValidator.ScientificNotation
                            locale: "C"
                            bottom: 1
                            top: 20
                        }
                    }
                    TarnText {
                        text: dictionaryId.getString(StringCodes.ILThreshold) + " (dB)"
                    }
                    TarnTextField {
                        id: ilThresholdField

                        property string loadedText

                        objectName: "traceSettings" + traceSettingsId.traceIndex + "IlThreshold"
                        Layout.preferredWidth: 150
                        validator: DoubleValidator {
                            notation: DoubleValidator.ScientificNotation
                            locale: "C"
                            bottom: -10
                            top: -1
                        }
                    }
                }
            }
        }
    }

    Row {
        id: buttonRow

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 20

        TarnButton {
            objectName: "traceSettings" + traceSettingsId.traceIndex + "Ok"
            text: dictionaryId.getString(StringCodes.Ok)
            onClicked: traceSettingsId.submit()
        }
        TarnButton {
            objectName: "traceSettings" + traceSettingsId.traceIndex + "Cancel"
            text: dictionaryId.getString(StringCodes.Cancel)
            onClicked: traceSettingsId.close()
        }
    }
}
