import QtQuick 2.15

// Named like a switch, but its "checked" cannot hold a truth value.
Rectangle {
    property rect checked
    width: 16
    height: 16
    color: "gray"
}
