#pragma once
// Single-precision trace values at a constant key step: 4 bytes a point, the
// keys computed as (double) index * step + start. The values vector is
// shared with whoever handed it in.

#include "QCPFormulaDataIterator.h"

#include <QVector>

#include <qcustomplot.h>

class QCPDataContainer32 {
public:
    using const_iterator = QCPFormulaDataIterator;

    QCPDataContainer32() = default;

    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear();

    double start() const { return m_start; }
    double step() const { return m_step; }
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
                                   const QCPDataRange& dataRange) const;

    // Takes values by sharing: constant time, no element copied.
    void setFormulaData(double start, double step, const QVector<float>& values);

private:
    const_iterator iteratorAt(int index) const
    {
        return const_iterator(m_values.constData(), index, m_start, m_step);
    }

    QVector<float> m_values;
    double m_start = 0.0;
    double m_step = 1.0;
};
