#pragma once
// Small value helpers of the plot item suites.

#include <QVector>

#include <cmath>

namespace zeftest {

// n values first, first + step, ...
template <typename T> QVector<T> rampOf(int n, T first = 0, T step = 1)
{
    QVector<T> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + i * step;
    return v;
}

inline QVector<float> ramp(int n, float first = 0, float step = 1)
{
    return rampOf<float>(n, first, step);
}

// Equal, or both NaN.
inline bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace zeftest
