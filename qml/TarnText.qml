import QtQuick 2.15

Text {
    textFormat: Text.PlainText
    leftPadding: 5
    elide: Text.ElideRight
}
