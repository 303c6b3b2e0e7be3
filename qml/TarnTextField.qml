import QtQuick 2.15
import QtQuick.Controls 2.15

TextField {
    font.pointSize: 14
    font.bold: false
    font.underline: false
    selectByMouse: true
}
