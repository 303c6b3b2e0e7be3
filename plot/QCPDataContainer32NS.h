#pragma once
// Single-precision key/value pairs with arbitrary keys, kept in ascending key
// order: 8 bytes a point. Both vectors always have the same length.

#include "QCPFloat32DataIterator.h"
#include "QCPMinMaxSummary.h"
#include "QCPStoreMath.h"

#include <QVector>

#include <qcustomplot.h>

class QCPDataContainer32NS {
public:
    using const_iterator = QCPFloat32DataIterator;

    QCPDataContainer32NS() = default;

    int size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    void clear();

    const QVector<float>& keys() const { return m_keys; }
    const QVector<float>& values() const { return m_values; }
    QCPDataRange dataRange() const { return QCPDataRange(0, size()); }

    const_iterator constBegin() const { return iteratorAt(0); }
    const_iterator constEnd() const { return iteratorAt(size()); }
    const_iterator findBegin(double sortKey, bool expandedRange = true) const;
    const_iterator findEnd(double sortKey, bool expandedRange = true) const;
    QCPRange keyRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth) const;
    QCPRange valueRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth,
                        const QCPRange& inKeyRange = QCPRange()) const;
    void limitIteratorsToDataRange(const_iterator& begin, const_iterator& end,
                                   const QCPDataRange& dataRange) const
    {
        qcpstore::limitToDataRange(begin, end, dataRange, size());
    }

    // Shares both vectors unless they must be truncated to a common length or
    // sorted; with alreadySorted the key order is trusted, not checked.
    void setData(QVector<float> keys, QVector<float> values, bool alreadySorted = false);

    // The min/max summary of the values once a pool thread has built it, else null.
    std::shared_ptr<const QCPMinMaxSummary<float>> summary() const { return m_summary.ready(m_values); }
    void waitForSummary() const { m_summary.wait(); }
    void setSummaryEnabled(bool on) { m_summary.setEnabled(on, m_values); }

private:
    const_iterator iteratorAt(int index) const
    {
        return const_iterator(m_keys.constData(), m_values.constData(), index);
    }

    QVector<float> m_keys;
    QVector<float> m_values;
    QCPSummaryHolder<float> m_summary;
};
