// Spectral data and group delay at the default cursor width (0.5 m, 24486
// points at 5000 GHz) from an unaligned window start, warm (window removal
// done, plans and buffers built), in the order a processing pass calls them:
// the spectral data, then the group delay query, which computes the
// spectral data again and then the group delay. Baseline: four bare FFTW
// complex transforms of the same length timed in the same run.

#include "BenchTiming.h"
#include "OfdrCalculation.h"
#include "StringCodes.h"
#include "UnitConversion.h"

#include <fftw3.h>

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
        m_hammingWindowApplied = true;
        m_scanRange_GHz = 5000.0f;
        calculateXinc_ns();
    }
    void display(int n)
    {
        m_displayStartIndex = 0;
        m_displayEndIndex = n;
        m_frontPanelIndex = 1000;
    }
    double xInc() const { return m_xInc_ns; }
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

    // Fastest of C_Reps runs of C_Inner calls, interleaved; per call below.
    double seq = 1e300, spectral = 1e300, gdOnly = 1e300;
    for (int r = 0; r < C_Reps; ++r) {
        zefbench::keepFastest(seq, [&] {
            for (int k = 0; k < C_Inner; ++k)
                sequence();
        });
        zefbench::keepFastest(spectral, [&] {
            for (int k = 0; k < C_Inner; ++k) {
                power.resize(0);
                wavelength.resize(0);
                t.getSpectralData(pos, width_ns, power, wavelength);
            }
        });
        zefbench::keepFastest(gdOnly, [&] {
            for (int k = 0; k < C_Inner; ++k)
                t.computeGroupDelay(pos, width_ns, groupDelay); // reuses the transforms
        });
    }
    seq /= C_Inner;
    spectral /= C_Inner;
    gdOnly /= C_Inner;

    // Baseline: four complex backward transforms of L on FFTW's aligned arrays.
    fftwf_complex* in = fftwf_alloc_complex(L);
    fftwf_complex* out = fftwf_alloc_complex(L);
    std::memcpy(in, s.constData() + 2 * 299001, sizeof(fftwf_complex) * size_t(L));
    fftwf_plan plan = fftwf_plan_dft_1d(L, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    const double bare = zefbench::minimumMs(C_Reps,
                                            [&] {
                                                for (int k = 0; k < C_Inner; ++k)
                                                    for (int f = 0; f < 4; ++f)
                                                        fftwf_execute(plan);
                                            }) /
                        C_Inner;

    std::printf("window length L = %d, window start odd (unaligned)\n", L);
    std::printf("bare FFTW 4 x complex backward of L (baseline):  %8.3f ms\n", bare);
    std::printf("spectral data + group delay query (sequence):    %8.3f ms  ratio %.2f (target <= 3)\n", seq,
                seq / bare);
    std::printf("  spectral data alone:                           %8.3f ms  ratio %.2f\n", spectral,
                spectral / bare);
    std::printf("  group delay from cached transforms:            %8.3f ms  ratio %.2f\n", gdOnly,
                gdOnly / bare);
    std::printf("(minimum of %d repetitions of %d calls each)\n", C_Reps, C_Inner);

    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return power.size() == L && groupDelay.size() == L ? 0 : 1;
}
