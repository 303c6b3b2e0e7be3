import QtQuick 2.15

// Legend of the spectral plot; filled in with the plot page.
Item {
}
