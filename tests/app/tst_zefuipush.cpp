// Push delivery (one pending frame, the latest wins, one queued processing
// call), measurement-cycle timing and the wiring of the controller's two
// measurement signals.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "MeasurementDelivery.h"
#include "SignalRecorder.h"
#include "ZEFUI.h"

#include <QRemoteObjectNode>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

using zeftest::LogLine;

namespace {

// The part of the timestamp before the dot becomes the trace name once the frame is processed, so
// "third.000" shows up as "third". n is the number of points, and the receipt line in the log
// reports it as the spData size.
zeftest::SyntheticFrame makeFrame(QString const& timestamp, int n = 1024)
{
    return zeftest::smallFrame(timestamp, n);
}

// The model logs this line for each push it receives, including pushes that are later replaced or
// dropped. It therefore counts arrivals, while sig_newTimeDomainPlotData counts frames processed.
LogLine receivedLine(int n)
{
    return LogLine{
        QtInfoMsg,
        QStringLiteral("[PROFILE UI] slot_newInstrumentMeasurementData received, spData size= %1").arg(n)};
}

// A direct call, so the slot runs in the caller's thread. Nothing is processed until the event
// loop of the model's thread delivers the call that the slot queues.
void push(ZEFUI& ui, int slot, zeftest::SyntheticFrame const& f)
{
    ui.slot_newInstrumentMeasurementData(slot, f.spData, f.settings, f.ofdrData);
}

// Runs queued calls until none is left.
void drain()
{
    // sendPostedEvents handles only what was queued when it began, so a call posted by a handler
    // waits for the next round. Four rounds cover such follow-up calls, and the fixed bound keeps
    // the helper from looping for ever.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// The tests call the model's slot directly and step the event loop by hand, which lets them check
// the state between the arrival of a frame and its processing. Only deliveryWiring goes through a
// real replica.
class tst_ZefuiPush : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void latestWins();
    void pushDuringProcessing();
    void stoppingDropsPushes();
    void pushesFromThreads();
    void cycleTiming();
    void deliveryWiring();
    void deliveryWiringNeedsBothObjects();
};

void tst_ZefuiPush::latestWins()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    push(ui, 0, makeFrame("first.000"));
    push(ui, 1, makeFrame("second.000"));
    push(ui, 2, makeFrame("third.000", 512));
    ZEF_EXPECT_LOG(log, {receivedLine(1024), receivedLine(1024), receivedLine(512)});
    // Three frames have arrived and none is processed: the slot has only stored the last one and
    // queued a call.
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 0);

    // One queued call, with the third measurement.
    QCoreApplication::sendPostedEvents(&ui, QEvent::MetaCall);
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 1);
    // Argument 3 of the signal is the trace, here slot 2 of the third push.
    QCOMPARE(recorder.named("sig_newTimeDomainPlotData").first().arguments[3].toInt(), 2);
    // The names of slots 0 and 1 stay empty because the first two frames were replaced before
    // anything was taken from them.
    QCOMPARE(ui.traceNameList(), (QStringList{"", "", "third"}));
    drain();
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 1);
}

void tst_ZefuiPush::pushDuringProcessing()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    const zeftest::SyntheticFrame later = makeFrame("later.000");
    bool pushed = false;
    // The handler runs inside the emission, so its push arrives while the first frame is still
    // being processed. The pushed flag is needed because the later frame emits the same signal and
    // would otherwise push again each time.
    recorder.onSignal = [&](zeftest::RecordedSignal const& r) {
        if (r.name == "sig_newTimeDomainPlotData" && !pushed) {
            pushed = true;
            push(ui, 1, later);
        }
    };
    push(ui, 0, makeFrame("first.000"));
    QCoreApplication::sendPostedEvents(&ui, QEvent::MetaCall);
    // Still one: the frame pushed from the handler is pending and must not be processed
    // recursively.
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 1);
    // Handled right after, through a new queued call.
    QCoreApplication::sendPostedEvents(&ui, QEvent::MetaCall);
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 2);
    // Both names are present, unlike in latestWins, because the first frame had already been taken
    // when the second arrived.
    QCOMPARE(ui.traceNameList(), (QStringList{"first", "later"}));
    drain();
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 2);
}

void tst_ZefuiPush::stoppingDropsPushes()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    ui.setMeasurementStopping(true);
    zeftest::LogCapture log;
    push(ui, 0, makeFrame("dropped.000", 256));
    drain();
    ZEF_EXPECT_LOG(log, {receivedLine(256)});
    // The whole list of signals is compared, so a single plot or bookkeeping signal from the
    // dropped frame would fail the test.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_measurementStoppingChanged"});

    // Nothing was kept for later either.
    ui.setMeasurementStopping(false);
    drain();
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 0);
    QVERIFY(!ui.hasLoadedTraces());
}

// Four threads push 100 frames each. How many of the 400 are processed depends on timing, so only
// the bounds and the number of receipts are fixed.
void tst_ZefuiPush::pushesFromThreads()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    // Filled before the threads start and only read afterwards, so the threads can share the
    // frames without a lock.
    const zeftest::SyntheticFrame frames[2] = {makeFrame("a.000", 256), makeFrame("b.000", 256)};
    zeftest::LogCapture log;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it. The model and the frames are
        // captured by reference and must outlive the threads, which the wait below ensures.
        threads.emplace_back(QThread::create([&ui, &frames, t] {
            for (int i = 0; i < 100; ++i)
                push(ui, t, frames[i % 2]);
        }));
        threads.back()->start();
    }
    // The loop processes while the threads push.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(threads.begin(), threads.end(),
                                         [](std::unique_ptr<QThread> const& th) { return th->isFinished(); }),
                             60000);
    // A thread can report itself finished shortly before it has really ended, and a QThread must
    // not be destroyed while it runs.
    for (auto& th : threads)
        th->wait();
    // The last push may have left a call in the queue; it has to run before the count is taken.
    drain();
    const int processed = recorder.count("sig_newTimeDomainPlotData");
    QVERIFY(processed >= 1);
    QVERIFY(processed <= 400);
    QCOMPARE(
        zeftest::infoLinesStartingWith(log.take(), "[PROFILE UI] slot_newInstrumentMeasurementData").size(),
        400);

    // No stuck flag: one more push after quiescence, one more processing.
    push(ui, 3, makeFrame("after.000", 256));
    drain();
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), processed + 1);
    QCOMPARE(ui.traceNameList().value(3), QStringLiteral("after"));
}

void tst_ZefuiPush::cycleTiming()
{
    ZEFUI ui;
    QCOMPARE(ui.averageMeasurementTime_ms(), 0.0);
    zeftest::LogCapture log;
    const QRegularExpression took(
        "^Measurement cycle took: (\\d+) ms \\(button click to button re-enabled\\)$");

    // Two presses without a return of the gate: one cycle, from the second.
    ui.startMeasurementTimer();
    ui.setSystemReady(false);
    // Restarts the measurement, so the first press adds no cycle of its own.
    ui.startMeasurementTimer();
    const zeftest::SyntheticFrame f = makeFrame("a.000", 256);
    // Bypasses the pending frame and its queued call. Processing the frame opens the gate again,
    // which ends the cycle.
    ui.processFrame(0, f.spData, f.settings, f.ofdrData);
    QVERIFY(ui.systemReady());
    QCOMPARE(ui.cycleCount(), 0); // logged from the event loop
    drain();
    QCOMPARE(ui.cycleCount(), 1);
    QStringList lines;
    for (LogLine const& l : log.take()) {
        if (l.text.startsWith("Measurement cycle") || l.text.startsWith("Average"))
            lines << l.text;
    }
    QCOMPARE(lines.size(), 2);
    const QRegularExpressionMatch m = took.match(lines[0]);
    QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
    QCOMPARE(m.captured(1).toLongLong(), ui.lastCycleTime_ms());
    // With one cycle the average equals that cycle's time, so 12 ms would print as "12 ms over 1
    // measurements".
    QCOMPARE(lines[1], QStringLiteral("Average measurement time: %1 ms over 1 measurements")
                           .arg(double(ui.lastCycleTime_ms())));
    QCOMPARE(ui.averageMeasurementTime_ms(), double(ui.lastCycleTime_ms()));

    // Without a press the gate closes and opens uncounted.
    ui.setSystemReady(false);
    ui.setSystemReady(true);
    drain();
    QCOMPARE(ui.cycleCount(), 1);

    // A second cycle: the average is over both.
    ui.startMeasurementTimer();
    ui.setSystemReady(false);
    ui.setSystemReady(true);
    drain();
    QCOMPARE(ui.cycleCount(), 2);
    // lastCycleTime_ms now holds the second cycle, so the first comes from the earlier log line.
    // Cycles of 12 ms and 4 ms would give 0.5 * 16 = 8 ms.
    QCOMPARE(ui.averageMeasurementTime_ms(),
             0.5 * double(ui.lastCycleTime_ms() + m.captured(1).toLongLong()));
    QVERIFY(log.take().last().text.endsWith("ms over 2 measurements"));

    ui.resetMeasurementTiming();
    QCOMPARE(ui.averageMeasurementTime_ms(), 0.0);
    QCOMPARE(ui.cycleCount(), 0);
    QCOMPARE(ui.lastCycleTime_ms(), qint64(0));
}

void tst_ZefuiPush::deliveryWiring()
{
    FakeController controller;
    QVERIFY(controller.start(QStringLiteral("127.0.0.1")));
    QRemoteObjectNode node;
    ZEFInterfaceReplica replica;
    replica.setNode(&node);
    QVERIFY(node.connectToNode(controller.instrumentUrl()));
    // Remote signals are not replayed to a replica that connects late, so the link must be up
    // before the controller emits.
    QTRY_COMPARE_WITH_TIMEOUT(replica.state(), QRemoteObjectReplica::Valid, 15000);

    ZEFUI ui;
    QVERIFY(connectMeasurementDelivery(&replica, &ui));
    QCOMPARE(ui.replica(), &replica);
    zeftest::SignalRecorder recorder(&ui);

    // Push: the whole measurement, queued.
    const zeftest::SyntheticFrame f = makeFrame("pushed.000", 512);
    emit controller.instrument()->sig_ui_newInstrumentMeasurementData(1, f.spData, f.settings, f.ofdrData);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sig_newTimeDomainPlotData"), 1, 15000);
    QCOMPARE(ui.traceNameList().value(1), QStringLiteral("pushed"));

    // Pull: the announcement fetches the newest frame.
    ITYPE_MeasurementFrame pulled = makeFrame("pulled.000", 512).frame(2, 7);
    // The frame must be queued before the announcement, which triggers the request at once. Its
    // arguments are trace 2 and sequence 7, the number announced next.
    controller.instrument()->queueFrame(pulled);
    emit controller.instrument()->sig_ui_measurementFrameReady(7);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sig_newTimeDomainPlotData"), 2, 15000);
    QCOMPARE(ui.traceNameList().value(2), QStringLiteral("pulled"));

    // The model does not own the replica: once it is gone, nothing is requested of it.
    {
        ZEFInterfaceReplica gone;
        gone.setNode(&node);
        QTRY_COMPARE_WITH_TIMEOUT(gone.state(), QRemoteObjectReplica::Valid, 15000);
        // Replaces the replica set by the wiring. This one is destroyed at the end of the block,
        // after which the model must report a null replica.
        ui.setReplica(&gone);
    }
    QCOMPARE(ui.replica(), nullptr);
    // 99 is newer than the pulled 7, so the sequence number alone would not prevent a request.
    ui.onMeasurementFrameReady(99);
    QVERIFY(!ui.isPulling());
}

void tst_ZefuiPush::deliveryWiringNeedsBothObjects()
{
    // Objects of other types: no push connection (Qt says why), no pull.
    auto oneWarningMatches = [](zeftest::LogCapture& log, const char* pattern) {
        // take also empties the log, so each check sees just the warning of the call before it.
        const QList<zeftest::LogLine> lines = log.take();
        return lines.size() == 1 && lines[0].type == QtWarningMsg &&
               QRegularExpression(QLatin1String(pattern)).match(lines[0].text).hasMatch();
    };
    QObject notAReplica;
    ZEFUI ui;
    zeftest::LogCapture log;
    QVERIFY(!connectMeasurementDelivery(&notAReplica, &ui));
    QVERIFY(oneWarningMatches(
        log, "QObject::connect: No such signal QObject::sig_ui_newInstrumentMeasurementData.*"));
    // The failed wiring must not leave the model half attached.
    QCOMPARE(ui.replica(), nullptr);

    ZEFInterfaceReplica replica;
    QObject notAModel;
    QVERIFY(!connectMeasurementDelivery(&replica, &notAModel));
    QVERIFY(oneWarningMatches(log,
                              "QObject::connect: No such slot QObject::slot_newInstrumentMeasurementData.*"));
}

QTEST_GUILESS_MAIN(tst_ZefuiPush)
#include "tst_zefuipush.moc"
