import QtQuick 2.15
import QtQuick.Controls 2.15

// The side menu; its entries come with the drawer's own screens.
Drawer {
    id: drawer

    width: Math.min(applicationWindowId.width * 0.3, 400)
    height: applicationWindowId.height
}
