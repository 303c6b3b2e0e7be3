// Drawing and selection over the compact stores, against a stock QCPGraph
// holding the same points: rendered images (antialiasing off), line and
// scatter points inside the axis rectangle, point and rectangle hit tests.

#include "QCPBackendGraph.h"
#include "QCPLineSampler.h"

#include "LogCapture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Test access to the protected point builders and drawing.
class ProbeGraph : public QCPBackendGraph {
public:
    using QCPBackendGraph::draw;
    using QCPBackendGraph::getLines;
    using QCPBackendGraph::getScatters;
    using QCPBackendGraph::QCPBackendGraph;
};

class StockGraph : public QCPGraph {
public:
    using QCPGraph::getLines;
    using QCPGraph::getScatters;
    using QCPGraph::QCPGraph;
};

enum Store { Store32, Store64, StoreNS, StoreLibrary };

// A noise-like trace with spikes, steps and a few NaN values.
struct Trace {
    double start = 0;
    double step = 1;
    QVector<float> keys; // for the pairs store
    QVector<float> values;
};

Trace makeTrace(QRandomGenerator& rng, int n, bool pairs)
{
    Trace t;
    t.start = rng.generateDouble() * 100.0 - 50.0;
    t.step = 0.01 + rng.generateDouble();
    t.values.resize(n);
    double level = 0;
    float key = static_cast<float>(t.start);
    for (int i = 0; i < n; ++i) {
        if (rng.bounded(500) == 0)
            level -= rng.generateDouble() * 5.0;
        double v = level + rng.generateDouble() * 2.0;
        if (rng.bounded(200) == 0)
            v += 20.0 * rng.generateDouble();
        t.values[i] =
            rng.bounded(1000) == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v);
        if (pairs) {
            t.keys.append(key);
            key = std::nextafter(key + static_cast<float>(t.step * (0.2 + rng.generateDouble())),
                                 std::numeric_limits<float>::infinity());
        }
    }
    return t;
}

double keyAt(const Trace& t, int i)
{
    return t.keys.isEmpty() ? static_cast<double>(i) * t.step + t.start : static_cast<double>(t.keys[i]);
}

struct Pair {
    QCustomPlot storePlot;
    QCustomPlot stockPlot;
    ProbeGraph* graph = nullptr;
    StockGraph* stock = nullptr;

    Pair(Store store, const Trace& t, bool vertical)
    {
        for (QCustomPlot* p : {&storePlot, &stockPlot}) {
            p->resize(420, 320);
            p->setAntialiasedElements(QCP::aeNone);
            p->setNotAntialiasedElements(QCP::aeAll);
            p->setFont(QFont(QStringLiteral("Sans"), 9));
        }
        QCPAxis* key = vertical ? storePlot.yAxis : storePlot.xAxis;
        QCPAxis* value = vertical ? storePlot.xAxis : storePlot.yAxis;
        graph = new ProbeGraph(key, value);
        stock = new StockGraph(vertical ? stockPlot.yAxis : stockPlot.xAxis,
                               vertical ? stockPlot.xAxis : stockPlot.yAxis);
        graph->set32BitBackend(store == Store32);
        graph->set32BitNSBackend(store == StoreNS);
        graph->set64BitBackend(store == Store64);
        if (store == StoreNS) {
            graph->setData(t.keys, t.values, true);
        } else if (store == Store64) {
            QVector<double> d(t.values.size());
            for (int i = 0; i < d.size(); ++i)
                d[i] = t.values[i];
            graph->setData(t.start, t.step, d);
        } else {
            graph->setData(t.start, t.step, t.values);
        }
        QVector<QCPGraphData> points(t.values.size());
        for (int i = 0; i < points.size(); ++i)
            points[i] = QCPGraphData(keyAt(t, i), static_cast<double>(t.values[i]));
        stock->data()->set(points, true);
    }

    template <class Setter> void both(Setter&& set)
    {
        set(static_cast<QCPGraph*>(graph));
        set(static_cast<QCPGraph*>(stock));
    }

    void setRanges(const QCPRange& keys, const QCPRange& values, bool reversed)
    {
        for (QCPGraph* g : {static_cast<QCPGraph*>(graph), static_cast<QCPGraph*>(stock)}) {
            g->keyAxis()->setRange(keys);
            g->keyAxis()->setRangeReversed(reversed);
            g->valueAxis()->setRange(values);
        }
        storePlot.replot();
        stockPlot.replot();
    }
};

QVector<QPointF> inside(const QVector<QPointF>& points, const QRectF& rect)
{
    QVector<QPointF> r;
    for (const QPointF& p : points)
        if (rect.contains(p))
            r.append(p);
    return r;
}

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Exactly equal point lists; a NaN coordinate (a gap) equals a NaN.
bool sameFrom(const QVector<QPointF>& a, const QVector<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!same(a[i].x(), b[i].x()) || !same(a[i].y(), b[i].y()))
            return false;
    return true;
}

QString difference(const QVector<QPointF>& a, const QVector<QPointF>& b, const QRectF& rect)
{
    const QVector<QPointF> ia = inside(a, rect);
    const QVector<QPointF> ib = inside(b, rect);
    QString s = QStringLiteral("%1 vs %2 points inside").arg(ia.size()).arg(ib.size());
    for (int i = 0; i < qMin(ia.size(), ib.size()); ++i) {
        if (!same(ia[i].x(), ib[i].x()) || !same(ia[i].y(), ib[i].y())) {
            s += QStringLiteral(", first difference at %1: (%2, %3) vs (%4, %5)")
                     .arg(i)
                     .arg(ia[i].x(), 0, 'g', 17)
                     .arg(ia[i].y(), 0, 'g', 17)
                     .arg(ib[i].x(), 0, 'g', 17)
                     .arg(ib[i].y(), 0, 'g', 17);
            break;
        }
    }
    return s;
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A drawing case of the comparisons: the graph's settings over a random trace.
struct DrawConfig {
    const char* name;
    int points;
    bool adaptive, reversed, vertical;
    QCPGraph::LineStyle lineStyle;
    int scatterSkip;
};

// Each config on each of stores, seeds counting up from firstSeed.
void addDrawRows(std::initializer_list<Store> stores, QVector<DrawConfig> const& configs, quint32 firstSeed)
{
    QTest::addColumn<int>("store");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("lineStyle");
    QTest::addColumn<int>("scatterSkip"); // -1: no scatters
    QTest::addColumn<quint32>("seed");

    const char* storeNames[] = {"32", "64", "NS", "library"};
    quint32 seed = firstSeed;
    for (Store store : stores)
        for (const DrawConfig& c : configs)
            QTest::addRow("%s: %s", storeNames[store], c.name)
                << int(store) << c.points << c.adaptive << c.reversed << c.vertical << int(c.lineStyle)
                << c.scatterSkip << seed++;
}

void styleGraph(QCPGraph* g, bool adaptive, int lineStyle, int scatterSkip, QCP::SelectionType selectable)
{
    g->setAdaptiveSampling(adaptive);
    g->setLineStyle(QCPGraph::LineStyle(lineStyle));
    if (scatterSkip >= 0) {
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
        g->setScatterSkip(scatterSkip);
    }
    g->setPen(QPen(Qt::blue));
    g->setSelectable(selectable);
}

} // namespace

class tst_BackendGraphDraw : public QObject {
    Q_OBJECT
private slots:
    void init() { m_log = std::make_unique<zeftest::LogCapture>(); }
    void cleanup()
    {
        ZEF_EXPECT_NO_LOG(*m_log); // nothing from the library either
        m_log.reset();
    }
    void samplingExtremes();
    void matchesStockGraph_data();
    void matchesStockGraph();
    void rectangleSelection();
    void emptyActiveStoreDrawsNothing();
    void clickOnLine();
    void zoomedWindowVisitsOnlyItsPoints();
    void extremeZoomMatchesStockGraph();
    void compositionMode();
    void descendingRunMatchesAscending_data();
    void descendingRunMatchesAscending();
    void antialiasedZoomMatchesStockGraph_data();
    void antialiasedZoomMatchesStockGraph();

private:
    std::unique_ptr<zeftest::LogCapture> m_log; // lines outside a test's own capture
};

// The vector minimum and maximum of a pixel's points against the library's
// running comparison: NaN passed over unless first, infinities kept.
void tst_BackendGraphDraw::samplingExtremes()
{
    QRandomGenerator rng(161);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f};
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(rng.bounded(round < 200 ? 40 : 300));
        QVector<float> f(n);
        QVector<double> d(n);
        for (int i = 0; i < n; ++i) {
            f[i] = rng.bounded(8) == 0 ? specials[rng.bounded(5)]
                                       : static_cast<float>(rng.generateDouble() * 200 - 100);
            d[i] = f[i];
        }
        if (round % 5 == 0)
            f[0] = d[0] = std::numeric_limits<float>::quiet_NaN();
        double minValue = d[0];
        double maxValue = d[0];
        for (int i = 1; i < n; ++i) {
            if (d[i] < minValue)
                minValue = d[i];
            else if (d[i] > maxValue)
                maxValue = d[i];
        }
        double gotMin = 0;
        double gotMax = 0;
        for (int form = 0; form < 2; ++form) {
            if (form == 0)
                QCPLineSampler::minMax(f.constData(), n, gotMin, gotMax);
            else
                QCPLineSampler::minMax(d.constData(), n, gotMin, gotMax);
            QVERIFY(gotMin == minValue || (std::isnan(gotMin) && std::isnan(minValue)));
            QVERIFY(gotMax == maxValue || (std::isnan(gotMax) && std::isnan(maxValue)));
        }
    }
}

void tst_BackendGraphDraw::matchesStockGraph_data()
{
    const QVector<DrawConfig> configs = {
        {"dense line", 20000, true, false, false, QCPGraph::lsLine, -1},
        {"dense line, no sampling", 20000, false, false, false, QCPGraph::lsLine, -1},
        {"dense line, reversed", 20000, true, true, false, QCPGraph::lsLine, -1},
        {"dense line, vertical", 20000, true, false, true, QCPGraph::lsLine, -1},
        {"dense line, vertical reversed", 20000, true, true, true, QCPGraph::lsLine, -1},
        {"dense step left", 20000, true, false, false, QCPGraph::lsStepLeft, -1},
        {"dense impulse", 20000, true, false, false, QCPGraph::lsImpulse, -1},
        {"dense scatters", 20000, true, false, false, QCPGraph::lsNone, 0},
        {"dense scatters, skip 3", 20000, true, false, false, QCPGraph::lsLine, 3},
        {"dense scatters, no sampling, skip 2", 6000, false, true, false, QCPGraph::lsNone, 2},
        {"sparse line and scatters", 120, true, false, false, QCPGraph::lsLine, 0},
        {"sparse step left, vertical", 120, true, false, true, QCPGraph::lsStepLeft, 1},
        {"sparse impulse, reversed", 120, true, true, false, QCPGraph::lsImpulse, -1},
    };
    addDrawRows({Store32, Store64, StoreNS, StoreLibrary}, configs, 1600);
}

void tst_BackendGraphDraw::matchesStockGraph()
{
    QFETCH(int, store);
    QFETCH(int, points);
    QFETCH(bool, adaptive);
    QFETCH(bool, reversed);
    QFETCH(bool, vertical);
    QFETCH(int, lineStyle);
    QFETCH(int, scatterSkip);
    QFETCH(quint32, seed);

    zeftest::LogCapture cap;
    QRandomGenerator rng(seed);
    const Trace t = makeTrace(rng, points, store == StoreNS);
    Pair pair(Store(store), t, vertical);
    pair.both([&](QCPGraph* g) { styleGraph(g, adaptive, lineStyle, scatterSkip, QCP::stDataRange); });
    const double first = keyAt(t, 0);
    const double last = keyAt(t, points - 1);
    const double span = last - first;

    int hitTests = 0;
    for (int window = 0; window < 4; ++window) {
        // Windows of at least a third of the trace, so the trace is clearly dense
        // or clearly sparse for the sampling; bounds fall between keys. For the
        // float run store the lower bound lies before the first point: beyond
        // an edge between keys it visits one more point than the library,
        // which changes the sampled segment entering the rectangle.
        const double width = span * (0.34 + 0.7 * rng.generateDouble());
        double lower = first + (span - width) * rng.generateDouble() + t.step * 0.37;
        if (store == Store32)
            lower = first - width * 0.05 * (1 + rng.generateDouble());
        const QCPRange keys(lower, lower + width);
        const QCPRange values(-30 - 10 * rng.generateDouble(), 10 + 15 * rng.generateDouble());
        pair.setRanges(keys, values, reversed);
        if (pair.graph->selectable() && window == 3)
            pair.both([](QCPGraph* g) { g->setSelection(QCPDataSelection(QCPDataRange(10, 60))); });

        const QRectF rect = pair.graph->keyAxis()->axisRect()->rect();
        QVector<QPointF> a;
        QVector<QPointF> b;
        pair.graph->getLines(&a, QCPDataRange(0, points));
        pair.stock->getLines(&b, QCPDataRange(0, points));
        QVERIFY2(sameFrom(inside(a, rect), inside(b, rect)), qPrintable(difference(a, b, rect)));
        QVERIFY(a.isEmpty() == (lineStyle == QCPGraph::lsNone));
        pair.graph->getScatters(&a, QCPDataRange(0, points));
        pair.stock->getScatters(&b, QCPDataRange(0, points));
        QVERIFY2(sameFrom(inside(a, rect), inside(b, rect)), qPrintable(difference(a, b, rect)));

        const QImage ia = pair.storePlot.toPixmap().toImage();
        const QImage ib = pair.stockPlot.toPixmap().toImage();
        QVERIFY2(ia == ib,
                 qPrintable(
                     QStringLiteral("window %1: %2 pixels differ").arg(window).arg(differingPixels(ia, ib))));

        // Point hit tests where both take the same candidate points.
        const double tol = pair.storePlot.selectionTolerance();
        for (int probe = 0; probe < 20; ++probe) {
            const QPointF pos(rect.left() + rect.width() * rng.generateDouble(),
                              rect.top() + rect.height() * rng.generateDouble());
            const double along = vertical ? pos.y() : pos.x();
            double k1 = pair.graph->keyAxis()->pixelToCoord(along - tol);
            double k2 = pair.graph->keyAxis()->pixelToCoord(along + tol);
            if (k1 > k2)
                std::swap(k1, k2);
            // The float run store may take one more candidate before the window
            // than the library: compare where that point is not the closest.
            const int b1 = pair.graph->findBegin(k1, true);
            const int b2 = pair.stock->findBegin(k1, true);
            if (b1 > b2 || pair.graph->findEnd(k2, true) != pair.stock->findEnd(k2, true))
                continue;
            QVariant da;
            QVariant db;
            const double want = pair.stock->selectTest(pos, false, &db);
            if (want < 0) { // pos rounds to a pixel outside the rectangle
                QCOMPARE(pair.graph->selectTest(pos, false, &da), want);
                continue;
            }
            const int closest = db.value<QCPDataSelection>().dataRange(0).begin();
            const double closestDistance = closest < points
                                               ? QLineF(pair.stock->dataPixelPosition(closest), pos).length()
                                               : std::numeric_limits<double>::infinity();
            bool extraCloser = false;
            for (int i = b1; i < b2; ++i)
                extraCloser |=
                    QLineF(pair.graph->dataPixelPosition(i), pos).length() <= closestDistance + 1e-9;
            if (extraCloser)
                continue;
            ++hitTests;
            QCOMPARE(pair.graph->selectTest(pos, false, &da), want);
            QCOMPARE(da.value<QCPDataSelection>(), db.value<QCPDataSelection>());
        }
        // Rectangle selections: the same points whatever the store.
        for (int probe = 0; probe < 6; ++probe) {
            const QRectF r(rect.left() + rect.width() * rng.generateDouble() * 0.8,
                           rect.top() + rect.height() * rng.generateDouble() * 0.8, rect.width() * 0.3,
                           rect.height() * rng.generateDouble());
            QCOMPARE(pair.graph->selectTestRect(r, false), pair.stock->selectTestRect(r, false));
        }
    }
    QVERIFY(hitTests >= 8);
    ZEF_EXPECT_NO_LOG(cap);
}

// Points 5 to 9 inside the rectangle give one range; one point outside splits it.
void tst_BackendGraphDraw::rectangleSelection()
{
    for (int store : {int(Store32), int(Store64), int(StoreNS)}) {
        Trace t;
        t.values = QVector<float>(20, 0.0f);
        for (int i = 0; i < 20; ++i)
            t.keys.append(static_cast<float>(i));
        if (store != StoreNS)
            t.keys.clear();
        Pair pair(Store(store), t, false);
        pair.setRanges(QCPRange(-1, 20), QCPRange(-5, 5), false);
        QCPAxis* x = pair.storePlot.xAxis;
        QCPAxis* y = pair.storePlot.yAxis;
        const QRectF r(QPointF(x->coordToPixel(4.5), y->coordToPixel(1)),
                       QPointF(x->coordToPixel(9.5), y->coordToPixel(-1)));
        QCPDataSelection want(QCPDataRange(5, 10));
        QCOMPARE(pair.graph->selectTestRect(r, false), want);
        pair.graph->setSelectable(QCP::stNone);
        QVERIFY(pair.graph->selectTestRect(r, true).isEmpty());
        QCOMPARE(pair.graph->selectTestRect(r, false), want);

        t.values[7] = 3.0f;
        Pair split(Store(store), t, false);
        split.setRanges(QCPRange(-1, 20), QCPRange(-5, 5), false);
        want = QCPDataSelection();
        want.addDataRange(QCPDataRange(5, 7));
        want.addDataRange(QCPDataRange(8, 10));
        QCOMPARE(split.graph->selectTestRect(r, false), want);
    }
}

// An empty active store draws nothing and is never hit, whatever the library
// container holds (data handed through a plain QCPGraph* lands there).
void tst_BackendGraphDraw::emptyActiveStoreDrawsNothing()
{
    QCustomPlot plot;
    plot.resize(300, 200);
    auto* g = new ProbeGraph(plot.xAxis, plot.yAxis);
    g->set64BitBackend(true);
    g->setData(0.0, 1.0, QVector<float>{1, 5, 2, 4}); // float run without its store: library container
    static_cast<QCPGraph*>(g)->addData(QVector<double>{10, 11}, QVector<double>{1, 2});
    QCOMPARE(g->data()->size(), 6);
    QCOMPARE(g->dataCount(), 0);
    plot.xAxis->setRange(-1, 12);
    plot.yAxis->setRange(0, 6);
    plot.replot();
    const QImage withGraph = plot.toPixmap().toImage();
    g->setVisible(false);
    QCOMPARE(plot.toPixmap().toImage(), withGraph);
    g->setVisible(true);
    QVariant details;
    QCOMPARE(g->selectTest(plot.xAxis->axisRect()->center(), false, &details), -1.0);
    QVERIFY(g->selectTestRect(plot.xAxis->axisRect()->rect(), false).isEmpty());
}

// A click off the line of an lsLine graph measures to the nearest segment;
// details name the closest candidate point, or the end index without one.
void tst_BackendGraphDraw::clickOnLine()
{
    for (int store : {int(Store32), int(Store64), int(StoreNS)}) {
        Trace t;
        t.values = {0, 10, 0, 10, 0};
        if (store == StoreNS)
            t.keys = {0, 1, 2, 3, 4};
        Pair pair(Store(store), t, false);
        pair.setRanges(QCPRange(-1, 5), QCPRange(-2, 12), false);
        QCPAxis* x = pair.storePlot.xAxis;
        QCPAxis* y = pair.storePlot.yAxis;
        // Halfway up the first rising segment, 10 pixels to its right.
        const QPointF onLine(x->coordToPixel(0.5), y->coordToPixel(5));
        const QLineF seg(x->coordToPixel(0), y->coordToPixel(0), x->coordToPixel(1), y->coordToPixel(10));
        const QPointF pos = onLine + QPointF(10, 0);
        const QPointF dir = (seg.p2() - seg.p1()) / seg.length();
        const double expected = std::abs((pos - seg.p1()).x() * dir.y() - (pos - seg.p1()).y() * dir.x());
        QVariant details;
        const double d = pair.graph->selectTest(pos, false, &details);
        QVERIFY2(std::abs(d - expected) < 1e-9,
                 qPrintable(QString::number(d) + " vs " + QString::number(expected)));
        QCOMPARE(d, pair.stock->selectTest(pos, false, nullptr));
        const QCPDataRange closest = details.value<QCPDataSelection>().dataRange(0);
        QVERIFY(closest.begin() >= 0 && closest.begin() <= 1);
        QCOMPARE(closest.size(), 1);
        // Far from every key: no candidate, the end index.
        pair.setRanges(QCPRange(100, 200), QCPRange(-2, 12), false);
        const double far =
            pair.graph->selectTest(QPointF(x->coordToPixel(150), y->coordToPixel(5)), false, &details);
        if (store == StoreNS) { // its expanded search still takes the last point
            QCOMPARE(details.value<QCPDataSelection>().dataRange(0).begin(), 4);
            QVERIFY(far > 0 && far < 1e6);
        } else {
            QCOMPARE(details.value<QCPDataSelection>().dataRange(0).begin(), 5);
            QCOMPARE(far, std::sqrt(std::numeric_limits<double>::max()));
        }
        pair.graph->setSelectable(QCP::stNone);
        QCOMPARE(pair.graph->selectTest(pos, true, nullptr), -1.0);
    }
}

// A small window of a long trace builds its line from the window's points and
// the one or two beyond each edge only.
void tst_BackendGraphDraw::zoomedWindowVisitsOnlyItsPoints()
{
    QCustomPlot plot;
    plot.resize(400, 300);
    auto* g = new ProbeGraph(plot.xAxis, plot.yAxis);
    g->set32BitBackend(true);
    QVector<float> v(1000000);
    for (int i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i % 7);
    g->setData(0.0, 1.0, v);
    plot.xAxis->setRange(500010.5, 500020.5);
    plot.yAxis->setRange(-1, 8);
    plot.replot();
    QVector<QPointF> lines;
    g->getLines(&lines, QCPDataRange(0, g->dataCount()));
    // 500009 (two before) .. 500021 (one after the upper edge, then the end).
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.first().x(), plot.xAxis->coordToPixel(500009));
    QCOMPARE(lines.last().x(), plot.xAxis->coordToPixel(500021));
    QCOMPARE(g->data32()->values().constData(), v.constData());
}

// Zoomed so far in that the points beyond the edges lie billions of pixels
// away: the pixel arithmetic leaves int, and the stores still draw as the
// library does.
void tst_BackendGraphDraw::extremeZoomMatchesStockGraph()
{
    for (int store : {int(Store32), int(Store64), int(StoreNS), int(StoreLibrary)}) {
        QRandomGenerator rng(1616 + quint32(store));
        const Trace t = makeTrace(rng, 120, store == StoreNS);
        Pair pair(Store(store), t, false);
        pair.both([](QCPGraph* g) {
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 7));
            g->setLineStyle(QCPGraph::lsStepLeft);
        });
        const double k = keyAt(t, 60) + (keyAt(t, 61) - keyAt(t, 60)) * 0.4;
        const double width = (keyAt(t, 61) - keyAt(t, 60)) * 1e-7;
        // The float run store: a lower edge before the first point, so both
        // visit the same points.
        const QCPRange keys(store == Store32 ? keyAt(t, 0) - width : k, k + width);
        pair.setRanges(keys, QCPRange(-40, 30), false);
        const QRectF rect = pair.graph->keyAxis()->axisRect()->rect();
        QVector<QPointF> a;
        QVector<QPointF> b;
        pair.graph->getLines(&a, QCPDataRange(0, 120));
        pair.stock->getLines(&b, QCPDataRange(0, 120));
        QVERIFY2(sameFrom(a, b), qPrintable(difference(a, b, rect)));
        pair.graph->getScatters(&a, QCPDataRange(0, 120));
        pair.stock->getScatters(&b, QCPDataRange(0, 120));
        QVERIFY2(sameFrom(a, b), qPrintable(difference(a, b, rect)));
        QCOMPARE(pair.storePlot.toPixmap().toImage(), pair.stockPlot.toPixmap().toImage());
    }
}

// A graph drawn in its own composition mode leaves the painter's as it was.
void tst_BackendGraphDraw::compositionMode()
{
    QCustomPlot plot;
    plot.resize(200, 200);
    auto* g = new ProbeGraph(plot.xAxis, plot.yAxis);
    g->set32BitBackend(true);
    g->setData(0.0, 1.0, QVector<float>(11, 5.0f));
    g->setPen(QPen(Qt::black, 5));
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(0, 10);
    plot.replot();
    QCOMPARE(g->compositionMode(), QPainter::CompositionMode_SourceOver);
    g->setCompositionMode(QPainter::CompositionMode_Clear);

    QImage image(plot.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        g->draw(&painter);
        QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_Multiply);
    }
    const QPoint onLine(qRound(plot.xAxis->coordToPixel(5)), qRound(plot.yAxis->coordToPixel(5)));
    QCOMPARE(qAlpha(image.pixel(onLine)), 0); // the line cleared its pixels
    QCOMPARE(image.pixel(onLine + QPoint(0, 30)), QColor(Qt::white).rgba());
}

void tst_BackendGraphDraw::descendingRunMatchesAscending_data()
{
    const QVector<DrawConfig> configs = {
        {"dense line", 20000, true, false, false, QCPGraph::lsLine, -1},
        {"dense line, no sampling", 20000, false, false, false, QCPGraph::lsLine, -1},
        {"dense line, reversed", 20000, true, true, false, QCPGraph::lsLine, -1},
        {"dense line, vertical", 20000, true, false, true, QCPGraph::lsLine, -1},
        {"dense scatters, skip 3", 20000, true, false, false, QCPGraph::lsLine, 3},
        {"sparse line and scatters", 120, true, false, false, QCPGraph::lsLine, 0},
        {"sparse impulse, reversed", 120, true, true, false, QCPGraph::lsImpulse, -1},
        {"scatters only", 300, true, false, false, QCPGraph::lsNone, 0},
    };
    // The library container: start-and-step data with no store switched on.
    addDrawRows({Store32, Store64, StoreLibrary}, configs, 3600);
}

// A run handed in with a negative step is drawn and hit (press, rectangle,
// point distance) exactly like the same points handed in ascending: its last
// key first, the step's magnitude, the values reversed.
void tst_BackendGraphDraw::descendingRunMatchesAscending()
{
    QFETCH(int, store);
    QFETCH(int, points);
    QFETCH(bool, adaptive);
    QFETCH(bool, reversed);
    QFETCH(bool, vertical);
    QFETCH(int, lineStyle);
    QFETCH(int, scatterSkip);
    QFETCH(quint32, seed);

    zeftest::LogCapture cap;
    QRandomGenerator rng(seed);
    Trace down = makeTrace(rng, points, false);
    down.step = -down.step;
    Trace up;
    up.start = static_cast<double>(points - 1) * down.step + down.start;
    up.step = -down.step;
    up.values = down.values;
    std::reverse(up.values.begin(), up.values.end());

    Pair descending(Store(store), down, vertical);
    Pair ascending(Store(store), up, vertical);
    for (Pair* p : {&descending, &ascending}) {
        // Shown, so that the mouse meets the layout drawn (a hidden widget
        // applies its size only when shown).
        p->storePlot.setAttribute(Qt::WA_DontShowOnScreen);
        p->storePlot.show();
        p->storePlot.setInteractions(QCP::iSelectPlottables);
        QCPGraph* g = p->graph;
        styleGraph(g, adaptive, lineStyle, scatterSkip, QCP::stSingleData);
    }
    QCOMPARE(descending.graph->dataCount(), points);
    int presses = 0;
    const double first = keyAt(up, 0);
    const double span = keyAt(up, points - 1) - first;

    for (int window = 0; window < 4; ++window) {
        // The whole trace with a margin, then windows inside it.
        const double width = window == 0 ? span * 1.1 : span * (0.2 + 0.7 * rng.generateDouble());
        const double lower =
            window == 0 ? first - span * 0.05 : first + (span - width) * rng.generateDouble();
        const QCPRange keys(lower, lower + width);
        const QCPRange values(-30 - 10 * rng.generateDouble(), 10 + 15 * rng.generateDouble());
        descending.setRanges(keys, values, reversed);
        ascending.setRanges(keys, values, reversed);
        ProbeGraph* d = descending.graph;
        ProbeGraph* a = ascending.graph;
        const QRectF rect = d->keyAxis()->axisRect()->rect();

        for (int probe = 0; probe < 12; ++probe) {
            const QPointF pos(rect.left() + rect.width() * rng.generateDouble(),
                              rect.top() + rect.height() * rng.generateDouble());
            QVariant dd;
            QVariant da;
            QCOMPARE(d->selectTest(pos, false, &dd), a->selectTest(pos, false, &da));
            QCOMPARE(dd.value<QCPDataSelection>(), da.value<QCPDataSelection>());
            const QRectF r(rect.left() + rect.width() * rng.generateDouble() * 0.8,
                           rect.top() + rect.height() * rng.generateDouble() * 0.8, rect.width() * 0.3,
                           rect.height() * rng.generateDouble());
            QCOMPARE(d->selectTestRect(r, false), a->selectTestRect(r, false));
        }
        // A press on a point in view (clear of the axes, which take presses
        // near them) selects the same point in both.
        int index = -1;
        QPoint onPoint;
        for (int attempt = 0; attempt < 200 && index < 0; ++attempt) {
            const int i = static_cast<int>(rng.bounded(points));
            if (std::isnan(a->dataMainValue(i)))
                continue;
            onPoint = a->dataPixelPosition(i).toPoint();
            if (rect.adjusted(12, 12, -12, -12).contains(onPoint))
                index = i;
        }
        if (index >= 0) {
            QCOMPARE(d->dataPixelPosition(index).toPoint(), onPoint);
            for (Pair* p : {&descending, &ascending}) {
                p->graph->setSelection(QCPDataSelection());
                QTest::mouseClick(&p->storePlot, Qt::LeftButton, Qt::NoModifier, onPoint);
            }
            QVERIFY(!a->selection().isEmpty());
            QCOMPARE(d->selection(), a->selection());
            ++presses;
        }

        // Drawn alike, the selected point included.
        QVector<QPointF> pd;
        QVector<QPointF> pa;
        d->getLines(&pd, QCPDataRange(0, points));
        a->getLines(&pa, QCPDataRange(0, points));
        QVERIFY2(sameFrom(pd, pa), qPrintable(difference(pd, pa, rect)));
        QVERIFY(pd.isEmpty() == (lineStyle == QCPGraph::lsNone));
        d->getScatters(&pd, QCPDataRange(0, points));
        a->getScatters(&pa, QCPDataRange(0, points));
        QVERIFY2(sameFrom(pd, pa), qPrintable(difference(pd, pa, rect)));
        const QImage id = descending.storePlot.toPixmap().toImage();
        const QImage ia = ascending.storePlot.toPixmap().toImage();
        QVERIFY2(id == ia,
                 qPrintable(
                     QStringLiteral("window %1: %2 pixels differ").arg(window).arg(differingPixels(id, ia))));
    }
    QVERIFY(presses > 0);
    ZEF_EXPECT_NO_LOG(cap);
}

void tst_BackendGraphDraw::antialiasedZoomMatchesStockGraph_data()
{
    QTest::addColumn<int>("store");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("infinities");
    QTest::addRow("32") << int(Store32) << false << false;
    QTest::addRow("32, infinite values") << int(Store32) << false << true;
    QTest::addRow("32, reversed") << int(Store32) << true << false;
    QTest::addRow("64, infinite values") << int(Store64) << false << true;
    QTest::addRow("NS, infinite values") << int(StoreNS) << false << true;
}

// The program's drawing, antialiased with a one pixel pen, through a zoom
// whose range changes from replot to replot (from the whole trace down to a
// few hundred points a pixel and a few pixels a point): the same image as
// the library's graph, infinite values (gaps in the line) included.
void tst_BackendGraphDraw::antialiasedZoomMatchesStockGraph()
{
    QFETCH(int, store);
    QFETCH(bool, reversed);
    QFETCH(bool, infinities);

    QRandomGenerator rng(2025 + quint32(store));
    Trace t = makeTrace(rng, 200000, store == StoreNS);
    // Noise around a slow wave, so that every window shows some of the line.
    for (int i = 0; i < t.values.size(); ++i)
        t.values[i] = float(10.0 * std::sin(i * 1e-4) + 8.0 * rng.generateDouble() - 10.0);
    if (infinities) {
        for (int i = 0; i < t.values.size(); i += 1 + int(rng.bounded(20000)))
            t.values[i] = (i % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
    }
    Pair pair(Store(store), t, false);
    for (QCustomPlot* p : {&pair.storePlot, &pair.stockPlot})
        p->setNotAntialiasedElements(QCP::aeNone);
    pair.both([](QCPGraph* g) {
        g->setPen(QPen(Qt::darkGreen, 1));
        QVERIFY(g->antialiased());
    });
    const double first = keyAt(t, 0);
    const double span = keyAt(t, t.values.size() - 1) - first;
    int shown = 0;
    for (double width : {1.0, 0.3, 0.05, 0.01, 0.002, 0.0004}) {
        // The float run store visits one more point than the library beyond
        // a lower edge between keys: its windows start before the first key.
        const double lower = store == Store32 ? first - span * width * 0.01
                                              : first + span * (1 - width) * rng.generateDouble();
        pair.setRanges(QCPRange(lower, lower + span * width), QCPRange(-40, 30), reversed);
        const QImage a = pair.storePlot.toPixmap().toImage();
        const QImage b = pair.stockPlot.toPixmap().toImage();
        QVERIFY2(a == b, qPrintable(QStringLiteral("window of %1 of the trace: %2 pixels differ")
                                        .arg(width)
                                        .arg(differingPixels(a, b))));
        pair.graph->setVisible(false);
        shown += int(pair.storePlot.toPixmap().toImage() != a);
        pair.graph->setVisible(true);
    }
    QCOMPARE(shown, 6);
}

QTEST_MAIN(tst_BackendGraphDraw)
#include "tst_backendgraphdraw.moc"
