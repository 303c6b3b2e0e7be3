// Processing of one trace as the UI model drives it, on synthetic frames:
// 1. the delay-domain pass (amplitude, RL/IL, events, read-out) of a
//    reflection frame of noise-like data at 1M and 4M points with 512 filter
//    taps, against one bare FFTW complex transform of the same length,
//    planned as the program plans (FFTW_ESTIMATE) and with FFTW_MEASURE;
// 2. a windowed transmission frame with spectral data and group delay shown:
//    the whole call sequence against the sum of its parts, each timed alone
//    (intake, window removal, amplitude, RL/IL, events, read-out, one
//    spectral transform, one group delay);
// 3. frames 2 to 10 of one size: FFT plans made and heap allocations inside
//    the trace's calls (not the thread pool's own hand-overs of its tasks);
// 4. the peak heap and resident set of one trace at 1M points, in bytes per
//    point.
// Subjects and baselines are timed interleaved, C_Reps repetitions (twice as
// many in 2); times are minimum and median, ratios of the medians. The
// passes of 1 write their results as the UI model has them written: into a
// set the read-out has let go of where the read-out holds the last ones.

#include "BenchAllocHooks.h"
#include "BenchFft.h"
#include "BenchTiming.h"
#include "OfdrCalculation.h"
#include "PoolSplit.h"
#include "PooledFir.h"
#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"
#include "VectorKernels.h"

#include <fftw3.h>

#include <QThreadPool>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <time.h>

// ---------------------------------------------------------------------------

namespace {

const int C_Reps = 5;
// The delay-domain pass against the FFT: a few hundred milliseconds a round
// at 4M, where five rounds left two quiet runs more than 10 % apart.
const int C_PassReps = 11;
// Sweeps over the range besides the filter: amplitude 2 (power sum with its
// scaling, dB into the vector), return loss 4 (sums, dB, zeroing, running
// mean), insertion loss 3 (sums, dB, difference), the two result copies,
// the event search, and the three vectors of the read-out.
const int C_PassSweeps = 15;

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

using zefbench::Clock;
using zefbench::msBetween;

struct Output {
    QVector<float> amplitude, rl, il, locations, power, wavelength, groupDelay, wavelength2;
    QVector<int> types;
    float xStart = 0.0f;
    float xInc = 0.0f;
    ITYPE_MeasurementSettings ms;
};

void readOut(UiOfdrMeasurement& t, Output& o)
{
    t.getData(o.amplitude, o.rl, o.il, o.locations, o.types, o.xStart, o.xInc, o.ms);
}

// Callers pass empty vectors; clearing keeps their capacity.
void spectral(UiOfdrMeasurement& t, Output& o)
{
    o.power.clear();
    o.wavelength.clear();
    t.getSpectralData(o.power, o.wavelength);
}

void groupDelay(UiOfdrMeasurement& t, Output& o)
{
    o.groupDelay.clear();
    o.wavelength2.clear();
    t.getSpectralGroupDelay(o.groupDelay, o.wavelength2);
}

void widths(UiOfdrMeasurement& t)
{
    t.setDisplayUnit(StringCodes::Unit_m);
    t.setRlWidth(0.05);
    t.setIlWidth(0.2);
    t.setSpectralCursorWidth(0.5);
    t.setSpectralCursorLocation(2.0);
}

// The continuous path's intake: parameters, then channels.
void intake(UiOfdrMeasurement& t, zeftest::SyntheticFrame const& f)
{
    t.setOfdrData(f.ofdrData, true);
    t.setSPData(f.spData.numPtsToProcess(), f.spData.sData(), f.spData.pData());
}

zeftest::SyntheticFibre reflectionFibre(int n, uint32_t seed)
{
    zeftest::SyntheticFibre f;
    f.n = n;
    f.noiseLike = true;
    f.seed = seed;
    f.displayStartIndex = 0;
    f.displayEndIndex = n - 1000;
    f.spikes = {{1.0, -50.0}, {3.0, -45.0}};
    f.losses = {{5.0, 1.0}};
    return f;
}

void delayDomainPass(int n)
{
    const zeftest::SyntheticFrame frame = zeftest::makeSyntheticFrame(reflectionFibre(n, 1));
    UiOfdrMeasurement t;
    widths(t);
    Output o;
    // The set the read-out let go of, which the next pass writes into while
    // the read-out holds the last results (ZEFUI::takeResultBuffers).
    Output spare;
    t.setMeasuredData(frame.spData, frame.ofdrData, frame.settings, true);
    enum { Amplitude, Loss, Events, Read, Intake, Faults, Parts };
    std::vector<double> part[Parts];
    // The pass's time; the intake before it is timed apart.
    auto pass = [&] {
        const auto a = Clock::now();
        intake(t, frame);
        if (t.resultsHeld())
            t.exchangeResults(spare.amplitude, spare.rl, spare.il);
        const long faults = minorFaults();
        const auto b = Clock::now();
        t.computeAmplitude();
        const auto c = Clock::now();
        t.computeRLandIL();
        const auto d = Clock::now();
        t.findEvents();
        const auto e = Clock::now();
        readOut(t, o);
        const auto f = Clock::now();
        part[Faults].push_back(double(minorFaults() - faults));
        part[Intake].push_back(msBetween(a, b));
        part[Amplitude].push_back(msBetween(b, c));
        part[Loss].push_back(msBetween(c, d));
        part[Events].push_back(msBetween(d, e));
        part[Read].push_back(msBetween(e, f));
        return msBetween(b, f);
    };
    pass(); // first frame: buffers, plans and filter built, before any yardstick plan
    std::printf("n = %d, reflection, 512 taps, %d events (%d repetitions)\n", n, o.locations.size(),
                C_PassReps);
    for (std::vector<double>& p : part)
        p.clear();

    zefbench::ComplexFft estimated(n, FFTW_FORWARD, FFTW_ESTIMATE);
    zefbench::ComplexFft measured(n, FFTW_FORWARD, FFTW_MEASURE);
    estimated.run();
    measured.run();
    // The pass's floor: the filter alone (on the pool, as in the pass) plus
    // one memcpy of the range for each of the other sweeps the pass makes.
    const size_t sz = static_cast<size_t>(n);
    std::vector<float> firIn(sz, 1e-9f), firOut(sz), copyA(sz, 1.0f), copyB(sz);
    int specSize = 0, bufSize = 0;
    ippsFIRSRGetSize(512, &specSize, &bufSize);
    auto spec = make_unique_ipp<Ipp8u>(specSize);
    auto buf = make_unique_ipp<Ipp8u>(bufSize);
    std::vector<float> taps(512);
    OfdrCalculation::gaussianTaps(512, taps.data());
    ippsFIRSRInit_32f(taps.data(), 512, reinterpret_cast<IppsFIRSpec_32f*>(spec.get()));
    auto floor = [&] {
        return zefbench::elapsedMs([&] {
            mathlib::PooledFir::run(firIn.data(), firOut.data(), n,
                                    reinterpret_cast<IppsFIRSpec_32f*>(spec.get()), nullptr, buf.get());
            for (int k = 0; k < C_PassSweeps; ++k)
                std::memcpy(k % 2 ? copyA.data() : copyB.data(), k % 2 ? copyB.data() : copyA.data(),
                            sizeof(float) * size_t(n));
        });
    };
    // CPU time of the process over the pass's wall time.
    std::vector<double> cpuOverWall;
    auto timedPass = [&] {
        const double c0 = cpuMs();
        const double wall = pass();
        cpuOverWall.push_back((cpuMs() - c0) / wall);
        return wall;
    };
    // The pass with the pool limited to one thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    auto onePass = [&] {
        pool->setMaxThreadCount(1);
        const double wall = pass();
        pool->setMaxThreadCount(threads);
        return wall;
    };
    const std::vector<zefbench::Stats> ms =
        zefbench::interleaveTimed(C_PassReps, {[&] { return zefbench::elapsedMs([&] { estimated.run(); }); },
                                               [&] { return zefbench::elapsedMs([&] { measured.run(); }); },
                                               timedPass, floor, onePass});
    const zefbench::Comparison vsEstimated{ms[0], ms[2]}, vsMeasured{ms[1], ms[2]}, vsFloor{ms[3], ms[2]},
        oneVsMeasured{ms[1], ms[4]};
    auto median = [&](int i) { return zefbench::statsOf(part[i]).median; };

    std::printf("  baseline: bare FFTW complex transform, %s plan %.2f / %.2f ms, %s plan %.2f / %.2f ms\n",
                estimated.flag(), ms[0].minimum, ms[0].median, measured.flag(), ms[1].minimum, ms[1].median);
    zefbench::printComparison("  delay-domain pass, FFTW_ESTIMATE", vsEstimated);
    zefbench::printComparison("  delay-domain pass, FFTW_MEASURE", vsMeasured);
    zefbench::printComparison("  pass, pool of one thread, FFTW_MEASURE", oneVsMeasured);
    std::printf("  floor: 512-tap filter on the pool plus %d memcpy of the range %.2f / %.2f ms\n",
                C_PassSweeps, ms[3].minimum, ms[3].median);
    zefbench::printComparison("  delay-domain pass vs its floor", vsFloor);
    std::printf("    CPU time over wall time of the pass: %.2f (pool of %d threads)\n",
                zefbench::statsOf(cpuOverWall).median, threads);
    std::printf(
        "    medians: amplitude %.2f, RL/IL %.2f, events %.2f, read-out %.2f ms; intake (not in the pass) "
        "%.2f ms\n",
        median(Amplitude), median(Loss), median(Events), median(Read), median(Intake));
    // Fresh pages the pass faults in (of the whole process, the pool's
    // threads included): a few with huge pages, thousands without.
    std::printf("    page faults in the pass, median: %.0f\n", median(Faults));
    const std::string size = n == 1 << 20 ? "1M" : n == 1 << 22 ? "4M" : std::to_string(n);
    // Judged with room for a stray few; a pass on fresh small pages takes thousands.
    zefbench::report(("trace_pass_" + size + "_page_faults").c_str(), median(Faults), 0, 100);
    zefbench::report(("trace_pass_" + size + "_vs_fft_estimate").c_str(), vsEstimated.ratio(), 5, 8);
    // The must holds where the pool has cores to use.
    const bool cores = std::thread::hardware_concurrency() >= 4;
    zefbench::report(("trace_pass_" + size + "_vs_fft_measure").c_str(), vsMeasured.ratio(), 1.5,
                     cores ? 2.5 : zefbench::C_None);
    zefbench::report(("trace_pass_" + size + "_one_thread_vs_fft_measure").c_str(), oneVsMeasured.ratio(),
                     3.0);
    zefbench::report(("trace_pass_" + size + "_vs_floor").c_str(), vsFloor.ratio());
    zefbench::report(("trace_pass_" + size + "_cpu_over_wall").c_str(),
                     zefbench::statsOf(cpuOverWall).median);
    zefbench::report(("fft_" + size + "_estimate_vs_measure").c_str(), ms[0].median / ms[1].median);
}

zeftest::SyntheticFibre transmissionFibre(int n, uint32_t seed)
{
    zeftest::SyntheticFibre f = reflectionFibre(n, seed);
    f.acquisitionType = 1;
    f.windowApplied = true;
    return f;
}

void windowedTransmissionFrame(int n)
{
    const zeftest::SyntheticFrame frames[2] = {zeftest::makeSyntheticFrame(transmissionFibre(n, 3)),
                                               zeftest::makeSyntheticFrame(transmissionFibre(n, 4))};
    UiOfdrMeasurement t;
    widths(t);
    Output o;
    auto load = [&](int r) {
        zeftest::SyntheticFrame const& f = frames[r % 2];
        t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
    };
    // The whole sequence of frame r.
    auto sequence = [&](int r) {
        load(r);
        t.computeAmplitude();
        t.computeRLandIL();
        t.findEvents();
        readOut(t, o);
        spectral(t, o);
        groupDelay(t, o);
    };
    sequence(1);

    // The whole sequence of one frame, and each part alone on a frame
    // brought to the state before it; interleaved, so that both see the
    // same machine.
    enum { Intake, Window, Amplitude, Loss, Events, Read, Spectral, GroupDelay, Parts };
    std::vector<double> part[Parts];
    // The cursor width of widths() in internal ns on a transmission trace.
    UnitConversion transmission;
    transmission.setTraceIsReflection(false);
    const double width_ns = 0.5 / transmission.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    int wholeFrame = 0, partsFrame = 1;
    // The sum of the parts of one frame.
    auto parts = [&] {
        double sum = 0.0;
        auto timed = [&](int i, auto&& call) {
            const double ms = zefbench::elapsedMs(call);
            part[i].push_back(ms);
            sum += ms;
        };
        timed(Intake, [&] { load(partsFrame++); });
        timed(Window, [&] { t.ensureUnwindowed(); });
        timed(Amplitude, [&] { t.computeAmplitude(); });
        timed(Loss, [&] { t.computeRLandIL(); });
        timed(Events, [&] { t.findEvents(); });
        timed(Read, [&] { readOut(t, o); });
        timed(Spectral, [&] { spectral(t, o); });
        // The group delay from the transforms just made.
        timed(GroupDelay, [&] {
            o.groupDelay.clear();
            t.computeGroupDelay(2.0, width_ns, o.groupDelay);
        });
        return sum;
    };
    const std::vector<zefbench::Stats> ms = zefbench::interleaveTimed(
        2 * C_Reps, {parts, [&] { return zefbench::elapsedMs([&] { sequence(wholeFrame++); }); }});
    const zefbench::Comparison c{ms[0], ms[1]};
    auto median = [&](int i) { return zefbench::statsOf(part[i]).median; };
    std::printf("windowed transmission frame, n = %d, spectral (%d points) and group delay shown:\n", n,
                o.power.size());
    zefbench::printComparison("  whole call sequence vs sum of the parts", c);
    std::printf(
        "    parts, medians: intake %.2f, window removal %.2f, amplitude %.2f, RL/IL %.2f, events %.2f,\n"
        "    read-out %.2f, spectral transform %.2f, group delay %.2f ms\n",
        median(Intake), median(Window), median(Amplitude), median(Loss), median(Events), median(Read),
        median(Spectral), median(GroupDelay));
    zefbench::report("trace_windowed_sequence_vs_parts", c.ratio(), 1.1);
}

void steadyFrames(int n)
{
    const zeftest::SyntheticFrame frames[2] = {zeftest::makeSyntheticFrame(transmissionFibre(n, 5)),
                                               zeftest::makeSyntheticFrame(transmissionFibre(n, 6))};
    UiOfdrMeasurement t;
    widths(t);
    Output o;
    // Every pool thread started before the count: a thread's start allocates.
    zefbench::fillPool();

    // Heap allocations of each call, frames 2 to 10 summed.
    enum { Intake, Amplitude, Loss, Events, Read, Spectral, GroupDelay, Calls };
    const char* const names[Calls] = {"intake",   "amplitude", "RL/IL",      "events",
                                      "read-out", "spectral",  "group delay"};
    long heap[Calls] = {}, fftw[Calls] = {};
    long plans = 0, news = 0;
    const long poolOwn0 = g_poolOwnCount;
    for (int frame = 1; frame <= 10; ++frame) {
        zeftest::SyntheticFrame const& f = frames[frame % 2];
        const bool counted = frame >= 2;
        auto call = [&](int i, auto&& fn) {
            const long p0 = g_plans, n0 = g_newCount, m0 = g_mallocCount, f0 = g_fftwCount;
            g_counting = counted;
            fn();
            g_counting = false;
            if (counted) {
                plans += g_plans - p0;
                news += g_newCount - n0;
                heap[i] += g_newCount - n0 + g_mallocCount - m0;
                fftw[i] += g_fftwCount - f0;
            }
        };
        call(Intake, [&] { t.setMeasuredData(f.spData, f.ofdrData, f.settings, true); });
        call(Amplitude, [&] { t.computeAmplitude(); });
        call(Loss, [&] { t.computeRLandIL(); });
        call(Events, [&] { t.findEvents(); });
        call(Read, [&] { readOut(t, o); });
        call(Spectral, [&] { spectral(t, o); });
        call(GroupDelay, [&] { groupDelay(t, o); });
    }
    long all = 0, inFftw = 0;
    for (int i = 0; i < Calls; ++i) {
        all += heap[i];
        inFftw += fftw[i];
    }
    std::printf(
        "frames 2 to 10, windowed transmission, n = %d, full sequence incl. spectral and group delay:\n", n);
    std::printf("  FFT plans made:                     %ld (must be 0)\n", plans);
    std::printf("  operator new in the trace's calls:  %ld (must be 0)\n", news);
    std::printf("  the pool's own allocations handing tasks over, not counted: %ld\n",
                long(g_poolOwnCount - poolOwn0));
    std::printf("  all heap allocations (new, malloc): %ld, of which %ld are FFTW's own execution buffers\n"
                "                                      (window lengths with a large prime)\n",
                all, inFftw);
    std::printf("    by call:");
    for (int i = 0; i < Calls; ++i)
        std::printf(" %s %ld%s", names[i], heap[i], i + 1 < Calls ? "," : "\n");
    zefbench::report("trace_steady_fft_plans", double(plans), 0, 0);
    zefbench::report("trace_steady_operator_new", double(news), 0, 0);
}

long long vmValue(char const* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    }
    return -1;
}

void peakMemory(int n)
{
    // Large blocks come fresh from the system, so that the resident set
    // shows them. Not for the timings: FFTW's execution buffers would then
    // fault anew on every transform.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const zeftest::SyntheticFrame frame = zeftest::makeSyntheticFrame(transmissionFibre(n, 7));
    Output o;
    // Peak resident set from here on; the frame itself is already resident.
    bool rssReset = false;
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        rssReset = bool(clear.flush());
    }
    const long long rss0 = vmValue("VmRSS:");
    const long long heap0 = g_liveBytes;
    g_peakBytes = heap0;
    auto perPoint = [&](long long bytes) { return double(bytes) / n; };
    {
        UiOfdrMeasurement t;
        widths(t);
        t.setMeasuredData(frame.spData, frame.ofdrData, frame.settings, true);
        const long long afterIntake = g_liveBytes - heap0;
        t.computeAmplitude();
        t.computeRLandIL();
        t.findEvents();
        const long long afterPass = g_liveBytes - heap0;
        readOut(t, o);
        const long long afterRead = g_liveBytes - heap0;
        spectral(t, o);
        groupDelay(t, o);
        const long long afterSpectral = g_liveBytes - heap0;
        const long long peak = g_peakBytes - heap0;
        const long long hwm = vmValue("VmHWM:");
        const long long before = g_liveBytes;
        std::unique_ptr<UiOfdrMeasurement> copy = t.detachedCopy();
        const long long copyBytes = g_liveBytes - before;
        std::printf("one trace at n = %d (windowed transmission, full pass, spectral and group delay):\n", n);
        std::printf("  peak heap:          %6.1f bytes per point, the caller's read-out vectors included\n",
                    perPoint(peak));
        std::printf(
            "    held after intake %.1f, after the pass %.1f, with the read-out %.1f, with spectral %.1f\n",
            perPoint(afterIntake), perPoint(afterPass), perPoint(afterRead), perPoint(afterSpectral));
        if (rssReset && hwm > 0)
            std::printf("  peak resident set:  %6.1f bytes per point\n", perPoint(hwm - rss0));
        std::printf("  detached copy:      %6.1f bytes per point (channels; results shared)\n",
                    perPoint(copyBytes));
        zefbench::report("trace_peak_heap_bytes_per_point", perPoint(peak), 64, 100);
        if (rssReset && hwm > 0)
            zefbench::report("trace_peak_rss_bytes_per_point", perPoint(hwm - rss0));
        zefbench::report("trace_detached_copy_bytes_per_point", perPoint(copyBytes));
    }
}

// Runs peakMemory in a child that has done nothing else (a heap that other
// sections grew and freed would hide fresh pages) and returns its lines.
std::string memoryReport(int n)
{
    int fd[2];
    if (pipe(fd) != 0)
        return "memory: no pipe\n";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], 1);
        peakMemory(n);
        std::fflush(stdout);
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t k;
    while ((k = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(k));
    close(fd[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return out;
}

// The kernel's mode for transparent huge pages ("always", "madvise",
// "never"): the bracketed word of its settings file.
std::string hugePageSetting(char const* file)
{
    std::ifstream in(std::string("/sys/kernel/mm/transparent_hugepage/") + file);
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('[');
    const size_t close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos)
        return "unknown";
    return line.substr(open + 1, close - open - 1);
}

} // namespace

int main()
{
    // First, while the process has no other threads.
    const std::string memory = memoryReport(1 << 20);

#ifndef ZEF_BENCH_HOOKS
    std::printf("sanitizer build: allocations, plans and memory are not counted\n");
#endif
    std::printf("cores: %u hardware threads, thread pool of %d; kernel clone: %s\n",
                std::thread::hardware_concurrency(), QThreadPool::globalInstance()->maxThreadCount(),
                ippKernelVariant());
    // The fresh buffers of a pass fault in 4 KiB pages without huge pages:
    // the pass's figures depend on it.
    std::printf("transparent huge pages: %s, defrag %s\n", hugePageSetting("enabled").c_str(),
                hugePageSetting("defrag").c_str());
    zefbench::printLegend(C_Reps);
    std::printf("\n");
    delayDomainPass(1 << 20);
    delayDomainPass(1 << 22);
    std::printf("\n");
    windowedTransmissionFrame(1 << 20);
    std::printf("\n");
    steadyFrames(1 << 20);
    std::printf("\n%s", memory.c_str());
    return zefbench::benchExitCode();
}
