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

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr long C_Requests = 10000000;
constexpr int C_Runs = 5;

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
    {
        QMutex bare;
        plot.beginReplotBatch();
        plot.replot_request();
        long failures = 0;
        zefbench::printLegend(C_Runs);
        const zefbench::Comparison c = zefbench::compare(
            "10^7 pending replot requests vs QMutex lock+unlock",
            [&] {
                for (long i = 0; i < C_Requests; ++i) {
                    bare.lock();
                    bare.unlock();
                }
            },
            [&] {
                for (long i = 0; i < C_Requests; ++i)
                    failures += long(plot.replot_request() != 0);
            },
            C_Runs);
        plot.endReplotBatch();
        std::printf("pending request: %.1f ns, bare mutex: %.1f ns, failed requests %ld\n",
                    c.subject.median * 1e6 / C_Requests, c.baseline.median * 1e6 / C_Requests, failures);
        zefbench::report("pending_request_vs_mutex", failures == 0 ? c.ratio() : zefbench::C_None, 2.0, 3.0);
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
        zefbench::report("replots_per_loop_turn",
                         turns > 0 ? double(replots) / double(turns) : zefbench::C_None, zefbench::C_None,
                         1.0);
    }
    return zefbench::benchExitCode();
}
