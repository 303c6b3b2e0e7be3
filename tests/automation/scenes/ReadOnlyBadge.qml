import QtQuick 2.15

// A text that cannot be written.
Rectangle {
    readonly property string text: "Badge"
    width: 60
    height: 16
    color: "lightgray"
}
