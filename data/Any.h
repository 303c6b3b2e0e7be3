#pragma once
// Value holders: the leaves of a document tree. A datalib::Any owns a shared
// pointer to one value; datalib::AnyT<T> (AnyT.h) fixes its type.

#include "Format.h"
#include "keys.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <string>
#include <type_traits>

namespace datalib {

class BinMap;

template <typename T> class AnyT;

class Any {
public:
    Any();
    // Shares the value, it does not copy it.
    Any(Any const& other);
    Any& operator=(Any const& other);

    virtual ~Any();
    // A new plain holder that shares both pointers.
    virtual std::shared_ptr<Any> clone() const;
    virtual bool isConst() const;
    virtual bool operator!=(Any const& other) const;
    // Identity: the same value object (or both empty); values are not compared.
    virtual bool operator==(Any const& other) const;
    virtual QJsonValue toQJsonValue(bool* ok = nullptr) const;
    virtual QJsonValue toQJsonValueWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                              bool* ok = nullptr) const;
    virtual QString type() const;

    bool isNull() const { return !m_value && !m_valueConst; }
    std::shared_ptr<void> getValue() const { return m_value; }
    std::shared_ptr<void const> getValueConst() const
    {
        return m_value ? std::shared_ptr<void const>(m_value) : m_valueConst;
    }

    // The only way a value is stored.
    template <typename T> void _setMValue(std::shared_ptr<T> value)
    {
        static_assert(!std::is_const<T>::value, "a stored value is writable");
        m_valueConst.reset();
        m_value = std::move(value);
    }

    // This holder as the read-only view of a holder of T, or null (ok false).
    template <typename T>
    AnyT<typename std::remove_const<T>::type const> const* _thisAsTConst(bool& ok) const;

    // Exact-type read: only a holder of T gives its value.
    template <typename T> T toValue(bool* ok = nullptr, bool quiet = false) const;
    // A holder of T read as U through the converting read.
    template <typename T, typename U> U toValue(bool* ok = nullptr, bool quiet = false) const;

protected:
    std::shared_ptr<void> m_value;
    std::shared_ptr<void const> m_valueConst;
};

namespace conversions {
namespace json {

// The Qt JSON value a holder of each scalar type gives. NaN becomes the
// string "NaN"; infinities stay numbers.
QJsonValue toQJsonValue(bool const& value);
QJsonValue toQJsonValue(int const& value);
QJsonValue toQJsonValue(unsigned short const& value);
QJsonValue toQJsonValue(float const& value);
QJsonValue toQJsonValue(double const& value);
QJsonValue toQJsonValue(keys::String const& value);

// The other arithmetic types, for holders nothing in the system creates.
template <typename T>
typename std::enable_if<std::is_arithmetic<T>::value, QJsonValue>::type toQJsonValue(T const& value)
{
    return toQJsonValue(static_cast<double>(value));
}

} // namespace json
} // namespace conversions

} // namespace datalib

#include "AnyT.h"
