#include "FrameWarmUp.h"

#include "FloatVector.h"
#include "LinkRelay.h"
#include "OfdrCalculation.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace {

// Room in a frame's packet besides its channels' floats.
const qint64 C_PacketRecordsBytes = 64 << 10;

// Each task holds its pool thread until every thread has one, so that the
// pool starts all it may have (idle ones end after the pool's expiry time).
void startPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        int left = 0;
    };
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < threads; ++i)
        pool->start([gate, threads] {
            std::unique_lock<std::mutex> lock(gate->m);
            ++gate->arrived;
            gate->cv.notify_all();
            // Bounded: a pool busy with a pass must not be held up.
            gate->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return gate->arrived >= threads; });
            ++gate->left;
            gate->cv.notify_all();
        });
    std::unique_lock<std::mutex> lock(gate->m);
    gate->cv.wait_for(lock, std::chrono::seconds(1), [&] { return gate->left >= threads; });
}

void prepareVector(QVector<float>& v, int points)
{
    OfdrCalculation::reserveExactly(v, points);
    v.resize(points); // the first touch, here and not on the GUI thread
    v.resize(0);      // keeps the capacity
}

} // namespace

FrameWarmUp::FrameWarmUp(QObject* parent) : QObject(parent) {}

FrameWarmUp::~FrameWarmUp()
{
    if (m_worker)
        m_worker->wait();
}

void FrameWarmUp::start(int points, const QVector<int>& channels, int tracePoints)
{
    if (m_worker)
        return;
    m_firstFrame = tracePoints > 0;
    m_stop = false;
    m_worker.reset(QThread::create([this, points, channels, tracePoints] {
        startPoolThreads();
        // In the order a frame needs them: the link receives the frame, hands
        // it over into its blocks before it is processed, then the trace.
        // Before the first frame, the link's receive buffer (the channels'
        // floats and a little for the records around them) and a trace's.
        if (tracePoints > 0) {
            qint64 packet = C_PacketRecordsBytes;
            for (int c : channels)
                packet += qint64(c) * qint64(sizeof(float));
            if (packet <= std::numeric_limits<int>::max())
                LinkRelay::prepareReceiveBuffer(int(packet));
        }
        if (!m_stop)
            FloatVector::preparePool(channels);
        if (tracePoints > 0 && !m_stop)
            m_traceBuffers = OfdrCalculation::prepareBuffers(tracePoints, &m_stop);
        if (points > 0)
            for (QVector<float>* v : {&m_set.amplitude, &m_set.rl, &m_set.il})
                if (!m_stop)
                    prepareVector(*v, points);
        const Qt::HANDLE on = QThread::currentThreadId();
        QMetaObject::invokeMethod(
            this, [this, points, on] { finish(points, on); }, Qt::QueuedConnection);
    }));
    m_worker->setObjectName(QStringLiteral("FrameWarmUp"));
    m_worker->start(QThread::LowPriority);
}

void FrameWarmUp::finish(int points, Qt::HANDLE preparedOn)
{
    m_worker->wait();
    m_worker.reset();
    m_firstFrame = false;
    ReadOutBuffers::Set set;
    std::swap(set, m_set);
    m_readyTraceBuffers = std::move(m_traceBuffers);
    emit prepared(set, points, preparedOn);
}
