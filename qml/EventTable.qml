import QtQuick 2.15

// Events of one trace; filled in with the events table.
Item {
    property var plot: null
}
