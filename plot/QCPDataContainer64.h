#pragma once
// Double-precision values at a constant key step: 8 bytes a point, the
// keys computed as (double) index * step + start. The values vector is
// shared with whoever handed it in.

#include "QCPFormula64DataIterator.h"
#include "QCPFormulaStore.h"

class QCPDataContainer64 : public QCPFormulaStore<double, QCPFormula64DataIterator> {
public:
    QCPDataContainer64() = default;

    const_iterator findBegin(double sortKey, bool expandedRange = true) const;
    const_iterator findEnd(double sortKey, bool expandedRange = true) const;
    QCPRange keyRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth) const;
    QCPRange valueRange(bool& foundRange, QCP::SignDomain signDomain = QCP::sdBoth,
                        const QCPRange& inKeyRange = QCPRange()) const;
};
