#include "QCPDataContainer32.h"

#include "QCPStoreMath.h"

#include <cmath>

QCPDataContainer32::const_iterator QCPDataContainer32::findBegin(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constBegin();
    const double q = qcpstore::quotient(sortKey, m_start, m_step);
    return iteratorAt(qcpstore::clampedIndex(std::floor(q) - (expandedRange ? 1.0 : 0.0), size()));
}

QCPDataContainer32::const_iterator QCPDataContainer32::findEnd(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constEnd();
    const double q = qcpstore::quotient(sortKey, m_start, m_step);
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
        // With a negative step the upper key bound gives the first index.
        const bool descending = m_step < 0;
        const double first = descending ? inKeyRange.upper : inKeyRange.lower;
        const double last = descending ? inKeyRange.lower : inKeyRange.upper;
        begin = qcpstore::clampedIndex(std::ceil(qcpstore::quotient(first, m_start, m_step)), size());
        end = qcpstore::clampedIndex(std::floor(qcpstore::quotient(last, m_start, m_step)) + 1.0, size());
    }
    return qcpstore::finiteValueRange(m_values.constData(), begin, end, signDomain, foundRange);
}
