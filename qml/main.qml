import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtRemoteObjects 5.12
import ZEFInterface 1.0
import ConnectionInterface 1.0
import ZEFUI 1.0
import Dictionary 1.0
import UIConfig 1.0

// The main window: the objects every screen shares.
ApplicationWindow {
    id: applicationWindowId

    // Scene-wide style values.
    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    property bool serverConnected: false
    readonly property var systemInfo: zefIntfId.systemInfo
    readonly property string systemTypeText: systemInfo.systemType !== "" ? systemInfo.systemType : "4810"

    function showBusy(show) {
        busyIndicatorId.running = show
        busyIndicatorId.visible = show
    }

    width: 1280
    height: 800
    minimumWidth: 400
    minimumHeight: 400
    visibility: Window.Maximized
    visible: true
    title: "Tarn " + systemInfo.systemType

    // The product's bar until the tool bar with its buttons takes its place.
    header: Rectangle {
        implicitHeight: 40
        color: "#003A70"

        Image {
            id: headerLogo
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            height: parent.height - 4
            horizontalAlignment: Image.AlignLeft
            fillMode: Image.PreserveAspectFit
            mipmap: true
            smooth: true
            source: "images/TARN_Logo4c_reverse.png"
        }
        Text {
            anchors.left: headerLogo.right
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: applicationWindowId.systemTypeText
            color: "white"
            font.bold: true
            font.pixelSize: parent.height - 8
        }
    }

    BusyIndicator {
        id: busyIndicatorId
        anchors.centerIn: parent
        z: 99
        running: false
        visible: false
    }

    // Both nodes stay unconnected until the user picks a controller.
    Node {
        id: remoteNodeId
    }
    Node {
        id: remoteNodeConnectionManagerId
    }

    ZEFInterfaceReplica {
        id: zefIntfId
        objectName: "zefIntfId"
        node: remoteNodeId
    }
    ZEFConnectionInterfaceReplica {
        id: connectionIntfId
        node: remoteNodeConnectionManagerId
    }

    TarnMessageDialog {
        id: messageDialogId
        title: applicationWindowId.systemTypeText
    }

    ZEFUI {
        id: zefId
        objectName: "zefId"
    }
    Dictionary {
        id: dictionaryId
    }
    UIConfig {
        id: uiConfigId
    }
}
