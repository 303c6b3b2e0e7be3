#include "QCPLineSampler.h"

#include <emmintrin.h>

// _mm_min_ps(x, m) is x < m ? x : m: a NaN x keeps m, exactly the running
// comparison, so lane-wise reductions give the sequential result.

void QCPLineSampler::minMax(const float* v, int n, double& minValue, double& maxValue)
{
    float mn = v[0];
    float mx = v[0];
    if (std::isnan(mn)) {
        minValue = maxValue = static_cast<double>(mn);
        return;
    }
    int i = 1;
    if (n - i >= 16) {
        __m128 min0 = _mm_set1_ps(mn);
        __m128 min1 = min0;
        __m128 max0 = min0;
        __m128 max1 = min0;
        for (; i + 8 <= n; i += 8) {
            const __m128 a = _mm_loadu_ps(v + i);
            const __m128 b = _mm_loadu_ps(v + i + 4);
            min0 = _mm_min_ps(a, min0);
            min1 = _mm_min_ps(b, min1);
            max0 = _mm_max_ps(a, max0);
            max1 = _mm_max_ps(b, max1);
        }
        alignas(16) float lo[4];
        alignas(16) float hi[4];
        _mm_store_ps(lo, _mm_min_ps(min0, min1));
        _mm_store_ps(hi, _mm_max_ps(max0, max1));
        for (int k = 0; k < 4; ++k) {
            mn = lo[k] < mn ? lo[k] : mn;
            mx = hi[k] > mx ? hi[k] : mx;
        }
    }
    for (; i < n; ++i) {
        const float x = v[i];
        mn = x < mn ? x : mn;
        mx = x > mx ? x : mx;
    }
    minValue = static_cast<double>(mn);
    maxValue = static_cast<double>(mx);
}

void QCPLineSampler::minMax(const double* v, int n, double& minValue, double& maxValue)
{
    double mn = v[0];
    double mx = v[0];
    if (std::isnan(mn)) {
        minValue = maxValue = mn;
        return;
    }
    int i = 1;
    if (n - i >= 16) {
        __m128d min0 = _mm_set1_pd(mn);
        __m128d min1 = min0;
        __m128d max0 = min0;
        __m128d max1 = min0;
        for (; i + 4 <= n; i += 4) {
            const __m128d a = _mm_loadu_pd(v + i);
            const __m128d b = _mm_loadu_pd(v + i + 2);
            min0 = _mm_min_pd(a, min0);
            min1 = _mm_min_pd(b, min1);
            max0 = _mm_max_pd(a, max0);
            max1 = _mm_max_pd(b, max1);
        }
        alignas(16) double lo[2];
        alignas(16) double hi[2];
        _mm_store_pd(lo, _mm_min_pd(min0, min1));
        _mm_store_pd(hi, _mm_max_pd(max0, max1));
        for (int k = 0; k < 2; ++k) {
            mn = lo[k] < mn ? lo[k] : mn;
            mx = hi[k] > mx ? hi[k] : mx;
        }
    }
    for (; i < n; ++i) {
        const double x = v[i];
        mn = x < mn ? x : mn;
        mx = x > mx ? x : mx;
    }
    minValue = mn;
    maxValue = mx;
}
