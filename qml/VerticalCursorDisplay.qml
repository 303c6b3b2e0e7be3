import QtQuick 2.15

// Read-out of two vertical cursors; filled in with the cursor panels.
Item {
}
