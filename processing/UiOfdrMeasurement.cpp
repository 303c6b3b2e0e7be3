/*
 * Keeps one trace for the user interface: it takes in a measurement frame, holds its parameters
 * and options, and hands the results back. setMeasuredData() checks the whole frame first; one
 * that fails empties the trace instead of being stored. A good frame passes through setOfdrData()
 * and then setSPData(), in that order, because the second checks the channels against parameters
 * the first has stored. getData() reads out the display range and may split a result into a head
 * shared with the caller and a tail kept here; rejoin() and prepareResult() undo that split.
 */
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
    // The upper bound is the float range because the accepted values are stored as float: 1e39 is
    // finite as a double but has no float value. NaN fails the first test.
    return std::isfinite(value) && value > 0.0 && value <= std::numeric_limits<float>::max();
}

// An index of the controller counted from the processing start.
int rebased(int index, int procStart)
{
    // The subtraction is done in 64 bits and clamped afterwards, so extreme indices cannot
    // overflow. Index 5100 with a start of 5000 gives 100, and an index before the start gives a
    // negative number.
    const int64_t v = int64_t(index) - procStart;
    return int(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int>::lowest()),
                                 std::numeric_limits<int>::max()));
}

// count values of src from index from on; NaN where src has none.
void copyPadded(QVector<float> const& src, int64_t from, int count, QVector<float>& out)
{
    // A vector still shared with a result is let go, not copied first.
    if (!out.isDetached())
        out = QVector<float>();
    OfdrCalculation::reserveExactly(out, count);
    out.resize(count);
    float* dst = out.data();
    // [lo, hi) is the part of the wanted range that src really has. For from = -2, count = 5 and 2
    // values in src, lo is 0 and hi is 2: two NaN, the two values, one NaN. The outer bounds keep
    // lo and hi inside [from, from + count], so a range wholly outside src becomes all NaN and
    // neither fill runs past dst.
    const int64_t lo = std::min<int64_t>(std::max<int64_t>(from, 0), from + count);
    const int64_t hi = std::max<int64_t>(std::min<int64_t>(from + count, src.size()), lo);
    std::fill(dst, dst + (lo - from), C_NaN);
    if (hi > lo)
        std::memcpy(dst + (lo - from), src.constData() + lo, size_t(hi - lo) * sizeof(float));
    std::fill(dst + (hi - from), dst + count, C_NaN);
}

FloatVector interleaved(Ipp32fc const* channel, int n)
{
    // A point is two adjacent floats, real then imaginary, so n points fill 2 * n floats and can
    // be copied as one block.
    FloatVector v(2 * n);
    if (n > 0)
        std::memcpy(v.data(), static_cast<void const*>(channel), size_t(n) * sizeof(Ipp32fc));
    return v;
}

} // namespace

UiOfdrMeasurement::UiOfdrMeasurement(QObject* parent) : QObject(parent) {}

UiOfdrMeasurement::~UiOfdrMeasurement() = default;

// Returns an empty string for a usable frame, otherwise the text of the first check that fails.
// The arguments are 64 bits wide so that 2 * n and the differences below cannot overflow for int
// inputs. The step is 1 / scanRange_GHz rounded to eight decimals: 1000 GHz gives 0.001, while 1e9
// GHz rounds to zero and is refused.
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
    // procStart is known to lie in [0, n] before it is subtracted. With n = 1000 and procStart =
    // 200, 800 points pass and 801 do not.
    if (procStart < 0 || procStart > n || numPts < 0 || numPts > n - procStart)
        return QStringLiteral(
                   "processing range outside the points: procStartIndex=%1 numPtsToProcess=%2 n=%3")
            .arg(procStart)
            .arg(numPts)
            .arg(n);
    // The display end is exclusive, so it may equal n, and an empty range with start equal to end
    // is accepted.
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

// Applies the same checks to a received frame before any of it is stored, then also checks the
// settings' group index, because setMeasuredData() puts that one in place of the frame's.
QString UiOfdrMeasurement::frameFault(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                                      ITYPE_MeasurementSettings const& ms, bool isFromInstrument)
{
    const int n = sp.numPtsToProcess();
    // Instrument indices are counted from the processing start, as setOfdrData() will store them.
    // A start of 5000 with a display range of 5100 to 7000 is checked as 0 and 100 to 2000, which
    // fits n = 2000. Without the shift it would be refused.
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

// Logs the reason and leaves the trace without data, so that getData() returns empty vectors. The
// other acquisition parameters and the options keep their values.
void UiOfdrMeasurement::rejectFrame(char const* function, QString const& fault)
{
    qWarning().noquote() << function << ": ERROR frame rejected:" << fault;
    // Nothing of the previous measurement may be processed under the new
    // parameters.
    m_hasData = false;
    m_spSize = 0;
    m_acquisition.numPtsToProcess = 0;
    m_windowedValid = false;
    m_unwindowedValid = false;
    ++m_spDataGeneration;
    // Heads and tails are cleared together; a tail left behind would be appended to a later result
    // by rejoin().
    m_results.amplitude.clear();
    m_results.rl.clear();
    m_results.il.clear();
    m_results.amplitudeTail.clear();
    m_results.rlTail.clear();
    m_results.ilTail.clear();
    m_results.eventLocations.clear();
    m_results.eventTypes.clear();
}

// Brings the unit conversion in line with the stored parameters. An unusable group index is
// skipped, which leaves the conversion with its last one.
void UiOfdrMeasurement::syncUnitConversion()
{
    if (positiveFinite(m_acquisition.groupIndex))
        m_unitConversion.setTraceGroupIndex(m_acquisition.groupIndex);
    m_unitConversion.setTraceIsReflection(m_traceOptions.acquisitionType == 0);
}

// Checks the channels against the acquisition parameters already stored, so those must be set
// first. As n is passed both as the point count and as the number to process, only a
// procStartIndex of 0 gets through.
void UiOfdrMeasurement::setSPData(int const& n, QVector<float> const& s, QVector<float> const& p)
{
    const QString fault =
        frameFault(n, s.size(), p.size(), m_acquisition.procStartIndex, n, m_acquisition.displayStartIndex,
                   m_acquisition.displayEndIndex, m_acquisition.scanRange_GHz, m_acquisition.groupIndex);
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
    // The group index is held in the options, the acquisition parameters and the unit conversion;
    // all three are set together here, before the step is worked out again.
    m_traceOptions.groupIndex = groupIndex;
    m_acquisition.groupIndex = static_cast<float>(groupIndex);
    m_unitConversion.setTraceGroupIndex(m_acquisition.groupIndex);
    calculateXinc_ns();
}

void UiOfdrMeasurement::setEventLocations(double min, double max)
{
    // The limits are only stored; the events already found stay as they are until a new search.
    m_traceOptions.minEventLocation_ns = min;
    m_traceOptions.maxEventLocation_ns = max;
}

void UiOfdrMeasurement::setRlIlThreshold(double rl, double il)
{
    m_traceOptions.rlThreshold_db = rl;
    m_traceOptions.ilThreshold_db = il;
}

void UiOfdrMeasurement::setRlWidth(double width, double rounding)
{
    m_settings.rlWidth = width;
    m_settings.rlWidthRounding = rounding;
}

void UiOfdrMeasurement::setIlWidth(double width, double rounding)
{
    m_settings.ilWidth = width;
    m_settings.ilWidthRounding = rounding;
}

void UiOfdrMeasurement::setSpectralCursorWidth(double width, double rounding)
{
    m_settings.spectralCursorWidth = width;
    m_settings.spectralCursorWidthRounding = rounding;
}

void UiOfdrMeasurement::setSpectralCursorLocation(double location_ns)
{
    m_settings.spectralCursorLocation = location_ns;
}

void UiOfdrMeasurement::setDisplayUnit(StringCodes::E_STRING const& unit)
{
    m_settings.displayUnit = unit;
}

void UiOfdrMeasurement::setFileName(QString const& fileName)
{
    m_settings.fileName = fileName;
}

void UiOfdrMeasurement::setTimeStamp(QString const& timeStamp)
{
    m_settings.timeStamp = timeStamp;
}

void UiOfdrMeasurement::setTraceOptions(TraceOptions const& options)
{
    // The spectral display flags stay with the slot.
    static_cast<TraceProcessingOptions&>(m_traceOptions) = options;
    // The acquisition type may have come from another trace, so the conversion has to follow it.
    // The group index and focus length taken over stay in the options only, and getData()
    // overwrites them there with the acquisition values.
    m_unitConversion.setTraceIsReflection(m_traceOptions.acquisitionType == 0);
}

void UiOfdrMeasurement::setGaussianFilter(bool enable, double width_ns)
{
    m_traceOptions.applyGaussianFilter = enable;
    // Switching the filter off keeps the last width stored.
    if (enable)
        m_traceOptions.gaussianFilterWidth_ns = width_ns;
    // Other traces pick the filter up at their next pass.
    if (m_traceOptions.isCopied && m_traceOptions.isFromInstrument)
        computeAmplitude();
}

void UiOfdrMeasurement::setSystemInfo(ITYPE_SystemInfo const& info)
{
    m_system.systemType = info.systemType();
    m_system.serialNumber = info.serialNumber();
    m_system.fpgaVersion = info.fpgaVersion();
    m_system.ecaVersion = info.ECAVersion();
    m_system.softwareVersion = info.softwareVersion();
    m_system.defaultConfigName = info.defaultConfigName();
    m_system.controllerName = info.controllerName();
    m_system.measurementLengths = info.measurementLengths();
    m_system.filterWidths = info.filterWidths();
    m_system.laserMonitorDelay_ns = info.laserMonitorDelay_ns();
}

void UiOfdrMeasurement::removeOfdrData()
{
    // The channels and results are not freed here; clearing the flag is enough for getData() to
    // return empty vectors.
    m_hasData = false;
    m_settings.fileName.clear();
    // The next frame in this slot is neither a copy nor, until it says so,
    // from the instrument.
    m_traceOptions.isCopied = false;
    m_traceOptions.isFromInstrument = false;
    // Lets the next frame in this slot log its own display range warning.
    m_results.displayRangeWarned = false;
}

// Takes over the parameters of a frame without its channels. It can be called without the check in
// setMeasuredData(), which is why the indices are clamped and the group index is tested again
// below.
void UiOfdrMeasurement::setOfdrData(ITYPE_OfdrData const& d, bool const& isFromInstrument)
{
    // Only stored channels make a trace with data.
    m_hasData = m_spSize > 0;
    m_acquisition.lastMeasurementTimeStamp = d.lastMeasurementTimeStamp();
    m_traceOptions.isFromInstrument = isFromInstrument;

    // With the shift, procStartIndex itself becomes 0, which setSPData() needs; the front panel
    // and display indices move by the same amount. Other frames keep their indices.
    const int shift = isFromInstrument ? d.procStartIndex() : 0;
    m_acquisition.frontPanelIndex = rebased(d.frontPanelIndex(), shift);
    m_acquisition.displayStartIndex = rebased(d.displayStartIndex(), shift);
    m_acquisition.displayEndIndex = rebased(d.displayEndIndex(), shift);
    m_acquisition.procStartIndex = rebased(d.procStartIndex(), shift);
    m_acquisition.beforeFrontPanel_pts = d.beforeFrontPanel_pts();

    m_acquisition.groupIndex = d.groupIndex();
    m_acquisition.scanRange_GHz = d.scanRange_GHz();
    m_acquisition.centerFrequency_GHz = d.centerFrequency_GHz();
    m_acquisition.internalScatterCorrectionFactor = d.internalScatterCorrectionFactor();
    m_acquisition.linearTransmissionCorrectionFactor = d.linearTransmissionCorrectionFactor();
    m_acquisition.transmissionCorrection = d.transmissionCorrection();
    m_acquisition.transmissionCorrectionReflIL = d.transmissionCorrectionReflIL();
    m_acquisition.transmissionCorrectionTransIL = d.transmissionCorrectionTransIL();
    m_acquisition.xInc_ns = d.xInc_ns();
    m_acquisition.xStart_ns = d.xStart_ns();
    m_acquisition.gain = getGainSettings(d.gain());
    m_acquisition.gainUsedForScatterCorrection = getGainSettings(d.gainUsedForScatterCorrection());
    m_acquisition.gainUsedForTransmissionCorrection = getGainSettings(d.gainUsedForTransmissionCorrection());
    m_acquisition.hammingWindowApplied = d.hammingWindowApplied();
    m_acquisition.hammingA0 = d.hammingA0();
    m_acquisition.hammingCorrection = d.hammingCorrection();
    m_traceOptions.groupIndex = d.groupIndex();
    m_traceOptions.acquisitionLength_ns = d.acquisitionMode_ns();
    if (positiveFinite(m_acquisition.groupIndex))
        m_unitConversion.setTraceGroupIndex(m_acquisition.groupIndex);

    m_amplitudeFromUnwindowed = !d.hammingWindowApplied();
    // The received step and start are replaced by those of the scan range.
    calculateXinc_ns();
}

void UiOfdrMeasurement::setMeasuredData(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                                        ITYPE_MeasurementSettings const& ms, bool const& isFromInstrument)
{
    // Checked before anything is stored, so a bad frame cannot leave new parameters beside old
    // channels.
    const QString fault = frameFault(sp, d, ms, isFromInstrument);
    if (!fault.isEmpty()) {
        rejectFrame(Q_FUNC_INFO, fault);
        return;
    }
    setOfdrData(d, isFromInstrument);
    // Has to follow setOfdrData(), since it validates against the indices, scan range and group
    // index stored there.
    setSPData(sp.numPtsToProcess(), sp.sData(), sp.pData());
    m_acquisition.numPtsToProcess = sp.numPtsToProcess();
    // Set again because setOfdrData() judged by the channels that were stored before this frame.
    m_hasData = sp.numPtsToProcess() > 0;
    m_acquisition.focusLength_ns = ms.focusLength_ns();
    m_traceOptions.focusLength_ns = ms.focusLength_ns();
    // From here on the measurement settings take precedence: their acquisition length and group
    // index replace those setOfdrData() took from the frame.
    m_traceOptions.acquisitionLength_ns = ms.acquisitionMode_ns();
    m_acquisition.groupIndex = ms.groupIndex();
    m_unitConversion.setTraceGroupIndex(m_acquisition.groupIndex);
    m_traceOptions.acquisitionType = ms.acquisitionType();
    m_traceOptions.isFromInstrument = isFromInstrument;
    // The first pass converts its widths with the trace's own type.
    m_unitConversion.setTraceIsReflection(ms.acquisitionType() == 0);
    m_settings.timeStamp = ms.timestamp();
    // A fresh measurement must not keep the name of a file shown earlier in this slot.
    if (isFromInstrument)
        m_settings.fileName.clear();
}

// Fills the axis values and settings even when there is no data; only the result vectors are then
// empty. It is not a pure read: it updates the options and the unit conversion, and may move
// values between the heads and tails of the results.
void UiOfdrMeasurement::getData(QVector<float>& amplitude, QVector<float>& rl, QVector<float>& il,
                                QVector<float>& eventLocations, QVector<int>& eventTypes, float& xStart,
                                float& xInc, ITYPE_MeasurementSettings& ms)
{
    xStart = mathlib::checkedToFloat(m_acquisition.xStart_ns);
    xInc = mathlib::checkedToFloat(m_acquisition.xInc_ns);

    ms.setGroupIndex(m_acquisition.groupIndex);
    ms.setAcquisitionType(m_traceOptions.acquisitionType);
    ms.setTimestamp(m_settings.timeStamp);
    ms.setAcquisitionMode_ns(m_traceOptions.acquisitionLength_ns);
    ms.setMaxLength_ns(m_traceOptions.acquisitionLength_ns);
    ms.setFocusLength_ns(m_acquisition.focusLength_ns);
    ms.setFromInstrument(m_traceOptions.isFromInstrument);

    syncUnitConversion();
    m_traceOptions.groupIndex = m_acquisition.groupIndex;
    m_traceOptions.focusLength_ns = m_acquisition.focusLength_ns;

    // Empty results are how the UI model recognises an invalid measurement.
    if (!m_hasData) {
        amplitude.clear();
        rl.clear();
        il.clear();
        eventLocations.clear();
        eventTypes.clear();
        return;
    }

    const int64_t ds = m_acquisition.displayStartIndex;
    const int64_t de = m_acquisition.displayEndIndex;
    const int count = int(std::max<int64_t>(de - ds, 0));

    // A display range beyond what was processed is padded with NaN; the
    // amplitude's filter-delay tail at the processed end is normal.
    int start = 0;
    int len = 0;
    processingRange(start, len);
    const int64_t processedEnd = int64_t(start) + len;
    // Logged once until removeOfdrData() resets the flag, as this may be called repeatedly for the
    // same trace.
    if (count > 0 && (ds < start || de > processedEnd) && !m_results.displayRangeWarned) {
        m_results.displayRangeWarned = true;
        qWarning() << Q_FUNC_INFO << ": WARNING display range beyond the processed range, padded with NaN:"
                   << "displayStartIndex=" << ds << "displayEndIndex=" << de << "procStartIndex=" << start
                   << "processedEnd=" << processedEnd;
    }

    // For a copied instrument trace the amplitude is read from index 0, while return loss and
    // insertion loss still start at the display start. With a display range of 100 to 600, the
    // amplitude comes from 0 to 500 and the other two from 100 to 600.
    const bool copiedInstrumentTrace = m_traceOptions.isCopied && m_traceOptions.isFromInstrument;
    readOutResult(m_results.amplitude, m_results.amplitudeTail, copiedInstrumentTrace ? 0 : ds, count,
                  amplitude);
    readOutResult(m_results.rl, m_results.rlTail, ds, count, rl);
    readOutResult(m_results.il, m_results.ilTail, ds, count, il);

    // Element copies, not shared vectors: the next event search then
    // reuses its own storage and the caller's keeps its capacity.
    eventLocations.resize(m_results.eventLocations.size());
    std::copy(m_results.eventLocations.cbegin(), m_results.eventLocations.cend(), eventLocations.begin());
    eventTypes.resize(m_results.eventTypes.size());
    std::copy(m_results.eventTypes.cbegin(), m_results.eventTypes.cend(), eventTypes.begin());
}

// Puts a split result back into one vector: a head of 800 and a tail of 200 become 1000 values in
// their old order, with an empty tail. Without a tail nothing is touched, so a shared result stays
// shared.
void UiOfdrMeasurement::rejoin(QVector<float>& result, QVector<float>& tail)
{
    if (tail.isEmpty())
        return;
    const int head = result.size();
    reserveExactly(result, head + tail.size());
    result.resize(head + tail.size());
    std::copy(tail.cbegin(), tail.cend(), result.begin() + head);
    tail.resize(0);
}

// Head and tail together are always the full result in order. A range that starts at 0 is served
// by cutting the head to count and sharing it with the caller, which spares a copy of the values;
// only the part beyond count is moved. With 1000 values and count = 800, the head keeps 800 and
// the tail gets 200.
void UiOfdrMeasurement::readOutResult(QVector<float>& result, QVector<float>& tail, int64_t from, int count,
                                      QVector<float>& out)
{
    if (from == 0 && count > 0 && count <= result.size() + tail.size()) {
        // When the head already has the right length, as on a repeated read of the same range, it
        // is shared as it stands. Another count needs the whole result back before it is cut anew.
        if (result.size() != count) {
            rejoin(result, tail);
            tail.resize(result.size() - count);
            std::copy(result.cbegin() + count, result.cend(), tail.begin());
            result.resize(count);
        }
        out = result;
        return;
    }
    // The tail must be back first, or copyPadded() would return NaN for values that do exist.
    rejoin(result, tail);
    copyPadded(result, from, count, out);
}

// True when the work buffers exist and the processing range covers the stored points from index 0
// to the end. Only then may the old contents of a result be thrown away; with a shorter range,
// values outside it would be lost.
bool UiOfdrMeasurement::passRewritesResults() const
{
    int start = 0;
    int len = 0;
    return m_hasData && m_linearAmplitude && m_filteredAmplitude && m_returnLoss && m_ilReturnLoss &&
           m_smoothedReturnLoss && m_insertionLoss && m_acquisition.procStartIndex == 0 &&
           processingRange(start, len) && len == m_acquisition.numPtsToProcess;
}

void UiOfdrMeasurement::prepareResult(QVector<float>& result, QVector<float>& tail)
{
    // Writing to a vector the caller still holds would first copy all of it. If every value is to
    // be rewritten, it is cheaper to let go of it and start empty; otherwise the old values are
    // kept and the tail is put back.
    if (!result.isDetached() && passRewritesResults()) {
        result = QVector<float>();
        tail.resize(0);
        return;
    }
    rejoin(result, tail);
}

bool UiOfdrMeasurement::resultsHeld() const
{
    for (QVector<float> const* v : {&m_results.amplitude, &m_results.rl, &m_results.il}) {
        // A QVector that never had storage points to Qt's common empty data and also reports that
        // it is not detached; the capacity test keeps it from counting as held.
        if (v->capacity() > 0 && !v->isDetached())
            return true;
    }
    return false;
}

int UiOfdrMeasurement::resultLength() const
{
    // Counts heads and tails, so the length does not depend on whether a read has split a result:
    // 800 + 200 is still 1000.
    return std::max({m_results.amplitude.size() + m_results.amplitudeTail.size(),
                     m_results.rl.size() + m_results.rlTail.size(),
                     m_results.il.size() + m_results.ilTail.size()});
}

// Trades storage with the caller without copying values. The vectors received may hold anything,
// so this is refused, with nothing changed, unless the next pass rewrites the results completely.
bool UiOfdrMeasurement::exchangeResults(QVector<float>& amplitude, QVector<float>& rl, QVector<float>& il)
{
    if (!passRewritesResults())
        return false;
    std::swap(m_results.amplitude, amplitude);
    std::swap(m_results.rl, rl);
    std::swap(m_results.il, il);
    // The tails belonged to the heads just given away and must not be joined to the new vectors.
    m_results.amplitudeTail.resize(0);
    m_results.rlTail.resize(0);
    m_results.ilTail.resize(0);
    return true;
}

// The indices go out as stored: an instrument frame received with a procStartIndex of 5000 is
// returned with 0 and the other indices relative to it. The arguments are positional and many
// share a type, so a swapped pair could compile unnoticed.
ITYPE_OfdrData UiOfdrMeasurement::getIType_OfdrData() const
{
    return ITYPE_OfdrData(
        m_acquisition.lastMeasurementTimeStamp, m_acquisition.frontPanelIndex, m_acquisition.scanRange_GHz,
        m_acquisition.internalScatterCorrectionFactor, m_acquisition.linearTransmissionCorrectionFactor,
        m_acquisition.transmissionCorrection, m_acquisition.groupIndex,
        m_acquisition.transmissionCorrectionReflIL, m_acquisition.transmissionCorrectionTransIL,
        mathlib::checkedToFloat(m_acquisition.xInc_ns), mathlib::checkedToFloat(m_acquisition.xStart_ns),
        m_acquisition.displayStartIndex, m_acquisition.displayEndIndex, m_acquisition.beforeFrontPanel_pts,
        m_acquisition.procStartIndex, getIType_GainSettings(m_acquisition.gain),
        getIType_GainSettings(m_acquisition.gainUsedForScatterCorrection),
        getIType_GainSettings(m_acquisition.gainUsedForTransmissionCorrection),
        m_traceOptions.acquisitionLength_ns, m_acquisition.centerFrequency_GHz,
        m_acquisition.hammingWindowApplied, m_acquisition.hammingA0, m_acquisition.hammingCorrection);
}

ITYPE_spData UiOfdrMeasurement::getSPData()
{
    Ipp32fc const* s = nullptr;
    Ipp32fc const* p = nullptr;
    // The channels are returned in the form that matches the window flag getIType_OfdrData()
    // reports. The valid flag is tested after the ensure call; if it is not set, the pointers stay
    // null and an empty set with 0 points is returned.
    if (m_acquisition.hammingWindowApplied) {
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
    // A group index or acquisition type of 0 is not passed on, so the new object keeps its own
    // default for it.
    if (m_acquisition.groupIndex != 0.0f)
        ms.setGroupIndex(m_acquisition.groupIndex);
    if (m_traceOptions.acquisitionType != 0)
        ms.setAcquisitionType(m_traceOptions.acquisitionType);
    ms.setTimestamp(m_settings.timeStamp);
    ms.setAcquisitionMode_ns(m_traceOptions.acquisitionLength_ns);
    ms.setMaxLength_ns(m_traceOptions.acquisitionLength_ns);
    ms.setFocusLength_ns(m_acquisition.focusLength_ns);
    return ms;
}

GainSettings UiOfdrMeasurement::getGainSettings(ITYPE_GainSettings const& gain)
{
    GainSettings g;
    // The gains are held as 16-bit values, so the range kept is 0 to 65535.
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

// Builds an independent object that the caller owns. The unit conversion is carried over through
// its two settings, the rest by member assignment.
std::unique_ptr<UiOfdrMeasurement> UiOfdrMeasurement::detachedCopy() const
{
    auto c = std::make_unique<UiOfdrMeasurement>();
    copyStoredChannelsTo(*c);
    c->m_unitConversion.setTraceIsReflection(m_unitConversion.traceIsReflection());
    c->m_unitConversion.setTraceGroupIndex(m_unitConversion.traceGroupIndex());
    c->m_acquisition = m_acquisition;
    // The vectors share their storage until one side writes. While both objects hold them,
    // prepareResult() and resultsHeld() see this object's results as shared. The copy also
    // inherits the flag that the display range warning was given.
    c->m_results = m_results;
    c->m_system = m_system;
    c->m_settings = m_settings;
    c->m_traceOptions = m_traceOptions;
    return c;
}
