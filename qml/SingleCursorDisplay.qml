import QtQuick 2.15

// Read-out of one vertical cursor; filled in with the cursor panels.
Item {
}
