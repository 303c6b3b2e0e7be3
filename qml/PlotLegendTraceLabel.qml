import QtQuick 2.15
import QtQuick.Controls 2.15
import ControllerText 1.0
import StringCodes 1.0

// One legend row: the graph's visibility, where the trace came from and
// its name.
Row {
    id: label

    property int graphNumber: 0
    property string traceName: ""
    property color plotColor: "transparent"
    property bool displayGraph: false
    property bool acquisition: false
    property bool isCopied: false
    // The delay-domain plot item.
    property var plot: null
    // The row's widest extent: a longer name is elided, whole in its tool tip.
    property real maxWidth: Infinity

    readonly property string glyphSource: isCopied ? "images/copy.png" : acquisition ? "images/measurement.png" : "images/file.png"

    height: 28
    spacing: 2

    CheckBox {
        id: visibleCheckBox
        objectName: "legendGraphCheckBox" + label.graphNumber
        anchors.verticalCenter: parent.verticalCenter
        checked: label.displayGraph
        // Any change, by the user or the binding, shows or hides the graph.
        onCheckedChanged: {
            if (label.plot)
                label.plot.setGraphVisible(label.graphNumber, checked)
        }
    }
    Item {
        width: 28
        height: 28
        anchors.verticalCenter: parent.verticalCenter

        TraceIcon {
            objectName: "legendTraceIcon" + label.graphNumber
            anchors.horizontalCenter: parent.horizontalCenter
            // The slot's data, not the effective enabled state: the legend
            // is disabled as a whole while measuring continuously.
            visible: label.displayGraph
            image: label.glyphSource
            color: label.plotColor
            width: label.glyphSource === "images/file.png" ? 20 : 24
            height: width
        }
    }
    Text {
        id: nameText
        objectName: "legendTraceName" + label.graphNumber
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, label.maxWidth - x))
        elide: Text.ElideRight
        // A name from a file may carry bidirectional controls: shown as
        // controller texts are.
        text: label.traceName !== "" ? ControllerText.text(label.traceName) : dictionaryId.getString(StringCodes.NOVALUE)
        font.italic: true
        font.pointSize: applicationWindowId.defaultFontSize
        color: label.displayGraph ? "black" : "gray"

        HoverHandler {
            id: nameHover
        }
        ToolTip.visible: nameHover.hovered && label.traceName !== ""
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        ToolTip.text: text
    }
}
