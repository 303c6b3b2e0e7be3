#pragma once
// Single-precision trace values at a constant key step: 4 bytes a point, the
// keys computed as (double) index * step + start. The values vector is
// shared with whoever handed it in.

#include "QCPFormulaDataIterator.h"
#include "QCPFormulaStore.h"

class QCPDataContainer32 : public QCPFormulaStore<float, QCPFormulaDataIterator> {
public:
    QCPDataContainer32() = default;

    const_iterator findBegin(double sortKey, bool expandedRange = true) const;
    const_iterator findEnd(double sortKey, bool expandedRange = true) const;
    QCPRange keyRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth) const;
    QCPRange valueRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth,
                        const QCPRange& inKeyRange = QCPRange()) const;
};
