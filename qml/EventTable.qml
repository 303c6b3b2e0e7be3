import QtQuick 2.15

// Events of one trace.
Item {
    // The delay-domain CustomPlotItem.
    property var plot: null
    property var events: zefId.eventList
    property real zeroLocation: 0.0
    property var traceNameList: zefId.traceNameList
}
