/*
 * Reduces a run of values to its minimum and maximum with one template for float and double: the
 * first value seeds both, vector lanes take the bulk of a long run, and a scalar loop finishes.
 */
#include "QCPLineSampler.h"

namespace {

template <typename T> void laneMinMax(const T* v, int n, double& minValue, double& maxValue)
{
    T mn = v[0];
    T mx = v[0];
    // A NaN seed would lose no comparison, so no later value could replace it.
    if (std::isnan(mn)) {
        minValue = maxValue = static_cast<double>(mn);
        return;
    }
    int i = 1;
    using Lanes = qcpsummary::Lanes<T>;
    constexpr int w = Lanes::width;
    // With 8 lanes and n = 40, two rounds cover indices 1 to 32 and the scalar loop the last 7.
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
        qcpsummary::foldLanes<T>(Lanes::min(min0, min1), Lanes::max(max0, max1), mn, mx);
    }
    for (; i < n; ++i) {
        const T x = v[i];
        // A NaN x fails both comparisons and changes nothing: 3, NaN, 1 gives 1 and 3.
        mn = x < mn ? x : mn;
        mx = x > mx ? x : mx;
    }
    minValue = static_cast<double>(mn);
    maxValue = static_cast<double>(mx);
}

} // namespace

void QCPLineSampler::minMax(const float* v, int n, double& minValue, double& maxValue)
{
    laneMinMax(v, n, minValue, maxValue);
}

void QCPLineSampler::minMax(const double* v, int n, double& minValue, double& maxValue)
{
    laneMinMax(v, n, minValue, maxValue);
}
