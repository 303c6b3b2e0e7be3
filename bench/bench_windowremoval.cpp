// Window removal of a 1M-point channel pair (records of 2M samples), warm
// (the second frame of the same length: plans and table built), against two
// bare FFTW real backward and two real forward transforms of 2M, planned as
// the program plans (FFTW_ESTIMATE) and with FFTW_MEASURE, all timed
// interleaved in one run. The first frame's cost is shown separately.
// Then the same warm frame with its tuned plans in place, against the
// FFTW_MEASURE transforms again. The tuner makes a tuned plan as FFTW_MEASURE
// plans these transforms (the same problems), so the frame's tuned plans are
// the yardstick's own, measured once in this run and loaded from a wisdom
// file as the program loads its own: both sides run the same plans, made
// under the same load, and no second minute of tuning is spent.
// Then frames of lengths the wisdom has no tuned plans for, while the tuner
// makes them: the worst wait of a frame for the planner.

#include "BenchFft.h"
#include "BenchTiming.h"
#include "FftWisdom.h"
#include "OfdrCalculation.h"
#include "VectorKernels.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const int C_Reps = 9;

class Frame : public OfdrCalculation {
public:
    Frame() { m_acquisition.hammingWindowApplied = true; }
    bool windowPlansTuned() const { return m_windowFft && m_windowFft->tuned(); }
};

// A backward (c2r) and a forward (r2c) real transform of N, run on both
// channels; the backward transform consumes its input, refilled untimed.
class RealPair {
public:
    RealPair(int N, unsigned flags, float const* spectrum, std::string* wisdom = nullptr)
        : m_half(N / 2 + 1), m_flags(flags), m_c(fftwf_alloc_complex(size_t(m_half))),
          m_cIn(fftwf_alloc_complex(size_t(m_half))), m_x(fftwf_alloc_real(size_t(N)))
    {
        // Both planned before the wisdom is forgotten: they share sub-problems.
        auto plans = zefbench::planned(
            flags,
            [&] {
                return std::make_pair(fftwf_plan_dft_c2r_1d(N, m_c, m_x, flags),
                                      fftwf_plan_dft_r2c_1d(N, m_x, m_c, flags));
            },
            wisdom);
        m_backward = plans.first;
        m_forward = plans.second;
        std::memcpy(m_cIn, spectrum, sizeof(float) * 2 * size_t(m_half - 1));
        m_cIn[m_half - 1][0] = m_cIn[m_half - 1][1] = 0.0f;
    }
    ~RealPair()
    {
        fftwf_destroy_plan(m_backward);
        fftwf_destroy_plan(m_forward);
        fftwf_free(m_c);
        fftwf_free(m_cIn);
        fftwf_free(m_x);
    }
    RealPair(RealPair const&) = delete;
    RealPair& operator=(RealPair const&) = delete;

    // Both channels' transforms, in milliseconds.
    double timeBothChannels()
    {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch) {
            std::memcpy(m_c, m_cIn, sizeof(fftwf_complex) * size_t(m_half));
            sum += zefbench::elapsedMs([&] {
                fftwf_execute(m_backward);
                fftwf_execute(m_forward);
            });
        }
        return sum;
    }
    char const* flag() const { return zefbench::planFlagName(m_flags); }

private:
    int m_half;
    unsigned m_flags;
    fftwf_complex* m_c;
    fftwf_complex* m_cIn;
    float* m_x;
    fftwf_plan m_backward = nullptr;
    fftwf_plan m_forward = nullptr;
};

// The warm frame with tuned plans against the measured yardstick, the
// tuned plans loaded from the yardstick's wisdom. False when they are not
// tuned plans.
bool tunedSection(RealPair& measured, std::string const& wisdom, QVector<float> const& s,
                  QVector<float> const& p, int n)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fftw-wisdom"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(wisdom.data(), qint64(wisdom.size())) != qint64(wisdom.size()))
        return false;
    file.close();
    mathlib::FftWisdom::start(path, QString());
    Frame f;
    f.setSPData(n, s, p);
    f.ensureUnwindowed();
    mathlib::FftWisdom::stop();
    if (!f.windowPlansTuned()) {
        std::printf("the measured plans' wisdom gives window removal no tuned plans\n");
        return false;
    }
    f.setSPData(n, s, p);
    f.ensureUnwindowed();
    const std::vector<zefbench::Stats> t =
        zefbench::interleaveTimed(C_Reps, {[&] { return measured.timeBothChannels(); },
                                           [&] {
                                               f.setSPData(n, s, p);
                                               return zefbench::elapsedMs([&] { f.ensureUnwindowed(); });
                                           }});
    const zefbench::Comparison c{t[0], t[1]};
    zefbench::printComparison("window removal, warm frame, tuned plans", c);
    zefbench::report("windowremoval_warm_tuned_2e20_vs_fft_measure", c.ratio(), 1.1, 1.3);
    // Later sections plan estimated again.
    mathlib::FftWisdom::forget();
    return true;
}

} // namespace

namespace {

// Frames of new lengths go on with estimated plans while the tuner makes
// the tuned ones; they wait for the planner only while a tuned plan is
// imported and swapped in.
void plannerWait(QVector<float> const& s, QVector<float> const& p)
{
    QTemporaryDir cache;
    mathlib::FftWisdom::start(cache.filePath(QStringLiteral("fftw-wisdom")), QStringLiteral(ZEF_FFT_TUNER));
    const int lengths[] = {3 << 12, 5 << 12, 3 << 14};
    const int kinds = int(sizeof(lengths) / sizeof(lengths[0]));
    std::vector<QVector<float>> ls, lp;
    for (int n : lengths) {
        ls.push_back(s.mid(0, 2 * n));
        lp.push_back(p.mid(0, 2 * n));
    }
    std::vector<Frame> frames(static_cast<size_t>(kinds));
    mathlib::intel_fft::resetPlannerWait();
    double worstFrame = 0;
    int count = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&t0] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    // Until the tunings are in, at most 10 s: longer ones are cut short.
    for (int round = 0; elapsed() < 10000; ++round) {
        for (int i = 0; i < kinds; ++i) {
            Frame& f = frames[size_t(i)];
            f.setSPData(lengths[i], ls[size_t(i)], lp[size_t(i)]);
            worstFrame = std::max(worstFrame, zefbench::elapsedMs([&] { f.ensureUnwindowed(); }));
            ++count;
        }
        if (round >= 2 && mathlib::FftWisdom::pendingTunings() == 0)
            break;
    }
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const int runs = mathlib::FftWisdom::tunerRuns();
    const int pending = mathlib::FftWisdom::pendingTunings();
    // Ends a tuning still running.
    mathlib::FftWisdom::stop();
    const double wait = mathlib::intel_fft::worstPlannerWaitMs();
    std::printf(
        "frames of new lengths (%d frames, %.0f ms) while the tuner ran %d times (%d problems left):\n",
        count, wall, runs, pending);
    std::printf("  worst wait of a frame for the planner: %.3f ms (slowest frame %.2f ms)\n", wait,
                worstFrame);
    zefbench::report("windowremoval_worst_planner_wait_ms", wait);
}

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

    // First frame: buffers, table and plans are made here, before any
    // yardstick plan.
    auto f = std::make_unique<Frame>();
    const double first = zefbench::elapsedMs([&] {
        f->setSPData(n, s, p);
        f->ensureUnwindowed();
    });

    RealPair estimated(N, FFTW_ESTIMATE, s.constData());
    std::string measuredWisdom;
    RealPair measured(N, FFTW_MEASURE, s.constData(), &measuredWisdom);
    estimated.timeBothChannels();
    measured.timeBothChannels();

    const std::vector<zefbench::Stats> t = zefbench::interleaveTimed(
        C_Reps, {[&] { return estimated.timeBothChannels(); }, [&] { return measured.timeBothChannels(); },
                 [&] {
                     // The windowed pair becomes the only valid one.
                     f->setSPData(n, s, p);
                     return zefbench::elapsedMs([&] { f->ensureUnwindowed(); });
                 }});
    const zefbench::Comparison warmE{t[0], t[2]}, warmM{t[1], t[2]};
    const zefbench::Comparison firstE{t[0], {first, first}};

    std::printf("kernel clone: %s\n", ippKernelVariant());
    zefbench::printLegend(C_Reps);
    std::printf(
        "baseline: bare FFTW 2 x (c2r + r2c) of 2^21, %s plans: %.2f / %.2f ms; %s plans: %.2f / %.2f ms\n",
        estimated.flag(), t[0].minimum, t[0].median, measured.flag(), t[1].minimum, t[1].median);
    zefbench::printComparison("window removal, warm frame, FFTW_ESTIMATE", warmE);
    zefbench::printComparison("window removal, warm frame, FFTW_MEASURE", warmM);
    zefbench::printComparison("window removal, first frame (one run)", firstE);
    zefbench::report("windowremoval_warm_2e20_vs_fft_estimate", warmE.ratio(), 1.3);
    zefbench::report("windowremoval_warm_2e20_vs_fft_measure", warmM.ratio());
    zefbench::report("windowremoval_first_2e20_vs_fft_estimate", firstE.ratio());
    zefbench::report("fft_real_2e21_estimate_vs_measure", t[0].median / t[1].median);
    // The estimated plans go with their frame: the tuned section makes its own.
    f.reset();
    if (!tunedSection(measured, measuredWisdom, s, p, n))
        zefbench::report("windowremoval_warm_tuned_2e20_vs_fft_measure", zefbench::C_None, 1.1, 1.3);
    plannerWait(s, p);
    return zefbench::benchExitCode();
}
