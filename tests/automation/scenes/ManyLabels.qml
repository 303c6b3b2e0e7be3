import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

Window {
    objectName: "manyWindow"
    title: "Many"
    width: 320
    height: 240
    visible: true
    Flow {
        anchors.fill: parent
        Repeater {
            model: 620
            Label {
                text: "L" + index
            }
        }
    }
}
