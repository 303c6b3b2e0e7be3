#include "QCPDataContainer32.h"

#include "QCPStoreMath.h"

#include <cmath>

void QCPDataContainer32::clear()
{
    m_values.resize(0); // keeps the capacity
    m_start = 0.0;
    m_step = 1.0;
}

void QCPDataContainer32::setFormulaData(double start, double step, const QVector<float>& values)
{
    m_start = start;
    m_step = step;
    if (!values.isSharedWith(m_values))
        m_values = values;
}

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
    if (isEmpty()) {
        foundRange = false;
        return QCPRange();
    }
    double lower = m_start;
    double upper = static_cast<double>(size() - 1) * m_step + m_start;
    if (m_step < 0)
        std::swap(lower, upper);
    return qcpstore::clipToSignDomain(lower, upper, signDomain, foundRange);
}

QCPRange QCPDataContainer32::valueRange(bool& foundRange, QCP::SignDomain signDomain,
                                        const QCPRange& inKeyRange) const
{
    if (isEmpty()) {
        foundRange = false;
        return QCPRange();
    }
    int begin = 0;
    int end = size();
    if (inKeyRange != QCPRange() && m_step != 0.0) {
        // With a negative step the upper key bound gives the first index.
        const bool descending = m_step < 0;
        const double first = descending ? inKeyRange.upper : inKeyRange.lower;
        const double last = descending ? inKeyRange.lower : inKeyRange.upper;
        begin = qcpstore::clampedIndex(std::ceil(qcpstore::quotient(first, m_start, m_step)), size());
        end = qcpstore::clampedIndex(std::floor(qcpstore::quotient(last, m_start, m_step)) + 1.0, size());
    }
    const float* v = m_values.constData();
    return qcpstore::finiteValueRange(v + begin, v + end, signDomain, foundRange);
}

void QCPDataContainer32::limitIteratorsToDataRange(const_iterator& begin, const_iterator& end,
                                                   const QCPDataRange& dataRange) const
{
    QCPDataRange iteratorRange(begin.index(), end.index());
    iteratorRange = iteratorRange.bounded(dataRange.bounded(this->dataRange()));
    begin = iteratorAt(iteratorRange.begin());
    end = iteratorAt(iteratorRange.end());
}
