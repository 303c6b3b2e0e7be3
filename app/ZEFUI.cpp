// Construction, the plain setters and the trace-option operations.

#include "ZEFUI.h"

#include "AppConstants.h"
#include "TarnCustomPlot.h"

#include <QtQml>

#include <cmath>

ZEFUI::ZEFUI(QObject* parent) : QObject(parent)
{
    registerMetaTypes();
    m_filterWidths_m = C_FilterWidths_m;
    m_gaussianFilterWidths_display = C_FilterWidths_m;
    m_displayUnits = StringCodes::Unit_m;

    setDisplayUnits(StringCodes::Unit_m);
    setRlWidth(0.05);
    setIlWidth(0.2);
    setSpectralCursorWidth(0.5);

    const double firstWidth_m = C_FilterWidths_m.value(0).toDouble();
    for (int slot = 0; slot < C_MaxTraces; ++slot) {
        m_traceOptions.append(TraceOptions());
        applyGaussianFilter(slot, true, firstWidth_m);
    }

    m_secondaryColorCustom = QVector<bool>(C_MaxTraces, false);
    m_secondaryTraceColors = QStringList{QString(), QString(), QString(), QString()};
    setTraceColors({"blue", "red", "darkgreen", "darkorange", "goldenrod", "gray", "magenta", "black"});

    setTraceHasData(QVector<bool>(C_MaxTraces, false));
    setSystemReady(true);
    setLengthPrecision(6);
    setShowEvents(false);
}

ZEFUI::~ZEFUI()
{
    // A late reply must not reach a half-destroyed model.
    dropPull();
}

void ZEFUI::registerQmlType()
{
    qmlRegisterType<ZEFUI>("ZEFUI", 1, 0, "ZEFUI");
}

void ZEFUI::registerMetaTypes()
{
    TraceOptions::registerMetaTypes();
    qRegisterMetaType<ITYPE_MeasurementSettings>("ITYPE_MeasurementSettings");
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
}

bool ZEFUI::fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool ZEFUI::hasLoadedTraces() const
{
    return m_traceHasData.contains(true);
}

UiOfdrMeasurement* ZEFUI::trace(int slot)
{
    return validSlot(slot) ? &m_traces[slot] : nullptr;
}

UnitConversion* ZEFUI::unitConverter(int slot)
{
    return validSlot(slot) ? &m_unitConversions[slot] : nullptr;
}

void ZEFUI::setPlotWidgets(TarnCustomPlot* delayPlot, TarnCustomPlot* spectralPlot)
{
    m_delayPlotWidget = delayPlot;
    m_spectralPlotWidget = spectralPlot;
}

// ---------------------------------------------------------------------------
// Plain setters

void ZEFUI::setMeasurementStopping(bool stopping)
{
    if (m_measurementStopping.load() == stopping)
        return;
    m_measurementStopping.store(stopping);
    emit sig_measurementStoppingChanged(stopping);
}

void ZEFUI::setMeasuringContinuous(bool isContinuous)
{
    if (m_measuringContinuous == isContinuous)
        return;
    m_measuringContinuous = isContinuous;
    emit sig_measuringContinuousChanged(isContinuous);
    if (isContinuous)
        setSystemReady(false);
}

void ZEFUI::setSystemReady(bool ready)
{
    if (m_systemReady == ready)
        return;
    m_systemReady = ready;
    if (ready && m_measurementTimer.isValid())
        QTimer::singleShot(0, this, &ZEFUI::closeMeasurementCycle);
    emit sig_systemReadyChanged(ready);
}

void ZEFUI::setLengthPrecision(int precision)
{
    if (m_lengthPrecision == precision)
        return;
    m_lengthPrecision = precision;
    emit sig_lengthPrecisionChanged(precision);
}

void ZEFUI::setShowEvents(bool display)
{
    if (m_showEvents == display)
        return;
    m_showEvents = display;
    emit sig_showEventsChanged(display);
}

void ZEFUI::setMeasurementSettings(ITYPE_MeasurementSettings const& s)
{
    ITYPE_MeasurementSettings const& o = m_measurementSettings;
    if (o.acquisitionMode_ns() == s.acquisitionMode_ns() && o.maxLength_ns() == s.maxLength_ns() &&
        o.focusLength_ns() == s.focusLength_ns() && o.groupIndex() == s.groupIndex() &&
        o.acquisitionType() == s.acquisitionType() && o.timestamp() == s.timestamp() &&
        o.fromInstrument() == s.fromInstrument())
        return;
    m_measurementSettings = s;
    emit sig_measurementSettingsChanged();
}

void ZEFUI::setTraceHasData(QVector<bool> const& hasData)
{
    if (m_traceHasData == hasData)
        return;
    m_traceHasData = hasData;
    emit sig_traceHasDataChanged();
    emit sig_hasLoadedTracesChanged();
    refreshSpectralAssignments(false);
}

void ZEFUI::setTraceNameList(QStringList const& names)
{
    if (m_traceNameList == names)
        return;
    m_traceNameList = names;
    emit sig_traceNameListChanged();
}

// ---------------------------------------------------------------------------
// Trace options

void ZEFUI::updateGroupIndex(int traceIndex, double groupIndex)
{
    if (!validSlot(traceIndex) || fuzzyEqual(m_traceOptions[traceIndex].groupIndex, groupIndex))
        return;
    m_traceOptions[traceIndex].groupIndex = groupIndex;
    m_traces[traceIndex].setGroupIndex(groupIndex);
    m_unitConversions[traceIndex].setTraceGroupIndex(groupIndex);
    emit sig_traceOptionsChanged();
}

void ZEFUI::applyGaussianFilter(ITYPE_GaussianFilter gausianFilter)
{
    // Always the instrument's slot: the controller's setting is for it.
    TraceOptions& o = m_traceOptions[0];
    o.applyGaussianFilter = gausianFilter.applyGaussianFilter();
    o.gaussianFilterWidth_ns = double(gausianFilter.gaussianFilterWidth_ns());
    m_traces[0].setGaussianFilter(o.applyGaussianFilter, o.gaussianFilterWidth_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::applyGaussianFilter(int traceIndex, bool isApplied, double filterWidth_display)
{
    if (!validSlot(traceIndex) || traceIndex >= m_traceOptions.size())
        return;
    TraceOptions& o = m_traceOptions[traceIndex];
    o.applyGaussianFilter = isApplied;
    // Metres times 10 give nanoseconds of filter width.
    o.gaussianFilterWidth_ns = filterWidth_display *
                               m_unitConversions[traceIndex].unitConversion(
                                   StringCodes::E_STRING(m_displayUnits), StringCodes::Unit_m) *
                               10.0;
    m_traces[traceIndex].setGaussianFilter(isApplied, o.gaussianFilterWidth_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::setEventOptions(int traceIndex, ITYPE_EventOptions eventOptions)
{
    setEventLocations(traceIndex, double(eventOptions.minEventLocation_ns()),
                      double(eventOptions.maxEventLocation_ns()));
    setRlIlThreshold(traceIndex, double(eventOptions.rlThreshold()), double(eventOptions.ilThreshold()));
}

void ZEFUI::setEventLocations(int traceIndex, double minEventLocation_ns, double maxEventLocation_ns)
{
    if (!validSlot(traceIndex))
        return;
    TraceOptions& o = m_traceOptions[traceIndex];
    if (fuzzyEqual(o.minEventLocation_ns, minEventLocation_ns) &&
        fuzzyEqual(o.maxEventLocation_ns, maxEventLocation_ns))
        return;
    o.minEventLocation_ns = minEventLocation_ns;
    o.maxEventLocation_ns = maxEventLocation_ns;
    m_traces[traceIndex].setEventLocations(minEventLocation_ns, maxEventLocation_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::setRlIlThreshold(int traceIndex, double rlThreshold, double ilThreshold)
{
    if (!validSlot(traceIndex))
        return;
    TraceOptions& o = m_traceOptions[traceIndex];
    if (fuzzyEqual(o.rlThreshold_db, rlThreshold) && fuzzyEqual(o.ilThreshold_db, ilThreshold))
        return;
    o.rlThreshold_db = rlThreshold;
    o.ilThreshold_db = ilThreshold;
    m_traces[traceIndex].setRlIlThreshold(rlThreshold, ilThreshold);
    emit sig_traceOptionsChanged();
}

// ---------------------------------------------------------------------------
// Saving, opening, copying and clearing, the spectral assignments and the
// plot wiring come with the plot wiring; until then these change nothing.

void ZEFUI::readOFDRFile(QString, bool) {}

void ZEFUI::saveFile(int, QString, bool, bool, bool, bool, bool, bool, double, double, bool) {}

void ZEFUI::connectPlot(CustomPlotItem*) {}

void ZEFUI::clearOfdrData(int) {}

void ZEFUI::copyOFDR(int) {}

void ZEFUI::setSystemInfo(ITYPE_SystemInfo) {}

void ZEFUI::refreshSpectralAssignments(bool) {}

void ZEFUI::setDisplaySpectralPlot(bool on)
{
    if (m_displaySpectralPlot == on)
        return;
    m_displaySpectralPlot = on;
    emit sig_displaySpectralPlotChanged(on);
    refreshSpectralAssignments(on);
}

void ZEFUI::setSpectralFlag(int traceIndex, bool TraceOptions::*flag, bool on)
{
    if (traceIndex < 0 || traceIndex >= m_traceOptions.size() || m_traceOptions[traceIndex].*flag == on)
        return;
    m_traceOptions[traceIndex].*flag = on;
    emit sig_traceOptionsChanged();
    refreshSpectralAssignments(false);
}

void ZEFUI::setSpectralShowLoss(int traceIndex, bool on)
{
    setSpectralFlag(traceIndex, &TraceOptions::spectralShowLoss, on);
}

void ZEFUI::setSpectralShowGroupDelay(int traceIndex, bool on)
{
    setSpectralFlag(traceIndex, &TraceOptions::spectralShowGroupDelay, on);
}
