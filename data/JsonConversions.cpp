// Reading a node as a value: the node rules of Json::toValue.

#include "Json.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace datalib {

namespace {

// Calls fn with the held value when the holder has a value of one of the
// arithmetic types or a string; false for anything else. The probes are quiet.
template <typename T, typename Fn> bool probe(Any const& holder, Fn& fn)
{
    bool found = false;
    AnyT<T const> const* view = holder._thisAsTConst<T>(found);
    if (!view)
        return false;
    const std::shared_ptr<T const> value = view->getValueConst();
    if (!value)
        return false;
    fn(*value);
    return true;
}

template <typename Fn> bool visitHeld(std::shared_ptr<Any> const& holder, Fn fn)
{
    if (!holder)
        return false;
    Any const& h = *holder;
    return probe<double>(h, fn) || probe<keys::String>(h, fn) || probe<bool>(h, fn) || probe<int>(h, fn) ||
           probe<float>(h, fn) || probe<unsigned short>(h, fn) || probe<char>(h, fn) ||
           probe<signed char>(h, fn) || probe<short>(h, fn) || probe<long>(h, fn) ||
           probe<unsigned char>(h, fn) || probe<unsigned int>(h, fn) || probe<unsigned long>(h, fn);
}

template <typename V> using Plain = typename std::decay<V>::type;

bool isNaNText(keys::String const& text)
{
    return text.bytes() == "NaN";
}

// Numbers to int or unsigned short: integers keep their low bits; floating
// values truncate toward zero and fail when NaN, infinite or outside the int range.
template <typename Target> struct IntegerRule {
    Target failure;
    Target result;
    bool ok = false;

    template <typename V> void operator()(V const& value)
    {
        if constexpr (std::is_same<V, keys::String>::value) {
            result = failure;
            ok = false;
        } else {
            result = _any_detail::numericCast<Target>(value, ok);
            if (!ok)
                result = failure;
        }
    }
};

// Numbers to double or float (a float narrows as numericCast does); the text
// "NaN" reads as NaN, any other text fails.
template <typename Target> struct FloatingRule {
    Target result = std::numeric_limits<Target>::quiet_NaN();
    bool ok = false;

    template <typename V> void operator()(V const& value)
    {
        if constexpr (std::is_same<V, keys::String>::value)
            ok = isNaNText(value);
        else
            result = _any_detail::numericCast<Target>(value, ok);
    }
};

// The rule's result for the held value; ok tells whether the rule took it.
template <typename Rule> auto applyRule(std::shared_ptr<Any> const& holder, Rule rule, bool* ok)
{
    visitHeld(holder, [&](auto const& value) { rule(value); });
    if (ok)
        *ok = rule.ok;
    return rule.result;
}

} // namespace

template <> double Json::toValue<double>(bool* ok) const
{
    return applyRule(m_value, FloatingRule<double>{}, ok);
}

template <> float Json::toValue<float>(bool* ok) const
{
    return applyRule(m_value, FloatingRule<float>{}, ok);
}

template <> int Json::toValue<int>(bool* ok) const
{
    return applyRule(m_value, IntegerRule<int>{-1, -1}, ok);
}

template <> unsigned short Json::toValue<unsigned short>(bool* ok) const
{
    return applyRule(m_value, IntegerRule<unsigned short>{0, 0}, ok);
}

template <> bool Json::toValue<bool>(bool* ok) const
{
    bool result = false;
    bool success = false;
    visitHeld(m_value, [&](auto const& value) {
        using V = Plain<decltype(value)>;
        if constexpr (std::is_same<V, keys::String>::value) {
            static const QStringList falseWords = {"F", "FALSE", "N", "NAN", "NO", "OFF", "0"};
            static const QStringList trueWords = {"T", "TRUE", "Y", "YES", "ON", "1"};
            const QString word = value.toQString().toUpper();
            if (falseWords.contains(word)) {
                success = true;
            } else if (trueWords.contains(word)) {
                result = true;
                success = true;
            }
        } else if constexpr (std::is_floating_point<V>::value) {
            // What truncation toward zero gives: |x| >= 1, infinities included; NaN is false.
            result = std::fabs(value) >= 1;
            success = true;
        } else {
            result = value != 0;
            success = true;
        }
    });
    if (ok)
        *ok = success;
    return result;
}

template <> keys::String Json::toValue<keys::String>(bool* ok) const
{
    bool success = false;
    keys::String result;
    if (m_value)
        result = m_value->toValue<keys::String>(&success, true);
    if (ok)
        *ok = success;
    return result;
}

template <> std::string Json::toValue<std::string>(bool* ok) const
{
    return toValue<keys::String>(ok).toStdString();
}

template <> QString Json::toValue<QString>(bool* ok) const
{
    bool success = false;
    const keys::String text = toValue<keys::String>(&success);
    if (ok)
        *ok = success;
    // A failure gives the empty (not the null) string.
    return success ? text.toQString() : QString(QLatin1String(""));
}

} // namespace datalib
