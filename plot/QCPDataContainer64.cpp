#include "QCPDataContainer64.h"

#include "QCPStoreMath.h"

#include <cmath>

void QCPDataContainer64::clear()
{
    m_values.resize(0); // keeps the capacity
    m_start = 0.0;
    m_step = 1.0;
}

void QCPDataContainer64::setFormulaData(double start, double step, const QVector<double>& values)
{
    m_start = start;
    m_step = step;
    if (!values.isSharedWith(m_values))
        m_values = values;
}

// Unlike the float store, a key between two points starts at the later one:
// the two differ on purpose.
QCPDataContainer64::const_iterator QCPDataContainer64::findBegin(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constBegin();
    const double q = qcpstore::quotient(sortKey, m_start, m_step);
    return iteratorAt(qcpstore::clampedIndex(expandedRange ? std::floor(q) : std::ceil(q), size()));
}

QCPDataContainer64::const_iterator QCPDataContainer64::findEnd(double sortKey, bool expandedRange) const
{
    if (isEmpty() || m_step == 0.0)
        return constEnd();
    const double q = qcpstore::quotient(sortKey, m_start, m_step);
    return iteratorAt(qcpstore::clampedIndex((expandedRange ? std::ceil(q) : std::floor(q)) + 1.0, size()));
}

QCPRange QCPDataContainer64::keyRange(bool& foundRange, QCP::SignDomain signDomain) const
{
    if (isEmpty() || m_step == 0.0) {
        foundRange = false;
        return QCPRange();
    }
    double lower = m_start;
    double upper = static_cast<double>(size() - 1) * m_step + m_start;
    if (m_step < 0)
        std::swap(lower, upper);
    return qcpstore::clipToSignDomain(lower, upper, signDomain, foundRange);
}

QCPRange QCPDataContainer64::valueRange(bool& foundRange, QCP::SignDomain signDomain,
                                        const QCPRange& inKeyRange) const
{
    if (isEmpty()) {
        foundRange = false;
        return QCPRange();
    }
    int begin = 0;
    int end = size();
    if (inKeyRange != QCPRange()) {
        // With a negative step the upper key bound gives the first index.
        const bool descending = m_step < 0;
        begin = findBegin(descending ? inKeyRange.upper : inKeyRange.lower, false).index();
        end = findEnd(descending ? inKeyRange.lower : inKeyRange.upper, false).index();
    }
    const double* v = m_values.constData();
    return qcpstore::finiteValueRange(v + begin, v + end, signDomain, foundRange);
}

void QCPDataContainer64::limitIteratorsToDataRange(const_iterator& begin, const_iterator& end,
                                                   const QCPDataRange& dataRange) const
{
    QCPDataRange iteratorRange(begin.index(), end.index());
    iteratorRange = iteratorRange.bounded(dataRange.bounded(this->dataRange()));
    begin = iteratorAt(iteratorRange.begin());
    end = iteratorAt(iteratorRange.end());
}
