// Display units, cursor widths, filter width lists and trace colours.

#include "ReplotBatch.h"
#include "ZEFUI.h"

#include <QColor>
#include <QHash>

#include <cmath>

namespace {

// Gates setDisplayUnits: a code outside these five leaves the current unit, the widths and the
// filter texts as they were.
bool isDisplayUnit(int units)
{
    return units == StringCodes::Unit_ft || units == StringCodes::Unit_in || units == StringCodes::Unit_m ||
           units == StringCodes::Unit_mm || units == StringCodes::Unit_ns;
}

// Divides by a conversion factor unless it is too small to divide by.
double divideByFactor(double value, double factor)
{
    // A zero or nearly zero factor hands the value back undivided, so callers get no infinity from
    // it.
    return std::abs(factor) <= 1e-12 ? value : value / factor;
}

} // namespace

// Widths, their roundings and the spectral cursor location are held in display units, so a change
// of unit rescales each of them. An unknown or unchanged unit returns before anything is touched.
void ZEFUI::setDisplayUnits(int const& units)
{
    if (units == m_displayUnits || !isDisplayUnit(units))
        return;
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    // Read before m_displayUnits is overwritten, since it converts from the old unit to the new.
    // With a factor of 1000, a width of 0.5 with rounding 0.001 becomes 500 with rounding 1.
    const double f = m_slots[0].converter.convertDisplayUnits(StringCodes::E_STRING(m_displayUnits),
                                                              StringCodes::E_STRING(units));
    m_displayUnits = units;
    for (TraceSlot& s : m_slots)
        s.trace.setDisplayUnit(StringCodes::E_STRING(units));
    changeRlWidth(f * m_rlWidth, std::abs(f) * m_rlWidthRounding);
    changeIlWidth(f * m_ilWidth, std::abs(f) * m_ilWidthRounding);
    changeSpectralCursorWidth(f * m_spectralCursorWidth, std::abs(f) * m_spectralCursorWidthRounding);
    m_spectralCursorLocation *= f;
    // Starts again from the widths in metres rather than from the displayed texts, so repeated
    // unit changes do not pile up their rounding. It reads m_displayUnits, so it has to follow the
    // assignment above.
    setGaussianFilterWidths_display(m_filterWidths_m);
    emit sig_displayUnitsChanged(units);
    emit sig_displayPlotUnitsChanged(m_dictionary.getString(units));

    // Traces are reprocessed only after unit, widths and cursor are all in the new unit. The
    // rescale signal is sent once at the end, and not at all when no slot holds data.
    bool reprocessed = false;
    for (int slot = 0; slot < C_MaxTraces; ++slot) {
        if (m_slots[slot].trace.hasData()) {
            processMeasurement(slot);
            reprocessed = true;
        }
    }
    if (reprocessed)
        emit sig_rescalePlot();
}

// Shared by the three change methods. It returns true only if the width was stored, which is their
// cue to emit a signal. When it returns false, the stored rounding is left alone too.
bool ZEFUI::storeWidth(double& stored, double& storedRounding, double width, double rounding,
                       void (UiOfdrMeasurement::*handToTrace)(double, double))
{
    // Written as a negated comparison so that NaN is refused along with zero and negative widths.
    if (fuzzyEqual(width, stored) || !(width > 0.0))
        return false;
    stored = width;
    storedRounding = rounding;
    // Slots without data receive the width as well, so the traces do not differ in their cursor
    // widths.
    for (TraceSlot& s : m_slots)
        (s.trace.*handToTrace)(width, rounding);
    return true;
}

// The signal goes out after the traces have the new width, so a listener that reads them back sees
// the same value.
void ZEFUI::changeRlWidth(double width, double rounding)
{
    if (storeWidth(m_rlWidth, m_rlWidthRounding, width, rounding, &UiOfdrMeasurement::setRlWidth))
        emit sig_rlWidthChanged(width);
}

void ZEFUI::changeIlWidth(double width, double rounding)
{
    if (storeWidth(m_ilWidth, m_ilWidthRounding, width, rounding, &UiOfdrMeasurement::setIlWidth))
        emit sig_ilWidthChanged(width);
}

void ZEFUI::changeSpectralCursorWidth(double width, double rounding)
{
    if (storeWidth(m_spectralCursorWidth, m_spectralCursorWidthRounding, width, rounding,
                   &UiOfdrMeasurement::setSpectralCursorWidth))
        emit sig_spectralCursorWidthChanged(width);
}

// Widths set through this setter and its two siblings count as exact, hence the rounding of 0.
void ZEFUI::setRlWidth(double const& width)
{
    changeRlWidth(width, 0.0);
}

void ZEFUI::setIlWidth(double const& width)
{
    changeIlWidth(width, 0.0);
}

void ZEFUI::setSpectralCursorWidth(double const& width)
{
    changeSpectralCursorWidth(width, 0.0);
}

// With a precision of 3 and a width of 2 this gives 0.0005 + 0.00000012 = 0.00050012.
double ZEFUI::roundingOfSentWidth(double width) const
{
    // Half a unit of the last decimal shown, then a float's relative 2^-24.
    constexpr double floatRounding = 6e-8;
    return 0.5 * std::pow(10.0, -m_lengthPrecision) + floatRounding * std::abs(width);
}

// With a precision of 3 and 1.23456 stored, a sent 1.235 differs by 0.00044 and the finer stored
// value is kept. A sent 1.236 differs by 0.00144 and replaces it. NaN passes this test, but
// storeWidth then refuses it.
void ZEFUI::takeSentWidth(double sent, double stored, void (ZEFUI::*change)(double, double))
{
    // A width that cannot be told from the stored one is that width sent
    // back (the dialog's text left alone, the controller after a reconnect).
    const double rounding = roundingOfSentWidth(sent);
    if (!(std::abs(sent - stored) <= rounding))
        (this->*change)(sent, rounding);
}

// Takes widths in metres and stores them as display texts of six significant digits:
// "0.0123456789" with a factor of 1000 becomes "12.3457". Text that is not a number turns into
// "0", so the list keeps its length and its indexes still match the input.
void ZEFUI::setGaussianFilterWidths_display(QStringList widths_m)
{
    const double f =
        m_slots[0].converter.unitConversion(StringCodes::Unit_m, StringCodes::E_STRING(m_displayUnits));
    QStringList display;
    for (QString const& w : widths_m)
        display.append(QString::number(w.toDouble() * f, 'g', 6));
    m_gaussianFilterWidths_display = display;
    emit sig_gaussianFitlerWidths_displayChanged();
}

// Finds the list entry nearest to the slot's filter width, or -1 for an invalid slot or an empty
// list. It looks for the nearest rather than an equal entry because the texts were rounded to six
// digits.
int ZEFUI::getMatchingFilterWidthIndex(int traceIndex)
{
    if (!validSlot(traceIndex))
        return -1;
    const double target = m_slots[traceIndex].options.gaussianFilterWidth_ns;
    const double toMetres = m_slots[traceIndex].converter.unitConversion(
        StringCodes::E_STRING(m_displayUnits), StringCodes::Unit_m);
    int best = -1;
    double bestDifference = 0.0;
    for (int i = 0; i < m_gaussianFilterWidths_display.size(); ++i) {
        // Each text goes back to metres and is multiplied by 10 before the comparison. For texts
        // 0.01, 0.05 and 0.1 in metres and a target of 0.6, the differences are 0.5, 0.1 and 0.4,
        // so index 1 wins. On a tie the earlier entry stays.
        const double difference =
            std::abs(m_gaussianFilterWidths_display[i].toDouble() * toMetres * 10.0 - target);
        if (best < 0 || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
        if (difference == 0.0)
            break;
    }
    return best;
}

// Changes the slot's converter, and with it later conversions, but reprocesses nothing itself. The
// signal does not say which slot was meant.
void ZEFUI::setIsReflection(int traceIndex, bool isReflection)
{
    if (!validSlot(traceIndex))
        return;
    m_slots[traceIndex].converter.setTraceIsReflection(isReflection);
    emit sig_setIsReflection(isReflection);
}

// An invalid slot returns the value unconverted, so the caller cannot tell this from a factor of
// 1.
double ZEFUI::convertUnits(int traceIndex, double value, int fromUnits, int toUnits)
{
    if (!validSlot(traceIndex))
        return value;
    return value * m_slots[traceIndex].converter.convertDisplayUnits(StringCodes::E_STRING(fromUnits),
                                                                     StringCodes::E_STRING(toUnits));
}

double ZEFUI::convertToDisplayUnits(int traceIndex, double value, int fromUnits)
{
    return convertUnits(traceIndex, value, fromUnits, m_displayUnits);
}

// Uses unitConversion, whose factor allows for reflection, where convertUnits uses the plain ratio
// between display units. It is the inverse of internalNsToDisplay for the same slot and unit: with
// a factor of 0.1, 2 becomes 20 ns and goes back to 2.
double ZEFUI::displayToInternalNs(int traceIndex, double value, int fromDisplayUnits)
{
    if (!validSlot(traceIndex))
        return value;
    return value / m_slots[traceIndex].converter.unitConversion(StringCodes::Unit_ns,
                                                                StringCodes::E_STRING(fromDisplayUnits));
}

double ZEFUI::internalNsToDisplay(int traceIndex, double value_ns, int toDisplayUnits)
{
    if (!validSlot(traceIndex))
        return value_ns;
    return value_ns * m_slots[traceIndex].converter.unitConversion(StringCodes::Unit_ns,
                                                                   StringCodes::E_STRING(toDisplayUnits));
}

void ZEFUI::setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions measurementCursorOptions)
{
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    // The unit comes first: it rescales the stored widths, so the sent widths are compared with
    // them in the same unit. If the unit is not accepted, both sides stay in the old one.
    setDisplayUnits(UnitConversion::getUnitStringCode(measurementCursorOptions.displayUnits()));
    // The controller's widths are internal ns: a reflection halves them.
    const double f =
        m_slots[0].converter.unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    // They are the texts the dialog sent, held as floats.
    takeSentWidth(double(measurementCursorOptions.rlWidth_ns()) * f, m_rlWidth, &ZEFUI::changeRlWidth);
    takeSentWidth(double(measurementCursorOptions.ilWidth_ns()) * f, m_ilWidth, &ZEFUI::changeIlWidth);
    takeSentWidth(double(measurementCursorOptions.spectralCursorWidth_ns()) * f, m_spectralCursorWidth,
                  &ZEFUI::changeSpectralCursorWidth);
    refreshPlot();
}

// Differs from the other overload in its factor: these widths were converted without regard to
// reflection, so convertDisplayUnits is the one that reverses it.
void ZEFUI::setMeasurementCursorOptions(double rlWidth_ns, double ilWidth_ns, double spectralCursorWidth_ns,
                                        QString displayUnits)
{
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    setDisplayUnits(UnitConversion::getUnitStringCode(displayUnits));
    // Undoes the scene's own conversion to ns, which had no round trip. The
    // widths are the dialog's texts.
    const double f =
        m_slots[0].converter.convertDisplayUnits(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    takeSentWidth(rlWidth_ns * f, m_rlWidth, &ZEFUI::changeRlWidth);
    takeSentWidth(ilWidth_ns * f, m_ilWidth, &ZEFUI::changeIlWidth);
    takeSentWidth(spectralCursorWidth_ns * f, m_spectralCursorWidth, &ZEFUI::changeSpectralCursorWidth);
    refreshPlot();
}

// Uses the slot's own converter, so one displayed location can mean different times for a
// reflection and another trace. The slot is not checked here and must be valid.
double ZEFUI::displayLocationToNs(int slot, double location) const
{
    return divideByFactor(location, m_slots[slot].converter.unitConversion(
                                        StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits)));
}

void ZEFUI::slot_setSpectralCursorLocation(double location)
{
    const double c =
        m_slots[0].converter.unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    // Compared in slot 0's ns, so the tolerance does not shift with the display unit. An equal
    // location leaves the stored value alone and sends no signal.
    if (fuzzyEqual(divideByFactor(location, c), divideByFactor(m_spectralCursorLocation, c)))
        return;
    m_spectralCursorLocation = location;
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    for (int slot = 0; slot < C_MaxTraces; ++slot) {
        if (!m_slots[slot].trace.hasData())
            continue;
        m_slots[slot].trace.setSpectralCursorLocation(displayLocationToNs(slot, location));
        processSpectralMeasurement(slot);
    }
    emit sig_setNewSpectralCursorLocation(location);
    // Comes after the loop because it needs the spectra already recomputed for the new location.
    if (m_displaySpectralPlot && m_spectralActive && m_spectralPlotItem)
        m_spectralPlotItem->rescaleSpectralAxesIfDataHidden();
}

// ---------------------------------------------------------------------------
// Colours

QStringList ZEFUI::traceColors() const
{
    QStringList colors;
    for (int i = 0; i < m_colorCount; ++i)
        colors.append(colorEntry(i).primary);
    return colors;
}

// Can be longer than traceColors(): entries beyond m_colorCount keep their secondary colour and
// are listed here.
QStringList ZEFUI::secondaryTraceColors() const
{
    QStringList colors;
    for (int i = 0; i < secondaryColorCount(); ++i)
        colors.append(colorEntry(i).secondary);
    return colors;
}

void ZEFUI::setTraceColors(QStringList const& colors)
{
    if (colors == traceColors())
        return;
    // Storage only grows here. A shorter list lowers m_colorCount and leaves the surplus entries
    // in place.
    while (secondaryColorCount() < colors.size())
        m_colorsPastSlots.append(TraceColor());
    m_colorCount = colors.size();
    bool secondaryChanged = false;
    for (int i = 0; i < secondaryColorCount(); ++i) {
        TraceColor& c = colorEntry(i);
        // value(i) gives an empty string past the end of the list, so surplus entries lose their
        // primary colour. Their secondary colour survives, because the next test skips them.
        c.primary = colors.value(i);
        if (i >= colors.size() || c.secondaryCustom)
            continue;
        const QString d = defaultSecondaryColor(colors[i]);
        if (c.secondary != d) {
            c.secondary = d;
            secondaryChanged = true;
        }
    }
    if (m_spectralPlotItem)
        m_spectralPlotItem->applyAxisColors();
    emit sig_traceColorsChanged();
    if (secondaryChanged)
        emit sig_secondaryTraceColorsChanged();
}

// Accepts only indexes below m_colorCount, while setSecondaryTraceColor also reaches the entries
// beyond it. A custom secondary colour is kept; otherwise it is derived again from the new
// primary.
void ZEFUI::setTraceColor(int traceIndex, QString color)
{
    if (traceIndex < 0 || traceIndex >= m_colorCount || colorEntry(traceIndex).primary == color)
        return;
    TraceColor& c = colorEntry(traceIndex);
    c.primary = color;
    bool secondaryChanged = false;
    if (!c.secondaryCustom) {
        const QString d = defaultSecondaryColor(color);
        secondaryChanged = c.secondary != d;
        c.secondary = d;
    }
    if (m_spectralPlotItem)
        m_spectralPlotItem->applyAxisColors();
    emit sig_traceColorsChanged();
    if (secondaryChanged)
        emit sig_secondaryTraceColorsChanged();
}

// With isCustom true the colour survives later changes of the primary. With false it is stored,
// but the next primary change replaces it with the derived one. A change of the flag alone also
// sends the signal.
void ZEFUI::setSecondaryTraceColor(int traceIndex, QString color, bool isCustom)
{
    if (traceIndex < 0 || traceIndex >= secondaryColorCount())
        return;
    TraceColor& c = colorEntry(traceIndex);
    if (c.secondary == color && c.secondaryCustom == isCustom)
        return;
    c.secondary = color;
    c.secondaryCustom = isCustom;
    if (m_spectralPlotItem)
        m_spectralPlotItem->applyAxisColors();
    emit sig_secondaryTraceColorsChanged();
}

QString ZEFUI::defaultSecondaryColor(QString primary)
{
    const QColor c(primary);
    if (!c.isValid())
        return primary;
    // Keys are normalised names, so "blue" and "#0000ff" find the same entry.
    static const QHash<QString, QString> table{
        {QColor("blue").name(), QStringLiteral("#6a3d9a")},
        {QColor("red").name(), QStringLiteral("#17becf")},
        {QColor("darkgreen").name(), QStringLiteral("#e377c2")},
        {QColor("darkorange").name(), QStringLiteral("#bcbd22")},
    };
    const auto hit = table.constFind(c.name().toLower());
    if (hit != table.constEnd())
        return hit.value();
    double r = (255 - c.red()) / 255.0;
    double g = (255 - c.green()) / 255.0;
    double b = (255 - c.blue()) / 255.0;
    // The inverted colour is capped at a luma of 0.6 by scaling its channels equally, which keeps
    // the hue. Black inverts to 1, 1, 1 with luma 1, so k is 0.6 and the result is "#999999".
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    if (luma > 0.6) {
        const double k = 0.6 / luma;
        r *= k;
        g *= k;
        b *= k;
    }
    return QColor::fromRgbF(r, g, b, c.alphaF()).name();
}

// Lowers only the HSV value: "#ffffff" becomes "#a6a6a6". Greys report a hue of -1, which fromHsvF
// accepts. Text that is no colour comes back unchanged.
QString ZEFUI::dimmedColor(QString hex)
{
    const QColor c(hex);
    if (!c.isValid())
        return hex;
    return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * 0.65, c.alphaF()).name();
}
