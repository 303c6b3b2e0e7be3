import QtQuick 2.15
import QtQuick.Window 2.15
import QtRemoteObjects 5.12
import ZEFInterface 1.0
import ZEFUI 1.0

// Connects to the controller whose URL the test puts into the context as
// "testControllerUrl" (any loopback port).
Window {
    width: 320
    height: 200
    visible: true

    Node {
        id: node
        Component.onCompleted: connectToNode(testControllerUrl)
    }
    ZEFInterfaceReplica {
        objectName: "zefIntfId"
        node: node
    }
    ZEFUI {
        objectName: "zefId"
    }
}
