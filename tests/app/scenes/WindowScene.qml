import QtQuick 2.15
import QtQuick.Window 2.15
import ZEFInterface 1.0
import ZEFUI 1.0

// A window root with the two objects start-up looks for.
Window {
    width: 320
    height: 200
    visible: true
    title: "Start-up scene"

    ZEFInterfaceReplica {
        objectName: "zefIntfId"
    }
    ZEFUI {
        objectName: "zefId"
    }
}
