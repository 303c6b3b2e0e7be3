/*
 * Keeps object keys as UTF-8 bytes and child addresses as one of two shared immutable values. Qt
 * text is encoded on the way in and decoded on the way out. Each IntOrString constructor fills
 * exactly one of the two pointers, and the accessors read a null pointer as "the other kind is
 * held" and throw.
 */
#include "keys.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace datalib {
namespace keys {

namespace {

const char C_NotAnInt[] =
    "Cannot cast to `int`; this `datalib::keys::IntOrString` does not hold an `int` value.";
const char C_NotAString[] =
    "Cannot cast to `std::string`; this `datalib::keys::IntOrString` does not hold a string value.";

} // namespace

std::size_t String::hash::operator()(String const& key) const noexcept
{
    return std::hash<std::string>()(key.m_bytes);
}

String::String(char const* text, unsigned long length)
    : m_bytes(length == 0 ? std::string(text) : std::string(text, length))
{
}

String::String(std::string bytes) : m_bytes(std::move(bytes)) {}

String::String(QString const& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Assigned with its size, so a NUL inside the text is kept; from the pointer alone the copy
    // would end at the first one.
    m_bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

String::String(QJsonValue const& value, bool* ok)
{
    const bool isString = value.isString();
    // For another JSON type the bytes stay empty, and only ok tells that apart from an empty JSON
    // string.
    if (isString)
        *this = String(value.toString());
    if (ok)
        *ok = isString;
}

QString String::toQString() const
{
    return QString::fromUtf8(m_bytes.data(), static_cast<int>(m_bytes.size()));
}

QJsonValue String::toQJsonValue() const
{
    return QJsonValue(toQString());
}

IntOrString::IntOrString(int const& index) : m_int(std::make_shared<int const>(index)) {}

IntOrString::IntOrString(String const& key) : m_string(std::make_shared<String const>(key)) {}

IntOrString::IntOrString(char const* text, unsigned long length)
    : m_string(std::make_shared<String const>(text, length))
{
}

IntOrString::IntOrString(QString const& text) : m_string(std::make_shared<String const>(text)) {}

int IntOrString::toInt() const
{
    if (!m_int)
        throw std::runtime_error(C_NotAnInt);
    return *m_int;
}

std::string IntOrString::toStdString() const
{
    // An index held here throws from toString().
    return toString().bytes();
}

String const& IntOrString::toString() const
{
    if (!m_string)
        throw std::runtime_error(C_NotAString);
    return *m_string;
}

} // namespace keys
} // namespace datalib
