import QtQuick 2.15

Text {
    leftPadding: 5
    elide: Text.ElideRight
}
