import QtQuick 2.15

// Read-out of two vertical cursors, on either plot.
Item {
    property var plot: null
    property bool timeDomain: true
}
