#pragma once
// What the two formula stores share: values of type T at the keys
// (double) index * step + start, shared with whoever handed them in. The
// searches and ranges, which differ between the two on purpose, are theirs.
// Iterators, searches and point indices run in ascending key order: a run
// with a negative step reads as its ascending form (qcpstore::ascendingRun)
// with the values taken from the last one back, so it is drawn and hit like
// the same points handed in ascending.

#include "QCPMinMaxSummary.h"
#include "QCPStoreMath.h"

#include <QVector>

#include <qcustomplot.h>

#include <utility>

template <typename T, class Iterator> class QCPFormulaStore {
public:
    using const_iterator = Iterator;

    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    // Empty, start 0 and step 1.
    void clear()
    {
        qcpstore::release(m_values);
        m_summary.clear();
        m_start = 0.0;
        m_step = 1.0;
    }

    double start() const { return m_start; }
    double step() const { return m_step; }
    const QVector<T>& values() const { return m_values; }
    QCPDataRange dataRange() const { return QCPDataRange(0, size()); }

    const_iterator constBegin() const { return iteratorAt(0); }
    const_iterator constEnd() const { return iteratorAt(size()); }
    void limitIteratorsToDataRange(const_iterator& begin, const_iterator& end,
                                   const QCPDataRange& dataRange) const
    {
        qcpstore::limitToDataRange(begin, end, dataRange, size());
    }

    // Takes values by sharing: constant time, no element copied. The vector
    // the store already holds only updates start and step.
    void setFormulaData(double start, double step, const QVector<T>& values)
    {
        m_start = start;
        m_step = step;
        if (!values.isSharedWith(m_values)) {
            m_values = values;
            m_summary.rebuild(m_values);
        }
    }

    // The min/max summary of the values once a pool thread has built it,
    // else null (then the values are read directly).
    std::shared_ptr<const QCPMinMaxSummary<T>> summary() const { return m_summary.ready(m_values); }
    void waitForSummary() const { m_summary.wait(); }
    void setSummaryEnabled(bool on) { m_summary.setEnabled(on, m_values); }

protected:
    bool descending() const { return m_step < 0; }
    // Start and step of the keys in ascending order.
    double keyStart() const
    {
        double start = m_start;
        double step = m_step;
        qcpstore::ascendingRun(size(), start, step);
        return start;
    }
    double keyStep() const { return descending() ? -m_step : m_step; }
    // Values [begin, end) in key order as indices of the values vector.
    void toValueIndices(int& begin, int& end) const
    {
        if (!descending())
            return;
        const int first = size() - end;
        end = size() - begin;
        begin = first;
    }

    const_iterator iteratorAt(int index) const
    {
        // Null when empty, not the shared empty vector's address.
        if (m_values.isEmpty())
            return const_iterator(nullptr, index, m_start, m_step);
        if (descending())
            return const_iterator(m_values.constData() + (size() - 1), index, keyStart(), keyStep(), -1);
        return const_iterator(m_values.constData(), index, m_start, m_step);
    }

    // The key range from the smallest to the largest key, clipped to the sign
    // domain; with step 0 the single key start, or none.
    QCPRange formulaKeyRange(bool& foundRange, QCP::SignDomain signDomain, bool stepZeroHasRange) const
    {
        if (isEmpty() || (m_step == 0.0 && !stepZeroHasRange)) {
            foundRange = false;
            return QCPRange();
        }
        double lower = m_start;
        double upper = static_cast<double>(size() - 1) * m_step + m_start;
        if (m_step < 0)
            std::swap(lower, upper);
        return qcpstore::clipToSignDomain(lower, upper, signDomain, foundRange);
    }

    QVector<T> m_values;
    QCPSummaryHolder<T> m_summary;
    double m_start = 0.0;
    double m_step = 1.0;
};
