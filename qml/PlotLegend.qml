import QtQuick 2.15

// Legend of the delay-domain plot; filled in with the plot page.
Item {
}
