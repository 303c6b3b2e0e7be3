/*
 * Strips bidirectional control characters from texts received from a controller. The QString
 * overload does the filtering by asking isBidiControl() about each UTF-16 unit; the list and
 * record overloads pass their texts through it.
 */
#include "ControllerText.h"

#include <QtQml/qqml.h>

namespace {

bool isBidiControl(QChar c)
{
    // These code points all lie below U+10000, so testing single UTF-16 units cannot match half of
    // a surrogate pair.
    const ushort u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

QStringList withoutBidiControls(const QStringList& texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out.append(ControllerText::withoutBidiControls(text));
    return out;
}

} // namespace

QString ControllerText::withoutBidiControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isBidiControl(c))
            out.append(c);
    }
    return out;
}

ITYPE_SystemInfo ControllerText::withoutBidiControls(ITYPE_SystemInfo info)
{
    // The leading :: is needed for the list members: inside this function the class's own
    // overloads hide the file-local one for QStringList.
    info.setMeasurementLengths(::withoutBidiControls(info.measurementLengths()));
    info.setSystemType(withoutBidiControls(info.systemType()));
    info.setSerialNumber(withoutBidiControls(info.serialNumber()));
    info.setSoftwareVersion(withoutBidiControls(info.softwareVersion()));
    info.setFpgaVersion(withoutBidiControls(info.fpgaVersion()));
    info.setECAVersion(withoutBidiControls(info.ECAVersion()));
    info.setDefaultConfigName(withoutBidiControls(info.defaultConfigName()));
    info.setControllerName(withoutBidiControls(info.controllerName()));
    info.setFilterWidths(::withoutBidiControls(info.filterWidths()));
    return info;
}

void ControllerText::registerQmlType()
{
    // The QML engine takes ownership of the returned object, so the lambda creates a new one per
    // call.
    qmlRegisterSingletonType<ControllerText>(
        "ControllerText", 1, 0, "ControllerText",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ControllerText; });
}
