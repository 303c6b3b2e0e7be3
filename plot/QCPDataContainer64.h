#pragma once
// Double-precision values at a constant key step: 8 bytes a point, the
// keys computed as (double) index * step + start. The values vector is
// shared with whoever handed it in.

#include "QCPFormula64DataIterator.h"

#include <QVector>

#include <qcustomplot.h>

class QCPDataContainer64 {
public:
    using const_iterator = QCPFormula64DataIterator;

    QCPDataContainer64() = default;

    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear();

    double start() const { return m_start; }
    double step() const { return m_step; }
    const QVector<double>& values() const { return m_values; }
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
    void setFormulaData(double start, double step, const QVector<double>& values);

private:
    const_iterator iteratorAt(int index) const
    {
        // Null when empty, not the shared empty vector's address.
        return const_iterator(m_values.isEmpty() ? nullptr : m_values.constData(), index, m_start, m_step);
    }

    QVector<double> m_values;
    double m_start = 0.0;
    double m_step = 1.0;
};
