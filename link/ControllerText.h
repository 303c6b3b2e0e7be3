#pragma once
// Texts a controller sends (names, versions, serial numbers) as the screen
// may show them: without the bidirectional controls that would reorder
// what stands around them ("(10.0.0.2)" shown as "(2.0.0.01)").

#include "LinkRecords.h"

#include <QObject>
#include <QString>

class ControllerText : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Removes U+200E, U+200F, U+061C, U+202A-U+202E and U+2066-U+2069;
    // everything else stays as it is.
    static QString withoutBidiControls(const QString& text);
    // The same for every text member; numbers stay as they are.
    static ITYPE_SystemInfo withoutBidiControls(ITYPE_SystemInfo info);

    // The QML singleton "ControllerText" 1.0 in the module of that name.
    Q_INVOKABLE QString text(const QString& text) const { return withoutBidiControls(text); }
    Q_INVOKABLE ITYPE_SystemInfo systemInfo(const ITYPE_SystemInfo& info) const
    {
        return withoutBidiControls(info);
    }
    static void registerQmlType();
};
