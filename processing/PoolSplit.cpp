/*
 * Shares the chunks of one job between the calling thread and pool tasks through an atomic
 * counter. The job and its tasks live on the caller's stack, so run() may return only after every
 * task that began has reported in under the mutex. Tasks still queued by then are withdrawn and
 * not waited for.
 */
#include "PoolSplit.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mathlib {

namespace {

constexpr int C_MaxTasks = 63;

struct Job {
    void (*work)(void*, int) = nullptr;
    void* context = nullptr;
    int chunks = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int tasksDone = 0;

    void run()
    {
        // Each index is handed out once, and a participant stops at its first number not below
        // chunks: 10 chunks and 4 participants leave the counter at 14.
        for (int c = next.fetch_add(1); c < chunks; c = next.fetch_add(1))
            work(context, c);
    }
};

class Task : public QRunnable {
public:
    // The tasks are elements of a stack array, so the pool must not delete them.
    Task() { setAutoDelete(false); }
    Job* job = nullptr;
    void run() override
    {
        job->run();
        std::lock_guard<std::mutex> lock(job->mutex);
        ++job->tasksDone;
        // Notified with the mutex held, so the caller cannot leave its wait and destroy the job
        // while this task still uses the condition variable.
        job->finished.notify_one();
    }
};

} // namespace

int PoolSplit::participants()
{
    return std::min(std::max(QThreadPool::globalInstance()->maxThreadCount(), 1), C_MaxTasks + 1);
}

void PoolSplit::run(int chunks, void (*work)(void*, int), void* context, int threads)
{
    if (chunks <= 0)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int limit = threads > 0 ? std::min(threads, participants()) : participants();
    const int tasks = std::min(limit - 1, chunks - 1);
    if (tasks <= 0) {
        for (int c = 0; c < chunks; ++c)
            work(context, c);
        return;
    }
    Job job;
    job.work = work;
    job.context = context;
    job.chunks = chunks;
    Task helpers[C_MaxTasks];
    for (int i = 0; i < tasks; ++i) {
        helpers[i].job = &job;
        pool->start(&helpers[i]);
    }
    job.run();
    // Tasks the pool has not begun are taken back; the others are waited for.
    int started = 0;
    for (int i = 0; i < tasks; ++i)
        started += pool->tryTake(&helpers[i]) ? 0 : 1;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.finished.wait(lock, [&] { return job.tasksDone == started; });
}

} // namespace mathlib
