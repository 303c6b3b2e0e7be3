import QtQuick 2.15

// Cursor type and read-outs of one plot.
Item {
    // The CustomPlotItem served.
    property var plot: null
    readonly property real availableHeight: 0
    readonly property bool needsScroll: false
}
