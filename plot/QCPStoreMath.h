#pragma once
// Index arithmetic and range helpers shared by the compact graph data stores.

#include "CheckedCast.h"

#include <qcustomplot.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace qcpstore {

// (sortKey - start) / step; a NaN key acts as a key far before the first
// point, whatever the sign of the step.
inline double quotient(double sortKey, double start, double step)
{
    if (std::isnan(sortKey))
        return -std::numeric_limits<double>::infinity();
    return (sortKey - start) / step;
}

// An index computed in double (floor or ceil of a quotient plus a small
// offset), converted once and clamped to 0..n. A NaN quotient, which only
// degenerate starts and steps produce, gives 0.
inline int clampedIndex(double index, int n)
{
    return mathlib::checkedCast<int>(index, 0, 0, n);
}

// The key range clipped to a sign domain, not narrowed to the keys inside it.
inline QCPRange clipToSignDomain(double lower, double upper, QCP::SignDomain signDomain, bool& foundRange)
{
    switch (signDomain) {
    case QCP::sdPositive:
        foundRange = upper > 0;
        if (lower <= 0)
            lower = DBL_EPSILON;
        break;
    case QCP::sdNegative:
        foundRange = lower < 0;
        if (upper >= 0)
            upper = -DBL_EPSILON;
        break;
    case QCP::sdBoth:
    default:
        foundRange = true;
        break;
    }
    return foundRange ? QCPRange(lower, upper) : QCPRange();
}

// Minimum and maximum of the finite values in [begin, end) that lie in the
// sign domain.
template <typename T>
QCPRange finiteValueRange(const T* begin, const T* end, QCP::SignDomain signDomain, bool& foundRange)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const T* p = begin; p < end; ++p) {
        const double v = static_cast<double>(*p);
        if (!std::isfinite(v))
            continue;
        if (signDomain == QCP::sdPositive && !(v > 0))
            continue;
        if (signDomain == QCP::sdNegative && !(v < 0))
            continue;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    foundRange = lo <= hi;
    return foundRange ? QCPRange(lo, hi) : QCPRange();
}

} // namespace qcpstore
