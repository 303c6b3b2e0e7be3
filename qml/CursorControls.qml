import QtQuick 2.15

// Cursor type and read-outs of one plot; filled in with the cursor panels.
Item {
    property var plot: null
}
