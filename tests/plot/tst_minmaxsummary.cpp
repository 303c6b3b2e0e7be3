// The stores' min/max summaries: a fold over any range gives the running
// comparison's extremes, and a graph draws the same image, bit for bit,
// with its summary as without.

#include "QCPBackendGraph.h"
#include "QCPLineSampler.h"
#include "QCPMinMaxSummary.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Since NaN compares false with everything, the tests look for it with std::isnan or x != x, not
// with ==.
constexpr float C_NaN = std::numeric_limits<float>::quiet_NaN();

// The rows of the test tables carry a shape as an int, and the tests cast it back, so the enum
// needs no metatype of its own.
enum class Shape { Noise, NaNRuns, ConstantRuns, Spike };

// A noise-like decaying trace of n points in the given shape.
QVector<float> makeTrace(int n, Shape shape, int seed)
{
    // The same n, shape and seed give the same trace in each run, so a failing row can be
    // repeated. seed + 1 keeps the start state from being 0 for seed 0, and the unsigned
    // arithmetic wraps without undefined behaviour.
    QVector<float> v(n);
    quint32 state = 0x9e3779b9u * quint32(seed + 1);
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the noise lies in [-0.5, 0.5). With seed 0 the
        // trace starts between -21.5 and -18.5 and falls towards -60; each further seed moves it
        // down by 4, which keeps several graphs in one plot apart.
        const float noise = float(state >> 8) / float(1u << 24) - 0.5f;
        v[i] = -20.0f - 40.0f * float(i) / float(n) + 3.0f * noise - 4.0f * float(seed);
    }
    switch (shape) {
    // start steps on by the old len before len grows, so the runs begin at 0, 102, 219 with
    // lengths 1, 4, 13. The modulo keeps a run at 5000 points or fewer. The first value is NaN in
    // this shape, and std::min cuts the last run off at the end of the vector.
    case Shape::NaNRuns:
        // Runs of every length around the block sizes, some starting a pixel.
        for (int start = 0, len = 1; start < n; start += 5 * len + 97, len = len * 3 % 5000 + 1)
            for (int i = start; i < std::min(n, start + len); ++i)
                v[i] = C_NaN;
        break;
    // Points 0 to 2999 are flat, 3000 to 5999 keep their noise, and so on in turn.
    case Shape::ConstantRuns:
        for (int i = 0; i < n; ++i)
            if ((i / 3000) % 2 == 0)
                v[i] = -30.0f;
        break;
    case Shape::Spike:
        for (int i = 0; i < n; ++i)
            v[i] = -50.0f;
        // A single point stands out of a flat line, so a fold that misses one value gives a wrong
        // maximum. For n = 300000 it is point 100017. The index lies inside the vector from n = 26
        // on.
        v[n / 3 + 17] = 10.0f;
        break;
    case Shape::Noise:
        break;
    }
    return v;
}

// A hidden plot of the size the tests compare.
std::unique_ptr<QCustomPlot> makePlot()
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(800, 500);
    // Qt holds back the resize event of a widget that isn't shown, and QCustomPlot takes its
    // viewport from that event, so it is set by hand here.
    plot->setViewport(QRect(0, 0, 800, 500));
    return plot;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for its partner, which then runs once for each row.
class tst_MinMaxSummary : public QObject {
    Q_OBJECT
private slots:
    void foldMatchesRunningComparison_data();
    void foldMatchesRunningComparison();
    void knowsWhetherAnyValueIsNaN_data();
    void knowsWhetherAnyValueIsNaN();
    void sameImage_data();
    void sameImage();
    void newDataDropsTheOldSummary();
};

void tst_MinMaxSummary::foldMatchesRunningComparison_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("n");
    // The shape of a summary of as many values whose vectors the summary
    // is built in; -1: built afresh.
    QTest::addColumn<int>("recycled");
    QTest::newRow("noise") << int(Shape::Noise) << 300000 << -1;
    QTest::newRow("NaN runs") << int(Shape::NaNRuns) << 300000 << -1;
    QTest::newRow("constant runs") << int(Shape::ConstantRuns) << 300000 << -1;
    QTest::newRow("spike") << int(Shape::Spike) << 300000 << -1;
    // The limit on the summary's size leaves 50 * 4 / 25 = 8 bytes here, so the fold has to get
    // its result from the values themselves.
    QTest::newRow("shorter than a block") << int(Shape::Noise) << 50 << -1;
    // In this row and the next the lender's trace has another shape and seed, so a minimum or
    // maximum left over in its vectors would show as a wrong extreme.
    QTest::newRow("noise in a spike's vectors") << int(Shape::Noise) << 300000 << int(Shape::Spike);
    QTest::newRow("NaN runs in noise's vectors") << int(Shape::NaNRuns) << 300000 << int(Shape::Noise);
}

void tst_MinMaxSummary::foldMatchesRunningComparison()
{
    QFETCH(int, shape);
    QFETCH(int, n);
    QFETCH(int, recycled);
    QVector<float> v = makeTrace(n, Shape(shape), 1);
    if (n > 1000) {
        // Infinities count as ordinary values in a fold: a range that starts with a number and
        // covers this point has +inf as its maximum.
        v[1000] = std::numeric_limits<float>::infinity();
        v[2000] = -std::numeric_limits<float>::infinity();
    }
    // -1 is no Shape, so it is raised to 0 for the cast. In that case the lender's summary is
    // built over no values and isn't used.
    const QVector<float> lender = makeTrace(n, Shape(std::max(recycled, 0)), 2);
    QCPMinMaxSummary<float> lent(lender.constData(), recycled < 0 ? 0 : n);
    const QCPMinMaxSummary<float> summary = recycled < 0
                                                ? QCPMinMaxSummary<float>(v.constData(), n)
                                                : QCPMinMaxSummary<float>(v.constData(), n, std::move(lent));
    // The expected answer comes from looking at every value, and x != x holds for NaN alone.
    QCOMPARE(summary.hasNaN(), std::any_of(v.cbegin(), v.cend(), [](float x) { return x != x; }));
    // A few percent of the values' bytes.
    QVERIFY(summary.bytes() <= qint64(n) * qint64(sizeof(float)) / 25);

    // A fixed start state gives the same 3000 ranges in each run.
    quint32 state = 7;
    for (int k = 0; k < 3000; ++k) {
        state = state * 1664525u + 1013904223u;
        const int lo = int(state % quint32(n));
        state = state * 1664525u + 1013904223u;
        // Lengths from one point to the whole rest.
        const int span = k % 3 == 0 ? int(state % 300u) : int(state % quint32(n - lo));
        // The range holds at least one point: lo is at most n - 1, so n - lo is never 0 as a
        // divisor, and hi is at least lo + 1. With n = 50, lo = 10 and a span of 250, hi is cut
        // from 261 to 50.
        const int hi = std::min(n, lo + 1 + span);
        double wantMin = 0;
        double wantMax = 0;
        QCPLineSampler::minMax(v.constData() + lo, hi - lo, wantMin, wantMax);
        // The fold continues from extremes it is handed, so both start at the first value and the
        // fold begins one point later. For a range of one point it gets an empty range and must
        // leave both as they are. When the first value is NaN the fold is skipped and both stay
        // NaN, as the sampler's result is expected to be.
        float mn = v[lo];
        float mx = mn;
        if (!std::isnan(mn))
            summary.fold(v.constData(), lo + 1, hi, mn, mx);
        // NaN differs from itself, so the comparison at the end of the loop would report a failure
        // here even for a right result.
        if (std::isnan(wantMin)) {
            QVERIFY(std::isnan(mn) && std::isnan(mx));
            continue;
        }
        // Without NaN in the store, the sampler folds from the first value on.
        if (!summary.hasNaN() && hi - lo >= 2 * QCPMinMaxSummary<float>::C_Block) {
            // Starting from +inf for the minimum and -inf for the maximum lets the first value
            // take over both, so folding from lo must give the same as folding from lo + 1 with
            // the first value as the start.
            float fromMin = std::numeric_limits<float>::infinity();
            float fromMax = -fromMin;
            summary.fold(v.constData(), lo, hi, fromMin, fromMax);
            QCOMPARE(double(fromMin), wantMin);
            QCOMPARE(double(fromMax), wantMax);
        }
        // Widening a float to double is exact, so no tolerance is needed. The row's name doesn't
        // tell which of the 3000 ranges failed, so the message gives its bounds with both results.
        if (double(mn) != wantMin || double(mx) != wantMax)
            QFAIL(qPrintable(QStringLiteral("[%1, %2): %3 %4, want %5 %6")
                                 .arg(lo)
                                 .arg(hi)
                                 .arg(double(mn))
                                 .arg(double(mx))
                                 .arg(wantMin)
                                 .arg(wantMax)));
    }
}

void tst_MinMaxSummary::knowsWhetherAnyValueIsNaN_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("nanAt"); // -1: none added
    QTest::addColumn<bool>("hasNaN");
    QTest::newRow("noise") << int(Shape::Noise) << -1 << false;
    QTest::newRow("NaN runs") << int(Shape::NaNRuns) << -1 << true;
    QTest::newRow("one NaN in a block") << int(Shape::Noise) << 5000 << true;
    // 99999 is the last index of the 100000 values that the test makes.
    QTest::newRow("one NaN after the last whole block") << int(Shape::Noise) << 99999 << true;
}

void tst_MinMaxSummary::knowsWhetherAnyValueIsNaN()
{
    QFETCH(int, shape);
    QFETCH(int, nanAt);
    QFETCH(bool, hasNaN);
    QVector<float> v = makeTrace(100000, Shape(shape), 1);
    if (nanAt >= 0)
        v[nanAt] = std::numeric_limits<float>::quiet_NaN();
    QCOMPARE(QCPMinMaxSummary<float>(v.constData(), v.size()).hasNaN(), hasNaN);
}

void tst_MinMaxSummary::sameImage_data()
{
    QTest::addColumn<int>("graphs");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<bool>("summarised"); // long enough to get a summary
    // With 1000 points neither plot may get a summary, so this row compares two graphs that both
    // draw without one.
    QTest::newRow("1 x 1k") << 1 << 1000 << int(Shape::Noise) << 0.5 << false << false;
    QTest::newRow("4 x 1M") << 4 << (1 << 20) << int(Shape::Noise) << 0.01 << false << true;
    QTest::newRow("4 x 4M") << 4 << (1 << 22) << int(Shape::Noise) << 0.01 << false << true;
    QTest::newRow("1M NaN runs") << 1 << (1 << 20) << int(Shape::NaNRuns) << 0.01 << false << true;
    QTest::newRow("1M constant runs") << 1 << (1 << 20) << int(Shape::ConstantRuns) << 0.01 << false << true;
    QTest::newRow("4M single spike") << 1 << (1 << 22) << int(Shape::Spike) << 0.01 << false << true;
    QTest::newRow("1M negative step") << 1 << (1 << 20) << int(Shape::Noise) << -0.01 << false << true;
    QTest::newRow("4 x 4M zoomed") << 4 << (1 << 22) << int(Shape::Noise) << 0.01 << true << true;
    QTest::newRow("1M NaN runs zoomed") << 1 << (1 << 20) << int(Shape::NaNRuns) << 0.01 << true << true;
}

void tst_MinMaxSummary::sameImage()
{
    QFETCH(int, graphs);
    QFETCH(int, n);
    QFETCH(int, shape);
    QFETCH(double, step);
    QFETCH(bool, zoomed);
    QFETCH(bool, summarised);
    // Plot 0 draws with summaries and plot 1 without; all else is set alike for both.
    std::unique_ptr<QCustomPlot> plots[2] = {makePlot(), makePlot()};
    for (int g = 0; g < graphs; ++g) {
        const QVector<float> values = makeTrace(n, Shape(shape), g);
        for (int p = 0; p < 2; ++p) {
            QCPBackendGraph* graph = QCPBackendGraph::create(plots[p].get());
            graph->set32BitBackend(true);
            graph->setPen(QPen(QColor::fromHsv(g * 80, 255, 200), 1));
            graph->setMinMaxSummaryEnabled(p == 0);
            // The summary is switched on or off before the data arrives. The wait has to come
            // before the check, because a summary still being built would read as none.
            graph->setData(100.0, step, values);
            graph->waitForMinMaxSummary();
            QCOMPARE(graph->data32()->summary() != nullptr, p == 0 && summarised);
        }
    }
    for (auto& plot : plots) {
        plot->rescaleAxes();
        if (zoomed) {
            const QCPRange all = plot->xAxis->range();
            // The view becomes the hundredth of the keys that starts at the centre. For 1M points
            // at step 0.01 that is about 105 key units or 10500 points, still more than ten to a
            // pixel column.
            plot->xAxis->setRange(all.center(), all.center() + all.size() * 0.01);
        }
    }
    const QImage with = plots[0]->toPixmap(800, 500).toImage();
    const QImage without = plots[1]->toPixmap(800, 500).toImage();
    // Two null images would compare equal, so the size is checked first to keep a failed rendering
    // from passing.
    QCOMPARE(with.size(), QSize(800, 500));
    QVERIFY(with == without);
    // The graphs drew something (a descending store's view bounds are the
    // stores' own matter: that row only asks for the same image).
    if (step < 0)
        return;
    // Hiding the graphs must change the picture. If it didn't, the two images above could have
    // been equal just because neither showed a graph.
    for (int g = 0; g < graphs; ++g)
        plots[1]->graph(g)->setVisible(false);
    QVERIFY(plots[1]->toPixmap(800, 500).toImage() != without);
}

// The order of the steps matters: each setData starts from the summary that the step before it
// left.
void tst_MinMaxSummary::newDataDropsTheOldSummary()
{
    auto plot = makePlot();
    QCPBackendGraph* graph = QCPBackendGraph::create(plot.get());
    graph->set32BitBackend(true);
    const QVector<float> first = makeTrace(1 << 16, Shape::Noise, 0);
    graph->setData(0.0, 1.0, first);
    graph->waitForMinMaxSummary();
    QVERIFY(graph->data32()->summary());
    // The same vector again keeps it; another one drops it until its own is built.
    graph->setData(5.0, 1.0, first);
    // There is no wait before this check, so the summary must have been kept. It depends on the
    // values alone, which is why moving the start from 0 to 5 doesn't make it stale.
    QVERIFY(graph->data32()->summary());
    graph->setData(0.0, 1.0, makeTrace(1 << 16, Shape::Spike, 0));
    graph->waitForMinMaxSummary();
    QVERIFY(graph->data32()->summary());
    graph->setData(0.0, 1.0, QVector<float>(100, 1.0f));
    // 100 points are too few for a summary, so no wait is needed and the one for the 65536 points
    // before must be gone at once.
    QVERIFY(!graph->data32()->summary());
    graph->set32BitBackend(false);
    QVERIFY(!graph->data32()->summary());
}

// The macro creates the application object that must exist before any widget, and so before any
// plot. The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_MinMaxSummary)
#include "tst_minmaxsummary.moc"
