import QtQuick 2.15
import QtGraphicalEffects 1.15

// An image drawn in one colour: every opaque pixel takes the colour.
Item {
    id: icon

    property alias image: picture.source
    property color color: "black"

    width: 24
    height: 24
    visible: false
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        mipmap: true
        smooth: true
        visible: false
    }

    ColorOverlay {
        anchors.fill: picture
        source: picture
        color: icon.color
    }
}
