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
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int C_Repetitions = 5;
constexpr int C_Points = 1 << 20;

// Interleaved (re, im) floats as the big-endian payload of a record.
QByteArray payloadOf(QVector<float> const& interleaved)
{
    QByteArray out(interleaved.size() * 4, Qt::Uninitialized);
    char* p = out.data();
    for (float v : interleaved) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        qToBigEndian<quint32>(bits, p);
        p += 4;
    }
    return out;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString file = dir.filePath("trace.ofdr");
    const QString raw = dir.filePath("raw.bin");

    // Success lines of every save would swamp the output.
    qInstallMessageHandler([](QtMsgType type, QMessageLogContext const&, QString const& msg) {
        if (type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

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
    const QByteArray payloadS = payloadOf(frame.spData.sData());
    const QByteArray payloadP = payloadOf(frame.spData.pData());

    bool ok = true;
    std::unique_ptr<UiOfdrMeasurement> copy;
    zefbench::ZlibBaseline base;
    // Loading into a trace slot that held a trace of this size before (the
    // buffers stay), and into a fresh one.
    UiOfdrMeasurement slot;
    const std::vector<std::function<void()>> runs = {
        [&] { ok = ok && base.save(raw, payloadS, payloadP); },
        [&] { ok = ok && base.load(raw, payloadS.size(), payloadP.size()); },
        [&] { ok = ok && trace.writeToFile(file) == 0; },
        [&] { ok = ok && slot.readFromFile(file, false) == 0; },
        [&] {
            UiOfdrMeasurement fresh;
            ok = ok && fresh.readFromFile(file, false) == 0;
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
                static_cast<long long>(QFile(file).size()), payloadS.size() + payloadP.size(), base.size());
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
