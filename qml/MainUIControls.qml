import QtQuick 2.15

// Status line and measure controls; filled in with the plot page.
Item {
}
