/*
 * Computes multipliers between delay in nanoseconds and lengths in metres, inches, feet or
 * millimetres. Factors are built by way of metres, and the group index and reflection flag held by
 * the object decide how nanoseconds convert. Both must therefore be set before a factor is
 * requested, and a factor taken earlier does not follow a later change. The string overload and
 * the display conversion both rest on the overload that takes unit codes.
 */
#include "UnitConversion.h"

#include <QDebug>

#include <cmath>

namespace {
// Metres per nanosecond in vacuum, as the product (one unit in the last
// place above the literal 0.299792458).
const double C_MetresPerNs = 299792458.0 * 1e-9;
} // namespace

UnitConversion::UnitConversion(QObject* parent) : QObject(parent) {}

void UnitConversion::setTraceIsReflection(bool isReflection)
{
    m_traceIsReflection = isReflection;
}

void UnitConversion::setTraceGroupIndex(double groupIndex)
{
    // Every factor divides by it: keep the last usable value.
    if (!(std::isfinite(groupIndex) && groupIndex > 0.0)) {
        qWarning() << Q_FUNC_INFO << ": WARNING group index not positive and finite, ignored:"
                   << "groupIndex=" << groupIndex << "kept=" << m_traceGroupIndex;
        return;
    }
    m_traceGroupIndex = groupIndex;
}

StringCodes::E_STRING UnitConversion::getUnitStringCode(QString const& unit)
{
    if (unit == QLatin1String("m"))
        return StringCodes::Unit_m;
    if (unit == QLatin1String("in"))
        return StringCodes::Unit_in;
    if (unit == QLatin1String("ft"))
        return StringCodes::Unit_ft;
    if (unit == QLatin1String("mm"))
        return StringCodes::Unit_mm;
    if (unit == QLatin1String("ns"))
        return StringCodes::Unit_ns;
    return StringCodes::NULL_String;
}

double UnitConversion::unitConversion(StringCodes::E_STRING from, StringCodes::E_STRING to) const
{
    if (from == StringCodes::NULL_String || to == StringCodes::NULL_String)
        return 1.0;
    // Nanoseconds to nanoseconds must go on: on a reflection trace it yields 0.5, turning the
    // round trip into a one-way delay.
    if (from == to && from != StringCodes::Unit_ns)
        return 1.0;

    const double c = C_MetresPerNs / m_traceGroupIndex;

    double factor = 1.0;
    // The first switch gives metres per source unit, the second scales metres to the target;
    // metres themselves take the default branches. For ns to m with group index 1.5 on a
    // reflection trace, c is about 0.19986 and the halved result about 0.09993.
    switch (from) {
    case StringCodes::Unit_in:
        factor = 1.0 / 39.37008;
        break;
    case StringCodes::Unit_ft:
        factor = 1.0 / 3.28084;
        break;
    case StringCodes::Unit_mm:
        factor = 0.001;
        break;
    case StringCodes::Unit_ns:
        factor = c;
        break;
    default:
        break;
    }
    switch (to) {
    case StringCodes::Unit_in:
        factor *= 39.37008;
        break;
    case StringCodes::Unit_ft:
        factor *= 3.28084;
        break;
    case StringCodes::Unit_mm:
        factor *= 1000.0;
        break;
    case StringCodes::Unit_ns:
        factor *= 1.0 / c;
        break;
    default:
        break;
    }

    // Internal delay is a round trip on a reflection trace; displayed values
    // are one-way.
    if (m_traceIsReflection) {
        if (from == StringCodes::Unit_ns)
            factor *= 0.5;
        else if (to == StringCodes::Unit_ns)
            factor *= 2.0;
    }
    return factor;
}

// An unrecognised name counts as metres here, while the overload taking codes answers NULL_String
// with 1.0.
double UnitConversion::unitConversion(QString const& from, QString const& to) const
{
    StringCodes::E_STRING f = getUnitStringCode(from);
    StringCodes::E_STRING t = getUnitStringCode(to);
    if (f == StringCodes::NULL_String)
        f = StringCodes::Unit_m;
    if (t == StringCodes::NULL_String)
        t = StringCodes::Unit_m;
    return unitConversion(f, t);
}

// Converts between values that are both already one-way. Dividing two factors from ns cancels the
// reflection halving, so ns to m gives c, not c / 2.
double UnitConversion::convertDisplayUnits(StringCodes::E_STRING a, StringCodes::E_STRING b) const
{
    if (a == b)
        return 1.0;
    const double fa = unitConversion(StringCodes::Unit_ns, a);
    const double fb = unitConversion(StringCodes::Unit_ns, b);
    // Keeps a vanishing divisor, possible with a huge group index, from blowing up the ratio.
    if (std::fabs(fa) <= 1e-12)
        return 1.0;
    return fb / fa;
}
