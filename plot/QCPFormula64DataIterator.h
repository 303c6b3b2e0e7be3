#pragma once
// Constant iterator over a double run whose keys follow from start and step:
// the key is computed, never stored.

#include "QCPIndexIterator.h"

class QCPFormula64DataIterator : public QCPIndexIterator<QCPFormula64DataIterator> {
public:
    QCPFormula64DataIterator() : QCPIndexIterator(0) {}
    // values points at the value of index 0; a stride of -1 reads them
    // backwards from there (a negative-step run in key order).
    QCPFormula64DataIterator(const double* values, int index, double start, double step, int stride = 1)
        : QCPIndexIterator(index), m_values(values), m_start(start), m_step(step), m_stride(stride)
    {
    }

    double key() const { return static_cast<double>(index()) * m_step + m_start; }
    double value() const { return m_values[index() * m_stride]; }

    // Raw access for the sampling kernels.
    const double* values() const { return m_values; }
    double start() const { return m_start; }
    double step() const { return m_step; }
    int stride() const { return m_stride; }

private:
    const double* m_values = nullptr;
    double m_start = 0.0;
    double m_step = 1.0;
    int m_stride = 1;
};
