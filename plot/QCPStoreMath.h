#pragma once
// Index arithmetic and range helpers shared by the compact graph data stores.

#include "CheckedCast.h"

#include <QVector>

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

// int(value) as the library's plain conversion gives it on this platform,
// without the undefined behaviour: a NaN or a value beyond int becomes
// INT_MIN (the processor's "integer indefinite"), so drawing over the stores
// matches the library's even for points far outside the view.
inline int libraryInt(double value)
{
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value)
                                                         : std::numeric_limits<int>::min();
}

// A run of n points from start at step, as read in ascending key order: a
// negative step reads from its last key (computed as the run computes it) at
// the step's magnitude. Any other step is kept.
inline void ascendingRun(int n, double& start, double& step)
{
    if (step < 0 && n > 0) {
        start = static_cast<double>(n - 1) * step + start;
        step = -step;
    }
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

// Minimum and maximum of the finite values among values[begin..end) that lie
// in the sign domain; none (an empty store included) gives foundRange false.
template <typename T>
QCPRange finiteValueRange(const T* values, int begin, int end, QCP::SignDomain signDomain, bool& foundRange)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int i = begin; i < end; ++i) {
        const double v = static_cast<double>(values[i]);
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

// Empties v. An unshared vector keeps its capacity; a shared one (the
// caller's trace) is only let go: Qt's clear() and resize(0) would first copy
// it, or allocate its whole capacity anew.
template <typename T> void release(QVector<T>& v)
{
    if (v.isDetached())
        v.resize(0);
    else
        v = QVector<T>();
}

// Narrows begin and end to the index range they span intersected with
// dataRange, itself bounded to the store's 0..size (the library's bounding:
// an empty intersection leaves begin equal to end).
template <class Iterator>
void limitToDataRange(Iterator& begin, Iterator& end, const QCPDataRange& dataRange, int size)
{
    QCPDataRange iteratorRange(begin.index(), end.index());
    iteratorRange = iteratorRange.bounded(dataRange.bounded(QCPDataRange(0, size)));
    begin += iteratorRange.begin() - begin.index();
    end += iteratorRange.end() - end.index();
}

} // namespace qcpstore
