import QtQuick 2.15

// Read-out of one vertical cursor.
Item {
    property var plot: null
}
