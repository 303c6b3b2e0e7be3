#include "PooledFir.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mathlib {

namespace {

// Below this many multiply-adds a hand-over to the pool costs more than it saves.
constexpr int64_t C_MinWork = int64_t(1) << 22;
// Outputs of a chunk at least, and chunks a participant, so that a thread the
// pool hands out late still finds work.
constexpr int C_MinChunk = 4096;
constexpr int C_ChunksPerThread = 4;
constexpr int C_MaxTasks = 63;

struct Split {
    int chunks = 0;
    int chunkSize = 0;
    int tasks = 0;
};

Split splitOf(int len, int tapsLen, int threads)
{
    Split s;
    const int inner = len - (tapsLen - 1);
    if (threads <= 1 || inner <= 0 || int64_t(inner) * tapsLen < C_MinWork || inner < 2 * C_MinChunk)
        return s;
    const int participants = std::min(threads, C_MaxTasks + 1);
    const int wanted = std::max(2, std::min(participants * C_ChunksPerThread, inner / C_MinChunk));
    const int b = ippsFIRSRBlock;
    const int size = ((inner + wanted - 1) / wanted + b - 1) / b * b;
    s.chunkSize = size;
    s.chunks = (inner + size - 1) / size;
    s.tasks = std::min(participants - 1, s.chunks - 1);
    return s;
}

// The chunks of one call; the caller and the tasks take them in turn.
struct Job {
    Ipp32f const* src = nullptr;
    Ipp32f* dst = nullptr;
    IppsFIRSpec_32f const* spec = nullptr;
    int first = 0; // first output of chunk 0
    int end = 0;
    Split split;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int tasksDone = 0;

    void work()
    {
        for (int c = next.fetch_add(1); c < split.chunks; c = next.fetch_add(1)) {
            const int from = first + c * split.chunkSize;
            const int count = std::min(split.chunkSize, end - from);
            ippsFIRSRInner_32f(src, dst, from, count, spec);
        }
    }
};

class Task : public QRunnable {
public:
    Task() { setAutoDelete(false); }
    Job* job = nullptr;
    void run() override
    {
        job->work();
        std::lock_guard<std::mutex> lock(job->mutex);
        ++job->tasksDone;
        job->finished.notify_one();
    }
};

} // namespace

int PooledFir::taskCount(int len, int tapsLen, int threads)
{
    return splitOf(len, tapsLen, threads).tasks;
}

IppStatus PooledFir::run(Ipp32f const* src, Ipp32f* dst, int len, IppsFIRSpec_32f const* spec,
                         Ipp32f const* dlySrc, Ipp8u* buf)
{
    int t = 0;
    if (src == nullptr || dst == nullptr || buf == nullptr || len <= 0 ||
        ippsFIRSRGetTapsLen(spec, &t) != ippStsNoErr)
        return ippsFIRSR_32f(src, dst, len, spec, dlySrc, nullptr, buf);
    QThreadPool* pool = QThreadPool::globalInstance();
    const Split split = splitOf(len, t, pool->maxThreadCount());
    if (split.chunks == 0)
        return ippsFIRSR_32f(src, dst, len, spec, dlySrc, nullptr, buf);

    // The outputs whose window reaches back into the history come from the
    // sequential call itself.
    const int d = t - 1;
    if (d > 0) {
        const IppStatus head = ippsFIRSR_32f(src, dst, d, spec, dlySrc, nullptr, buf);
        if (head != ippStsNoErr)
            return head;
    }

    Job job;
    job.src = src;
    job.dst = dst;
    job.spec = spec;
    job.first = d;
    job.end = len;
    job.split = split;
    Task tasks[C_MaxTasks];
    for (int i = 0; i < split.tasks; ++i) {
        tasks[i].job = &job;
        pool->start(&tasks[i]);
    }
    job.work();
    // Tasks the pool has not begun are taken back; the others are waited for.
    int started = 0;
    for (int i = 0; i < split.tasks; ++i)
        started += pool->tryTake(&tasks[i]) ? 0 : 1;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.finished.wait(lock, [&] { return job.tasksDone == started; });
    return ippStsNoErr;
}

} // namespace mathlib
