#pragma once
// Converts between the internal delay axis (ns; a round trip on a reflection
// trace) and the display units m, ft, in, mm and ns (one-way values), using
// the trace's group index.

#include "StringCodes.h"

#include <QObject>
#include <QString>

class UnitConversion : public QObject {
    Q_OBJECT

public:
    explicit UnitConversion(QObject* parent = nullptr);

    void setTraceIsReflection(bool isReflection);
    // A group index that is not positive and finite is ignored with a warning.
    void setTraceGroupIndex(double groupIndex);
    bool traceIsReflection() const { return m_traceIsReflection; }
    double traceGroupIndex() const { return m_traceGroupIndex; }

    // Exact, case-sensitive: "m", "in", "ft", "mm", "ns"; anything else 0.
    static StringCodes::E_STRING getUnitStringCode(QString const& unit);

    // Factor that turns a value in `from` into a value in `to`; `from` ns is
    // the internal axis.
    double unitConversion(StringCodes::E_STRING from, StringCodes::E_STRING to) const;
    // The same for unit texts; an unknown text counts as metres.
    double unitConversion(QString const& from, QString const& to) const;
    // Factor from one display unit to another for the same position.
    double convertDisplayUnits(StringCodes::E_STRING a, StringCodes::E_STRING b) const;

private:
    double m_traceGroupIndex = 1.4682;
    bool m_traceIsReflection = true;
};
