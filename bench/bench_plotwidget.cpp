// Plot widget replot path: the cost of a replot request that joins a pending
// one, against a bare mutex lock and unlock; and, with four threads
// requesting for a second while the GUI thread runs its event loop, that
// requests merge so that the library never replots more often than the loop
// turns.

#include "BenchTiming.h"
#include "TarnCustomPlot.h"

#include <QApplication>
#include <QAtomicInt>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr long C_Requests = 10000000;
constexpr int C_Runs = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool report(char const* name, double ratio, double target, double must)
{
    std::printf("BENCH %s %.3f target %.3f must %.3f\n", name, ratio, target, must);
    return ratio <= must;
}

} // namespace

int main(int argc, char** argv)
{
    // Run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TarnCustomPlot plot;
    plot.setupGraph(QStringList{"a", "b", "c", "d"}, "bench", "x", "y", TarnCustomPlot::Backend32);
    QVector<float> values(100000);
    for (int i = 0; i < values.size(); ++i)
        values[i] = float(i % 1000);
    for (int g = 0; g < 4; ++g)
        plot.setData(g, 0.0, 0.01, values, false);
    plot.resize(800, 500);
    plot.rescale();

    // 1. Uncontended request while one is pending: a batch holds the pending replot.
    bool ok = true;
    {
        QMutex bare;
        plot.beginReplotBatch();
        plot.replot_request();
        std::vector<double> mutexMs, requestMs;
        long sink = 0;
        for (int run = 0; run < C_Runs; ++run) {
            mutexMs.push_back(zefbench::elapsedMs([&] {
                for (long i = 0; i < C_Requests; ++i) {
                    bare.lock();
                    bare.unlock();
                }
            }));
            requestMs.push_back(zefbench::elapsedMs([&] {
                for (long i = 0; i < C_Requests; ++i)
                    sink += long(plot.replot_request());
            }));
        }
        plot.endReplotBatch();
        const double m = median(mutexMs), r = median(requestMs);
        std::printf(
            "pending request: %.1f ns, bare mutex: %.1f ns (median of %d runs of %ld), failures %ld\n",
            r * 1e6 / C_Requests, m * 1e6 / C_Requests, C_Runs, C_Requests, sink);
        ok = report("pending_request_vs_mutex", r / m, 2.0, 3.0) && sink == 0 && ok;
    }

    // 2. Four workers request for one second while the event loop runs.
    {
        long replots = 0, turns = 0, replotsAtStop = 0, turnsAtStop = 0;
        QObject::connect(&plot, &QCustomPlot::afterReplot, [&] { ++replots; });
        QTimer turn; // a zero timer fires once per loop turn
        QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
        turn.start(0);

        QAtomicInt stop(0);
        QAtomicInteger<qint64> requests(0);
        std::vector<std::unique_ptr<QThread>> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back(QThread::create([&] {
                qint64 n = 0;
                while (!stop.loadAcquire()) {
                    plot.replot_request();
                    ++n;
                }
                requests.fetchAndAddRelaxed(n);
            }));
            workers.back()->start();
        }
        QTimer::singleShot(1000, [&] {
            stop.storeRelease(1);
            for (auto& t : workers)
                t->wait();
            replotsAtStop = replots;
            turnsAtStop = turns;
            app.quit();
        });
        app.exec();
        turn.stop();
        replots = replotsAtStop;
        turns = turnsAtStop;
        std::printf("4 workers, 1 s: %lld requests, %ld library replots, %ld event-loop turns\n",
                    static_cast<long long>(requests.loadRelaxed()), replots, turns);
        const double ratio = turns > 0 ? double(replots) / double(turns) : 1e9;
        ok = report("replots_per_loop_turn", ratio, 1.0, 1.0) && ok;
    }
    return ok ? 0 : 1;
}
