// Saving and loading a 1M-point trace as a measurement file: noise-like
// channels at backscatter level (-90 dB, Rayleigh-like samples), as the
// instrument delivers them. Baselines, timed in the same run on the same
// channel bytes (big-endian floats, as the records store them): zlib level 7
// of both channels plus one raw write of the blocks (save), and one raw read
// plus inflating both blocks (load). The page cache is warm: every file was
// written just before it is read. Subjects and baselines are timed
// interleaved.

#include "BenchTiming.h"
#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"

#include <QFile>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int C_Repetitions = 5;
constexpr int C_Points = 1 << 20;

} // namespace

int main()
{
    const zefbench::SaveLoadFiles files;
    if (!files.dir.isValid())
        return 1;
    zefbench::dropInfoLines();

    zeftest::SyntheticFibre fibre;
    fibre.n = C_Points;
    fibre.backscatter_dB = -90.0;
    fibre.noiseLike = true;
    fibre.spikes = {{20.0, -40.0}};
    const zeftest::SyntheticFrame frame = zeftest::makeSyntheticFrame(fibre);
    UiOfdrMeasurement trace;
    trace.setMeasuredData(frame.spData, frame.ofdrData, frame.settings, true);
    if (!trace.hasData())
        return 1;
    const QVector<float> s = frame.spData.sData();
    const QVector<float> p = frame.spData.pData();
    const QByteArray payloadS = zefbench::bigEndianPayload(s.constData(), s.size());
    const QByteArray payloadP = zefbench::bigEndianPayload(p.constData(), p.size());

    bool ok = true;
    std::unique_ptr<UiOfdrMeasurement> copy;
    zefbench::ZlibBaseline base;
    // Loading into a trace slot that held a trace of this size before (the
    // buffers stay), and into a fresh one.
    UiOfdrMeasurement slot;
    const std::vector<std::function<void()>> runs = {
        [&] { ok = ok && base.save(files.raw, payloadS, payloadP); },
        [&] { ok = ok && base.load(files.raw, payloadS.size(), payloadP.size()); },
        [&] { ok = ok && trace.writeToFile(files.file) == 0; },
        [&] { ok = ok && slot.readFromFile(files.file, false) == 0; },
        [&] {
            UiOfdrMeasurement fresh;
            ok = ok && fresh.readFromFile(files.file, false) == 0;
        },
        [&] { copy = trace.detachedCopy(); }};
    // Once untimed: both files exist before any load, the slot holds a trace.
    for (auto const& run : runs)
        run();
    const std::vector<zefbench::Stats> t = zefbench::interleave(C_Repetitions, runs);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("trace of %d points per channel: file %lld bytes, payload %d, zlib 7 blocks %d\n", C_Points,
                static_cast<long long>(QFile(files.file).size()), payloadS.size() + payloadP.size(),
                base.size());
    zefbench::printLegend(C_Repetitions);
    const zefbench::Comparison save{t[0], t[2]}, load{t[1], t[3]}, loadFresh{t[1], t[4]}, detach{t[0], t[5]};
    zefbench::printComparison("save vs zlib 7 + raw write", save);
    zefbench::printComparison("load (same slot) vs raw read + inflate", load);
    zefbench::printComparison("load (new trace) vs raw read + inflate", loadFresh);
    zefbench::printComparison("detached copy vs zlib 7 + raw write", detach);
    zefbench::report("measurementfile_save_vs_zlib", save.ratio());
    zefbench::report("measurementfile_load_same_slot_vs_inflate", load.ratio());
    zefbench::report("measurementfile_load_new_trace_vs_inflate", loadFresh.ratio());
    zefbench::report("measurementfile_detached_copy_vs_zlib", detach.ratio());
    return zefbench::benchExitCode();
}
