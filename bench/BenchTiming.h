#pragma once

// Timing pieces shared by the benchmark programs: wall time of one call, the
// fastest of several, and the zlib + raw file baseline of the file benches.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <limits>

namespace zefbench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Wall time of one call of run, in milliseconds.
template <typename Run> double elapsedMs(Run&& run)
{
    const Clock::time_point a = Clock::now();
    run();
    return msBetween(a, Clock::now());
}

// Keeps in best the fastest time seen, for loops that time several things
// interleaved.
template <typename Run> void keepFastest(double& best, Run&& run)
{
    best = std::min(best, elapsedMs(run));
}

// The fastest of repetitions calls of run, in milliseconds.
template <typename Run> double minimumMs(int repetitions, Run&& run)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repetitions; ++i)
        keepFastest(best, run);
    return best;
}

// The bare work under saving and loading two channels: zlib level 7 of each
// payload and one raw write of both blocks; one raw read and inflating both.
struct ZlibBaseline {
    QByteArray blockS;
    QByteArray blockP;

    bool save(QString const& path, QByteArray const& payloadS, QByteArray const& payloadP)
    {
        blockS = qCompress(payloadS, 7);
        blockP = qCompress(payloadP, 7);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(blockS) == blockS.size() &&
               f.write(blockP) == blockP.size();
    }

    bool load(QString const& path, int sizeS, int sizeP) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray all = f.readAll();
        return qUncompress(all.left(blockS.size())).size() == sizeS &&
               qUncompress(all.mid(blockS.size())).size() == sizeP;
    }

    int size() const { return blockS.size() + blockP.size(); }
};

} // namespace zefbench
