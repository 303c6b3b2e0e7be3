#include "QCPMinMaxSummary.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <limits>

template <typename T> QCPMinMaxSummary<T>::QCPMinMaxSummary(const T* values, int n) : m_size(n)
{
    build(values, {});
}

template <typename T>
QCPMinMaxSummary<T>::QCPMinMaxSummary(const T* values, int n, QCPMinMaxSummary&& recycled) : m_size(n)
{
    build(values, std::move(recycled.m_levels));
    recycled.m_levels.clear();
    recycled.m_size = 0;
}

template <typename T> void QCPMinMaxSummary<T>::build(const T* values, std::vector<Level> storage)
{
    constexpr T inf = std::numeric_limits<T>::infinity();
    const int n = m_size;
    // Each level takes the vectors of the same level in storage, if any.
    const auto takeLevel = [&storage](size_t level, int entries) {
        Level l;
        if (level < storage.size())
            l = std::move(storage[level]);
        l.min.resize(size_t(entries));
        l.max.resize(size_t(entries));
        return l;
    };
    const int blocks = n / C_Block;
    Level first = takeLevel(0, blocks);
    for (int i = 0; i < n; ++i)
        m_hasNaN |= values[i] != values[i];
    for (int b = 0; b < blocks; ++b) {
        T mn = inf;
        T mx = -inf;
        qcpsummary::foldMinMax(values + qint64(b) * C_Block, C_Block, mn, mx);
        first.min[size_t(b)] = mn;
        first.max[size_t(b)] = mx;
    }
    m_levels.push_back(std::move(first));
    while (m_levels.back().min.size() >= size_t(2 * C_Fan)) {
        Level const& below = m_levels.back();
        const int entries = int(below.min.size()) / C_Fan;
        Level next = takeLevel(m_levels.size(), entries);
        for (int e = 0; e < entries; ++e) {
            T mn = inf;
            T mx = -inf;
            T ignored = 0;
            qcpsummary::fold<T, true, false>(below.min.data() + qint64(e) * C_Fan, C_Fan, mn, ignored);
            qcpsummary::fold<T, false, true>(below.max.data() + qint64(e) * C_Fan, C_Fan, ignored, mx);
            next.min[size_t(e)] = mn;
            next.max[size_t(e)] = mx;
        }
        m_levels.push_back(std::move(next));
    }
}

template <typename T> long long QCPMinMaxSummary<T>::bytes() const
{
    long long total = 0;
    for (Level const& l : m_levels)
        total += 2LL * static_cast<long long>(l.min.size() * sizeof(T));
    return total;
}

template <typename T> void QCPSummaryHolder<T>::rebuild(QVector<T> const& values)
{
    unsigned long long generation = 0;
    // The last summary goes to the task: freeing its vectors here would cost
    // the hand-over time growing with the store (large blocks go back to the
    // system), and a summary of as many values is built in them instead.
    std::shared_ptr<Summary> last;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        generation = ++m_shared->generation;
        last = std::move(m_shared->summary);
        m_shared->data = values.constData();
        m_shared->size = values.size();
        m_shared->building = m_enabled && values.size() >= C_MinimumSize;
        if (!m_shared->building) {
            m_shared->published.notify_all();
            return;
        }
    }
    // The task's copy keeps the values alive; a newer rebuild makes it stale.
    std::shared_ptr<Shared> shared = m_shared;
    QThreadPool::globalInstance()->start([shared, values, generation, last = std::move(last)]() mutable {
        // Woken, this thread may have taken the CPU of the thread that
        // handed the values over (a woken thread is favoured): that one goes
        // on first, its hand-over does not wait for a build.
        QThread::yieldCurrentThread();
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->generation != generation)
                return;
        }
        // Held nowhere else (a replot may still read it), it is this task's.
        std::shared_ptr<Summary> summary =
            last && last.use_count() == 1 && last->size() == values.size()
                ? std::make_shared<Summary>(values.constData(), values.size(), std::move(*last))
                : std::make_shared<Summary>(values.constData(), values.size());
        last.reset();
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->generation != generation)
            return;
        shared->summary = std::move(summary);
        shared->building = false;
        shared->published.notify_all();
    });
}

template <typename T> void QCPSummaryHolder<T>::clear()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    ++m_shared->generation;
    m_shared->summary.reset();
    m_shared->data = nullptr;
    m_shared->size = 0;
    m_shared->building = false;
    m_shared->published.notify_all();
}

template <typename T>
std::shared_ptr<const QCPMinMaxSummary<T>> QCPSummaryHolder<T>::ready(QVector<T> const& values) const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (!m_shared->summary || m_shared->data != values.constData() || m_shared->size != values.size())
        return nullptr;
    return m_shared->summary;
}

template <typename T> void QCPSummaryHolder<T>::wait() const
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->published.wait(lock, [this] { return !m_shared->building; });
}

template <typename T> void QCPSummaryHolder<T>::setEnabled(bool on, QVector<T> const& values)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    rebuild(values);
}

template class QCPMinMaxSummary<float>;
template class QCPMinMaxSummary<double>;
template class QCPSummaryHolder<float>;
template class QCPSummaryHolder<double>;
