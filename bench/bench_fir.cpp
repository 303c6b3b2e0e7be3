// The 512-tap Gaussian FIR over 1M floats, and log10 over the same, against
// one bare FFTW complex transform of 1M points timed in the same run.

#include "BenchTiming.h"
#include "VectorKernels.h"

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

const int C_Reps = 7;

} // namespace

int main()
{
    const int n = 1 << 20;
    const int taps = 512;

    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(1e-12f, 1e-9f);
    auto in = make_unique_ipp<Ipp32f>(n);
    auto out = make_unique_ipp<Ipp32f>(n);
    for (int i = 0; i < n; ++i)
        in[i] = u(rng);

    std::vector<float> k(taps);
    for (int i = 0; i < taps; ++i)
        k[i] = float(8.0 / (taps * 2.5066282746310002) *
                     std::exp(-double((i - 256) * (i - 256)) / (2.0 * 64 * 64)));
    int specSize = 0, bufSize = 0;
    ippsFIRSRGetSize(taps, &specSize, &bufSize);
    auto spec = make_unique_ipp<Ipp8u>(specSize);
    auto buf = make_unique_ipp<Ipp8u>(bufSize);
    auto* s = reinterpret_cast<IppsFIRSpec_32f*>(spec.get());
    ippsFIRSRInit_32f(k.data(), taps, s);

    fftwf_complex* a = fftwf_alloc_complex(n);
    fftwf_complex* b = fftwf_alloc_complex(n);
    for (int i = 0; i < n; ++i) {
        a[i][0] = u(rng);
        a[i][1] = u(rng);
    }
    fftwf_plan plan = fftwf_plan_dft_1d(n, a, b, FFTW_BACKWARD, FFTW_ESTIMATE);

    // Warm both sides once, then interleave nothing: each side takes the
    // minimum of its repetitions.
    ippsFIRSR_32f(in.get(), out.get(), n, s, nullptr, nullptr, buf.get());
    fftwf_execute(plan);

    const double fft = zefbench::minimumMs(C_Reps, [&] { fftwf_execute_dft(plan, a, b); });
    const double fir = zefbench::minimumMs(
        C_Reps, [&] { ippsFIRSR_32f(in.get(), out.get(), n, s, nullptr, nullptr, buf.get()); });
    const double lg = zefbench::minimumMs(C_Reps, [&] { ippsLog10_32f(in.get(), out.get(), n); });

    std::printf("kernel clone: %s\n", ippKernelVariant());
    std::printf("bare FFTW complex 2^20 (baseline): %8.2f ms\n", fft);
    std::printf("FIR 512 taps over 2^20 floats:     %8.2f ms  ratio %.2f (target <= 3, must <= 5)\n", fir,
                fir / fft);
    std::printf("log10 over 2^20 floats:            %8.2f ms  ratio %.3f\n", lg, lg / fft);
    std::printf("(minimum of %d repetitions each)\n", C_Reps);

    fftwf_destroy_plan(plan);
    fftwf_free(a);
    fftwf_free(b);
    return fir / fft <= 5.0 ? 0 : 1;
}
