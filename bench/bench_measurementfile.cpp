// Saving and loading a 1M-point trace as a measurement file: noise-like
// channels at backscatter level (-90 dB, Rayleigh-like samples), as the
// instrument delivers them. Baselines, timed in the same run on the same
// channel bytes (big-endian floats, as the records store them): zlib level 7
// of both channels plus one raw write of the blocks (save), and one raw read
// plus inflating both blocks (load). The page cache is warm: every file was
// written just before it is read. Each time is the minimum of several runs.

#include "BenchTiming.h"
#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>

using zefbench::minimumMs;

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
    const double save = minimumMs(C_Repetitions, [&] { ok = ok && trace.writeToFile(file) == 0; });
    std::unique_ptr<UiOfdrMeasurement> copy;
    const double detach = minimumMs(C_Repetitions, [&] { copy = trace.detachedCopy(); });

    zefbench::ZlibBaseline base;
    const double saveBase = minimumMs(C_Repetitions, [&] { ok = ok && base.save(raw, payloadS, payloadP); });

    // Loading into a trace slot that held a trace of this size before (the
    // buffers stay), and into a fresh one.
    UiOfdrMeasurement slot;
    ok = ok && slot.readFromFile(file, false) == 0;
    const double load = minimumMs(C_Repetitions, [&] { ok = ok && slot.readFromFile(file, false) == 0; });
    const double loadFresh = minimumMs(C_Repetitions, [&] {
        UiOfdrMeasurement fresh;
        ok = ok && fresh.readFromFile(file, false) == 0;
    });
    const double loadBase =
        minimumMs(C_Repetitions, [&] { ok = ok && base.load(raw, payloadS.size(), payloadP.size()); });
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("trace of %d points per channel: file %lld bytes, payload %d, zlib 7 blocks %d\n", C_Points,
                static_cast<long long>(QFile(file).size()), payloadS.size() + payloadP.size(), base.size());
    std::printf("save             %8.1f ms   zlib 7 + raw write  %8.1f ms   ratio %.2f\n", save, saveBase,
                save / saveBase);
    std::printf("load (same slot) %8.1f ms   raw read + inflate  %8.1f ms   ratio %.2f\n", load, loadBase,
                load / loadBase);
    std::printf("load (new trace) %8.1f ms                                   ratio %.2f\n", loadFresh,
                loadFresh / loadBase);
    std::printf(
        "detached copy    %8.1f ms                                   ratio %.2f of the save baseline\n",
        detach, detach / saveBase);
    std::printf("(minimum of %d repetitions each)\n", C_Repetitions);
    return 0;
}
