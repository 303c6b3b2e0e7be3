// The return-loss integration on a zeroed frame against the same call on
// ordinary backscatter, interleaved in one run: a zero stretch must not cost
// a window's worth of work per sample.

#include "BenchTiming.h"
#include "waveform.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

const int C_Reps = 7;

// A must scaled for checking that a missed must fails the run.
double mustScale()
{
    const char* s = std::getenv("ZEF_BENCH_MUST_SCALE");
    const double v = s ? std::atof(s) : 1.0;
    return v > 0.0 ? v : 1.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Case {
    const char* name;
    uint64_t n;
    uint64_t width;
};

} // namespace

int main()
{
    // The zeroed input logs its dB clamp once per call.
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});

    const Case cases[] = {{"returnloss_zeros_rl_1M", 1u << 20, 2448},
                          {"returnloss_zeros_il_1M", 1u << 20, 9794},
                          {"returnloss_zeros_il_4M", 4u << 20, 9794}};
    const double target = 1.5; // the zeroed dB clamp is the remaining extra
    const double must = 2.0 * mustScale();
    bool ok = true;

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.9e-12f, 1.1e-12f);
    for (Case const& c : cases) {
        std::vector<float> ordinary(c.n), zeros(c.n, 0.0f), out(c.n);
        for (float& x : ordinary)
            x = u(rng);
        auto run = [&](std::vector<float> const& in) {
            mathlib::waveform::returnLoss_dB(in.data(), out.data(), c.n, c.width, false, uint64_t(0), c.n);
        };
        run(ordinary);
        run(zeros);
        std::vector<double> base, zero;
        for (int r = 0; r < C_Reps; ++r) {
            base.push_back(zefbench::elapsedMs([&] { run(ordinary); }));
            zero.push_back(zefbench::elapsedMs([&] { run(zeros); }));
        }
        const double bMin = *std::min_element(base.begin(), base.end());
        const double zMin = *std::min_element(zero.begin(), zero.end());
        const double ratio = zMin / bMin;
        std::printf("return loss, %llu points, width %llu:\n", static_cast<unsigned long long>(c.n),
                    static_cast<unsigned long long>(c.width));
        std::printf("  ordinary backscatter (baseline): min %8.2f ms  median %8.2f ms\n", bMin, median(base));
        std::printf(
            "  all zeros:                       min %8.2f ms  median %8.2f ms  ratio %.2f (target <= %.1f, "
            "must <= %.1f)\n",
            zMin, median(zero), ratio, target, must);
        std::printf("BENCH %s %.3f target %.2f must %.2f\n", c.name, ratio, target, must);
        ok = ok && ratio <= must;
    }
    std::printf("(%d interleaved repetitions each)\n", C_Reps);
    return ok ? 0 : 1;
}
