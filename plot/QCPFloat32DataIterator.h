#pragma once
// Constant iterator over float key/value pairs kept in two parallel vectors.

#include "QCPIndexIterator.h"

class QCPFloat32DataIterator : public QCPIndexIterator<QCPFloat32DataIterator> {
public:
    QCPFloat32DataIterator() : QCPIndexIterator(0) {}
    QCPFloat32DataIterator(const float* keys, const float* values, int index)
        : QCPIndexIterator(index), m_keys(keys), m_values(values)
    {
    }

    double key() const { return static_cast<double>(m_keys[index()]); }
    double value() const { return static_cast<double>(m_values[index()]); }

    // Raw access for the sampling kernels.
    const float* keys() const { return m_keys; }
    const float* values() const { return m_values; }

private:
    const float* m_keys = nullptr;
    const float* m_values = nullptr;
};
