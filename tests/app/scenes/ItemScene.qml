import QtQuick 2.15

// A root that is not a window.
Item {
    width: 100
    height: 100
}
