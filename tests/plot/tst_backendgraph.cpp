// The graph over the compact stores: store switching and the four data forms
// with their information lines, the point interface and ranges over every
// store, sharing of the caller's buffers, and creating graphs on a plot.

#include "QCPBackendGraph.h"

#include "LogCapture.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Compared in full, so a changed signature or wording in the graph breaks these tests. The line is
// due only when the pairs call itself changes the store: with the NS store already on, the same
// call logs nothing.
const QString C_FloatPairsLine =
    QStringLiteral("void QCPBackendGraph::setData(const QVector<float>&, const QVector<float>&, bool) : "
                   "auto-switching to Backend32Nonsequential for arbitrary float key/value data.");
// The store named here has no flag of its own: activeStore() reports it as "library". The line is
// due when a compact store is on at the call, even an empty one.
const QString C_DoublePairsLine =
    QStringLiteral("void QCPBackendGraph::setData(const QVector<double>&, const QVector<double>&, bool) : "
                   "auto-switching to Backend64Nonsequential for arbitrary double key/value data.");

// What the plot widget does with a backend value, in its order.
void applyBackend(QCPBackendGraph* g, int backend)
{
    // Any value but 0, 1 and 2 switches all three off. For 0 the two later calls pass false to
    // stores that are not on, which must leave the 32 store and its points alone.
    g->set32BitBackend(backend == 0);
    g->set32BitNSBackend(backend == 2);
    g->set64BitBackend(backend == 1);
}

QString activeStore(const QCPBackendGraph* g)
{
    // Summing the flags catches two stores on at once. No row expects "several", so such a state
    // fails the test rather than passing as whichever flag is asked first.
    const int on = int(g->is32BitBackend()) + int(g->is32BitNSBackend()) + int(g->is64BitBackend());
    if (on > 1)
        return QStringLiteral("several");
    if (g->is32BitBackend())
        return QStringLiteral("32");
    if (g->is32BitNSBackend())
        return QStringLiteral("NS");
    if (g->is64BitBackend())
        return QStringLiteral("64");
    // No flag on means the points live in QCPGraph's own container.
    return QStringLiteral("library");
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row starts from a fresh plot and
// an empty graph and depends on no other row.
class tst_BackendGraph : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void switching_data();
    void switching();
    void pointInterface_data();
    void pointInterface();
    void valueRangeInKeyWindow();
    void nonSequentialPairsSorted();
    void sharesCallersBuffer_data();
    void sharesCallersBuffer();
    void createOnPlot();

private:
    // Deleted by hand in cleanup(); the graph belongs to the plot and must not be deleted
    // separately.
    QCustomPlot* m_plot = nullptr;
    QCPBackendGraph* m_graph = nullptr;
    std::unique_ptr<zeftest::LogCapture> m_log; // lines outside a test's own capture
};

void tst_BackendGraph::init()
{
    // Starts before the plot exists, so that lines logged while constructing the plot and graph
    // are caught too.
    m_log = std::make_unique<zeftest::LogCapture>();
    m_plot = new QCustomPlot;
    // A fixed size keeps pixel positions meaningful: sharesCallersBuffer() clicks at (200, 150),
    // the middle.
    m_plot->resize(400, 300);
    m_graph = new QCPBackendGraph(m_plot->xAxis, m_plot->yAxis);
}

void tst_BackendGraph::cleanup()
{
    // Takes the graph with it. The log is checked only afterwards, so lines from the destructors
    // count as well.
    delete m_plot;
    m_plot = nullptr;
    m_graph = nullptr;
    ZEF_EXPECT_NO_LOG(*m_log); // nothing from the library either
    m_log.reset();
}

void tst_BackendGraph::switching_data()
{
    // Comma-separated operations, run left to right on one graph. The count column is what the
    // graph reports for its active store, while libraryEmpty looks at the QCPGraph container
    // separately, so points left in the wrong place show up.
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("active");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("libraryEmpty");
    QTest::addColumn<QStringList>("infoLines");

    const QString F = C_FloatPairsLine;
    const QString D = C_DoublePairsLine;
    auto row = [](const char* name, const QString& ops, const char* active, int count, bool libraryEmpty,
                  const QStringList& lines = {}) {
        // Skipping empty parts turns "" into no operations; otherwise the new graph row would run
        // one empty operation and end in QFAIL.
        QTest::newRow(name) << ops.split(',', Qt::SkipEmptyParts) << QString(active) << count << libraryEmpty
                            << lines;
    };
    row("new graph", "", "library", 0, true);
    row("Backend32, float run", "apply0,f32", "32", 4, true);
    row("Backend64, double run", "apply1,f64", "64", 3, true);
    row("Backend32Nonsequential, float pairs", "apply2,fpairs", "NS", 2, true);
    row("Backend64Nonsequential, double pairs", "apply3,dpairs", "library", 5, false);
    row("other backend value", "apply7,f32", "library", 4, false);
    row("float run without its store expands", "f32", "library", 4, false);
    // A double run does not fit the float store and goes to the library container, yet the 32
    // store stays active: the graph reports 0 points while the container is not empty.
    row("double run without its store expands", "apply0,f64", "32", 0, false);
    // The first pairs call moves from 32 to NS, drops the four run points and logs. The second
    // finds NS on and just replaces the two points, hence one line.
    row("float pairs switch once", "apply0,f32,fpairs,fpairs", "NS", 2, true, {F});
    // The double pairs log nothing, as no store was on; the float pairs then switch NS on and
    // empty the library container.
    row("float pairs from the library container", "dpairs,fpairs", "NS", 2, true, {F});
    row("double pairs leave a store", "apply2,fpairs,dpairs", "library", 5, false, {D});
    row("double pairs leave the float run store", "apply0,f32,dpairs", "library", 5, false, {D});
    row("double pairs without a store", "dpairs,dpairs", "library", 5, false);
    // Even empty pairs switch the store off and log it; the old three points must not survive.
    row("empty double pairs clear", "apply1,f64,dempty", "library", 0, true, {D});
    row("switching on empties the library", "dpairs,on64", "64", 0, true);
    // Switching a store on discards the library's five points for good: switching it off again
    // does not bring them back.
    row("switching the active store off", "dpairs,on64,off64", "library", 0, true);
    row("switching another store on", "apply0,f32,onNS", "NS", 0, true);
    // Switching off a store that is not on is no change, so the four points stay.
    row("switching another store off", "apply0,f32,off64", "32", 4, true);
    row("switching the same store on again", "apply0,f32,on32", "32", 4, true);
    row("backend applied twice keeps its points", "apply0,f32,apply0", "32", 4, true);
    row("another backend applied", "apply0,f32,apply1", "64", 0, true);
    row("library again after a store", "apply0,f32,dpairs,f32", "library", 4, false, {D});
    row("store back on after the library", "apply0,dpairs,on32,f32", "32", 4, true, {D});
}

void tst_BackendGraph::switching()
{
    QFETCH(QStringList, ops);
    QFETCH(QString, active);
    QFETCH(int, count);
    QFETCH(bool, libraryEmpty);
    QFETCH(QStringList, infoLines);

    // Takes the lines of the operations, so the capture made in init() stays empty for cleanup().
    zeftest::LogCapture cap;
    for (const QString& op : ops) {
        // The digits after the five letters are the backend value: "apply7" gives 7.
        if (op.startsWith("apply"))
            applyBackend(m_graph, op.mid(5).toInt());
        else if (op == "on32")
            m_graph->set32BitBackend(true);
        else if (op == "onNS")
            m_graph->set32BitNSBackend(true);
        else if (op == "on64")
            m_graph->set64BitBackend(true);
        else if (op == "off32")
            m_graph->set32BitBackend(false);
        else if (op == "off64")
            m_graph->set64BitBackend(false);
        else if (op == "f32")
            m_graph->setData(10.0, 0.5, QVector<float>{1, 2, 3, 4});
        else if (op == "f64")
            m_graph->setData(0.0, 2.0, QVector<double>{1, 2, 3});
        else if (op == "fpairs")
            m_graph->setData(QVector<float>{2, 1}, QVector<float>{20, 10}, false);
        else if (op == "dpairs")
            m_graph->setData(QVector<double>{5, 4, 3, 2, 1}, QVector<double>{1, 2, 3, 4, 5}, false);
        else if (op == "dempty")
            m_graph->setData(QVector<double>(), QVector<double>(), false);
        else
            QFAIL(qPrintable("unknown operation " + op));
    }
    QCOMPARE(activeStore(m_graph), active);
    QCOMPARE(m_graph->dataCount(), count);
    QCOMPARE(m_graph->data()->isEmpty(), libraryEmpty);
    QList<zeftest::LogLine> want;
    // Rows without expected lines leave the list empty, which demands silence.
    for (const QString& line : infoLines)
        want.append({QtInfoMsg, line});
    ZEF_EXPECT_LOG(cap, want);
}

// The same trace (keys 10, 10.5, 11, 11.5) through each backend value reads
// the same through the point interface; indices out of range give zeros and
// no log line, on the library container too.
void tst_BackendGraph::pointInterface_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("form");
    QTest::newRow("Backend32") << 0 << "float run";
    QTest::newRow("Backend64") << 1 << "double run";
    QTest::newRow("Backend32Nonsequential") << 2 << "float pairs";
    QTest::newRow("Backend64Nonsequential, float run") << 3 << "float run";
    QTest::newRow("Backend64Nonsequential, double pairs") << 3 << "double pairs";
}

void tst_BackendGraph::pointInterface()
{
    QFETCH(int, backend);
    QFETCH(QString, form);
    applyBackend(m_graph, backend);
    QCOMPARE(m_graph->dataCount(), 0);
    // Preset to the opposite of the expected answer, so a call that never writes it fails.
    bool found = true;
    m_graph->getKeyRange(found);
    QVERIFY(!found);

    // The first three values are exact in float, 0.1f is not. The double forms therefore use
    // double(0.1f), not 0.1, to hold the very same number.
    const QVector<float> values{1.25f, -2.5f, 3.75f, 0.1f};
    zeftest::LogCapture cap;
    if (form == "float run") {
        m_graph->setData(10.0, 0.5, values);
    } else if (form == "double run") {
        m_graph->setData(10.0, 0.5, QVector<double>{1.25, -2.5, 3.75, double(0.1f)});
    } else if (form == "float pairs") {
        // Shuffled and flagged as unsorted: sorting by key must carry the values along, giving
        // 1.25, -2.5, 3.75, 0.1f as in the other forms.
        m_graph->setData(QVector<float>{11.5f, 10.0f, 11.0f, 10.5f},
                         QVector<float>{0.1f, 1.25f, 3.75f, -2.5f}, false);
    } else {
        m_graph->setData(QVector<double>{10, 10.5, 11, 11.5}, QVector<double>{1.25, -2.5, 3.75, double(0.1f)},
                         true);
    }
    // Each form suits the backend applied before it, so no automatic switch is due.
    ZEF_EXPECT_NO_LOG(cap);

    m_plot->xAxis->setRange(9, 12);
    m_plot->yAxis->setRange(-5, 5);
    m_plot->replot();
    QCOMPARE(m_graph->dataCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const double key = 10.0 + 0.5 * i;
        const double value = static_cast<double>(values[i]);
        QCOMPARE(m_graph->dataMainKey(i), key);
        QCOMPARE(m_graph->dataSortKey(i), key);
        QCOMPARE(m_graph->dataMainValue(i), value);
        QCOMPARE(m_graph->dataValueRange(i), QCPRange(value, value));
        QCOMPARE(m_graph->dataPixelPosition(i),
                 QPointF(m_plot->xAxis->coordToPixel(key), m_plot->yAxis->coordToPixel(value)));
    }
    // One before, one past the end, and the int limits, where a bounds check that does arithmetic
    // on the index could overflow.
    for (int i : {-1, 4, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        QCOMPARE(m_graph->dataMainKey(i), 0.0);
        QCOMPARE(m_graph->dataSortKey(i), 0.0);
        QCOMPARE(m_graph->dataMainValue(i), 0.0);
        QCOMPARE(m_graph->dataValueRange(i), QCPRange(0, 0));
        QCOMPARE(m_graph->dataPixelPosition(i), QPointF(0, 0));
    }
    // Searches at key 10.75, between points 1 and 2: the store's own rules
    // (Backend64Nonsequential: the library's, which match the pairs store).
    const QVector<int> want = backend == 0   ? QVector<int>{1, 0, 2, 3}
                              : backend == 1 ? QVector<int>{2, 1, 2, 3}
                                             : QVector<int>{2, 1, 2, 3};
    // Order: begin, expanded begin, end, expanded end. Key 10.75 lies at position 1.5 of the run.
    // The float run store begins at 1, one point earlier than the others, and expanding moves each
    // begin back by one more. Ends are exclusive, so 2 stops after point 1.
    QCOMPARE((QVector<int>{m_graph->findBegin(10.75, false), m_graph->findBegin(10.75, true),
                           m_graph->findEnd(10.75, false), m_graph->findEnd(10.75, true)}),
             want);
    // Positions for such keys lie far outside int, so they must be clamped to 0 and the count
    // rather than converted directly.
    QCOMPARE(m_graph->findBegin(1e300, false), 4);
    QCOMPARE(m_graph->findEnd(-1e300, false), 0);
    if (backend != 3) // a NaN key acts as a key far before the first point
        QCOMPARE(m_graph->findBegin(std::nan(""), false), 0);

    QCPRange r = m_graph->getKeyRange(found, QCP::sdBoth);
    QVERIFY(found);
    QCOMPARE(r, QCPRange(10, 11.5));
    // A default QCPRange sets no key limit, so the whole trace counts.
    r = m_graph->getValueRange(found, QCP::sdBoth, QCPRange());
    QVERIFY(found);
    QCOMPARE(r, QCPRange(-2.5, 3.75));
    // Only -2.5 is negative, so both bounds are that one value.
    r = m_graph->getValueRange(found, QCP::sdNegative, QCPRange());
    QCOMPARE(r, QCPRange(-2.5, -2.5));
    ZEF_EXPECT_NO_LOG(cap);

    // The library's axis rescaling sees the points through the same interface.
    m_plot->rescaleAxes();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(10, 11.5));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-2.5, 3.75));
}

void tst_BackendGraph::valueRangeInKeyWindow()
{
    applyBackend(m_graph, 0);
    QVector<float> v(100);
    // Values equal their index except at 5, 15, 25 and so on, so an expected range tells which
    // points were visited.
    for (int i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i % 10 == 5 ? 1000 : i);
    m_graph->setData(0.0, 0.25, v); // a spike every tenth point
    bool found = false;
    // At step 0.25 the keys 5 to 6 are points 20 to 24. The spike at point 25 has key 6.25, just
    // outside.
    QCPRange r = m_graph->getValueRange(found, QCP::sdBoth, QCPRange(5.0, 6.0));
    QVERIFY(found);
    QCOMPARE(r, QCPRange(20, 24));
    // The upper bound is inclusive: key 6.25 now lets the spike in.
    r = m_graph->getValueRange(found, QCP::sdBoth, QCPRange(5.0, 6.25));
    QCOMPARE(r, QCPRange(20, 1000));
    r = m_graph->getValueRange(found, QCP::sdBoth, QCPRange());
    QCOMPARE(r, QCPRange(0, 1000));
    // The library's rescale of the value axis to the visible keys.
    m_plot->xAxis->setRange(15.125, 16.1);
    // The visible keys 15.125 to 16.1 are positions 60.5 to 64.4, so points 61 to 64 count. Taking
    // one more point above would bring in the spike at 65.
    m_graph->rescaleValueAxis(false, true);
    QCOMPARE(m_plot->yAxis->range(), QCPRange(61, 64));
}

void tst_BackendGraph::nonSequentialPairsSorted()
{
    // Starting from the float run store makes the first pairs call switch and log.
    applyBackend(m_graph, 0);
    zeftest::LogCapture cap;
    m_graph->setData(QVector<float>{3, 1, 2}, QVector<float>{30, 10, 20}, false);
    ZEF_EXPECT_LOG(cap, {{QtInfoMsg, C_FloatPairsLine}});
    QCOMPARE(m_graph->data32NS()->keys(), (QVector<float>{1, 2, 3}));
    QCOMPARE(m_graph->data32NS()->values(), (QVector<float>{10, 20, 30}));
    // With the sorted flag set the keys are taken as they come, even out of order; sorting is then
    // the caller's duty. NS is already on, so no line is due.
    m_graph->setData(QVector<float>{3, 1, 2}, QVector<float>{30, 10, 20}, true);
    QCOMPARE(m_graph->data32NS()->keys(), (QVector<float>{3, 1, 2}));
    ZEF_EXPECT_NO_LOG(cap);
    // Unequal lengths: the store's warning, nothing from the library.
    applyBackend(m_graph, 3);
    m_graph->setData(QVector<double>{1, 2, 3}, QVector<double>{10, 20}, true);
    // The shorter vector decides: the third key has no value and is dropped.
    QCOMPARE(m_graph->dataCount(), 2);
    ZEF_EXPECT_NO_LOG(cap);
}

// After a replot, hit tests and range queries the graph still shares the
// caller's buffer: nothing read it through a non-const access.
void tst_BackendGraph::sharesCallersBuffer_data()
{
    // No row for value 3: the library container holds key and value together per point, so it
    // cannot share a buffer of values.
    QTest::addColumn<int>("backend");
    QTest::newRow("Backend32") << 0;
    QTest::newRow("Backend64") << 1;
    QTest::newRow("Backend32Nonsequential") << 2;
}

void tst_BackendGraph::sharesCallersBuffer()
{
    QFETCH(int, backend);
    applyBackend(m_graph, backend);
    // Some fifty points for each pixel of the full width, then 200 points in the later window, so
    // both dense and sparse drawing run.
    const int n = 20000;
    QVector<float> f(n);
    QVector<float> k(n);
    QVector<double> d(n);
    for (int i = 0; i < n; ++i) {
        f[i] = std::sin(i * 0.01f);
        k[i] = i * 0.5f;
        d[i] = f[i];
    }
    const void* shared = nullptr;
    if (backend == 0) {
        m_graph->setData(0.0, 0.5, f);
        // constData() matters here: the vector is shared by now, and a non-const access would
        // detach it and give another address.
        shared = f.constData();
    } else if (backend == 1) {
        m_graph->setData(0.0, 0.5, d);
        shared = d.constData();
    } else {
        m_graph->setData(k, f, true);
        shared = f.constData();
    }
    auto storeData = [&]() -> const void* {
        if (backend == 0)
            return m_graph->data32()->values().constData();
        if (backend == 1)
            return m_graph->data64()->values().constData();
        return m_graph->data32NS()->values().constData();
    };
    // Sharing must hold before the drawing starts, or the same check at the end would say nothing
    // about it.
    QCOMPARE(storeData(), shared);
    m_graph->setSelectable(QCP::stDataRange);
    m_graph->setScatterStyle(QCPScatterStyle::ssCircle);
    m_plot->rescaleAxes();
    m_plot->replot();
    m_plot->xAxis->setRange(100, 200);
    m_plot->replot();
    QVariant details;
    // A negative result would mean no hit test took place, leaving that path unproven.
    QVERIFY(m_graph->selectTest(QPointF(200, 150), false, &details) >= 0);
    m_graph->selectTestRect(QRectF(50, 50, 100, 100), false);
    bool found = false;
    m_graph->getKeyRange(found);
    m_graph->getValueRange(found, QCP::sdPositive, QCPRange(10, 20));
    // A partial selection makes the next replot draw selected and unselected stretches separately.
    m_graph->setSelection(QCPDataSelection(QCPDataRange(300, 320)));
    m_plot->replot();
    QCOMPARE(storeData(), shared);
    // The pairs store holds a second buffer, the keys, which must stay shared too.
    if (backend == 2)
        QCOMPARE(m_graph->data32NS()->keys().constData(), k.constData());
}

void tst_BackendGraph::createOnPlot()
{
    zeftest::LogCapture cap;
    QCOMPARE(m_graph->name(), QString()); // constructed directly: no name
    // The constructor alone registers the graph with the plot, which is why create() numbers its
    // first one 2.
    QCOMPARE(m_plot->graphCount(), 1);
    QCPBackendGraph* second = QCPBackendGraph::create(m_plot);
    QVERIFY(second);
    QCOMPARE(second->name(), QStringLiteral("Graph 2"));
    QCOMPARE(second->keyAxis(), m_plot->xAxis);
    QCOMPARE(second->valueAxis(), m_plot->yAxis);
    QCOMPARE(m_plot->graph(1), second);
    QVERIFY(m_plot->legend->hasItemWithPlottable(second));
    // A vertical key axis with a horizontal value axis is accepted; only their being perpendicular
    // matters.
    QCPBackendGraph* third = QCPBackendGraph::create(m_plot, m_plot->yAxis2, m_plot->xAxis2);
    QVERIFY(third);
    QCOMPARE(third->name(), QStringLiteral("Graph 3"));
    QCOMPARE(third->keyAxis(), m_plot->yAxis2);
    QCOMPARE(qobject_cast<QCPBackendGraph*>(m_plot->graph(2)), third);
    QCOMPARE(qobject_cast<QCPBackendGraph*>(m_plot->addGraph()), nullptr); // the library's plain graph

    // Axes of another plot, or two parallel axes: nothing created, nothing logged.
    QCustomPlot other;
    QCOMPARE(QCPBackendGraph::create(m_plot, other.xAxis, m_plot->yAxis), nullptr);
    // Both axes are horizontal, so they cannot span a graph.
    QCOMPARE(QCPBackendGraph::create(m_plot, m_plot->xAxis, m_plot->xAxis2), nullptr);
    QCOMPARE(QCPBackendGraph::create(nullptr), nullptr);
    // The fixture's graph, the two created ones and the plain one; the refused calls added none.
    QCOMPARE(m_plot->graphCount(), 4);
    ZEF_EXPECT_NO_LOG(cap);
}

// Supplies main() with the application object that QCustomPlot, a widget, needs before it is
// constructed.
QTEST_MAIN(tst_BackendGraph)
#include "tst_backendgraph.moc"
