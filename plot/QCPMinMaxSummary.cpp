#include "QCPMinMaxSummary.h"

#include <QThreadPool>

#include <emmintrin.h>

#include <limits>

namespace {

// _mm_min_ps(x, m) is x < m ? x : m: a NaN x keeps m, as the running
// comparison does once its minimum is a number.
struct FloatLanes {
    using Vec = __m128;
    static constexpr int width = 4;
    static Vec load(const float* p) { return _mm_loadu_ps(p); }
    static Vec splat(float x) { return _mm_set1_ps(x); }
    static Vec min(Vec x, Vec m) { return _mm_min_ps(x, m); }
    static Vec max(Vec x, Vec m) { return _mm_max_ps(x, m); }
    static void store(float* p, Vec v) { _mm_storeu_ps(p, v); }
};

struct DoubleLanes {
    using Vec = __m128d;
    static constexpr int width = 2;
    static Vec load(const double* p) { return _mm_loadu_pd(p); }
    static Vec splat(double x) { return _mm_set1_pd(x); }
    static Vec min(Vec x, Vec m) { return _mm_min_pd(x, m); }
    static Vec max(Vec x, Vec m) { return _mm_max_pd(x, m); }
    static void store(double* p, Vec v) { _mm_storeu_pd(p, v); }
};

template <typename T> struct LanesOf;
template <> struct LanesOf<float> {
    using type = FloatLanes;
};
template <> struct LanesOf<double> {
    using type = DoubleLanes;
};

// Folds v[0..n) into mn (withMin) and mx (withMax); two accumulators of
// each kind hide the instructions' latency.
template <typename T, bool withMin, bool withMax> void foldLanes(const T* v, int n, T& mn, T& mx)
{
    using Lanes = typename LanesOf<T>::type;
    constexpr int w = Lanes::width;
    int i = 0;
    if (n >= 4 * w) {
        typename Lanes::Vec min0 = Lanes::splat(mn);
        typename Lanes::Vec min1 = min0;
        typename Lanes::Vec max0 = Lanes::splat(mx);
        typename Lanes::Vec max1 = max0;
        for (; i + 2 * w <= n; i += 2 * w) {
            const typename Lanes::Vec a = Lanes::load(v + i);
            const typename Lanes::Vec b = Lanes::load(v + i + w);
            if (withMin) {
                min0 = Lanes::min(a, min0);
                min1 = Lanes::min(b, min1);
            }
            if (withMax) {
                max0 = Lanes::max(a, max0);
                max1 = Lanes::max(b, max1);
            }
        }
        T lo[w];
        T hi[w];
        Lanes::store(lo, Lanes::min(min0, min1));
        Lanes::store(hi, Lanes::max(max0, max1));
        for (int k = 0; k < w; ++k) {
            mn = lo[k] < mn ? lo[k] : mn;
            mx = hi[k] > mx ? hi[k] : mx;
        }
    }
    for (; i < n; ++i) {
        const T x = v[i];
        if (withMin)
            mn = x < mn ? x : mn;
        if (withMax)
            mx = x > mx ? x : mx;
    }
}

} // namespace

namespace qcpsummary {

void foldMinMax(const float* v, int n, float& mn, float& mx)
{
    foldLanes<float, true, true>(v, n, mn, mx);
}

void foldMinMax(const double* v, int n, double& mn, double& mx)
{
    foldLanes<double, true, true>(v, n, mn, mx);
}

void foldMin(const float* v, int n, float& mn)
{
    float unused = 0;
    foldLanes<float, true, false>(v, n, mn, unused);
}

void foldMin(const double* v, int n, double& mn)
{
    double unused = 0;
    foldLanes<double, true, false>(v, n, mn, unused);
}

void foldMax(const float* v, int n, float& mx)
{
    float unused = 0;
    foldLanes<float, false, true>(v, n, unused, mx);
}

void foldMax(const double* v, int n, double& mx)
{
    double unused = 0;
    foldLanes<double, false, true>(v, n, unused, mx);
}

} // namespace qcpsummary

template <typename T> QCPMinMaxSummary<T>::QCPMinMaxSummary(const T* values, int n)
{
    constexpr T inf = std::numeric_limits<T>::infinity();
    Level first;
    const int blocks = n / C_Block;
    first.min.resize(size_t(blocks));
    first.max.resize(size_t(blocks));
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
        Level next;
        const int entries = int(below.min.size()) / C_Fan;
        next.min.resize(size_t(entries));
        next.max.resize(size_t(entries));
        for (int e = 0; e < entries; ++e) {
            T mn = inf;
            T mx = -inf;
            qcpsummary::foldMin(below.min.data() + qint64(e) * C_Fan, C_Fan, mn);
            qcpsummary::foldMax(below.max.data() + qint64(e) * C_Fan, C_Fan, mx);
            next.min[size_t(e)] = mn;
            next.max[size_t(e)] = mx;
        }
        m_levels.push_back(std::move(next));
    }
}

template <typename T> void QCPMinMaxSummary<T>::fold(const T* values, int lo, int hi, T& mn, T& mx) const
{
    foldLevel(values, -1, lo, hi, mn, mx);
}

template <typename T>
void QCPMinMaxSummary<T>::foldLevel(const T* values, int level, int lo, int hi, T& mn, T& mx) const
{
    const auto scan = [&](int l, int from, int to) {
        if (to <= from)
            return;
        if (l < 0) {
            qcpsummary::foldMinMax(values + from, to - from, mn, mx);
        } else {
            qcpsummary::foldMin(m_levels[size_t(l)].min.data() + from, to - from, mn);
            qcpsummary::foldMax(m_levels[size_t(l)].max.data() + from, to - from, mx);
        }
    };
    for (;;) {
        const int next = level + 1;
        const int fan = next == 0 ? C_Block : C_Fan;
        // Whole entries of the next level inside [lo, hi): read those there.
        // hi never exceeds this level's count, so b never exceeds the next's.
        if (next < int(m_levels.size()) && hi - lo >= 2 * fan) {
            const int a = (lo + fan - 1) / fan;
            const int b = hi / fan;
            scan(level, lo, a * fan);
            scan(level, b * fan, hi);
            level = next;
            lo = a;
            hi = b;
            continue;
        }
        scan(level, lo, hi);
        return;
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
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        generation = ++m_shared->generation;
        m_shared->summary.reset();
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
    QThreadPool::globalInstance()->start([shared, values, generation] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->generation != generation)
                return;
        }
        auto summary = std::make_shared<const Summary>(values.constData(), values.size());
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
