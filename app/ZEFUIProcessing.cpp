// Frame processing and the plot feed.

#include "FloatVector.h"
#include "ReplotBatch.h"
#include "ZEFUI.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QVariantMap>

#include <climits>
#include <cmath>

namespace {

// Overwrites the whole target, so the callers can pass the same cache for frame after frame.
void toVectorDouble(QVector<float> const& from, QVector<double>& to)
{
    to.resize(from.size());
    for (int i = 0; i < from.size(); ++i)
        to[i] = double(from[i]);
}

// The time stamp without its milliseconds (".123"); shorter texts stay whole.
QString timeStampName(QString const& timestamp)
{
    // "10:15:30.250" has 12 characters and keeps its first 8, "10:15:30"; a text of exactly four
    // becomes empty.
    return timestamp.size() < 4 ? timestamp : timestamp.left(timestamp.size() - 4);
}

void logInvalidMeasurement(char const* function)
{
    qInfo() << function << ": Invalid measurement, Ignored";
}

} // namespace

// Pushed and pulled frames both end here. A running continuous measurement takes the lean path; a
// first frame, or one for a slot showing something else, goes through processData.
void ZEFUI::processFrame(int portIndex, ITYPE_spData const& spData, ITYPE_MeasurementSettings const& settings,
                         ITYPE_OfdrData const& ofdrData)
{
    // Tested here too, as a stop can come while a frame waits in the event queue.
    if (m_measurementStopping.load())
        return;
    // One replot of each plot per frame, whatever reacts to the signals.
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    // The lean path only feeds a slot that already shows the instrument's
    // trace; anything else (an empty slot, a file, a copy) needs the full
    // bookkeeping so that the slot is flagged, named and optioned.
    const bool continuous = m_measuringContinuous && validSlot(portIndex) && m_slots[portIndex].hasData &&
                            m_slots[portIndex].options.isFromInstrument;
    if (continuous) {
        newContinuousMeasurementData(portIndex, spData, settings, ofdrData);
        return;
    }
    // The empty amplitude passed below makes newMeasurementData log the frame and return before it
    // touches the slot's name, flag or options.
    if (!validSlot(portIndex) || !UiOfdrMeasurement::isValidFrame(spData, ofdrData, settings, true)) {
        // Nothing reaches a trace; the busy gate opens again so that the
        // operator can still measure and stop.
        newMeasurementData(portIndex, {}, {}, {}, {}, {}, {}, {}, 0.0f, 0.0f, settings);
        setSystemReady(true);
        return;
    }
    // Must come before processData: prepareNextFrames, at the end of that pass, works from the
    // channel counts and mode noted here.
    noteChannels(spData, settings.acquisitionMode_ns());
    m_warmUp.stopFirstFramePreparation();
    // The prepared buffers get one chance. A set at least as large as the frame is adopted, a
    // smaller one is dropped, and in both cases the member is empty afterwards.
    if (m_traceBuffers) {
        if (m_traceBuffers->points >= spData.numPtsToProcess())
            m_slots[portIndex].trace.adoptBuffers(*m_traceBuffers);
        m_traceBuffers.reset();
    }
    processData(portIndex, spData, settings, ofdrData, true);
}

// Loads a whole data set into a slot and runs the full pass on it. copyOFDR uses it as well, with
// isFromInstrument false, so nothing here may assume a live frame.
void ZEFUI::processData(int const& slot, ITYPE_spData const& spData,
                        ITYPE_MeasurementSettings const& settings, ITYPE_OfdrData const& ofdrData,
                        bool const& isFromInstrument)
{
    if (!validSlot(slot))
        return;
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    QElapsedTimer timer;
    timer.start();
    setSystemReady(false);
    updateGroupIndex(slot, double(settings.groupIndex()));
    m_slots[slot].trace.setMeasuredData(spData, ofdrData, settings, isFromInstrument);
    const qint64 s = timer.elapsed();
    // Follows setMeasuredData so that the slot's options reflect the trace as just loaded.
    takeTraceOptions(slot);
    m_slots[slot].converter.setTraceIsReflection(settings.acquisitionType() == 0);
    processMeasurement(slot);
    setSystemReady(true);
    const qint64 t = timer.elapsed();
    qInfo() << "[PROFILE UI processData] setMeasuredData=" << s
            << "ms processMeasurement+setReady=" << (t - s) << "ms total=" << t << "ms";
}

// The trace's options replace the slot's, except for the two spectral display flags. Those belong
// to the slot: emitGroupDelayIfActive reads them there, and taking the trace's values could switch
// a chosen curve on or off with a new frame.
void ZEFUI::takeTraceOptions(int slot)
{
    TraceOptions o = m_slots[slot].trace.getTraceOptions();
    o.spectralShowLoss = m_slots[slot].options.spectralShowLoss;
    o.spectralShowGroupDelay = m_slots[slot].options.spectralShowGroupDelay;
    m_slots[slot].options = o;
}

// The widths and the display unit live in this object, not in the traces. Both processing paths
// hand them over before computing, so a change reaches a trace with its next pass.
void ZEFUI::handWidthsToTrace(int slot)
{
    UiOfdrMeasurement& t = m_slots[slot].trace;
    t.setDisplayUnit(StringCodes::E_STRING(m_displayUnits));
    t.setRlWidth(m_rlWidth, m_rlWidthRounding);
    t.setIlWidth(m_ilWidth, m_ilWidthRounding);
    t.setSpectralCursorWidth(m_spectralCursorWidth, m_spectralCursorWidthRounding);
}

// The full pass over the data a slot already holds: compute, read out, deliver. It needs no new
// frame, so refreshTrace and refreshPlot run it again after a settings change. An empty slot is
// left alone.
void ZEFUI::processMeasurement(int const& slot)
{
    if (!validSlot(slot) || !m_slots[slot].trace.hasData())
        return;
    UiOfdrMeasurement& t = m_slots[slot].trace;
    handWidthsToTrace(slot);

    // Before the first compute step, as this decides which vectors the results are written to.
    takeResultBuffers(slot);

    QElapsedTimer timer;
    timer.start();
    t.computeAmplitude();
    const qint64 a = timer.elapsed();
    t.computeRLandIL();
    const qint64 r = timer.elapsed();
    t.findEvents();
    const qint64 e = timer.elapsed();
    ReadOut out = readOut(slot);
    const qint64 g = timer.elapsed();
    // With the spectral plot hidden, level and wavelength stay empty and the work is saved;
    // emitResult tests the same flag before it sends them.
    if (m_displaySpectralPlot)
        t.getSpectralData(out.level, out.wavelength);
    const qint64 p = timer.elapsed();
    // The readings add up on one timer, so a stage is the difference of two: a=4, r=10 and e=13
    // are logged as 4, 6 and 3 ms.
    qInfo() << "[PROFILE UI] computeAmplitude=" << a << "ms computeRLandIL=" << (r - a)
            << "ms findEvents=" << (e - r) << "ms getData=" << (g - e) << "ms spectral=" << (p - g)
            << "ms total=" << p << "ms";

    takeTraceOptions(slot);
    emit sig_traceOptionsChanged();

    deliverReadOut(slot, out);
    prepareNextFrames(slot);
    const qint64 all = timer.elapsed();
    qInfo() << "[PROFILE UI] newMeasurementData=" << (all - p) << "ms processMeasurement total=" << all
            << "ms";
}

// Chooses the vectors the coming pass writes to. m_resultBufferSlot is the slot that computed
// last: if that was slot 0 and slot 2 computes now, the two traces swap result buffers and the
// index becomes 2. While it is negative no pass has run, and there is nothing to swap.
void ZEFUI::takeResultBuffers(int slot)
{
    if (validSlot(m_resultBufferSlot) && m_resultBufferSlot != slot)
        m_slots[slot].trace.swapResultBuffers(m_slots[m_resultBufferSlot].trace);
    m_resultBufferSlot = slot;
    // Results the plots still hold (the read-out shares them) are left to
    // the plots: the pass writes into a set they have let go of. So does a
    // trace's first pass where a set was prepared for the frame's size.
    UiOfdrMeasurement& t = m_slots[slot].trace;
    const bool first =
        t.resultLength() == 0 && m_lastResultLength > 0 && m_readOuts.hasRoomFor(m_lastResultLength);
    // Qt's vectors are shared until written to, so computing into results a plot still holds would
    // first copy them. The exchange avoids that copy.
    if (t.resultsHeld() || first) {
        ReadOutBuffers::Set& spare = m_readOuts.next();
        t.exchangeResults(spare.amplitude, spare.rl, spare.il);
    }
}

// Records the frame's channel sizes for the warm-up, and its mode as a mark for keepFrameSizes.
// The mark is cleared first, so a frame from outside the pool leaves the earlier sizes in place
// and causes nothing to be stored.
void ZEFUI::noteChannels(ITYPE_spData const& spData, int mode)
{
    // A frame from elsewhere (a file, a caller's own vectors) takes no pool
    // blocks: preparing them would only hold memory.
    m_frameToKeepMode.reset();
    if (FloatVector::inPool(spData.sData())) {
        m_lastChannelCounts = {spData.sData().size(), spData.pData().size()};
        m_frameToKeepMode = mode;
    }
}

// Stores the frame sizes for the next start, filed under the instrument's serial number and the
// mode.
void ZEFUI::keepFrameSizes()
{
    // The mark is used up before the checks. A later pass without a new frame, such as
    // refreshPlot, then finds none and stores nothing.
    const std::optional<int> mode = m_frameToKeepMode;
    m_frameToKeepMode.reset();
    if (!mode || !m_replica || m_lastResultLength <= 0)
        return;
    const QString serial = m_replica->systemInfo().serialNumber();
    const KeptFrameSizes::Sizes sizes{m_lastChannelCounts, m_lastResultLength};
    // Spares the file during a run: a thousand frames with the same serial, mode and sizes cause
    // one write at most.
    if (serial == m_keptSerial && *mode == m_keptMode && sizes == m_keptSizes)
        return;
    m_keptSerial = serial;
    m_keptMode = *mode;
    m_keptSizes = sizes;
    KeptFrameSizes::keep(m_keptSizesPath.isEmpty() ? KeptFrameSizes::defaultPath() : m_keptSizesPath, serial,
                         *mode, sizes);
}

// Gives the warm-up sizes to work with before a first frame has arrived. The lookup uses
// nominalDelay_ns, whereas keepFrameSizes files under the frame's acquisitionMode_ns, so the two
// have to stay the same quantity. If nothing is found, the present sizes stay.
void ZEFUI::takeKeptFrameSizes()
{
    if (!m_replica)
        return;
    const QString serial = m_replica->systemInfo().serialNumber();
    const int mode = m_replica->nominalDelay_ns();
    const KeptFrameSizes::Sizes kept = KeptFrameSizes::read(
        m_keptSizesPath.isEmpty() ? KeptFrameSizes::defaultPath() : m_keptSizesPath, serial, mode);
    if (kept.isEmpty())
        return;
    // Noted as already stored, so a first frame of the same sizes does not write the file again.
    m_keptSerial = serial;
    m_keptMode = mode;
    m_keptSizes = kept;
    m_lastChannelCounts = kept.channels;
    m_lastResultLength = kept.points;
}

// Ends both processing paths. A warm-up starts if the read-out sets are too small or the pool
// lacks blocks for the channels; 0 points means that the read-outs need nothing.
void ZEFUI::prepareNextFrames(int slot)
{
    // Has to be set before keepFrameSizes, which stores this length.
    m_lastResultLength = m_slots[slot].trace.resultLength();
    keepFrameSizes();
    const bool readOuts = m_lastResultLength > 0 && !m_readOuts.hasRoomFor(m_lastResultLength);
    if (readOuts || !FloatVector::poolPreparedFor(m_lastChannelCounts))
        startWarmUp(readOuts ? m_lastResultLength : 0);
}

// Runs when the connection to the controller becomes valid, ahead of the frames, so that the first
// one finds memory ready.
void ZEFUI::prepareFrames()
{
    takeKeptFrameSizes();
    // Before the run's first pass, a trace's buffers for the first frame.
    int tracePoints = 0;
    // A negative slot means that no pass has run yet. Half the largest channel count is used:
    // counts of 8000 and 6000 give max(4000, 3000) = 4000 points.
    if (m_resultBufferSlot < 0 && !m_traceBuffers)
        for (int count : qAsConst(m_lastChannelCounts))
            tracePoints = std::max(tracePoints, count / 2);
    // While no result length is known, points is 0 on either branch.
    startWarmUp(m_readOuts.hasRoomFor(m_lastResultLength) ? 0 : m_lastResultLength, tracePoints);
}

// One warm-up at a time. A request during a running one is dropped, not queued; takePreparedSet
// makes up for it by comparing sizes again at the end.
void ZEFUI::startWarmUp(int points, int tracePoints)
{
    if (m_warmUp.running())
        return;
    // Kept apart from m_lastChannelCounts, which frames may change during the warm-up; the
    // difference tells takePreparedSet that the work was for old sizes.
    m_preparingChannels = m_lastChannelCounts;
    m_warmUp.start(points, m_preparingChannels, tracePoints);
}

// Takes over what a warm-up prepared; points is the read-out length it was started with.
void ZEFUI::takePreparedSet(ReadOutBuffers::Set set, int points)
{
    m_readOuts.offer(set);
    std::unique_ptr<OfdrCalculation::Buffers> buffers = m_warmUp.takeTraceBuffers();
    // Trace buffers are meant for the run's first pass. If one has already run, they are freed on
    // return.
    if (buffers && buffers->points > 0 && m_resultBufferSlot < 0)
        m_traceBuffers = std::move(buffers);
    // Frames changed meanwhile: once more for their size.
    const bool readOuts = points < m_lastResultLength && !m_readOuts.hasRoomFor(m_lastResultLength);
    const bool channels =
        m_preparingChannels != m_lastChannelCounts && !FloatVector::poolPreparedFor(m_lastChannelCounts);
    // Prepared for 40000 points while frames grew to 50000: starts again for 50000, unless a set
    // has room by now. Frames that shrank need no new read-outs. The warm-up must no longer count
    // as running here, or startWarmUp ignores the request.
    if (readOuts || channels)
        startWarmUp(readOuts ? m_lastResultLength : 0);
}

// The full path's delivery: brings the slot's converter, options, name and flag up to date, then
// sends the curves. An empty amplitude or a bad slot is logged and changes none of these.
void ZEFUI::newMeasurementData(int const& slot, QVector<float> const& amplitude, QVector<float> const& level,
                               QVector<float> const& wavelength, QVector<float> const& rl,
                               QVector<float> const& il, QVector<float> const& eventLocations,
                               QVector<int> const& eventTypes, float const& xStart, float const& xInc,
                               ITYPE_MeasurementSettings const& settings)
{
    m_replotTimer.restart();
    if (amplitude.isEmpty() || !validSlot(slot)) {
        logInvalidMeasurement(Q_FUNC_INFO);
        return;
    }
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);

    // Set before emitResult, which takes its factor from ns to the display unit from this
    // converter.
    UnitConversion& converter = m_slots[slot].converter;
    converter.setTraceIsReflection(settings.acquisitionType() == 0);
    converter.setTraceGroupIndex(double(settings.groupIndex()));

    // The last mode and type are shared by all slots, so delivering a trace of another mode
    // rescales even if its own slot did not change. With modes 1000, 1000, 2000 the third delivery
    // rescales, not the second.
    const bool rescale = settings.acquisitionMode_ns() != m_lastAcquisitionMode ||
                         settings.acquisitionType() != m_lastAcquisitionType;
    m_lastAcquisitionMode = settings.acquisitionMode_ns();
    m_lastAcquisitionType = settings.acquisitionType();

    newMeasurementSettings(slot, settings);

    QString name = timeStampName(settings.timestamp());
    // A trace with a file is named after it. baseName stops at the first dot: "/data/scan.a.ofdr"
    // becomes "scan".
    if (!m_slots[slot].trace.getFileName().isEmpty())
        name = QFileInfo(m_slots[slot].trace.getFileName()).baseName();
    nameSlot(slot, name);

    // Named and flagged before the curves go out, so whatever reacts to them finds the slot's
    // state complete.
    flagSlot(slot, true);

    const ReadOut r{amplitude, rl, il, eventLocations, eventTypes, xStart, xInc, settings, level, wavelength};
    emitResult(slot, r, settings.acquisitionType(), C_FullPathOrder);
    // After the curves, so that the new range is taken from this frame's data and not the previous
    // one's.
    if (rescale)
        emit sig_rescalePlot();
    setSystemReady(true);
    logMemory();
}

// The lean path for a slot already showing the instrument's trace; processFrame checks that. It
// leaves options, converter and the trace's settings as the last full pass set them, and does not
// take the system out of ready between frames.
void ZEFUI::newContinuousMeasurementData(int const& slot, ITYPE_spData const& spData,
                                         ITYPE_MeasurementSettings const& settings,
                                         ITYPE_OfdrData const& ofdrData)
{
    m_replotTimer.restart();
    // A frame the trace would reject must not replace the trace on show.
    if (!validSlot(slot) || !UiOfdrMeasurement::isValidFrame(spData, ofdrData, settings, true)) {
        logInvalidMeasurement(Q_FUNC_INFO);
        setSystemReady(true);
        return;
    }
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    UiOfdrMeasurement& t = m_slots[slot].trace;
    noteChannels(spData, settings.acquisitionMode_ns());
    t.setOfdrData(ofdrData, true);
    t.setSPData(spData.numPtsToProcess(), spData.sData(), spData.pData());
    handWidthsToTrace(slot);
    takeResultBuffers(slot);
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
    ReadOut r = readOut(slot);
    // Nothing has been emitted yet, so the plots keep the previous frame.
    if (r.amplitude.isEmpty()) {
        logInvalidMeasurement(Q_FUNC_INFO);
        // Stop is offered only while ready: the operator must keep it.
        setSystemReady(true);
        return;
    }

    nameSlot(slot, timeStampName(settings.timestamp()));
    if (m_displaySpectralPlot)
        t.getSpectralData(r.level, r.wavelength);
    // The frame's settings: the lean path leaves the trace's own as they were.
    emitResult(slot, r, settings.acquisitionType(), C_ContinuousPathOrder);
    prepareNextFrames(slot);
    setSystemReady(true);
    logMemory();
}

ZEFUI::ReadOut ZEFUI::readOut(int slot)
{
    // Filled into a set the plots have let go of; the record takes handles
    // of its own, as whatever runs from the signals may take the next set.
    ReadOutBuffers::Set& set = m_readOuts.next();
    ReadOut r;
    m_slots[slot].trace.getData(set.amplitude, set.rl, set.il, r.eventLocations, r.eventTypes, r.xStart,
                                r.xInc, r.settings);
    // A vector shared with the results stays out of the set: the set must
    // not keep the results from being let go of.
    auto hand = [](QVector<float>& kept, QVector<float>& out) {
        // Asked before out takes its handle, since that assignment makes kept shared in any case.
        // A vector of the set's own stays for reuse; one shared with the trace's results is given
        // up.
        const bool shared = !kept.isDetached();
        out = kept;
        if (shared)
            kept = QVector<float>();
    };
    hand(set.amplitude, r.amplitude);
    hand(set.rl, r.rl);
    hand(set.il, r.il);
    return r;
}

void ZEFUI::deliverReadOut(int slot, ReadOut const& r)
{
    newMeasurementData(slot, r.amplitude, r.level, r.wavelength, r.rl, r.il, r.eventLocations, r.eventTypes,
                       r.xStart, r.xInc, r.settings);
}

// Sends one result in the sequence the caller passes, which is how the full and the lean path
// differ in order while sharing the steps. The event list gets the axis in ns together with f,
// because it needs the unscaled values to find samples; the amplitude gets its axis already
// multiplied.
void ZEFUI::emitResult(int slot, ReadOut const& r, int acquisitionType, ResultOrder const& order)
{
    const double f =
        m_slots[slot].converter.unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(m_displayUnits));
    for (const ResultStep step : order) {
        switch (step) {
        case ResultStep::BuildEventList:
            rebuildEventList(f, r.eventLocations, r.eventTypes, r.xStart, r.xInc, r.rl, r.il,
                             acquisitionType);
            // There is one event list for all slots; this records whose events it holds.
            m_eventListSlot = slot;
            break;
        case ResultStep::LossTraces:
            emit sig_newReturnLossInsertionLoss(r.rl, r.il, slot);
            break;
        case ResultStep::EventList:
            // An order must place BuildEventList before this step, or the previous result's list
            // is sent.
            emit sig_eventListChanged(m_eventList);
            break;
        case ResultStep::SpectralLevel:
            if (m_displaySpectralPlot)
                emitSpectralCaches(slot, r.level, r.wavelength);
            break;
        case ResultStep::GroupDelay:
            emitGroupDelayIfActive(slot);
            break;
        case ResultStep::DelayAmplitude:
            emitTimeDomain(slot, double(r.xStart) * f, double(r.xInc) * f, r.amplitude);
            break;
        }
    }
}

void ZEFUI::newMeasurementSettings(int const& slot, ITYPE_MeasurementSettings const& settings)
{
    if (!validSlot(slot))
        return;
    TraceOptions& o = m_slots[slot].options;
    o.isFromInstrument = m_slots[slot].trace.getTraceOptions().isFromInstrument;
    // A trace from a file or a copy keeps its own type. The signal is sent on a real change, not
    // with every frame.
    if (o.isFromInstrument && settings.acquisitionType() != o.acquisitionType) {
        o.acquisitionType = settings.acquisitionType();
        emit sig_traceOptionsChanged();
    }
    setMeasurementSettings(settings);
}

// Changes a copy of the list and sets it back whole. Slot 3 in a list of one name pads it to four,
// with empty names for slots 1 and 2.
void ZEFUI::nameSlot(int slot, QString const& name)
{
    QStringList names = traceNameList();
    while (names.size() <= slot)
        names.append(QString());
    names[slot] = name;
    setTraceNameList(names);
}

void ZEFUI::flagSlot(int slot, bool hasData)
{
    QVector<bool> flags = traceHasData();
    // The slots added here start as false, without data.
    if (flags.size() <= slot)
        flags.resize(slot + 1);
    flags[slot] = hasData;
    setTraceHasData(flags);
}

// Turns event locations into rows for the display, looking up the losses at the sample under each
// event. With xStart 2 and xInc 0.5, a location of 12 gives index 20, so rl[20] and il[20] are
// read.
void ZEFUI::rebuildEventList(double f, QVector<float> const& eventLocations, QVector<int> const& eventTypes,
                             float xStart, float xInc, QVector<float> const& rl, QVector<float> const& il,
                             int acquisitionType)
{
    m_eventList.clear();
    const bool reflection = acquisitionType == 0;
    for (int i = 0; i < eventLocations.size(); ++i) {
        QVariantMap event;
        event.insert(QStringLiteral("location"), double(eventLocations[i]) * f);
        // In double: a zero step or a far location must not overflow the index.
        const double q = (double(eventLocations[i]) - double(xStart)) / double(xInc);
        // A zero step gives infinity or NaN and fails this test. Such an event, or one past the
        // end of the curves, stays in the list with location and type but without losses. An event
        // just before the first sample reads index 0.
        const bool indexed = std::isfinite(q) && q < double(INT_MAX);
        const int k = indexed ? std::max(0, int(q)) : 0;
        if (reflection) {
            // value() answers 0 past the end, so an event without a type is listed as "RL".
            event.insert(QStringLiteral("type"),
                         eventTypes.value(i) == 0 ? QStringLiteral("RL") : QStringLiteral("IL"));
            if (indexed && k < rl.size() && k < il.size()) {
                event.insert(QStringLiteral("RL"), double(rl[k]));
                event.insert(QStringLiteral("IL"), double(il[k]));
            }
        } else {
            event.insert(QStringLiteral("type"), QStringLiteral("IL"));
            // For the other acquisition types the insertion loss is carried in rl; il is not read.
            if (indexed && k < rl.size()) {
                event.insert(QStringLiteral("RL"), 0.0);
                event.insert(QStringLiteral("IL"), double(rl[k]));
            }
        }
        m_eventList.append(event);
    }
}

// The caches are members so their memory can be reused. A receiver that keeps a handle is not
// disturbed by the next frame: Qt detaches the cache on writing.
void ZEFUI::emitSpectralCaches(int slot, QVector<float> const& level, QVector<float> const& wavelength)
{
    toVectorDouble(wavelength, m_spectralXCache);
    toVectorDouble(level, m_spectralYCache);
    emit sig_newSpectralDomainPlotData(m_spectralXCache, m_spectralYCache, slot);
}

void ZEFUI::emitTimeDomain(int slot, double xStart, double xInc, QVector<float> const& amplitude)
{
    // Measures the emit itself, thus the slots connected directly, and logs whole microseconds:
    // 2500000 ns becomes 2500.
    QElapsedTimer timer;
    timer.start();
    emit sig_newTimeDomainPlotData(xStart, xInc, amplitude, slot);
    qInfo().noquote()
        << QStringLiteral("PERF|replot_us|%1|pts|%2").arg(timer.nsecsElapsed() / 1000).arg(amplitude.size());
}

// Renews the spectral curves without running the compute steps. Empty spectra are not sent, so the
// curve on show stays.
void ZEFUI::processSpectralMeasurement(int const& slot)
{
    if (!validSlot(slot))
        return;
    if (m_slots[slot].trace.hasData()) {
        QVector<float> level, wavelength;
        m_slots[slot].trace.getSpectralData(level, wavelength);
        if (!level.isEmpty() && !wavelength.isEmpty())
            emitSpectralCaches(slot, level, wavelength);
    }
    emitGroupDelayIfActive(slot);
}

void ZEFUI::emitGroupDelayIfActive(int slot)
{
    if (!validSlot(slot) || !m_displaySpectralPlot || !m_slots[slot].options.spectralShowGroupDelay)
        return;
    QVector<float> groupDelay, wavelength;
    m_slots[slot].trace.getSpectralGroupDelay(groupDelay, wavelength);
    // The curve goes to a graph number derived from the slot, not to the slot number itself.
    if (!groupDelay.isEmpty() && !wavelength.isEmpty())
        emit sig_newSpectralGroupDelayData(wavelength, groupDelay, groupDelayGraph(slot));
}

QString ZEFUI::vmRssField(QString const& statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        // "VmRSS:   123456 kB" is reduced to single spaces and split, and part 1 is "123456". A
        // missing part gives a null string, which logMemory takes as nothing to log.
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.simplified().split(QLatin1Char(' ')).value(1);
    }
    return QString();
}

void ZEFUI::logMemory() const
{
    const QString kB = vmRssField(m_procStatusPath);
    if (!kB.isNull())
        qInfo().noquote() << QStringLiteral("PERF|VmRSS_kB|") + kB;
}

void ZEFUI::refreshTrace(int traceIndex)
{
    processMeasurement(traceIndex);
}

void ZEFUI::refreshPlot()
{
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    for (int slot = 0; slot < C_MaxTraces; ++slot) {
        if (m_slots[slot].trace.hasData())
            processMeasurement(slot);
    }
}

// Sends a trace's present results again without computing them. It takes the full delivery, so the
// slot's name, flag and options are renewed and a different mode rescales the plot.
void ZEFUI::reemitTraceData(int traceIndex)
{
    if (!validSlot(traceIndex) || !m_slots[traceIndex].trace.hasData())
        return;
    ReadOut r = readOut(traceIndex);
    if (m_displaySpectralPlot)
        m_slots[traceIndex].trace.getSpectralData(r.level, r.wavelength);
    deliverReadOut(traceIndex, r);
}
