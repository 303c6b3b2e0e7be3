import QtQuick 2.15
import QtQuick.Window 2.15

// Windows of distinct sizes and colours, so a capture tells which window it
// shows and whether it is the scene.
Window {
    id: root
    objectName: "captureMain"
    title: "Capture Main"
    x: 0
    y: 0
    width: 320
    height: 200
    visible: true
    color: "white"

    Rectangle {
        objectName: "redBlock"
        x: 40
        y: 30
        width: 100
        height: 60
        color: "red"
    }

    Window {
        objectName: "captureSecond"
        title: "Capture Second"
        x: 400
        y: 0
        width: 200
        height: 120
        visible: true
        color: "blue"
    }

    Window {
        objectName: "captureHidden"
        title: "Capture Hidden"
        x: 400
        y: 200
        width: 160
        height: 100
        visible: false
        color: "yellow"
    }

    Window {
        objectName: "captureBlack"
        title: "Capture Black"
        x: 700
        y: 0
        width: 100
        height: 80
        visible: true
        color: "black"
    }
}
