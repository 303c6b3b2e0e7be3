/*
 * Looks up points of an evenly spaced double run by rounding a key's position in steps, and builds
 * the value range on the same unexpanded searches.
 */
#include "QCPDataContainer64.h"

#include "QCPStoreMath.h"

#include <cmath>

// Unlike the float store, a key between two points starts at the later one:
// the two differ on purpose.
QCPDataContainer64::const_iterator QCPDataContainer64::findBegin(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constBegin();
    const double q = qcpstore::quotient(sortKey, keyStart(), keyStep());
    // At start 0 and step 1, key 2.5 gives index 3, or 2 when expanded; key 2 gives 2 either way,
    // so expansion adds no point on an exact hit.
    return iteratorAt(qcpstore::clampedIndex(expandedRange ? std::floor(q) : std::ceil(q), size()));
}

QCPDataContainer64::const_iterator QCPDataContainer64::findEnd(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constEnd();
    const double q = qcpstore::quotient(sortKey, keyStart(), keyStep());
    return iteratorAt(qcpstore::clampedIndex((expandedRange ? std::ceil(q) : std::floor(q)) + 1.0, size()));
}

QCPRange QCPDataContainer64::keyRange(bool& foundRange, QCP::SignDomain signDomain) const
{
    // With step 0 no key range is found here, while the float store reports its single key.
    return formulaKeyRange(foundRange, signDomain, false);
}

QCPRange QCPDataContainer64::valueRange(bool& foundRange, QCP::SignDomain signDomain,
                                        const QCPRange& inKeyRange) const
{
    int begin = 0;
    int end = size();
    if (inKeyRange != QCPRange()) {
        // With step 0 the searches return both ends, so all values count.
        begin = findBegin(inKeyRange.lower, false).index();
        end = findEnd(inKeyRange.upper, false).index();
        toValueIndices(begin, end);
    }
    return qcpstore::finiteValueRange(m_values.constData(), begin, end, signDomain, foundRange);
}
