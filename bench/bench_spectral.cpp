// Spectral data and group delay at the default cursor width (0.5 m, 24486
// points at 5000 GHz) from an unaligned window start, warm (window removal
// done, plans and buffers built), in the order a processing pass calls them:
// the spectral data, then the group delay query, which computes the
// spectral data again and then the group delay (both reusing the first
// call's transforms), each sequence as for a new frame. Baselines, timed interleaved
// in the same run: the two bare FFTW complex transforms of the same length
// that the result needs (the S and P windows), and four as before, planned
// as the program plans (FFTW_ESTIMATE) and with FFTW_MEASURE.

#include "BenchFft.h"
#include "BenchTiming.h"
#include "OfdrCalculation.h"
#include "StringCodes.h"
#include "UnitConversion.h"

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

const int C_Reps = 9;
const int C_Inner = 10;

class Trace : public OfdrCalculation {
public:
    Trace()
    {
        m_acquisition.hammingWindowApplied = true;
        m_acquisition.scanRange_GHz = 5000.0f;
        calculateXinc_ns();
    }
    void display(int n)
    {
        m_acquisition.displayStartIndex = 0;
        m_acquisition.displayEndIndex = n;
        m_acquisition.frontPanelIndex = 1000;
    }
    double xInc() const { return m_acquisition.xInc_ns; }
    // As after a new frame: the transforms held are no longer of it.
    void forgetTransforms() { m_spectralKeyValid = false; }
    int fftSize() const { return m_spectralFftSize; }
};

} // namespace

int main()
{
    const int n = 1 << 20;
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 1e-6f);
    QVector<float> s(2 * n), p(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        s[i] = g(rng);
        p[i] = g(rng);
    }
    s[2 * 300000] = 1e-3f; // a reflection inside the window

    Trace t;
    t.setSPData(n, s, p);
    t.display(n);

    const double width_ns = 0.5 / UnitConversion().unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    // Window start 299001 (odd: the input is not 64-byte aligned).
    const double pos = (299001 - 1000 + 0.25) * t.xInc() + width_ns * 0.5;

    QVector<float> power, wavelength, scratch, groupDelay;
    auto sequence = [&] {
        t.forgetTransforms();
        power.resize(0);
        wavelength.resize(0);
        scratch.resize(0);
        t.getSpectralData(pos, width_ns, power, wavelength);
        wavelength.resize(0);
        t.getSpectralData(pos, width_ns, scratch, wavelength);
        t.computeGroupDelay(pos, width_ns, groupDelay);
    };
    sequence(); // warm: window removal, buffers, plans
    const int L = t.fftSize();

    // The yardsticks after the trace's plans.
    zefbench::ComplexFft estimated(L, FFTW_BACKWARD, FFTW_ESTIMATE);
    zefbench::ComplexFft measured(L, FFTW_BACKWARD, FFTW_MEASURE);
    std::memcpy(estimated.in(), s.constData() + 2 * 299001, sizeof(fftwf_complex) * size_t(L));
    std::memcpy(measured.in(), s.constData() + 2 * 299001, sizeof(fftwf_complex) * size_t(L));

    // C_Inner calls per repetition; per call below.
    auto inner = [](auto&& call) {
        return [call] {
            for (int k = 0; k < C_Inner; ++k)
                call();
        };
    };
    std::vector<zefbench::Stats> ms = zefbench::interleave(
        C_Reps, {inner([&] { estimated.run(); }), inner([&] { measured.run(); }), inner(sequence), inner([&] {
                     t.forgetTransforms();
                     power.resize(0);
                     wavelength.resize(0);
                     t.getSpectralData(pos, width_ns, power, wavelength);
                 }),
                 // Reuses the transforms just made.
                 inner([&] { t.computeGroupDelay(pos, width_ns, groupDelay); })});
    for (zefbench::Stats& x : ms)
        x = x.scaled(1.0 / C_Inner);
    const zefbench::Stats twoE = ms[0].scaled(2), twoM = ms[1].scaled(2), fourE = ms[0].scaled(4);
    const zefbench::Comparison seqTwoE{twoE, ms[2]}, seqTwoM{twoM, ms[2]}, seqFourE{fourE, ms[2]},
        spectralTwoE{twoE, ms[3]}, gdTwoE{twoE, ms[4]};

    std::printf("window length L = %d, window start odd (unaligned)\n", L);
    std::printf("(times: minimum / median of %d interleaved repetitions of %d calls, per call; ratios of the "
                "medians)\n",
                C_Reps, C_Inner);
    std::printf(
        "baseline: bare FFTW complex backward of L, %s plan: %.4f / %.4f ms; %s plan: %.4f / %.4f ms\n",
        estimated.flag(), ms[0].minimum, ms[0].median, measured.flag(), ms[1].minimum, ms[1].median);
    zefbench::printComparison("sequence vs the 2 transforms, FFTW_ESTIMATE", seqTwoE);
    zefbench::printComparison("sequence vs the 2 transforms, FFTW_MEASURE", seqTwoM);
    zefbench::printComparison("sequence vs 4 transforms, FFTW_ESTIMATE", seqFourE);
    zefbench::printComparison("spectral data alone vs 2, FFTW_ESTIMATE", spectralTwoE);
    zefbench::printComparison("group delay, cached, vs 2, FFTW_ESTIMATE", gdTwoE);
    zefbench::report("spectral_sequence_vs_2fft_estimate", seqTwoE.ratio(), 1.5, 2.5);
    zefbench::report("spectral_sequence_vs_2fft_measure", seqTwoM.ratio());
    zefbench::report("spectral_sequence_vs_4fft_estimate", seqFourE.ratio(), 3);
    zefbench::report("spectral_data_vs_2fft_estimate", spectralTwoE.ratio());
    zefbench::report("spectral_groupdelay_cached_vs_2fft_estimate", gdTwoE.ratio());
    zefbench::report("fft_L_estimate_vs_measure", ms[0].median / ms[1].median);

    if (power.size() != L || groupDelay.size() != L) {
        std::fprintf(stderr, "bench_spectral: results of the wrong length\n");
        return 1;
    }
    return zefbench::benchExitCode();
}
