// Display units, cursor widths, filter width lists and trace colours.

#include "ReplotBatch.h"
#include "ZEFUI.h"

#include <QColor>
#include <QHash>

#include <cmath>

namespace {

bool isDisplayUnit(int units)
{
    return units == StringCodes::Unit_ft || units == StringCodes::Unit_in || units == StringCodes::Unit_m ||
           units == StringCodes::Unit_mm || units == StringCodes::Unit_ns;
}

// Divides by a conversion factor unless it is too small to divide by.
double divideByFactor(double value, double factor)
{
    return std::abs(factor) <= 1e-12 ? value : value / factor;
}

} // namespace

void ZEFUI::setDisplayUnits(int const& units)
{
    if (units == m_displayUnits || !isDisplayUnit(units))
        return;
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    const double f = m_slots[0].converter.convertDisplayUnits(StringCodes::E_STRING(m_displayUnits),
                                                              StringCodes::E_STRING(units));
    m_displayUnits = units;
    for (TraceSlot& s : m_slots)
        s.trace.setDisplayUnit(StringCodes::E_STRING(units));
    setRlWidth(f * m_rlWidth);
    setIlWidth(f * m_ilWidth);
    setSpectralCursorWidth(f * m_spectralCursorWidth);
    m_spectralCursorLocation *= f;
    setGaussianFilterWidths_display(m_filterWidths_m);
    emit sig_displayUnitsChanged(units);
    emit sig_displayPlotUnitsChanged(m_dictionary.getString(units));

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

bool ZEFUI::storeWidth(double& stored, double width, void (UiOfdrMeasurement::*handToTrace)(double))
{
    if (fuzzyEqual(width, stored) || !(width > 0.0))
        return false;
    stored = width;
    for (TraceSlot& s : m_slots)
        (s.trace.*handToTrace)(width);
    return true;
}

void ZEFUI::setRlWidth(double const& width)
{
    if (storeWidth(m_rlWidth, width, &UiOfdrMeasurement::setRlWidth))
        emit sig_rlWidthChanged(width);
}

void ZEFUI::setIlWidth(double const& width)
{
    if (storeWidth(m_ilWidth, width, &UiOfdrMeasurement::setIlWidth))
        emit sig_ilWidthChanged(width);
}

void ZEFUI::setSpectralCursorWidth(double const& width)
{
    if (storeWidth(m_spectralCursorWidth, width, &UiOfdrMeasurement::setSpectralCursorWidth))
        emit sig_spectralCursorWidthChanged(width);
}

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

void ZEFUI::setIsReflection(int traceIndex, bool isReflection)
{
    if (!validSlot(traceIndex))
        return;
    m_slots[traceIndex].converter.setTraceIsReflection(isReflection);
    emit sig_setIsReflection(isReflection);
}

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
    setDisplayUnits(UnitConversion::getUnitStringCode(measurementCursorOptions.displayUnits()));
    // The controller's widths are internal ns: a reflection halves them.
    const double f =
        m_slots[0].converter.unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    setRlWidth(double(measurementCursorOptions.rlWidth_ns()) * f);
    setIlWidth(double(measurementCursorOptions.ilWidth_ns()) * f);
    setSpectralCursorWidth(double(measurementCursorOptions.spectralCursorWidth_ns()) * f);
    refreshPlot();
}

void ZEFUI::setMeasurementCursorOptions(double rlWidth_ns, double ilWidth_ns, double spectralCursorWidth_ns,
                                        QString displayUnits)
{
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    setDisplayUnits(UnitConversion::getUnitStringCode(displayUnits));
    // Undoes the scene's own conversion to ns, which had no round trip.
    const double f =
        m_slots[0].converter.convertDisplayUnits(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    setRlWidth(rlWidth_ns * f);
    setIlWidth(ilWidth_ns * f);
    setSpectralCursorWidth(spectralCursorWidth_ns * f);
    refreshPlot();
}

double ZEFUI::displayLocationToNs(int slot, double location) const
{
    return divideByFactor(location, m_slots[slot].converter.unitConversion(
                                        StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits)));
}

void ZEFUI::slot_setSpectralCursorLocation(double location)
{
    const double c =
        m_slots[0].converter.unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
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
    while (secondaryColorCount() < colors.size())
        m_colorsPastSlots.append(TraceColor());
    m_colorCount = colors.size();
    bool secondaryChanged = false;
    for (int i = 0; i < secondaryColorCount(); ++i) {
        TraceColor& c = colorEntry(i);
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
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    if (luma > 0.6) {
        const double k = 0.6 / luma;
        r *= k;
        g *= k;
        b *= k;
    }
    return QColor::fromRgbF(r, g, b, c.alphaF()).name();
}

QString ZEFUI::dimmedColor(QString hex)
{
    const QColor c(hex);
    if (!c.isValid())
        return hex;
    return QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * 0.65, c.alphaF()).name();
}
