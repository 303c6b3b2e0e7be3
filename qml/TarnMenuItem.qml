import QtQuick 2.15
import QtQuick.Controls 2.15

MenuItem {
    id: control

    font.pointSize: applicationWindowId.defaultFontSize

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: control.highlighted ? "#80003A70" : "transparent"
    }
}
