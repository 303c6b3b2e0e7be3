// Measurement-file road of the data library: a pair of 2^20-sample complex
// channels saved with saveWithBinary(Indented, BinMapZlib7) and loaded back
// with both channels read out. Baselines, timed in the same run on the same
// payload bytes: zlib level 7 of each channel plus one raw write (save), and
// one raw read plus zlib decompression of each channel (load). Subject and
// baseline repetitions are interleaved; a ratio of 1.3 means 30 % slower
// than the bare zlib and file work.

#include "BenchTiming.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <vector>

using datalib::Ipp32fcCpp;
using datalib::Ipp32fcCppVector;
using datalib::Json;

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
    std::vector<float> interleaved;
    interleaved.reserve(size_t(v.size()) * 2);
    for (Ipp32fcCpp const& s : v) {
        interleaved.push_back(s.re);
        interleaved.push_back(s.im);
    }
    return zefbench::bigEndianPayload(interleaved.data(), int(interleaved.size()));
}

} // namespace

int main()
{
    const Ipp32fcCppVector s = channel(1);
    const Ipp32fcCppVector p = channel(2);
    const zefbench::SaveLoadFiles files;
    if (!files.dir.isValid())
        return 1;
    zefbench::dropInfoLines();
    auto tree = datalib::makeShared<Json>();
    tree->set("s", datalib::makeShared<Json>(s));
    tree->set("p", datalib::makeShared<Json>(p));
    const QByteArray payloadS = payloadOf(s);
    const QByteArray payloadP = payloadOf(p);

    bool ok = true;
    zefbench::ZlibBaseline base;
    auto save = [&] {
        filelib::JsonFile out(files.file, false);
        out.dataSet(tree);
        ok = ok &&
             out.saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::BinMapZlib7, false) == 0;
    };
    auto saveBase = [&] { ok = ok && base.save(files.raw, payloadS, payloadP); };
    auto load = [&] {
        filelib::JsonFile in(files.file, false);
        ok = ok && in.load() == 0;
        bool a = false, b = false;
        ok = ok && in.data()->toValue<Ipp32fcCppVector>("s", &a).size() == kSamples && a;
        ok = ok && in.data()->toValue<Ipp32fcCppVector>("p", &b).size() == kSamples && b;
    };
    auto loadBase = [&] { ok = ok && base.load(files.raw, kSamples * 8, kSamples * 8); };
    // Once untimed: both files exist before any load.
    save();
    saveBase();
    load();
    loadBase();
    const std::vector<zefbench::Stats> t =
        zefbench::interleave(kRepetitions, {saveBase, save, loadBase, load});
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("two channels of %d samples, file %lld bytes (payload %d, zlib 7 %d)\n", kSamples,
                static_cast<long long>(QFile(files.file).size()), payloadS.size() + payloadP.size(),
                base.size());
    zefbench::printLegend(kRepetitions);
    const zefbench::Comparison saving{t[0], t[1]}, loading{t[2], t[3]};
    zefbench::printComparison("save vs zlib 7 + raw write", saving);
    zefbench::printComparison("load vs raw read + inflate", loading);
    zefbench::report("jsonfile_save_vs_zlib", saving.ratio());
    zefbench::report("jsonfile_load_vs_inflate", loading.ratio());
    return zefbench::benchExitCode();
}
