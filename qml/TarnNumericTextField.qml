import QtQuick 2.15

TarnTextField {
    id: control

    property real min: -1e9
    property real max: 1e9
    property bool allowNegative: false

    text: "0"
    color: "black"
    validator: DoubleValidator {
        notation: DoubleValidator.StandardNotation
    }
    inputMethodHints: allowNegative ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly

    onEditingFinished: {
        const value = Number(text)
        if (value > max)
            text = String(max)
        else if (value < min)
            text = String(min)
    }
}
