import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The scene the automation tests drive: the controls of the program's kind,
// declared where the program declares them (directly in an ApplicationWindow,
// in its header, in list rows and popups, in further windows).
ApplicationWindow {
    id: root
    objectName: "mainWindow"
    title: "Automation Scene"
    x: 0
    y: 0
    width: 800
    height: 600
    visible: true
    color: "white"
    font.pixelSize: 14

    property int pressCount: 0
    property int headerCount: 0
    property int secondCount: 0

    header: ToolBar {
        objectName: "headerBar"
        ToolButton {
            objectName: "headerButton"
            text: "Menu"
            onClicked: root.headerCount++
        }
    }

    Button {
        objectName: "pressButton"
        text: "Press Me"
        x: 10
        y: 10
        width: 140
        height: 40
        onClicked: {
            root.pressCount++
            marker.color = "red"
        }
    }

    Rectangle {
        id: marker
        objectName: "marker"
        x: 600
        y: 10
        width: 150
        height: 150
        color: "green"
    }

    Column {
        x: 10
        y: 60
        spacing: 2
        CheckBox {
            objectName: "autoCheck"
            text: "auto"
        }
        Switch {
            objectName: "powerSwitch"
            text: "Power"
        }
        ComboBox {
            id: modeCombo
            objectName: "modeCombo"
            width: 160
            model: ["Alpha", "Beta", "Gamma"]
            delegate: ItemDelegate {
                objectName: "modeRow" + index
                width: modeCombo.width
                highlighted: modeCombo.highlightedIndex === index
                contentItem: Label {
                    objectName: "modeRowLabel" + index
                    text: modelData
                }
            }
        }
        Slider {
            objectName: "levelSlider"
            from: 0
            to: 10
            value: 2
        }
        TextField {
            objectName: "nameField"
            width: 160
        }
        TarnButton {
            objectName: "kitButton"
            text: "Kit Action"
        }
        Text {
            objectName: "heading"
            text: "Measurement Overview"
        }
        Button {
            objectName: "hiddenControl"
            text: "Secret"
            visible: false
        }
        Button {
            objectName: "colonButton"
            text: "::Run"
        }
        Button {
            objectName: "applyMain"
            text: "Apply"
        }
        Button {
            objectName: "goButton"
            text: "Go"
        }
        Button {
            objectName: "openDialogButton"
            text: "Open Dialog"
            onClicked: modalDialog.show()
        }
    }

    Column {
        x: 250
        y: 60
        spacing: 2
        ListView {
            objectName: "traceList"
            width: 200
            height: 120
            model: 3
            delegate: ItemDelegate {
                objectName: "traceRow" + index
                width: 200
                height: 40
                text: "Trace " + index
            }
        }
        RangeSlider {
            objectName: "rangeSlider"
        }
        TabBar {
            objectName: "tabs"
            TabButton {
                objectName: "firstTab"
                text: "First"
            }
            TabButton {
                objectName: "secondTab"
                text: "Later"
            }
        }
        SwitchDelegate {
            objectName: "switchRow"
            text: "Switch Row"
        }
        SpinBox {
            objectName: "countSpin"
            from: 0
            to: 20
            value: 4
        }
        ReadOnlyBadge {
            objectName: "badge"
        }
        RectSwitch {
            objectName: "rectSwitch"
        }
        Rectangle {
            objectName: "plainRect"
            width: 20
            height: 20
            color: "blue"
        }
    }

    Timer {
        objectName: "pollTimer"
        interval: 100000
    }

    ButtonGroup {
        objectName: "choiceGroup"
    }

    Window {
        objectName: "secondWindow"
        title: "Second Window"
        x: 820
        y: 0
        width: 300
        height: 200
        visible: true
        color: "white"
        Column {
            Button {
                objectName: "secondButton"
                text: "Second Action"
                onClicked: root.secondCount++
            }
            Button {
                objectName: "applySecond"
                text: "Apply"
            }
            Button {
                objectName: "goFurther"
                text: "Go Further"
            }
        }
    }

    Window {
        objectName: "hiddenWindow"
        title: "Hidden Window"
        width: 200
        height: 100
        visible: false
        Button {
            objectName: "hiddenWindowButton"
            text: "Invisible"
        }
    }

    Window {
        id: modalDialog
        objectName: "modalDialog"
        title: "Modal Dialog"
        x: 820
        y: 300
        width: 240
        height: 120
        modality: Qt.ApplicationModal
        color: "white"
        Button {
            objectName: "closeDialogButton"
            text: "Close Dialog"
            onClicked: modalDialog.close()
        }
    }
}
