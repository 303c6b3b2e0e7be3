import QtQuick 2.15
import QtQuick.Controls 2.15
import StringCodes 1.0

// The window's header: menu, logo, product, connection and help.
ToolBar {
    id: toolBar

    readonly property string connectedLabel: dictionaryId.getString(StringCodes.ControllerConnected) + ": "
    readonly property string connectionToolTip: {
        if (!applicationWindowId.serverConnected)
            return dictionaryId.getString(StringCodes.ManageConnectionToController)
        if (uiConfigId.clientHostName !== "")
            return connectedLabel + applicationWindowId.systemInfo.controllerName
        if (uiConfigId.clientIPAddress === "127.0.0.1")
            return connectedLabel + dictionaryId.getString(StringCodes.LocalServer)
        return connectedLabel + uiConfigId.clientIPAddress
    }
    // A white icon on the dark bar shows no disabled state of its own.
    readonly property real disabledOpacity: 0.35
    readonly property int clientCount: connectionIntfId.clientConnections.length
    readonly property bool showClientCount: applicationWindowId.serverConnected && clientCount > 1

    implicitHeight: 40
    width: parent ? parent.width : implicitWidth

    background: Rectangle {
        color: "#003A70"
    }

    ToolButton {
        id: menuButton
        objectName: "toolBarMenuButton"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        enabled: !busyIndicatorId.running
        icon.source: "qrc:/images/drawer.png"
        icon.color: "white"
        icon.width: 24 * 1.5
        icon.height: 24 * 1.5
        opacity: !enabled ? toolBar.disabledOpacity : hovered ? 1 : applicationWindowId.hoverOpacity
        background: Rectangle {
            color: menuButton.hovered ? applicationWindowId.hoverMenuColor : "transparent"
            opacity: 0.3
        }
        ToolTip.visible: hovered
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        ToolTip.text: dictionaryId.getString(StringCodes.Menu)
        // The open drawer takes this button's press as one beside it and
        // closes before the button sees the press: the click then leaves it
        // closed.
        property bool drawerOpenAtPress: false
        onPressed: drawerOpenAtPress = drawerId.opened || drawerId.closingNow
        onClicked: {
            if (drawerId.opened || drawerOpenAtPress)
                drawerId.close()
            else
                drawerId.open()
            drawerOpenAtPress = false
        }
    }

    Image {
        id: logo
        objectName: "toolBarLogo"
        anchors.left: menuButton.right
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 200
        height: toolBar.height - 4
        horizontalAlignment: Image.AlignLeft
        fillMode: Image.PreserveAspectFit
        mipmap: true
        smooth: true
        source: "qrc:/images/TARN_Logo4c_reverse.png"
    }

    Text {
        objectName: "toolBarProductText"
        textFormat: Text.PlainText
        anchors.left: logo.right
        anchors.verticalCenter: parent.verticalCenter
        text: applicationWindowId.systemTypeText
        color: "white"
        font.bold: true
        font.pixelSize: toolBar.height - 8
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        layoutDirection: Qt.RightToLeft
        spacing: 5

        RoundButton {
            id: helpButton
            objectName: "toolBarHelpButton"
            width: toolBar.height - 4
            height: width
            text: "?"
            font.bold: true
            font.pointSize: applicationWindowId.defaultFontSize
            opacity: !enabled ? toolBar.disabledOpacity : hovered ? 1 : applicationWindowId.hoverOpacity
            ToolTip.visible: hovered
            ToolTip.delay: applicationWindowId.toolTipDelay
            ToolTip.timeout: applicationWindowId.toolTipTimeOut
            ToolTip.text: dictionaryId.getString(StringCodes.UserGuide)
            onClicked: uiConfigId.displayPdfFile("Tarn 4810 User Guide.pdf")
        }
        RoundButton {
            id: connectionButton
            objectName: "toolBarConnectionButton"
            width: toolBar.height - 4
            height: width
            icon.source: applicationWindowId.serverConnected ? "qrc:/images/remoteConnected.png"
                                                             : "qrc:/images/remoteDisconnected.png"
            icon.color: "transparent"
            icon.width: width - 8
            icon.height: height - 8
            opacity: !enabled ? toolBar.disabledOpacity : hovered ? 1 : applicationWindowId.hoverOpacity
            ToolTip.visible: hovered
            ToolTip.delay: applicationWindowId.toolTipDelay
            ToolTip.timeout: applicationWindowId.toolTipTimeOut + 1000
            ToolTip.text: toolBar.connectionToolTip
            onClicked: {
                if (applicationWindowId.serverConnected)
                    currentConnectionWindowId.show()
                else
                    controllerConnectionId.visible = true
            }
        }
        Item {
            width: 5
            height: 1
        }
        Text {
            objectName: "toolBarClientCount"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: toolBar.showClientCount
            text: toolBar.clientCount
            color: "white"
            font.bold: true
            font.pointSize: applicationWindowId.defaultFontSize
        }
        Text {
            objectName: "toolBarClientCountLabel"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: toolBar.showClientCount
            text: dictionaryId.getString(StringCodes.UsersConnected) + ":"
            color: "white"
            font.bold: true
            font.pointSize: applicationWindowId.defaultFontSize
        }
    }
}
