#include "QCPLineSampler.h"

#include <emmintrin.h>

namespace {

// _mm_min_ps(x, m) is x < m ? x : m: a NaN x keeps m, exactly the running
// comparison, so lane-wise reductions give the sequential result.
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

template <class Lanes, typename T> void laneMinMax(const T* v, int n, double& minValue, double& maxValue)
{
    T mn = v[0];
    T mx = v[0];
    if (std::isnan(mn)) {
        minValue = maxValue = static_cast<double>(mn);
        return;
    }
    int i = 1;
    constexpr int w = Lanes::width;
    if (n - i >= 4 * w) {
        // Two accumulators of each kind hide the instructions' latency.
        typename Lanes::Vec min0 = Lanes::splat(mn);
        typename Lanes::Vec min1 = min0;
        typename Lanes::Vec max0 = min0;
        typename Lanes::Vec max1 = min0;
        for (; i + 2 * w <= n; i += 2 * w) {
            const typename Lanes::Vec a = Lanes::load(v + i);
            const typename Lanes::Vec b = Lanes::load(v + i + w);
            min0 = Lanes::min(a, min0);
            min1 = Lanes::min(b, min1);
            max0 = Lanes::max(a, max0);
            max1 = Lanes::max(b, max1);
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
        mn = x < mn ? x : mn;
        mx = x > mx ? x : mx;
    }
    minValue = static_cast<double>(mn);
    maxValue = static_cast<double>(mx);
}

} // namespace

void QCPLineSampler::minMax(const float* v, int n, double& minValue, double& maxValue)
{
    laneMinMax<FloatLanes>(v, n, minValue, maxValue);
}

void QCPLineSampler::minMax(const double* v, int n, double& minValue, double& maxValue)
{
    laneMinMax<DoubleLanes>(v, n, minValue, maxValue);
}
