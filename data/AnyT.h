#pragma once
// Typed value holders. AnyT<T const> is the read-only view of a holder of T
// and a real base of AnyT<T>, so a holder of T is always usable as its view.

#include "Any.h"
#include "Priority.h"
#include "TypeName.h"

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

namespace datalib {

namespace _any_detail {

// Nearest float; doubles beyond the float range round to an infinity.
inline float narrowToFloat(double value)
{
    // FLT_MAX plus half an ulp: from here on rounding to nearest gives infinity.
    constexpr double overflow = 340282356779733661637539395458142568448.0;
    if (std::isfinite(value) && std::fabs(value) >= overflow)
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Plain value conversion without undefined behaviour: integers narrow to their
// low bits, floating values truncate toward zero. A floating value that is
// NaN, infinite, or whose truncation fits neither the target nor the signed
// integer of the target's width (32 bits at least) fails with 0.
template <typename U, typename T> U numericCast(T const& value, bool& ok)
{
    ok = true;
    if constexpr (std::is_floating_point<T>::value && std::is_integral<U>::value &&
                  !std::is_same<U, bool>::value) {
        if (!std::isfinite(value)) {
            ok = false;
            return U(0);
        }
        const long double t = std::trunc(static_cast<long double>(value));
        if (t >= static_cast<long double>(std::numeric_limits<U>::min()) &&
            t <= static_cast<long double>(std::numeric_limits<U>::max()))
            return static_cast<U>(t);
        using Wide = typename std::conditional<(sizeof(U) > 4), std::int64_t, std::int32_t>::type;
        // 2^31 (or 2^63) itself is already out of range.
        if (t >= static_cast<long double>(std::numeric_limits<Wide>::min()) &&
            t < -static_cast<long double>(std::numeric_limits<Wide>::min()))
            return static_cast<U>(static_cast<Wide>(t));
        ok = false;
        return U(0);
    } else if constexpr (std::is_same<T, double>::value && std::is_same<U, float>::value) {
        return narrowToFloat(value);
    } else if constexpr (std::is_same<T, long double>::value && std::is_same<U, float>::value) {
        return narrowToFloat(static_cast<double>(value));
    } else {
        return static_cast<U>(value);
    }
}

} // namespace _any_detail

// The read-only view of a holder of T. No view object is created on its own:
// every holder of T is one, through its base.
template <typename T> class AnyT<T const> : public Any {
public:
    ~AnyT() override = default;

    std::shared_ptr<Any> clone() const override;
    bool isConst() const override { return true; }
    bool operator!=(Any const& other) const override { return !operator==(other); }
    // Equal when identical, or when other holds a T with an equal value.
    bool operator==(Any const& other) const override;
    QJsonValue toQJsonValue(bool* ok = nullptr) const override;
    QJsonValue toQJsonValueWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                      bool* ok = nullptr) const override;
    QString type() const override;

    std::shared_ptr<T const> getValueConst() const
    {
        return std::static_pointer_cast<T const>(Any::getValueConst());
    }

    // A copy of the value; without one, a warning and the default value.
    T toValue(bool* ok = nullptr) const;

    // Converting read to U.
    template <typename U> U toValue(bool* ok = nullptr) const
    {
        bool local = false;
        bool& flag = ok ? *ok : local;
        flag = false;
        return _toValue<U>(flag, antiambiguity::Priority<4>());
    }

    template <typename U>
    typename std::enable_if<std::is_same<U, T>::value, U>::type _toValue(bool& ok,
                                                                         antiambiguity::Priority<4>) const
    {
        return toValue(&ok);
    }

    template <typename U>
    typename std::enable_if<std::is_constructible<U, T const&>::value, U>::type
    _toValue(bool& ok, antiambiguity::Priority<3>) const
    {
        const std::shared_ptr<T const> value = getValueConst();
        ok = static_cast<bool>(value);
        if (!ok) {
            qWarning("ERROR Cannot convert `NULL` to `T`; returning default value.");
            return U();
        }
        if constexpr (std::is_arithmetic<T>::value && std::is_arithmetic<U>::value)
            return _any_detail::numericCast<U>(*value, ok);
        else
            return static_cast<U>(*value);
    }

    // Value equality with another holder of T: the same object, both empty, or equal values.
    bool operator==(AnyT<T const> const& other) const;
    // This holder has a value and it equals value.
    bool operator==(T const& value) const;

    // How two values compare; T's own operator==. Specialise for other rules.
    static bool _valueEquals(T const& a, T const& b) { return a == b; }

protected:
    AnyT() = default;
    AnyT(AnyT const&) = default;
    AnyT& operator=(AnyT const&) = default;
};

template <typename T> class AnyT : public AnyT<T const> {
    static_assert(!std::is_const<T>::value && !std::is_reference<T>::value, "a holder holds a plain value");
    using View = AnyT<T const>;

public:
    // A null typed holder.
    AnyT() = default;
    AnyT(T const& value) { this->_setMValue(std::make_shared<T>(value)); }
    // Typed holders never share a value: copies get a value object of their own.
    AnyT(AnyT const& other) : View() { assignFrom(other); }
    AnyT& operator=(AnyT const& other)
    {
        if (this != &other)
            assignFrom(other);
        return *this;
    }
    ~AnyT() override = default;

    std::shared_ptr<T> getValue() const { return std::static_pointer_cast<T>(this->m_value); }
    using View::getValueConst;

    bool isConst() const override { return false; }
    // A deep copy; an empty pointer for a holder without a value.
    std::shared_ptr<Any> clone() const override
    {
        if (this->isNull())
            return {};
        std::shared_ptr<AnyT<T>> copy = std::make_shared<AnyT<T>>();
        *copy = *this;
        return copy;
    }

    // The exact-type read, for the holder's own type only.
    T toValue(bool* ok = nullptr) const { return View::toValue(ok); }
    template <typename U, typename = typename std::enable_if<std::is_same<U, T>::value>::type>
    T toValue(bool* ok = nullptr) const
    {
        if (ok)
            *ok = false;
        return View::toValue(ok);
    }

    using View::operator==;
    using View::operator!=;

    // Equal when identical, when other's value equals this one, or when other's
    // value read as a T equals this one.
    template <typename U> bool operator==(AnyT<U> const& other) const;

private:
    void assignFrom(AnyT const& other)
    {
        const std::shared_ptr<T const> value = other.getValueConst();
        if (value)
            this->_setMValue(std::make_shared<T>(*value));
        else
            this->_setMValue(std::shared_ptr<T>());
    }
};

// ---- view ----------------------------------------------------------------

template <typename T> std::shared_ptr<Any> AnyT<T const>::clone() const
{
    const std::shared_ptr<T const> value = getValueConst();
    if (!value)
        return {};
    return std::make_shared<AnyT<T>>(*value);
}

template <typename T> bool AnyT<T const>::operator==(Any const& other) const
{
    if (Any::operator==(other))
        return true;
    if (AnyT<T const> const* view = dynamic_cast<AnyT<T const> const*>(&other))
        return operator==(*view);
    return false;
}

template <typename T> bool AnyT<T const>::operator==(AnyT<T const> const& other) const
{
    const std::shared_ptr<T const> a = getValueConst();
    const std::shared_ptr<T const> b = other.getValueConst();
    if (a == b)
        return true;
    if (a && b)
        return _valueEquals(*a, *b);
    return false;
}

template <typename T> bool AnyT<T const>::operator==(T const& value) const
{
    const std::shared_ptr<T const> a = getValueConst();
    return a && _valueEquals(*a, value);
}

template <typename T> QJsonValue AnyT<T const>::toQJsonValue(bool* ok) const
{
    if (ok)
        *ok = true;
    const std::shared_ptr<T const> value = getValueConst();
    if (!value)
        return QJsonValue();
    return conversions::json::toQJsonValue(*value);
}

template <typename T>
QJsonValue AnyT<T const>::toQJsonValueWithBinary(BinMap&, conversions::json::Format, std::string,
                                                 bool* ok) const
{
    return toQJsonValue(ok);
}

template <typename T> QString AnyT<T const>::type() const
{
    const std::shared_ptr<T const> value = getValueConst();
    if (!value)
        return QStringLiteral("nullptr");
    return _QelHeader_makeRecordType(*value, antiambiguity::Priority<1>());
}

template <typename T> T AnyT<T const>::toValue(bool* ok) const
{
    const std::shared_ptr<T const> value = getValueConst();
    if (!value) {
        qWarning("ERROR Cannot convert `NULL` to `T`; returning default value.");
        if (ok)
            *ok = false;
        return T();
    }
    if (ok)
        *ok = true;
    return *value;
}

// ---- holder --------------------------------------------------------------

template <typename T> template <typename U> bool AnyT<T>::operator==(AnyT<U> const& other) const
{
    const std::shared_ptr<T const> mine = getValueConst();
    const std::shared_ptr<U const> theirs = other.getValueConst();
    if (static_cast<void const*>(mine.get()) == static_cast<void const*>(theirs.get()))
        return true;
    if (!theirs)
        return false;
    if constexpr (std::is_same<U, T>::value) {
        return View::operator==(*theirs);
    } else if constexpr (std::is_constructible<T, U const&>::value) {
        bool ok = false;
        const T converted = static_cast<AnyT<U const> const&>(other).template toValue<T>(&ok);
        return ok && View::operator==(converted);
    } else {
        return false;
    }
}

// ---- Any templates -------------------------------------------------------

template <typename T>
AnyT<typename std::remove_const<T>::type const> const* Any::_thisAsTConst(bool& ok) const
{
    using Plain = typename std::remove_const<T>::type;
    AnyT<Plain const> const* view = dynamic_cast<AnyT<Plain const> const*>(this);
    ok = view != nullptr;
    return view;
}

template <typename T> T Any::toValue(bool* ok, bool quiet) const
{
    bool local = false;
    bool& flag = ok ? *ok : local;
    bool found = false;
    AnyT<T const> const* view = _thisAsTConst<T>(found);
    if (found && !isNull())
        return view->toValue(&flag);
    if (!quiet)
        qWarning("ERROR Cannot convert `NULL` to `T`.  Returning default value.");
    flag = false;
    return T();
}

template <typename T, typename U> U Any::toValue(bool* ok, bool quiet) const
{
    bool local = false;
    bool& flag = ok ? *ok : local;
    bool found = false;
    AnyT<T const> const* view = _thisAsTConst<T>(found);
    if (found && !isNull())
        return view->template toValue<U>(&flag);
    if (!quiet)
        qWarning("ERROR Cannot convert `NULL` to `U`.  Returning default value.");
    flag = false;
    return U(0);
}

} // namespace datalib
