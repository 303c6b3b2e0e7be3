// The 512-tap Gaussian FIR over 1M floats, and log10 over the same, against
// one bare FFTW complex transform of 1M points, planned as the program plans
// (FFTW_ESTIMATE) and with FFTW_MEASURE, all timed interleaved in one run.

#include "BenchFft.h"
#include "BenchTiming.h"
#include "VectorKernels.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

const int C_Reps = 9;

} // namespace

int main()
{
    const int n = 1 << 20;
    const int taps = 512;

    // The fixed seed gives the same input on each run, and the range stays above zero so that
    // log10 is finite, about -12 to -9.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(1e-12f, 1e-9f);
    auto in = make_unique_ipp<Ipp32f>(n);
    auto out = make_unique_ipp<Ipp32f>(n);
    for (int i = 0; i < n; ++i)
        in[i] = u(rng);

    // Sigma is 64, an eighth of the taps, so the factor is 1 / (64 * sqrt(2 pi)), about 0.00623 at
    // the centre tap 256, and the taps sum to nearly 1. Tap 0 lies four sigma out, at exp(-8) of
    // the peak.
    std::vector<float> k(taps);
    for (int i = 0; i < taps; ++i)
        k[i] = float(8.0 / (taps * 2.5066282746310002) *
                     std::exp(-double((i - 256) * (i - 256)) / (2.0 * 64 * 64)));
    // Both sizes are in bytes, hence the Ipp8u buffers; s only points into spec, which must
    // outlive each fir() call.
    int specSize = 0, bufSize = 0;
    ippsFIRSRGetSize(taps, &specSize, &bufSize);
    auto spec = make_unique_ipp<Ipp8u>(specSize);
    auto buf = make_unique_ipp<Ipp8u>(bufSize);
    auto* s = reinterpret_cast<IppsFIRSpec_32f*>(spec.get());
    ippsFIRSRInit_32f(k.data(), taps, s);

    zefbench::ComplexFft estimated(n, FFTW_BACKWARD, FFTW_ESTIMATE);
    zefbench::ComplexFft measured(n, FFTW_BACKWARD, FFTW_MEASURE);

    // Null delay lines start each call from zero history and save none, so repetitions do
    // identical work.
    auto fir = [&] { ippsFIRSR_32f(in.get(), out.get(), n, s, nullptr, nullptr, buf.get()); };
    auto lg = [&] { ippsLog10_32f(in.get(), out.get(), n); };
    // One untimed run each, so that first-touch page faults stay out of the timings.
    fir();
    lg();
    estimated.run();
    measured.run();
    const std::vector<zefbench::Stats> t =
        zefbench::interleave(C_Reps, {[&] { estimated.run(); }, [&] { measured.run(); }, fir, lg});
    // Results follow the order of the list above: 2 is the FIR, 3 is log10.
    const zefbench::Stats& fftE = t[0];
    const zefbench::Stats& fftM = t[1];

    std::printf("kernel clone: %s\n", ippKernelVariant());
    zefbench::printLegend(C_Reps);
    std::printf(
        "baseline: bare FFTW complex transform of 2^20, %s plan: %.2f / %.2f ms; %s plan: %.2f / %.2f ms\n",
        estimated.flag(), fftE.minimum, fftE.median, measured.flag(), fftM.minimum, fftM.median);
    const zefbench::Comparison firE{fftE, t[2]}, firM{fftM, t[2]}, lgE{fftE, t[3]}, lgM{fftM, t[3]};
    zefbench::printComparison("FIR 512 taps over 2^20 floats, FFTW_ESTIMATE", firE);
    zefbench::printComparison("FIR 512 taps over 2^20 floats, FFTW_MEASURE", firM);
    zefbench::printComparison("log10 over 2^20 floats, FFTW_ESTIMATE", lgE);
    zefbench::printComparison("log10 over 2^20 floats, FFTW_MEASURE", lgM);
    // Only this ratio is held to limits.
    zefbench::report("fir_512taps_2e20_vs_fft_estimate", firE.ratio(), 3, 5);
    zefbench::report("fir_512taps_2e20_vs_fft_measure", firM.ratio());
    zefbench::report("log10_2e20_vs_fft_estimate", lgE.ratio());
    zefbench::report("log10_2e20_vs_fft_measure", lgM.ratio());
    // Above 1 means the measured plan ran faster.
    zefbench::report("fft_2e20_estimate_vs_measure", fftE.median / fftM.median);
    return zefbench::benchExitCode();
}
