import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Dictionary 1.0
import "qrc:/"

// The control kit taken from the program's resource tree, inside a stand-in
// for the main window with its style values, dictionary and UI model.
Item {
    id: applicationWindowId

    readonly property int defaultFontSize: 14
    readonly property color menuColor: "#8087cefa"
    readonly property color hoverMenuColor: "#87cefa"
    readonly property real hoverOpacity: 0.8
    readonly property int toolTipTimeOut: 2000
    readonly property int toolTipDelay: 300

    width: 800
    height: 600

    Dictionary {
        id: dictionaryId
    }

    QtObject {
        id: zefId

        property var traceNameList: ["Trace A", "", "", "Trace D"]
        property var traceColors: ["#ff0000", "#00ff00", "#0000ff", "#ff00ff"]
        property var traceOptions: [{
                "isFromInstrument": true,
                "isCopied": false
            }, {
                "isFromInstrument": false,
                "isCopied": false
            }, {
                "isFromInstrument": false,
                "isCopied": true
            }, {
                "isFromInstrument": true,
                "isCopied": true
            }]
    }

    Column {
        x: 10
        y: 10
        spacing: 10

        TarnNumericTextField {
            id: numericField
            width: 150
            min: 1
            max: 4
        }
        TarnNumericTextField {
            id: freshField
            width: 150
        }
        TarnButton {
            id: shortButton
            text: "Ok"
        }
        TarnButton {
            id: longButton
            text: "A button text far too long for the button"
        }
        TarnComboBox {
            id: arrayCombo
            width: 200
            textRole: "label"
            model: [{
                    "label": "One"
                }, {
                    "label": "Two"
                }]
        }
        TarnComboBox {
            id: listCombo
            width: 200
            textRole: "label"
            model: ListModel {
                ListElement {
                    label: "Alpha"
                }
                ListElement {
                    label: "Beta"
                }
            }
        }
        TarnComboBox {
            id: plainCombo
            width: 200
            borderColor: "red"
            model: ["x", "y"]
        }
        TarnComboBox {
            id: longCombo
            width: 200
            model: ["A combo box text far too long for the box"]
        }
        TraceComboBox {
            id: traceCombo
        }
        Item {
            width: 40
            height: 40

            TraceIcon {
                id: redIcon
                visible: true
                image: "qrc:/images/drawer.png"
                color: "red"
            }
        }
    }

    TarnMessageDialog {
        id: dialog
        title: "Message"
    }
    SignalSpy {
        id: acceptedSpy
        target: dialog
        signalName: "accepted"
    }
    SignalSpy {
        id: rejectedSpy
        target: dialog
        signalName: "rejected"
    }

    TestCase {
        name: "NumericField"
        when: windowShown

        function test_startsAtZero() {
            compare(freshField.text, "0")
            compare(String(freshField.color), "#000000")
        }

        function test_clampOnEditingFinished_data() {
            return [{
                    "tag": "above max, Return",
                    "typed": "7",
                    "leave": false,
                    "shown": "4"
                }, {
                    "tag": "above max, focus leaves",
                    "typed": "7",
                    "leave": true,
                    "shown": "4"
                }, {
                    "tag": "below min",
                    "typed": "0.5",
                    "leave": true,
                    "shown": "1"
                }, {
                    "tag": "inside the range",
                    "typed": "2.5",
                    "leave": true,
                    "shown": "2.5"
                }, {
                    "tag": "at max",
                    "typed": "4",
                    "leave": false,
                    "shown": "4"
                }]
        }

        function test_clampOnEditingFinished(data) {
            numericField.forceActiveFocus()
            numericField.text = ""
            for (let i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            compare(numericField.text, data.typed)
            if (data.leave)
                freshField.forceActiveFocus()
            else
                keyClick(Qt.Key_Return)
            compare(numericField.text, data.shown)
        }
    }

    TestCase {
        name: "MessageDialog"
        when: windowShown

        function okButton() {
            return findChild(dialog.contentItem, "messageDialogOkButton")
        }

        function init() {
            dialog.text = "A message"
            dialog.prompt = false
            dialog.promptRequired = false
            dialog.promptText = ""
            dialog.closeButtonVisible = false
            acceptedSpy.clear()
            rejectedSpy.clear()
        }

        function cleanup() {
            dialog.close()
        }

        function showDialog() {
            dialog.show()
            tryVerify(function () {
                return dialog.active
            }, 5000, "the dialog becomes the active window")
            waitForRendering(dialog.contentItem)
        }

        function test_keys_data() {
            return [{
                    "tag": "Return",
                    "key": Qt.Key_Return,
                    "accepted": 1,
                    "rejected": 0
                }, {
                    "tag": "Enter",
                    "key": Qt.Key_Enter,
                    "accepted": 1,
                    "rejected": 0
                }, {
                    "tag": "Escape with Close hidden",
                    "key": Qt.Key_Escape,
                    "accepted": 0,
                    "rejected": 1
                }]
        }

        function test_keys(data) {
            showDialog()
            verify(!findChild(dialog.contentItem, "messageDialogCloseButton").visible)
            keyClick(data.key)
            compare(acceptedSpy.count, data.accepted)
            compare(rejectedSpy.count, data.rejected)
            verify(!dialog.visible)
        }

        function test_buttons() {
            dialog.closeButtonVisible = true
            showDialog()
            const close = findChild(dialog.contentItem, "messageDialogCloseButton")
            verify(close.visible)
            compare(close.text, "Close")
            compare(okButton().text, "Ok")
            mouseClick(close)
            compare(rejectedSpy.count, 1)
            verify(!dialog.visible)
            showDialog()
            mouseClick(okButton())
            compare(acceptedSpy.count, 1)
            verify(!dialog.visible)
        }

        function test_focusOnShow_data() {
            return [{
                    "tag": "message",
                    "prompt": false,
                    "focused": "messageDialogOkButton"
                }, {
                    "tag": "prompt",
                    "prompt": true,
                    "focused": "messageDialogPromptField"
                }]
        }

        function test_focusOnShow(data) {
            dialog.prompt = data.prompt
            showDialog()
            tryCompare(dialog, "activeFocusItem", findChild(dialog.contentItem, data.focused))
        }

        function test_promptRequired() {
            dialog.prompt = true
            dialog.promptRequired = true
            showDialog()
            verify(!okButton().enabled)
            // Return does not get round an empty required answer.
            keyClick(Qt.Key_Return)
            verify(dialog.visible)
            compare(acceptedSpy.count, 0)
            keyClick("a")
            verify(okButton().enabled)
            compare(dialog.promptText, "a")
            keyClick(Qt.Key_Return)
            compare(acceptedSpy.count, 1)
            verify(!dialog.visible)
        }

        function test_sizeAndPlacement() {
            dialog.text = "Short"
            showDialog()
            const narrowWidth = dialog.width
            const textItem = findChild(dialog.contentItem, "messageDialogText")
            // Content plus 10 px each side; the buttons end 10 px above a 10 px margin.
            verify(dialog.width >= textItem.implicitWidth + 20)
            const ok = okButton()
            compare(ok.mapToItem(dialog.contentItem, 0, 0).y + ok.height + 10 + 10, dialog.height)
            compare(ok.mapToItem(dialog.contentItem, 0, 0).x + ok.width + 10 + 10, dialog.width)
            dialog.text = "A much longer message that is clearly wider than the two buttons below it"
            // Width and place settle in separate passes (the window manager's
            // move lags behind the resize on a busy machine): wait for both.
            tryVerify(function () {
                return dialog.width > narrowWidth
            })
            tryVerify(function () {
                return Math.abs(dialog.width - (textItem.implicitWidth + 20)) < 1
            }, 5000, "width follows the text")
            tryVerify(function () {
                return Math.abs(dialog.x - (applicationWindowId.x + (applicationWindowId.width - dialog.width) / 2)) < 1
            }, 5000, "centred horizontally")
            tryVerify(function () {
                return Math.abs(dialog.y - (applicationWindowId.height - dialog.height) / 2) < 1
            }, 5000, "centred vertically")
        }
    }

    TestCase {
        name: "ToolTips"
        when: windowShown

        function test_onlyWhenElided_data() {
            return [{
                    "tag": "button text fits",
                    "control": shortButton,
                    "shown": false
                }, {
                    "tag": "button text elided",
                    "control": longButton,
                    "shown": true
                }, {
                    "tag": "combo text fits",
                    "control": plainCombo,
                    "shown": false
                }, {
                    "tag": "combo text elided",
                    "control": longCombo,
                    "shown": true
                }]
        }

        function test_onlyWhenElided(data) {
            mouseMove(applicationWindowId, applicationWindowId.width - 5, applicationWindowId.height - 5)
            tryVerify(function () {
                return !data.control.hovered
            })
            mouseMove(data.control, data.control.width / 2, data.control.height / 2)
            tryVerify(function () {
                return data.control.hovered
            })
            if (data.shown) {
                tryVerify(function () {
                    return data.control.ToolTip.visible
                })
                compare(data.control.ToolTip.text, data.control.displayText || data.control.text)
                // Hidden again after its time-out while the mouse stays.
                tryVerify(function () {
                    return !data.control.ToolTip.visible
                }, 4000)
            } else {
                wait(100)
                verify(!data.control.ToolTip.visible)
            }
        }
    }

    TestCase {
        name: "ComboBox"
        when: windowShown

        function rowItem(combo, index) {
            combo.popup.open()
            tryVerify(function () {
                return combo.popup.opened
            })
            const view = combo.popup.contentItem
            tryVerify(function () {
                return view.itemAtIndex(index) !== null
            })
            return view.itemAtIndex(index)
        }

        function cleanup() {
            for (const combo of [arrayCombo, listCombo, plainCombo, traceCombo])
                combo.popup.close()
        }

        function test_rowText_data() {
            return [{
                    "tag": "array model with text role",
                    "combo": arrayCombo,
                    "texts": ["One", "Two"]
                }, {
                    "tag": "list model with text role",
                    "combo": listCombo,
                    "texts": ["Alpha", "Beta"]
                }, {
                    "tag": "no text role",
                    "combo": plainCombo,
                    "texts": ["x", "y"]
                }]
        }

        function test_rowText(data) {
            data.combo.currentIndex = 1
            for (let i = 0; i < data.texts.length; ++i) {
                const row = rowItem(data.combo, i)
                compare(row.text, data.texts[i])
                compare(row.width, data.combo.width)
                compare(row.font.weight, i === 1 ? Font.DemiBold : Font.Normal)
            }
            compare(data.combo.displayText, data.texts[1])
        }

        function test_border() {
            const border = plainCombo.background.border
            plainCombo.enabled = true
            freshField.forceActiveFocus()
            compare(border.width, 1)
            compare(String(border.color), "#ff0000")
            plainCombo.forceActiveFocus()
            compare(border.width, 2)
            compare(String(border.color), "#0000ff")
            freshField.forceActiveFocus()
            plainCombo.enabled = false
            compare(border.width, 1)
            compare(String(border.color), "#d3d3d3")
            plainCombo.enabled = true
        }

        function test_traceComboHiddenRows() {
            compare(traceCombo.count, 4)
            let shown = []
            for (let i = 0; i < 4; ++i) {
                const row = rowItem(traceCombo, i)
                if (row.visible && row.height > 0)
                    shown.push(i)
                else
                    compare(row.height, 0)
            }
            compare(shown, [0, 3])
            mouseClick(rowItem(traceCombo, 3))
            compare(traceCombo.currentIndex, 3)
            compare(traceCombo.displayText, "Trace D")
        }

        function test_glyphs_data() {
            return [{
                    "tag": "from instrument",
                    "slot": 0,
                    "image": "images/measurement.png",
                    "size": 20
                }, {
                    "tag": "from a file",
                    "slot": 1,
                    "image": "images/file.png",
                    "size": 16
                }, {
                    "tag": "copied",
                    "slot": 2,
                    "image": "images/copy.png",
                    "size": 20
                }, {
                    "tag": "from instrument and copied",
                    "slot": 3,
                    "image": "images/copy.png",
                    "size": 20
                }]
        }

        function test_glyphs(data) {
            compare(traceCombo.glyphImage(data.slot), data.image)
            const names = zefId.traceNameList
            zefId.traceNameList = ["Trace A", "Trace B", "Trace C", "Trace D"]
            const icon = rowItem(traceCombo, data.slot).contentItem.children[0]
            compare(String(icon.image), "qrc:/" + data.image)
            compare(icon.width, data.size)
            compare(String(icon.color), zefId.traceColors[data.slot])
            traceCombo.popup.close()
            zefId.traceNameList = names
        }
    }

    TestCase {
        name: "TraceIcon"
        when: windowShown

        function test_tintedRed() {
            compare(redIcon.width, 24)
            compare(redIcon.height, 24)
            // The whole scene is grabbed: the item grab takes the item's
            // position in its parent as a position in the window.
            const centre = redIcon.mapToItem(applicationWindowId, 12, 12)
            tryVerify(function () {
                const c = grabImage(applicationWindowId).pixel(centre.x, centre.y)
                return c.r > 0.9 && c.g < 0.1 && c.b < 0.1
            }, 5000, "red centre pixel")
        }
    }
}
