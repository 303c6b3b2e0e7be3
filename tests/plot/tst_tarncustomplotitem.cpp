// The Qt Quick plot host in a window: run under X (Xvfb) with the threaded
// render loop, so that paint() runs on the scene graph's render thread.

#include "GlDriverPin.h"
#include "LogCapture.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotItem.h"
#include "TarnCustomPlotTouch.h"

#include <QApplication>
#include <QAtomicInt>
#include <QAtomicPointer>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using zeftest::LogCapture;
using zeftest::LogLine;

namespace {

// Counts what reaches the widget's own mouse slot, and how.
class CountingPlot : public TarnCustomPlotTouch {
public:
    int presses = 0;
    QPointF lastPos;
    Qt::MouseButton lastButton = Qt::NoButton;
    Qt::KeyboardModifiers lastModifiers;
    // Atomic because TestItem::paint() reads it on the render thread while replots on the GUI
    // thread raise it.
    QAtomicInt replots;
    CountingPlot()
    {
        // The connection is made after the base constructor has run, so a replot during
        // construction is not counted. Tests compare differences between two readings and do not
        // rely on the absolute number.
        connect(this, &QCustomPlot::afterReplot, this, [this] { replots.ref(); });
    }
    void mousePress(QMouseEvent* event) override
    {
        ++presses;
        // The fields are copied out here because the event does not outlive its delivery.
        lastPos = event->localPos();
        lastButton = event->button();
        lastModifiers = event->modifiers();
        // The base slot still runs, so cursor drags and zooming behave as in the plain widget
        // while being counted.
        TarnCustomPlotTouch::mousePress(event);
    }
};

// The using-declarations lift members of the item into public access, so a test can set its state
// directly or hand it an event without going through a window.
class TestItem : public TarnCustomPlotItem {
public:
    using TarnCustomPlotItem::m_cursorProperties;
    using TarnCustomPlotItem::m_cursorType;
    using TarnCustomPlotItem::m_ilWidth;
    using TarnCustomPlotItem::m_rescalePending;
    using TarnCustomPlotItem::m_rlWidth;
    using TarnCustomPlotItem::mouseMoveEvent;
    using TarnCustomPlotItem::mouseReleaseEvent;
    using TarnCustomPlotItem::wheelEvent;

    // The plot may be null. warnings() uses that to reach the error paths and the widget that
    // set-up then makes for itself.
    explicit TestItem(TarnCustomPlotTouch* plot) : TarnCustomPlotItem(nullptr, plot) {}

    int setUps = 0;
    int itemPresses = 0;
    QList<QPointF> annotationChecks;
    // Written on the thread that paints and read by the test on the GUI thread, hence the release
    // store here and the acquire load there.
    QAtomicPointer<QThread> paintThread;
    QAtomicInt paints;
    QAtomicInt replotsDuringPaint;

    void initCustomPlot() override
    {
        ++setUps;
        TarnCustomPlotItem::initCustomPlot();
    }
    void paint(QPainter* painter) override
    {
        // The cast gives null when the item has no widget yet or holds one that is not a
        // CountingPlot. The replot count is then skipped and the painting still happens.
        auto* counting = dynamic_cast<CountingPlot*>(plot());
        const int before = counting ? counting->replots.loadAcquire() : 0;
        TarnCustomPlotItem::paint(painter);
        // Adds the replots that happened while the base paint ran. A total of 0 over all paints
        // shows that painting draws an existing picture and does not start a replot from the
        // render thread.
        if (counting)
            replotsDuringPaint.fetchAndAddOrdered(counting->replots.loadAcquire() - before);
        // Stored before paints is raised, so a test that has seen paints above 0 also finds the
        // thread set.
        paintThread.storeRelease(QThread::currentThread());
        paints.ref();
    }
    // Records the point and leaves out the base implementation, so the tests see when an
    // annotation check is asked for, and where, without its effects.
    void checkPressingAnnotations(QPointF point) override { annotationChecks << point; }
    QList<QCPItemRect*> rects() const
    {
        // The order matters: setUpOnce() matches these by index with its list of colours.
        return {m_rl1Rect, m_rl2Rect, m_ilBeforeRect, m_ilAfterRect, m_spectralRect};
    }

    // Counts presses that arrive at the item as mouse events. touchPath() relies on it to show
    // that a touch was not turned into a mouse press on the way.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++itemPresses;
        TarnCustomPlotItem::mousePressEvent(event);
    }
};

LogLine warning(QString text)
{
    return LogLine{QtWarningMsg, text};
}

bool isTraceBlue(QRgb p)
{
    // A pure blue pen (0, 0, 255) passes. White and grey fail on red and green, and so does an
    // edge pixel blended half with white, about (128, 128, 255), so only the solid core of a line
    // counts.
    return qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100;
}

// The largest x of a trace-blue pixel in the image, or -1.
int rightmostBlue(QImage const& image)
{
    // Starting at -1 lets column 0 count as a find. A row is scanned from the right and only down
    // to the best column so far: with best at 250, the next row stops at 251, and a hit ends the
    // row because x then equals best.
    int best = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 1; x > best; --x)
            if (isTraceBlue(image.pixel(x, y)))
                best = x;
    return best;
}

QTouchDevice* touchDevice()
{
    // Created on first use, when the application object exists, and then shared, so that the touch
    // events of one test all come from the same device.
    static QTouchDevice* device = QTest::createTouchDevice();
    return device;
}

} // namespace

class TstTarnCustomPlotItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void setUpOnce();
    void paintsComposedImageOffGuiThread();
    void geometryTruncated();
    void labelsAndUnits();
    void rightPressTable_data();
    void rightPressTable();
    void spectralDragRelease();
    void forwardsPostedCopies();
    void queuedMovesCoalesce();
    void touchPath();
    void visibilityAndZoom();
    void warnings();

private:
    // A window with the item at (0, 0), shown and set up.
    struct Scene {
        QQuickWindow window;
        // Must stay declared before the item: member initialisers run in declaration order, and
        // the item's initialiser reads this pointer.
        CountingPlot* plot = new CountingPlot();
        std::unique_ptr<TestItem> item{new TestItem(plot)};
        explicit Scene(QSizeF size = QSizeF(400, 300))
        {
            // Larger than the item, so that paintsComposedImageOffGuiThread() can grow the item to
            // 600 by 420 and still see all of it.
            window.resize(640, 480);
            // This sets the visual parent, which puts the item into the window's scene; the
            // unique_ptr keeps ownership. The size is given before setVisible(true), because
            // becoming visible is what triggers the set-up.
            item->setParentItem(window.contentItem());
            item->setSize(size);
            item->setVisible(true);
            window.show();
            // A QVERIFY here would only leave the constructor and let the test run on with a
            // window that never renders, so the process is stopped instead.
            if (!QTest::qWaitForWindowExposed(&window))
                qFatal("window not exposed");
        }
        // The item goes first, while the window and the content item it is parented to still
        // exist.
        ~Scene() { item.reset(); }
    };
    // The item passes mouse events on to the widget through the event queue. Without the
    // processEvents() call, a check on the plot right after the press would still see the old
    // state.
    static void press(Scene& s, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at)
    {
        QTest::mousePress(&s.window, button, modifiers, at);
        QCoreApplication::processEvents();
    }
    static void release(Scene& s, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at)
    {
        QTest::mouseRelease(&s.window, button, modifiers, at);
        QCoreApplication::processEvents();
    }
};

void TstTarnCustomPlotItem::initTestCase()
{
    zeftest::pinGlDriver();
    // A fixed font keeps the text metrics, and with them the axis margins and the plot area, from
    // depending on the desktop's default. It is set before a test creates a widget.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

void TstTarnCustomPlotItem::setUpOnce()
{
    // No window is needed here: set-up hangs on the visible flag and not on being rendered.
    TestItem item(new CountingPlot());
    QCOMPARE(item.setUps, 0);
    QVERIFY(!item.isInitialized());
    // Hiding an item that was never shown must not set it up. The repeated calls below check that
    // neither a second show nor a hide and show runs the set-up again.
    item.setVisible(false);
    QCOMPARE(item.setUps, 0);
    item.setVisible(true);
    item.setVisible(true);
    item.setVisible(false);
    QVERIFY(!item.plotVisible());
    item.setVisible(true);
    QCOMPARE(item.setUps, 1);
    QVERIFY(item.isInitialized());
    QVERIFY(item.plotVisible());

    TarnCustomPlotTouch* plot = item.plot();
    QCOMPARE(plot->graphCount(), 5);
    const QString check = QString(QChar(0x2714));
    for (int i = 0; i < 5; ++i) {
        // The names run from "Trace A" to "Trace E", with a check mark in front while the graph is
        // visible; i = 2 gives 'C'.
        QCOMPARE(plot->graph(i)->name(), check + " Trace " + QChar('A' + i));
        QVERIFY(plot->backendGraph(i)->is32BitBackend());
        QVERIFY(plot->graph(i)->visible());
    }
    // The x units are empty by default and the parentheses are kept all the same.
    QCOMPARE(plot->xAxis->label(), QStringLiteral("Length ()"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Amplitude (dB)"));
    QCOMPARE(plot->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignLeft | Qt::AlignTop);

    // The cursors of the table, all disabled.
    QColor black(Qt::black), green(Qt::darkGreen);
    // The alpha values are set before the pens are built, because a pen copies its colour and the
    // comparison below includes alpha.
    black.setAlpha(150);
    green.setAlpha(200);
    const QPen solid(black, 2, Qt::SolidLine), dashed(green, 2, Qt::DashLine);
    QPen spectral = solid;
    // Replaces the whole colour, alpha included, so the spectral cursor's pen is opaque while the
    // black one it was copied from has alpha 150.
    spectral.setColor(Qt::darkGray);
    struct Want {
        int orientation;
        QPen pen;
        double position;
        bool lowerQuarter;
    };
    // Rows are in cursor index order. Orientation 0 is a cursor placed along the x axis and 1 one
    // placed along the y axis, as rightPressTable() confirms by the axis it converts with.
    const Want want[5] = {{0, solid, 0, true},
                          {0, dashed, 1000, false},
                          {1, solid, 10, true},
                          {1, dashed, 20, false},
                          {0, spectral, 0, true}};
    QCOMPARE(plot->numCursors(), 5);
    for (int i = 0; i < 5; ++i) {
        TarnCustomPlot::CustomPlotDescription d;
        plot->getCursor(d, i);
        QVERIFY(!d.visible);
        QCOMPARE(d.name, QStringLiteral("Cursor"));
        QCOMPARE(d.orientation, want[i].orientation);
        QCOMPARE(d.pen, want[i].pen);
        QCOMPARE(d.position, want[i].position);
        QCOMPARE(d.lowerQuarter, want[i].lowerQuarter);
    }

    // The highlight rectangles: hidden, on the background layer right under the grid.
    QCPLayer* background = plot->layer("background");
    // Adjacent indexes mean that no other layer lies between the two, so grid and traces are drawn
    // over the rectangles.
    QCOMPARE(background->index() + 1, plot->layer("grid")->index());
    const QColor colours[5] = {QColor(180, 0, 0, 40), QColor(0, 180, 0, 40), QColor(180, 180, 180, 40),
                               QColor(160, 160, 160, 40), QColor(0, 0, 180, 40)};
    const QList<QCPItemRect*> rects = item.rects();
    for (int i = 0; i < 5; ++i) {
        QVERIFY(rects[i]);
        QCOMPARE(rects[i]->parentPlot(), plot);
        QCOMPARE(rects[i]->layer(), background);
        QVERIFY(!rects[i]->visible());
        QCOMPARE(rects[i]->pen().style(), Qt::NoPen);
        QCOMPARE(rects[i]->brush(), QBrush(colours[i]));
    }
}

void TstTarnCustomPlotItem::paintsComposedImageOffGuiThread()
{
    Scene s;
    // A rising line, so that after the rescale its right end lies at the right of the plot area.
    // The pen is 3 wide to leave solid blue pixels for isTraceBlue().
    QVector<float> ramp(1000);
    for (int i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    s.plot->graph(0)->setPen(QPen(Qt::blue, 3));
    s.plot->setData(0, 0.0, 1.0, ramp, false);
    s.plot->rescale();

    QImage grab;
    // The threaded render loop may need several frames, so the condition is retried. The comma
    // expression takes a new grab for each try, and the one that passed stays in the variable for
    // the checks below.
    QTRY_VERIFY((grab = s.window.grabWindow(), rightmostBlue(grab) > 300));
    QVERIFY(s.item->paints.loadAcquire() > 0);
    QVERIFY(s.item->paintThread.loadAcquire() != QCoreApplication::instance()->thread());
    QCOMPARE(s.item->replotsDuringPaint.loadAcquire(), 0);
    // The trace runs inside the plot area, not beyond the item.
    const QRect area = s.plot->axisRect()->rect();
    // The tolerance of 3 pixels allows for the width of the pen at the end of the line.
    QVERIFY(rightmostBlue(grab) <= area.right() + 3);
    QVERIFY(rightmostBlue(grab) < 400);

    // A resize without new data shows the plot at the new size.
    const int replots = s.plot->replots.loadAcquire();
    s.item->setSize(QSizeF(600, 420));
    QVERIFY(s.plot->replots.loadAcquire() > replots);
    QCOMPARE(s.plot->viewport(), QRect(0, 0, 600, 420));
    // The old picture was at most 400 wide, so blue beyond 500 can only come from a replot at the
    // new size.
    QTRY_VERIFY((grab = s.window.grabWindow(), rightmostBlue(grab) > 500));
    QVERIFY(rightmostBlue(grab) < 600);
    QCOMPARE(s.item->replotsDuringPaint.loadAcquire(), 0);
}

void TstTarnCustomPlotItem::geometryTruncated()
{
    TestItem item(new CountingPlot());
    const QRect initial = item.plot()->viewport();
    // The fractions are cut off, not rounded: 800.7 gives 800 here, and 300.99 below gives 300
    // where rounding would give 301.
    item.setSize(QSizeF(800.7, 400.2));
    QCOMPARE(item.plot()->viewport(), initial); // untouched before set-up
    item.setVisible(true);
    QCOMPARE(item.plot()->geometry(), QRect(0, 0, 800, 400));
    QCOMPARE(item.plot()->viewport(), QRect(0, 0, 800, 400));
    item.setWidth(300.99);
    QCOMPARE(item.plot()->geometry(), QRect(0, 0, 300, 400));
    QCOMPARE(item.plot()->viewport(), QRect(0, 0, 300, 400));

    // What paint draws is the last replot, at the truncated size.
    QImage target(301, 401, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    QPainter painter(&target);
    // Called directly on the test's own thread with an ordinary painter, so neither a window nor a
    // scene graph takes part.
    item.paint(&painter);
    painter.end();
    QCOMPARE(target.pixel(299, 399), QColor(Qt::white).rgba());
    QCOMPARE(target.pixel(300, 200), QColor(Qt::red).rgba());
    QCOMPARE(target.pixel(100, 400), QColor(Qt::red).rgba());
}

void TstTarnCustomPlotItem::labelsAndUnits()
{
    TestItem item(new CountingPlot());
    QSignalSpy xLabel(&item, &TarnCustomPlotItem::xLabelChanged);
    QSignalSpy yUnits(&item, &TarnCustomPlotItem::yUnitsChanged);
    QSignalSpy domain(&item, &TarnCustomPlotItem::domainChanged);
    QCOMPARE(item.xLabel(), QStringLiteral("Length"));
    QCOMPARE(item.yLabel(), QStringLiteral("Amplitude"));
    QCOMPARE(item.yUnits(), QStringLiteral("dB"));
    QCOMPARE(item.xUnits(), QString());
    QCOMPARE(item.domain(), TarnCustomPlotItem::TimeDomain);

    // Before set-up: stored and signalled, no axis touched, nothing painted.
    item.setXLabel(QStringLiteral("Wavelength"));
    QCOMPARE(xLabel.size(), 1);
    QCOMPARE(xLabel[0][0].toString(), QStringLiteral("Wavelength"));
    QCOMPARE(item.plot()->xAxis->label(), QString());
    // Cleared by hand so the next checks can tell who sets it: the same units "dB" leave it false
    // and emit nothing, while "mV" sets it and emits once.
    item.m_rescalePending = false;
    item.setYUnits(QStringLiteral("dB"));
    QCOMPARE(yUnits.size(), 0);
    QVERIFY(!item.m_rescalePending);
    item.setYUnits(QStringLiteral("mV"));
    QCOMPARE(yUnits.size(), 1);
    QVERIFY(item.m_rescalePending);
    // Red must survive, since paint() has to leave the target alone before set-up.
    QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    QPainter painter(&target);
    item.paint(&painter);
    painter.end();
    QCOMPARE(target.pixel(10, 10), QColor(Qt::red).rgba());
    // The host has no unit conversion.
    item.newXUnits(QStringLiteral("m"));
    QCOMPARE(item.xUnits(), QString());

    // Set-up applies them.
    item.setVisible(true);
    QCOMPARE(item.plot()->xAxis->label(), QStringLiteral("Wavelength ()"));
    QCOMPARE(item.plot()->yAxis->label(), QStringLiteral("Amplitude (mV)"));
    auto* plot = static_cast<CountingPlot*>(item.plot());
    // Base count for the next steps: the two label changes cost one replot each, giving +2.
    // Setting "Length" a second time adds neither a replot nor a signal.
    const int replots = plot->replots.loadAcquire();
    item.setYLabel(QStringLiteral("Loss"));
    QCOMPARE(item.plot()->yAxis->label(), QStringLiteral("Loss (mV)"));
    item.setXLabel(QStringLiteral("Length"));
    QCOMPARE(item.plot()->xAxis->label(), QStringLiteral("Length ()"));
    QCOMPARE(plot->replots.loadAcquire(), replots + 2);
    item.setXLabel(QStringLiteral("Length"));
    QCOMPARE(xLabel.size(), 2);
    QCOMPARE(plot->replots.loadAcquire(), replots + 2);

    // The second call with the same value must be silent, so one signal is expected from two
    // calls. The marker flag below follows the same rule.
    item.setDomain(TarnCustomPlotItem::SpectralDomain);
    item.setDomain(TarnCustomPlotItem::SpectralDomain);
    QCOMPARE(domain.size(), 1);
    QSignalSpy markers(&item, &TarnCustomPlotItem::showEventMarkersChanaged);
    item.setShowEventMarkers(true);
    item.setShowEventMarkers(true);
    QCOMPARE(markers.size(), 1);
    QVERIFY(item.showEventMarkers());
}

void TstTarnCustomPlotItem::rightPressTable_data()
{
    QTest::addColumn<int>("cursorType");
    // Carried as an int and turned back into Qt::KeyboardModifiers in the test.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("moved"); // cursor index, or -1
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier;
    const int shiftControl = Qt::ShiftModifier | Qt::ControlModifier;
    // Shift selects the second cursor of a pair, but only when it is the sole modifier: Shift with
    // Control falls back to the first. For the single and spectral types, which have no second
    // cursor, Shift moves nothing.
    QTest::newRow("single") << 1 << none << 0;
    QTest::newRow("single, Shift") << 1 << shift << -1;
    QTest::newRow("vertical") << 2 << none << 0;
    QTest::newRow("vertical, Shift") << 2 << shift << 1;
    QTest::newRow("vertical, Shift and Control") << 2 << shiftControl << 0;
    QTest::newRow("vertical, Control") << 2 << int(Qt::ControlModifier) << 0;
    QTest::newRow("horizontal") << 3 << none << 2;
    QTest::newRow("horizontal, Shift") << 3 << shift << 3;
    QTest::newRow("spectral") << 4 << none << 4;
    QTest::newRow("spectral, Shift") << 4 << shift << -1;
    QTest::newRow("no cursor") << 0 << none << -1;
    QTest::newRow("unknown type") << 7 << none << -1;
}

void TstTarnCustomPlotItem::rightPressTable()
{
    QFETCH(int, cursorType);
    QFETCH(int, modifiers);
    QFETCH(int, moved);
    Scene s;
    s.item->m_cursorType = cursorType;
    // A stale value on purpose. If the finished signal were sent before the read-out is
    // recomputed, it would carry 12.5 and the comparison with the pressed position would fail.
    s.item->m_cursorProperties.spectralCursor_X = 12.5;
    QSignalSpy cursorMoved(s.plot, &TarnCustomPlot::cursorMoved);
    QSignalSpy finished(s.item.get(), &TarnCustomPlotItem::spectralCursorMoveFinished);
    const QPoint at(200, 150);
    const auto mods = Qt::KeyboardModifiers(modifiers);

    press(s, Qt::RightButton, mods, at);
    QCOMPARE(cursorMoved.size(), moved < 0 ? 0 : 1);
    if (moved >= 0) {
        QCOMPARE(cursorMoved[0][0].toInt(), moved);
        // Cursors 2 and 3 are the horizontal ones, so their position comes from the y pixel; the
        // others use the x pixel.
        const double want = moved == 2 || moved == 3 ? s.plot->yAxis->pixelToCoord(at.y())
                                                     : s.plot->xAxis->pixelToCoord(at.x());
        QCOMPARE(cursorMoved[0][1].toDouble(), want);
    }
    QCOMPARE(finished.size(), moved == 4 ? 1 : 0);
    // The read-out the signal carries was recomputed by the move.
    if (moved == 4)
        QCOMPARE(finished[0][0].toDouble(), s.plot->xAxis->pixelToCoord(at.x()));
    // The press is forwarded as well, unchanged.
    QCOMPARE(s.plot->presses, 1);
    QCOMPARE(s.plot->lastButton, Qt::RightButton);
    QCOMPARE(s.plot->lastModifiers, mods);
    release(s, Qt::RightButton, mods, at);
    // The right press places the cursor in one go and has already reported it, so the release must
    // not report a second time.
    QCOMPARE(finished.size(), moved == 4 ? 1 : 0);
    QVERIFY(s.item->annotationChecks.isEmpty());
}

void TstTarnCustomPlotItem::spectralDragRelease()
{
    Scene s;
    s.item->m_cursorType = TarnCustomPlotItem::SpectralCursor;
    s.plot->xAxis->setRange(0, 100);
    s.plot->enableCursor(true, TarnCustomPlotItem::SpectralCursorIndex);
    s.plot->setCursorPosition(50, TarnCustomPlotItem::SpectralCursorIndex, true);
    QSignalSpy finished(s.item.get(), &TarnCustomPlotItem::spectralCursorMoveFinished);
    QSignalSpy cursorMoved(s.plot, &TarnCustomPlot::cursorMoved);
    // The press has to hit the cursor to start a drag, so the pixel is worked out from the
    // cursor's position at 50 instead of being fixed.
    const QPoint at(qRound(s.plot->xAxis->coordToPixel(50)), 150);

    press(s, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(s.plot->m_cursorDragging);
    // Pressing starts the drag, but the move counts as finished only at the release.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(s.item->annotationChecks, QList<QPointF>{QPointF(at)});
    QTest::mouseMove(&s.window, at + QPoint(30, 0));
    QCoreApplication::processEvents();
    release(s, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 0));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!s.plot->m_cursorDragging);
    // A lower bound, because the number of signals during the drag is not what matters here. The
    // last one must name the spectral cursor and carry false for dragging.
    QVERIFY(cursorMoved.size() >= 2);
    QCOMPARE(cursorMoved.last()[0].toInt(), int(TarnCustomPlotItem::SpectralCursorIndex));
    QCOMPARE(cursorMoved.last()[2].toBool(), false);

    // Not dragging: a release emits nothing.
    press(s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    release(s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(finished.size(), 1);
}

void TstTarnCustomPlotItem::forwardsPostedCopies()
{
    Scene s;
    // A press handed to the item reaches the widget on a later loop turn, as a copy.
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(120.4, 80.6), QPointF(120.4, 80.6), QPointF(500, 500),
                   Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    s.item->mousePressEvent(&ev);
    QCOMPARE(s.plot->presses, 0);
    QCOMPARE(s.item->annotationChecks, QList<QPointF>{QPointF(120, 81)});
    QCoreApplication::processEvents();
    QCOMPARE(s.plot->presses, 1);
    QCOMPARE(s.plot->lastPos, QPointF(120.4, 80.6));
    QCOMPARE(s.plot->lastModifiers, Qt::KeyboardModifiers(Qt::AltModifier));

    // A wheel turn zooms the widget on a later turn.
    const QCPRange before = s.plot->xAxis->range();
    const QPointF mid = s.plot->axisRect()->rect().center();
    // An angle delta of 120 is one notch of a usual wheel. It is placed at the centre of the axis
    // rectangle so that the plot's zoom applies, and turning it this way makes the range smaller.
    QWheelEvent wheel(mid, mid, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    s.item->wheelEvent(&wheel);
    QCOMPARE(s.plot->xAxis->range(), before);
    QCoreApplication::processEvents();
    QVERIFY(s.plot->xAxis->range().size() < before.size());
}

void TstTarnCustomPlotItem::queuedMovesCoalesce()
{
    Scene s;
    TarnCustomPlotTouch* plot = s.plot;
    s.item->setCursorType(TarnCustomPlotItem::SingleCursor);
    plot->xAxis->setRange(0, 100);
    plot->setCursorPosition(50, TarnCustomPlotItem::VerticalCursor1Index, true);
    QSignalSpy moved(plot, &TarnCustomPlot::cursorMoved);
    QSignalSpy replots(plot, &TarnCustomPlot::sig_replotComplete);
    // The buttons argument is the state after the event, so it is empty for a release and still
    // holds the left button for a press or a move.
    const auto mouse = [](QEvent::Type type, QPointF at) {
        return QMouseEvent(type, at, at, at, Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                           Qt::NoModifier);
    };
    // Rounded to a whole pixel on the cursor at 50, so that the press grabs it.
    const QPointF start(qRound(plot->xAxis->coordToPixel(50)), plot->axisRect()->center().y());

    // A press, ten moves and a release, all handed in before the loop runs.
    QMouseEvent press = mouse(QEvent::MouseButtonPress, start);
    s.item->mousePressEvent(&press);
    for (int i = 1; i <= 10; ++i) {
        // Offsets run from 3 to 30 pixels. Of these ten moves only the one at 30 should reach the
        // plot.
        QMouseEvent move = mouse(QEvent::MouseMove, start + QPointF(3 * i, 0));
        s.item->mouseMoveEvent(&move);
    }
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, start + QPointF(40, 0));
    s.item->mouseReleaseEvent(&release);
    // A move after the release must not join the moves before it.
    QMouseEvent after = mouse(QEvent::MouseMove, start + QPointF(100, 0));
    s.item->mouseMoveEvent(&after);
    QCOMPARE(moved.size(), 0);
    QCoreApplication::processEvents();

    // The press, the newest move before the release and the release, in that
    // order, one redraw each; the last move, not dragging, moves nothing.
    const double at[3] = {start.x(), start.x() + 30, start.x() + 40};
    QCOMPARE(moved.size(), 3);
    QCOMPARE(replots.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(moved[i][0].toInt(), int(TarnCustomPlotItem::VerticalCursor1Index));
        QCOMPARE(moved[i][1].toDouble(), plot->xAxis->pixelToCoord(at[i]));
        QCOMPARE(moved[i][2].toBool(), i < 2);
    }
}

void TstTarnCustomPlotItem::touchPath()
{
    Scene s;
    const QPoint a(150, 120), b(250, 160);
    // One finger: handed to the widget's touch handler on the spot (its slot
    // runs twice, own call and library signal), never as a mouse event.
    QTest::touchEvent(&s.window, touchDevice()).press(0, a, &s.window);
    QCOMPARE(s.plot->presses, 2);
    QCOMPARE(s.item->annotationChecks, QList<QPointF>{QPointF(a)});
    QTest::touchEvent(&s.window, touchDevice()).release(0, a, &s.window);
    QCoreApplication::processEvents();
    QCOMPARE(s.item->itemPresses, 0);
    QCOMPARE(s.plot->presses, 2);

    // Two fingers: no annotation test.
    QTest::touchEvent(&s.window, touchDevice()).press(0, a, &s.window).press(1, b, &s.window);
    QTest::touchEvent(&s.window, touchDevice())
        .move(0, a - QPoint(20, 0), &s.window)
        .move(1, b + QPoint(20, 0), &s.window);
    QTest::touchEvent(&s.window, touchDevice()).release(0, a, &s.window).release(1, b, &s.window);
    QCoreApplication::processEvents();
    QCOMPARE(s.item->annotationChecks.size(), 1);
    QCOMPARE(s.item->itemPresses, 0);
    QCOMPARE(s.plot->presses, 2);

    // A left mouse press tests the annotations at the rounded position; a right one does not.
    press(s, Qt::LeftButton, Qt::NoModifier, b);
    release(s, Qt::LeftButton, Qt::NoModifier, b);
    press(s, Qt::RightButton, Qt::NoModifier, a);
    release(s, Qt::RightButton, Qt::NoModifier, a);
    // The first entry is left from the one-finger touch and the second is the left press, so
    // neither the two-finger gesture nor the right press added one.
    QCOMPARE(s.item->annotationChecks, (QList<QPointF>{QPointF(a), QPointF(b)}));
    QCOMPARE(s.item->itemPresses, 2);
}

void TstTarnCustomPlotItem::visibilityAndZoom()
{
    TestItem item(new CountingPlot());
    item.m_ilWidth = 3;
    item.m_rlWidth = 2;
    // Before set-up this call and setData() below must be harmless and leave nothing behind: graph
    // 0 is still empty after the item is shown.
    item.zoomToLocation(50);
    item.setData({1, 2}, {3, 4});
    item.setVisible(true);
    TarnCustomPlotTouch* plot = item.plot();
    QCOMPARE(plot->graph(0)->dataCount(), 0);

    item.zoomToLocation(50);
    // Without a width argument the span comes out 8 wide here, 4 on either side of 50. With an
    // explicit 10 it is the full width, so the range is 45 to 55.
    QCOMPARE(plot->xAxis->range(), QCPRange(46, 54));
    item.zoomToLocation(50, 10);
    QCOMPARE(plot->xAxis->range(), QCPRange(45, 55));

    QSignalSpy visible(&item, &TarnCustomPlotItem::graphVisibleChanged);
    item.setGraphVisibility(2, false);
    QCOMPARE(visible.size(), 1);
    QCOMPARE(item.graphVisible(), (QVector<bool>{true, true, false, true, true}));
    // Against the state before, {true, true, false, true, true}, entries 0 and 2 change. That adds
    // two signals to the earlier one, so unchanged graphs are not signalled.
    item.setGraphVisible({false, true, true, true, true});
    QCOMPARE(item.graphVisible(), (QVector<bool>{false, true, true, true, true}));
    QCOMPARE(visible.size(), 3);
    item.setLegendVisibility(false);
    QVERIFY(!plot->legend->visible());

    item.setVisible(false);
    // Data given while the item is hidden is dropped, not kept for later: the count is still 0
    // before the next call.
    item.setData({1, 2}, {3, 4});
    QCOMPARE(plot->graph(0)->dataCount(), 0);
    item.setVisible(true);
    item.setData({1, 2}, {3, 40});
    QCOMPARE(plot->graph(0)->dataCount(), 2);
    // The axis follows the new data, 3 to 40, even though graph 0 was switched off above.
    QCOMPARE(plot->yAxis->range(), QCPRange(3, 40));
    // A range that does not fit the data, so that a rescale would be noticed. While hidden,
    // rescale() leaves it at 0 to 1; once the item is shown and graph 0 is switched on, it becomes
    // 1 to 2, the x values of the data.
    plot->xAxis->setRange(0, 1);
    item.setVisible(false);
    item.rescale();
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 1));
    item.setVisible(true);
    item.setGraphVisibility(0, true);
    item.rescale();
    QCOMPARE(plot->xAxis->range(), QCPRange(1, 2));

    // The location highlight, and markers from the event list shown by the flag.
    item.clearLocationHighlight();
    QVERIFY(!plot->locationHighlightLine());
    item.setShowEventMarkers(true);
    // No events were given to this item, so turning the flag on has nothing to mark.
    QCOMPARE(plot->numLocationMarkers(), 0);
}

void TstTarnCustomPlotItem::warnings()
{
    LogCapture log;
    // No widget at all, so the calls below must cope with a null plot.
    TestItem item(nullptr);
    item.setGraphVisible({true});
    item.setGraphVisibility(0, true);
    item.setLegendVisibility(true);
    QVERIFY(item.graphVisible().isEmpty());
    // This call, the one after it and the graphVisible() getter are absent from the expected log:
    // they do nothing without a warning.
    item.toggleLegendDetails();
    item.newPlotLabel("a", "b", 0);
    ZEF_EXPECT_LOG(
        log, {warning("void TarnCustomPlotItem::setGraphVisible(const QVector<bool>&) : ERROR Cannot set "
                      "graph visibility--plot is not initialized."),
              warning("void TarnCustomPlotItem::setGraphVisibility(int, bool) : ERROR Cannot set graph "
                      "visibility--plot is not initialized."),
              warning("void TarnCustomPlotItem::setLegendVisibility(bool) : ERROR Cannot set legend "
                      "visibility--plot is not initialized.")});

    // Without a widget the set-up makes a touch widget of its own.
    item.setVisible(true);
    QVERIFY(item.plot());
    QCOMPARE(item.plot()->numCursors(), 5);
    ZEF_EXPECT_NO_LOG(log);

    // A second set-up adds no cursor.
    item.initCustomPlot();
    QCOMPARE(item.plot()->numCursors(), 5);
    // Only the check on entry complains, as it expects 0 cursors and finds 5. The closing check
    // expects SpectralCursorIndex + 1 = 5 and is satisfied.
    ZEF_EXPECT_LOG(log, {warning("void TarnCustomPlotItem::setupCursors() : ERROR `m_plot` has an unexpected "
                                 "number of cursors : this->m_plot->numCursors() = 5 ; "
                                 "CursorIndexes::VerticalCursor1Index =  0")});

    // A widget that already holds cursors when first set up gets both warnings.
    auto* plot = new TarnCustomPlotTouch();
    plot->setupGraph(QStringList{"x"}, "t", "x", "y", TarnCustomPlot::Backend32);
    // One cursor is wrong for both checks: it is neither 0 on entry nor 5 at the end. The count
    // staying at 1 shows that set-up adds none of its own in that case.
    plot->addCursor(TarnCustomPlot::CustomPlotDescription());
    TestItem other(plot);
    other.setVisible(true);
    QCOMPARE(plot->numCursors(), 1);
    const QString head =
        "void TarnCustomPlotItem::setupCursors() : ERROR `m_plot` has an unexpected number of "
        "cursors : this->m_plot->numCursors() = 1 ; ";
    ZEF_EXPECT_LOG(log, {warning(head + "CursorIndexes::VerticalCursor1Index =  0"),
                         warning(head + "(CursorIndexes::SpectralCursorIndex + 1) =  5")});
}

// The plot is a QWidget, so the application made here has to be a QApplication. The moc file is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TstTarnCustomPlotItem)
#include "tst_tarncustomplotitem.moc"
