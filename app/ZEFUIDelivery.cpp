// Measurement delivery (push and pull) and the measurement-cycle timing.

#include "ZEFUI.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingReply>
#include <QTimer>

#include <algorithm>

// ---------------------------------------------------------------------------
// Push

void ZEFUI::slot_newInstrumentMeasurementData(int traceIndex, ITYPE_spData spData,
                                              ITYPE_MeasurementSettings details, ITYPE_OfdrData ofdrData)
{
    qInfo() << "[PROFILE UI] slot_newInstrumentMeasurementData received, spData size="
            << spData.numPtsToProcess();
    if (m_measurementStopping.load())
        return;
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pending.portIndex = traceIndex;
        m_pending.spData = std::move(spData);
        m_pending.settings = std::move(details);
        m_pending.ofdrData = std::move(ofdrData);
        m_pending.hasValue = true;
    }
    if (!m_scheduled.exchange(true, std::memory_order_seq_cst))
        QMetaObject::invokeMethod(this, "processPendingMeasurement", Qt::QueuedConnection);
}

void ZEFUI::processPendingMeasurement()
{
    PendingMeasurement taken;
    {
        QMutexLocker lock(&m_pendingMutex);
        if (!m_pending.hasValue) {
            m_scheduled.store(false, std::memory_order_seq_cst);
            return;
        }
        // Moved out, so that the frame's buffers are freed as soon as it is processed.
        taken = std::move(m_pending);
        m_pending = PendingMeasurement();
    }
    askForPlotsFrame();
    processFrame(taken.portIndex, taken.spData, taken.settings, taken.ofdrData);
    taken = PendingMeasurement();

    m_scheduled.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    bool arrived = false;
    {
        QMutexLocker lock(&m_pendingMutex);
        arrived = m_pending.hasValue;
    }
    if (arrived && !m_scheduled.exchange(true, std::memory_order_seq_cst))
        QMetaObject::invokeMethod(this, "processPendingMeasurement", Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Pull

void ZEFUI::setReplica(ZEFInterfaceReplica* replica)
{
    if (m_replica == replica)
        return;
    disconnect(m_replicaState);
    dropPull();
    m_replica = replica;
    if (replica)
        m_replicaState =
            connect(replica, &QRemoteObjectReplica::stateChanged, this, &ZEFUI::onReplicaStateChanged);
}

void ZEFUI::onMeasurementFrameReady(int sequence)
{
    m_latestAnnouncedSequence = sequence;
    // A newer frame ends the wait after failed pulls.
    if (m_pullBlockedAt && sequence > *m_pullBlockedAt) {
        m_pullBlockedAt.reset();
        m_pullRetried = false;
    }
    maybePull();
}

void ZEFUI::maybePull()
{
    // Without a connection Qt's remote call would never finish.
    if (!m_replica || m_replica->state() != QRemoteObjectReplica::Valid || m_pulling ||
        m_measurementStopping.load() || m_latestAnnouncedSequence <= m_lastPulledSequence ||
        (m_pullBlockedAt && m_latestAnnouncedSequence <= *m_pullBlockedAt))
        return;
    m_pulling = true;
    m_pullAskedAt = m_latestAnnouncedSequence;
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = m_replica->requestLatestMeasurement();
    auto* watcher = new QRemoteObjectPendingCallWatcher(reply, this);
    m_pullWatcher = watcher;
    connect(watcher, &QRemoteObjectPendingCallWatcher::finished, this, &ZEFUI::onPullFinished);
    // The link's socket writes the request only once the event loop runs
    // again: send it now, so that the controller prepares the frame while
    // this thread is busy with the previous one. A local socket (the
    // relay's) writes through a QAbstractSocket child of its own.
    if (QRemoteObjectNode* node = m_replica->node())
        for (QAbstractSocket* socket : node->findChildren<QAbstractSocket*>())
            socket->flush();
}

void ZEFUI::onPullFinished(QRemoteObjectPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    if (watcher != m_pullWatcher)
        return;
    m_pullWatcher.clear();
    m_pulling = false;

    ITYPE_MeasurementFrame frame;
    if (watcher->error() == QRemoteObjectPendingCall::NoError) {
        const QVariant value = watcher->returnValue();
        if (value.canConvert<ITYPE_MeasurementFrame>())
            frame = value.value<ITYPE_MeasurementFrame>();
    }
    if (frame.valid()) {
        m_pullRetried = false;
        // An answer older than what was announced when it was asked for is
        // all the controller has: asking again would bring the same frame
        // back at once. A frame announced since is still asked for.
        if (frame.sequence() < m_pullAskedAt)
            m_pullBlockedAt = m_pullAskedAt;
        else
            m_pullBlockedAt.reset();
        if (frame.sequence() > m_lastPulledSequence) {
            m_lastPulledSequence = frame.sequence();
            // A newer frame already announced travels while this one is processed.
            maybePull();
            // Processed after the other packets already read from the link: an
            // announcement right behind this reply then asks for its frame first.
            const bool posted = m_pulledFrame.has_value();
            m_pulledFrame = frame;
            if (!posted)
                QCoreApplication::postEvent(this, new QEvent(pulledFrameEvent()), Qt::LowEventPriority);
        }
    } else if (m_pullRetried) {
        // The retry failed too: wait for a frame newer than the one asked
        // for. One announced meanwhile is asked for with a retry of its own.
        m_pullBlockedAt = m_pullAskedAt;
        m_pullRetried = m_latestAnnouncedSequence <= m_pullAskedAt;
    } else {
        m_pullRetried = true;
    }
    maybePull();
}

QEvent::Type ZEFUI::pulledFrameEvent()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ZEFUI::customEvent(QEvent* event)
{
    if (event->type() != pulledFrameEvent() || !m_pulledFrame) {
        QObject::customEvent(event);
        return;
    }
    const ITYPE_MeasurementFrame frame = std::move(*m_pulledFrame);
    m_pulledFrame.reset();
    askForPlotsFrame();
    processFrame(frame.portIndex(), frame.spData(), frame.details(), frame.dataParams());
}

void ZEFUI::askForPlotsFrame()
{
    // Asked before the frame is processed, the window's update request is
    // due when the plots have the frame: the window syncs it before a next
    // frame already waiting is processed. Asked by the plots' own update
    // after the replot, it would come only after the platform's idle time
    // (5 ms), by which the next frame is often being processed, and this one
    // would never be shown.
    QQuickWindow* asked = nullptr;
    for (CustomPlotItem* item : {m_delayPlotItem.data(), m_spectralPlotItem.data()}) {
        QQuickWindow* window = item ? item->window() : nullptr;
        if (window && window != asked && window->isExposed()) {
            window->requestUpdate();
            asked = window;
        }
    }
}

void ZEFUI::onReplicaStateChanged(QRemoteObjectReplica::State state, QRemoteObjectReplica::State oldState)
{
    if (state == QRemoteObjectReplica::Valid) {
        // A restarted controller numbers its frames afresh.
        m_lastPulledSequence = -1;
        m_latestAnnouncedSequence = -1;
        m_pullRetried = false;
        m_pullBlockedAt.reset();
        maybePull();
        prepareFrames();
    } else if (oldState == QRemoteObjectReplica::Valid) {
        dropPull();
    }
}

void ZEFUI::dropPull()
{
    if (m_pullWatcher) {
        disconnect(m_pullWatcher, nullptr, this, nullptr);
        m_pullWatcher->deleteLater();
        m_pullWatcher.clear();
    }
    m_pulling = false;
}

// ---------------------------------------------------------------------------
// Cycle timing

void ZEFUI::startMeasurementTimer()
{
    m_measurementTimer.start();
}

void ZEFUI::resetMeasurementTiming()
{
    m_lastCycleTime_ms = 0;
    m_totalCycleTime_ms = 0;
    m_cycleCount = 0;
}

double ZEFUI::averageMeasurementTime_ms() const
{
    return m_cycleCount == 0 ? 0.0 : double(m_totalCycleTime_ms) / m_cycleCount;
}

void ZEFUI::closeMeasurementCycle()
{
    if (!m_measurementTimer.isValid())
        return;
    const qint64 e = m_measurementTimer.elapsed();
    m_totalCycleTime_ms += e;
    ++m_cycleCount;
    m_lastCycleTime_ms = e;
    qInfo() << "Measurement cycle took:" << e << "ms (button click to button re-enabled)";
    qInfo() << "Average measurement time:" << averageMeasurementTime_ms() << "ms over" << m_cycleCount
            << "measurements";
    m_measurementTimer.invalidate();
}
