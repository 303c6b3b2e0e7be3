/*
 * Tests a touch-enabled plot widget by feeding it synthetic touch and mouse events and comparing
 * axis ranges, cursor state, item counts, pens and emitted signals with computed values. Free
 * helpers build the events and small observer structs hook into the plot's signals. A test usually
 * builds its own plot, has layOut give it graphs and known ranges of 0..100, attaches spies, then
 * sends begin, update and end events in order. Spies go on after the set-up so that its signals
 * are not counted. The functions ending in _data supply rows for the test of the same name, and
 * the expected numbers are mostly derived from pixel-to-coordinate conversions made before the
 * gesture changes the range.
 */
#include "LogCapture.h"
#include "MetaMethods.h"
#include "PlotLayout.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotTouch.h"

#include <QApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTouchEvent>

#include <cmath>
#include <memory>

using zeftest::LogCapture;
using zeftest::LogLine;

namespace {

// Opens up protected state, so a test can ask directly whether a cursor is held instead of
// inferring it from signals.
class TestTouchPlot : public TarnCustomPlotTouch {
public:
    using TarnCustomPlotTouch::isMouseCloseToACursor;
    bool cursorDragging() const { return m_cursorDragging; }
};

// Hands the plot a touch event with the given points (widget pixels).
void touch(TarnCustomPlotTouch& plot, QEvent::Type type, QList<QPointF> const& points)
{
    // Created on the first call and shared by later ones. The event stores just the pointer, so
    // the device has to outlive every event.
    static QTouchDevice* device = QTest::createTouchDevice();
    // One state serves all points: the fingers go down, move and lift together. A type other than
    // begin or end counts as a move.
    const Qt::TouchPointState state = type == QEvent::TouchBegin ? Qt::TouchPointPressed
                                      : type == QEvent::TouchEnd ? Qt::TouchPointReleased
                                                                 : Qt::TouchPointMoved;
    QList<QTouchEvent::TouchPoint> list;
    for (int i = 0; i < points.size(); ++i) {
        // The list index is the finger's id, so callers must keep the fingers in the same order
        // from begin to end.
        QTouchEvent::TouchPoint tp(i);
        tp.setPos(points[i]);
        // The screen position repeats the widget position, which keeps results independent of
        // where the window sits. Start and last positions stay unset, so the plot can follow a
        // gesture just from the points of earlier events.
        tp.setScreenPos(points[i]);
        tp.setState(state);
        list << tp;
    }
    QTouchEvent ev(type, device, Qt::NoModifier, state, list);
    // A direct call bypasses Qt's event delivery: the plot has reacted by the time this returns,
    // and Qt synthesises no mouse events from the touch.
    plot.touchEvent(&ev);
}

// No update is sent between press and release, so any distance between the two points first shows
// up at the release.
void tap(TarnCustomPlotTouch& plot, QPointF at, QPointF release)
{
    touch(plot, QEvent::TouchBegin, {at});
    touch(plot, QEvent::TouchEnd, {release});
}

QMouseEvent mouseEvent(QEvent::Type type, QPointF pos)
{
    // The same point serves as local, window and screen position. Left is both the button that
    // caused the event and the one held down.
    return QMouseEvent(type, pos, pos, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// Counts the library's replots.
struct ReplotCounter {
    int count = 0;
    explicit ReplotCounter(QCustomPlot* plot)
    {
        // The lambda captures this and the connection lasts as long as the plot, so the counter
        // must stay in place and outlive the last replot.
        QObject::connect(plot, &QCustomPlot::afterReplot, [this] { ++count; });
    }
};

// Fails the test (later) when an axis is ever given a bound that is not finite.
struct RangeWatch {
    bool finite = true;
    explicit RangeWatch(QCPAxis* axis)
    {
        QObject::connect(axis, QOverload<QCPRange const&>::of(&QCPAxis::rangeChanged), [this](QCPRange r) {
            // The flag latches: once a range is infinite, NaN, empty or reversed it stays false,
            // so a good range later in the gesture cannot hide a bad one before it.
            finite = finite && std::isfinite(r.lower) && std::isfinite(r.upper) && r.lower < r.upper;
        });
    }
};

// Orientation 0 is a vertical cursor placed on the x axis, 1 a horizontal one on the y axis. The
// red pen of width 3 differs from the pen shown while dragging, which lets a test see it being
// restored.
TarnCustomPlot::CustomPlotDescription cursorAt(double position, int orientation = 0)
{
    TarnCustomPlot::CustomPlotDescription d;
    d.position = position;
    d.orientation = orientation;
    d.pen = QPen(Qt::red, 3);
    return d;
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs each _data slot with its test.
// Helpers belong in the plain private section, otherwise they would be run as tests themselves.
class TstTarnCustomPlotTouch : public QObject {
    Q_OBJECT
private slots:
    void metaObjectOrder();
    void fontsAndConnections();
    void pinchAndPan_data();
    void pinchAndPan();
    void panThresholdKeepsCentre();
    void paddingLimitsZoom();
    void gestureIgnoresOtherCounts();
    void degenerateGestures_data();
    void degenerateGestures();
    void grabToleranceWithAxisSelected();
    void tapAsksForPeak_data();
    void tapAsksForPeak();
    void draggedCursorPen();
    void doubleClick();
    void enableCursorBringsIntoView_data();
    void enableCursorBringsIntoView();
    void locationHighlightAndMarkers();
    void zoomToLocation();

private:
    // A failed comparison in here returns from this helper alone. The caller carries on, so
    // nothing that depends on the result should follow the call unchecked.
    void checkDoubleClickConnections(TarnCustomPlotTouch& plot);
    // A shown plot of fixed size with both axes 0..100, laid out, one graph.
    static void layOut(TarnCustomPlotTouch& plot, TarnCustomPlot::Backend backend = TarnCustomPlot::Backend32)
    {
        // The backend decides where points end up. Tests that read them through the library's own
        // graph data, or rescale to them, pass Backend64Nonsequential; with the default Backend32
        // that container stays empty.
        plot.setupGraph(QStringList{"a", "b"}, "t", "x", "y", backend);
        zeftest::layOutPlot(plot);
    }
    // The centre of an integer rectangle is itself rounded to whole pixels, so it can lie half a
    // pixel away from coordinate 50.
    static QPointF centre(TarnCustomPlotTouch& plot) { return plot.axisRect()->rect().center(); }
};

void TstTarnCustomPlotTouch::metaObjectOrder()
{
    const QMetaObject& mo = TarnCustomPlotTouch::staticMetaObject;
    // moc lists signals before slots, and slots in the order they are declared. Moving a
    // declaration or renaming a parameter in the plot's header therefore means changing this list
    // too.
    const QList<zeftest::WantMethod> want = {
        {QMetaMethod::Signal, "cursorDoubleClicked(int,double)", {"cursorIndex", "position"}},
        {QMetaMethod::Slot, "selectionChanged()", {}},
        {QMetaMethod::Slot, "mousePress(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseMove(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseRelease(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseDoubleClick(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot,
         "legendDoubleClick(QCPLegend*,QCPAbstractLegendItem*,QMouseEvent*)",
         {"legend", "item", "event"}},
        {QMetaMethod::Slot, "touchEvent(QTouchEvent*)", {"event"}},
        {QMetaMethod::Slot,
         "axisDoubleClick(QCPAxis*,QCPAxis::SelectablePart,QMouseEvent*)",
         {"axis", "part", "event"}},
    };
    zeftest::compareOwnMethods(mo, want);
    // A failure inside the helper does not leave this function, so it has to be asked for before
    // any further check is added below.
    if (QTest::currentTestFailed())
        return;
}

void TstTarnCustomPlotTouch::fontsAndConnections()
{
    TestTouchPlot plot;
    // Must be read before the set-up changes the axis fonts: the expected selected font further
    // down is built from it.
    const QFont defaultLabelFont = plot.xAxis->labelFont();
    plot.setupMultiAxisGraph(QStringList{"a", "b"}, {0, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) {
        QCOMPARE(axis->labelFont().family(), QStringLiteral("San Serif"));
        QCOMPARE(axis->labelFont().pointSize(), 12);
        QCOMPARE(axis->labelFont().styleHint(), QFont::SansSerif);
        QCOMPARE(axis->tickLabelFont().family(), QStringLiteral("San Serif"));
        QCOMPARE(axis->tickLabelFont().pointSize(), 8);
    }
    // The library's default font for a selected label is bold, so equality here shows that the
    // set-up replaced that one as well.
    QCOMPARE(plot.xAxis->selectedLabelFont(), plot.xAxis->labelFont());
    QFont selected = defaultLabelFont;
    selected.setFamily(QStringLiteral("San Serif"));
    selected.setStyleHint(QFont::SansSerif);
    selected.setPointSize(12);
    QCOMPARE(plot.yAxis->selectedLabelFont(), selected);
    // Without a right label the right axis keeps the library's fonts.
    TestTouchPlot single;
    // Taken before setupGraph, as the reference for an axis that the set-up must leave alone.
    const QFont y2Default = single.yAxis2->labelFont();
    single.setupGraph(QStringList{"a"}, "t", "x", "y", TarnCustomPlot::Backend32);
    QCOMPARE(single.yAxis2->labelFont(), y2Default);

    // Legend and axis double clicks are not connected; a mouse double click is.
    TestTouchPlot plot2;
    layOut(plot2, TarnCustomPlot::Backend64Nonsequential);
    checkDoubleClickConnections(plot2);
}

void TstTarnCustomPlotTouch::checkDoubleClickConnections(TarnCustomPlotTouch& plot)
{
    plot.data_set_request(0, QVector<double>{10, 20}, QVector<double>{1, 2}, true, false);
    const int legendItems = plot.legend->itemCount();
    // The plot has slots with the same names as these library signals. Without the QCustomPlot
    // qualifier the call would run the slot directly and say nothing about whether it is
    // connected.
    emit plot.QCustomPlot::legendDoubleClick(plot.legend, nullptr, nullptr);
    QCOMPARE(plot.legend->itemCount(), legendItems);
    emit plot.QCustomPlot::axisDoubleClick(plot.xAxis, QCPAxis::spAxis, nullptr);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));
    // Rescaling needs a selected axis line. With it, the double click must shrink x from 0..100 to
    // 10..20, the keys given to graph 0.
    plot.xAxis->setSelectedParts(QCPAxis::spAxis);
    QMouseEvent dbl = mouseEvent(QEvent::MouseButtonDblClick, QPointF(300, 200));
    emit plot.QCustomPlot::mouseDoubleClick(&dbl);
    QCOMPARE(plot.xAxis->range(), QCPRange(10, 20));
}

void TstTarnCustomPlotTouch::pinchAndPan_data()
{
    // Fingers start 10 px either side of the centre and end at the given
    // offsets; the axis line selected at gesture start; the expected ranges
    // as fractions of the start range about the unchanged centre.
    QTest::addColumn<QPointF>("endOffset");
    QTest::addColumn<int>("selectedAxis"); // 0 none, 1 bottom x, 2 left y
    QTest::addColumn<double>("xFactor");
    QTest::addColumn<double>("yFactor");
    // The scale is raised to the cosine of the angle between spread and axis. At 45 degrees that
    // is 0.5^0.707, about 0.61, so a range of 100 becomes roughly 61. A horizontal spread has
    // exponent 1 for x and 0 for y, which leaves y unchanged.
    const double diagonal = std::pow(0.5, std::cos(M_PI / 4));
    // Twice the start distance: a scale of 0.5.
    const QPointF diag(20 / M_SQRT2, 20 / M_SQRT2);
    QTest::newRow("horizontal spread") << QPointF(20, 0) << 0 << 0.5 << 1.0;
    QTest::newRow("vertical spread") << QPointF(0, 20) << 0 << 1.0 << 0.5;
    QTest::newRow("diagonal spread") << diag << 0 << diagonal << diagonal;
    // Selecting a line freezes the other axis but does not strengthen the zoom on the selected
    // one: x still gets the diagonal factor, not the full 0.5.
    QTest::newRow("diagonal, x line selected") << diag << 1 << diagonal << 1.0;
    QTest::newRow("diagonal, y line selected") << diag << 2 << 1.0 << diagonal;
    // The distance halves from 20 to 10 px, a scale of 2, so x grows from 0..100 to -50..150.
    QTest::newRow("pinch zooms out") << QPointF(5, 0) << 0 << 2.0 << 1.0;
}

void TstTarnCustomPlotTouch::pinchAndPan()
{
    QFETCH(QPointF, endOffset);
    QFETCH(int, selectedAxis);
    QFETCH(double, xFactor);
    QFETCH(double, yFactor);
    TestTouchPlot plot;
    layOut(plot);
    if (selectedAxis == 1)
        plot.xAxis->setSelectedParts(QCPAxis::spAxis);
    if (selectedAxis == 2)
        plot.yAxis->setSelectedParts(QCPAxis::spAxis);
    // The fingers stay symmetric about this point, so their midpoint does not move and no pan
    // mixes with the zoom.
    const QPointF c = centre(plot);
    // Start points: 10 px either side, along the direction of the spread.
    const QPointF s = endOffset * (10 / std::hypot(endOffset.x(), endOffset.y()));
    const QPointF e = endOffset;
    const QCPRange x0 = plot.xAxis->range(), y0 = plot.yAxis->range();

    touch(plot, QEvent::TouchBegin, {c - s, c + s});
    QCOMPARE(plot.xAxis->range(), x0);
    QCOMPARE(plot.yAxis->range(), y0);
    touch(plot, QEvent::TouchUpdate, {c - e, c + e});
    // Comparing ranges directly would demand bit-identical bounds. Size and centre together fix
    // the range just as well and allow for rounding; neither is near zero, where a relative
    // comparison would break down.
    QVERIFY(qFuzzyCompare(plot.xAxis->range().size(), xFactor * x0.size()));
    QVERIFY(qFuzzyCompare(plot.yAxis->range().size(), yFactor * y0.size()));
    QVERIFY(qFuzzyCompare(plot.xAxis->range().center(), x0.center()));
    QVERIFY(qFuzzyCompare(plot.yAxis->range().center(), y0.center()));
    touch(plot, QEvent::TouchEnd, {c - e, c + e});
}

void TstTarnCustomPlotTouch::panThresholdKeepsCentre()
{
    TestTouchPlot plot;
    layOut(plot);
    const QPointF c = centre(plot);
    // Both fingers get the same offset below, so their distance stays 100 px and the scale stays
    // 1: a pure pan.
    const QPointF a = c - QPointF(50, 0), b = c + QPointF(50, 0);
    const double perPixel = plot.xAxis->pixelToCoord(1) - plot.xAxis->pixelToCoord(0);
    // Negative, because pixel rows grow downwards while y values grow upwards.
    const double yPerPixel = plot.yAxis->pixelToCoord(1) - plot.yAxis->pixelToCoord(0);

    touch(plot, QEvent::TouchBegin, {a, b});
    const QPointF four(4, 4);
    // This move is already 5.7 px long in a straight line, yet must not pan.
    touch(plot, QEvent::TouchUpdate, {a + four, b + four});
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 100));
    // Five pixels right and down: the content follows the fingers.
    const QPointF five(5, 5);
    touch(plot, QEvent::TouchUpdate, {a + five, b + five});
    // The shift counts from the touch begin, not from the previous update, which was just one
    // pixel away. On an axis 500 px wide, one pixel is 0.2 units and the lower bound becomes -1.
    QVERIFY(qFuzzyCompare(plot.xAxis->range().lower, -5 * perPixel));
    QVERIFY(qFuzzyCompare(plot.xAxis->range().size(), 100));
    // yPerPixel is negative, so the expected bound is positive: moving the fingers down brings
    // higher y values into view.
    QVERIFY(qFuzzyCompare(plot.yAxis->range().lower, -5 * yPerPixel));
    const QCPRange panned = plot.xAxis->range();
    // Back within the threshold: the panned centre stays.
    touch(plot, QEvent::TouchUpdate, {a + QPointF(3, 3), b + QPointF(3, 3)});
    QCOMPARE(plot.xAxis->range(), panned);
    touch(plot, QEvent::TouchEnd, {a, b});
}

void TstTarnCustomPlotTouch::paddingLimitsZoom()
{
    TestTouchPlot plot;
    layOut(plot);
    const QPointF c = centre(plot);
    const QPointF a = c - QPointF(10, 10), b = c + QPointF(10, 10);
    const double padX = plot.xAxis->pixelToCoord(a.x() + 10) - plot.xAxis->pixelToCoord(a.x());
    // The operands are swapped compared with padX, since the smaller pixel row has the larger y
    // value. This keeps the padding positive.
    const double padY = plot.yAxis->pixelToCoord(a.y()) - plot.yAxis->pixelToCoord(a.y() + 10);
    // The zoom may not go closer than the points where the fingers started, plus 10 px on each
    // side. The fingers start 20 px apart in x, so the narrowest range covers 40 px of the
    // original view.
    const QCPRange wantX(plot.xAxis->pixelToCoord(a.x()) - padX, plot.xAxis->pixelToCoord(b.x()) + padX);
    const QCPRange wantY(plot.yAxis->pixelToCoord(b.y()) - padY, plot.yAxis->pixelToCoord(a.y()) + padY);

    touch(plot, QEvent::TouchBegin, {a, b});
    // The distance grows 300-fold. Without a limit, x would shrink to (1/300)^0.707 of its size,
    // about 1.8 of the 100 units.
    touch(plot, QEvent::TouchUpdate, {c - QPointF(3000, 3000), c + QPointF(3000, 3000)});
    QVERIFY(qFuzzyCompare(plot.xAxis->range().lower, wantX.lower));
    QVERIFY(qFuzzyCompare(plot.xAxis->range().upper, wantX.upper));
    QVERIFY(qFuzzyCompare(plot.yAxis->range().lower, wantY.lower));
    QVERIFY(qFuzzyCompare(plot.yAxis->range().upper, wantY.upper));
    touch(plot, QEvent::TouchEnd, {a, b});

    // A pinch with the y line selected keeps the x range, widened only when
    // a finger started within 10 px of the edge.
    plot.xAxis->setRange(0, 100);
    // The gesture above left both axes zoomed in, so the limits have to be worked out from 0..100
    // again.
    plot.yAxis->setRange(0, 100);
    plot.yAxis->setSelectedParts(QCPAxis::spAxis);
    const double left = plot.axisRect()->left();
    // The first finger starts 5 px inside the left edge; less 10 px of padding its limit lies 5 px
    // outside, so the lower bound drops below 0. The second finger's limit, at left + 35, is well
    // inside the view and leaves the upper bound at 100.
    touch(plot, QEvent::TouchBegin, {QPointF(left + 5, c.y() - 10), QPointF(left + 25, c.y() + 10)});
    touch(plot, QEvent::TouchUpdate, {QPointF(left - 300, c.y() - 300), QPointF(left + 300, c.y() + 300)});
    QVERIFY(qFuzzyCompare(plot.xAxis->range().upper, 100));
    QVERIFY(plot.xAxis->range().lower < 0);
    // An end event without any points has to finish the gesture too.
    touch(plot, QEvent::TouchEnd, {});
}

void TstTarnCustomPlotTouch::gestureIgnoresOtherCounts()
{
    TestTouchPlot plot;
    layOut(plot);
    plot.addCursor(cursorAt(50));
    const QPointF onCursor(int(plot.xAxis->coordToPixel(50)), plot.yAxis->coordToPixel(50));
    // Attached after the cursor is added, so what follows is measured from zero.
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);
    ReplotCounter replots(&plot);

    // Three points: nothing at all.
    const QPointF c = centre(plot);
    // The first finger lands close to the cursor at 50, so a plot that looked at the first point
    // alone would grab it. No touch end follows, and the next begin must work all the same.
    touch(plot, QEvent::TouchBegin, {c, c + QPointF(10, 0), c + QPointF(20, 0)});
    touch(plot, QEvent::TouchUpdate, {c, c + QPointF(50, 0), c + QPointF(90, 0)});
    QCOMPARE(replots.count, 0);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));

    // A single touch during a two-finger gesture is ignored until a touch end.
    touch(plot, QEvent::TouchBegin, {c - QPointF(20, 0), c + QPointF(20, 0)});
    // One finger remains, right on the cursor. Taken as a mouse it would grab the cursor and emit
    // cursorMoved.
    touch(plot, QEvent::TouchUpdate, {onCursor});
    touch(plot, QEvent::TouchUpdate, {onCursor});
    QCOMPARE(moved.size(), 0);
    QVERIFY(!plot.cursorDragging());
    touch(plot, QEvent::TouchEnd, {onCursor});
    QCOMPARE(moved.size(), 0);
    // Now a single touch acts as the mouse again.
    touch(plot, QEvent::TouchBegin, {onCursor});
    // The same point now grabs the cursor, which proves that the gesture, and not the position,
    // blocked it before.
    QVERIFY(plot.cursorDragging());
    QVERIFY(moved.size() > 0);
    touch(plot, QEvent::TouchEnd, {onCursor});
}

void TstTarnCustomPlotTouch::degenerateGestures_data()
{
    QTest::addColumn<QList<QPointF>>("start"); // offsets from the centre
    QTest::addColumn<QList<QPointF>>("now");
    const QPointF o(0, 0);
    // With coinciding fingers the distance is zero and the spread has no direction, so a plain
    // ratio or angle would bring infinity or NaN into the axis ranges.
    QTest::newRow("one pixel at the start") << QList<QPointF>{o, o} << QList<QPointF>{{-20, 0}, {20, 0}};
    QTest::newRow("one pixel at the start, diagonal")
        << QList<QPointF>{o, o} << QList<QPointF>{{-20, -9}, {20, 9}};
    QTest::newRow("one pixel now") << QList<QPointF>{{-20, 0}, {20, 0}} << QList<QPointF>{o, o};
    // The shared end point is also off centre, which combines a zero distance with a moved
    // midpoint.
    QTest::newRow("one pixel now, moved")
        << QList<QPointF>{{-20, 5}, {20, -5}} << QList<QPointF>{{7, 3}, {7, 3}};
    QTest::newRow("one pixel throughout") << QList<QPointF>{o, o} << QList<QPointF>{o, o};
    QTest::newRow("one pixel throughout, moved")
        << QList<QPointF>{o, o} << QList<QPointF>{{30, 30}, {30, 30}};
}

void TstTarnCustomPlotTouch::degenerateGestures()
{
    QFETCH(QList<QPointF>, start);
    QFETCH(QList<QPointF>, now);
    TestTouchPlot plot;
    layOut(plot);
    // Connected after the layout, so they judge just the ranges set by the gesture.
    RangeWatch xWatch(plot.xAxis), yWatch(plot.yAxis);
    const QPointF c = centre(plot);
    touch(plot, QEvent::TouchBegin, {c + start[0], c + start[1]});
    touch(plot, QEvent::TouchUpdate, {c + now[0], c + now[1]});
    // A second update works on whatever state the first, degenerate one left behind.
    touch(plot, QEvent::TouchUpdate, {c + now[0] * 2, c + now[1] * 2});
    touch(plot, QEvent::TouchEnd, {c + now[0], c + now[1]});
    QVERIFY(xWatch.finite);
    QVERIFY(yWatch.finite);
    // The watches see ranges in passing, but only if a change is signalled. This loop checks the
    // final state regardless.
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        QVERIFY(std::isfinite(axis->range().lower));
        QVERIFY(std::isfinite(axis->range().upper));
        QVERIFY(axis->range().lower < axis->range().upper);
    }
    plot.replot();
}

void TstTarnCustomPlotTouch::grabToleranceWithAxisSelected()
{
    TestTouchPlot plot;
    layOut(plot);
    plot.addCursor(cursorAt(50));
    // The fraction is cut off, so the real distance to the cursor is slightly below the offset.
    // For a cursor at 312.6, an offset of 11 is 10.4 px away and an offset of 10 is 9.4 px.
    const double px = int(plot.xAxis->coordToPixel(50));
    const double py = plot.yAxis->coordToPixel(50);
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);

    for (double offset : {12.0, 11.0}) {
        // Selected again in each round, so the narrower tolerance applies whatever the previous
        // touch did to the selection.
        plot.xAxis->setSelectedParts(QCPAxis::spAxis);
        touch(plot, QEvent::TouchBegin, {QPointF(px + offset, py)});
        QVERIFY2(!plot.cursorDragging(), qPrintable(QString::number(offset)));
        touch(plot, QEvent::TouchEnd, {QPointF(px + offset, py)});
    }
    QCOMPARE(moved.size(), 0);

    // Ten pixels away: grabbed, everything deselected, the cursor jumps to the finger.
    plot.xAxis->setSelectedParts(QCPAxis::spAxis);
    touch(plot, QEvent::TouchBegin, {QPointF(px + 10, py)});
    QVERIFY(plot.cursorDragging());
    QCOMPARE(plot.xAxis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
    // With range dragging left on, the library would pan the axes with the same movement that
    // drags the cursor.
    QCOMPARE(plot.axisRect()->rangeDrag(), Qt::Orientations());
    QVERIFY(moved.size() > 0);
    // The arguments are cursor index, position and whether the cursor is still moving. The
    // position is the one under the finger, not the cursor's former place.
    QCOMPARE(moved.last()[1].toDouble(), plot.xAxis->pixelToCoord(px + 10));
    QCOMPARE(moved.last()[2].toBool(), true);
    touch(plot, QEvent::TouchEnd, {QPointF(px + 10, py)});

    // Nothing selected: the default tolerance of 15 pixels.
    plot.setCursorPosition(50, 0, true);
    // The cursor was put back to 50 first, because the drag before had carried it along and the
    // offset would otherwise be measured from the wrong place.
    touch(plot, QEvent::TouchBegin, {QPointF(px + 15, py)});
    QVERIFY(plot.cursorDragging());
    touch(plot, QEvent::TouchEnd, {QPointF(px + 15, py)});

    // Only the left button counts.
    plot.setCursorPosition(50, 0, true);
    // Pressed directly on the cursor, so distance cannot be the reason why it is not grabbed.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(px, py), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    plot.mousePress(&right);
    QVERIFY(!plot.cursorDragging());
}

void TstTarnCustomPlotTouch::tapAsksForPeak_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("dragPx");
    QTest::addColumn<bool>("asks");
    // The rows place the limit between 1.41 px, which still counts as a tap, and 2 px, which does
    // not.
    QTest::newRow("tap on a vertical cursor") << 0 << 0.0 << true;
    QTest::newRow("1 px drag") << 0 << 1.0 << true;
    QTest::newRow("diagonal 1.4 px drag") << 0 << -1.0 << true;
    QTest::newRow("2 px drag") << 0 << 2.0 << false;
    QTest::newRow("30 px drag") << 0 << 30.0 << false;
    QTest::newRow("tap on a horizontal cursor") << 1 << 0.0 << false;
}

void TstTarnCustomPlotTouch::tapAsksForPeak()
{
    QFETCH(int, orientation);
    QFETCH(double, dragPx);
    QFETCH(bool, asks);
    TestTouchPlot plot;
    layOut(plot);
    plot.addCursor(cursorAt(50, orientation));
    // Three pixels off in both directions: within reach of either orientation, but far enough that
    // the cursor visibly moves to the finger.
    const QPointF at(int(plot.xAxis->coordToPixel(50)) + 3, int(plot.yAxis->coordToPixel(50)) + 3);
    // Negative: one pixel in each direction.
    const QPointF release = dragPx < 0 ? at + QPointF(1, 1) : at + QPointF(dragPx, 0);

    // Both handlers write to one list, which shows how the two signals interleave; separate spies
    // could not.
    QStringList order;
    QVector<double> lastPosition;
    connect(&plot, &TarnCustomPlot::cursorMoved, this, [&](int, double position, bool stillMoving) {
        order << QStringLiteral("moved %1").arg(stillMoving);
        lastPosition = {position};
    });
    QSignalSpy peak(&plot, &TarnCustomPlotTouch::cursorDoubleClicked);
    connect(&plot, &TarnCustomPlotTouch::cursorDoubleClicked, this, [&] { order << "peak"; });

    tap(plot, at, release);
    QVERIFY(!plot.cursorDragging());
    // The press runs the slot twice (own call, then the library's signal).
    QStringList want{"moved 1", "moved 1", "moved 0"};
    if (asks)
        want << "peak";
    QCOMPARE(order, want);
    if (asks) {
        QCOMPARE(peak[0][0].toInt(), 0);
        // The request carries the position after the jump to the finger, not the original 50, so
        // it has to come after the final move.
        QCOMPARE(peak[0][1].toDouble(), lastPosition[0]);
        TarnCustomPlot::CustomPlotDescription d;
        plot.getCursor(d, 0);
        QCOMPARE(peak[0][1].toDouble(), d.position);
    }
}

void TstTarnCustomPlotTouch::draggedCursorPen()
{
    TestTouchPlot plot;
    layOut(plot);
    plot.addCursor(cursorAt(50));
    // Relies on the cursor's line being the first item in the plot. The pointer is kept through
    // the whole drag, so the plot has to change this item's pen and not replace the item.
    QCPItemLine* line = qobject_cast<QCPItemLine*>(plot.item(0));
    QCOMPARE(line->pen(), QPen(Qt::red, 3));
    const QPointF at(plot.xAxis->coordToPixel(50), 200);
    touch(plot, QEvent::TouchBegin, {at});
    // The press alone switches the pen, before any movement.
    QCOMPARE(line->pen().color(), QColor(Qt::black));
    QCOMPARE(line->pen().widthF(), 5.0);
    touch(plot, QEvent::TouchUpdate, {at + QPointF(30, 0)});
    QCOMPARE(line->pen().color(), QColor(Qt::black));
    touch(plot, QEvent::TouchEnd, {at + QPointF(30, 0)});
    QCOMPARE(line->pen(), QPen(Qt::red, 3));
}

void TstTarnCustomPlotTouch::doubleClick()
{
    TestTouchPlot plot;
    layOut(plot, TarnCustomPlot::Backend64Nonsequential);
    plot.data_set_request(0, QVector<double>{10, 20}, QVector<double>{-5, 5}, true, false);
    plot.data_set_request(1, QVector<double>{30, 40}, QVector<double>{1, 200}, true, false);
    // Graph 1 is hidden but still counts below: keys 10..20 and 30..40 give 10..40, and values
    // -5..5 and 1..200 give -5..200.
    plot.graphVisibility_set(1, false, false);
    plot.addCursor(cursorAt(50));
    plot.addCursor(cursorAt(50, 1));
    // With the horizontal cursor disabled, the vertical one is the only cursor left to answer a
    // double click.
    plot.enableCursor(false, 1);
    QSignalSpy peak(&plot, &TarnCustomPlotTouch::cursorDoubleClicked);
    auto dbl = [&](QPointF at) {
        QMouseEvent ev = mouseEvent(QEvent::MouseButtonDblClick, at);
        emit plot.QCustomPlot::mouseDoubleClick(&ev);
    };

    // Five pixels off is still a hit, but unlike a tap the double click reports the cursor's own
    // position and does not move it to the pointer.
    dbl(QPointF(plot.xAxis->coordToPixel(50) + 5, 200));
    QCOMPARE(peak.size(), 1);
    QCOMPARE(peak[0][1].toDouble(), 50.0);

    // Away from cursors: the selected axis line rescales to all its graphs, hidden ones included.
    const QPointF away(plot.xAxis->coordToPixel(90), 200);
    dbl(away);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));
    plot.xAxis->setSelectedParts(QCPAxis::spAxis);
    dbl(away);
    QCOMPARE(plot.xAxis->range(), QCPRange(10, 40));
    // Without this the x line would stay selected alongside y.
    plot.deselectAll();
    plot.yAxis->setSelectedParts(QCPAxis::spAxis);
    dbl(away);
    QCOMPARE(plot.yAxis->range(), QCPRange(-5, 200));
    QCOMPARE(peak.size(), 1);
}

void TstTarnCustomPlotTouch::enableCursorBringsIntoView_data()
{
    // Passed as a plain int, which needs no metatype registration, and cast back in the test.
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("lowerQuarter");
    QTest::addColumn<double>("expected");
    const int library = TarnCustomPlot::Backend64Nonsequential;
    // The view is 0..100, so the lower quarter is 25 and the upper one 75. A cursor inside the
    // view, bounds included, stays where it is.
    QTest::newRow("outside, lower quarter") << library << true << 0 << 150.0 << true << 25.0;
    QTest::newRow("outside, upper quarter") << library << true << 0 << -3.0 << false << 75.0;
    QTest::newRow("on the upper bound") << library << true << 0 << 100.0 << true << 100.0;
    QTest::newRow("on the lower bound") << library << true << 0 << 0.0 << false << 0.0;
    // Every comparison with NaN is false, so a check for "below or above the view" would miss it.
    // It has to count as not inside.
    QTest::newRow("NaN") << library << true << 0 << qQNaN() << true << 25.0;
    QTest::newRow("horizontal, on the y axis") << library << true << 1 << 500.0 << false << 75.0;
    QTest::newRow("no points in graph 0") << library << false << 0 << 150.0 << true << 150.0;
    // These points do not appear in the library's graph data, so the cursor stays at 150 just as
    // it does without any points.
    QTest::newRow("points in a compact store")
        << int(TarnCustomPlot::Backend32) << true << 0 << 150.0 << true << 150.0;
}

void TstTarnCustomPlotTouch::enableCursorBringsIntoView()
{
    QFETCH(int, backend);
    QFETCH(bool, withData);
    QFETCH(int, orientation);
    QFETCH(double, position);
    QFETCH(bool, lowerQuarter);
    QFETCH(double, expected);
    LogCapture log;
    TestTouchPlot plot;
    layOut(plot, TarnCustomPlot::Backend(backend));
    if (withData && backend == TarnCustomPlot::Backend32)
        plot.setData(0, 1.0, 1.0, QVector<float>{4, 5, 6}, false);
    else if (withData)
        plot.data_set_request(0, QVector<double>{1, 2, 3}, QVector<double>{4, 5, 6}, true, false);
    QCOMPARE(plot.graph(0)->data()->size(), withData && backend != TarnCustomPlot::Backend32 ? 3 : 0);
    // Set after the data is fed, so the expected quarters follow from 0..100 whatever feeding did
    // to the ranges.
    plot.yAxis->setRange(0, 100);
    plot.xAxis->setRange(0, 100);
    TarnCustomPlot::CustomPlotDescription d = cursorAt(position, orientation);
    d.lowerQuarter = lowerQuarter;
    plot.addCursor(d);
    // Switched off first so that the call below is a real change, and before the spies so that it
    // goes uncounted.
    plot.enableCursor(false, 0);
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);
    ReplotCounter replots(&plot);

    plot.enableCursor(true, 0);
    TarnCustomPlot::CustomPlotDescription got;
    plot.getCursor(got, 0);
    QVERIFY(got.visible);
    if (std::isnan(expected))
        QVERIFY(std::isnan(got.position));
    else
        QCOMPARE(got.position, expected);
    // A cursor left in place must not report a move. In the NaN row 25 compares unequal to NaN, so
    // one signal is expected there as well.
    QCOMPARE(moved.size(), got.position == position ? 0 : 1);
    QVERIFY(replots.count >= 1);
    // Disabling never moves it.
    plot.enableCursor(false, 0);
    QCOMPARE(moved.size(), got.position == position ? 0 : 1);
    // There is just cursor 0, so this index must end in a warning.
    plot.enableCursor(true, 3);
    ZEF_EXPECT_LOG(log, {LogLine{QtWarningMsg, "invalid cursor index"}});
}

void TstTarnCustomPlotTouch::locationHighlightAndMarkers()
{
    TestTouchPlot plot;
    layOut(plot);
    // Baselines for the comparisons below, which then hold whatever items and layers the layout
    // created.
    const int items = plot.itemCount();
    const int layers = plot.layerCount();
    ReplotCounter replots(&plot);

    // Clearing before any highlight replots and creates nothing.
    plot.clearLocationHighlight();
    QCOMPARE(replots.count, 1);
    QCOMPARE(plot.itemCount(), items);
    QVERIFY(!plot.locationHighlightLine());

    // The highlight moves with the cursors, on their buffered layer on top.
    plot.highlightLocation(40);
    QCPItemLine* line = plot.locationHighlightLine();
    QVERIFY(line);
    QCOMPARE(plot.layerCount(), layers);
    QCOMPARE(line->layer(), plot.cursorLayer());
    // A buffered layer has its own paint buffer, so the library can redraw it without painting the
    // graphs again.
    QCOMPARE(line->layer()->mode(), QCPLayer::lmBuffered);
    QCOMPARE(line->layer()->index(), plot.layerCount() - 1);
    QCOMPARE(line->pen(), QPen(Qt::black, 2));
    QVERIFY(line->visible());
    // Finite ends far beyond any usable range make the line cross the full height at every zoom
    // level.
    QCOMPARE(line->start->coords(), QPointF(40, -1e250));
    QCOMPARE(line->end->coords(), QPointF(40, 1e250));
    plot.clearLocationHighlight();
    QVERIFY(!line->visible());
    plot.highlightLocation(60);
    // Clearing hides the line and keeps the item. The same pointer must come back, so repeated
    // highlighting does not pile up items.
    QCOMPARE(plot.locationHighlightLine(), line);
    QVERIFY(line->visible());
    QCOMPARE(line->start->coords().x(), 60.0);
    QCOMPARE(plot.layerCount(), layers);

    // Markers are replaced as a whole.
    const int withHighlight = plot.itemCount();
    // Had the second call below appended instead of replaced, the count would be 4 and not 1.
    plot.setLocationMarkers({10, 20, 30});
    QCOMPARE(plot.numLocationMarkers(), 3);
    QCOMPARE(plot.itemCount(), withHighlight + 3);
    plot.setLocationMarkers({70});
    QCOMPARE(plot.numLocationMarkers(), 1);
    QCOMPARE(plot.itemCount(), withHighlight + 1);
    // New items go to the end of the library's list, so the last one is the marker just added.
    auto* marker = qobject_cast<QCPItemLine*>(plot.item(plot.itemCount() - 1));
    QCOMPARE(marker->pen(), QPen(Qt::gray, 2));
    QCOMPARE(marker->start->coords(), QPointF(70, -1e250));
    QCOMPARE(marker->layer(), plot.currentLayer());
    plot.removeLocationMarkers();
    QCOMPARE(plot.numLocationMarkers(), 0);
    // Removing the markers takes their items out but leaves the highlight line.
    QCOMPARE(plot.itemCount(), withHighlight);
}

void TstTarnCustomPlotTouch::zoomToLocation()
{
    // yRescale is virtual: a subclass's rescale applies.
    struct Rescaling : TestTouchPlot {
        int yRescales = 0;
        // Counts the call and forwards it, so the real rescale still happens and the y range can
        // be checked too.
        void yRescale() override
        {
            ++yRescales;
            TestTouchPlot::yRescale();
        }
    } plot;
    layOut(plot);
    plot.setData(0, 0.0, 1.0, QVector<float>{1, 2, 3, 4}, false);
    ReplotCounter replots(&plot);
    plot.zoomToLocation(40, 10);
    // The second argument is the full width: 40 minus and plus 10 / 2 gives 35..45.
    QCOMPARE(plot.xAxis->range(), QCPRange(35, 45));
    QCOMPARE(plot.yRescales, 1);
    QCOMPARE(plot.yAxis->range(), QCPRange(1, 4));
    // Both axes change but the plot is drawn once, so no half-updated view appears.
    QCOMPARE(replots.count, 1);
}

// The plot is a widget and needs the QApplication that this macro creates. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstTarnCustomPlotTouch)
#include "tst_tarncustomplottouch.moc"
