import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import CustomPlot 1.0
import StringCodes 1.0

// The plot page: status line and measure controls, the delay-domain plot
// over the spectral plot, each with its legend, cursor panel and rescale
// button, and the events table at the right.
Item {
    id: page

    // Loaded by name, so another screen set can put its own table here.
    property string tableComponent: "EventTable.qml"
    readonly property alias uiControls: uiControls
    readonly property alias eventTable: tableLoader.item

    component RescaleButton: ToolButton {
        id: rescaleButton
        property var plot: null

        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: 40
        height: 40
        padding: 4
        opacity: hovered ? 1 : 0.7
        contentItem: Image {
            source: "qrc:/images/larger.png"
            fillMode: Image.PreserveAspectFit
            mipmap: true
        }
        background: Item {}
        ToolTip.visible: hovered
        ToolTip.delay: applicationWindowId.toolTipDelay
        ToolTip.timeout: applicationWindowId.toolTipTimeOut
        onClicked: plot.rescale()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        MainUIControls {
            id: uiControls
            objectName: "mainUIControls"
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.rightMargin: 5
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                CustomPlotItem {
                    id: mainPlotId
                    objectName: "mainPlotItem"
                    domain: CustomPlotItem.TimeDomain
                    Layout.preferredHeight: 400
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Component.onCompleted: {
                        setVisible(true)
                        zefId.connectPlot(mainPlotId)
                    }

                    // Kept inside the axis rect: wide tick labels push it right.
                    // Long names are elided short of the rect's right edge, and
                    // of the cursor read-outs where they reach down beside it,
                    // so that no button is out of reach (the hide button
                    // stands 10 px beyond the box).
                    PlotLegend {
                        objectName: "plotLegend"
                        x: Math.max(75, mainPlotId.axisRectGeometry.x + 10)
                        y: Math.max(50, mainPlotId.axisRectGeometry.y + 10)
                        maxWidth: Math.min(mainPlotId.axisRectGeometry.x + mainPlotId.axisRectGeometry.width,
                                           mainCursorControls.y + mainCursorControls.height > y
                                           ? mainCursorControls.x : Infinity) - x - 10 - 10
                        plot: mainPlotId
                        spectralPlot: spectralPlotId
                    }
                    CursorControls {
                        id: mainCursorControls
                        objectName: "mainCursorControls"
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.top: parent.top
                        plot: mainPlotId
                    }
                    RescaleButton {
                        objectName: "mainRescaleButton"
                        plot: mainPlotId
                        ToolTip.text: dictionaryId.getString(StringCodes.RescalePlot)
                    }
                }

                CustomPlotItem {
                    id: spectralPlotId
                    objectName: "spectralPlotItem"

                    property bool wired: false

                    domain: CustomPlotItem.SpectralDomain
                    visible: zefId.displaySpectralPlot
                    // Offline, the loaded file's type picks the gas-cell lines.
                    systemType: zefIntfId.systemInfo.systemType !== "" ? zefIntfId.systemInfo.systemType : zefId.systemType
                    Layout.preferredHeight: 400
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    // Built on its first showing; not fed while hidden.
                    onVisibleChanged: {
                        if (wired)
                            setVisible(visible)
                    }
                    Component.onCompleted: {
                        setVisible(visible)
                        zefId.connectPlot(spectralPlotId)
                        wired = true
                    }

                    SpectralPlotLegend {
                        objectName: "spectralPlotLegend"
                        x: Math.max(75, spectralPlotId.axisRectGeometry.x + 10)
                        y: Math.max(50, spectralPlotId.axisRectGeometry.y + 10)
                        mainPlot: mainPlotId
                        spectralPlot: spectralPlotId
                    }
                    CursorControls {
                        objectName: "spectralCursorControls"
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.top: parent.top
                        plot: spectralPlotId
                    }
                    RescaleButton {
                        objectName: "spectralRescaleButton"
                        plot: spectralPlotId
                        ToolTip.text: "Rescale plot"
                    }
                }
            }

            Item {
                id: tableArea
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: true
                Layout.topMargin: 20
                Layout.rightMargin: 20
                Layout.preferredWidth: tableLoader.item ? tableLoader.item.width : 0

                Loader {
                    id: tableLoader
                    objectName: "eventTableLoader"
                    source: page.tableComponent
                    onLoaded: {
                        item.plot = mainPlotId
                        item.height = Qt.binding(function () {
                            return tableArea.height - 40
                        })
                    }
                }
            }
        }
    }
}
