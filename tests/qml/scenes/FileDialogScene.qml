import QtQuick 2.15
import QtQuick.Window 2.15
import Dictionary 1.0
import StringCodes 1.0
import "qrc:/"

// A stand-in main window with what the file browser reads from it, and one
// browser (in HOME) per mode, opened by the buttons of the test harness.
Window {
    id: applicationWindowId

    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    width: 300
    height: 200
    visible: true
    title: "File browser host"

    Dictionary {
        id: dictionaryId
    }

    QtObject {
        id: zefId

        property int displayUnits: StringCodes.Unit_m
        property var traceNameList: ["Trace A", "", "", ""]
        property var traceHasData: [true, false, false, false]
        property var traceColors: ["#ff0000", "#00ff00", "#0000ff", "#ff00ff"]
        property var traceOptions: [{
                "isFromInstrument": true,
                "isCopied": false
            }, {}, {}, {}]

        function convertToDisplayUnits(trace, value, fromUnits) {
            return value / 10
        }
    }

    QtObject {
        id: zefIntfId

        property int nominalDelay_ns: 1234
    }

    Column {
        TarnButton {
            objectName: "openBrowserButton"
            text: "Open browser"
            onClicked: openBrowser.show()
        }
        TarnButton {
            objectName: "saveBrowserButton"
            text: "Save browser"
            onClicked: saveBrowser.show()
        }
        Text {
            objectName: "acceptedText"
            text: ""
        }
    }

    TarnFileDialog {
        id: openBrowser
        objectName: "openBrowser"
        fileNameFilter: "*.ofdr"
        allowDeleteDirectory: true
        showFilesAndDirectories: true
    }

    TarnFileDialog {
        id: saveBrowser
        objectName: "saveBrowser"
        fileNameFilter: "*.ofdr, *.tsv"
        saveAcquisitionMode: true
    }
}
