#pragma once
// Constant iterator over float key/value pairs kept in two parallel vectors.

#include "QCPDataPointProxy.h"

#include <cstddef>
#include <iterator>

class QCPFloat32DataIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = QCPGraphData;
    using difference_type = std::ptrdiff_t;
    using pointer = QCPDataPointProxy;
    using reference = QCPGraphData;

    QCPFloat32DataIterator() = default;
    QCPFloat32DataIterator(const float* keys, const float* values, int index)
        : m_keys(keys), m_values(values), m_index(index)
    {
    }

    int index() const { return m_index; }
    double key() const { return static_cast<double>(m_keys[m_index]); }
    double value() const { return static_cast<double>(m_values[m_index]); }
    QCPGraphData operator*() const { return QCPGraphData(key(), value()); }
    QCPDataPointProxy operator->() const { return QCPDataPointProxy{**this}; }

    QCPFloat32DataIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    QCPFloat32DataIterator operator++(int)
    {
        QCPFloat32DataIterator old = *this;
        ++m_index;
        return old;
    }
    QCPFloat32DataIterator& operator--()
    {
        --m_index;
        return *this;
    }
    QCPFloat32DataIterator operator--(int)
    {
        QCPFloat32DataIterator old = *this;
        --m_index;
        return old;
    }
    QCPFloat32DataIterator& operator+=(int n)
    {
        m_index += n;
        return *this;
    }
    QCPFloat32DataIterator& operator-=(int n)
    {
        m_index -= n;
        return *this;
    }
    QCPFloat32DataIterator operator+(int n) const { return QCPFloat32DataIterator(*this) += n; }
    QCPFloat32DataIterator operator-(int n) const { return QCPFloat32DataIterator(*this) -= n; }
    int operator-(const QCPFloat32DataIterator& o) const { return m_index - o.m_index; }
    bool operator==(const QCPFloat32DataIterator& o) const { return m_index == o.m_index; }
    bool operator!=(const QCPFloat32DataIterator& o) const { return m_index != o.m_index; }
    bool operator<(const QCPFloat32DataIterator& o) const { return m_index < o.m_index; }

    // Raw access for the sampling kernels.
    const float* keys() const { return m_keys; }
    const float* values() const { return m_values; }

private:
    const float* m_keys = nullptr;
    const float* m_values = nullptr;
    int m_index = 0;
};
