// The plot page of the real main window in process, against the fake
// controller: measuring, the status line, continuous measuring with Stop,
// the legends (copy, clear, colours, summaries, hiding) and the number of
// replots a frame costs. Controls are driven with real mouse events.

#include "AppTestSupport.h"
#include "CustomPlotItem.h"
#include "Dictionary.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "MainWindowScene.h"
#include "MismatchZEFInterface.h"
#include "SceneItem.h"
#include "StartUp.h"
#include "StringCodes.h"
#include "ZEFCustomPlot.h"
#include "ZEFUIPlotModel.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRemoteObjectHost>
#include <QtTest>

#include <memory>

namespace {

// The spiked frame, its vectors cut short (an invalid frame) if asked.
zeftest::SyntheticFrame spikedFrame(uint32_t seed, bool cutShort = false)
{
    // The qualified name matters: an unqualified call here would find this function itself and
    // recurse.
    zeftest::SyntheticFrame frame = zeftest::spikedFrame(seed);
    if (cutShort) {
        // Only the S vector is halved, by integer division, so its length no longer agrees with
        // the rest of the frame, which is left as it was built. The copy has to be put back with
        // setSData to take effect.
        FloatVector s = frame.spData.sData();
        s.resize(s.size() / 2);
        frame.spData.setSData(s);
    }
    return frame;
}

// Compares by the sum of the three channel differences, with alpha ignored. Ten off in each
// channel gives 30 and is near; fourteen off in each gives 42 and is not. The margin lets slightly
// blended pixels of a drawn line count.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

// QtTest runs each private slot as a test, apart from the set-up and clean-up hooks and the _data
// slots. Every test loads a window of its own through loadScene, so no test may count on traces,
// ticked boxes or colours left by an earlier one. QObject has to stay the first base, as moc
// requires.
class tst_PlotPage : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    // Called by QtTest once before the first test, while init and cleanup surround every test
    // function and every data row.
    void initTestCase();
    void init();
    void cleanup();

    void measureShowsTrace();
    void statusLine();
    void statusOnSignatureMismatch();
    void continuousMeasuring();
    void legendColours();
    void summaryPopups();
    void hidingLegends();
    // Paired with gasCellBox by the _data suffix alone; renaming one without the other leaves the
    // test without its rows.
    void gasCellBox_data();
    void gasCellBox();
    void replots_data();
    void replots();
    void hoverLighting();
    void legendsLeaveAxesAndControlsFree();
    void longNamesLeaveEveryButtonInReach_data();
    void longNamesLeaveEveryButtonInReach();
    void disabledToolBarLooksDisabled();

private:
    // Never returns null: a missing name ends the whole run, so callers use the result unchecked.
    QObject* find(const QString& name) const;
    // For objects that a scene may lack; returns null where find would abort.
    QObject* findOrNull(const QString& name) const;
    // Null when the object exists but is not a visual item, so dialogs and popups are reached with
    // find instead.
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(find(name)); }
    // The QVERIFY family returns only from the function it stands in. When a helper such as this
    // one fails, the test that called it carries on unless it asks QTest::currentTestFailed().
    void loadScene(const QStringList& arguments = {});
    void connectController();
    void settle();
    void click(const QString& name);
    void measureOnce(uint32_t seed);
    // One measurement, then copies of it into the three other slots.
    void fillEverySlot();
    void sendFrame(uint32_t seed, bool cutShort = false);
    // The number of calls of that method the fake controller has recorded. Tests compare it with
    // an earlier count or with the number of calls they have caused themselves.
    int countOf(const QString& method) const { return zeftest::countOf(*m_controller, method); }
    // Expected texts are looked up by code rather than written out, so a change of wording does
    // not break the tests.
    QString text(int code) const { return m_dictionary.getString(code); }
    // Read afresh at each call, which is what lets the QTRY macros poll it.
    QString statusText() const { return find("statusText")->property("text").toString(); }
    QObject* model() const { return find("zefId"); }
    // False for a slot beyond the list, and also when the property cannot be read as a list of
    // bools.
    bool hasData(int slot) const
    {
        return model()->property("traceHasData").value<QVector<bool>>().value(slot);
    }
    // The primary colour of a slot as the model's text, such as "#123456"; an empty string beyond
    // the end of the list.
    QString traceColor(int slot) const { return model()->property("traceColors").toStringList().value(slot); }
    CustomPlotItem* plotItem(const char* name) const { return qobject_cast<CustomPlotItem*>(find(name)); }

    Dictionary m_dictionary;
};

void tst_PlotPage::initTestCase()
{
    setUpSuite();
    // Comes before any window is loaded, since the first loadWindow call happens inside a test.
    ZEFUIPlotModel::install();
}

void tst_PlotPage::init()
{
    // A failure here makes QtTest skip the test function and go on to the next one.
    QVERIFY(startTest());
}

void tst_PlotPage::cleanup()
{
    // Runs after failed tests too, so it must cope with a test that stopped halfway.
    endTest();
}

// Repeated items belong to their parent item only as visual children, so
// both trees are searched.
QObject* tst_PlotPage::find(const QString& name) const
{
    QObject* object = findOrNull(name);
    // Aborting at once names the missing object, where a null pointer would crash later in some
    // caller.
    if (!object)
        qFatal("no object %s in the scene", qPrintable(name));
    return object;
}

QObject* tst_PlotPage::findOrNull(const QString& name) const
{
    // The queue is served from the front, so the search goes level by level and, when several
    // objects share a name, the one nearest the window is found.
    QList<QObject*> pending{m_window};
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        QObject* object = pending.takeFirst();
        // An item is often both an object child and a visual child of the same parent and is then
        // queued twice. Skipping it here keeps its subtree from being searched again.
        if (seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == name)
            return object;
        // Both kinds of children are queued for the same object: the object tree holds non-visual
        // things such as dialogs and models, the visual tree the items made by repeaters.
        pending += object->children();
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                pending += child;
    }
    return nullptr;
}

void tst_PlotPage::loadScene(const QStringList& arguments)
{
    // The arguments take effect only at loading, so a test that needs other switches has to load
    // its own window.
    QVERIFY(loadWindow(arguments));
    // A fixed size, so every control of the page is on the screen.
    m_window->setVisibility(QWindow::Windowed);
    // summaryPopups moves and clicks at fixed points, (5, 790) and (700, 20), which rely on this
    // size.
    m_window->resize(1280, 800);
    // Until the window is exposed it draws no frames, and settle would wait for one in vain.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_PlotPage::connectController()
{
    QVERIFY(zeftest::connectMainWindow(m_window, *m_controller, true, true));
    // The connection is made through the event loop, so its effects are polled for rather than
    // checked at once.
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QTRY_VERIFY(item("measureButton")->isVisible());
    // Visible is not enough: click checks only visibility, and a click on a disabled button would
    // be lost without a message.
    QTRY_VERIFY(item("measureButton")->isEnabled());
}

// Positioners lay out on the next polish: a control just shown may still
// stand where another one is until a frame has been drawn.
void tst_PlotPage::settle()
{
    // Returns after one new frame has been shown, by which time pending layout has been carried
    // out.
    QVERIFY(zeftest::waitForFrameSwap(m_window));
}

void tst_PlotPage::click(const QString& name)
{
    // Has to come before the centre is worked out, or the click may land where the control stood
    // before the layout.
    settle();
    QQuickItem* target = item(name);
    QVERIFY2(target && target->isVisible(), qPrintable(name));
    // Mouse events are given in window coordinates, so the item's own centre is mapped through all
    // its parents first. Whatever lies on top at that point receives the click, as it would for a
    // user.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void tst_PlotPage::sendFrame(uint32_t seed, bool cutShort)
{
    const zeftest::SyntheticFrame frame = spikedFrame(seed, cutShort);
    // Returns without waiting for the window: the frame reaches the model through the remote
    // connection. Callers have to poll for the result.
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                         frame.ofdrData);
}

// Measure, answered by one frame; back when the model is ready again.
void tst_PlotPage::measureOnce(uint32_t seed)
{
    // Counting from the present value lets a test call this any number of times.
    const int before = countOf(QStringLiteral("slot_measure"));
    click(QStringLiteral("measureButton"));
    // The request must have arrived before the frame is sent, so that the frame answers this
    // measurement.
    QTRY_COMPARE(countOf(QStringLiteral("slot_measure")), before + 1);
    // The model stops being ready as soon as it has asked, which makes the wait for ready below
    // prove that the frame was handled.
    QVERIFY(!model()->property("systemReady").toBool());
    sendFrame(seed);
    // Handling a frame may take longer than the five seconds QTRY_VERIFY allows by default.
    QTRY_VERIFY_WITH_TIMEOUT(model()->property("systemReady").toBool(), 20000);
}

void tst_PlotPage::fillEverySlot()
{
    // Slot 0 is the one that measurements fill; the copies all start from it.
    measureOnce(1);
    for (int slot = 1; slot <= 3; ++slot) {
        click(QStringLiteral("legendCopyButton0"));
        // Copy takes the first free slot, so each copy must have landed before the next click: the
        // three clicks then fill slots 1, 2 and 3 in that order.
        QTRY_VERIFY(hasData(slot));
    }
}

void tst_PlotPage::measureShowsTrace()
{
    loadScene();
    connectController();
    // The state before any measurement: the row of slot 0 is there, but it shows the no-value text
    // and no glyph.
    QCOMPARE(item("legendClearButton0")->isEnabled(), false);
    QCOMPARE(item("legendTraceName0")->property("text").toString(), text(StringCodes::NOVALUE));
    QVERIFY(!item("legendTraceIcon0")->isVisible());

    measureOnce(1);
    const FakeCommand measure = zeftest::lastOf(*m_controller, QStringLiteral("slot_measure"));
    QCOMPARE(measure.method, QStringLiteral("slot_measure"));
    // False asks for a single measurement; continuousMeasuring expects true in the same place.
    QCOMPARE(measure.arguments.value(0).toBool(), false);
    QVERIFY(hasData(0));

    // Legend row 0: the slot's name, the measurement glyph, no Clear.
    const QString name = model()->property("traceNameList").toStringList().value(0);
    QVERIFY(!name.isEmpty());
    QCOMPARE(item("legendTraceName0")->property("text").toString(), name);
    QVERIFY(item("legendTraceIcon0")->isVisible());
    QVERIFY(item("legendTraceIcon0")->property("image").toString().endsWith("measurement.png"));
    QVERIFY(item("legendCopyButton0")->isEnabled());
    // Slot 0 cannot be cleared from the legend even when it holds a trace, which is why the test
    // empties it through the model further down.
    QVERIFY(!item("legendClearButton0")->isEnabled());
    QVERIFY(item("legendGraphCheckBox0")->property("checked").toBool());

    // The plot area shows the trace in its colour.
    QQuickItem* plot = item("mainPlotItem");
    // Mapped to scene coordinates, the ones in which the grabbed image is scanned below.
    const QRectF area = plot->mapRectToScene(QRectF(0, 0, plot->width(), plot->height()));
    // The legend's swatch and glyph have the colour too: left out.
    QQuickItem* legend = item("plotLegendBox");
    const QRect legendArea = legend->mapRectToScene(QRectF(0, 0, legend->width(), legend->height())).toRect();
    const QColor colour(traceColor(0));
    // The lambda is called within the macro's expression, so every retry grabs a new picture of
    // the window until the trace has been drawn.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage image = m_window->grabWindow();
            // Cut to the image, so that pixelColor is never asked for a point outside it.
            const QRect plotArea = area.toRect() & image.rect();
            int hits = 0;
            for (int y = plotArea.top(); y <= plotArea.bottom(); ++y)
                for (int x = plotArea.left(); x <= plotArea.right(); ++x)
                    hits += !legendArea.contains(x, y) && near(image.pixelColor(x, y), colour) ? 1 : 0;
            // A few pixels of a similar colour could come from text or edges; a trace across the
            // plot gives far more than a hundred.
            return hits > 100;
        }(),
        10000);

    // Copy fills the first free slot: copy glyph, Clear enabled.
    click(QStringLiteral("legendCopyButton0"));
    QTRY_VERIFY(hasData(1));
    QVERIFY(item("legendTraceIcon1")->isVisible());
    QVERIFY(item("legendTraceIcon1")->property("image").toString().endsWith("copy.png"));
    QTRY_VERIFY(item("legendClearButton1")->isEnabled());
    QVERIFY(!item("legendClearButton0")->isEnabled());

    // Events ticked; clearing the last trace unticks the box and hides the table.
    click(QStringLiteral("eventsCheckBox"));
    QTRY_VERIFY(model()->property("showEvents").toBool());
    QVERIFY(item("eventsCheckBox")->property("checked").toBool());
    // With slot 0 empty and slot 1 still filled, the events box has to stay enabled: it depends on
    // there being a trace at all, not on the measured one.
    QVERIFY(QMetaObject::invokeMethod(model(), "clearOfdrData", Q_ARG(int, 0)));
    QTRY_VERIFY(!hasData(0));
    QVERIFY(item("eventsCheckBox")->isEnabled());
    click(QStringLiteral("legendClearButton1"));
    QTRY_VERIFY(!hasData(1));
    // Now no slot has data. Disabling the box alone would leave the table on display, so the tick
    // and the model's showEvents have to go as well.
    QTRY_VERIFY(!item("eventsCheckBox")->isEnabled());
    QVERIFY(!item("eventsCheckBox")->property("checked").toBool());
    QVERIFY(!model()->property("showEvents").toBool());
    QVERIFY(!item("legendTraceIcon1")->isVisible());
}

void tst_PlotPage::statusLine()
{
    loadScene();
    QCOMPARE(statusText(), text(StringCodes::Disconnected));
    QObject* monitor = find("connectionMonitorId");
    // Short times let a silent controller be declared lost within a fraction of a second rather
    // than after the normal limit.
    monitor->setProperty("watchdogInterval_ms", 20);
    monitor->setProperty("heartbeatLimit_ms", 200);
    connectController();
    FakeZEFInterface* instrument = m_controller->instrument();
    QTRY_COMPARE(statusText(), text(StringCodes::Ready));

    instrument->setServerStatus(StringCodes::Measuring);
    QTRY_COMPARE(statusText(), text(StringCodes::Measuring));

    // The percentage is taken when the status arrives, not later.
    instrument->setInitPercentComplete(10);
    // Sent after the percentage, so the text is built with 10.
    instrument->setServerStatus(StringCodes::InitializingSystem);
    QTRY_COMPARE(statusText(), text(StringCodes::InitializingSystem).arg(10));
    instrument->setInitPercentComplete(50);
    // Waits until the 50 has reached the window; without this the next line could pass merely
    // because the new value was still on its way.
    QTRY_COMPARE(find("zefIntfId")->property("initPercentComplete").toInt(), 50);
    QCOMPARE(statusText(), text(StringCodes::InitializingSystem).arg(10));

    // The error code goes ahead of the status for the same reason as the percentage: the text is
    // put together when the status comes in.
    instrument->setDaqErrorCode(QStringLiteral("0x17"));
    instrument->setServerStatus(StringCodes::DaqFailure);
    QTRY_COMPARE(statusText(), text(StringCodes::DaqFailure).arg(QStringLiteral("0x17")));

    // Ready follows the calibration, and a calibration change alone applies
    // the ready rule.
    instrument->setIsCalibrated({{"20", false}});
    // The server status is still DaqFailure here, yet the calibration change alone replaces the
    // failure text.
    QTRY_COMPARE(statusText(), text(StringCodes::CalibrationRequired));
    instrument->setServerStatus(StringCodes::Ready);
    // Polls the replica, not the text, since the text is expected to stay the same. Once Ready has
    // arrived, the unchanged text shows that a missing calibration outranks it.
    QTRY_COMPARE(find("zefIntfId")->property("serverStatus").toInt(), int(StringCodes::Ready));
    QCOMPARE(statusText(), text(StringCodes::CalibrationRequired));
    instrument->setIsCalibrated({{"20", true}});
    QTRY_COMPARE(statusText(), text(StringCodes::Ready));

    // A declared loss, then a heartbeat: the controller's status is shown
    // again although the replica never left Valid.
    instrument->setServerStatus(StringCodes::Aligning);
    QTRY_COMPARE(statusText(), text(StringCodes::Aligning));
    m_controller->connection()->startHeartbeats(50, 100000);
    // At least one heartbeat must have been noticed before they stop, so that the loss comes from
    // silence after a beat.
    QTRY_VERIFY(monitor->property("lastHeartbeatTimeLocal").toDouble() > 0);
    m_controller->connection()->stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->property("connectionLost").toBool(), 5000);
    QCOMPARE(statusText(), text(StringCodes::Disconnected));
    m_controller->connection()->startHeartbeats(50, 100000);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // No status was sent in between: Aligning is the value the replica had kept, shown again by
    // the return of the heartbeat.
    QCOMPARE(statusText(), text(StringCodes::Aligning));
    m_controller->connection()->stopHeartbeats();
    // Without the higher limit, the silence that starts on the line above would soon count as a
    // loss, and the disconnection below would no longer prove that the dropped link was noticed.
    monitor->setProperty("heartbeatLimit_ms", 1000000);

    // The controller goes away.
    m_controller->dropLink();
    QTRY_VERIFY(!m_window->property("serverConnected").toBool());
    QCOMPARE(statusText(), text(StringCodes::Disconnected));
    QTRY_VERIFY(!item("measureButton")->isVisible());
}

void tst_PlotPage::statusOnSignatureMismatch()
{
    // Set up before the scene loads, so messages from loading are judged too.
    zeftest::LogCapture capture;
    loadScene();
    // Port 0 lets the system choose a free port; hostUrl then gives the address really in use.
    QRemoteObjectHost host(QUrl(QStringLiteral("tcp://127.0.0.1:0")));
    MismatchZEFInterface other;
    QVERIFY(host.enableRemoting(&other));
    // The window's own node is pointed at the other host directly, as connectController would join
    // it to the fake controller and wait for a measure button that must not appear here.
    QVERIFY(QMetaObject::invokeMethod(find("remoteNodeId"), "connectToNode", Q_ARG(QUrl, host.hostUrl())));
    QTRY_COMPARE(statusText(), text(StringCodes::SystemError));
    QVERIFY(!item("measureButton")->isVisible());
    // Only the information lines and the library's own mismatch warnings.
    for (const zeftest::LogLine& line : capture.take())
        QVERIFY2(line.type == QtInfoMsg || line.text.contains(QLatin1String("Signature mismatch")),
                 qPrintable(line.text));
}

void tst_PlotPage::continuousMeasuring()
{
    loadScene();
    connectController();
    // Gives slot 0 a trace to keep and accounts for the first slot_measure call; the next click
    // therefore makes the count 2.
    measureOnce(1);
    FakeZEFInterface* instrument = m_controller->instrument();

    click(QStringLiteral("continuousCheckBox"));
    QVERIFY(item("continuousCheckBox")->property("checked").toBool());
    click(QStringLiteral("measureButton"));
    QTRY_COMPARE(countOf(QStringLiteral("slot_measure")), 2);
    QCOMPARE(zeftest::lastOf(*m_controller, QStringLiteral("slot_measure")).arguments.value(0).toBool(),
             true);

    // The fake does not enter this state by itself on a measure request; the test plays the
    // controller's part.
    instrument->setMeasuringContinuous(true);
    QTRY_VERIFY(item("stopButton")->isVisible());
    QVERIFY(!item("measureButton")->isVisible());
    QVERIFY(model()->property("measuringContinuous").toBool());
    QVERIFY(!item("continuousCheckBox")->isEnabled());
    QVERIFY(!item("toolBarId")->isEnabled());
    // The whole legend grids are disabled, so no trace can be copied, cleared or recoloured while
    // frames keep coming. The row itself stays visible.
    QVERIFY(!item("plotLegendGrid")->isEnabled());
    QVERIFY(!item("spectralLegendGrid")->isEnabled());
    QVERIFY(item("legendTraceIcon0")->isVisible());
    QCOMPARE(item("stopButton")->property("text").toString(), text(StringCodes::Stop));

    // Only invalid frames arrive: the model is ready again and Stop usable.
    QVERIFY(!model()->property("systemReady").toBool());
    // Stop waits for the first frame: the request has been sent but nothing has answered it yet.
    QVERIFY(!item("stopButton")->isEnabled());
    // The frame's S vector has half its length. It still has to free the model, or a run of bad
    // frames could never be stopped, and it must leave the trace from seed 1 in slot 0.
    sendFrame(2, true);
    QTRY_VERIFY(model()->property("systemReady").toBool());
    QTRY_VERIFY(item("stopButton")->isEnabled());
    QVERIFY(hasData(0));

    // A double click sends one stop; the button says it is stopping.
    settle();
    QQuickItem* stop = item("stopButton");
    // Kept for the later click as well, which goes straight to this point because the button is
    // disabled by then.
    const QPoint centre = stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint();
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_COMPARE(countOf(QStringLiteral("slot_stopMeasuring")), 1);
    QVERIFY(model()->property("measurementStopping").toBool());
    QCOMPARE(stop->property("text").toString(), text(StringCodes::Stopping) + "...");
    QVERIFY(!stop->isEnabled());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    // A second stop request would have reached the controller before the round trip finished, so
    // the unchanged count below means that none was sent.
    QVERIFY(zeftest::instrumentRoundTrip(m_window));
    QCOMPARE(countOf(QStringLiteral("slot_stopMeasuring")), 1);

    // The controller ends it: one more single measurement is asked for.
    const int measures = countOf(QStringLiteral("slot_measure"));
    instrument->setMeasuringContinuous(false);
    // The extra request comes from the window itself, with no click, and asks for a single
    // measurement although the continuous box was ticked when the run began.
    QTRY_COMPARE(countOf(QStringLiteral("slot_measure")), measures + 1);
    QCOMPARE(zeftest::lastOf(*m_controller, QStringLiteral("slot_measure")).arguments.value(0).toBool(),
             false);
    QVERIFY(!model()->property("measurementStopping").toBool());
    QVERIFY(!model()->property("measuringContinuous").toBool());
    QTRY_VERIFY(item("measureButton")->isVisible());
    QVERIFY(!item("stopButton")->isVisible());
    QVERIFY(item("toolBarId")->isEnabled());
    QVERIFY(item("plotLegendGrid")->isEnabled());
    QVERIFY(!item("continuousCheckBox")->property("checked").toBool());
}

void tst_PlotPage::legendColours()
{
    loadScene();
    connectController();
    measureOnce(1);
    click(QStringLiteral("spectralPlotCheckBox"));
    QTRY_VERIFY(item("spectralPlotItem")->isVisible());
    QTRY_VERIFY(item("spectralColorSwatch0")->isVisible());
    CustomPlotItem* delay = plotItem("mainPlotItem");
    CustomPlotItem* spectral = plotItem("spectralPlotItem");
    // The plot's graphs are read by index below, so they have to exist first.
    QTRY_VERIFY(spectral->isInitialized());

    struct Case {
        const char* swatch;
        const char* dialog;
        QColor colour;
    };
    // One case for each legend, both on slot 0. The colours differ, so the second pass cannot
    // succeed on what the first one left behind.
    const Case cases[] = {{"legendColorSwatch0", "plotLegendColorDialog", QColor(0x12, 0x34, 0x56)},
                          {"spectralColorSwatch0", "spectralLegendColorDialog", QColor(0xab, 0xcd, 0xef)}};
    for (const Case& c : cases) {
        click(QString::fromLatin1(c.swatch));
        QObject* dialog = find(QString::fromLatin1(c.dialog));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(!dialog->property("showAlphaChannel").toBool());
        // The dialog opens on the present colour; in the second pass that is the #123456 chosen in
        // the first.
        QCOMPARE(dialog->property("color").value<QColor>(), QColor(traceColor(0)));
        dialog->setProperty("color", c.colour);
        // Accepting is what applies the colour; setting the property only changes the dialog's
        // choice.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        const QString hex = c.colour.name();
        // Only the model is polled. The swatches and the pens are then compared at once, so they
        // must follow the model without delay, whichever legend the colour was chosen in.
        QTRY_COMPARE(traceColor(0), hex);
        QCOMPARE(item("legendColorSwatch0")->property("fill").value<QColor>(), c.colour);
        QCOMPARE(item("spectralColorSwatch0")->property("fill").value<QColor>(), c.colour);
        QCOMPARE(delay->plot()->graph(0)->pen().color(), c.colour);
        QCOMPARE(spectral->plot()->graph(0)->pen().color(), c.colour);
    }

    // The group-delay colour: the spectral secondary graph only.
    const QColor primary(traceColor(0));
    // Graph 4 carries slot 0's group delay in the spectral plot. The delay plot's graph of the
    // same number is noted here to show later that it has not changed.
    const QColor delayBefore = delay->plot()->graph(4)->pen().color();
    click(QStringLiteral("spectralSecondarySwatch0"));
    // The same dialog as for the primary colour: the swatch that opened it decides which of the
    // two colours is set.
    QObject* dialog = find(QStringLiteral("spectralLegendColorDialog"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    const QColor secondary(0x20, 0x80, 0x40);
    dialog->setProperty("color", secondary);
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_COMPARE(model()->property("secondaryTraceColors").toStringList().value(0), secondary.name());
    QCOMPARE(spectral->plot()->graph(4)->pen().color(), secondary);
    QCOMPARE(spectral->plot()->graph(0)->pen().color(), primary);
    QCOMPARE(delay->plot()->graph(0)->pen().color(), primary);
    QCOMPARE(delay->plot()->graph(4)->pen().color(), delayBefore);
    QCOMPARE(traceColor(0), primary.name());
}

void tst_PlotPage::summaryPopups()
{
    loadScene();
    connectController();
    fillEverySlot();
    // The helper's failed check does not end this test, and without four traces the hovering below
    // would only add misleading failures.
    if (QTest::currentTestFailed())
        return;
    QObject* legend = find(QStringLiteral("plotLegend"));
    // Moves the pointer to the button's centre without pressing, after a frame so that the
    // position is final.
    const auto hover = [this](const char* name) {
        settle();
        QQuickItem* button = item(QString::fromLatin1(name));
        QTest::mouseMove(m_window,
                         button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    };
    hover("legendSettingsButton1");
    QTRY_VERIFY(find("legendSummaryPopup1")->property("opened").toBool());
    QCOMPARE(legend->property("currentSettingsToolTip").value<QObject*>(), find("legendSummaryPopup1"));
    QCOMPARE(find("legendSummaryName1")->property("text").toString(),
             model()->property("traceNameList").toStringList().value(1));
    QCOMPARE(find("legendSummaryType1")->property("text").toString(), text(StringCodes::Reflection));
    // The bottom left corner of the window, away from the button. The summary has to stay open
    // when the pointer leaves.
    QTest::mouseMove(m_window, QPoint(5, 790));
    settle();
    QVERIFY(find("legendSummaryPopup1")->property("opened").toBool());
    hover("legendSettingsButton3");
    QTRY_VERIFY(find("legendSummaryPopup3")->property("opened").toBool());
    // Only one summary is shown at a time: opening slot 3's closes slot 1's, and the legend's
    // current one changes with it.
    QTRY_VERIFY(!find("legendSummaryPopup1")->property("visible").toBool());
    QCOMPARE(legend->property("currentSettingsToolTip").value<QObject*>(), find("legendSummaryPopup3"));

    // A click on the gear opens that slot's settings dialog.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(700, 20));
    // The click elsewhere has to close the summary first, so that the next click reaches the gear
    // and not an open popup.
    QTRY_VERIFY(!find("legendSummaryPopup3")->property("visible").toBool());
    click(QStringLiteral("legendSettingsButton3"));
    QObject* settings = find(QStringLiteral("traceSettingsDialog3"));
    QTRY_VERIFY(settings->property("visible").toBool());
    QCOMPARE(settings->property("traceIndex").toInt(), 3);
    QVERIFY(QMetaObject::invokeMethod(settings, "close"));
}

void tst_PlotPage::hidingLegends()
{
    loadScene();
    // Needs no controller: the legends can be hidden and shown while disconnected and without
    // traces. The item names are built from the prefix, so both legends must use the same endings.
    for (const QString& prefix : {QStringLiteral("plotLegend"), QStringLiteral("spectralLegend")}) {
        if (prefix == QLatin1String("spectralLegend")) {
            // The second legend belongs to the spectral plot, which is hidden at the start.
            click(QStringLiteral("spectralPlotCheckBox"));
            QTRY_VERIFY(item("spectralPlotItem")->isVisible());
        }
        QQuickItem* box = item(prefix + "Box");
        QVERIFY(box->isVisible());
        QVERIFY(!item(prefix + "ShowButton")->isVisible());
        click(prefix + "HideButton");
        QTRY_VERIFY(!box->isVisible());
        // Exactly one of the two arrows is visible at any of these checks, so the user can always
        // get the legend back.
        QVERIFY(!item(prefix + "HideButton")->isVisible());
        click(prefix + "ShowButton");
        QTRY_VERIFY(box->isVisible());
        QVERIFY(item(prefix + "HideButton")->isVisible());
        QVERIFY(!item(prefix + "ShowButton")->isVisible());
    }
    // Hiding the spectral plot again.
    click(QStringLiteral("spectralPlotCheckBox"));
    QTRY_VERIFY(!item("spectralPlotItem")->isVisible());
    QVERIFY(!model()->property("displaySpectralPlot").toBool());
}

void tst_PlotPage::gasCellBox_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("without the switch") << QStringList() << false;
    QTest::newRow("with the switch") << QStringList{"--show-gas-cell-lines"} << true;
}

void tst_PlotPage::gasCellBox()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    // Each row loads a fresh window with its own arguments.
    loadScene(arguments);
    click(QStringLiteral("spectralPlotCheckBox"));
    QTRY_VERIFY(item("spectralPlotItem")->isVisible());
    QQuickItem* box = item("showGasCellLinesCheckBox");
    // The box exists in both rows, as a missing one would end the run in find; the switch decides
    // only whether it is visible.
    QCOMPARE(box->isVisible(), shown);
    if (!shown)
        return;
    QVERIFY(!box->property("checked").toBool());
    click(QStringLiteral("showGasCellLinesCheckBox"));
    // Reads the plot item rather than the box, so the tick is shown to have reached the drawing
    // side.
    QTRY_VERIFY(plotItem("spectralPlotItem")->showGasCellLines());
}

void tst_PlotPage::replots_data()
{
    QTest::addColumn<bool>("spectralShown");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("tableShown");
    QTest::newRow("delay plot only") << false << false << false;
    QTest::newRow("both plots") << true << false << false;
    QTest::newRow("both plots, continuous") << true << true << false;
    QTest::newRow("delay plot, events table shown") << false << false << true;
    QTest::newRow("delay plot, events table shown, continuous") << false << true << true;
}

// Every frame carries a new time stamp and so gives slot 0 a new name.
void tst_PlotPage::replots()
{
    QFETCH(bool, spectralShown);
    QFETCH(bool, continuous);
    QFETCH(bool, tableShown);
    loadScene();
    // Asked with findOrNull because find would abort the run instead of letting the row be
    // skipped.
    if (tableShown && !findOrNull(QStringLiteral("eventTraceCombo")))
        QSKIP("the events table of this scene does not follow the trace names");
    connectController();
    if (spectralShown) {
        click(QStringLiteral("spectralPlotCheckBox"));
        QTRY_VERIFY(item("spectralPlotItem")->isVisible());
    }
    // Comes before the table is opened, since the events box is enabled only while some slot has
    // data.
    measureOnce(1);
    if (tableShown) {
        click(QStringLiteral("eventsCheckBox"));
        QTRY_VERIFY(model()->property("showEvents").toBool());
    }
    if (continuous) {
        // The state is set without a measure request, so the frames below arrive in continuous
        // mode with no click needed.
        m_controller->instrument()->setMeasuringContinuous(true);
        QTRY_VERIFY(model()->property("measuringContinuous").toBool());
    }
    // Lets the replots caused by the set-up finish before counting starts.
    settle();

    // The table's deferred re-emission after a new name is the one extra
    // replot, skipped while measuring continuously.
    const int expected = tableShown && !continuous ? 2 : 1;
    QSignalSpy delayReplots(plotItem("mainPlotItem")->plot(), &QCustomPlot::afterReplot);
    // The spectral plot exists even while hidden, and must then not be redrawn at all.
    QSignalSpy spectralReplots(plotItem("spectralPlotItem")->plot(), &QCustomPlot::afterReplot);
    // Two frames with different seeds show that the cost stays the same from frame to frame.
    for (uint32_t seed = 2; seed <= 3; ++seed) {
        delayReplots.clear();
        spectralReplots.clear();
        if (continuous) {
            // The measure button is hidden while measuring continuously, so measureOnce could not
            // click it.
            sendFrame(seed);
        } else {
            measureOnce(seed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(delayReplots.count(), expected, 20000);
        // The wait above ends as soon as the count is reached. One more frame gives a surplus
        // replot the chance to show up before the exact comparison.
        settle();
        QCOMPARE(delayReplots.count(), expected);
        QCOMPARE(spectralReplots.count(), spectralShown ? 1 : 0);
    }
}

// Tests defined below this line still run: moc lists the slots from the class declaration. The moc
// file has to be included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_PlotPage)
#include "tst_plotpage.moc"

// Every icon button of the page rests dimmed and lights up under the mouse;
// the rescale buttons rest dimmer than the others.
void tst_PlotPage::hoverLighting()
{
    loadScene();
    connectController();
    measureOnce(1);
    // The copy in slot 1 gives the test a Clear button that is enabled; slot 0's stays disabled.
    click(QStringLiteral("legendCopyButton0"));
    QTRY_VERIFY(hasData(1));
    click(QStringLiteral("spectralPlotCheckBox"));
    QTRY_VERIFY(item("spectralPlotItem")->isVisible());
    QTRY_VERIFY(item("spectralLegendHideButton")->isVisible());

    const struct {
        const char* name;
        double rest;
    } buttons[] = {{"toolBarMenuButton", 0.8},
                   {"toolBarHelpButton", 0.8},
                   {"toolBarConnectionButton", 0.8},
                   {"plotLegendHideButton", 0.8},
                   {"legendCopyButton0", 0.8},
                   {"legendClearButton1", 0.8},
                   {"spectralLegendHideButton", 0.8},
                   {"mainRescaleButton", 0.7},
                   {"spectralRescaleButton", 0.7},
                   // Last: hovering it opens the trace's summary over the page.
                   {"legendSettingsButton0", 0.8}};
    // The status line: no control under it.
    const QPoint away = item("statusText")->mapToScene(QPointF(1, 1)).toPoint();
    // Every button is tested from rest to lit and back to rest. The pointer is moved away first,
    // since the previous button or a click may have left it over a control.
    for (const auto& b : buttons) {
        const QString name = QString::fromLatin1(b.name);
        settle();
        QQuickItem* button = item(name);
        QVERIFY2(button->isVisible() && button->isEnabled(), b.name);
        QTest::mouseMove(m_window, away);
        QTRY_VERIFY2(!button->property("hovered").toBool(), b.name);
        // Compared as soon as hovered has changed, with no retry, so the opacity has to switch at
        // once; a gradual fade would fail here.
        QCOMPARE(button->opacity(), b.rest);
        QTest::mouseMove(m_window,
                         button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY2(button->property("hovered").toBool(), b.name);
        QVERIFY2(qFuzzyCompare(button->opacity(), 1.0), b.name);
        QTest::mouseMove(m_window, away);
        QTRY_VERIFY2(!button->property("hovered").toBool(), b.name);
        QVERIFY2(qFuzzyCompare(button->opacity(), b.rest), b.name);
    }
}

// Each legend, its hide arrow included, stays inside its plot's axis rect
// (off every tick label) and clear of the page's other controls, with four
// traces listed.
void tst_PlotPage::legendsLeaveAxesAndControlsFree()
{
    loadScene();
    connectController();
    fillEverySlot();
    if (QTest::currentTestFailed())
        return;
    click(QStringLiteral("spectralPlotCheckBox"));
    QTRY_VERIFY(item("spectralPlotItem")->isVisible());
    // The axis rect read below has its final size only once the plot is initialised and laid out.
    QTRY_VERIFY(plotItem("spectralPlotItem")->isInitialized());
    // Two frames, so that layout which depends on sizes set in the first is finished before
    // anything is measured.
    settle();
    settle();

    const auto sceneRect = [this](const char* name) {
        QQuickItem* it = item(QString::fromLatin1(name));
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    };
    const struct {
        const char* plot;
        const char* box;
        const char* arrow;
    } legends[] = {{"mainPlotItem", "plotLegendBox", "plotLegendHideButton"},
                   {"spectralPlotItem", "spectralLegendBox", "spectralLegendHideButton"}};
    const char* const controls[] = {"mainCursorControls",    "spectralCursorControls", "mainRescaleButton",
                                    "spectralRescaleButton", "plotLegendBox",          "spectralLegendBox"};
    for (const auto& legend : legends) {
        CustomPlotItem* plot = plotItem(legend.plot);
        // The axis rect is in the plot's own coordinates and the legends are in scene coordinates;
        // mapping it makes the two comparable.
        const QRectF axisRect = plot->mapRectToScene(QRectF(plot->plot()->axisRect()->rect()));
        const QRectF box = sceneRect(legend.box);
        const QRectF arrow = sceneRect(legend.arrow);
        QVERIFY2(axisRect.contains(box),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the axis rect %6,%7 %8x%9")
                                .arg(legend.box)
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(axisRect.x())
                                .arg(axisRect.y())
                                .arg(axisRect.width())
                                .arg(axisRect.height())));
        for (const char* control : controls) {
            // The list holds both legend boxes. Each is left out only against itself, so the two
            // are still tested against each other.
            if (qstrcmp(control, legend.box) == 0)
                continue;
            const QRectF other = sceneRect(control);
            QVERIFY2(!other.intersects(box),
                     qPrintable(QStringLiteral("%1 covers %2").arg(legend.box, control)));
            QVERIFY2(!other.intersects(arrow),
                     qPrintable(QStringLiteral("%1 covers %2").arg(control, legend.arrow)));
        }
    }
    // Sized to what it shows: the box is as wide as its widest row.
    for (const char* grid : {"plotLegendGrid", "spectralLegendGrid"}) {
        QQuickItem* rows = item(QString::fromLatin1(grid));
        // The parent adds no width of its own, so hiding or shortening rows must narrow the box.
        QCOMPARE(rows->parentItem()->width(), rows->width());
    }
}

void tst_PlotPage::longNamesLeaveEveryButtonInReach_data()
{
    QTest::addColumn<int>("cursorType");
    // The number is used as the index in the cursor type combo box.
    QTest::newRow("single cursor") << 1;
    QTest::newRow("vertical cursors") << 2;
}

// Reopened traces are named after their files, whose names may be long and
// may carry bidirectional controls.
void tst_PlotPage::longNamesLeaveEveryButtonInReach()
{
    QFETCH(int, cursorType);
    loadScene();
    connectController();
    fillEverySlot();
    if (QTest::currentTestFailed())
        return;
    // Each name is 100 characters long: two for the number and dash, 93 times n and five for the
    // ending. The leading number keeps the four apart.
    QStringList names;
    for (int slot = 0; slot < 4; ++slot)
        names << QStringLiteral("%1-").arg(slot + 1) + QString(93, QLatin1Char('n')) +
                     QStringLiteral(".ofdr");
    // Replaces the dash with the right-to-left override, so the length stays 100. Drawn as it is,
    // it would reverse the order of what follows.
    names[3].replace(1, 1, QChar(0x202E));
    QCOMPARE(names[3].size(), 100);
    // Written straight into the model, so no file has to be opened.
    model()->setProperty("traceNameList", names);
    QObject* combo = find(QStringLiteral("delayCursorTypeCombo"));
    combo->setProperty("currentIndex", cursorType);
    // Setting currentIndex from code does not emit activated, which a combo box sends only for a
    // user's choice, so the signal is raised by hand.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, cursorType));
    settle();
    settle();

    const auto sceneRect = [this](const QString& name) {
        QQuickItem* it = item(name);
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    };
    const auto where = [](const QString& name, QRectF r) {
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    const QRectF window(0, 0, m_window->width(), m_window->height());
    const QRectF plot = sceneRect(QStringLiteral("mainPlotItem"));
    const QRectF readouts = sceneRect(QStringLiteral("delayCursorReadoutArea"));
    // A read-out area without size would make the check of its place meaningless.
    QVERIFY(readouts.width() > 0 && readouts.height() > 0);
    QVERIFY2(plot.contains(readouts), qPrintable(where(QStringLiteral("read-out"), readouts)));
    // The hide arrow and five controls for each of the four slots make 21 names.
    QStringList buttons{QStringLiteral("plotLegendHideButton")};
    for (int slot = 0; slot < 4; ++slot) {
        for (const char* name : {"legendGraphCheckBox", "legendColorSwatch", "legendCopyButton",
                                 "legendClearButton", "legendSettingsButton"})
            buttons << QString::fromLatin1(name) + QString::number(slot);
    }
    for (const QString& name : buttons) {
        const QRectF button = sceneRect(name);
        // A row widened by its long name would push its last buttons past the window's edge, out
        // of the user's reach.
        QVERIFY2(window.contains(button), qPrintable(where(name, button)));
        QVERIFY2(!button.intersects(sceneRect(QStringLiteral("mainCursorControls"))),
                 qPrintable(where(name, button)));
    }
    // Shown as controller texts are: without the control, whole in the tool tip.
    QQuickItem* shown = item(QStringLiteral("legendTraceName3"));
    // Only the control character is gone, so 99 characters remain. The text property holds them
    // all; the shortening happens in the drawing.
    QCOMPARE(shown->property("text").toString(), QString(names[3]).remove(QChar(0x202E)));
    // Confirms that the name really was too long for its place, so the checks above have tested
    // the crowded case.
    QVERIFY(shown->property("truncated").toBool());
}

// While measuring continuously the tool bar's buttons are disabled: their
// white drawings dim, the menu button's too.
void tst_PlotPage::disabledToolBarLooksDisabled()
{
    loadScene();
    connectController();
    // Returns the highest grey value, 0 to 255, found in the button's rectangle of a fresh window
    // picture. The drawings are white, so this follows how strongly they are drawn whatever the
    // background's shade below them.
    const auto brightest = [this](const char* name) {
        settle();
        QQuickItem* button = item(QString::fromLatin1(name));
        const QRect rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toRect();
        const QImage image = m_window->grabWindow().copy(rect);
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = qMax(most, qGray(image.pixel(x, y)));
        return most;
    };
    // Away from every button, so none is lit.
    QTest::mouseMove(m_window, item("statusText")->mapToScene(QPointF(1, 1)).toPoint());
    const char* const buttons[] = {"toolBarMenuButton", "toolBarHelpButton"};
    // Measured before the state changes, so each button is compared with its own enabled look and
    // not with a fixed value.
    QList<int> enabled;
    for (const char* name : buttons)
        enabled << brightest(name);

    m_controller->instrument()->setMeasuringContinuous(true);
    // Waits for the state to arrive; brightest then draws another frame before it takes its
    // picture.
    QTRY_VERIFY(!item("toolBarMenuButton")->isEnabled());
    for (int i = 0; i < 2; ++i) {
        const int disabled = brightest(buttons[i]);
        // The limit is two thirds in integer arithmetic: an enabled value of 255 gives 170, so the
        // disabled drawing may reach 169 at most.
        QVERIFY2(disabled < enabled.at(i) * 2 / 3, qPrintable(QStringLiteral("%1: %2 enabled, %3 disabled")
                                                                  .arg(buttons[i])
                                                                  .arg(enabled.at(i))
                                                                  .arg(disabled)));
    }
}
