/*
 * Turns a key into a point index without searching, by rounding its position in steps and clamping
 * the result to the store's size, for iterator lookups and value ranges alike.
 */
#include "QCPDataContainer32.h"

#include "QCPStoreMath.h"

#include <cmath>

QCPDataContainer32::const_iterator QCPDataContainer32::findBegin(double sortKey, bool expandedRange) const
{
    // With step 0 all points share one key and there is no step to divide by.
    if (isEmpty() || m_step == 0.0)
        return constBegin();
    const double q = qcpstore::quotient(sortKey, keyStart(), keyStep());
    // At start 0 and step 1, key 2.5 gives index 2, or 1 when expanded.
    return iteratorAt(qcpstore::clampedIndex(std::floor(q) - (expandedRange ? 1.0 : 0.0), size()));
}

QCPDataContainer32::const_iterator QCPDataContainer32::findEnd(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constEnd();
    const double q = qcpstore::quotient(sortKey, keyStart(), keyStep());
    return iteratorAt(qcpstore::clampedIndex(std::floor(q) + (expandedRange ? 2.0 : 1.0), size()));
}

QCPRange QCPDataContainer32::keyRange(bool& foundRange, QCP::SignDomain signDomain) const
{
    return formulaKeyRange(foundRange, signDomain, true);
}

QCPRange QCPDataContainer32::valueRange(bool& foundRange, QCP::SignDomain signDomain,
                                        const QCPRange& inKeyRange) const
{
    int begin = 0;
    int end = size();
    if (!isEmpty() && inKeyRange != QCPRange() && m_step != 0.0) {
        const double start = keyStart();
        const double step = keyStep();
        // Rounds inwards, unlike findBegin: from 0.5 to 2.5 only points 1 and 2 count.
        begin = qcpstore::clampedIndex(std::ceil(qcpstore::quotient(inKeyRange.lower, start, step)), size());
        end = qcpstore::clampedIndex(std::floor(qcpstore::quotient(inKeyRange.upper, start, step)) + 1.0,
                                     size());
        // For 10 points with a negative step, [2, 5) becomes [5, 8).
        toValueIndices(begin, end);
    }
    return qcpstore::finiteValueRange(m_values.constData(), begin, end, signDomain, foundRange);
}
