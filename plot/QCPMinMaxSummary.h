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

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

template <typename T> class QCPMinMaxSummary {
public:
    static constexpr int C_Block = 64;
    static constexpr int C_Fan = 16;

    QCPMinMaxSummary(const T* values, int n);

    // Folds the minimum and maximum of the numbers among values[lo..hi)
    // into mn and mx, which are numbers; values are the ones summarised.
    void fold(const T* values, int lo, int hi, T& mn, T& mx) const;
    long long bytes() const;

private:
    struct Level {
        std::vector<T> min;
        std::vector<T> max;
    };
    // Entries (values for level -1) of level [lo, hi) folded in, through
    // the levels above where whole entries of them lie within.
    void foldLevel(const T* values, int level, int lo, int hi, T& mn, T& mx) const;

    std::vector<Level> m_levels;
};

// Fold kernels shared with the sampler: NaN elements change nothing, mn and mx are numbers.
namespace qcpsummary {
void foldMinMax(const float* v, int n, float& mn, float& mx);
void foldMinMax(const double* v, int n, double& mn, double& mx);
void foldMin(const float* v, int n, float& mn);
void foldMin(const double* v, int n, double& mn);
void foldMax(const float* v, int n, float& mx);
void foldMax(const double* v, int n, double& mx);
} // namespace qcpsummary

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
        std::shared_ptr<const Summary> summary;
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
