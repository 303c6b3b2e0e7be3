import QtQuick 2.15

// One trace row of a legend; filled in with the plot page.
Item {
}
