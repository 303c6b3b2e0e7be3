// The UI model's share of a frame, on 1M-point synthetic frames:
// 1. processData with nothing connected against the bare trace pass
//    (setMeasuredData, computeAmplitude, computeRLandIL, findEvents,
//    getData), timed interleaved, C_Reps repetitions, the median of each
//    round's ratio (the passes split over the pool's threads, which a
//    neighbour's load takes for a round or two; the minima's ratio beside
//    it, without a must);
// 2. allocations above 1 MiB over frames 2 to 10 in both: the UI model may
//    add none to the bare pass's count;
// 3. 50 fresh frames pushed by a worker while the GUI thread processes: the
//    peak resident set stays within one processed frame's peak plus three
//    frames, and the last frame processed is the newest.
// Each figure is printed as "BENCH <name> <value> target <t> must <m>"; a
// missed must makes the exit status non-zero. Counts and flags are figures
// whose must is 0.

#include "BenchAllocHooks.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"
#include "ZEFUI.h"

#include <QCoreApplication>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The ratio lies a few percent from its must: enough repetitions that a
// few stretched ones on a busy machine do not move the median much.
const int C_Reps = 101;
const int C_StreamFrames = 50;

void quiet(QtMsgType, QMessageLogContext const&, QString const&) {}

void uiPass(ZEFUI& ui, zeftest::SyntheticFrame const& f)
{
    ui.processData(0, f.spData, f.settings, f.ofdrData, true);
}

long long vmValue_kB(char const* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key));
    }
    return -1;
}

void timingAndAllocations()
{
    const zeftest::SyntheticFrame frames[2] = {zefbench::makeUiFrame(1), zefbench::makeUiFrame(2)};
    UiOfdrMeasurement bare;
    bare.setDisplayUnit(StringCodes::Unit_m);
    bare.setRlWidth(0.05);
    bare.setIlWidth(0.2);
    bare.setSpectralCursorWidth(0.5);
    ZEFUI ui;
    zefbench::barePass(bare, frames[1]);
    uiPass(ui, frames[1]);

    int r = 0;
    zefbench::printLegend(C_Reps);
    const zefbench::PairedComparison c = zefbench::comparePaired(
        [&] { zefbench::barePass(bare, frames[++r % 2]); }, [&] { uiPass(ui, frames[r % 2]); }, C_Reps);
    zefbench::printPaired("processData, 1M points, nothing connected", c);
    zefbench::reportPaired("zefui_processData_ratio", c, 1.02, 1.05);

#ifdef ZEF_BENCH_HOOKS
    // Frames 2 to 10 of each, after the first built every buffer.
    long bareLarge = 0, uiLarge = 0;
    for (int frame = 2; frame <= 10; ++frame) {
        zeftest::SyntheticFrame const& f = frames[frame % 2];
        long l0 = g_largeCount;
        g_counting = true;
        zefbench::barePass(bare, f);
        g_counting = false;
        bareLarge += g_largeCount - l0;
        l0 = g_largeCount;
        g_counting = true;
        uiPass(ui, f);
        g_counting = false;
        uiLarge += g_largeCount - l0;
    }
    std::printf("allocations above 1 MiB over frames 2 to 10: bare pass %ld, processData %ld\n", bareLarge,
                uiLarge);
    zefbench::report("zefui_large_allocations_added", double(uiLarge - bareLarge), 0, 0);
#else
    std::printf("allocation counts need the hooks, which a sanitizer build leaves out\n");
#endif
}

// A fresh frame of the template's size: its own channel buffers, its own
// time stamp.
zeftest::SyntheticFrame freshFrame(zeftest::SyntheticFrame const& pattern, int index)
{
    zeftest::SyntheticFrame f = pattern;
    FloatVector s(pattern.spData.sData().size());
    FloatVector p(pattern.spData.pData().size());
    std::copy(pattern.spData.sData().cbegin(), pattern.spData.sData().cend(), s.begin());
    std::copy(pattern.spData.pData().cbegin(), pattern.spData.pData().cend(), p.begin());
    s[0] += float(index) * 1e-9f;
    f.spData.setSData(s);
    f.spData.setPData(p);
    f.settings.setTimestamp(QStringLiteral("frame %1.000").arg(index, 2, 10, QLatin1Char('0')));
    return f;
}

void streamedFrames()
{
    // Large blocks come fresh from the system and go back when freed, so
    // that the resident set shows what is held.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const zeftest::SyntheticFrame pattern = zefbench::makeUiFrame(3);
    const double frameMiB =
        double(pattern.spData.sData().size() + pattern.spData.pData().size()) * 4 / (1 << 20);
    ZEFUI ui;

    // One processed frame, built by the worker like the others.
    {
        zeftest::SyntheticFrame first;
        QThread* builder = QThread::create([&] { first = freshFrame(pattern, 0); });
        builder->start();
        builder->wait();
        delete builder;
        ui.slot_newInstrumentMeasurementData(0, first.spData, first.settings, first.ofdrData);
    }
    QCoreApplication::processEvents();
    const long long oneFrame = vmValue_kB("VmHWM:");

    QThread* worker = QThread::create([&] {
        for (int i = 1; i <= C_StreamFrames; ++i) {
            const zeftest::SyntheticFrame f = freshFrame(pattern, i);
            ui.slot_newInstrumentMeasurementData(0, f.spData, f.settings, f.ofdrData);
        }
    });
    worker->start();
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    worker->wait();
    delete worker;
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const long long streamed = vmValue_kB("VmHWM:");
    const double extraFrames = double(streamed - oneFrame) / 1024.0 / frameMiB;
    const bool newest = ui.traceNameList().value(0) == QStringLiteral("frame %1").arg(C_StreamFrames);
    std::printf("%d fresh frames of %.1f MiB pushed while processing: peak resident %.1f MiB, after one "
                "processed frame %.1f MiB\n",
                C_StreamFrames, frameMiB, streamed / 1024.0, oneFrame / 1024.0);
    zefbench::report("zefui_stream_peak_extra_frames", extraFrames, 2, 3);
    std::printf("last processed frame: \"%s\"\n", qPrintable(ui.traceNameList().value(0)));
    zefbench::report("zefui_stream_last_frame_not_newest", newest ? 0 : 1, 0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // The resident-set figures first, before the timing has grown the heap.
    streamedFrames();
    timingAndAllocations();
    return zefbench::benchExitCode();
}
