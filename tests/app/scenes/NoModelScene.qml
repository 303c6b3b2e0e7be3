import QtQuick 2.15
import QtQuick.Window 2.15
import ZEFInterface 1.0

// A window without a UI model.
Window {
    width: 320
    height: 200
    visible: true

    ZEFInterfaceReplica {
        objectName: "zefIntfId"
    }
}
