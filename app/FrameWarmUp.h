#pragma once
// What the next frame of a known size would otherwise make on the GUI
// thread or the link's, made on a thread of its own: the global pool's
// threads started, the link's blocks for the frame's channels (while the
// last frame's are still held) and a read-out set (amplitude, RL, IL), their
// pages faulted in. The GUI thread never waits for it: a frame that comes
// first goes its usual way, and the set arrives (queued) when it is ready.

#include "ReadOutBuffers.h"

#include <QObject>
#include <QThread>

#include <memory>

class FrameWarmUp : public QObject {
    Q_OBJECT

public:
    explicit FrameWarmUp(QObject* parent = nullptr);
    ~FrameWarmUp() override;

    // Starts preparing for frames of points values (0: no read-out set)
    // whose channels have the counts given (none: no link blocks);
    // nothing when a preparation is running.
    void start(int points, const QVector<int>& channels = {});
    bool running() const { return m_worker != nullptr; }

signals:
    // On the thread of this object: the set (its vectors points values
    // long in capacity, empty) and the thread that prepared it.
    void prepared(ReadOutBuffers::Set set, int points, Qt::HANDLE preparedOn);

private:
    void finish(int points, Qt::HANDLE preparedOn);

    std::unique_ptr<QThread> m_worker;
    ReadOutBuffers::Set m_set;
};
