#pragma once
// Tolerant float comparison, relative to the smaller magnitude, with values
// near zero shifted by 1 so that tiny differences there count as equal.

namespace datalib {
namespace comparisons {

// nanEqual: two NaNs are equal. infEqual: two infinities are equal, whatever their signs.
template <typename T>
bool qFuzzyCompareEx(T const& a, T const& b, bool nanEqual = false, bool infEqual = false);

template <> bool qFuzzyCompareEx<float>(float const& a, float const& b, bool nanEqual, bool infEqual);

} // namespace comparisons
} // namespace datalib
