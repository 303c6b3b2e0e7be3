/*
 * Checks how ZEFCustomPlot turns axis selections, legend clicks and data requests into axis
 * ranges, graph visibility and signals. layOut builds a shown plot with one visible and one wider
 * hidden graph, so a fitted range tells which graphs were counted. Selections are either reported
 * straight through select or made with mouse events through click. The record of the last selected
 * axis is static and shared by plots, so it is cleared before each test and moved back in time
 * instead of waiting.
 */
#include "LogCapture.h"
#include "MetaMethods.h"
#include "PlotLayout.h"
#include "QCPBackendGraph.h"
#include "ZEFCustomPlot.h"

#include <QApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

using zeftest::LogCapture;

namespace {

class TestZefPlot : public ZEFCustomPlot {
public:
    // Moves the last axis selection back in time, as if ms had passed.
    static void age(qint64 ms) { axisSelection().lastAxisMs -= ms; }
    // With both flags down the next selection of either axis counts as a first one, whatever time
    // is stored.
    static void forgetAxisSelection()
    {
        axisSelection().clickedXAxis = false;
        axisSelection().clickedYAxis = false;
    }
};

const QCPAxis::SelectableParts C_All = QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel;

// The library's report of a user selection, with part of axis selected.
void select(QCustomPlot& plot, QCPAxis* axis, QCPAxis::SelectablePart part = QCPAxis::spTickLabels)
{
    // Drops the axes selected by an earlier call, so that only this axis carries a selection when
    // the signal goes out. deselectAll does not emit selectionChangedByUser itself, so each call
    // reports once.
    plot.deselectAll();
    axis->setSelectedParts(part);
    emit plot.selectionChangedByUser();
}

void send(QWidget* w, QEvent::Type type, QPointF pos)
{
    // On a release the left button caused the event but is no longer held, so the set of held
    // buttons is empty there.
    QMouseEvent ev(type, pos, pos, pos, Qt::LeftButton,
                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

void click(QWidget* w, QPointF at)
{
    send(w, QEvent::MouseButtonPress, at);
    send(w, QEvent::MouseButtonRelease, at);
}

} // namespace

class TstZefCustomPlot : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row. Without it a selection left by the previous
    // test could turn the next test's first selection into a double one.
    void init() { TestZefPlot::forgetAxisSelection(); }
    void metaObject();
    void yRescaleKeepsExtraPoints_data();
    void yRescaleKeepsExtraPoints();
    void rescaleFitsVisibleGraphs();
    void doubleSelection();
    void singleAxisClickDoesNotRescale();
    void doubleSelectionSharedByPlots();
    void legendSelect();
    void unlistedGraphKeepsItsAxis();
    void connectToUI();
    void setDataForwards();

private:
    // Shown, two graphs on the library container: graph 0 keys 0..100 values
    // 0..10, graph 1 (hidden) values up to 50; axes zoomed in.
    static void layOut(TestZefPlot& plot)
    {
        plot.setupGraph(QStringList{"a", "b"}, "t", "x", "y", TarnCustomPlot::Backend64Nonsequential);
        zeftest::showPlot(plot);
        plot.data_set_request(0, QVector<double>{0, 50, 100}, QVector<double>{0, 10, 5}, true, false);
        plot.data_set_request(1, QVector<double>{-20, 120}, QVector<double>{-30, 50}, true, false);
        // Graph 1 spans -20..120 by -30..50 and graph 0 only 0..100 by 0..10, so a fit that counts
        // the hidden graph gives a clearly different range.
        plot.graphVisibility_set(1, false, false);
        plot.xAxis->setRange(40, 60);
        plot.yAxis->setRange(3, 4);
        // Brings the drawn layout up to date, which clicks at pixel positions depend on, before a
        // test starts to count replots.
        plot.replot();
    }
};

void TstZefCustomPlot::metaObject()
{
    const QMetaObject& mo = ZEFCustomPlot::staticMetaObject;
    zeftest::compareOwnMethods(mo, {{QMetaMethod::Slot, "selectionChanged()", {}}});
    QCOMPARE(mo.superClass(), &TarnCustomPlotTouch::staticMetaObject);
}

void TstZefCustomPlot::yRescaleKeepsExtraPoints_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("none: visible graphs only") << QVector<QPointF>{} << 0.0 << 10.0;
    // A point counts only strictly between the x bounds, and then pushes the limit 2 beyond its
    // value: 11 gives 13 and -5 gives -7. Limits that come from the graph get no such margin.
    QTest::newRow("above, inside x") << QVector<QPointF>{{50, 11}} << 0.0 << 13.0;
    QTest::newRow("below, inside x") << QVector<QPointF>{{50, -5}} << -7.0 << 10.0;
    QTest::newRow("on the upper x bound") << QVector<QPointF>{{100, 11}} << 0.0 << 10.0;
    QTest::newRow("on the lower x bound") << QVector<QPointF>{{0, -40}} << 0.0 << 10.0;
    QTest::newRow("outside x") << QVector<QPointF>{{150, 99}} << 0.0 << 10.0;
    // Even with the margin 5 reaches only 3..7, inside 0..10, so the range stays.
    QTest::newRow("within the data") << QVector<QPointF>{{20, 5}} << 0.0 << 10.0;
    // The extremes decide: 20 + 2 = 22 above and -1 - 2 = -3 below, while the 15 changes nothing.
    QTest::newRow("both sides") << QVector<QPointF>{{1, 20}, {99, -1}, {30, 15}} << -3.0 << 22.0;
}

void TstZefCustomPlot::yRescaleKeepsExtraPoints()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(double, lower);
    QFETCH(double, upper);
    TestZefPlot plot;
    layOut(plot);
    // Replaces the 40..60 zoom, under which the points on the bounds would lie well outside and
    // their rows would prove nothing.
    plot.xAxis->setRange(0, 100);
    plot.setExtraPlotPoints(points);
    QCOMPARE(plot.extraPlotPoints(), points);
    int replots = 0;
    connect(&plot, &QCustomPlot::afterReplot, this, [&] { ++replots; });
    plot.yRescale();
    QCOMPARE(plot.yAxis->range(), QCPRange(lower, upper));
    // yRescale only sets the range; drawing it is left to the caller.
    QCOMPARE(replots, 0);
}

void TstZefCustomPlot::rescaleFitsVisibleGraphs()
{
    TestZefPlot plot;
    layOut(plot);
    plot.setExtraPlotPoints({{50, 12}});
    int replots = 0;
    connect(&plot, &QCustomPlot::afterReplot, this, [&] { ++replots; });
    // The x range leaves out the hidden graph's -20..120, and the extra point lifts the upper y
    // limit to 12 + 2 = 14. Both axes share one replot.
    plot.rescale();
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 14));
    QCOMPARE(replots, 1);
}

void TstZefCustomPlot::doubleSelection()
{
    TestZefPlot plot;
    layOut(plot);
    int replots = 0;
    connect(&plot, &QCustomPlot::afterReplot, this, [&] { ++replots; });
    const QCPRange zoomedX(40, 60), zoomedY(3, 4);
    auto zoomIn = [&] {
        plot.xAxis->setRange(zoomedX);
        plot.yAxis->setRange(zoomedY);
    };

    // The first selection arms; any part selects all parts of both x axes.
    select(plot, plot.xAxis, QCPAxis::spAxisLabel);
    QCOMPARE(plot.xAxis->selectedParts(), C_All);
    QCOMPARE(plot.xAxis2->selectedParts(), C_All);
    QCOMPARE(plot.xAxis->range(), zoomedX);
    QCOMPARE(replots, 0);
    // Again within 800 ms: the x axis fits all its graphs, hidden ones included.
    select(plot, plot.xAxis2);
    QCOMPARE(plot.xAxis->range(), QCPRange(-20, 120));
    QCOMPARE(plot.yAxis->range(), zoomedY);
    QCOMPARE(replots, 1);

    // After 800 ms: only re-armed.
    zoomIn();
    // The shift alone uses up the whole interval, so the selection cannot pair with the earlier
    // one.
    TestZefPlot::age(ZEFCustomPlot::C_DoubleSelection_ms);
    select(plot, plot.xAxis);
    QCOMPARE(plot.xAxis->range(), zoomedX);
    // Leaves 50 ms of the interval for the test's own run time.
    TestZefPlot::age(ZEFCustomPlot::C_DoubleSelection_ms - 50);
    select(plot, plot.xAxis);
    QCOMPARE(plot.xAxis->range(), QCPRange(-20, 120));

    // x, then y, then x: the last axis differed each time.
    zoomIn();
    TestZefPlot::forgetAxisSelection();
    select(plot, plot.xAxis);
    select(plot, plot.yAxis);
    QCOMPARE(plot.yAxis->selectedParts(), C_All);
    select(plot, plot.xAxis);
    QCOMPARE(plot.xAxis->range(), zoomedX);
    QCOMPARE(plot.yAxis->range(), zoomedY);
    // y twice: the instrument's y rescale (visible graphs only).
    select(plot, plot.yAxis);
    // All graphs together would give -30..50 here, so 0..10 shows that the hidden one was left
    // out.
    select(plot, plot.yAxis, QCPAxis::spAxis);
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 10));
    QCOMPARE(plot.xAxis->range(), zoomedX);

    // The right y axis neither arms nor clears.
    zoomIn();
    // The completed y selection above still counts as the last one, so one more y selection after
    // this rescales at once.
    select(plot, plot.yAxis2);
    QCOMPARE(plot.yAxis2->selectedParts(), C_All);
    select(plot, plot.yAxis);
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 10));
}

void TstZefCustomPlot::singleAxisClickDoesNotRescale()
{
    // A real click: the library selects the axis and reports it once.
    TestZefPlot plot;
    layOut(plot);
    QSignalSpy changed(&plot, &QCustomPlot::selectionChangedByUser);
    const QPointF onAxis(plot.axisRect()->center().x(), plot.axisRect()->bottom() + 1);
    click(&plot, onAxis);
    // One report per click matters: a second report for the same click would pass for a double
    // selection and rescale at once.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(plot.xAxis->selectedParts(), C_All);
    QCOMPARE(plot.xAxis->range(), QCPRange(40, 60));
    // A second click soon after is the double selection.
    click(&plot, onAxis);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(plot.xAxis->range(), QCPRange(-20, 120));
}

void TstZefCustomPlot::doubleSelectionSharedByPlots()
{
    TestZefPlot a, b;
    layOut(a);
    layOut(b);
    select(a, a.xAxis);
    // The selection in a arms the shared record and this one completes it. Only b, where the
    // second selection arrives, is rescaled.
    select(b, b.xAxis);
    QCOMPARE(a.xAxis->range(), QCPRange(40, 60));
    QCOMPARE(b.xAxis->range(), QCPRange(-20, 120));
}

void TstZefCustomPlot::legendSelect()
{
    TestZefPlot plot;
    layOut(plot);
    const QString check = QString(QChar(0x2714));
    QSignalSpy visibility(&plot, &TarnCustomPlot::graphVisibilityChanged);
    // The item is looked up on every call, as a toggled name changes its width and can move the
    // legend items.
    auto clickLegend = [&](int graphIndex) {
        click(&plot, plot.legend->itemWithPlottable(plot.graph(graphIndex))->outerRect().center());
    };

    plot.allowLegendSelect(false);
    clickLegend(0);
    QVERIFY(plot.graph(0)->visible());
    QCOMPARE(plot.graph(0)->name(), check + " a");
    QVERIFY(!plot.legend->itemWithPlottable(plot.graph(0))->selected());
    QCOMPARE(visibility.size(), 0);

    plot.allowLegendSelect(true);
    clickLegend(0);
    QVERIFY(!plot.graph(0)->visible());
    QCOMPARE(plot.graph(0)->name(), QStringLiteral("a"));
    QVERIFY(!plot.legend->itemWithPlottable(plot.graph(0))->selected());
    clickLegend(1);
    QVERIFY(plot.graph(1)->visible());
    QCOMPARE(visibility.size(), 2);
    // Each signal carries the state of all graphs: hiding graph 0 while graph 1 is still hidden
    // gives {false, false}.
    QCOMPARE(visibility[0][0].value<QVector<bool>>(), (QVector<bool>{false, false}));
    QCOMPARE(visibility[1][0].value<QVector<bool>>(), (QVector<bool>{false, true}));

    // The right y axis is hidden on every selection change of a single-axis plot.
    plot.yAxis2->setVisible(true);
    select(plot, plot.xAxis);
    QVERIFY(!plot.yAxis2->visible());
    QVERIFY(plot.yAxis->visible());
}

// Unlike the plain widget, a graph the legend does not list still shows the
// y axis it is drawn on.
void TstZefCustomPlot::unlistedGraphKeepsItsAxis()
{
    TestZefPlot plot;
    plot.setupMultiAxisGraph(QStringList{"a", "b"}, {0, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
    zeftest::showPlot(plot);
    plot.graph(1)->removeFromLegend();
    plot.selectionChanged();
    QVERIFY(plot.yAxis->visible());
    QVERIFY(plot.yAxis2->visible());
}

void TstZefCustomPlot::connectToUI()
{
    TestZefPlot plot;
    plot.setupGraph(QStringList{"a", "b", "c", "d", "e"}, "t", "x", "y", TarnCustomPlot::Backend32);
    plot.graphVisibility_set(4, false, false);
    // The spy starts after the graph is hidden, so it counts only what connectToUI emits: one
    // signal with the present state.
    QSignalSpy visibility(&plot, &TarnCustomPlot::graphVisibilityChanged);
    plot.connectToUI();
    QCOMPARE(visibility.size(), 1);
    QCOMPARE(visibility[0][0].value<QVector<bool>>(), (QVector<bool>{true, true, true, true, false}));
}

void TstZefCustomPlot::setDataForwards()
{
    LogCapture log;
    TestZefPlot plot;
    plot.setupGraph(QStringList{"a"}, "t", "x", "y", TarnCustomPlot::Backend64Nonsequential);
    QCOMPARE(plot.setData(0, QVector<double>{1, 2}, QVector<double>{3, 4}, true, false), datalib::Error(0));
    QCOMPARE(plot.graph(0)->data()->size(), 2);
    // Only graph 0 exists, so index 1 is refused. The single log entry below covers the whole
    // test, setup included.
    QCOMPARE(plot.setData(1, QVector<double>{1}, QVector<double>{3}, true, false), datalib::Error(129));
    QCOMPARE(log.take().size(), 1);
}

QTEST_MAIN(TstZefCustomPlot)
#include "tst_zefcustomplot.moc"
