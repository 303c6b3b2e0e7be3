// Measurement-file road of the data library: a pair of 2^20-sample complex
// channels saved with saveWithBinary(Indented, BinMapZlib7) and loaded back
// with both channels read out. Baselines, timed in the same run on the same
// payload bytes: zlib level 7 of each channel plus one raw write (save), and
// one raw read plus zlib decompression of each channel (load). Each time is
// the minimum of several runs; a ratio of 1.3 means 30 % slower than the bare
// zlib and file work.

#include "BenchTiming.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>

using datalib::Ipp32fcCpp;
using datalib::Ipp32fcCppVector;
using datalib::Json;

using zefbench::minimumMs;

namespace {

constexpr int kRepetitions = 5;
constexpr int kSamples = 1 << 20;

// A decaying reflection trace with noise: compresses about as a measurement does.
Ipp32fcCppVector channel(quint32 seed)
{
    QRandomGenerator random(seed);
    Ipp32fcCppVector v(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double phase = 0.001 * i * i / kSamples;
        const double level = std::exp(-3.0 * i / kSamples);
        v[i] = Ipp32fcCpp(float(level * std::cos(phase) + 1e-3 * (random.generateDouble() - 0.5)),
                          float(level * std::sin(phase) + 1e-3 * (random.generateDouble() - 0.5)));
    }
    return v;
}

QByteArray payloadOf(Ipp32fcCppVector const& v)
{
    QByteArray out(v.size() * 8, Qt::Uninitialized);
    char* p = out.data();
    for (Ipp32fcCpp const& s : v) {
        quint32 bits[2];
        std::memcpy(&bits[0], &s.re, 4);
        std::memcpy(&bits[1], &s.im, 4);
        qToBigEndian<quint32>(bits[0], p);
        qToBigEndian<quint32>(bits[1], p + 4);
        p += 8;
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
    const Ipp32fcCppVector s = channel(1);
    const Ipp32fcCppVector p = channel(2);
    auto tree = datalib::makeShared<Json>();
    tree->set("s", datalib::makeShared<Json>(s));
    tree->set("p", datalib::makeShared<Json>(p));
    const QByteArray payloadS = payloadOf(s);
    const QByteArray payloadP = payloadOf(p);

    // Informational success lines would swamp the output.
    qInstallMessageHandler([](QtMsgType type, QMessageLogContext const&, QString const& msg) {
        if (type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    bool ok = true;
    const double save = minimumMs(kRepetitions, [&] {
        filelib::JsonFile out(file, false);
        out.dataSet(tree);
        ok = ok &&
             out.saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::BinMapZlib7, false) == 0;
    });
    zefbench::ZlibBaseline base;
    const double saveBase = minimumMs(kRepetitions, [&] { ok = ok && base.save(raw, payloadS, payloadP); });
    const double load = minimumMs(kRepetitions, [&] {
        filelib::JsonFile in(file, false);
        ok = ok && in.load() == 0;
        bool a = false, b = false;
        ok = ok && in.data()->toValue<Ipp32fcCppVector>("s", &a).size() == kSamples && a;
        ok = ok && in.data()->toValue<Ipp32fcCppVector>("p", &b).size() == kSamples && b;
    });
    const double loadBase =
        minimumMs(kRepetitions, [&] { ok = ok && base.load(raw, kSamples * 8, kSamples * 8); });
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("two channels of %d samples, file %lld bytes (payload %d, zlib 7 %d)\n", kSamples,
                static_cast<long long>(QFile(file).size()), payloadS.size() + payloadP.size(), base.size());
    std::printf("save  %8.1f ms   zlib 7 + raw write  %8.1f ms   ratio %.2f\n", save, saveBase,
                save / saveBase);
    std::printf("load  %8.1f ms   raw read + inflate  %8.1f ms   ratio %.2f\n", load, loadBase,
                load / loadBase);
    return 0;
}
