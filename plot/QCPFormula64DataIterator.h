#pragma once
// Constant iterator over a double run whose keys follow from start and step:
// the key is computed, never stored.

#include "QCPIndexIterator.h"

class QCPFormula64DataIterator : public QCPIndexIterator<QCPFormula64DataIterator> {
public:
    QCPFormula64DataIterator() : QCPIndexIterator(0) {}
    QCPFormula64DataIterator(const double* values, int index, double start, double step)
        : QCPIndexIterator(index), m_values(values), m_start(start), m_step(step)
    {
    }

    double key() const { return static_cast<double>(index()) * m_step + m_start; }
    double value() const { return m_values[index()]; }

    // Raw access for the sampling kernels.
    const double* values() const { return m_values; }
    double start() const { return m_start; }
    double step() const { return m_step; }

private:
    const double* m_values = nullptr;
    double m_start = 0.0;
    double m_step = 1.0;
};
