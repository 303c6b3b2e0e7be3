/*
 * Formats a command as its method name and its arguments in parentheses, with string lists in
 * brackets: slot_deleteConfig with the files a and b reads slot_deleteConfig([a, b]).
 */
#include "FakeCommand.h"

#include <QStringList>

QString FakeCommand::text() const
{
    QStringList parts;
    for (const QVariant& argument : arguments) {
        if (argument.userType() == QMetaType::QStringList)
            parts << QLatin1Char('[') + argument.toStringList().join(QLatin1String(", ")) + QLatin1Char(']');
        else if (argument.userType() == QMetaType::Float)
            parts << QString::number(argument.toFloat());
        else
            parts << argument.toString();
    }
    return method + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}
