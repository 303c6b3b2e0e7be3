#pragma once
// Constant iterator over a double run whose keys follow from start and step:
// the key is computed, never stored.

#include "QCPDataPointProxy.h"

#include <cstddef>
#include <iterator>

class QCPFormula64DataIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = QCPGraphData;
    using difference_type = std::ptrdiff_t;
    using pointer = QCPDataPointProxy;
    using reference = QCPGraphData;

    QCPFormula64DataIterator() = default;
    QCPFormula64DataIterator(const double* values, int index, double start, double step)
        : m_values(values), m_index(index), m_start(start), m_step(step)
    {
    }

    int index() const { return m_index; }
    double key() const { return static_cast<double>(m_index) * m_step + m_start; }
    double value() const { return m_values[m_index]; }
    QCPGraphData operator*() const { return QCPGraphData(key(), value()); }
    QCPDataPointProxy operator->() const { return QCPDataPointProxy{**this}; }

    QCPFormula64DataIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    QCPFormula64DataIterator operator++(int)
    {
        QCPFormula64DataIterator old = *this;
        ++m_index;
        return old;
    }
    QCPFormula64DataIterator& operator--()
    {
        --m_index;
        return *this;
    }
    QCPFormula64DataIterator operator--(int)
    {
        QCPFormula64DataIterator old = *this;
        --m_index;
        return old;
    }
    QCPFormula64DataIterator& operator+=(int n)
    {
        m_index += n;
        return *this;
    }
    QCPFormula64DataIterator& operator-=(int n)
    {
        m_index -= n;
        return *this;
    }
    QCPFormula64DataIterator operator+(int n) const { return QCPFormula64DataIterator(*this) += n; }
    QCPFormula64DataIterator operator-(int n) const { return QCPFormula64DataIterator(*this) -= n; }
    int operator-(const QCPFormula64DataIterator& o) const { return m_index - o.m_index; }
    bool operator==(const QCPFormula64DataIterator& o) const { return m_index == o.m_index; }
    bool operator!=(const QCPFormula64DataIterator& o) const { return m_index != o.m_index; }
    bool operator<(const QCPFormula64DataIterator& o) const { return m_index < o.m_index; }

    // Raw access for the sampling kernels.
    const double* values() const { return m_values; }
    double start() const { return m_start; }
    double step() const { return m_step; }

private:
    const double* m_values = nullptr;
    int m_index = 0;
    double m_start = 0.0;
    double m_step = 1.0;
};
