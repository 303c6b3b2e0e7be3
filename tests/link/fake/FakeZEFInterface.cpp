/*
 * Plays the instrument for client tests. The remote calls implemented here are recorded first;
 * most do no more, but the measuring calls also produce frames while simulating is on.
 * produceFrame() keeps the new frame as m_lastFrame and announces it, and a client can then fetch
 * it with requestLatestMeasurement(), which hands out queued frames first. That request can be
 * held until releaseRequests(), and frames can be computed ahead on another thread.
 */
#include "FakeZEFInterface.h"

#include "AcquisitionTypeEnums.h"
#include "StringCodes.h"
#include "SyntheticFrame.h"

#include <QDateTime>
#include <QEventLoop>

FakeZEFInterface::FakeZEFInterface(QObject* parent) : ZEFInterfaceSimpleSource(parent)
{
    // The pace of a continuous measurement; slot_measure() starts the timer.
    m_continuousTimer.setInterval(500);
    connect(&m_continuousTimer, &QTimer::timeout, this, &FakeZEFInterface::produceFrame);
}

void FakeZEFInterface::setReadyInstrument()
{
    ITYPE_SystemInfo info;
    info.setMeasurementLengths({"200", "400", "1000"});
    info.setLaserMonitorDelay_ns(30.0f);
    info.setSystemType("Test OFDR");
    info.setSerialNumber("FAKE-0001");
    info.setSoftwareVersion("0.0.1");
    info.setFpgaVersion("0.1");
    info.setECAVersion("0.2");
    info.setControllerName("Fake controller");
    info.setFilterWidths({"0.01024", "0.00512", "0.00256", "0.00128", "0.00064", "0.00032", "0.00016"});
    setSystemInfo(info);

    setControllerVersion("0.0.1");
    setNominalDelay_ns(200);
    // The three maps agree: length 100 is not calibrated and so has a factory date but no current
    // one.
    setIsCalibrated({{"20", true}, {"40", true}, {"100", false}});
    setFactoryCalibrationDate({{"20", "01/01/2024"}, {"40", "01/01/2024"}, {"100", "01/01/2024"}});
    setCurrentCalibrationDate({{"20", "02/01/2024"}, {"40", "02/01/2024"}});
    setFactorySPDcCalibrationDate("01/01/2024");
    setFocusLength_ns(20.0f);
    setGaussianFilter(ITYPE_GaussianFilter(false, 0.05f));
    setEventOptions(ITYPE_EventOptions(0.0f, 200.0f, 4.0f, -2.0f));
    setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(0.2f, 1.0f, 0.5f, "m"));
    setConfigFiles({"default", "long fibre"});
    setEnableShutdown(true);
    setInstrumentConnected(true);
    // Set last, so a client that waits for this status finds the other properties filled in.
    setServerStatus(StringCodes::Ready);
}

// Calls the base setter directly, so a change made by the controller is not recorded as a client's
// command, as it would be through the override below.
void FakeZEFInterface::setControllerErrorStatus(int errorStatus)
{
    ZEFInterfaceSimpleSource::setErrorStatus(errorStatus);
}

void FakeZEFInterface::queueFrame(const ITYPE_MeasurementFrame& frame)
{
    m_frames.enqueue(frame);
}

void FakeZEFInterface::setSimulating(bool simulating)
{
    m_simulating = simulating;
    // The timer has to stop here, because slot_stopMeasuring() returns early once simulating is
    // off.
    if (!simulating)
        m_continuousTimer.stop();
}

// Also runs on a worker thread for makeNextFrame(), so it works from its arguments alone and must
// not touch members.
ITYPE_MeasurementFrame FakeZEFInterface::syntheticFrame(int sequence, int numPts)
{
    // A 200 ns fibre behind a strong front-panel reflection, with two weaker
    // reflections along it, Rayleigh-like backscatter and a fresh pattern
    // for every frame. The reflections are 2 ns wide, so that the default
    // event options report them, and the level before the front panel is the
    // fibre's: a step there would open an event that never closes.
    zeftest::SyntheticFibre fibre;
    fibre.n = numPts;
    fibre.scanRange_GHz = 100.0f;
    fibre.centerFrequency_GHz = 193414.49f;
    fibre.beforeFrontPanel_pts = 2000; // 20 ns at 0.01 ns a point
    fibre.displayEndIndex = numPts / 2 - 1;
    fibre.acquisitionMode_ns = 200;
    fibre.focusLength_ns = 20.0f;
    fibre.acquisitionType = AcquisitionTypeEnums::ReflectionMeasurement;
    fibre.backscatter_dB = -90.0;
    fibre.noiseFloor_dB = fibre.backscatter_dB;
    fibre.spikes = {{0.0, 0.0}};
    for (const auto& [start, peak_dB] : {std::pair{60.0, -26.0}, std::pair{130.0, -14.0}}) {
        // 200 points of 0.01 ns make the 2 ns width. The first reflection covers 60.00 to 61.99
        // ns, at -30 dB except for its peak of -26 dB at 61.00 ns.
        for (int k = 0; k < 200; ++k)
            fibre.spikes.append({start + 0.01 * k, k == 100 ? peak_dB : peak_dB - 4.0});
    }
    fibre.noiseLike = true;
    // Seeded by the sequence number, so a frame's pattern does not depend on whether it was made
    // ahead or on demand.
    fibre.seed = uint32_t(sequence);
    fibre.timestamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return zeftest::makeSyntheticFrame(fibre).frame(0, sequence);
}

void FakeZEFInterface::setErrorStatus(int errorStatus)
{
    record("setErrorStatus", {errorStatus});
    ZEFInterfaceSimpleSource::setErrorStatus(errorStatus);
}

void FakeZEFInterface::slot_calibrate(int calibrationType)
{
    record("slot_calibrate", {calibrationType});
}

void FakeZEFInterface::slot_calibrateSPDc()
{
    record("slot_calibrateSPDc");
}

void FakeZEFInterface::slot_restoreFactorySPDc()
{
    record("slot_restoreFactorySPDc");
}

void FakeZEFInterface::slot_userAckTransmissionJumper()
{
    record("slot_userAckTransmissionJumper");
}

void FakeZEFInterface::slot_shutdown()
{
    record("slot_shutdown");
}

void FakeZEFInterface::slot_measure(bool isContinuous)
{
    record("slot_measure", {isContinuous});
    if (!m_simulating)
        return;
    // The first frame comes at once; the timer would bring it only after 500 ms.
    produceFrame();
    setMeasuringContinuous(isContinuous);
    if (isContinuous)
        m_continuousTimer.start();
}

void FakeZEFInterface::slot_getLastMeasurement()
{
    record("slot_getLastMeasurement");
    // Announces the last frame again under its old sequence number, without making a new one.
    if (m_simulating && m_lastFrame.valid())
        emit sig_ui_measurementFrameReady(m_lastFrame.sequence());
}

void FakeZEFInterface::slot_stopMeasuring()
{
    record("slot_stopMeasuring");
    if (!m_simulating)
        return;
    m_continuousTimer.stop();
    setMeasuringContinuous(false);
}

void FakeZEFInterface::setHoldRequests(bool hold)
{
    // Passing false only lets later requests through. Those already waiting need
    // releaseRequests().
    m_holdRequests = hold;
}

void FakeZEFInterface::releaseRequests()
{
    // Cleared before the signal, so a request that arrives while the held ones are let go is not
    // held in turn.
    m_holdRequests = false;
    emit sig_requestsReleased();
}

ITYPE_MeasurementFrame FakeZEFInterface::requestLatestMeasurement()
{
    record("requestLatestMeasurement");
    if (m_holdRequests) {
        // The nested loop holds back this answer while timers, sockets and the test go on. With
        // two requests held, the second loop runs inside the first, so the second request is
        // answered first.
        QEventLoop wait;
        connect(this, &FakeZEFInterface::sig_requestsReleased, &wait, &QEventLoop::quit);
        ++m_heldRequests;
        // quit() has no effect before exec() runs, so a slot on this signal has to queue its call
        // to releaseRequests() and not make it directly.
        emit sig_requestHeld();
        wait.exec();
        --m_heldRequests;
        // Runs in the outer event loop, after the node has written the answer.
        QMetaObject::invokeMethod(this, &FakeZEFInterface::sig_heldRequestAnswered, Qt::QueuedConnection);
    }
    // Chosen after the wait, so a frame queued while the request was held is the one returned.
    // Each queued frame is given once, whereas m_lastFrame is given again and again.
    if (!m_frames.isEmpty())
        return m_frames.dequeue();
    return m_lastFrame;
}

void FakeZEFInterface::slot_updateMeasurementOptions(float rlWidth_ns, float ilWidth_ns,
                                                     float spectralCursorWidth_ns, QString displayUnits)
{
    record("slot_updateMeasurementOptions", {rlWidth_ns, ilWidth_ns, spectralCursorWidth_ns, displayUnits});
}

void FakeZEFInterface::slot_setControllerName(QString controllerName)
{
    record("slot_setControllerName", {controllerName});
}

void FakeZEFInterface::slot_setConfig(QString configName)
{
    record("slot_setConfig", {configName});
}

void FakeZEFInterface::slot_saveConfig(QString configName)
{
    record("slot_saveConfig", {configName});
}

void FakeZEFInterface::slot_deleteConfig(QStringList configFiles)
{
    record("slot_deleteConfig", {configFiles});
}

void FakeZEFInterface::slot_setDefaultConfig(QString configName)
{
    record("slot_setDefaultConfig", {configName});
}

void FakeZEFInterface::slot_setAcquisitionSettings(int acquisitionType, int measurementModeLength_ns,
                                                   float focusLength_ns)
{
    record("slot_setAcquisitionSettings", {acquisitionType, measurementModeLength_ns, focusLength_ns});
}

void FakeZEFInterface::slot_setPortandEventSettings(float groupIndex, bool applyGaussianFilter,
                                                    float gaussianFilterWidth_ns, float minEventLocation_ns,
                                                    float maxEventLocation_ns, float rlThreshold,
                                                    float ilThreshold)
{
    record("slot_setPortandEventSettings",
           {groupIndex, applyGaussianFilter, gaussianFilterWidth_ns, minEventLocation_ns, maxEventLocation_ns,
            rlThreshold, ilThreshold});
}

void FakeZEFInterface::record(const char* method, const QVariantList& arguments)
{
    // FakeController listens to this signal, so the command is in its list before the calling
    // method goes on to its own effects.
    emit sig_commandReceived(QString::fromLatin1(method), arguments);
}

void FakeZEFInterface::setFramePoints(int points, bool ahead)
{
    m_framePoints = points;
    m_framesAhead = ahead;
    // Started right away, so that the next measurement already finds a frame under way.
    if (ahead)
        makeNextFrame();
}

void FakeZEFInterface::makeNextFrame()
{
    // Waits for the former worker before starting another, so only one runs at a time. The
    // assignment below would start the new one before it let go of the old.
    if (m_nextFrame.valid())
        m_nextFrame.wait();
    m_nextSequence = m_sequence + 1;
    m_nextFrame =
        std::async(std::launch::async, &FakeZEFInterface::syntheticFrame, m_nextSequence, m_framePoints);
}

void FakeZEFInterface::produceFrame()
{
    ++m_sequence;
    // A frame made ahead is used only if it carries the number now due; otherwise one is computed
    // on the spot.
    const bool madeAhead = m_nextFrame.valid() && m_nextSequence == m_sequence;
    // get() waits if the worker has not finished, and leaves m_nextFrame empty for the next one.
    m_lastFrame = madeAhead ? m_nextFrame.get() : syntheticFrame(m_sequence, m_framePoints);
    if (m_framesAhead)
        makeNextFrame();
    emit sig_ui_newInstrumentMeasurementData(m_lastFrame.portIndex(), m_lastFrame.spData(),
                                             m_lastFrame.details(), m_lastFrame.dataParams());
    // m_lastFrame is already set, so a client that asks for the frame on this signal gets this
    // one, unless queued frames come first.
    emit sig_ui_measurementFrameReady(m_lastFrame.sequence());
}
