import QtQuick 2.15
import QtQuick.Window 2.15
import CustomPlot 1.0
import Dictionary 1.0
import ZEFUI 1.0
import "qrc:/"

// A stand-in main window of fixed size with the real UI model, both plot
// items set up and wired as the plot page does, a cursor panel on each and
// the events table beside them.
Window {
    id: applicationWindowId

    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    width: 1200
    height: 800
    visible: true
    title: "Plot panels"

    Dictionary {
        id: dictionaryId
    }

    ZEFUI {
        id: zefId
        objectName: "zefId"
    }

    CustomPlotItem {
        id: mainPlotId
        objectName: "delayPlot"
        domain: CustomPlotItem.TimeDomain
        width: 860
        height: 400
        Component.onCompleted: {
            setVisible(true)
            zefId.connectPlot(mainPlotId)
        }

        CursorControls {
            objectName: "delayCursorControls"
            anchors.right: parent.right
            anchors.rightMargin: 20
            plot: mainPlotId
        }
    }

    CustomPlotItem {
        id: spectralPlotId
        objectName: "spectralPlot"
        domain: CustomPlotItem.SpectralDomain
        y: 400
        width: 860
        height: 400
        visible: zefId.displaySpectralPlot
        onVisibleChanged: setVisible(visible)
        Component.onCompleted: {
            setVisible(visible)
            zefId.connectPlot(spectralPlotId)
        }

        CursorControls {
            objectName: "spectralCursorControls"
            anchors.right: parent.right
            anchors.rightMargin: 20
            plot: spectralPlotId
        }
    }

    EventTable {
        objectName: "eventTable"
        x: 880
        y: 20
        height: 760
        plot: mainPlotId
    }
}
