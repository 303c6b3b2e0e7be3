// The return-loss integration on a zeroed frame against the same call on
// ordinary backscatter, interleaved in one run: a zero stretch must not cost
// a window's worth of work per sample.

#include "BenchTiming.h"
#include "waveform.h"

#include <QtGlobal>

#include <cstdio>
#include <random>
#include <vector>

namespace {

const int C_Reps = 7;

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
    zefbench::printLegend(C_Reps);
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
        char label[96];
        std::snprintf(label, sizeof label, "all zeros vs backscatter, %llu points, width %llu",
                      static_cast<unsigned long long>(c.n), static_cast<unsigned long long>(c.width));
        const zefbench::Comparison cmp = zefbench::compare(
            label, [&] { run(ordinary); }, [&] { run(zeros); }, C_Reps);
        // What the zeroed input still costs extra is its dB clamp.
        zefbench::report(c.name, cmp.ratio(), 1.5, 2.0);
    }
    return zefbench::benchExitCode();
}
