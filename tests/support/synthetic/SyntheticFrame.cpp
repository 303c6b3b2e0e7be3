/*
 * Turns the description of a simulated fibre into the records of one measurement.
 * makeSyntheticFrame() computes a clean power for each point, splits it into random S and P
 * samples, overwrites the spike points, applies the window if asked for, and only then narrows to
 * float and fills the records. The step and index helpers serve both the generator and callers
 * that predict its output. The random state is local and seeded from the fibre, so equal fibres
 * give equal frames.
 */
#include "SyntheticFrame.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace zeftest {

namespace {

const double C_TwoPi = 6.283185307179586476925286766559;

int displayEnd(SyntheticFibre const& fibre)
{
    return fibre.displayEndIndex < 0 ? fibre.n : fibre.displayEndIndex;
}

// Memory from FFTW's allocators must go back through fftw_free(); the default delete of unique_ptr
// would be undefined behaviour here.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

// Weights the real record behind the half spectra with the window, divided
// by the correction: the inverse of the trace's window removal, done in
// double precision with the same transform conventions (backward unscaled,
// forward scaled by 1/N, the Nyquist point taken as 0 and dropped).
void applyWindow(SyntheticFibre const& fibre, std::vector<double>& re, std::vector<double>& im)
{
    // A real record of N samples has n + 1 half-spectrum points: for n = 4, N is 8 and point 4 is
    // Nyquist. The caller must ensure n > 0.
    const int n = fibre.n;
    const int N = 2 * n;
    std::unique_ptr<fftw_complex, FftwFree> spectrum(fftw_alloc_complex(size_t(n) + 1));
    std::unique_ptr<double, FftwFree> record(fftw_alloc_real(size_t(N)));
    // The planner is not thread-safe; tests build frames on one thread.
    fftw_plan back = fftw_plan_dft_c2r_1d(N, spectrum.get(), record.get(), FFTW_ESTIMATE);
    fftw_plan fwd = fftw_plan_dft_r2c_1d(N, record.get(), spectrum.get(), FFTW_ESTIMATE);

    std::vector<double> table(size_t(N), 0.0);
    const double a0 = fibre.hammingA0;
    // Dividing by N - 1 makes the window symmetric. With a0 and correction both 0.54 the ends
    // weigh 0.08 / 0.54 = 0.148 and the middle about 1 / 0.54 = 1.85, while the mean stays near 1.
    for (int i = 0; i < N; ++i)
        table[size_t(i)] =
            (a0 - (1.0 - a0) * std::cos(C_TwoPi * i / double(N - 1))) / fibre.hammingCorrection;

    fftw_complex* x = spectrum.get();
    for (int k = 0; k < n; ++k) {
        x[k][0] = re[size_t(k)];
        // Point 0 of a real record's spectrum is real, so an imaginary part given there is lost.
        x[k][1] = k == 0 ? 0.0 : im[size_t(k)];
    }
    x[n][0] = 0.0;
    x[n][1] = 0.0;
    fftw_execute(back);
    double* r = record.get();
    for (int i = 0; i < N; ++i)
        r[i] *= table[size_t(i)];
    fftw_execute(fwd);
    for (int k = 0; k < n; ++k) {
        // Neither FFTW direction scales, so the round trip multiplies by N, which is undone here.
        re[size_t(k)] = x[k][0] / N;
        im[size_t(k)] = x[k][1] / N;
    }
    fftw_destroy_plan(back);
    fftw_destroy_plan(fwd);
}

} // namespace

double syntheticStep_ns(SyntheticFibre const& fibre)
{
    // Rounding to 1e-8 ns gives 0.00020833 for 4800 GHz. Over 65536 points that differs from the
    // unrounded step by about one point, so index arithmetic must use this value.
    return std::round(1.0 / double(fibre.scanRange_GHz) * 1e8) / 1e8;
}

int syntheticFrontPanel(SyntheticFibre const& fibre)
{
    return fibre.displayStartIndex + fibre.beforeFrontPanel_pts;
}

int syntheticIndex(SyntheticFibre const& fibre, double position_ns)
{
    // Not clamped: a negative position lands before the front panel and a large one beyond n, so
    // callers check the range. With the defaults, 0.01 ns is 50 steps past point 100, giving 150.
    return syntheticFrontPanel(fibre) + int(std::lround(position_ns / syntheticStep_ns(fibre)));
}

double syntheticPower(SyntheticFibre const& fibre, int index)
{
    for (SyntheticSpike const& s : fibre.spikes) {
        if (syntheticIndex(fibre, s.position_ns) == index)
            return std::pow(10.0, s.strength_dB / 10.0);
    }
    const int fp = syntheticFrontPanel(fibre);
    const double delay = (index - fp) * syntheticStep_ns(fibre);
    if (index < fp || delay >= fibre.fibreEnd_ns)
        return std::pow(10.0, fibre.noiseFloor_dB / 10.0);
    double level = fibre.backscatter_dB;
    for (SyntheticLoss const& l : fibre.losses) {
        // The loss point itself keeps the old level. Losses add up in dB, whatever their order in
        // the list.
        if (index > syntheticIndex(fibre, l.position_ns))
            level -= l.loss_dB;
    }
    return std::pow(10.0, level / 10.0);
}

SyntheticFrame makeSyntheticFrame(SyntheticFibre const& fibre)
{
    const int n = std::max(fibre.n, 0);
    const double f = std::min(std::max(fibre.sFraction, 0.0), 1.0);

    // Clean power per point, built in one pass (the spikes last).
    std::vector<double> power(static_cast<size_t>(n));
    {
        const int fp = syntheticFrontPanel(fibre);
        const double step = syntheticStep_ns(fibre);
        // Same rule as syntheticPower() without the spikes; the two must stay in step. Loss
        // indices are worked out once, in the order of fibre.losses, so that i addresses both
        // lists.
        std::vector<int> lossAt;
        for (SyntheticLoss const& l : fibre.losses)
            lossAt.push_back(syntheticIndex(fibre, l.position_ns));
        const double floor = std::pow(10.0, fibre.noiseFloor_dB / 10.0);
        for (int k = 0; k < n; ++k) {
            const double delay = (k - fp) * step;
            if (k < fp || delay >= fibre.fibreEnd_ns) {
                power[size_t(k)] = floor;
                continue;
            }
            double level = fibre.backscatter_dB;
            for (size_t i = 0; i < lossAt.size(); ++i) {
                if (k > lossAt[i])
                    level -= fibre.losses[int(i)].loss_dB;
            }
            power[size_t(k)] = std::pow(10.0, level / 10.0);
        }
    }

    std::mt19937 rng(fibre.seed);
    std::uniform_real_distribution<double> phase(0.0, C_TwoPi);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const size_t count = size_t(n);
    std::vector<double> sRe(count), sIm(count), pRe(count), pIm(count);
    // The draws per point come in a fixed order, spike points included, so adding a spike leaves
    // the other points' samples alone until the window is applied.
    for (int k = 0; k < n; ++k) {
        const double ps = f * power[size_t(k)];
        const double pp = (1.0 - f) * power[size_t(k)];
        if (fibre.noiseLike) {
            // Real and imaginary part each get half the variance: at -90 dB with an even split, ps
            // is 5e-10 and each part has variance 2.5e-10.
            const double as = std::sqrt(ps / 2.0);
            const double ap = std::sqrt(pp / 2.0);
            sRe[size_t(k)] = as * gauss(rng);
            sIm[size_t(k)] = as * gauss(rng);
            pRe[size_t(k)] = ap * gauss(rng);
            pIm[size_t(k)] = ap * gauss(rng);
        } else {
            const double ts = phase(rng);
            const double tp = phase(rng);
            sRe[size_t(k)] = std::sqrt(ps) * std::cos(ts);
            sIm[size_t(k)] = std::sqrt(ps) * std::sin(ts);
            pRe[size_t(k)] = std::sqrt(pp) * std::cos(tp);
            pIm[size_t(k)] = std::sqrt(pp) * std::sin(tp);
        }
    }
    for (SyntheticSpike const& s : fibre.spikes) {
        const int k = syntheticIndex(fibre, s.position_ns);
        if (k < 0 || k >= n)
            continue;
        const double p = std::pow(10.0, s.strength_dB / 10.0);
        sRe[size_t(k)] = std::sqrt(f * p);
        sIm[size_t(k)] = 0.0;
        pRe[size_t(k)] = std::sqrt((1.0 - f) * p);
        pIm[size_t(k)] = 0.0;
    }

    // An empty frame has no transform to plan. S and P are weighted as separate records, still in
    // double precision.
    if (fibre.windowApplied && n > 0) {
        applyWindow(fibre, sRe, sIm);
        applyWindow(fibre, pRe, pIm);
    }

    FloatVector s(2 * n), p(2 * n);
    for (int k = 0; k < n; ++k) {
        s[2 * k] = float(sRe[size_t(k)]);
        s[2 * k + 1] = float(sIm[size_t(k)]);
        p[2 * k] = float(pRe[size_t(k)]);
        p[2 * k + 1] = float(pIm[size_t(k)]);
    }

    SyntheticFrame frame;
    frame.spData = ITYPE_spData(fibre.n, s, p);

    const int ps = fibre.procStartIndex;
    const double step = syntheticStep_ns(fibre);
    // Indices move from stored points to the record's numbering: display start 50, 20 points
    // before the panel and processing start 100 give a front panel at 170. The negative product is
    // the delay of the display start, -0.02 ns with the defaults.
    frame.ofdrData = ITYPE_OfdrData(
        fibre.timestamp, syntheticFrontPanel(fibre) + ps, fibre.scanRange_GHz,
        fibre.internalScatterCorrectionFactor, fibre.linearTransmissionCorrectionFactor,
        fibre.transmissionCorrection, fibre.groupIndex, fibre.transmissionCorrectionReflIL,
        fibre.transmissionCorrectionTransIL, float(step), float(-fibre.beforeFrontPanel_pts * step),
        fibre.displayStartIndex + ps, displayEnd(fibre) + ps, fibre.beforeFrontPanel_pts, ps, fibre.gain,
        fibre.gainUsedForScatterCorrection, fibre.gainUsedForTransmissionCorrection, fibre.acquisitionMode_ns,
        fibre.centerFrequency_GHz, fibre.windowApplied, fibre.hammingA0, fibre.hammingCorrection);
    // NaN compares unequal even to itself, hence isnan().
    const float settingsGroupIndex =
        std::isnan(fibre.settingsGroupIndex) ? fibre.groupIndex : fibre.settingsGroupIndex;
    frame.settings = ITYPE_MeasurementSettings(fibre.acquisitionMode_ns, fibre.acquisitionMode_ns,
                                               fibre.focusLength_ns, settingsGroupIndex,
                                               fibre.acquisitionType, fibre.timestamp, fibre.fromInstrument);
    return frame;
}

// Works on its own copy. The changed scan range also changes the step, so a spike at 0.01 ns moves
// from 50 to 48 points past the front panel.
SyntheticFibre withDistinctRecordValues(SyntheticFibre fibre)
{
    fibre.internalScatterCorrectionFactor = 1.25f;
    fibre.linearTransmissionCorrectionFactor = 0.8f;
    fibre.transmissionCorrection = 1.1f;
    fibre.transmissionCorrectionReflIL = 0.7f;
    fibre.transmissionCorrectionTransIL = 0.4f;
    fibre.gain = ITYPE_GainSettings(101, 102, 103, 104, true, true);
    fibre.gainUsedForScatterCorrection = ITYPE_GainSettings(111, 112, 113, 114, false, true);
    fibre.gainUsedForTransmissionCorrection = ITYPE_GainSettings(121, 122, 123, 124, true, true);
    fibre.hammingA0 = 0.56;
    fibre.hammingCorrection = 0.51;
    fibre.scanRange_GHz = 4800.0f;
    fibre.centerFrequency_GHz = 193500.0f;
    fibre.focusLength_ns = 3.25f;
    fibre.groupIndex = 1.4701f;
    fibre.settingsGroupIndex = 1.4675f;
    return fibre;
}

ITYPE_MeasurementFrame SyntheticFrame::frame(int portIndex, int sequence) const
{
    return ITYPE_MeasurementFrame(portIndex, sequence, true, spData, settings, ofdrData);
}

} // namespace zeftest
