// The UI model wired to both real plot items in a window: what connectPlot
// hands each item, a frame reaching the graphs with one replot per plot, a
// display-unit change on the delay item, and the spectral assignments.

#include "AppTestSupport.h"
#include "CustomPlotItem.h"
#include "GlDriverPin.h"
#include "QCPBackendGraph.h"
#include "QCPDataContainer32NS.h"
#include "SignalRecorder.h"
#include "SmallMeasurementFile.h"
#include "StringCodes.h"
#include "UnitConversion.h"
#include "ZEFUI.h"
#include "ZEFUIPlotModel.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using SpectralType = SpectralTraceTypeEnums::E_SpectralTraceType;

namespace {

// The scene: a window whose context names the UI model "zefId", with the
// delay item and the spectral item shown and wired.
struct Scene {
    // Members are destroyed in reverse order: the two items first, then the window and the
    // context, and the model and engine last. The context refers to the model by pointer, so the
    // model has to outlive it.
    QQmlEngine engine;
    ZEFUI ui;
    QQmlContext context{engine.rootContext()};
    QQuickWindow window;
    // These pointers own the items. setParentItem sets only the visual parent, so the window does
    // not delete them.
    std::unique_ptr<CustomPlotItem> delay;
    std::unique_ptr<CustomPlotItem> spectral;

    Scene()
    {
        // Done before the items are made, so that the name is already there when makeItem gives
        // them this context.
        context.setContextProperty("zefId", &ui);
        window.resize(800, 600);
        delay = makeItem(TarnCustomPlotItem::TimeDomain);
        spectral = makeItem(TarnCustomPlotItem::SpectralDomain);
    }
    std::unique_ptr<CustomPlotItem> makeItem(TarnCustomPlotItem::PlotDomain domain)
    {
        auto item = std::make_unique<CustomPlotItem>();
        // An item created in C++ has no QML context of its own; without this one it could not look
        // up "zefId".
        QQmlEngine::setContextForObject(item.get(), &context);
        item->setDomain(domain);
        item->setParentItem(window.contentItem());
        // An item without an area would have nothing to draw, so it gets a real size.
        item->setSize(QSizeF(400, 300));
        item->setVisible(true);
        return item;
    }
    // Kept out of the constructor so that a test can wire the items one at a time and watch what
    // each connection does.
    void connect()
    {
        ui.connectPlot(delay.get());
        ui.connectPlot(spectral.get());
    }
};

} // namespace

// Runs the model against real plot items. Each test builds its own Scene, connects the items, and
// usually feeds slot 0 a small synthetic frame through processFrame. It then compares the model's
// signals with what the plots hold: graphs, axis types, units and cursor positions. Spies are
// created after the setup where only the later step should count.
class tst_ZefuiPlot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The scene renders: Mesa's one-time blocks stay named to exit.
        zeftest::pinGlDriver();
        zeftest::registerSignalArgumentTypes();
        // Installed once here, before any Scene connects a plot.
        ZEFUIPlotModel::install();
    }
    void connectPlotBringsTheDelayItemUpToDate();
    void frameReachesBothPlotsWithOneReplotEach();
    void displayUnitRelabelsTheDelayItem();
    void spectralAxes_data();
    void spectralAxes();
    void displaySwitchRecomputesEveryActiveSlot();
    void spectralCursorAtItsLocationChangesNothing();
    void openCopyAndUnitsPlaceTheCursors_data();
    void openCopyAndUnitsPlaceTheCursors();
    void spectralItemGoneFirst();
};

void tst_ZefuiPlot::connectPlotBringsTheDelayItemUpToDate()
{
    Scene scene;
    // These five signals carry the display units and cursor widths. They are watched because
    // connecting the delay item has to send the current values again, even though none has
    // changed.
    QSignalSpy units(&scene.ui, &ZEFUI::sig_displayUnitsChanged);
    QSignalSpy plotUnits(&scene.ui, &ZEFUI::sig_displayPlotUnitsChanged);
    QSignalSpy rl(&scene.ui, &ZEFUI::sig_rlWidthChanged);
    QSignalSpy il(&scene.ui, &ZEFUI::sig_ilWidthChanged);
    QSignalSpy spectralWidth(&scene.ui, &ZEFUI::sig_spectralCursorWidthChanged);
    const QList<QSignalSpy*> five{&units, &plotUnits, &rl, &il, &spectralWidth};

    // The spectral item goes first to show that it triggers none of the five signals; with the
    // delay item already connected the counts would no longer tell.
    scene.ui.connectPlot(scene.spectral.get());
    for (QSignalSpy* spy : five)
        QCOMPARE(spy->count(), 0);
    QVERIFY(!scene.spectral->plot()->legendSelectAllowed());
    QCOMPARE(scene.spectral->xLabel(), QStringLiteral("Wavelength"));
    QCOMPARE(scene.spectral->xUnits(), QStringLiteral("nm"));

    scene.ui.connectPlot(scene.delay.get());
    // Exactly one emission each: none would leave the delay item without its values, and a second
    // would mean repeated work.
    for (QSignalSpy* spy : five)
        QCOMPARE(spy->count(), 1);
    QCOMPARE(plotUnits.at(0).at(0).toString(), QStringLiteral("m"));
    QVERIFY(scene.delay->plot()->legendSelectAllowed());
    QCOMPARE(scene.delay->xLabel(), QStringLiteral("Length"));
    QCOMPARE(scene.delay->yLabel(), QStringLiteral("Amplitude"));
    QCOMPARE(scene.delay->yUnits(), QStringLiteral("dB"));
}

void tst_ZefuiPlot::frameReachesBothPlotsWithOneReplotEach()
{
    Scene scene;
    scene.connect();
    scene.ui.setDisplaySpectralPlot(true);
    // Loss is shown by default, so switching on the group delay gives slot 0 both spectral curves.
    scene.ui.setSpectralShowGroupDelay(0, true);
    // Created after the setup, so replots caused by connecting and switching are not counted.
    QSignalSpy delayReplots(scene.delay->plot(), &TarnCustomPlot::sig_replotComplete);
    QSignalSpy spectralReplots(scene.spectral->plot(), &TarnCustomPlot::sig_replotComplete);
    const zeftest::SyntheticFrame frame = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    scene.ui.processFrame(0, frame.spData, frame.settings, frame.ofdrData);

    // Checked without running the event loop, so both replots have to be complete when
    // processFrame returns.
    QCOMPARE(delayReplots.count(), 1);
    QCOMPARE(spectralReplots.count(), 1);
    // The delay trace in the 32-bit formula store, the loss of slot 0 in the
    // library's container, its group delay in the non-sequential store.
    const QCPBackendGraph* trace = scene.delay->plot()->backendGraph(0);
    QVERIFY(trace->is32BitBackend());
    // The graph has to hold as many points as the item reports for channel 0, so none are lost on
    // the way.
    QCOMPARE(trace->dataCount(), scene.delay->channelData(0).size());
    QVERIFY(trace->dataCount() > 0);
    const QCPBackendGraph* loss = scene.spectral->plot()->backendGraph(0);
    // None of the three special stores is in use, which leaves the library's own container, read
    // through data() in the next line.
    QVERIFY(!loss->is32BitBackend() && !loss->is32BitNSBackend() && !loss->is64BitBackend());
    QVERIFY(!loss->data()->isEmpty());
    // Slot 0 uses graph 0 for its loss and graph 4 for its group delay.
    const QCPBackendGraph* groupDelay = scene.spectral->plot()->backendGraph(4);
    QVERIFY(groupDelay->is32BitNSBackend());
    QVERIFY(!groupDelay->data32NS()->isEmpty());
    QCOMPARE(scene.spectral->leftAxisType(), SpectralTraceTypeEnums::AmplitudeLoss);
    QCOMPARE(scene.spectral->rightAxisType(), SpectralTraceTypeEnums::GroupDelay);
    // Lets queued work run. A replot that had only been postponed would now raise the counts above
    // one.
    QCoreApplication::processEvents();
    QCOMPARE(delayReplots.count(), 1);
    QCOMPARE(spectralReplots.count(), 1);
}

void tst_ZefuiPlot::displayUnitRelabelsTheDelayItem()
{
    Scene scene;
    scene.connect();
    const zeftest::SyntheticFrame frame = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    scene.ui.processFrame(0, frame.spData, frame.settings, frame.ofdrData);
    scene.delay->setCursorType(TarnCustomPlotItem::SingleCursor);
    // The position is in the current display unit, here still metres.
    scene.delay->setVerticalCursor1(10.0);
    scene.ui.setDisplayUnits(StringCodes::Unit_ft);
    QCOMPARE(scene.delay->xUnits(), QStringLiteral("ft"));
    TarnCustomPlot::CustomPlotDescription cursor;
    scene.delay->plot()->getCursor(cursor, TarnCustomPlotItem::VerticalCursor1Index);
    // 10 m divided by 0.3048 is about 32.8084 ft. The cursor has to stay at the same physical
    // place, so its number changes with the unit.
    QVERIFY2(qAbs(cursor.position - 10.0 / 0.3048) < 1e-4, qPrintable(QString::number(cursor.position)));
    // The spectral axis shows wavelength, which a change of the length unit must not touch.
    QCOMPARE(scene.spectral->xUnits(), QStringLiteral("nm"));
}

void tst_ZefuiPlot::spectralAxes_data()
{
    QTest::addColumn<QVector<bool>>("hasData");
    QTest::addColumn<QVector<bool>>("loss");
    QTest::addColumn<QVector<bool>>("groupDelay");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("y2");
    // In the expected columns 1 stands for loss, 2 for group delay and 0 for none.
    const QVector<bool> none{false, false, false, false};
    const QVector<bool> first{true, false, false, false};
    QTest::newRow("loss only") << first << first << none << 1 << 0;
    QTest::newRow("loss and group delay") << first << first << first << 1 << 2;
    // Group delay on its own takes the left axis and leaves the right one empty.
    QTest::newRow("group delay only") << first << none << first << 2 << 0;
    // With nothing to show, the axes keep their starting assignment.
    QTest::newRow("nothing shown") << first << none << none << 1 << 0;
    // Slot 0 has the flags and slot 1 has the data. Flags count only on a slot with data, so the
    // group delay gets no axis.
    QTest::newRow("flags on a slot without data")
        << QVector<bool>{false, true, false, false} << first << first << 1 << 0;
    // The axes are shared by all slots, so curves from two different slots fill both sides.
    QTest::newRow("loss in one slot, group delay in another")
        << QVector<bool>{true, true, false, false} << first << QVector<bool>{false, true, false, false} << 1
        << 2;
}

void tst_ZefuiPlot::spectralAxes()
{
    QFETCH(QVector<bool>, hasData);
    QFETCH(QVector<bool>, loss);
    QFETCH(QVector<bool>, groupDelay);
    QFETCH(int, y1);
    QFETCH(int, y2);
    Scene scene;
    scene.connect();
    // Each flag is written for each slot, because loss is on by default and would otherwise blur
    // the rows.
    for (int i = 0; i < 4; ++i) {
        scene.ui.setSpectralShowLoss(i, loss[i]);
        scene.ui.setSpectralShowGroupDelay(i, groupDelay[i]);
    }
    QSignalSpy y1Spy(&scene.ui, &ZEFUI::sig_spectralY1TraceChanged);
    QSignalSpy y2Spy(&scene.ui, &ZEFUI::sig_spectralY2TraceChanged);
    // The flags were set while no slot had data, so this call is what brings the assignment about,
    // after the spies are in place.
    scene.ui.setTraceHasData(hasData);

    QCOMPARE(int(scene.ui.spectralY1Trace()), y1);
    QCOMPARE(int(scene.ui.spectralY2Trace()), y2);
    // The item has to show the same types as the model reports.
    QCOMPARE(int(scene.spectral->leftAxisType()), y1);
    QCOMPARE(int(scene.spectral->rightAxisType()), y2);
    // Only a changed axis is announced (both start as loss and none).
    QCOMPARE(y1Spy.count(), y1 != 1 ? 1 : 0);
    QCOMPARE(y2Spy.count(), y2 != 0 ? 1 : 0);

    // Turning on the group delay of slot 0 with its loss shown changes Y2 alone.
    if (y1 == 1 && y2 == 0 && hasData[0] && loss[0]) {
        y1Spy.clear();
        scene.ui.setSpectralShowGroupDelay(0, true);
        QCOMPARE(y1Spy.count(), 0);
        QCOMPARE(y2Spy.count(), 1);
        QCOMPARE(y2Spy.at(0).at(0).value<SpectralType>(), SpectralTraceTypeEnums::GroupDelay);
    }
}

void tst_ZefuiPlot::displaySwitchRecomputesEveryActiveSlot()
{
    Scene scene;
    scene.connect();
    const zeftest::SyntheticFrame a = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    const zeftest::SyntheticFrame b = zeftest::smallFrame(QStringLiteral("b.000"), 2048, 400);
    scene.ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    scene.ui.processFrame(1, b.spData, b.settings, b.ofdrData);
    // Slot 1 then has data but no visible curve, so switching the display on must not compute it.
    scene.ui.setSpectralShowLoss(1, false);
    QSignalSpy loss(&scene.ui, &ZEFUI::sig_newSpectralDomainPlotData);

    scene.ui.setDisplaySpectralPlot(true);
    QCOMPARE(loss.count(), 1);
    // The third argument is the trace index; the single result has to belong to slot 0.
    QCOMPARE(loss.at(0).at(2).toInt(), 0);
    QVERIFY(!scene.spectral->plot()->graph(0)->data()->isEmpty());

    // Adding slot 1 recomputes slot 1 alone.
    loss.clear();
    scene.ui.setSpectralShowLoss(1, true);
    QCOMPARE(loss.count(), 1);
    QCOMPARE(loss.at(0).at(2).toInt(), 1);
}

void tst_ZefuiPlot::spectralCursorAtItsLocationChangesNothing()
{
    Scene scene;
    scene.connect();
    const zeftest::SyntheticFrame a = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    scene.ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    scene.ui.setDisplaySpectralPlot(true);
    scene.ui.slot_setSpectralCursorLocation(1.5);
    QSignalSpy moved(&scene.ui, &ZEFUI::sig_setNewSpectralCursorLocation);
    QSignalSpy loss(&scene.ui, &ZEFUI::sig_newSpectralDomainPlotData);
    // The location differs by a relative 1e-14, well inside the tolerance of 1e-12, so the model
    // has to treat it as the same place and skip the recomputation.
    scene.ui.slot_setSpectralCursorLocation(1.5 * (1 + 1e-14));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(loss.count(), 0);
    scene.ui.slot_setSpectralCursorLocation(2.0);
    QCOMPARE(moved.count(), 1);
    // Only slot 0 holds data, so one move leads to one new loss curve.
    QCOMPARE(loss.count(), 1);
}

void tst_ZefuiPlot::openCopyAndUnitsPlaceTheCursors_data()
{
    QTest::addColumn<int>("cursorType");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("moved"); // the cursor the model's location moves, or -1
    // Three actions with three cursor types give nine rows. A unit change expects -1, since there
    // the model's location moves no cursor.
    for (const char* action : {"open", "copy", "units"}) {
        const bool units = QByteArray(action) == "units";
        QTest::addRow("single cursor, %s", action)
            << int(TarnCustomPlotItem::SingleCursor) << QString(action)
            << (units ? -1 : int(TarnCustomPlotItem::VerticalCursor1Index));
        QTest::addRow("vertical cursors, %s", action)
            << int(TarnCustomPlotItem::VerticalCursors) << QString(action)
            << (units ? -1 : int(TarnCustomPlotItem::VerticalCursor1Index));
        QTest::addRow("spectral cursor, %s", action)
            << int(TarnCustomPlotItem::SpectralCursor) << QString(action)
            << (units ? -1 : int(TarnCustomPlotItem::SpectralCursorIndex));
    }
}

// The model's spectral cursor location goes to the spectral cursor in
// spectral mode, else to cursor 0; a unit change converts the cursors of the
// mode and moves none to another place.
void tst_ZefuiPlot::openCopyAndUnitsPlaceTheCursors()
{
    QFETCH(int, cursorType);
    QFETCH(QString, action);
    QFETCH(int, moved);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.ofdr"));
    QVERIFY(zeftest::writeSmallMeasurementFile(file, 2));
    Scene scene;
    scene.connect();
    const zeftest::SyntheticFrame a = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    scene.ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    const double location = 1.5;
    // Set before the cursor type and the positions below, so the actions under test find a known
    // location that differs from the vertical cursors.
    scene.ui.slot_setSpectralCursorLocation(location);
    scene.delay->setCursorType(cursorType);
    TarnCustomPlot* plot = scene.delay->plot();
    // Reads a cursor's position from the plot itself, in the unit the plot uses at the time of the
    // call.
    const auto position = [plot](int index) {
        TarnCustomPlot::CustomPlotDescription cursor;
        plot->getCursor(cursor, index);
        return cursor.position;
    };
    const QVector<int> all{TarnCustomPlotItem::VerticalCursor1Index, TarnCustomPlotItem::VerticalCursor2Index,
                           TarnCustomPlotItem::SpectralCursorIndex};
    // The vertical cursors get distinct places away from 1.5, so a jump to the model's location
    // can be told from staying put. The spectral cursor keeps the position it has.
    for (int index : all) {
        if (index != TarnCustomPlotItem::SpectralCursorIndex)
            plot->setCursorPosition(6.2 + index, index, true);
    }
    // The reference is taken after the cursors are placed and before the action runs.
    QVector<double> before;
    for (int index : all)
        before << position(index);

    double factor = 1.0;
    if (action == QLatin1String("open")) {
        scene.ui.readOFDRFile(file, false);
    } else if (action == QLatin1String("copy")) {
        scene.ui.copyOFDR(0);
    } else {
        // Metres to feet, about 3.28084; for open and copy the factor stays 1.
        factor = UnitConversion().convertDisplayUnits(StringCodes::Unit_m, StringCodes::Unit_ft);
        scene.ui.setDisplayUnits(StringCodes::Unit_ft);
    }
    // Slot 0 is taken by the frame, so the opened or copied data has to land in slot 1. value(1)
    // gives false if the list is shorter.
    if (action != QLatin1String("units"))
        QCOMPARE(scene.ui.traceHasData().value(1), true);

    for (int i = 0; i < all.size(); ++i) {
        const int index = all[i];
        // Vertical mode shows both vertical cursors; the spectral and single modes show one cursor
        // each. Only shown cursors are converted when the unit changes.
        const bool shown = cursorType == TarnCustomPlotItem::VerticalCursors
                               ? index != TarnCustomPlotItem::SpectralCursorIndex
                               : index == (cursorType == TarnCustomPlotItem::SpectralCursor
                                               ? int(TarnCustomPlotItem::SpectralCursorIndex)
                                               : int(TarnCustomPlotItem::VerticalCursor1Index));
        // The moved cursor has to be at 1.5. A shown one is scaled, so 6.2 m becomes about 20.34
        // ft, and a hidden one keeps its old number.
        const double expected = index == moved ? location : shown ? factor * before[i] : before[i];
        // The tolerance is a relative 1e-9, but never less than 1e-9 for positions below 1.
        QVERIFY2(qAbs(position(index) - expected) <= 1e-9 * qMax(1.0, qAbs(expected)),
                 qPrintable(QStringLiteral("cursor %1 at %2, expected %3")
                                .arg(index)
                                .arg(position(index))
                                .arg(expected)));
    }
}

void tst_ZefuiPlot::spectralItemGoneFirst()
{
    // The engine may destroy the spectral item before the UI model: every
    // call that reaches the item then works without it.
    Scene scene;
    scene.connect();
    const zeftest::SyntheticFrame a = zeftest::smallFrame(QStringLiteral("a.000"), 2048);
    scene.ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    scene.ui.setDisplaySpectralPlot(true);
    // Destroys the item while the model is still connected to it and the spectral display is on,
    // so the calls below take the paths that would use it.
    scene.spectral.reset();

    QSignalSpy colors(&scene.ui, &ZEFUI::sig_traceColorsChanged);
    QSignalSpy secondary(&scene.ui, &ZEFUI::sig_secondaryTraceColorsChanged);
    QSignalSpy moved(&scene.ui, &ZEFUI::sig_setNewSpectralCursorLocation);
    QSignalSpy y2(&scene.ui, &ZEFUI::sig_spectralY2TraceChanged);
    scene.ui.setTraceColors({"red", "blue"});
    scene.ui.setTraceColor(0, "green");
    scene.ui.setSecondaryTraceColor(0, "#123456", true);
    scene.ui.slot_setSpectralCursorLocation(2.0);
    scene.ui.setSpectralShowGroupDelay(0, true);
    QCOMPARE(colors.count(), 2);
    // Three colour calls bring three signals, because setting primary colours announces the
    // secondary ones as well.
    QCOMPARE(secondary.count(), 3);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(y2.count(), 1);
    // The assignment is the model's own state and has to change even with no item left to show it.
    QCOMPARE(scene.ui.spectralY2Trace(), SpectralTraceTypeEnums::GroupDelay);
}

// The scene needs a GUI application, which this macro creates, unlike the guiless one used for the
// options test.
QTEST_MAIN(tst_ZefuiPlot)
#include "tst_zefuiplot.moc"
