#pragma once
// Levels of per-block minima and maxima over a store's values, so that the
// line sampler gets a pixel's extremes from a few block entries instead of
// reading every point. Level 0 holds one entry per C_Block values, each
// further level one per C_Fan entries of the level below; only whole blocks
// have entries, the rest is read from the values. An entry ignores NaN
// values (a block of only NaN holds +inf and -inf, which change nothing), so
// a fold gives exactly the running comparison's minimum and maximum.
//
// QCPSummaryHolder builds a store's summary on a pool thread and publishes
// it under its lock; until then (and for short stores) there is none and the
// sampler reads the values.

#include <QVector>

#include <emmintrin.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Fold kernels, inline since a pixel calls several on short runs: NaN
// elements change nothing, mn and mx are numbers. _mm_min_ps(x, m) is
// x < m ? x : m: a NaN x keeps m, as the running comparison does.
namespace qcpsummary {

template <typename T> struct Lanes;
template <> struct Lanes<float> {
    using Vec = __m128;
    static constexpr int width = 4;
    static Vec load(const float* p) { return _mm_loadu_ps(p); }
    static Vec splat(float x) { return _mm_set1_ps(x); }
    static Vec min(Vec x, Vec m) { return _mm_min_ps(x, m); }
    static Vec max(Vec x, Vec m) { return _mm_max_ps(x, m); }
    static void store(float* p, Vec v) { _mm_storeu_ps(p, v); }
};
template <> struct Lanes<double> {
    using Vec = __m128d;
    static constexpr int width = 2;
    static Vec load(const double* p) { return _mm_loadu_pd(p); }
    static Vec splat(double x) { return _mm_set1_pd(x); }
    static Vec min(Vec x, Vec m) { return _mm_min_pd(x, m); }
    static Vec max(Vec x, Vec m) { return _mm_max_pd(x, m); }
    static void store(double* p, Vec v) { _mm_storeu_pd(p, v); }
};

// Folds the lanes of vmin into mn and those of vmax into mx.
template <typename T>
inline void foldLanes(typename Lanes<T>::Vec vmin, typename Lanes<T>::Vec vmax, T& mn, T& mx)
{
    using L = Lanes<T>;
    T lo[L::width];
    T hi[L::width];
    L::store(lo, vmin);
    L::store(hi, vmax);
    for (int k = 0; k < L::width; ++k) {
        mn = lo[k] < mn ? lo[k] : mn;
        mx = hi[k] > mx ? hi[k] : mx;
    }
}

// Folds v[0..n) into mn (withMin) and mx (withMax).
template <typename T, bool withMin, bool withMax> inline void fold(const T* v, int n, T& mn, T& mx)
{
    using L = Lanes<T>;
    constexpr int w = L::width;
    int i = 0;
    if (n >= 2 * w) {
        typename L::Vec vmin = L::splat(mn);
        typename L::Vec vmax = L::splat(mx);
        for (; i + w <= n; i += w) {
            const typename L::Vec a = L::load(v + i);
            if (withMin)
                vmin = L::min(a, vmin);
            if (withMax)
                vmax = L::max(a, vmax);
        }
        foldLanes<T>(vmin, vmax, mn, mx);
    }
    for (; i < n; ++i) {
        if (withMin)
            mn = v[i] < mn ? v[i] : mn;
        if (withMax)
            mx = v[i] > mx ? v[i] : mx;
    }
}

// Running minimum and maximum in vector lanes and scalars, all numbers
// from the start, so NaN elements never enter; reduced once by finish().
template <typename T> struct Accumulator {
    using L = Lanes<T>;
    typename L::Vec vmin;
    typename L::Vec vmax;
    T mn;
    T mx;

    Accumulator(T mn, T mx) : vmin(L::splat(mn)), vmax(L::splat(mx)), mn(mn), mx(mx) {}
    void both(const T* v, int n)
    {
        int i = 0;
        for (; i + L::width <= n; i += L::width) {
            const typename L::Vec a = L::load(v + i);
            vmin = L::min(a, vmin);
            vmax = L::max(a, vmax);
        }
        for (; i < n; ++i) {
            mn = v[i] < mn ? v[i] : mn;
            mx = v[i] > mx ? v[i] : mx;
        }
    }
    void minOnly(const T* v, int n)
    {
        int i = 0;
        for (; i + L::width <= n; i += L::width)
            vmin = L::min(L::load(v + i), vmin);
        for (; i < n; ++i)
            mn = v[i] < mn ? v[i] : mn;
    }
    void maxOnly(const T* v, int n)
    {
        int i = 0;
        for (; i + L::width <= n; i += L::width)
            vmax = L::max(L::load(v + i), vmax);
        for (; i < n; ++i)
            mx = v[i] > mx ? v[i] : mx;
    }
    void finish(T& outMin, T& outMax) const
    {
        T a = mn;
        T b = mx;
        foldLanes<T>(vmin, vmax, a, b);
        outMin = a;
        outMax = b;
    }
};

template <typename T> inline void foldMinMax(const T* v, int n, T& mn, T& mx)
{
    fold<T, true, true>(v, n, mn, mx);
}

} // namespace qcpsummary

template <typename T> class QCPMinMaxSummary {
public:
    static constexpr int C_Block = 64;
    static constexpr int C_Fan = 16;

    QCPMinMaxSummary(const T* values, int n);
    // The same, in the vectors of recycled (a summary of as many values,
    // which is left empty): no allocation and no fresh pages.
    QCPMinMaxSummary(const T* values, int n, QCPMinMaxSummary&& recycled);

    // Folds the minimum and maximum of the numbers among values[lo..hi)
    // into mn and mx, which are numbers; values are the ones summarised.
    void fold(const T* values, int lo, int hi, T& mn, T& mx) const
    {
        // Values up to the first whole block and after the last, then the
        // entries of each level in the same way, up to the widest level
        // with a whole entry inside; one vector accumulator of each kind,
        // reduced once.
        qcpsummary::Accumulator<T> acc(mn, mx);
        if (hi - lo < 2 * C_Block) {
            acc.both(values + lo, hi - lo);
            acc.finish(mn, mx);
            return;
        }
        const int wholeFrom = (lo + C_Block - 1) / C_Block;
        const int wholeTo = hi / C_Block;
        int a = wholeFrom;
        int b = wholeTo;
        for (size_t level = 0;; ++level) {
            Level const& l = m_levels[level];
            // b never exceeds this level's count: hi never exceeded the count below.
            if (level + 1 == m_levels.size() || b - a < 2 * C_Fan) {
                acc.minOnly(l.min.data() + a, b - a);
                acc.maxOnly(l.max.data() + a, b - a);
                acc.finish(mn, mx);
                break;
            }
            const int na = (a + C_Fan - 1) / C_Fan;
            const int nb = b / C_Fan;
            acc.minOnly(l.min.data() + a, na * C_Fan - a);
            acc.maxOnly(l.max.data() + a, na * C_Fan - a);
            acc.minOnly(l.min.data() + nb * C_Fan, b - nb * C_Fan);
            acc.maxOnly(l.max.data() + nb * C_Fan, b - nb * C_Fan);
            a = na;
            b = nb;
        }
        // The partial blocks at both ends, from the values only where the
        // entry of their whole block reaches beyond the extremes so far: in
        // a long store each is a block of memory that is not in any cache.
        Level const& first = m_levels.front();
        const auto beyond = [&](int block) {
            return block >= static_cast<int>(first.min.size()) || first.min[size_t(block)] < mn ||
                   first.max[size_t(block)] > mx;
        };
        const bool head = lo < wholeFrom * C_Block && beyond(wholeFrom - 1);
        const bool tail = wholeTo * C_Block < hi && beyond(wholeTo);
        if (head || tail) {
            qcpsummary::Accumulator<T> edges(mn, mx);
            if (head)
                edges.both(values + lo, wholeFrom * C_Block - lo);
            if (tail)
                edges.both(values + wholeTo * C_Block, hi - wholeTo * C_Block);
            edges.finish(mn, mx);
        }
    }
    // Whether any summarised value is NaN.
    bool hasNaN() const { return m_hasNaN; }

    // Asks the memory for what a fold ending or starting at index at reads:
    // the values of the block there and the first-level entries around it.
    // Pixels lie far apart in a long store, so each pixel's edge would
    // otherwise wait for memory.
    void prefetch(const T* values, long long at) const
    {
        if (at < 0 || at >= m_size)
            return;
        constexpr int C_Line = 64 / sizeof(T);
        const long long block = at / C_Block;
        const long long end = std::min<long long>(m_size, (block + 1) * C_Block);
        for (long long i = block * C_Block; i < end; i += C_Line)
            __builtin_prefetch(values + i);
        // The entries of the first two levels there (a fold reads the
        // partial fans at both of its ends).
        long long entry = block;
        for (size_t level = 0; level < 2 && level < m_levels.size(); ++level, entry /= C_Fan) {
            Level const& l = m_levels[level];
            if (entry >= static_cast<long long>(l.min.size()))
                break;
            __builtin_prefetch(l.min.data() + entry);
            __builtin_prefetch(l.max.data() + entry);
        }
    }
    long long bytes() const;
    int size() const { return m_size; }

private:
    struct Level {
        std::vector<T> min;
        std::vector<T> max;
    };

    void build(const T* values, std::vector<Level> storage);

    std::vector<Level> m_levels;
    int m_size = 0;
    bool m_hasNaN = false;
};

template <typename T> class QCPSummaryHolder {
public:
    using Summary = QCPMinMaxSummary<T>;
    // Stores shorter than this are read directly: their plain pass is short.
    static constexpr int C_MinimumSize = 1 << 15;

    QCPSummaryHolder() : m_shared(std::make_shared<Shared>()) {}
    // A copied store builds its own.
    QCPSummaryHolder(QCPSummaryHolder const&) : m_shared(std::make_shared<Shared>()) {}
    QCPSummaryHolder& operator=(QCPSummaryHolder const&)
    {
        clear();
        return *this;
    }

    // Drops the summary at once and, when enabled and values are long
    // enough, starts building theirs on the global thread pool.
    void rebuild(QVector<T> const& values);
    void clear();
    // The summary of exactly these values once it is published, else null.
    std::shared_ptr<const Summary> ready(QVector<T> const& values) const;
    // Blocks until the summary of the values last given is published, or
    // returns at once when none is being built (tests and benchmarks).
    void wait() const;
    // Off drops the summary and builds none until switched on again.
    void setEnabled(bool on, QVector<T> const& values);
    bool isEnabled() const { return m_enabled; }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable published;
        unsigned long long generation = 0;
        bool building = false;
        std::shared_ptr<Summary> summary;
        const T* data = nullptr;
        int size = 0;
    };
    std::shared_ptr<Shared> m_shared;
    bool m_enabled = true;
};

extern template class QCPMinMaxSummary<float>;
extern template class QCPMinMaxSummary<double>;
extern template class QCPSummaryHolder<float>;
extern template class QCPSummaryHolder<double>;
