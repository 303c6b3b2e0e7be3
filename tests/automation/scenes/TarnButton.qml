import QtQuick 2.15
import QtQuick.Controls 2.15

// Kit-like component: counted as interactive by its component name.
Button {
    width: 150
}
