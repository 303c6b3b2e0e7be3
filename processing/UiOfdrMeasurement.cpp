#include "UiOfdrMeasurement.h"

#include "CheckedCast.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float C_NaN = std::numeric_limits<float>::quiet_NaN();

bool positiveFinite(double value)
{
    return std::isfinite(value) && value > 0.0 && value <= std::numeric_limits<float>::max();
}

// An index of the controller counted from the processing start.
int rebased(int index, int procStart)
{
    const int64_t v = int64_t(index) - procStart;
    return int(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int>::lowest()),
                                 std::numeric_limits<int>::max()));
}

// count values of src from index from on; NaN where src has none.
void copyPadded(QVector<float> const& src, int64_t from, int count, QVector<float>& out)
{
    out.reserve(count); // exact: a growing resize may double it
    out.resize(count);
    float* dst = out.data();
    const int64_t lo = std::min<int64_t>(std::max<int64_t>(from, 0), from + count);
    const int64_t hi = std::max<int64_t>(std::min<int64_t>(from + count, src.size()), lo);
    std::fill(dst, dst + (lo - from), C_NaN);
    if (hi > lo)
        std::memcpy(dst + (lo - from), src.constData() + lo, size_t(hi - lo) * sizeof(float));
    std::fill(dst + (hi - from), dst + count, C_NaN);
}

FloatVector interleaved(Ipp32fc const* channel, int n)
{
    FloatVector v(2 * n);
    if (n > 0)
        std::memcpy(v.data(), static_cast<void const*>(channel), size_t(n) * sizeof(Ipp32fc));
    return v;
}

} // namespace

UiOfdrMeasurement::UiOfdrMeasurement(QObject* parent) : QObject(parent) {}

UiOfdrMeasurement::~UiOfdrMeasurement() = default;

QString UiOfdrMeasurement::frameFault(int64_t n, int64_t sFloats, int64_t pFloats, int64_t procStart,
                                      int64_t numPts, int64_t displayStart, int64_t displayEnd,
                                      double scanRange_GHz, double groupIndex)
{
    if (n <= 0)
        return QStringLiteral("no points: n=%1").arg(n);
    if (sFloats < 2 * n || pFloats < 2 * n)
        return QStringLiteral("channel vectors too short: n=%1 sFloats=%2 pFloats=%3")
            .arg(n)
            .arg(sFloats)
            .arg(pFloats);
    if (procStart < 0 || procStart > n || numPts < 0 || numPts > n - procStart)
        return QStringLiteral(
                   "processing range outside the points: procStartIndex=%1 numPtsToProcess=%2 n=%3")
            .arg(procStart)
            .arg(numPts)
            .arg(n);
    if (displayStart < 0 || displayStart > displayEnd || displayEnd > n)
        return QStringLiteral(
                   "display range outside the points: displayStartIndex=%1 displayEndIndex=%2 n=%3")
            .arg(displayStart)
            .arg(displayEnd)
            .arg(n);
    // The plots take the step as a float: one beyond the float range is no step either.
    if (!(std::isfinite(scanRange_GHz) && scanRange_GHz > 0.0 &&
          std::round(1.0 / scanRange_GHz * 1e8) / 1e8 > 0.0 &&
          std::isfinite(mathlib::checkedToFloat(std::round(1.0 / scanRange_GHz * 1e8) / 1e8))))
        return QStringLiteral("scan range gives no step: scanRange_GHz=%1").arg(scanRange_GHz);
    if (!positiveFinite(groupIndex))
        return QStringLiteral("group index not positive: groupIndex=%1").arg(groupIndex);
    return QString();
}

QString UiOfdrMeasurement::frameFault(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                                      ITYPE_MeasurementSettings const& ms, bool isFromInstrument)
{
    const int n = sp.numPtsToProcess();
    const int64_t shift = isFromInstrument ? d.procStartIndex() : 0;
    const QString fault = frameFault(n, sp.sData().size(), sp.pData().size(), d.procStartIndex() - shift, n,
                                     d.displayStartIndex() - shift, d.displayEndIndex() - shift,
                                     d.scanRange_GHz(), d.groupIndex());
    if (!fault.isEmpty())
        return fault;
    if (!positiveFinite(ms.groupIndex()))
        return QStringLiteral("group index not positive: settings groupIndex=%1").arg(ms.groupIndex());
    return QString();
}

void UiOfdrMeasurement::rejectFrame(char const* function, QString const& fault)
{
    qWarning().noquote() << function << ": ERROR frame rejected:" << fault;
    // Nothing of the previous measurement may be processed under the new
    // parameters.
    m_hasData = false;
    m_spSize = 0;
    m_numPtsToProcess = 0;
    m_windowedValid = false;
    m_unwindowedValid = false;
    ++m_spDataGeneration;
    m_amplitude.clear();
    m_rl.clear();
    m_il.clear();
    m_eventLocations.clear();
    m_eventTypes.clear();
}

void UiOfdrMeasurement::syncUnitConversion()
{
    if (positiveFinite(m_groupIndex))
        m_unitConversion.setTraceGroupIndex(m_groupIndex);
    m_unitConversion.setTraceIsReflection(m_traceOptions.acquisitionType == 0);
}

void UiOfdrMeasurement::setSPData(int const& n, QVector<float> const& s, QVector<float> const& p)
{
    const QString fault = frameFault(n, s.size(), p.size(), m_procStartIndex, n, m_displayStartIndex,
                                     m_displayEndIndex, m_scanRange_GHz, m_groupIndex);
    if (!fault.isEmpty()) {
        rejectFrame(Q_FUNC_INFO, fault);
        return;
    }
    OfdrCalculation::setSPData(n, s, p);
}

void UiOfdrMeasurement::setGroupIndex(double const& groupIndex)
{
    // Reached before the frame is checked: a bad value must not reach the
    // axis or the unit conversion.
    if (!positiveFinite(groupIndex))
        return;
    m_traceOptions.groupIndex = groupIndex;
    m_groupIndex = static_cast<float>(groupIndex);
    m_unitConversion.setTraceGroupIndex(m_groupIndex);
    calculateXinc_ns();
}

void UiOfdrMeasurement::setEventLocations(double min, double max)
{
    m_traceOptions.minEventLocation_ns = min;
    m_traceOptions.maxEventLocation_ns = max;
}

void UiOfdrMeasurement::setRlIlThreshold(double rl, double il)
{
    m_traceOptions.rlThreshold_db = rl;
    m_traceOptions.ilThreshold_db = il;
}

void UiOfdrMeasurement::setRlWidth(double width)
{
    m_rlWidth = width;
}

void UiOfdrMeasurement::setIlWidth(double width)
{
    m_ilWidth = width;
}

void UiOfdrMeasurement::setSpectralCursorWidth(double width)
{
    m_spectralCursorWidth = width;
}

void UiOfdrMeasurement::setSpectralCursorLocation(double location_ns)
{
    m_spectralCursorLocation = location_ns;
}

void UiOfdrMeasurement::setDisplayUnit(StringCodes::E_STRING const& unit)
{
    m_displayUnit = unit;
}

void UiOfdrMeasurement::setFileName(QString const& fileName)
{
    m_fileName = fileName;
}

void UiOfdrMeasurement::setTimeStamp(QString const& timeStamp)
{
    m_timeStamp = timeStamp;
}

void UiOfdrMeasurement::setTraceOptions(TraceOptions const& options)
{
    m_traceOptions.groupIndex = options.groupIndex;
    m_traceOptions.minEventLocation_ns = options.minEventLocation_ns;
    m_traceOptions.maxEventLocation_ns = options.maxEventLocation_ns;
    m_traceOptions.rlThreshold_db = options.rlThreshold_db;
    m_traceOptions.ilThreshold_db = options.ilThreshold_db;
    m_traceOptions.applyGaussianFilter = options.applyGaussianFilter;
    m_traceOptions.gaussianFilterWidth_ns = options.gaussianFilterWidth_ns;
    m_traceOptions.focusLength_ns = options.focusLength_ns;
    m_traceOptions.acquisitionType = options.acquisitionType;
    m_traceOptions.acquisitionLength_ns = options.acquisitionLength_ns;
    m_traceOptions.isFromInstrument = options.isFromInstrument;
    m_traceOptions.isCopied = options.isCopied;
    m_unitConversion.setTraceIsReflection(m_traceOptions.acquisitionType == 0);
}

void UiOfdrMeasurement::setGaussianFilter(bool enable, double width_ns)
{
    m_traceOptions.applyGaussianFilter = enable;
    if (enable)
        m_traceOptions.gaussianFilterWidth_ns = width_ns;
    // Other traces pick the filter up at their next pass.
    if (m_traceOptions.isCopied && m_traceOptions.isFromInstrument)
        computeAmplitude();
}

void UiOfdrMeasurement::setSystemInfo(ITYPE_SystemInfo const& info)
{
    m_systemType = info.systemType();
    m_serialNumber = info.serialNumber();
    m_fpgaVersion = info.fpgaVersion();
    m_ecaVersion = info.ECAVersion();
    m_softwareVersion = info.softwareVersion();
    m_defaultConfigName = info.defaultConfigName();
    m_controllerName = info.controllerName();
    m_measurementLengths = info.measurementLengths();
    m_filterWidths = info.filterWidths();
    m_laserMonitorDelay_ns = info.laserMonitorDelay_ns();
}

void UiOfdrMeasurement::removeOfdrData()
{
    m_hasData = false;
    m_fileName.clear();
    // The next frame in this slot is neither a copy nor, until it says so,
    // from the instrument.
    m_traceOptions.isCopied = false;
    m_traceOptions.isFromInstrument = false;
    m_displayRangeWarned = false;
}

void UiOfdrMeasurement::setOfdrData(ITYPE_OfdrData const& d, bool const& isFromInstrument)
{
    // Only stored channels make a trace with data.
    m_hasData = m_spSize > 0;
    m_lastMeasurementTimeStamp = d.lastMeasurementTimeStamp();
    m_traceOptions.isFromInstrument = isFromInstrument;

    const int shift = isFromInstrument ? d.procStartIndex() : 0;
    m_frontPanelIndex = rebased(d.frontPanelIndex(), shift);
    m_displayStartIndex = rebased(d.displayStartIndex(), shift);
    m_displayEndIndex = rebased(d.displayEndIndex(), shift);
    m_procStartIndex = rebased(d.procStartIndex(), shift);
    m_beforeFrontPanel_pts = d.beforeFrontPanel_pts();

    m_groupIndex = d.groupIndex();
    m_scanRange_GHz = d.scanRange_GHz();
    m_centerFrequency_GHz = d.centerFrequency_GHz();
    m_internalScatterCorrectionFactor = d.internalScatterCorrectionFactor();
    m_linearTransmissionCorrectionFactor = d.linearTransmissionCorrectionFactor();
    m_transmissionCorrection = d.transmissionCorrection();
    m_transmissionCorrectionReflIL = d.transmissionCorrectionReflIL();
    m_transmissionCorrectionTransIL = d.transmissionCorrectionTransIL();
    m_xInc_ns = d.xInc_ns();
    m_xStart_ns = d.xStart_ns();
    m_gain = getGainSettings(d.gain());
    m_gainUsedForScatterCorrection = getGainSettings(d.gainUsedForScatterCorrection());
    m_gainUsedForTransmissionCorrection = getGainSettings(d.gainUsedForTransmissionCorrection());
    m_hammingWindowApplied = d.hammingWindowApplied();
    m_hammingA0 = d.hammingA0();
    m_hammingCorrection = d.hammingCorrection();
    m_traceOptions.groupIndex = d.groupIndex();
    m_traceOptions.acquisitionLength_ns = d.acquisitionMode_ns();
    if (positiveFinite(m_groupIndex))
        m_unitConversion.setTraceGroupIndex(m_groupIndex);

    m_amplitudeFromUnwindowed = !d.hammingWindowApplied();
    // The received step and start are replaced by those of the scan range.
    calculateXinc_ns();
}

void UiOfdrMeasurement::setMeasuredData(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                                        ITYPE_MeasurementSettings const& ms, bool const& isFromInstrument)
{
    const QString fault = frameFault(sp, d, ms, isFromInstrument);
    if (!fault.isEmpty()) {
        rejectFrame(Q_FUNC_INFO, fault);
        return;
    }
    setOfdrData(d, isFromInstrument);
    setSPData(sp.numPtsToProcess(), sp.sData(), sp.pData());
    m_numPtsToProcess = sp.numPtsToProcess();
    m_hasData = sp.numPtsToProcess() > 0;
    m_focusLength_ns = ms.focusLength_ns();
    m_traceOptions.focusLength_ns = ms.focusLength_ns();
    m_traceOptions.acquisitionLength_ns = ms.acquisitionMode_ns();
    m_groupIndex = ms.groupIndex();
    m_unitConversion.setTraceGroupIndex(m_groupIndex);
    m_traceOptions.acquisitionType = ms.acquisitionType();
    m_traceOptions.isFromInstrument = isFromInstrument;
    // The first pass converts its widths with the trace's own type.
    m_unitConversion.setTraceIsReflection(ms.acquisitionType() == 0);
    m_timeStamp = ms.timestamp();
    if (isFromInstrument)
        m_fileName.clear();
}

void UiOfdrMeasurement::getData(QVector<float>& amplitude, QVector<float>& rl, QVector<float>& il,
                                QVector<float>& eventLocations, QVector<int>& eventTypes, float& xStart,
                                float& xInc, ITYPE_MeasurementSettings& ms)
{
    xStart = mathlib::checkedToFloat(m_xStart_ns);
    xInc = mathlib::checkedToFloat(m_xInc_ns);

    ms.setGroupIndex(m_groupIndex);
    ms.setAcquisitionType(m_traceOptions.acquisitionType);
    ms.setTimestamp(m_timeStamp);
    ms.setAcquisitionMode_ns(m_traceOptions.acquisitionLength_ns);
    ms.setMaxLength_ns(m_traceOptions.acquisitionLength_ns);
    ms.setFocusLength_ns(m_focusLength_ns);
    ms.setFromInstrument(m_traceOptions.isFromInstrument);

    syncUnitConversion();
    m_traceOptions.groupIndex = m_groupIndex;
    m_traceOptions.focusLength_ns = m_focusLength_ns;

    // Empty results are how the UI model recognises an invalid measurement.
    if (!m_hasData) {
        amplitude.clear();
        rl.clear();
        il.clear();
        eventLocations.clear();
        eventTypes.clear();
        return;
    }

    const int64_t ds = m_displayStartIndex;
    const int64_t de = m_displayEndIndex;
    const int count = int(std::max<int64_t>(de - ds, 0));

    // A display range beyond what was processed is padded with NaN; the
    // amplitude's filter-delay tail at the processed end is normal.
    int start = 0;
    int len = 0;
    processingRange(start, len);
    const int64_t processedEnd = int64_t(start) + len;
    if (count > 0 && (ds < start || de > processedEnd) && !m_displayRangeWarned) {
        m_displayRangeWarned = true;
        qWarning() << Q_FUNC_INFO << ": WARNING display range beyond the processed range, padded with NaN:"
                   << "displayStartIndex=" << ds << "displayEndIndex=" << de << "procStartIndex=" << start
                   << "processedEnd=" << processedEnd;
    }

    const bool copiedInstrumentTrace = m_traceOptions.isCopied && m_traceOptions.isFromInstrument;
    copyPadded(m_amplitude, copiedInstrumentTrace ? 0 : ds, count, amplitude);
    copyPadded(m_rl, ds, count, rl);
    copyPadded(m_il, ds, count, il);

    // Element copies, not shared vectors: the next event search then
    // reuses its own storage and the caller's keeps its capacity.
    eventLocations.resize(m_eventLocations.size());
    std::copy(m_eventLocations.cbegin(), m_eventLocations.cend(), eventLocations.begin());
    eventTypes.resize(m_eventTypes.size());
    std::copy(m_eventTypes.cbegin(), m_eventTypes.cend(), eventTypes.begin());
}

ITYPE_OfdrData UiOfdrMeasurement::getIType_OfdrData() const
{
    return ITYPE_OfdrData(
        m_lastMeasurementTimeStamp, m_frontPanelIndex, m_scanRange_GHz, m_internalScatterCorrectionFactor,
        m_linearTransmissionCorrectionFactor, m_transmissionCorrection, m_groupIndex,
        m_transmissionCorrectionReflIL, m_transmissionCorrectionTransIL, mathlib::checkedToFloat(m_xInc_ns),
        mathlib::checkedToFloat(m_xStart_ns), m_displayStartIndex, m_displayEndIndex, m_beforeFrontPanel_pts,
        m_procStartIndex, getIType_GainSettings(m_gain),
        getIType_GainSettings(m_gainUsedForScatterCorrection),
        getIType_GainSettings(m_gainUsedForTransmissionCorrection), m_traceOptions.acquisitionLength_ns,
        m_centerFrequency_GHz, m_hammingWindowApplied, m_hammingA0, m_hammingCorrection);
}

ITYPE_spData UiOfdrMeasurement::getSPData()
{
    Ipp32fc const* s = nullptr;
    Ipp32fc const* p = nullptr;
    if (m_hammingWindowApplied) {
        ensureWindowed();
        if (m_windowedValid) {
            s = m_sWindowed.get();
            p = m_pWindowed.get();
        }
    } else {
        ensureUnwindowed();
        if (m_unwindowedValid) {
            s = m_sUnwindowed.get();
            p = m_pUnwindowed.get();
        }
    }
    if (!s || !p || m_spSize <= 0)
        return ITYPE_spData(0, FloatVector(), FloatVector());
    return ITYPE_spData(m_spSize, interleaved(s, m_spSize), interleaved(p, m_spSize));
}

ITYPE_MeasurementSettings UiOfdrMeasurement::getMeasurementSettings() const
{
    ITYPE_MeasurementSettings ms;
    if (m_groupIndex != 0.0f)
        ms.setGroupIndex(m_groupIndex);
    if (m_traceOptions.acquisitionType != 0)
        ms.setAcquisitionType(m_traceOptions.acquisitionType);
    ms.setTimestamp(m_timeStamp);
    ms.setAcquisitionMode_ns(m_traceOptions.acquisitionLength_ns);
    ms.setMaxLength_ns(m_traceOptions.acquisitionLength_ns);
    ms.setFocusLength_ns(m_focusLength_ns);
    return ms;
}

GainSettings UiOfdrMeasurement::getGainSettings(ITYPE_GainSettings const& gain)
{
    GainSettings g;
    g.s1 = static_cast<uint16_t>(gain.s1());
    g.s2 = static_cast<uint16_t>(gain.s2());
    g.p1 = static_cast<uint16_t>(gain.p1());
    g.p2 = static_cast<uint16_t>(gain.p2());
    g.highGain = gain.highGain();
    g.interpretAsGen7Gains = gain.interpretAsGen7Gains();
    return g;
}

ITYPE_GainSettings UiOfdrMeasurement::getIType_GainSettings(GainSettings const& gain)
{
    return ITYPE_GainSettings(gain.s1, gain.s2, gain.p1, gain.p2, gain.highGain, gain.interpretAsGen7Gains);
}

std::unique_ptr<UiOfdrMeasurement> UiOfdrMeasurement::detachedCopy() const
{
    auto c = std::make_unique<UiOfdrMeasurement>();

    // The stored pair (the one the file holds), or the other one when only
    // that is valid.
    const bool windowed = m_windowedValid && (m_hammingWindowApplied || !m_unwindowedValid);
    const bool unwindowed = !windowed && m_unwindowedValid;
    Ipp32fc const* s = windowed ? m_sWindowed.get() : m_sUnwindowed.get();
    Ipp32fc const* p = windowed ? m_pWindowed.get() : m_pUnwindowed.get();
    const int n = (windowed || unwindowed) && s && p ? m_spSize : 0;
    if (n > 0) {
        // Both pairs exist so that the copy can remove the window for its
        // spectral data. No result buffers: the copy's m_allocatedPoints
        // stays 0, so a new measurement allocates the full set.
        // Each channel has the spare point that window removal writes.
        const int64_t points = int64_t(n) + 1;
        c->m_sWindowed = make_unique_ipp<Ipp32fc>(points);
        c->m_pWindowed = make_unique_ipp<Ipp32fc>(points);
        c->m_sUnwindowed = make_unique_ipp<Ipp32fc>(points);
        c->m_pUnwindowed = make_unique_ipp<Ipp32fc>(points);
        Ipp32fc* cs = windowed ? c->m_sWindowed.get() : c->m_sUnwindowed.get();
        Ipp32fc* cp = windowed ? c->m_pWindowed.get() : c->m_pUnwindowed.get();
        ippsCopy_32fc(s, cs, n);
        ippsCopy_32fc(p, cp, n);
        c->m_windowedValid = windowed;
        c->m_unwindowedValid = unwindowed;
    }
    c->m_hasData = m_hasData && n > 0;
    c->m_spSize = n;
    c->m_spDataGeneration = 1;
    c->m_amplitudeFromUnwindowed = m_amplitudeFromUnwindowed;
    c->m_unitConversion.setTraceIsReflection(m_unitConversion.traceIsReflection());
    c->m_unitConversion.setTraceGroupIndex(m_unitConversion.traceGroupIndex());

    c->m_rlSampleCount = m_rlSampleCount;
    c->m_filterDelay = m_filterDelay;
    c->m_upScan = m_upScan;
    c->m_eventLocations = m_eventLocations;
    c->m_eventTypes = m_eventTypes;

    c->m_lastMeasurementTimeStamp = m_lastMeasurementTimeStamp;
    c->m_acquisitionType = m_acquisitionType;
    c->m_focusLength_ns = m_focusLength_ns;
    c->m_internalScatterCorrectionFactor = m_internalScatterCorrectionFactor;
    c->m_linearTransmissionCorrectionFactor = m_linearTransmissionCorrectionFactor;
    c->m_transmissionCorrection = m_transmissionCorrection;
    c->m_transmissionCorrectionReflIL = m_transmissionCorrectionReflIL;
    c->m_transmissionCorrectionTransIL = m_transmissionCorrectionTransIL;
    c->m_groupIndex = m_groupIndex;
    c->m_frontPanelIndex = m_frontPanelIndex;
    c->m_xStart_ns = m_xStart_ns;
    c->m_xInc_ns = m_xInc_ns;
    c->m_scanRange_GHz = m_scanRange_GHz;
    c->m_centerFrequency_GHz = m_centerFrequency_GHz;
    c->m_displayStartIndex = m_displayStartIndex;
    c->m_displayEndIndex = m_displayEndIndex;
    c->m_beforeFrontPanel_pts = m_beforeFrontPanel_pts;
    c->m_procStartIndex = m_procStartIndex;
    c->m_numPtsToProcess = m_numPtsToProcess;
    c->m_gain = m_gain;
    c->m_gainUsedForScatterCorrection = m_gainUsedForScatterCorrection;
    c->m_gainUsedForTransmissionCorrection = m_gainUsedForTransmissionCorrection;
    c->m_hammingWindowApplied = m_hammingWindowApplied;
    c->m_hammingA0 = m_hammingA0;
    c->m_hammingCorrection = m_hammingCorrection;

    c->m_fileName = m_fileName;
    c->m_timeStamp = m_timeStamp;
    c->m_displayUnit = m_displayUnit;
    c->m_systemType = m_systemType;
    c->m_serialNumber = m_serialNumber;
    c->m_fpgaVersion = m_fpgaVersion;
    c->m_ecaVersion = m_ecaVersion;
    c->m_softwareVersion = m_softwareVersion;
    c->m_defaultConfigName = m_defaultConfigName;
    c->m_controllerName = m_controllerName;
    c->m_measurementLengths = m_measurementLengths;
    c->m_filterWidths = m_filterWidths;
    c->m_laserMonitorDelay_ns = m_laserMonitorDelay_ns;
    c->m_rlWidth = m_rlWidth;
    c->m_ilWidth = m_ilWidth;
    c->m_spectralCursorWidth = m_spectralCursorWidth;
    c->m_traceOptions = m_traceOptions;
    c->m_spectralCursorLocation = m_spectralCursorLocation;
    c->m_amplitude = m_amplitude;
    c->m_rl = m_rl;
    c->m_il = m_il;
    c->m_displayRangeWarned = m_displayRangeWarned;
    return c;
}
