#pragma once

// Timing pieces shared by the benchmark programs.
//
// A figure is a ratio of a subject to a baseline timed in the same run, their
// repetitions interleaved so that both see the same machine (a neighbour's
// build, a frequency step, a warm or cold page cache):
//
//     const zefbench::Comparison c = zefbench::compare("save", baseline, subject, 7);
//     zefbench::report("file_save", c.ratio(), 1.2, 1.5);
//     ...
//     return zefbench::benchExitCode();
//
// compare() prints the minimum and median of each side; report() prints the
// machine-readable line "BENCH <name> <ratio> target <t> must <m>". Targets
// are only printed; a ratio above its must makes benchExitCode() non-zero.
// The figure a line prints is the figure its must judges: the ratio of the
// medians, over enough interleaved repetitions that two quiet runs agree
// within 10 %. reportWithMinima() adds the minima's ratio on a line of its
// own, without a must; reportExactly() judges a count that must be met
// exactly, from both sides.
// ZEF_BENCH_MUST_SCALE (for example 0.01) multiplies every must, to check
// that a missed must is seen.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zefbench {

using Clock = std::chrono::steady_clock;

// For report(): a figure without a target or without a must.
constexpr double C_None = std::numeric_limits<double>::quiet_NaN();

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

// Keeps in best the fastest time seen. Only for a figure that has no
// baseline; comparisons go through interleave() or compare().
template <typename Run> void keepFastest(double& best, Run&& run)
{
    best = std::min(best, elapsedMs(run));
}

// The fastest of repetitions calls of run, in milliseconds. Only for a
// figure that has no baseline; comparisons go through interleave() or
// compare().
template <typename Run> double minimumMs(int repetitions, Run&& run)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repetitions; ++i)
        keepFastest(best, run);
    return best;
}

// Minimum and median of a set of times, in milliseconds.
struct Stats {
    double minimum = C_None;
    double median = C_None;

    Stats scaled(double factor) const { return {minimum * factor, median * factor}; }
};

inline Stats statsOf(std::vector<double> times)
{
    Stats s;
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    s.minimum = times.front();
    s.median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    return s;
}

// Runs every entry of runs once per round, repetitions rounds, and gives the
// minimum and median of each. Each entry times itself and returns its
// milliseconds, so it can prepare its input untimed. The first entry of a
// round moves on by one each round, so that no entry always follows the same
// one. There is no untimed warm-up round: callers warm up what needs it.
inline std::vector<Stats> interleaveTimed(int repetitions, std::vector<std::function<double()>> const& runs)
{
    const size_t k = runs.size();
    std::vector<std::vector<double>> times(k);
    for (int r = 0; r < repetitions; ++r)
        for (size_t i = 0; i < k; ++i) {
            const size_t j = (i + size_t(r)) % k;
            times[j].push_back(runs[j]());
        }
    std::vector<Stats> out;
    for (std::vector<double>& t : times)
        out.push_back(statsOf(std::move(t)));
    return out;
}

// As interleaveTimed(), each entry timed as a whole.
inline std::vector<Stats> interleave(int repetitions, std::vector<std::function<void()>> const& runs)
{
    std::vector<std::function<double()>> timed;
    for (std::function<void()> const& run : runs)
        timed.push_back([&run] { return elapsedMs(run); });
    return interleaveTimed(repetitions, timed);
}

// A subject against its baseline; ratio() is the figure (medians).
struct Comparison {
    Stats baseline;
    Stats subject;

    double ratio() const { return subject.median / baseline.median; }
    double ratioOfMinima() const { return subject.minimum / baseline.minimum; }
};

// As compare() without printing, and beside it the median over the rounds
// of the subject's time over the baseline's in the same round: the two of
// a round run back to back, so a load that comes and goes between rounds
// moves both alike and drops out of that figure.
struct PairedComparison {
    Comparison c;
    double pairedRatio = C_None;
};

inline PairedComparison comparePaired(std::function<void()> const& baseline,
                                      std::function<void()> const& subject, int repetitions)
{
    std::vector<double> b, s, ratios;
    interleaveTimed(repetitions, {[&] {
                                      b.push_back(elapsedMs(baseline));
                                      return b.back();
                                  },
                                  [&] {
                                      s.push_back(elapsedMs(subject));
                                      return s.back();
                                  }});
    for (size_t i = 0; i < b.size() && i < s.size(); ++i)
        ratios.push_back(s[i] / b[i]);
    return {Comparison{statsOf(b), statsOf(s)}, statsOf(ratios).median};
}

// One human-readable line: both sides' minimum and median and both ratios.
inline void printComparison(char const* name, Comparison const& c)
{
    std::printf("%-48s %10.3f / %10.3f ms  vs baseline %10.3f / %10.3f ms  ratio %.3f (of minima %.3f)\n",
                name, c.subject.minimum, c.subject.median, c.baseline.minimum, c.baseline.median, c.ratio(),
                c.ratioOfMinima());
}

// Times baseline and subject alternately, repetitions times each, and
// prints the comparison.
inline Comparison compare(char const* name, std::function<void()> const& baseline,
                          std::function<void()> const& subject, int repetitions)
{
    const std::vector<Stats> s = interleave(repetitions, {baseline, subject});
    const Comparison c{s[0], s[1]};
    printComparison(name, c);
    return c;
}

// printComparison() and the paired ratio on a line of its own.
inline void printPaired(char const* name, PairedComparison const& p)
{
    printComparison(name, p.c);
    std::printf("%-48s median of the rounds' ratios %.3f\n", "", p.pairedRatio);
}

// Explains the columns of printComparison() once, ahead of the figures.
inline void printLegend(int repetitions)
{
    std::printf("(times: minimum / median of %d interleaved repetitions; ratios of the medians)\n",
                repetitions);
}

namespace detail {

struct Verdicts {
    std::vector<std::string> failed;
};

inline Verdicts& verdicts()
{
    static Verdicts v;
    return v;
}

inline double mustScale()
{
    static const double scale = [] {
        char const* text = std::getenv("ZEF_BENCH_MUST_SCALE");
        if (!text || !*text)
            return 1.0;
        char* end = nullptr;
        const double s = std::strtod(text, &end);
        if (*end != '\0' || !(s > 0.0) || !std::isfinite(s)) {
            std::fprintf(stderr, "ZEF_BENCH_MUST_SCALE=%s is not a positive number: ignored\n", text);
            return 1.0;
        }
        std::printf("every must scaled by %g (ZEF_BENCH_MUST_SCALE)\n", s);
        return s;
    }();
    return scale;
}

inline void printLimit(double v)
{
    if (std::isnan(v))
        std::printf(" -");
    else
        std::printf(" %g", v);
}

} // namespace detail

namespace detail {

// The figure with four significant digits, or with as many more as it takes
// for the printed figure to meet the must (passes) exactly when the figure
// does: 0.60004 against must 0.6 prints as "0.60004", not as "0.6".
template <typename Passes> std::string figureText(double figure, double must, Passes&& passes)
{
    char text[40];
    for (int digits = 4; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, figure);
        if (std::isnan(must) || !std::isfinite(figure) ||
            passes(std::strtod(text, nullptr), must) == passes(figure, must))
            break;
    }
    return text;
}

// Prints the BENCH line with printed and records a missed must for judged.
inline void record(char const* name, double printed, double judged, double target, double must, bool exact)
{
    const double enforced = std::isnan(must) ? must : must * mustScale();
    const auto passes = [exact](double figure, double limit) {
        return exact ? figure == limit : figure <= limit;
    };
    const bool met = std::isnan(enforced) || passes(judged, enforced);
    std::printf("BENCH %s %s target", name, figureText(printed, enforced, passes).c_str());
    printLimit(target);
    std::printf(" must");
    printLimit(enforced);
    std::printf("\n");
    if (!met) {
        std::printf("MUST FAILED %s: %s is %s %g\n", name, figureText(judged, enforced, passes).c_str(),
                    exact ? "not" : "above", enforced);
        verdicts().failed.push_back(name);
    }
    std::fflush(stdout);
}

} // namespace detail

// Prints "BENCH <name> <ratio> target <t> must <m>" ("-" for C_None) and
// records a missed must: a ratio above it, or no ratio at all. The must is
// printed as enforced, after ZEF_BENCH_MUST_SCALE.
inline void report(char const* name, double ratio, double target = C_None, double must = C_None)
{
    detail::record(name, ratio, ratio, target, must, false);
}

// As report() with the ratio of the medians, judged; beside it, on a line
// "<name>_of_minima" without target or must, the minima's ratio, which shows
// how far a busy machine stretched the medians.
inline void reportWithMinima(char const* name, Comparison const& c, double target, double must)
{
    report(name, c.ratio(), target, must);
    report((std::string(name) + "_of_minima").c_str(), c.ratioOfMinima());
}

// As reportWithMinima() with the paired ratio judged: for a figure whose
// two sides each take a few milliseconds on the whole machine's threads,
// where a neighbour's load stretches single rounds of either side.
inline void reportPaired(char const* name, PairedComparison const& p, double target, double must)
{
    report(name, p.pairedRatio, target, must);
    report((std::string(name) + "_of_minima").c_str(), p.c.ratioOfMinima());
}

// A count that must be exactly expected: fewer fails as well as more (and
// no figure at all). Printed as a BENCH line with target and must expected.
inline void reportExactly(char const* name, double value, double expected)
{
    detail::record(name, value, value, expected, expected, true);
}

// As report(), for a figure where higher is better: the line says so, and a
// figure below its must (or none at all) is a missed must. The must is
// divided by ZEF_BENCH_MUST_SCALE, so that a small scale still fails it.
inline void reportAtLeast(char const* name, double figure, double target, double must)
{
    const double enforced = must / detail::mustScale();
    const auto passes = [](double value, double limit) { return value >= limit; };
    const std::string text = detail::figureText(figure, enforced, passes);
    std::printf("BENCH %s %s target", name, text.c_str());
    detail::printLimit(target);
    std::printf(" must");
    detail::printLimit(enforced);
    std::printf(" (higher is better)\n");
    if (!(figure >= enforced)) {
        std::printf("MUST FAILED %s: %s is below %g\n", name, text.c_str(), enforced);
        detail::verdicts().failed.push_back(name);
    }
    std::fflush(stdout);
}

// The exit status of a benchmark: 1 when a must was missed (and which).
inline int benchExitCode()
{
    std::fflush(stdout);
    std::vector<std::string> const& failed = detail::verdicts().failed;
    if (failed.empty())
        return 0;
    std::string names;
    for (std::string const& n : failed)
        names += " " + n;
    std::fprintf(stderr, "missed must:%s\n", names.c_str());
    return 1;
}

// Floats as the records store them: big-endian, in order (a channel's
// interleaved re, im pairs).
inline QByteArray bigEndianPayload(float const* values, int count)
{
    QByteArray out(count * 4, Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < count; ++i, p += 4) {
        quint32 bits;
        std::memcpy(&bits, &values[i], 4);
        qToBigEndian<quint32>(bits, p);
    }
    return out;
}

// A save-and-load benchmark's two files (the subject's and the baseline's) in
// a folder of their own.
struct SaveLoadFiles {
    QTemporaryDir dir;
    QString file = dir.filePath("trace.ofdr");
    QString raw = dir.filePath("raw.bin");
};

// Drops the info lines, as a success line of every save would swamp the output.
inline void dropInfoLines()
{
    qInstallMessageHandler([](QtMsgType type, QMessageLogContext const&, QString const& msg) {
        if (type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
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
