// Window removal of a 1M-point channel pair (records of 2M samples), warm
// (the second frame of the same length: plans and table built), against two
// bare FFTW real backward and two real forward transforms of 2M timed in the
// same run. The first frame's cost is shown separately.

#include "BenchTiming.h"
#include "OfdrCalculation.h"
#include "VectorKernels.h"

#include <fftw3.h>

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

const int C_Reps = 7;

class Frame : public OfdrCalculation {
public:
    Frame() { m_hammingWindowApplied = true; }
};

} // namespace

int main()
{
    const int n = 1 << 20;
    const int N = 2 * n;

    std::mt19937 rng(2);
    std::normal_distribution<float> g(0.0f, 1.0f);
    QVector<float> s(2 * n), p(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        s[i] = g(rng);
        p[i] = g(rng);
    }

    // First frame: buffers, table and plans are made here.
    Frame f;
    const double first = zefbench::elapsedMs([&] {
        f.setSPData(n, s, p);
        f.ensureUnwindowed();
    });

    double warm = 1e300;
    for (int r = 0; r < C_Reps; ++r) {
        f.setSPData(n, s, p); // the windowed pair becomes the only valid one
        zefbench::keepFastest(warm, [&] { f.ensureUnwindowed(); });
    }

    // Baseline: the four transforms alone, on FFTW's own aligned arrays.
    fftwf_complex* c = fftwf_alloc_complex(n + 1);
    fftwf_complex* cIn = fftwf_alloc_complex(n + 1);
    float* x = fftwf_alloc_real(N);
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(N, c, x, FFTW_ESTIMATE);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(N, x, c, FFTW_ESTIMATE);
    std::memcpy(cIn, s.constData(), sizeof(float) * 2 * n);
    cIn[n][0] = cIn[n][1] = 0.0f;
    double bare = 1e300;
    for (int r = 0; r < C_Reps; ++r) {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch) {
            // The backward transform consumes its input: refill it untimed.
            std::memcpy(c, cIn, sizeof(fftwf_complex) * (n + 1));
            sum += zefbench::elapsedMs([&] {
                fftwf_execute(backward);
                fftwf_execute(forward);
            });
        }
        bare = std::min(bare, sum);
    }

    std::printf("kernel clone: %s\n", ippKernelVariant());
    std::printf("bare FFTW 2 x (c2r + r2c) of 2^21 (baseline): %8.2f ms\n", bare);
    std::printf("window removal, warm frame of 2^20 points:    %8.2f ms  ratio %.2f (target <= 1.3)\n", warm,
                warm / bare);
    std::printf("window removal, first frame (incl. set-up):   %8.2f ms  ratio %.2f\n", first, first / bare);
    std::printf("(minimum of %d repetitions each)\n", C_Reps);

    fftwf_destroy_plan(backward);
    fftwf_destroy_plan(forward);
    fftwf_free(c);
    fftwf_free(cIn);
    fftwf_free(x);
    return 0;
}
