/*
 * Gives untyped holders their default behaviour and turns scalars into Qt JSON values. The Any
 * methods can judge a holder only by its two pointers, because the value's type is erased; AnyT
 * overrides them where the type is known. AnyT's toQJsonValue then picks an overload below by that
 * type.
 */
#include "Any.h"

#include <QtGlobal>

#include <cmath>

namespace datalib {

Any::Any() = default;
Any::Any(Any const& other) = default;
Any& Any::operator=(Any const& other) = default;
Any::~Any() = default;

std::shared_ptr<Any> Any::clone() const
{
    // Builds a plain Any even from a derived object, so typed holders need their own override.
    return std::make_shared<Any>(*this);
}

bool Any::isConst() const
{
    return static_cast<bool>(m_valueConst);
}

bool Any::operator!=(Any const& other) const
{
    return !(*this == other);
}

bool Any::operator==(Any const& other) const
{
    return m_value == other.m_value && m_valueConst == other.m_valueConst;
}

QJsonValue Any::toQJsonValue(bool* ok) const
{
    // An empty holder counts as success and gives JSON null; only a value of unknown type fails.
    if (isNull()) {
        if (ok)
            *ok = true;
        return QJsonValue();
    }
    // A plain holder does not know what it points to.
    qWarning("ERROR The data type is unknown in this context.");
    if (ok)
        *ok = false;
    return QJsonValue();
}

QJsonValue Any::toQJsonValueWithBinary(BinMap&, conversions::json::Format, std::string, bool* ok) const
{
    return toQJsonValue(ok);
}

QString Any::type() const
{
    if (isNull())
        return QStringLiteral("nullptr");
    return isConst() ? QStringLiteral("const void*") : QStringLiteral("void*");
}

namespace conversions {
namespace json {

QJsonValue toQJsonValue(bool const& value)
{
    return QJsonValue(value);
}

QJsonValue toQJsonValue(int const& value)
{
    return QJsonValue(static_cast<double>(value));
}

QJsonValue toQJsonValue(unsigned short const& value)
{
    return QJsonValue(static_cast<double>(value));
}

QJsonValue toQJsonValue(float const& value)
{
    // JSON numbers cannot express NaN.
    if (std::isnan(value))
        return QJsonValue(QStringLiteral("NaN"));
    // Widening keeps the float's exact value, so 0.1f becomes about 0.100000001490116, not 0.1.
    return QJsonValue(static_cast<double>(value));
}

QJsonValue toQJsonValue(double const& value)
{
    if (std::isnan(value))
        return QJsonValue(QStringLiteral("NaN"));
    return QJsonValue(value);
}

QJsonValue toQJsonValue(keys::String const& value)
{
    return value.toQJsonValue();
}

} // namespace json
} // namespace conversions

} // namespace datalib
