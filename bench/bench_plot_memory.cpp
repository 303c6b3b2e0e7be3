// Resident memory of a trace handed to a graph: the float run store against
// the library's graph with the same points, 1M and 4M points. Each case runs
// in a fresh process (this program started again with the case's name), so
// no case inherits another's heap. The growth is what the graph's store holds
// alone: measured from before the producer's float vector is built to after
// the hand-over, once the producer has let go of its vector (the store keeps
// it by sharing, the library's container has copied it) and the library case
// of its key and value vectors.

#include "BenchTiming.h"
#include "QCPBackendGraph.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

long long residentBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// One case in this process: prints the growth in bytes.
int runCase(bool store, int n)
{
    QCustomPlot plot;
    auto* g = new QCPBackendGraph(plot.xAxis, plot.yAxis);
    g->set32BitBackend(true);
    QCPGraph* stock = plot.addGraph();
    const long long before = residentBytes();

    QVector<float> producer(n);
    for (int i = 0; i < n; ++i)
        producer[i] = float(i % 4096) * 0.01f;
    const float last = producer.back();
    if (store) {
        g->setData(0.0, 0.01, producer);
        // The min/max summary, built on a pool thread, counts as well.
        g->waitForMinMaxSummary();
    } else {
        QVector<double> keys(n), values(n);
        for (int i = 0; i < n; ++i) {
            keys[i] = i * 0.01;
            values[i] = producer[i];
        }
        stock->setData(keys, values, true);
    }
    producer = QVector<float>();
    const long long after = residentBytes();
    std::printf("%lld\n", after - before);
    const double kept = store ? double(g->data32()->values().value(n - 1)) : stock->data()->at(n - 1)->value;
    return kept == double(last) && before > 0 ? 0 : 1;
}

long long childCase(const char* self, const char* kind, int n)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(self),
            {QStringLiteral("--case"), QString::fromLatin1(kind), QString::number(n)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0)
        return runCase(std::strcmp(argv[2], "store") == 0, std::atoi(argv[3]));

    std::printf("resident growth of a trace handed to a graph, one process per case\n");
    for (int n : {1 << 20, 1 << 22}) {
        // The two cases alternate, three times each; the smallest growth of each counts.
        long long store = -1, stock = -1;
        for (int r = 0; r < 3; ++r) {
            const long long s = childCase(argv[0], "store", n);
            const long long l = childCase(argv[0], "stock", n);
            store = store < 0 || (s >= 0 && s < store) ? s : store;
            stock = stock < 0 || (l >= 0 && l < stock) ? l : stock;
        }
        std::printf("  %dM points: store %.2f bytes a point, library graph %.2f bytes a point\n", n >> 20,
                    double(store) / n, double(stock) / n);
        char name[64];
        std::snprintf(name, sizeof name, "plot_memory_%dM_vs_stock", n >> 20);
        // 4 bytes a point against the library's 16, and the min/max summary.
        zefbench::report(name, store > 0 && stock > 0 ? double(store) / double(stock) : zefbench::C_None,
                         0.26, 0.28);
    }
    return zefbench::benchExitCode();
}
