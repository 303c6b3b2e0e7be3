import QtQuick 2.15
import QtQuick.Window 2.15
import Dictionary 1.0
import "qrc:/"

// The trace settings dialog of slot 1 inside a stand-in main window whose UI
// model records every call made of it. Locations show at twice their
// nanoseconds; slot 1 holds a copy, or a file trace once `copied` is false.
Window {
    id: applicationWindowId

    readonly property int defaultFontSize: 14
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300
    // Offline: the controller's settings play no part here.
    property bool serverConnected: false
    property var measurementLengths: ["200", "400"]
    property var acquisitionRangeList: [20, 40]

    function getAcquisitionRangeInDisplayUnits(nominalDelayInNS, acquisitionTypeIndex) {
        return nominalDelayInNS / 10 * (acquisitionTypeIndex === 1 ? 2 : 1)
    }

    width: 200
    height: 100
    visible: true

    Dictionary {
        id: dictionaryId
    }

    QtObject {
        id: zefIntfId
        objectName: "zefIntfId"

        property int nominalDelay_ns: 200
        property double focusLength_ns: 0
        property var gaussianFilter
        property var eventOptions
        property var commands: []

        function slot_setPortandEventSettings() {
            commands.push("slot_setPortandEventSettings")
        }
    }

    QtObject {
        id: zefId
        objectName: "zefId"

        property int displayUnits: 259
        property var gaussianFilterWidths_display: ["0.01024", "0.00512", "0.00256"]
        property var traceNameList: ["", "copy"]
        property var traceColors: ["blue", "red"]
        property var measurementSettings: ({
                                               "maxLength_ns": 400
                                           })
        property bool copied: true
        property var traceOptions: [slotOptions(false), slotOptions(copied)]
        property var calls: []

        function slotOptions(copied) {
            return {
                "groupIndex": 1.4682,
                "minEventLocation_ns": -10,
                "maxEventLocation_ns": 200,
                "rlThreshold_db": 4,
                "ilThreshold_db": -2,
                "applyGaussianFilter": true,
                "gaussianFilterWidth_ns": 0.1024,
                "focusLength_ns": 10,
                "acquisitionType": 0,
                "acquisitionLength_ns": 400,
                "isFromInstrument": copied,
                "isCopied": copied
            }
        }
        function record(text) {
            var list = calls
            list.push(text)
            calls = list
        }
        function getMatchingFilterWidthIndex(traceIndex) {
            return 1
        }
        function internalNsToDisplay(traceIndex, value, units) {
            return value * 2
        }
        function displayToInternalNs(traceIndex, value, units) {
            return value / 2
        }
        function convertUnits(traceIndex, value, fromUnits, toUnits) {
            return value
        }
        function applyGaussianFilter(traceIndex, isApplied, width) {
            record("applyGaussianFilter(" + Array.prototype.join.call(arguments, ",") + ")")
        }
        function setEventLocations(traceIndex, minimum, maximum) {
            record("setEventLocations(" + [traceIndex, minimum, maximum].join(",") + ")")
        }
        function setRlIlThreshold(traceIndex, rl, il) {
            record("setRlIlThreshold(" + [traceIndex, rl, il].join(",") + ")")
        }
        function updateGroupIndex(traceIndex, groupIndex) {
            record("updateGroupIndex(" + [traceIndex, groupIndex].join(",") + ")")
        }
        function refreshTrace(traceIndex) {
            record("refreshTrace(" + traceIndex + ")")
        }
        function setEventOptions(traceIndex, options) {
            record("setEventOptions(" + traceIndex + ")")
        }
    }

    TraceSettings {
        objectName: "traceSettings"
        traceIndex: 1
        acquistionRangeList: applicationWindowId.acquisitionRangeList
    }
}
