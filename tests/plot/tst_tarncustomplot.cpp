/*
 * Drives a QCustomPlot-based widget with Qt Test and judges it by counted replots, captured
 * warnings and images compared pixel by pixel. A test sets up a plot of its own and, where pixels
 * or replots matter, lays it out first so that coordinates convert to real pixels. Replot counters
 * are usually attached after that, so set-up work does not count. Requests from worker threads are
 * run to their end while the GUI thread is blocked, so a replot they queue stays pending until the
 * test spins the event loop. Captured log lines are used up by the expectation that checks them,
 * so a later check sees new messages alone.
 */
#include "LogCapture.h"
#include "MetaMethods.h"
#include "PlotLayout.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlot.h"
#include "TarnPaintBuffer.h"

#include <QApplication>
#include <QMetaMethod>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <functional>
#include <memory>

using zeftest::LogCapture;
using zeftest::LogLine;

namespace {

// Exposes the parts a test needs to reach.
class TestPlot : public TarnCustomPlot {
public:
    using TarnCustomPlot::_replot_locked;
    using TarnCustomPlot::_replot_request_locked;
    using TarnCustomPlot::isMouseCloseToACursor;
    // Lets a test lock the plot's own mutex, since the locked methods demand a locker that holds
    // exactly this one and refuse a locker on another mutex.
    QMutex* mutex() { return &m_mutex; }
    // Reads the flag without taking the mutex, so call it from the GUI thread once the workers
    // have been waited for.
    bool replotPending() const { return m_replotPending; }
    bool legendMaximized() const { return m_legendMaximized; }
    // Null until a set-up has gone through, which is how a refused multi-axis set-up is shown to
    // have built nothing.
    QCPTextElement* title() const { return m_title; }
    // The fills each paint buffer made so far (-1: a buffer of the library's).
    QVector<long> bufferFills() const
    {
        // The entries follow the order of mPaintBuffers, so two results can be compared index by
        // index as long as the layers keep their buffers.
        QVector<long> fills;
        for (QSharedPointer<QCPAbstractPaintBuffer> const& b : mPaintBuffers) {
            // The cast gives null for another buffer class, which becomes -1; a test can then
            // check that -1 is absent before it trusts the counts.
            auto const* own = dynamic_cast<TarnPaintBuffer const*>(b.data());
            fills.append(own ? own->fills() : -1);
        }
        return fills;
    }
};

// Counts the library's replots and the widget's completion signals.
struct ReplotCounter {
    // Rises for a redraw of the cursor layers alone as well as for a full replot, so it cannot
    // tell the two apart; DrawProbe does that.
    int library = 0;
    int complete = 0;
    // The lambdas capture this and have no context object, so the connections last as long as the
    // plot. Keep the counter where it was built, neither copied nor moved, and alive while the
    // plot can still replot.
    explicit ReplotCounter(TarnCustomPlot* plot)
    {
        QObject::connect(plot, &QCustomPlot::afterReplot, [this] { ++library; });
        QObject::connect(plot, &TarnCustomPlot::sig_replotComplete, [this] { ++complete; });
    }
    void reset() { library = complete = 0; }
};

// The mark that leads the legend name of a visible graph: graph 8 named "g8" reads as the mark, a
// space and "g8" while shown, and plain "g8" once hidden. Building it from its code point keeps it
// independent of the source file's encoding.
const QString C_Check = QString(QChar(0x2714));

// A line that counts its draws: on "main" it tells whether the graphs' layer was redrawn.
class DrawProbe : public QCPItemLine {
public:
    using QCPItemLine::QCPItemLine;
    int draws = 0;

protected:
    // Counts and then draws as usual, so the line stays part of the picture and the image
    // comparisons cover it too.
    void draw(QCPPainter* painter) override
    {
        ++draws;
        QCPItemLine::draw(painter);
    }
};

// The log expectations in these tests are all of warning severity, so just the text has to be
// given.
LogLine warning(QString text)
{
    return LogLine{QtWarningMsg, text};
}

// Runs fn on a new thread and waits for it.
void runOnWorker(std::function<void()> fn)
{
    // QThread::create leaves the thread object to the caller, so the pointer frees it. A QCOMPARE
    // that fails inside fn returns from fn and not from the test that started it.
    std::unique_ptr<QThread> t(QThread::create(std::move(fn)));
    t->start();
    // Needed before the thread object goes out of scope, as destroying a running QThread is fatal.
    // No event loop runs during the wait, so a replot queued by fn is still pending afterwards.
    t->wait();
}

// Gives g0, g1 and so on: names(3) is g0, g1, g2, and names(0) is an empty list.
QStringList names(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("g%1").arg(i);
    return list;
}

// One graph, a red cursor at 1 and, for the band tests, a green band
// on the background layer.
void setUpCursorPlot(TarnCustomPlot& plot)
{
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend32);
    zeftest::layOutPlot(plot);
    // Start 0 and step 1 put the five values at keys 0 to 4, which is just the range set on the x
    // axis next. The last argument holds back the replot.
    plot.setData(0, 0.0, 1.0, QVector<float>{10, 80, 30, 60, 20}, false);
    plot.xAxis->setRange(0, 4);
    TarnCustomPlot::CustomPlotDescription d;
    d.position = 1;
    d.pen = QPen(Qt::red, 3);
    // The first cursor added gets index 0, the index the callers use to move and hide it.
    plot.addCursor(d);
}

QCPItemRect* addBand(TarnCustomPlot& plot)
{
    // The constructor registers the item with the plot, which then owns and deletes it; the
    // returned pointer is good only while the plot lives.
    auto* band = new QCPItemRect(&plot);
    band->setLayer(QStringLiteral("background"));
    band->setPen(Qt::NoPen);
    // The brush is translucent, so a band drawn twice on a buffer that was not cleared comes out
    // darker, and an image comparison notices it.
    band->setBrush(QColor(0, 180, 0, 40));
    // The corners run from 1e4 down to -1e4, far past the visible y range, so the band fills the
    // full height. In x it covers 0.5 to 1.5, centred on the cursor at 1.
    band->topLeft->setCoords(0.5, 1e4);
    band->bottomRight->setCoords(1.5, -1e4);
    return band;
}

QMouseEvent mouseEvent(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move is not caused by a button, so Qt expects NoButton here, while the buttons argument
    // still says which ones are held during a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, pos, pos, pos, button, buttons, Qt::NoModifier);
}

void send(QWidget* w, QEvent::Type type, QPointF pos)
{
    // On a release the button is already up, so the held buttons are none; for a press or a move
    // the left button counts as held.
    QMouseEvent ev =
        mouseEvent(type, pos, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    // sendEvent delivers before it returns and does not take the event over, so a local event will
    // do and the plot's state can be checked straight afterwards.
    QCoreApplication::sendEvent(w, &ev);
}

// The text that leads a warning names the overload that does the work, not the one that was
// called. For pairs of double vectors the work is in data_set_request, so a refused setData with
// doubles logs this signature too.
const char* const C_SigDoubles = "virtual datalib::Error TarnCustomPlot::data_set_request(int, const "
                                 "QVector<double>&, const QVector<double>&, "
                                 "bool, bool)";
// For stepped data and float pairs the forwarding runs the other way: data_set_request passes on
// to setData, and the warning names setData.
const char* const C_SigStepFloat =
    "virtual datalib::Error TarnCustomPlot::setData(int, double, double, const QVector<float>&, bool)";
const char* const C_SigStepDouble =
    "virtual datalib::Error TarnCustomPlot::setData(int, double, double, const QVector<double>&, bool)";
const char* const C_SigFloats = "virtual datalib::Error TarnCustomPlot::setData(int, const QVector<float>&, "
                                "const QVector<float>&, bool, bool)";

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself but fills the rows for the slot without that ending. The tests share no plot or
// counter, so one of them can be run alone by name.
class TstTarnCustomPlot : public QObject {
    Q_OBJECT
private slots:
    void metaObjectOrder();
    void crossThreadRequestsCoalesce();
    void guiThreadRequest();
    void replotBatch_data();
    void replotBatch();
    void lockProof_data();
    void lockProof();
    void dataEntry_data();
    void dataEntry();
    void deviceValueWithEmptyHolderEmptiesGraph();
    void dataClear();
    void subclassOverrideChangesBothForms();
    void axisRescale();
    void composedBuffersAreWhatThePaintEventShows();
    void replotsLeaveNothingOfEarlierViews();
    void cursorLayersRedrawAlone_data();
    void cursorLayersRedrawAlone();
    void blankBuffersKeepTheirFill_data();
    void blankBuffersKeepTheirFill();
    void setUpAndThreadGuards();
    void legendNames_data();
    void legendNames();
    void visibility();
    void cursorGrab();
    void cursorDrag();
    void selectedAxisLineRestrictsDrag();
    void invalidCursorIndex();
    void legendAndAxisClicks();
    void unlistedGraphHidesItsAxis();
    void connectionsMadeOncePerPlot();
    void workerRequestBeforeSetUp();

private:
    // A shown plot of fixed size with both axes 0..100, laid out.
    static void layOut(TarnCustomPlot& plot) { zeftest::layOutPlot(plot); }
};

void TstTarnCustomPlot::metaObjectOrder()
{
    const QMetaObject& mo = TarnCustomPlot::staticMetaObject;
    // Each entry gives the kind, the signature and the parameter names. Signatures are in the
    // normalised form that moc stores, without a space after the commas, so they must be written
    // that way here.
    const QList<zeftest::WantMethod> want = {
        {QMetaMethod::Signal, "cursorMoved(int,double,bool)", {"cursorIndex", "position", "stillMoving"}},
        {QMetaMethod::Signal, "sig_replotComplete()", {}},
        {QMetaMethod::Signal, "graphVisibilityChanged(QVector<bool>)", {"graphVisible"}},
        {QMetaMethod::Signal, "_sig_replot_request(QCustomPlot::RefreshPriority)", {"refreshPriority"}},
        {QMetaMethod::Slot, "selectionChanged()", {}},
        {QMetaMethod::Slot, "mousePress(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseMove(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseRelease(QMouseEvent*)", {"event"}},
        {QMetaMethod::Slot, "mouseWheel(QWheelEvent*)", {"event"}},
        {QMetaMethod::Slot,
         "legendDoubleClick(QCPLegend*,QCPAbstractLegendItem*,QMouseEvent*)",
         {"legend", "item", "event"}},
        {QMetaMethod::Slot,
         "axisDoubleClick(QCPAxis*,QCPAxis::SelectablePart,QMouseEvent*)",
         {"axis", "part", "event"}},
    };
    zeftest::compareOwnMethods(mo, want);
    // A failed check inside the helper returns from the helper alone, so the test has to ask for
    // the failure and stop by itself.
    if (QTest::currentTestFailed())
        return;

    // A string-based queued connection accepts the signal under its written name.
    TestPlot plot;
    // A queued connection copies its arguments, so their type must be registered under the very
    // name written in the signal. The lookup is by text, and an unknown name gives UnknownType.
    QVERIFY(QMetaType::type("QCustomPlot::RefreshPriority") != QMetaType::UnknownType);
    QObject receiver;
    // The slot takes no arguments, which Qt allows: the surplus argument of the signal is dropped.
    // A signature that did not match would give an invalid connection, which converts to false.
    QVERIFY(QObject::connect(&plot, SIGNAL(_sig_replot_request(QCustomPlot::RefreshPriority)), &plot,
                             SLOT(selectionChanged()), Qt::QueuedConnection));
}

void TstTarnCustomPlot::crossThreadRequestsCoalesce()
{
    // Declared before the plot, so messages from building and setting it up are checked as well.
    LogCapture log;
    TestPlot plot;
    plot.setupGraph(names(4), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);

    // The GUI thread waits on the semaphore, so no queued replot can run
    // before every worker is done.
    constexpr int workers = 4;
    QSemaphore done;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 10000; ++i)
                plot.replot_request();
            // Released once per worker, so acquiring four units returns after the last of them has
            // finished its loop.
            done.release();
        }));
        threads.back()->start();
    }
    done.acquire(workers);
    // A worker may still be winding down after its release, and its QThread must have ended before
    // the vector destroys it.
    for (auto& t : threads)
        t->wait();
    // A request from a worker draws nothing itself. The first one marks a replot as pending, and
    // the others find the mark and add nothing.
    QCOMPARE(count.library, 0);
    QVERIFY(plot.replotPending());

    QTRY_COMPARE(count.complete, 1);
    // Spins the loop once more, so a second queued replot would have its chance to run and be
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(count.library, 1);
    QCOMPARE(count.complete, 1);
    QVERIFY(!plot.replotPending());
    ZEF_EXPECT_NO_LOG(log);
}

void TstTarnCustomPlot::guiThreadRequest()
{
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);

    // None pending: replotted before the call returns.
    QCOMPARE(plot.replot_request(), datalib::Error(0));
    // Checked with no event loop run in between, so the replot must have happened inside the call.
    QCOMPARE(count.library, 1);
    QCOMPARE(count.complete, 1);

    // One pending (from a worker): the request joins it and does nothing.
    runOnWorker([&] { QCOMPARE(plot.replot_request(), datalib::Error(0)); });
    QVERIFY(plot.replotPending());
    // The plain replot joins the pending one as well: it reports success, yet the count stays at 1
    // until the event loop runs.
    QCOMPARE(plot.replot(), datalib::Error(0));
    QCOMPARE(count.library, 1);
    QTRY_COMPARE(count.complete, 2);
    QCOMPARE(count.library, 2);

    // A batch holds back GUI-thread requests only: a worker's request still
    // replots from the event loop, and closing the batch adds nothing.
    plot.beginReplotBatch();
    runOnWorker([&] { plot.replot_request(); });
    QTRY_COMPARE(count.complete, 3);
    // The worker's replot has already been done and no GUI-thread request was held, so there is
    // nothing left for the closing call to draw.
    plot.endReplotBatch();
    QCOMPARE(count.library, 3);
}

void TstTarnCustomPlot::replotBatch_data()
{
    QTest::addColumn<int>("nesting");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("rescale");
    QTest::addColumn<int>("replotsAtEnd");
    // The eleven calls of this row are gathered into one replot when the batch closes, and so are
    // the two requests in the nested row.
    QTest::newRow("ten requests and a rescale") << 1 << 10 << true << 1;
    QTest::newRow("nested") << 3 << 2 << false << 1;
    // A batch in which nothing was asked for must close without a replot, even when nested.
    QTest::newRow("no request") << 2 << 0 << false << 0;
}

void TstTarnCustomPlot::replotBatch()
{
    QFETCH(int, nesting);
    QFETCH(int, requests);
    QFETCH(bool, rescale);
    QFETCH(int, replotsAtEnd);
    LogCapture log;
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);

    for (int n = 0; n < nesting; ++n)
        plot.beginReplotBatch();
    for (int i = 0; i < requests; ++i)
        QCOMPARE(plot.replot_request(), datalib::Error(0));
    if (rescale)
        plot.rescale();
    for (int n = 0; n < nesting; ++n) {
        // Checked before each closing call. With a nesting of 3 the count is still 0 at depths 3,
        // 2 and 1, so it is the outermost close that replots.
        QCOMPARE(count.library, 0);
        plot.endReplotBatch();
    }
    QCOMPARE(count.library, replotsAtEnd);
    QCOMPARE(count.complete, replotsAtEnd);
    QVERIFY(!plot.replotPending());
    // A replot queued in addition to the direct one would show up here as an extra count.
    QCoreApplication::processEvents();
    QCOMPARE(count.library, replotsAtEnd);

    // Outside a batch requests replot at once again.
    QCOMPARE(plot.replot_request(), datalib::Error(0));
    QCOMPARE(count.library, replotsAtEnd + 1);

    // Closing a batch that is not open changes nothing.
    plot.endReplotBatch();
    // The depth stays at 0 and does not go negative, so a surplus close cannot upset the balance
    // of the next batch.
    QCOMPARE(plot.replotBatchDepth(), 0);
    ZEF_EXPECT_LOG(log, {warning("void TarnCustomPlot::endReplotBatch() : ERROR no replot batch is open.")});
}

void TstTarnCustomPlot::lockProof_data()
{
    // Chooses between the two locked methods. Both must refuse a bad proof alike, but each names
    // its own signature in the warning.
    QTest::addColumn<bool>("requestForm");
    QTest::addColumn<int>("proof"); // 0 not locked, 1 another mutex, 2 valid
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("replots");
    const QString locked =
        "virtual datalib::Error TarnCustomPlot::_replot_locked(QCustomPlot::RefreshPriority, "
        "const qtlib::QMutexLockerEx&) : ERROR given `lock` appears to be invalid.";
    const QString request =
        "virtual datalib::Error TarnCustomPlot::_replot_request_locked(QCustomPlot::RefreshPriority, "
        "const qtlib::QMutexLockerEx&) : ERROR given `lock` appears to be invalid.";
    // A refused proof gives 129 and no replot, whether the right mutex is not held or a wrong one
    // is.
    QTest::newRow("replot, not locked") << false << 0 << 129u << locked << 0;
    QTest::newRow("replot, another mutex") << false << 1 << 129u << locked << 0;
    QTest::newRow("replot, valid") << false << 2 << 0u << QString() << 1;
    QTest::newRow("request, not locked") << true << 0 << 129u << request << 0;
    QTest::newRow("request, another mutex") << true << 1 << 129u << request << 0;
    QTest::newRow("request, valid") << true << 2 << 0u << QString() << 1;
}

void TstTarnCustomPlot::lockProof()
{
    QFETCH(bool, requestForm);
    QFETCH(int, proof);
    QFETCH(uint, result);
    QFETCH(QString, message);
    QFETCH(int, replots);
    TestPlot plot;
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);
    // Starts after the set-up, so the expectation covers the one call under test.
    LogCapture log;

    QMutex other;
    // The locker takes its mutex at once. Proof 1 therefore holds a real lock that has nothing to
    // do with the plot, and proof 2 holds the plot's own.
    qtlib::QMutexLockerEx lock(proof == 1 ? &other : plot.mutex());
    // Proof 0 names the right mutex but no longer holds it, so checking which mutex the locker
    // belongs to would not be enough.
    if (proof == 0)
        lock.unlock();
    // The caller takes the lock and passes the locker as evidence, so for proof 2 the plot's mutex
    // is already held when the method is entered.
    const datalib::Error got = requestForm ? plot._replot_request_locked(QCustomPlot::rpRefreshHint, lock)
                                           : plot._replot_locked(QCustomPlot::rpRefreshHint, lock);
    QCOMPARE(got, datalib::Error(result));
    QCOMPARE(count.library, replots);
    QCOMPARE(count.complete, replots);
    if (message.isEmpty())
        ZEF_EXPECT_NO_LOG(log);
    else
        ZEF_EXPECT_LOG(log, {warning(message)});
}

namespace {
// Names the overload that callEntry uses: the first five go to data_set_request, the last four to
// setData. The tables store the values as plain int.
enum EntryForm {
    DeviceValues,
    RequestDoubles,
    RequestStepFloats,
    RequestStepDoubles,
    RequestFloats,
    SetDoubles,
    SetStepFloats,
    SetStepDoubles,
    SetFloats
};

// Every entry point given three points, on a graph whose store suits the data.
datalib::Error callEntry(TarnCustomPlot& plot, int form, int graphNum, bool replot)
{
    // Each form carries the values 4, 5 and 6. Pairs put them at keys 1, 2 and 3, while stepped
    // forms start at 0 with step 1 and give keys 0, 1 and 2, so a shared check may look at the
    // values but not at the keys.
    const QVector<double> kd{1, 2, 3}, vd{4, 5, 6};
    const QVector<float> kf{1, 2, 3}, vf{4, 5, 6};
    switch (form) {
    case DeviceValues:
        return plot.data_set_request(graphNum, datalib::DeviceValue<QVector<double>>(kd),
                                     datalib::DeviceValue<QVector<double>>(vd), true, replot);
    case RequestDoubles:
        return plot.data_set_request(graphNum, kd, vd, true, replot);
    case RequestStepFloats:
        return plot.data_set_request(graphNum, 0.0, 1.0, vf, replot);
    case RequestStepDoubles:
        return plot.data_set_request(graphNum, 0.0, 1.0, vd, replot);
    case RequestFloats:
        return plot.data_set_request(graphNum, kf, vf, true, replot);
    case SetDoubles:
        return plot.setData(graphNum, kd, vd, true, replot);
    case SetStepFloats:
        return plot.setData(graphNum, 0.0, 1.0, vf, replot);
    case SetStepDoubles:
        return plot.setData(graphNum, 0.0, 1.0, vd, replot);
    // Stands for SetFloats. Using default here gives the function a return value on every path.
    default:
        return plot.setData(graphNum, kf, vf, true, replot);
    }
}
} // namespace

void TstTarnCustomPlot::dataEntry_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("signature");
    // Pairs are matched with the nonsequential backends and stepped data with the plain ones, in
    // the width of the data. The signature column repeats, since several forms end in the same
    // working overload.
    const struct {
        const char* name;
        int form;
        int backend;
        const char* signature;
    } forms[] = {
        {"device values", DeviceValues, TarnCustomPlot::Backend64Nonsequential, C_SigDoubles},
        {"request doubles", RequestDoubles, TarnCustomPlot::Backend64Nonsequential, C_SigDoubles},
        {"request step floats", RequestStepFloats, TarnCustomPlot::Backend32, C_SigStepFloat},
        {"request step doubles", RequestStepDoubles, TarnCustomPlot::Backend64, C_SigStepDouble},
        {"request floats", RequestFloats, TarnCustomPlot::Backend32Nonsequential, C_SigFloats},
        {"set doubles", SetDoubles, TarnCustomPlot::Backend64Nonsequential, C_SigDoubles},
        {"set step floats", SetStepFloats, TarnCustomPlot::Backend32, C_SigStepFloat},
        {"set step doubles", SetStepDoubles, TarnCustomPlot::Backend64, C_SigStepDouble},
        {"set floats", SetFloats, TarnCustomPlot::Backend32Nonsequential, C_SigFloats},
    };
    for (auto const& f : forms)
        QTest::newRow(f.name) << f.form << f.backend << QString(f.signature);
}

void TstTarnCustomPlot::dataEntry()
{
    QFETCH(int, form);
    QFETCH(int, backend);
    QFETCH(QString, signature);
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend(backend));
    layOut(plot);
    ReplotCounter count(&plot);
    LogCapture log;

    // With two graphs the valid numbers are 0 and 1, so -1 and 2 are the nearest invalid ones on
    // either side. A replot is asked for, but a refused call must not make one.
    for (int bad : {-1, 2}) {
        QCOMPARE(callEntry(plot, form, bad, true), datalib::Error(129));
        // Checked inside the loop, so each bad number must give its own single warning.
        ZEF_EXPECT_LOG(
            log,
            {warning(
                QStringLiteral("%1 : ERROR invalid graphNum: %2 ; graphCount = 2").arg(signature).arg(bad))});
    }
    QCOMPARE(plot.graph(0)->dataCount(), 0);
    QCOMPARE(plot.graph(1)->dataCount(), 0);
    QCOMPARE(count.library, 0);

    // Without the replot argument the data is stored but nothing is drawn; the same call with it
    // then replots once.
    QCOMPARE(callEntry(plot, form, 1, false), datalib::Error(0));
    QCOMPARE(plot.graph(1)->dataCount(), 3);
    QCOMPARE(plot.graph(0)->dataCount(), 0);
    QCOMPARE(count.library, 0);
    QCOMPARE(callEntry(plot, form, 1, true), datalib::Error(0));
    QCOMPARE(count.library, 1);
    // Index 2 is the third point, whose value is 6 in every form.
    QCOMPARE(plot.graph(1)->dataMainValue(2), 6.0);
    ZEF_EXPECT_NO_LOG(log);
}

void TstTarnCustomPlot::deviceValueWithEmptyHolderEmptiesGraph()
{
    using Holder = datalib::DeviceValue<QVector<double>>;
    TestPlot plot;
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend64Nonsequential);
    const Holder full(QVector<double>{1, 2, 3});
    // One pass leaves out the keys, the other the values. The graph is filled again at the start
    // of each pass, so the empty result must come from the call under test.
    for (bool keysEmpty : {true, false}) {
        QCOMPARE(plot.data_set_request(0, full, full, true, false), datalib::Error(0));
        QCOMPARE(plot.graph(0)->dataCount(), 3);
        // A holder without a value is not an error: the call returns 0 and empties the graph, and
        // does not keep the three earlier points.
        QCOMPARE(
            plot.data_set_request(0, keysEmpty ? Holder() : full, keysEmpty ? full : Holder(), true, false),
            datalib::Error(0));
        QCOMPARE(plot.graph(0)->dataCount(), 0);
    }
}

void TstTarnCustomPlot::dataClear()
{
    LogCapture log;
    TestPlot empty;
    // Sets the plot up without graphs. Clearing then succeeds but skips the replot that was asked
    // for, as there is nothing to clear.
    empty.initializePlot("t", "x", "y", "");
    layOut(empty);
    ReplotCounter none(&empty);
    QCOMPARE(empty.data_clear(true), datalib::Error(0));
    QCOMPARE(none.library, 0);

    TestPlot plot;
    plot.setupGraph(names(4), "t", "x", "y", TarnCustomPlot::Backend64Nonsequential);
    layOut(plot);
    ReplotCounter count(&plot);
    for (bool replot : {false, true}) {
        for (int i = 0; i < 4; ++i)
            plot.data_set_request(i, QVector<double>{1, 2}, QVector<double>{3, 4}, true, false);
        count.reset();
        QCOMPARE(plot.data_clear(replot), datalib::Error(0));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(plot.graph(i)->dataCount(), 0);
        // Four graphs are cleared with one replot between them, not one each.
        QCOMPARE(count.library, replot ? 1 : 0);
    }
    ZEF_EXPECT_NO_LOG(log);
}

void TstTarnCustomPlot::subclassOverrideChangesBothForms()
{
    // Overriding the working entry point catches the forwarding form too.
    struct Counting : TarnCustomPlot {
        // Counts the stepped float calls that reach the override, whichever of the two public
        // names was used.
        int stepFloats = 0;
        int doublePairs = 0;
        datalib::Error setData(int g, double start, double step, QVector<float> const& v, bool r) override
        {
            ++stepFloats;
            // The qualified name calls the base version directly; an unqualified call would
            // dispatch to this override again and recurse without end.
            return TarnCustomPlot::setData(g, start, step, v, r);
        }
        using TarnCustomPlot::setData;
        // Overriding one overload hides the others of the same name, so each override is paired
        // with a using declaration that brings them back.
        datalib::Error data_set_request(int g, QVector<double> const& k, QVector<double> const& v, bool s,
                                        bool r) override
        {
            ++doublePairs;
            return TarnCustomPlot::data_set_request(g, k, v, s, r);
        }
        using TarnCustomPlot::data_set_request;
    } plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend64Nonsequential);
    // Calls go through the base class, so just virtual dispatch can bring them to the overrides.
    TarnCustomPlot& base = plot;
    base.data_set_request(0, 0.0, 1.0, QVector<float>{1}, false);
    base.setData(0, 0.0, 1.0, QVector<float>{1}, false);
    // One call came through data_set_request and one through setData, and both ended in the same
    // override.
    QCOMPARE(plot.stepFloats, 2);
    base.setData(0, QVector<double>{1}, QVector<double>{1}, true, false);
    base.data_set_request(0, datalib::DeviceValue<QVector<double>>(), datalib::DeviceValue<QVector<double>>(),
                          true, false);
    base.data_clear(false);
    // One from setData, one from the pair of empty holders, and two from data_clear, which empties
    // the two graphs through this overload one by one.
    QCOMPARE(plot.doublePairs, 1 + 1 + 2);
}

void TstTarnCustomPlot::cursorLayersRedrawAlone_data()
{
    QTest::addColumn<int>("setting"); // 0 plain, 1 inside a batch, 2 viewport changed, 3 replot pending
    // True where the graphs' layer has to be drawn as well, which shows in the probe's count.
    QTest::addColumn<bool>("full");
    QTest::newRow("cursor and band move") << 0 << false;
    QTest::newRow("held by a batch") << 1 << false;
    QTest::newRow("stale buffers") << 2 << true;
    QTest::newRow("joins a pending replot") << 3 << true;
}

void TstTarnCustomPlot::cursorLayersRedrawAlone()
{
    QFETCH(int, setting);
    QFETCH(bool, full);
    TestPlot plot;
    setUpCursorPlot(plot);
    QCPItemRect* band = addBand(plot);
    auto* probe = new DrawProbe(&plot);
    probe->start->setCoords(0, 0);
    probe->end->setCoords(4, 100);
    // A full replot makes the buffers current. A redraw of the cursor layers alone builds on it.
    plot.replot();
    QImage before;
    plot.composeBuffers(before);
    ReplotCounter count(&plot);
    // Zeroed after the full replot, so the count covers just what the move causes.
    probe->draws = 0;

    if (setting == 1)
        plot.beginReplotBatch();
    // A new viewport makes the buffers stale, so redrawing a few layers is not enough and the move
    // must lead to a full replot.
    if (setting == 2)
        plot.setViewport(QRect(0, 0, 500, 300));
    // Leaves a replot pending, which the cursor move below then joins instead of drawing by
    // itself.
    if (setting == 3)
        runOnWorker([&plot] { plot.replot_request(); });
    // Band and cursor move by 2 together: the band to 2.5 to 3.5, the cursor to 3. Setting
    // coordinates draws nothing; the cursor call brings both to the screen.
    band->topLeft->setCoords(2.5, 1e4);
    band->bottomRight->setCoords(3.5, -1e4);
    plot.setCursorPosition(3, 0, true);
    if (setting == 1) {
        // A batch holds back a redraw of the cursor layers too. On closing it still redraws just
        // those layers, as the probe's count of 0 confirms.
        QCOMPARE(count.library, 0);
        plot.endReplotBatch();
    }
    if (setting == 3) {
        QCOMPARE(count.library, 0);
        QTRY_COMPARE(count.library, 1);
    }
    QCOMPARE(count.library, 1);
    QCOMPARE(count.complete, 1);
    // The replot counter reads 1 in all four rows, so this is the check that tells a partial
    // redraw from a full one.
    QCOMPARE(probe->draws, full ? 1 : 0);
    QVERIFY(!plot.replotPending());

    // What the move left equals a full replot at the same positions.
    QImage moved;
    plot.composeBuffers(moved);
    // Without this a move that drew nothing, or left the old picture, could go unnoticed. The
    // other rows are full replots, so the probe's count covers them.
    if (!full)
        QVERIFY(moved != before);
    plot.replot();
    QImage replotted;
    plot.composeBuffers(replotted);
    // The full replot draws the probe once more in each row: 1 becomes 2, and 0 becomes 1.
    QCOMPARE(probe->draws, full ? 2 : 1);
    QVERIFY(moved == replotted);
}

void TstTarnCustomPlot::blankBuffersKeepTheirFill_data()
{
    // How the band and the cursor leave the picture before the replots.
    QTest::addColumn<int>("how"); // 0 hidden, 1 full replot after hiding, 2 moved by a cursor redraw
    QTest::newRow("hidden") << 0;
    QTest::newRow("hidden, then a resize") << 1;
    QTest::newRow("shown again by a cursor redraw") << 2;
}

// Buffers: 0 before the bands (never drawn), 1 bands, 2 graphs and axes, 3 cursors.
void TstTarnCustomPlot::blankBuffersKeepTheirFill()
{
    QFETCH(int, how);
    auto composed = [](TestPlot& plot) {
        QImage image;
        plot.composeBuffers(image);
        return image;
    };
    TestPlot plot;
    setUpCursorPlot(plot);
    QCPItemRect* band = addBand(plot);
    plot.replot();
    // The indexes in the checks below rely on these four buffers, all of the widget's own class,
    // as counts from any other class would be -1.
    QCOMPARE(plot.bufferFills().size(), 4);
    QVERIFY(!plot.bufferFills().contains(-1));

    // A reference that never showed them.
    TestPlot bare;
    setUpCursorPlot(bare);
    bare.enableCursor(false, 0);
    // Both plots have to change size alike, or their pictures could not be compared at the end.
    if (how == 1) {
        // The offscreen platform remarks on fixed sizes; that is all it may say.
        zeftest::LogCapture platform;
        plot.setFixedSize(500, 300);
        bare.setFixedSize(500, 300);
        // Delivers the resize events, so both plots have their new size before they are drawn and
        // compared.
        QCoreApplication::processEvents();
        bare.replot();
        for (zeftest::LogLine const& line : platform.take())
            QCOMPARE(line.text, QStringLiteral("This plugin does not support propagateSizeHints()"));
    }
    band->setVisible(false);
    plot.enableCursor(false, 0); // replots
    // Taken after the replot that hid both items, so the differences below belong to one later
    // replot.
    QVector<long> fills = plot.bufferFills();
    QVERIFY(composed(plot) == composed(bare));

    // Nothing shown on 0, 1 and 3: their last fill stands; 2 is drawn again.
    plot.replot();
    const QVector<long> again = plot.bufferFills();
    QCOMPARE(again.at(0), fills.at(0));
    QCOMPARE(again.at(1), fills.at(1));
    // The counter of the graphs' buffer goes up by exactly one, so a single replot does not fill
    // it twice.
    QCOMPARE(again.at(2), fills.at(2) + 1);
    QCOMPARE(again.at(3), fills.at(3));
    // The buffers that were skipped must still hold a blank fill, or the band or the cursor would
    // show here.
    QVERIFY(composed(plot) == composed(bare));

    if (how == 2) {
        // Shown again: a cursor redraw draws on the kept fill, as a full replot would.
        band->setVisible(true);
        plot.enableCursor(true, 0);
        band->topLeft->setCoords(2.5, 1e4);
        band->bottomRight->setCoords(3.5, -1e4);
        plot.setCursorPosition(3, 0, true);
        // Buffers 1 and 3 hold something again, so the redraw must clear them first; the band's or
        // the cursor's earlier position would otherwise remain in this picture.
        const QImage moved = composed(plot);
        plot.replot();
        QVERIFY(moved == composed(plot));
        // Guards the equality above: two pictures that both lacked the band and the cursor would
        // be equal as well.
        QVERIFY(moved != composed(bare));
    }
}

void TstTarnCustomPlot::composedBuffersAreWhatThePaintEventShows()
{
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    plot.setData(0, 0.0, 1.0, QVector<float>{10, 80, 30, 60}, false);
    plot.xAxis->setRange(0, 3);
    // A buffered layer gets a buffer of its own: the composition draws them all.
    auto* line = new QCPItemLine(&plot);
    line->setLayer(QStringLiteral("overlay"));
    line->setPen(QPen(Qt::red, 4));
    line->start->setCoords(0, 0);
    line->end->setCoords(3, 100);
    // The composition puts together what the buffers hold, so the new line has to be drawn into
    // its buffer first.
    plot.replot();

    QImage composed;
    plot.composeBuffers(composed);
    QCOMPARE(composed.size(), plot.viewport().size());
    // Grabbing renders the widget by way of its paint event. QImage treats images of different
    // formats as unequal, so the grab is converted before the comparison.
    const QImage shown = plot.grab().toImage().convertToFormat(composed.format());
    QCOMPARE(shown.size(), composed.size());
    QVERIFY(shown == composed);

    // A background pixmap and a brush other than a plain colour are drawn as well.
    QPixmap background(20, 20);
    background.fill(Qt::green);
    // Left unscaled, the 20-pixel pixmap covers a corner and the gradient stays visible elsewhere,
    // so one picture tests both.
    plot.setBackground(background, false);
    QLinearGradient gradient(0, 0, 600, 0);
    gradient.setColorAt(0, Qt::yellow);
    gradient.setColorAt(1, Qt::cyan);
    plot.setBackground(QBrush(gradient));
    plot.replot();
    plot.composeBuffers(composed);
    QVERIFY(plot.grab().toImage().convertToFormat(composed.format()) == composed);

    // Buffers at twice the pixel density: so is the composition.
    plot.setBufferDevicePixelRatio(2);
    plot.replot();
    plot.composeBuffers(composed);
    QCOMPARE(composed.size(), plot.viewport().size() * 2);
    QCOMPARE(composed.devicePixelRatio(), 2.0);
    // The line from (0, 0) to (3, 100) passes through (1.5, 50). coordToPixel gives logical pixels
    // and the image holds two per logical pixel, hence the factor 2. The pen of 4 is 8 image
    // pixels wide, so rounding cannot miss it.
    const QPoint mid(qRound(2 * plot.xAxis->coordToPixel(1.5)), qRound(2 * plot.yAxis->coordToPixel(50)));
    QCOMPARE(QColor(composed.pixel(mid)), QColor(Qt::red));
}

// A zoom replots over the buffers of the last view: the composition shows
// the new view alone, as a plot that never showed another.
void TstTarnCustomPlot::replotsLeaveNothingOfEarlierViews()
{
    QVector<float> values(5000);
    // The sine part lies between 10 and 90 and the sawtooth adds 0 to 18, so values stay within 10
    // to 108 and fit the y range of 0 to 110 set below.
    for (int i = 0; i < values.size(); ++i)
        values[i] = float(50 + 40 * std::sin(i * 0.01) + (i % 7) * 3);
    // Goes from all 5000 keys to narrow windows of 100, 990 and 10, so each later view leaves out
    // much of what the first one drew.
    const QVector<QCPRange> views = {{0, 5000}, {1200, 1300}, {4000, 4990}, {10, 20}};
    TestPlot zoomed;
    zoomed.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(zoomed);
    zoomed.setData(0, 0.0, 1.0, values, false);
    zoomed.yAxis->setRange(0, 110);
    // Kept from view to view, so old pixels that a composition failed to overwrite would show up
    // too.
    QImage image;
    QImage fresh;
    for (QCPRange const& view : views) {
        zoomed.xAxis->setRange(view);
        zoomed.replot();
        zoomed.composeBuffers(image);
        // The reference is a new plot for each view and has no earlier picture to leave behind.
        TestPlot once;
        once.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
        layOut(once);
        once.setData(0, 0.0, 1.0, values, false);
        once.yAxis->setRange(0, 110);
        once.xAxis->setRange(view);
        once.replot();
        once.composeBuffers(fresh);
        QVERIFY2(image == fresh, qPrintable(QStringLiteral("view %1 to %2").arg(view.lower).arg(view.upper)));
    }
}

void TstTarnCustomPlot::axisRescale()
{
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend64);
    layOut(plot);
    plot.setData(0, 0.0, 1.0, QVector<double>{1, 2}, false);   // keys 0..1
    plot.setData(1, 5.0, 1.0, QVector<double>{10, 20}, false); // keys 5..6
    // Hidden without a replot and before the counter is attached, so the count starts at 0 for the
    // rescale.
    plot.graphVisibility_set(1, false, false);
    ReplotCounter count(&plot);

    // The visible graphs only, then one replot.
    plot.rescale();
    // Had the hidden graph counted, x would run from 0 to 6 and y from 1 to 20.
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 1));
    QCOMPARE(plot.yAxis->range(), QCPRange(1, 2));
    QCOMPARE(count.library, 1);

    // The left y axis over every graph on it, hidden ones included; no replot.
    plot.yRescale();
    QCOMPARE(plot.yAxis->range(), QCPRange(1, 20));
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 1));
    QCOMPARE(count.library, 1);
}

void TstTarnCustomPlot::setUpAndThreadGuards()
{
    // Spans all the blocks below. Those that expect warnings check them on the spot, and the last
    // line of the test makes sure that no others were logged.
    LogCapture log;
    // The one-name set-up: a store-backed graph with the backend applied.
    const struct {
        // Values 0, 1 and 2 each set one of the three flags. Values 3 and 7 set none, yet the
        // graph must still be created as a backend graph.
        int backend;
        bool b32, b32ns, b64;
    } backends[] = {{0, true, false, false},
                    {1, false, false, true},
                    {2, false, true, false},
                    {3, false, false, false},
                    {7, false, false, false}};
    for (auto const& b : backends) {
        TestPlot plot;
        plot.setupGraph("one", "t", "x", "y", TarnCustomPlot::Backend(b.backend));
        QCOMPARE(plot.graphCount(), 1);
        QCPBackendGraph* g = plot.backendGraph(0);
        QVERIFY(g);
        QCOMPARE(g->is32BitBackend(), b.b32);
        QCOMPARE(g->is32BitNSBackend(), b.b32ns);
        QCOMPARE(g->is64BitBackend(), b.b64);
        QCOMPARE(g->name(), C_Check + " one");
        QCOMPARE(g->keyAxis(), plot.xAxis);
        QCOMPARE(g->valueAxis(), plot.yAxis);
        // Setting up with a single name leaves the legend minimized, while the list form in the
        // next block maximizes it.
        QVERIFY(!plot.legendMaximized());
    }
    {
        TestPlot plot;
        plot.setupGraph(names(9), "t", "x", "y", TarnCustomPlot::Backend32);
        QCOMPARE(plot.graphCount(), 9);
        QCOMPARE(plot.graph(8)->pen().color(), QColor(Qt::blue));
        QCOMPARE(plot.graph(2)->pen().color(), QColor(Qt::darkGreen));
        QCOMPARE(plot.graph(8)->name(), C_Check + " g8");
        QVERIFY(plot.legendMaximized());
        QVERIFY(plot.legend->visible());
        QCOMPARE(plot.title()->text(), QStringLiteral("t"));
        QCOMPARE(plot.title()->font().pointSize(), 15);
        QCOMPARE(plot.title()->font().weight(), int(QFont::Bold));
    }
    {
        TestPlot plot;
        // The title takes a row of its own, so an unchanged row count shows that the refused
        // set-up added nothing to the layout.
        const int rows = plot.plotLayout()->rowCount();
        // Three names but two axis choices: the call is refused before anything is built, so the
        // same plot can be set up properly afterwards.
        plot.setupMultiAxisGraph(names(3), {0, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
        QCOMPARE(plot.plotLayout()->rowCount(), rows);
        QCOMPARE(plot.graphCount(), 0);
        QVERIFY(!plot.title());
        ZEF_EXPECT_LOG(log, {warning("number of graph names does not match yAxisSelections")});
        // An axis choice of 0 puts the graph on yAxis and 1 puts it on yAxis2.
        plot.setupMultiAxisGraph(names(3), {0, 1, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
        QCOMPARE(plot.plotLayout()->rowCount(), rows + 1);
        QCOMPARE(plot.graph(1)->valueAxis(), plot.yAxis2);
        QCOMPARE(plot.graph(0)->valueAxis(), plot.yAxis);
        QVERIFY(plot.yAxis2->visible());
        QCOMPARE(plot.yAxis2->label(), QStringLiteral("y2"));
    }
    {
        TestPlot plot;
        plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
        layOut(plot);
        ReplotCounter count(&plot);
        // Written by the worker and read after runOnWorker has waited for it, so the two accesses
        // cannot overlap.
        datalib::Error got = 0;
        runOnWorker([&] {
            // The lock proof is valid here, so the wrong thread is the one reason left for the
            // refusal.
            qtlib::QMutexLockerEx lock(plot.mutex());
            got = plot._replot_locked(QCustomPlot::rpRefreshHint, lock);
        });
        QCOMPARE(got, datalib::Error(129));
        const bool visible = plot.legend->visible();
        // The setter returns nothing, so the refusal shows in the unchanged legend and the
        // warning. It is not passed on to the GUI thread either: processing events below changes
        // no count.
        runOnWorker([&] { plot.legend_isVisible_set(!visible); });
        QCOMPARE(plot.legend->visible(), visible);
        QCoreApplication::processEvents();
        QCOMPARE(count.library, 0);
        ZEF_EXPECT_LOG(log,
                       {warning("virtual datalib::Error TarnCustomPlot::_replot_locked(QCustomPlot::"
                                "RefreshPriority, const qtlib::QMutexLockerEx&) ERROR May only be called "
                                "from the GUI thread."),
                        warning("void TarnCustomPlot::legend_isVisible_set(bool) ERROR May only be called "
                                "from the GUI thread.")});
        plot.legend_isVisible_set(!visible);
        QCOMPARE(plot.legend->visible(), !visible);
        QCOMPARE(count.library, 1);
    }
    ZEF_EXPECT_NO_LOG(log);
}

void TstTarnCustomPlot::legendNames_data()
{
    QTest::addColumn<bool>("multiAxis");
    QTest::addColumn<bool>("details");
    QTest::addColumn<QStringList>("want"); // graph 1 is hidden
    // Single-axis names are the mark, the name and, with details on, two spaces and the detail, as
    // in "a  da" after the mark. Multi-axis names shrink to the mark and a space, or to nothing
    // for a hidden graph, whether details are on or not.
    const QString c = C_Check + " ";
    QTest::newRow("plain") << false << false << QStringList{c + "a", "b", c + "c"};
    QTest::newRow("details") << false << true << QStringList{c + "a  da", "b  db", c + "c  dc"};
    QTest::newRow("multi-axis") << true << false << QStringList{c, "", c};
    QTest::newRow("multi-axis, details") << true << true << QStringList{c, "", c};
}

void TstTarnCustomPlot::legendNames()
{
    QFETCH(bool, multiAxis);
    QFETCH(bool, details);
    QFETCH(QStringList, want);
    TestPlot plot;
    const QStringList base{"a", "b", "c"};
    if (multiAxis)
        plot.setupMultiAxisGraph(base, {0, 1, 0}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
    else
        plot.setupGraph(base, "t", "x", "y", TarnCustomPlot::Backend32);
    // Gives the graphs the details "da", "db" and "dc", which stay out of the names until details
    // are switched on.
    for (int i = 0; i < 3; ++i)
        plot.setGraphName(i, base[i], "d" + base[i]);
    plot.graphVisibility_set(1, false, false);
    if (details)
        plot.toggleLegendDetails();
    plot.redrawGraphNames();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(plot.graph(i)->name(), want[i]);

    plot.setGraphColor("#ff0000", 1);
    QCOMPARE(plot.graph(1)->pen().color(), QColor(Qt::red));
    // Three graphs end at index 2, so 3 is the first index past them.
    plot.setGraphColor("#00ff00", 3); // no such graph: ignored
}

void TstTarnCustomPlot::visibility()
{
    LogCapture log;
    TestPlot plot;
    plot.setupGraph(names(4), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);
    QSignalSpy changed(&plot, &TarnCustomPlot::graphVisibilityChanged);

    // Hiding graph 2, then again.
    plot.graphVisibility_set(2, false, true);
    QCOMPARE(plot.graph(2)->name(), QStringLiteral("g2"));
    QVERIFY(!plot.graph(2)->visible());
    QCOMPARE(changed.size(), 1);
    // The signal carries the state of all graphs, not just the one that changed.
    QCOMPARE(changed[0][0].value<QVector<bool>>(), (QVector<bool>{true, true, false, true}));
    QCOMPARE(count.library, 1);
    // Setting a state that already holds is no change, so there is neither a signal nor a replot,
    // although a replot was asked for.
    plot.graphVisibility_set(2, false, true);
    QCOMPARE(plot.graph(2)->name(), QStringLiteral("g2"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(count.library, 1);
    ZEF_EXPECT_NO_LOG(log);

    // Out of range indexes.
    plot.graphVisibility_set(4, false, true);
    plot.graphVisibility_set(-1, false, true);
    ZEF_EXPECT_LOG(log,
                   {warning("void TarnCustomPlot::graphVisibility_set(int, bool, bool) : ERROR Request is "
                            "out of bounds: graphIndex = 4 ; graphCount = 4"),
                    warning("void TarnCustomPlot::graphVisibility_set(int, bool, bool) : ERROR Graph was "
                            "unexpectedly `nullptr`: graphIndex = -1")});

    // A vector longer than the graph list: the first four apply, one replot.
    changed.clear();
    count.reset();
    // The state before is shown, shown, hidden, shown. Graphs 0, 2 and 3 change and graph 1 does
    // not, which makes three signals but one replot. Entries 4 and 5 have no graph and are skipped
    // with a warning.
    plot.graphVisibility_set(QVector<bool>{false, true, true, false, true, false});
    QCOMPARE(plot.graphVisibility_read(), (QVector<bool>{false, true, true, false}));
    QCOMPARE(plot.graph(2)->name(), C_Check + " g2");
    QCOMPARE(plot.graph(0)->name(), QStringLiteral("g0"));
    QCOMPARE(changed.size(), 3);
    QCOMPARE(count.library, 1);
    ZEF_EXPECT_LOG(log,
                   {warning("void TarnCustomPlot::graphVisibility_set(const QVector<bool>&) : WARNING "
                            "Request is out of bounds, skipping invalid indexes : graphVisibility.size() = "
                            "6 ; graphCount() = 4 ; graphVisibility_old_size = 4")});

    // Nothing to change: nothing emitted, no replot.
    plot.graphVisibility_set(QVector<bool>{false, true});
    QCOMPARE(changed.size(), 3);
    QCOMPARE(count.library, 1);
    ZEF_EXPECT_NO_LOG(log);
}

void TstTarnCustomPlot::cursorGrab()
{
    TestPlot plot;
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    TarnCustomPlot::CustomPlotDescription d;
    d.position = 50;
    plot.addCursor(d); // 0: vertical at x 50
    // Whole pixels, as the grab test truncates the cursor's pixel.
    const double px = int(plot.xAxis->coordToPixel(50));
    const double py = plot.yAxis->coordToPixel(50);
    // The y axis starts at 0, so this is the bottom edge of the axis rectangle.
    const double yBottom = plot.yAxis->coordToPixel(0);

    // Gives the index of the grabbed cursor, -1 for a refusal that also set the index to -1, and
    // -99 for a refusal that left some other index behind. The start value of -7 makes an
    // untouched index recognisable.
    auto grab = [&](double x, double y) {
        QMouseEvent ev = mouseEvent(QEvent::MouseButtonPress, QPointF(x, y));
        int index = -7;
        const bool got = plot.isMouseCloseToACursor(&ev, index, 0);
        return got ? index : (index == -1 ? -1 : -99);
    };
    // The tolerance is 15 pixels inclusive: 15 still grabs and 16 does not, and it works on the
    // right side too.
    QCOMPARE(grab(px - 15, py), 0);
    QCOMPARE(grab(px - 16, py), -1);
    QCOMPARE(grab(px + 15, py), 0);

    // Drag width of 40 pixels widens the tolerance; 5 pixels leaves it at 15.
    const double perPixel = plot.xAxis->range().size() / plot.axisRect()->width();
    // The extra quarter pixel keeps rounding from dropping the tolerance just below 40; 41 pixels
    // away is still outside it.
    plot.setCursorDragWidth(40 * perPixel + perPixel / 4);
    QCOMPARE(grab(px - 30, py), 0);
    QCOMPARE(grab(px - 41, py), -1);
    plot.setCursorDragWidth(5 * perPixel);
    QCOMPARE(grab(px - 15, py), 0);
    QCOMPARE(grab(px - 16, py), -1);
    plot.setCursorDragWidth(0);

    // Below the axis rectangle a vertical cursor is not grabbed, a horizontal one is.
    QCOMPARE(grab(px, yBottom + 2), 0);
    QCOMPARE(grab(px, yBottom + 3), -1);
    TarnCustomPlot::CustomPlotDescription h;
    h.orientation = 1;
    h.position = 0;
    plot.addCursor(h); // 1: horizontal at y 0
    // The horizontal cursor lies at the bottom edge, 3 pixels from the mouse and well within the
    // 15. The vertical cursor 0 is refused there, so index 1 comes back.
    QCOMPARE(grab(px, yBottom + 3), 1);

    // Both close: the lower index wins; a hidden cursor is never grabbed.
    d.position = 51;
    plot.addCursor(d); // 2: vertical at x 51
    const double px2 = int(plot.xAxis->coordToPixel(51));
    // The mouse is right on cursor 2, yet cursor 0 wins because it is within tolerance and has the
    // lower index; nearness does not decide.
    QCOMPARE(grab(px2, py), 0);
    plot.enableCursor(false, 0);
    QCOMPARE(grab(px2, py), 2);
    QCOMPARE(grab(px2 - 15, py), 2);
    plot.enableCursor(false, 2);
    QCOMPARE(grab(px, py), -1);

    // With no cursors the index is left alone.
    TestPlot bare;
    layOut(bare);
    QMouseEvent ev = mouseEvent(QEvent::MouseButtonPress, QPointF(px, py));
    int index = 5;
    QVERIFY(!bare.isMouseCloseToACursor(&ev, index, 0));
    QCOMPARE(index, 5);

    TarnCustomPlot::CustomPlotDescription got;
    plot.getCursor(got, 1);
    QCOMPARE(got.orientation, 1);
    // No name was given to this cursor, so it carries the default of the description.
    QCOMPARE(got.name, QStringLiteral("Cursor"));
    // Hidden cursors still count: 0 and 2 are disabled at this point, and the indexes stay as they
    // were.
    QCOMPARE(plot.numCursors(), 3);
}

void TstTarnCustomPlot::cursorDrag()
{
    TestPlot plot;
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    TarnCustomPlot::CustomPlotDescription d;
    d.position = 50;
    plot.addCursor(d);
    const double xRange = plot.xAxis->range().size();
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);
    // Three pixels beside the cursor, within the tolerance of 15, so the press starts a drag.
    const QPointF start(plot.xAxis->coordToPixel(50) + 3, plot.yAxis->coordToPixel(50));

    // Sent as real events, so the way from the library's mouse handling to the plot's slots is
    // tested along with the drag.
    send(&plot, QEvent::MouseButtonPress, start);
    QVERIFY(plot.m_cursorDragging);
    for (int i = 1; i <= 3; ++i)
        send(&plot, QEvent::MouseMove, start + QPointF(10 * i, 5));
    send(&plot, QEvent::MouseButtonRelease, start + QPointF(40, 5));
    QVERIFY(!plot.m_cursorDragging);

    // Three moves and the release give one signal each. The release is the one that reports the
    // end of the movement, with its last argument false.
    QCOMPARE(moved.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(moved[i][0].toInt(), 0);
        QCOMPARE(moved[i][2].toBool(), i < 3);
    }
    // The cursor lands at the mouse itself, without keeping the 3 pixels between press and cursor.
    // The slot works with whole pixels, so the expected position is rounded before conversion.
    const double end = plot.xAxis->pixelToCoord(qRound(start.x() + 40));
    QCOMPARE(moved[3][1].toDouble(), end);
    TarnCustomPlot::CustomPlotDescription got;
    plot.getCursor(got, 0);
    QCOMPARE(got.position, end);
    // The axes stayed put while the cursor moved.
    QCOMPARE(plot.xAxis->range().size(), xRange);
    QCOMPARE(plot.xAxis->range().lower, 0.0);
}

void TstTarnCustomPlot::selectedAxisLineRestrictsDrag()
{
    TestPlot plot;
    plot.setupMultiAxisGraph(names(2), {0, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
    layOut(plot);
    TarnCustomPlot::CustomPlotDescription d;
    d.position = 50;
    plot.addCursor(d);
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);
    const QPointF onCursor(plot.xAxis->coordToPixel(50), plot.yAxis->coordToPixel(50));
    QCPAxisRect* rect = plot.axisRect();

    // The selected axis, the direction left for dragging and zooming, and the y axis expected to
    // take part.
    struct Case {
        QCPAxis* selected;
        Qt::Orientations orientation;
        QCPAxis* vertical;
    };
    for (Case c : {Case{plot.xAxis, Qt::Horizontal, plot.yAxis}, Case{plot.yAxis, Qt::Vertical, plot.yAxis},
                   Case{plot.yAxis2, Qt::Vertical, plot.yAxis2}}) {
        // Clears the axis of the previous pass, so one axis line is selected at a time.
        plot.deselectAll();
        c.selected->setSelectedParts(QCPAxis::spAxis);
        QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, onCursor);
        plot.mousePress(&press);
        // The press is right on the cursor, but a selected axis line takes precedence and no
        // cursor drag starts.
        QVERIFY(!plot.m_cursorDragging);
        QCOMPARE(rect->rangeDrag(), c.orientation);
        // The x axis stays assigned even in the vertical cases; it is the orientation that keeps
        // it from moving.
        QCOMPARE(rect->rangeDragAxes(Qt::Horizontal), QList<QCPAxis*>{plot.xAxis});
        QCOMPARE(rect->rangeDragAxes(Qt::Vertical), QList<QCPAxis*>{c.vertical});
        // An angle of 120 is one notch of a common mouse wheel.
        QWheelEvent wheel(onCursor, onCursor, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        plot.mouseWheel(&wheel);
        QCOMPARE(rect->rangeZoom(), c.orientation);
        QCOMPARE(rect->rangeZoomAxes(Qt::Vertical), QList<QCPAxis*>{c.vertical});
        QMouseEvent move = mouseEvent(QEvent::MouseMove, onCursor + QPointF(20, 0));
        plot.mouseMove(&move);
    }
    // The move events of all three passes were over or near the cursor, and none of them may have
    // moved it.
    QCOMPARE(moved.size(), 0);

    // Nothing selected, away from the cursor: everything drags and zooms.
    plot.deselectAll();
    QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, onCursor + QPointF(100, 0));
    plot.mousePress(&press);
    QCOMPARE(rect->rangeDrag(), Qt::Horizontal | Qt::Vertical);
    QCOMPARE(rect->rangeDragAxes(Qt::Vertical), (QList<QCPAxis*>{plot.yAxis, plot.yAxis2}));
    // On the cursor: range dragging is off while the cursor moves.
    QMouseEvent onIt = mouseEvent(QEvent::MouseButtonPress, onCursor);
    plot.mousePress(&onIt);
    QVERIFY(plot.m_cursorDragging);
    QCOMPARE(rect->rangeDrag(), Qt::Orientations());
}

void TstTarnCustomPlot::invalidCursorIndex()
{
    LogCapture log;
    TestPlot plot;
    plot.setupGraph(names(1), "t", "x", "y", TarnCustomPlot::Backend32);
    TarnCustomPlot::CustomPlotDescription d;
    d.position = 5;
    plot.addCursor(d);
    QSignalSpy moved(&plot, &TarnCustomPlot::cursorMoved);
    // There is one cursor, so 0 is the single valid index and these are its neighbours.
    for (int bad : {-1, 1}) {
        plot.setCursorPosition(7, bad, true);
        plot.enableCursor(false, bad);
        TarnCustomPlot::CustomPlotDescription got;
        // A marker that shows whether a refused getCursor writes to the description it was given.
        got.name = "untouched";
        plot.getCursor(got, bad);
        QCOMPARE(got.name, QStringLiteral("untouched"));
    }
    QCOMPARE(moved.size(), 0);
    const LogLine w = warning("invalid cursor index");
    // Two bad indexes with three calls each make six warnings of the same text.
    ZEF_EXPECT_LOG(log, {w, w, w, w, w, w});

    plot.setCursorPosition(7, 0, false);
    // A position set by code is reported just like a drag, with the last argument passed on as
    // stillMoving.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0][2].toBool(), false);
    QCOMPARE(plot.itemCount(), 1);
    auto* line = qobject_cast<QCPItemLine*>(plot.item(0));
    // A vertical cursor is a line at one x whose ends lie far beyond any practical y range, so it
    // crosses the plot at every zoom without being adjusted.
    QCOMPARE(line->start->coords(), QPointF(7, -1e250));
    QCOMPARE(line->end->coords(), QPointF(7, 1e250));
    ZEF_EXPECT_NO_LOG(log);
}

// With several y axes, a selection change shows only the axes of the visible
// graphs the legend lists.
void TstTarnCustomPlot::unlistedGraphHidesItsAxis()
{
    TarnCustomPlot plot;
    plot.setupMultiAxisGraph(QStringList{"a", "b"}, {0, 1}, "t", "x", "y", "y2", TarnCustomPlot::Backend32);
    zeftest::showPlot(plot);
    // The graph itself stays visible and keeps its data; leaving the legend is enough to hide
    // yAxis2, which no other graph uses.
    plot.graph(1)->removeFromLegend();
    plot.selectionChanged();
    QVERIFY(plot.yAxis->visible());
    QVERIFY(!plot.yAxis2->visible());
}

void TstTarnCustomPlot::legendAndAxisClicks()
{
    TestPlot plot;
    plot.setupMultiAxisGraph(QStringList{"a", "b", "c"}, {0, 1, 1}, "t", "x", "y", "y2",
                             TarnCustomPlot::Backend32);
    layOut(plot);
    QSignalSpy visibility(&plot, &TarnCustomPlot::graphVisibilityChanged);

    // A user click on the legend entry of a graph (the library selects it, then reports the change).
    auto clickLegend = [&](int graphIndex) {
        // The entry's rectangle comes from the layout, so the plot must have been laid out before
        // a click can be aimed at it.
        const QPointF at = plot.legend->itemWithPlottable(plot.graph(graphIndex))->outerRect().center();
        send(&plot, QEvent::MouseButtonPress, at);
        send(&plot, QEvent::MouseButtonRelease, at);
    };
    clickLegend(1);
    QCOMPARE(plot.graph(1)->name(), QStringLiteral("b"));
    QVERIFY(!plot.graph(1)->visible());
    // The slot takes the selection back after toggling, so the next click on the same entry counts
    // as a change again.
    QVERIFY(!plot.legend->itemWithPlottable(plot.graph(1))->selected());
    // Graph c is still shown on yAxis2, so the axis stays until the click on c hides that graph
    // too.
    QVERIFY(plot.yAxis2->visible());
    clickLegend(2);
    QVERIFY(!plot.graph(2)->visible());
    QVERIFY(!plot.yAxis2->visible());
    QVERIFY(plot.yAxis->visible());
    clickLegend(2);
    QCOMPARE(plot.graph(2)->name(), C_Check + " c");
    QVERIFY(plot.graph(2)->visible());
    QVERIFY(plot.yAxis2->visible());
    // Toggling by the legend does not emit graphVisibilityChanged, unlike graphVisibility_set.
    QCOMPARE(visibility.size(), 0);

    // Minimized legend: no entries, and a selection change toggles nothing.
    emit plot.QCustomPlot::legendDoubleClick(plot.legend, nullptr, nullptr);
    QVERIFY(!plot.legendMaximized());
    QCOMPARE(plot.legend->itemCount(), 0);
    emit plot.selectionChangedByUser();
    QVERIFY(!plot.graph(1)->visible());
    QVERIFY(plot.graph(2)->visible());
    emit plot.QCustomPlot::legendDoubleClick(plot.legend, nullptr, nullptr);
    QVERIFY(plot.legendMaximized());
    // Maximizing lists all three graphs again, the hidden b included.
    QCOMPARE(plot.legend->itemCount(), 3);

    // Any part of an x axis selects every part of both x axes; a y axis only its own.
    const QCPAxis::SelectableParts all = QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel;
    // Parts selected from code do not count as a user action, so the signal is emitted by hand
    // below.
    plot.xAxis->setSelectedParts(QCPAxis::spTickLabels);
    plot.yAxis2->setSelectedParts(QCPAxis::spAxisLabel);
    emit plot.selectionChangedByUser();
    QCOMPARE(plot.xAxis->selectedParts(), all);
    QCOMPARE(plot.xAxis2->selectedParts(), all);
    QCOMPARE(plot.yAxis2->selectedParts(), all);
    QCOMPARE(plot.yAxis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));

    // Axis double click: the axis fits the visible graphs on it.
    plot.data_set_request(0, QVector<double>{10, 20}, QVector<double>{1, 2}, true, false);
    plot.xAxis->setRange(0, 1000);
    emit plot.QCustomPlot::axisDoubleClick(plot.xAxis, QCPAxis::spAxis, nullptr);
    QCOMPARE(plot.xAxis->range().lower, 10.0);
    QCOMPARE(plot.xAxis->range().upper, 20.0);
}

void TstTarnCustomPlot::connectionsMadeOncePerPlot()
{
    // Set up twice: every slot still runs once per event.
    TestPlot plot;
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    ReplotCounter count(&plot);
    QVERIFY(plot.legendMaximized());
    // With the slot connected twice, one double click would toggle the legend twice and leave it
    // maximized.
    emit plot.QCustomPlot::legendDoubleClick(plot.legend, nullptr, nullptr);
    QVERIFY(!plot.legendMaximized());
    QCOMPARE(count.library, 1);

    // Tests the queued connection in the same way: a duplicate would replot twice for one request
    // and raise the library count to 3.
    runOnWorker([&] { plot.replot_request(); });
    QTRY_COMPARE(count.complete, 2);
    QCoreApplication::processEvents();
    QCOMPARE(count.library, 2);
}

// A worker's request before the plot is set up still replots, and leaves no
// pending flag that would swallow every later request.
void TstTarnCustomPlot::workerRequestBeforeSetUp()
{
    TestPlot plot;
    ReplotCounter count(&plot);
    // No set-up has run yet, so whatever carries a worker's request to the GUI thread must already
    // exist after construction.
    runOnWorker([&] { plot.replot_request(); });
    QTRY_COMPARE(count.complete, 1);
    QVERIFY(!plot.replotPending());

    plot.setupGraph(names(2), "t", "x", "y", TarnCustomPlot::Backend32);
    layOut(plot);
    // Set-up and layout may have replotted on their own account, so counting starts anew.
    count.reset();
    // If the pending flag were still set, this request would join a replot that never comes, and
    // the count would stay at 0.
    QCOMPARE(plot.replot_request(), datalib::Error(0));
    QCOMPARE(count.library, 1);
    QCOMPARE(count.complete, 1);
}

// Provides a main function with a QApplication, which widgets need. The moc include that follows
// is required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TstTarnCustomPlot)
#include "tst_tarncustomplot.moc"
