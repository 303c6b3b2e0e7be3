#pragma once

#include "FakeCommand.h"
#include "LinkRecords.h"

#include <QQueue>
#include <QTimer>

#include <future>

// The instrument interface as a test controller hosts it. Every remote
// method and every remote write of errorStatus is recorded and announced;
// properties are set and signals emitted directly on the object. Passive
// unless simulating, when measurements produce synthetic frames.
class FakeZEFInterface : public ZEFInterfaceSimpleSource {
    Q_OBJECT

public:
    explicit FakeZEFInterface(QObject* parent = nullptr);

    // A plausible idle, calibrated, connected instrument.
    void setReadyInstrument();

    // Sets errorStatus as the controller itself would, without recording.
    void setControllerErrorStatus(int errorStatus);

    // Frames handed out, oldest first, by requestLatestMeasurement(); an empty
    // queue answers with the last synthetic frame, or an invalid frame.
    void queueFrame(const ITYPE_MeasurementFrame& frame);
    int queuedFrames() const { return m_frames.size(); }

    // Measure commands then produce frames (push and pull) by themselves.
    void setSimulating(bool simulating);
    // Complex samples a channel of the frames produceFrame() makes; ahead:
    // each frame is made on a thread of its own once the one before went
    // out (and the first now), so that making a large frame stays out of
    // the time a Measure takes.
    void setFramePoints(int points, bool ahead = false);
    // One synthetic measurement as a Measure command gives it: pushed, then
    // announced, and kept as the last one for clients that connect later.
    void produceFrame();

    // While holding, a requestLatestMeasurement() call waits (in a nested
    // event loop, announced by sig_requestHeld) until releaseRequests(); it
    // then answers from the queue as it stands at that moment, and
    // sig_heldRequestAnswered follows once the answer is handed to the link.
    void setHoldRequests(bool hold);
    void releaseRequests();
    int heldRequests() const { return m_heldRequests; }

    // A synthetic frame of numPts complex samples a channel: a fibre with a
    // few reflections.
    static ITYPE_MeasurementFrame syntheticFrame(int sequence, int numPts = 32768);

    void setErrorStatus(int errorStatus) override;

    void slot_calibrate(int calibrationType) override;
    void slot_calibrateSPDc() override;
    void slot_restoreFactorySPDc() override;
    void slot_userAckTransmissionJumper() override;
    void slot_shutdown() override;
    void slot_measure(bool isContinuous) override;
    void slot_getLastMeasurement() override;
    void slot_stopMeasuring() override;
    ITYPE_MeasurementFrame requestLatestMeasurement() override;
    void slot_updateMeasurementOptions(float rlWidth_ns, float ilWidth_ns, float spectralCursorWidth_ns,
                                       QString displayUnits) override;
    void slot_setControllerName(QString controllerName) override;
    void slot_setConfig(QString configName) override;
    void slot_saveConfig(QString configName) override;
    void slot_deleteConfig(QStringList configFiles) override;
    void slot_setDefaultConfig(QString configName) override;
    void slot_setAcquisitionSettings(int acquisitionType, int measurementModeLength_ns,
                                     float focusLength_ns) override;
    void slot_setPortandEventSettings(float groupIndex, bool applyGaussianFilter,
                                      float gaussianFilterWidth_ns, float minEventLocation_ns,
                                      float maxEventLocation_ns, float rlThreshold,
                                      float ilThreshold) override;

signals:
    void sig_commandReceived(const QString& method, const QVariantList& arguments);
    void sig_requestHeld();
    void sig_requestsReleased();
    void sig_heldRequestAnswered();

private:
    void record(const char* method, const QVariantList& arguments = {});

    QQueue<ITYPE_MeasurementFrame> m_frames;
    ITYPE_MeasurementFrame m_lastFrame;
    int m_sequence = 0;
    int m_framePoints = 32768;
    bool m_framesAhead = false;
    // The next frame (its sequence number), made ahead where asked.
    std::future<ITYPE_MeasurementFrame> m_nextFrame;
    int m_nextSequence = -1;
    void makeNextFrame();
    bool m_simulating = false;
    bool m_holdRequests = false;
    int m_heldRequests = 0;
    QTimer m_continuousTimer;
};
