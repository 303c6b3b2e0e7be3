#pragma once
// What the next frame of a known size would otherwise make on the GUI
// thread or the link's, made on a thread of its own: the global pool's
// threads started, the link's blocks for the frame's channels (while the
// last frame's are still held), a read-out set (amplitude, RL, IL) and,
// before the first frame, a trace's buffers, their pages faulted in. The GUI thread never waits for it: a
// frame that comes first goes its usual way, and the set arrives (queued) when it is ready.

#include "OfdrCalculation.h"
#include "ReadOutBuffers.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class FrameWarmUp : public QObject {
    Q_OBJECT

public:
    explicit FrameWarmUp(QObject* parent = nullptr);
    ~FrameWarmUp() override;

    // Starts preparing for frames of points values (0: no read-out set)
    // whose channels have the counts given (none: no link blocks), and a
    // trace's buffers for frames of tracePoints points (0: none); nothing
    // when a preparation is running.
    void start(int points, const QVector<int>& channels = {}, int tracePoints = 0);
    bool running() const { return m_worker != nullptr; }
    // A frame came while the preparation for the run's first frame runs:
    // what is left of it is not made, so that it does not compete with the
    // frame for the memory it makes (the frame goes its usual way).
    void stopFirstFramePreparation()
    {
        if (m_firstFrame)
            m_stop = true;
    }
    // The trace's buffers of the last preparation, once prepared() came.
    std::unique_ptr<OfdrCalculation::Buffers> takeTraceBuffers() { return std::move(m_readyTraceBuffers); }

signals:
    // On the thread of this object: the set (its vectors points values
    // long in capacity, empty) and the thread that prepared it.
    void prepared(ReadOutBuffers::Set set, int points, Qt::HANDLE preparedOn);

private:
    void finish(int points, Qt::HANDLE preparedOn);

    std::unique_ptr<QThread> m_worker;
    ReadOutBuffers::Set m_set;
    std::unique_ptr<OfdrCalculation::Buffers> m_traceBuffers;
    std::unique_ptr<OfdrCalculation::Buffers> m_readyTraceBuffers;
    bool m_firstFrame = false;
    std::atomic<bool> m_stop{false};
};
