#pragma once
// Double to integer and float conversions that are defined for every double.
// A plain cast of a NaN, an infinity or a value beyond the target's range is
// undefined behaviour, and processing inputs (widths, steps, positions) can
// be any of these. The value is clamped in double before the cast.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace mathlib {

// The value truncated toward zero when it lies within [lo, hi], else the
// nearer bound (infinities included); NaN gives nanValue.
template <typename T>
T checkedCast(double value, T nanValue, T lo = std::numeric_limits<T>::lowest(),
              T hi = std::numeric_limits<T>::max())
{
    static_assert(std::is_integral<T>::value, "integer targets only");
    if (std::isnan(value))
        return nanValue;
    // A bound may round up on its way to double (2^63 - 1 becomes 2^63), so
    // compare with >= and clamp again after the cast.
    if (value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    const T t = static_cast<T>(value);
    return t < lo ? lo : (t > hi ? hi : t);
}

// The common case: (int)value, defined everywhere.
inline int checkedToInt(double value, int nanValue = 0, int lo = std::numeric_limits<int>::lowest(),
                        int hi = std::numeric_limits<int>::max())
{
    return checkedCast<int>(value, nanValue, lo, hi);
}

// A number of samples, or a sample index, from a width or position divided by
// the sample step: checkedToInt, except that a quotient within a relative
// 1e-11 of an integer is that integer. A width converted to a display unit
// and back comes out a few ulp off its multiple of the step, and a count
// must not depend on the unit it was typed in.
inline int checkedSampleCount(double quotient, int nanValue = 0, int lo = std::numeric_limits<int>::lowest(),
                              int hi = std::numeric_limits<int>::max())
{
    const double r = std::nearbyint(quotient);
    if (std::abs(quotient - r) <= 1e-11 * std::max(1.0, std::abs(r)))
        quotient = r;
    return checkedToInt(quotient, nanValue, lo, hi);
}

// (float)value without the undefined conversion of a double beyond the float
// range: such values become infinities.
inline float checkedToFloat(double value)
{
    constexpr double maxFloat = std::numeric_limits<float>::max();
    if (value > maxFloat)
        return std::numeric_limits<float>::infinity();
    if (value < -maxFloat)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace mathlib
