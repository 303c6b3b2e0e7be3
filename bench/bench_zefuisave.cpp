// Saving a 1M-point slot through the UI model as a measurement file and a
// TSV export (delay plot, spectral plot and events), against the two writers
// called directly on the GUI thread, timed interleaved:
// 1. the GUI thread's CPU time (its thread CPU clock) during the save as a
//    share of the save's wall time: the thread waits in its event loop while
//    the pool writes, so the share must stay under 10 %;
// 2. the save's wall time against the bare writers' (the copy taken for the
//    job and the hand-over to the pool are the difference).
// A 16 ms timer runs throughout; its ticks during a save are printed.

#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "SyntheticFrame.h"
#include "ZEFUI.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int C_Points = 1 << 20;
const int C_Reps = 9;

void quiet(QtMsgType, QMessageLogContext const&, QString const&) {}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    const zeftest::SyntheticFrame f = zefbench::makeBenchFrame(C_Points);

    ZEFUI ui;
    ui.processData(0, f.spData, f.settings, f.ofdrData, true);
    UiOfdrMeasurement* trace = ui.trace(0);
    QTemporaryDir dir;
    if (!dir.isValid() || !ui.traceHasData().value(0)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    const QString savePath = dir.filePath("save.ofdr");
    const QString barePath = dir.filePath("bare");

    int ticks = 0;
    QTimer timer;
    timer.setInterval(16);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    int errors = 0;
    QObject::connect(&ui, &ZEFUI::sig_error, [&errors](int) { ++errors; });

    std::vector<double> shares;
    std::vector<int> tickCounts;
    const auto bare = [&] {
        const bool ok = trace->writeToFile(barePath + ".ofdr") == 0 &&
                        trace->saveTsvFile(barePath + ".tsv", true, true, true, false, 0.0, 0.0) == 0;
        if (!ok)
            ++errors;
    };
    const auto save = [&] {
        ticks = 0;
        const double cpu0 = threadCpuMs();
        const double wall = zefbench::elapsedMs(
            [&] { ui.saveFile(0, savePath, true, true, true, true, true, false, 0.0, 0.0, true); });
        shares.push_back((threadCpuMs() - cpu0) / wall);
        tickCounts.push_back(ticks);
    };
    // Warm-up: buffers, the spectral plan, the page cache.
    bare();
    save();
    shares.clear();
    tickCounts.clear();

    zefbench::printLegend(C_Reps);
    const zefbench::Comparison c =
        zefbench::compare("save of 1M points (.ofdr + .tsv), UI model vs bare writers", bare, save, C_Reps);
    if (errors != 0) {
        std::fprintf(stderr, "%d writes failed\n", errors);
        return 1;
    }
    std::printf("GUI thread CPU share of each save:");
    for (double s : shares)
        std::printf(" %.4f", s);
    std::printf("\n16 ms timer ticks during each save:");
    for (int t : tickCounts)
        std::printf(" %d", t);
    std::printf("\n");
    zefbench::report("zefui_save_gui_cpu_share", median(shares), 0.05, 0.10);
    zefbench::report("zefui_save_wall_ratio", c.ratio(), 1.05, 1.5);
    return zefbench::benchExitCode();
}
