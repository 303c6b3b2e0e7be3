import QtQuick 2.15
import QtQuick.Controls 2.15

// The events the UI model found in one trace: selecting a row highlights
// the event on the delay plot and measures distances from it, a double
// click zooms to it.
Item {
    id: table
    objectName: "eventTable"

    // The delay-domain CustomPlotItem.
    property var plot: null
    property var events: zefId.eventList
    // Distances are measured from here: the first event of a new list, then
    // the last selected event.
    property real zeroLocation: 0.0
    property var traceNameList: zefId.traceNameList
    readonly property bool shown: zefId.showEvents
    readonly property int selectedRow: eventList.currentIndex
    readonly property int currentSlot: traceCombo.currentIndex
    readonly property bool isReflection: {
        const options = zefId.traceOptions[currentSlot]
        return options !== undefined && options.acquisitionType === 0
    }
    readonly property int textSize: 11
    readonly property int cellSpacing: 10
    // The sizing row's texts fix the column widths; a header wider than its
    // column's values widens the column, so the headers never touch.
    readonly property real numberWidth: numberSize.implicitWidth
    readonly property real locationWidth: Math.max(locationSize.implicitWidth, locationHeader.implicitWidth,
                                                   distanceHeader.implicitWidth)
    // Bumped on each refill: the model's rows are no binding's dependency.
    property int eventRevision: 0
    // A location needs more digits than "99.123456" in in, mm or ns, or past
    // 99 m: the column takes the widest text its cells show now.
    readonly property string widestLocation: {
        eventRevision
        const distances = distancesCheck.checked
        let widest = "99.123456"
        let widestWidth = cellMetrics.advanceWidth(widest)
        for (let i = 0; i < eventModel.count; ++i) {
            const location = eventModel.get(i).location
            const text = format(distances ? location - zeroLocation : location, zefId.lengthPrecision)
            const width = cellMetrics.advanceWidth(text)
            if (width > widestWidth) {
                widest = text
                widestWidth = width
            }
        }
        return widest
    }
    readonly property real typeWidth: Math.max(typeSize.implicitWidth, typeHeader.implicitWidth)
    readonly property real lossWidth: Math.max(lossSize.implicitWidth, lossHeader.implicitWidth)
    readonly property real ilWidth: Math.max(ilSize.implicitWidth, ilHeader.implicitWidth)
    readonly property real sizingWidth: numberWidth + locationWidth + typeWidth + lossWidth + 3 * cellSpacing
                                        + (isReflection ? ilWidth + cellSpacing : 0)

    function format(value, decimals) {
        return Number(value).toFixed(decimals)
    }

    function firstNamedSlot() {
        for (let i = 0; i < traceNameList.length; ++i) {
            if (traceNameList[i] !== "")
                return i
        }
        return -1
    }

    function select(row) {
        if (eventList.currentIndex === row) {
            // The plot keeps its highlight until the next event list.
            eventList.currentIndex = -1
            return
        }
        eventList.currentIndex = row
        if (plot)
            plot.highlightLocation(row)
        zeroLocation = eventModel.get(row).location
    }

    function zoomTo(row) {
        if (plot)
            plot.zoomToLocation(eventModel.get(row).location)
    }

    function becameVisible() {
        if (plot)
            plot.showEventMarkers = markersCheck.checked
        const slot = firstNamedSlot()
        if (slot < 0)
            return
        traceCombo.currentIndex = slot
        zefId.reemitTraceData(slot)
    }

    // Once the combo has rebuilt its rows for the new names.
    function reselectAfterRename() {
        const slot = firstNamedSlot()
        if (slot < 0)
            return
        traceCombo.currentIndex = slot
        if (!zefId.measuringContinuous)
            zefId.reemitTraceData(slot)
    }

    // A new list: refilled in order, nothing selected, distances from its
    // first event (an empty list keeps the last reference).
    function loadEvents() {
        eventModel.clear()
        const list = events || []
        for (let i = 0; i < list.length; ++i) {
            eventModel.append({
                                  "location": Number(list[i].location),
                                  "type": String(list[i].type),
                                  "rl": list[i].RL === undefined ? NaN : Number(list[i].RL),
                                  "il": list[i].IL === undefined ? NaN : Number(list[i].IL)
                              })
        }
        eventList.currentIndex = -1
        if (list.length > 0)
            zeroLocation = eventModel.get(0).location
        ++eventRevision
        if (plot) {
            plot.clearLocationHighlight()
            plot.newEventList(list)
        }
    }

    // Another slot's list (a refresh of every slot emits each in turn) is
    // not the trace the combo names.
    onEventsChanged: {
        if (zefId.eventListSlot === currentSlot)
            loadEvents()
    }
    onShownChanged: {
        if (shown)
            becameVisible()
    }
    onTraceNameListChanged: {
        if (shown && firstNamedSlot() >= 0)
            Qt.callLater(reselectAfterRename)
    }
    Component.onCompleted: {
        if (events && events.length > 0)
            loadEvents()
        if (shown)
            becameVisible()
    }

    visible: shown
    width: shown ? sizingWidth + 10 + 5 : 0
    clip: true

    ListModel {
        id: eventModel
    }
    FontMetrics {
        id: cellMetrics
        font.pointSize: table.textSize
    }

    // The sizing row: never shown, its texts give the column widths.
    Row {
        visible: false
        spacing: table.cellSpacing

        Text {
            id: numberSize
            text: "123"
            font.bold: true
            font.pointSize: table.textSize
        }
        Text {
            id: locationSize
            text: table.widestLocation
            font.pointSize: table.textSize
        }
        Text {
            id: typeSize
            text: "RL"
            font.pointSize: table.textSize
        }
        Text {
            id: lossSize
            text: "-123.45"
            font.pointSize: table.textSize
        }
        Text {
            id: ilSize
            text: "-12.34"
            font.pointSize: table.textSize
        }
    }

    Column {
        id: content
        width: table.width
        spacing: 10

        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Events")
            font.bold: true
            font.pointSize: table.textSize
        }
        TraceComboBox {
            id: traceCombo
            objectName: "eventTraceCombo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: table.width - 2
            font.pointSize: table.textSize
            showTraceIcon: table.shown
            // The index is the slot: a copy carries its source's name, so
            // the name cannot tell them apart.
            onActivated: {
                if (table.traceNameList[index])
                    zefId.reemitTraceData(index)
            }
        }
        Row {
            id: header
            x: 5
            spacing: table.cellSpacing

            Text {
                width: table.numberWidth
                text: "123"
                font.pointSize: table.textSize
                opacity: 0
            }
            Item {
                width: table.locationWidth
                height: locationHeader.height

                Text {
                    id: locationHeader
                    objectName: "eventLocationHeader"
                    anchors.right: parent.right
                    visible: !distancesCheck.checked
                    text: qsTr("Location")
                    font.pointSize: table.textSize
                }
                Text {
                    id: distanceHeader
                    objectName: "eventDistanceHeader"
                    anchors.right: parent.right
                    visible: distancesCheck.checked
                    text: qsTr("Distance")
                    font.pointSize: table.textSize
                }
            }
            Text {
                id: typeHeader
                objectName: "eventTypeHeader"
                width: table.typeWidth
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Type")
                font.pointSize: table.textSize
            }
            Text {
                id: lossHeader
                objectName: "eventLossHeader"
                width: table.lossWidth
                horizontalAlignment: Text.AlignRight
                text: table.isReflection ? "RL (dB)" : "IL (dB)"
                font.pointSize: table.textSize
            }
            Text {
                id: ilHeader
                objectName: "eventILHeader"
                visible: table.isReflection
                width: table.ilWidth
                horizontalAlignment: Text.AlignRight
                text: "IL (dB)"
                font.pointSize: table.textSize
            }
        }
        ListView {
            id: eventList
            objectName: "eventList"

            readonly property real room: table.height - title.height - traceCombo.height - header.height
                                         - markersCheck.height - distancesCheck.height - 5 * content.spacing

            x: 5
            width: table.sizingWidth + table.cellSpacing
            height: Math.max(0, Math.min(contentHeight, room))
            model: eventModel
            currentIndex: -1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
            highlightResizeDuration: 0
            highlight: Rectangle {
                z: 2
                color: "grey"
                border.color: "royalblue"
                radius: 8
                opacity: 0.4
            }

            ScrollBar.vertical: ScrollBar {
            }

            delegate: Rectangle {
                id: eventRow
                objectName: "eventRow_" + index
                width: table.sizingWidth + table.cellSpacing
                height: rowCells.height + 10
                border.color: "black"
                color: rowMouse.containsMouse ? "floralwhite" : "white"

                Row {
                    id: rowCells
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: table.cellSpacing

                    Text {
                        objectName: "eventNumber_" + index
                        width: table.numberWidth
                        horizontalAlignment: Text.AlignRight
                        text: index + 1
                        font.bold: true
                        font.pointSize: table.textSize
                    }
                    Text {
                        objectName: "eventLocation_" + index
                        width: table.locationWidth
                        horizontalAlignment: Text.AlignRight
                        text: table.format(distancesCheck.checked ? model.location - table.zeroLocation :
                                                                    model.location, zefId.lengthPrecision)
                        font.pointSize: table.textSize
                    }
                    Text {
                        objectName: "eventType_" + index
                        width: table.typeWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: model.type
                        font.pointSize: table.textSize
                    }
                    Text {
                        objectName: "eventLoss_" + index
                        width: table.lossWidth
                        horizontalAlignment: Text.AlignRight
                        text: table.format(table.isReflection ? model.rl : model.il, 2)
                        font.pointSize: table.textSize
                    }
                    Text {
                        objectName: "eventIL_" + index
                        visible: table.isReflection
                        width: table.ilWidth
                        horizontalAlignment: Text.AlignRight
                        text: table.format(model.il, 2)
                        font.pointSize: table.textSize
                    }
                    Item {
                        width: 1
                        height: 1
                    }
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: table.select(index)
                    onDoubleClicked: table.zoomTo(index)
                }
            }
        }
        CheckBox {
            id: markersCheck
            x: 5
            objectName: "eventMarkersCheck"
            text: qsTr("Show Event Markers in Plot")
            font.pointSize: table.textSize
            checked: false
            onCheckedChanged: {
                if (table.plot)
                    table.plot.showEventMarkers = checked
            }
        }
        CheckBox {
            id: distancesCheck
            x: 5
            objectName: "eventDistancesCheck"
            text: qsTr("Show Event Distances")
            font.pointSize: table.textSize
            checked: false
        }
    }
}
