import QtQuick 2.15

// The plot page; its content comes with the plot screens.
Item {
}
