#pragma once
// Reply forms and coordinate conversions shared by the automation service's
// sources.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <cmath>
#include <limits>

namespace qtlib {
namespace bellis {

// Compact JSON; QJsonObject keeps its keys sorted by code unit and writes
// reals in their shortest round-trip form.
inline QString jsonReply(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QString jsonReply(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// {"error": error, "success": false}
inline QJsonObject failureJson(const QString& error)
{
    return QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("success"), false}};
}

// Item geometry may be any double (an unbound anchor gives infinities, a
// NaN size propagates); casting such a value to int is undefined, so clamp
// in double first and cut toward zero once.
inline int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double bounded =
        qBound(double(std::numeric_limits<int>::min()), value, double(std::numeric_limits<int>::max()));
    return static_cast<int>(bounded);
}

// Nearest integer with halves upward, independent of qRound's convention.
inline int roundHalfUp(double value)
{
    return clampToInt(std::floor(value + 0.5));
}

inline QJsonObject pointSizeJson(double x, double y, double w, double h)
{
    return QJsonObject{{QStringLiteral("x"), clampToInt(x)},
                       {QStringLiteral("y"), clampToInt(y)},
                       {QStringLiteral("w"), clampToInt(w)},
                       {QStringLiteral("h"), clampToInt(h)}};
}

} // namespace bellis
} // namespace qtlib
