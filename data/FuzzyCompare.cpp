/*
 * Treats two floats as equal when they differ by at most a hundred-thousandth of the smaller
 * magnitude.
 */
#include "FuzzyCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace datalib {
namespace comparisons {

template <> bool qFuzzyCompareEx<float>(float const& a, float const& b, bool nanEqual, bool infEqual)
{
    if (nanEqual && std::isnan(a) && std::isnan(b))
        return true;
    const float largest = std::numeric_limits<float>::max();
    if (infEqual && std::fabs(a) > largest && std::fabs(b) > largest)
        return true;
    float x = a;
    float y = b;
    // Unshifted, 0 against 0.000001 would test 0 >= 0.1 and fail; shifted, it tests 1 >= about 0.1
    // and passes.
    if (std::fabs(static_cast<double>(x)) < 0.1 && std::fabs(static_cast<double>(y)) < 0.1) {
        x += 1.0f;
        y += 1.0f;
    }
    // Any NaN makes the comparison false.
    return std::min(std::fabs(x), std::fabs(y)) >= std::fabs(x - y) * 100000.0f;
}

} // namespace comparisons
} // namespace datalib
