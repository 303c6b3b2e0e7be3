// The graph over the compact stores against the library's graph with the
// same points, timed interleaved in one run (Release, 1600 x 900, offscreen):
// 1. hand-over of a float run (constant time) against the library's setData;
// 2. full-view replots of realistic delay traces (synthetic noise-like frames
//    with spikes, loss steps and a noise floor, processed as the UI model
//    does), 1 and 4 traces at 1M and 4M points; 4 x 4M against 4 x 16k
//    points drawing the same pixels, and 4 x 4M zoomed to 1 % of the keys
//    (the graphs alone on bare plots, and the delay plot's widget against the
//    library's plot showing the same);
//    a replot zoomed to 1 % of a 4M trace against the same of a 1M trace;
// 3. the adaptive line sampling alone, against the library's loop.

#include "BenchTiming.h"
#include "QCPBackendGraph.h"
#include "SyntheticFrame.h"
#include "TarnCustomPlot.h"
#include "UiOfdrMeasurement.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Access to the sampling bodies of both graphs.
class SamplingGraph : public QCPBackendGraph {
public:
    using QCPBackendGraph::QCPBackendGraph;
    void sample(QVector<QCPGraphData>* out) const
    {
        getOptimizedLineDataT(*data32(), out, data32()->constBegin(), data32()->constEnd());
    }
};

class StockSamplingGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;
    void sample(QVector<QCPGraphData>* out) const
    {
        getOptimizedLineData(out, mDataContainer->constBegin(), mDataContainer->constEnd());
    }
};

struct Trace {
    QVector<float> values;
    double start = 0;
    double step = 1;
};

// The amplitude of a noise-like reflection frame of n complex points.
Trace realisticTrace(int n)
{
    zeftest::SyntheticFibre f;
    f.n = n;
    f.noiseLike = true;
    f.seed = 16;
    f.displayStartIndex = 0;
    f.displayEndIndex = n - 1000;
    const double end = zeftest::syntheticStep_ns(f) * n * 0.8;
    f.fibreEnd_ns = end;
    f.spikes = {{end * 0.1, -50.0}, {end * 0.35, -45.0}, {end * 0.6, -60.0}, {end * 0.99, -40.0}};
    f.losses = {{end * 0.2, 1.0}, {end * 0.5, 3.0}};
    const zeftest::SyntheticFrame frame = zeftest::makeSyntheticFrame(f);
    UiOfdrMeasurement t;
    t.setMeasuredData(frame.spData, frame.ofdrData, frame.settings, true);
    t.computeAmplitude();
    QVector<float> rl, il, locations;
    QVector<int> types;
    float xStart = 0, xInc = 0;
    ITYPE_MeasurementSettings ms;
    Trace trace;
    t.getData(trace.values, rl, il, locations, types, xStart, xInc, ms);
    trace.start = xStart;
    trace.step = xInc;
    return trace;
}

QVector<float> offsetCopy(const QVector<float>& v, float offset)
{
    QVector<float> r(v.size());
    for (int i = 0; i < v.size(); ++i)
        r[i] = v[i] + offset;
    return r;
}

QVector<QCPGraphData> libraryPoints(const Trace& t, const QVector<float>& values)
{
    QVector<QCPGraphData> p(values.size());
    for (int i = 0; i < values.size(); ++i)
        p[i] = QCPGraphData(static_cast<double>(i) * t.step + t.start, values[i]);
    return p;
}

void sizePlot(QCustomPlot& plot)
{
    // A hidden widget gets its resize event only when shown: send it.
    plot.resize(1600, 900);
    QResizeEvent e(QSize(1600, 900), QSize());
    QCoreApplication::sendEvent(&plot, &e);
}

// 1. Hand-over: the 1M and the 4M run handed to their graphs in the same
// rounds, each round 20 calls on each size (the two sizes taking turns to go
// first) and one setData of the library's graph. Each call finds the last
// one's min/max summary built, as a frame's hand-over does, so that no call
// pays for stopping the summary of the call before.
void handOver()
{
    constexpr int C_Rounds = 15;
    constexpr int C_Calls = 20;
    std::printf("\nhand-over of a float run (median of %d calls) against the library's setData (median of "
                "%d), 1M and 4M interleaved\n",
                C_Rounds * C_Calls, C_Rounds);
    struct Size {
        QCustomPlot plot;
        QCPBackendGraph* g = nullptr;
        QCPGraph* stock = nullptr;
        QVector<float> a, b;
        QVector<double> keys, values;
        std::vector<double> storeTimes, stockTimes;
    };
    Size sizes[2];
    for (int s = 0; s < 2; ++s) {
        Size& z = sizes[s];
        const int n = (1 << 20) << (2 * s);
        z.g = new QCPBackendGraph(z.plot.xAxis, z.plot.yAxis);
        z.g->set32BitBackend(true);
        z.stock = z.plot.addGraph();
        z.a.resize(n);
        z.b.resize(n);
        z.keys.resize(n);
        z.values.resize(n);
        for (int i = 0; i < n; ++i) {
            z.a[i] = float(i % 1000);
            z.b[i] = float(i % 777);
            z.keys[i] = i * 0.01;
            z.values[i] = z.a[i];
        }
    }
    for (int round = 0; round < C_Rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            Size& z = sizes[(k + round) % 2];
            for (int c = 0; c < C_Calls; ++c) {
                const QVector<float>& v = c % 2 ? z.a : z.b;
                z.g->waitForMinMaxSummary();
                z.storeTimes.push_back(zefbench::elapsedMs([&] { z.g->setData(0.0, 0.01, v); }));
            }
            z.stockTimes.push_back(zefbench::elapsedMs([&] { z.stock->setData(z.keys, z.values, true); }));
        }
    zefbench::Stats store[2];
    for (int s = 0; s < 2; ++s) {
        const zefbench::Comparison c{zefbench::statsOf(sizes[s].stockTimes),
                                     zefbench::statsOf(sizes[s].storeTimes)};
        zefbench::printComparison(s ? "hand-over 4M" : "hand-over 1M", c);
        store[s] = c.subject;
        if (s == 1)
            zefbench::report("plot_handover_4M_vs_stock", c.ratio(), 0.01, 0.01);
    }
    std::printf("  store 4M / 1M medians: %.3f us / %.3f us\n", store[1].median * 1e3, store[0].median * 1e3);
    zefbench::reportWithMinima("plot_handover_4M_vs_1M", zefbench::Comparison{store[0], store[1]}, 2.0, 2.0);
}

// The full 4 x 4M replot against one of 4 x 16k points that draws the same
// pixels: each 16k point alternates the minimum and maximum of its 256 long
// points, so both sample to about four points a pixel column over the same
// extremes and only reading the points differs.
void replotAgainstFewPoints(QCustomPlot& storePlot, const Trace& t, const std::vector<QVector<float>>& traces,
                            int reps)
{
    constexpr int C_Fold = 256;
    QCustomPlot fewPlot;
    sizePlot(fewPlot);
    for (const QVector<float>& long_ : traces) {
        QVector<float> few(long_.size() / C_Fold);
        for (int j = 0; j < few.size(); ++j) {
            const float* block = long_.constData() + j * C_Fold;
            few[j] =
                j % 2 ? *std::max_element(block, block + C_Fold) : *std::min_element(block, block + C_Fold);
        }
        auto* g = QCPBackendGraph::create(&fewPlot);
        g->set32BitBackend(true);
        g->setData(t.start, t.step * C_Fold, few);
    }
    fewPlot.xAxis->setRange(storePlot.xAxis->range());
    fewPlot.yAxis->setRange(storePlot.yAxis->range());
    for (int w = 0; w < 3; ++w)
        fewPlot.replot();
    const zefbench::Comparison c = zefbench::compare(
        "replot 4 x 4M against 4 x 16k points", [&] { fewPlot.replot(); }, [&] { storePlot.replot(); }, reps);
    zefbench::reportWithMinima("plot_replot_4x4M_vs_4x16k", c, 1.1, 1.5);
}

// The graphs alone, both 4 x 4M plots zoomed to 1 % of the keys, on bare
// plots of one buffer each; the plots keep their ranges.
void zoomedGraphsAgainstStock(QCustomPlot& storePlot, QCustomPlot& stockPlot, int reps)
{
    const QCPRange all = storePlot.xAxis->range();
    for (QCustomPlot* p : {&storePlot, &stockPlot}) {
        p->xAxis->setRange(all.center(), all.center() + all.size() * 0.01);
        for (int w = 0; w < 3; ++w)
            p->replot();
    }
    const zefbench::Comparison c = zefbench::compare(
        "replot 4 x 4M zoomed to 1 %, bare plots", [&] { stockPlot.replot(); }, [&] { storePlot.replot(); },
        reps);
    zefbench::report("plot_replot_zoomed_graphs_4M_vs_stock", c.ratio());
    for (QCustomPlot* p : {&storePlot, &stockPlot})
        p->xAxis->setRange(all);
}

// The library's plot with its paint buffers open, so that its image can be
// composed as the widget's own composition does.
class StockPlot : public QCustomPlot {
public:
    QImage composed()
    {
        QImage image(viewport().size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QCPPainter painter(&image);
        for (QSharedPointer<QCPAbstractPaintBuffer> const& b : mPaintBuffers)
            b->draw(&painter);
        return image;
    }
};

// What the delay plot item shows, on the library's own plot and graphs: the
// title row, the axis labels, the legend of five check-marked traces, the
// widget's trace colours.
void setUpAsTheDelayPlot(StockPlot& plot, QStringList const& names, QString const& xLabel,
                         QString const& yLabel, QCustomPlot const& model)
{
    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QString());
    title->setFont(qobject_cast<QCPTextElement*>(model.plotLayout()->element(0, 0))->font());
    plot.plotLayout()->addElement(0, 0, title);
    plot.xAxis->setLabel(xLabel);
    plot.yAxis->setLabel(yLabel);
    for (int i = 0; i < names.size(); ++i) {
        QCPGraph* g = plot.addGraph();
        g->setPen(model.graph(i)->pen());
        g->setName(model.graph(i)->name());
    }
    plot.legend->setVisible(true);
}

// A replot zoomed to 1 % of the keys as the program makes it: 4 traces of 4M
// points in the delay plot's widget (five traces set up as its item does,
// four with data, its layers and buffers) against the library's plot and
// graphs showing the same. Both sides with the graphs hidden give the cost
// they share whatever the points.
void zoomedWidgetAgainstStock(const Trace& t, const std::vector<QVector<float>>& traces, int reps)
{
    QStringList names;
    for (QChar letter : QStringLiteral("ABCDE"))
        names << QStringLiteral("Trace ") + letter;
    const QString xLabel = QStringLiteral("Distance (m)");
    const QString yLabel = QStringLiteral("Amplitude (dB)");
    TarnCustomPlot widget;
    widget.setupGraph(names, QString(), xLabel, yLabel, TarnCustomPlot::Backend32);
    StockPlot stock;
    setUpAsTheDelayPlot(stock, names, xLabel, yLabel, widget);
    for (QCustomPlot* p : {static_cast<QCustomPlot*>(&widget), static_cast<QCustomPlot*>(&stock)})
        sizePlot(*p);
    for (int k = 0; k < int(traces.size()); ++k) {
        widget.setData(k, t.start, t.step, traces[size_t(k)], false);
        widget.backendGraph(k)->waitForMinMaxSummary();
        stock.graph(k)->data()->set(libraryPoints(t, traces[size_t(k)]), true);
    }
    widget.rescaleAxes();
    stock.rescaleAxes();
    const QCPRange all = widget.xAxis->range();
    for (QCustomPlot* p : {static_cast<QCustomPlot*>(&widget), static_cast<QCustomPlot*>(&stock)})
        p->xAxis->setRange(all.center(), all.center() + all.size() * 0.01);
    for (int w = 0; w < 3; ++w) {
        widget.replot();
        stock.replot();
    }
    auto printDiffering = [&](char const* when) {
        QImage ours;
        widget.composeBuffers(ours);
        const QImage theirs = stock.composed();
        long differing = 0;
        for (int y = 0; y < std::min(ours.height(), theirs.height()); ++y)
            for (int x = 0; x < std::min(ours.width(), theirs.width()); ++x)
                differing += long(ours.pixel(x, y) != theirs.pixel(x, y));
        std::printf("  delay plot widget against the library's plot %s: %ld of %d pixels differ\n", when,
                    differing, ours.width() * ours.height());
    };
    printDiffering("before");
    // About a millisecond each, the library's bound by memory: many rounds,
    // each judged as a pair, each side of a round C_ZoomedReplots replots,
    // so that a tick of the machine's own lands in a few percent of a unit
    // rather than in a whole one.
    constexpr int C_ZoomedReplots = 8;
    const auto replots = [](QCustomPlot& p) {
        for (int i = 0; i < C_ZoomedReplots; ++i)
            p.replot();
    };
    const zefbench::PairedComparison paired =
        zefbench::comparePaired([&] { replots(stock); }, [&] { replots(widget); }, 5 * reps);
    const zefbench::Comparison& c = paired.c;
    zefbench::printPaired("8 replots 4 x 4M zoomed to 1 %, delay plot", paired);
    printDiffering("after");
    zefbench::reportPaired("plot_replot_zoomed_4M_vs_stock", paired, 0.45, 0.6);

    for (QCustomPlot* p : {static_cast<QCustomPlot*>(&widget), static_cast<QCustomPlot*>(&stock)})
        for (int k = 0; k < p->graphCount(); ++k)
            p->graph(k)->setVisible(false);
    const zefbench::Comparison fixed = zefbench::compare(
        "  the same with the graphs hidden", [&] { stock.replot(); }, [&] { widget.replot(); }, reps);
    printDiffering("with the graphs hidden");
    std::printf("  graphs' share: %.3f ms here against %.3f ms (library), of minima\n",
                c.subject.minimum / C_ZoomedReplots - fixed.subject.minimum,
                c.baseline.minimum / C_ZoomedReplots - fixed.baseline.minimum);
    zefbench::report("plot_replot_zoomed_hidden_vs_stock", fixed.ratio());
}

// 2. Replots.
void replots()
{
    const int reps = 31;
    std::printf(
        "\nreplot, 1600 x 900 hidden widget, realistic delay traces (median of %d after 3 warm-ups)\n", reps);
    zefbench::printLegend(reps);
    std::vector<Trace> traces1; // the first trace of each size, for the zoomed replots
    const int sizes[2] = {1 << 20, 1 << 22};
    for (int s = 0; s < 2; ++s) {
        const Trace t = realisticTrace(sizes[s]);
        std::vector<QVector<float>> traces;
        for (int k = 0; k < 4; ++k)
            traces.push_back(k == 0 ? t.values : offsetCopy(t.values, -3.0f * k));
        for (int count : {1, 4}) {
            QCustomPlot storePlot, stockPlot;
            sizePlot(storePlot);
            sizePlot(stockPlot);
            for (int k = 0; k < count; ++k) {
                auto* g = QCPBackendGraph::create(&storePlot);
                g->set32BitBackend(true);
                g->setData(t.start, t.step, traces[size_t(k)]);
                // Replots of a trace on screen for a while use its summary.
                g->waitForMinMaxSummary();
                QCPGraph* stock = stockPlot.addGraph();
                stock->data()->set(libraryPoints(t, traces[size_t(k)]), true);
            }
            storePlot.rescaleAxes();
            stockPlot.rescaleAxes();
            if (s == 0 && count == 1)
                std::printf("  viewport %d x %d, axis rectangle %d x %d\n", storePlot.viewport().width(),
                            storePlot.viewport().height(), storePlot.axisRect()->width(),
                            storePlot.axisRect()->height());
            for (int w = 0; w < 3; ++w) {
                storePlot.replot();
                stockPlot.replot();
            }
            char name[96];
            std::snprintf(name, sizeof name, "replot %d x %.1fM points", count, t.values.size() / 1048576.0);
            const zefbench::Comparison c = zefbench::compare(
                name, [&] { stockPlot.replot(); }, [&] { storePlot.replot(); }, reps);
            std::snprintf(name, sizeof name, "plot_replot_%dx%dM_vs_stock", count, sizes[s] >> 20);
            if (s == 1 && count == 4)
                zefbench::report(name, c.ratio(), 0.2, 0.3);
            else
                zefbench::report(name, c.ratio(), s == 1 ? 0.8 : zefbench::C_None, 1.1);
            if (s == 1 && count == 4) {
                replotAgainstFewPoints(storePlot, t, traces, reps);
                zoomedGraphsAgainstStock(storePlot, stockPlot, reps);
            }
        }
        // With the plots above gone, as the program holds one set of traces.
        if (s == 1)
            zoomedWidgetAgainstStock(t, traces, reps);
        traces1.push_back(t);
    }
    // Zoomed to 1 % of the keys: a 4M trace against the 1M one, interleaved.
    // The 4M trace here is the 1M one with each point repeated four times at
    // a quarter of the step, so both windows show the same values and only
    // the trace's length differs (on the noise-like 4M trace each pixel would
    // hold four times the samples, a wider spread and a longer stroke to
    // rasterise, whatever the store).
    Trace longer;
    longer.start = traces1[0].start;
    longer.step = traces1[0].step / 4;
    longer.values.resize(traces1[0].values.size() * 4);
    for (int i = 0; i < longer.values.size(); ++i)
        longer.values[i] = traces1[0].values[i / 4];
    traces1[1] = longer;
    QCustomPlot zoomed[2];
    for (int s = 0; s < 2; ++s) {
        sizePlot(zoomed[s]);
        auto* g = QCPBackendGraph::create(&zoomed[s]);
        g->set32BitBackend(true);
        g->setData(traces1[size_t(s)].start, traces1[size_t(s)].step, traces1[size_t(s)].values);
        zoomed[s].rescaleAxes();
        const QCPRange all = zoomed[s].xAxis->range();
        zoomed[s].xAxis->setRange(all.center(), all.center() + all.size() * 0.01);
        for (int w = 0; w < 3; ++w)
            zoomed[s].replot();
    }
    const zefbench::Comparison z = zefbench::compare(
        "replot zoomed to 1 %, 4M against 1M", [&] { zoomed[0].replot(); }, [&] { zoomed[1].replot(); },
        2 * reps); // about a millisecond each: more repetitions for a steadier median
    zefbench::report("plot_replot_zoomed_4M_vs_1M", z.ratio(), 1.2, 1.2);
}

// 3. The sampling kernel alone.
void samplingKernel()
{
    const int reps = 10;
    std::printf("\nadaptive line sampling alone, full view over 1600 pixels (median of %d passes)\n", reps);
    for (int n : {1 << 20, 1 << 22, 1 << 24}) {
        QCustomPlot plot;
        sizePlot(plot);
        auto* g = new SamplingGraph(plot.xAxis, plot.yAxis);
        g->set32BitBackend(true);
        auto* stock = new StockSamplingGraph(plot.xAxis, plot.yAxis);
        Trace t;
        t.step = 0.01;
        t.values.resize(n);
        quint32 x = 16;
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            t.values[i] = -40.0f - float(i) * 1e-6f + float(x >> 8) * (1.0f / 16777216.0f);
        }
        g->setData(t.start, t.step, t.values);
        stock->data()->set(libraryPoints(t, t.values), true);
        plot.xAxis->setRange(0, n * t.step);
        plot.yAxis->setRange(-60, 0);
        plot.replot();
        QVector<QCPGraphData> a, b;
        const zefbench::Comparison c = zefbench::compare(
            n == (1 << 20)   ? "sampling 1M"
            : n == (1 << 22) ? "sampling 4M"
                             : "sampling 16M",
            [&] {
                b.clear();
                stock->sample(&b);
            },
            [&] {
                a.clear();
                g->sample(&a);
            },
            reps);
        const bool same =
            a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& p, auto& q) {
                return p.key == q.key && (p.value == q.value || (p.value != p.value && q.value != q.value));
            });
        std::printf("  %d points: %.3f ns a point against %.3f (library); %d sampled points, %s\n", n,
                    c.subject.median * 1e6 / n, c.baseline.median * 1e6 / n, a.size(),
                    same ? "identical" : "DIFFERENT");
        char name[64];
        std::snprintf(name, sizeof name, "plot_sampling_%dM_vs_library", n >> 20);
        zefbench::report(name, same ? c.ratio() : zefbench::C_None, 1.0, 1.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    handOver();
    samplingKernel();
    replots();
    return zefbench::benchExitCode();
}
