// Pull delivery against the standalone fake controller over loopback, one
// 127.0.0.N per test: coalescing while a request is held, stale sequences,
// a frame announced while a request is under way, the bounded retry after
// invalid frames, a reply older than the announcement, stopping, a
// controller killed in the middle of a request and started again with low
// sequence numbers, and the next frame requested while one is processed
// (also through the program's own node and its relay) when its announcement
// arrives right behind the reply.

#include "LinkNode.h"
#include "MeasurementDelivery.h"
#include "SignalRecorder.h"
#include "ZEFUI.h"

#include <QProcess>
#include <QRegularExpression>
#include <QRemoteObjectNode>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The fake controller program, steered through its standard input.
class FakeProgram {
public:
    explicit FakeProgram(QString address) : m_address(std::move(address)) {}
    ~FakeProgram() { kill(); }

    bool start(quint16 instrumentPort)
    {
        m_log.clear();
        m_process.reset(new QProcess);
        m_process->start(QStringLiteral(ZEF_FAKE_CONTROLLER_PROGRAM),
                         {m_address, "--instrument-port", QString::number(instrumentPort),
                          "--connection-port", "0", "--discovery-port", "0"});
        if (!m_process->waitForStarted(30000))
            return false;
        const QRegularExpression ready("instrument (tcp://[0-9.]+:\\d+) connection");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            read();
            const QRegularExpressionMatch m = ready.match(QString::fromUtf8(m_log));
            if (m.hasMatch()) {
                m_url = QUrl(m.captured(1));
                return true;
            }
            m_process->waitForReadyRead(1000);
        }
        return false;
    }

    void kill()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(10000);
        m_process.reset();
    }

    void send(QByteArray const& line) { m_process->write(line + '\n'); }
    // Sends without waiting for the event loop to write it.
    void sendNow(QByteArray const& line)
    {
        send(line);
        m_process->waitForBytesWritten(5000);
    }

    int count(QByteArray const& text)
    {
        read();
        return m_log.count(text);
    }
    int requests() { return count("command: requestLatestMeasurement()"); }
    // Waits without an event loop, as a busy GUI thread would, until the
    // program has logged the text n times.
    bool waitFor(QByteArray const& text, int n, int timeout_ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (count(text) < n && timer.elapsed() < timeout_ms)
            m_process->waitForReadyRead(50);
        return count(text) >= n;
    }
    bool waitForRequests(int n, int timeout_ms)
    {
        return waitFor("command: requestLatestMeasurement()", n, timeout_ms);
    }
    int held() { return count("zef_fake_controller: held"); }

    QUrl url() const { return m_url; }

private:
    void read()
    {
        if (m_process)
            m_log += m_process->readAllStandardError();
    }

    QString m_address;
    QScopedPointer<QProcess> m_process;
    QByteArray m_log;
    QUrl m_url;
};

quint16 freePort(QString const& address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}

} // namespace

class tst_ZefuiPull : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void coalescingAndStaleSequences();
    void announcedInFlightIsAskedFor_data();
    void announcedInFlightIsAskedFor();
    void olderReplyEndsTheWait_data();
    void olderReplyEndsTheWait();
    void boundedRetryAfterInvalidFrames();
    void stoppingRequestsNothing();
    void controllerRestartsMidRequest();
    void nextFrameTravelsWhileOneIsProcessed_data();
    void nextFrameTravelsWhileOneIsProcessed();
    void announcementBehindTheReplyIsRequestedFirst();

private:
    // Lets the model handle every announcement the replica has seen so far.
    void settle(QSignalSpy& announced, int count);
};

namespace {

// A UI model wired to the program as start-up wires it, with a recorder of
// its signals and a spy on the replica's announcements. Its node is a plain
// one, or the program's own, which reaches the controller through its relay.
struct PulledModel {
    explicit PulledModel(QString const& address, bool throughRelay = false)
        : program(address), port(freePort(address)), node(throughRelay ? new LinkNode : new QRemoteObjectNode)
    {
    }

    bool start()
    {
        if (port == 0 || !program.start(port))
            return false;
        replica.setNode(node.get());
        // The program's node shadows the base's connectToNode.
        auto* linkNode = qobject_cast<LinkNode*>(node.get());
        const bool dialled =
            linkNode ? linkNode->connectToNode(program.url()) : node->connectToNode(program.url());
        if (!dialled || !connectMeasurementDelivery(&replica, &ui))
            return false;
        return QTest::qWaitFor([this] { return replica.state() == QRemoteObjectReplica::Valid; }, 15000);
    }
    int processed() const { return recorder.count("sig_newTimeDomainPlotData"); }

    // A valid frame of the sequence, then its announcement.
    void offer(int sequence)
    {
        program.send("frame " + QByteArray::number(sequence) + " 1");
        program.send("announce " + QByteArray::number(sequence));
    }
    // Announces the sequence with the controller holding its answer, until
    // the request is held.
    bool holdRequestFor(int sequence)
    {
        program.send("hold");
        program.send("announce " + QByteArray::number(sequence));
        return QTest::qWaitFor([this] { return program.held() == 1; }, 15000);
    }
    // The model has stopped pulling, after this many requests in all.
    void expectIdle(int requests, int lastPulled)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isPulling(), 15000);
        QCOMPARE(program.requests(), requests);
        QCOMPARE(ui.lastPulledSequence(), lastPulled);
    }

    FakeProgram program;
    quint16 port;
    std::unique_ptr<QRemoteObjectNode> node;
    ZEFInterfaceReplica replica;
    ZEFUI ui;
    zeftest::SignalRecorder recorder{&ui};
    QSignalSpy announced{&replica, &ZEFInterfaceReplica::sig_ui_measurementFrameReady};
};

} // namespace

void tst_ZefuiPull::settle(QSignalSpy& announced, int count)
{
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), count, 15000);
    // The model's connection is queued behind the replica's signal.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void tst_ZefuiPull::coalescingAndStaleSequences()
{
    PulledModel m("127.0.0.21");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    QVERIFY(m.holdRequestFor(1));
    QVERIFY(ui.isPulling());
    // Two more while the request is held: no second request.
    program.send("announce 2");
    program.send("announce 3");
    settle(m.announced, 3);
    // The held request answers with 2, which is older than the announced 3.
    program.send("frame 2 1");
    program.send("frame 3 1");
    program.send("release");
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 2, 15000);
    m.expectIdle(2, 3);
    if (QTest::currentTestFailed())
        return;

    // Announcements at or below the last pulled frame request nothing.
    program.send("announce 3");
    program.send("announce 1");
    settle(m.announced, 5);
    QVERIFY(!ui.isPulling());
    QCOMPARE(program.requests(), 2);
    QCOMPARE(ui.lastPulledSequence(), 3);
}

void tst_ZefuiPull::announcedInFlightIsAskedFor_data()
{
    QTest::addColumn<int>("askedFor");
    QTest::addColumn<int>("answer");

    QTest::newRow("answer as asked") << 20 << 20;
    QTest::newRow("answer older than asked") << 5 << 4;
}

// A frame announced while the request is under way is asked for once the
// answer is in, whether the answer is the frame asked for or an older one.
void tst_ZefuiPull::announcedInFlightIsAskedFor()
{
    QFETCH(int, askedFor);
    QFETCH(int, answer);

    PulledModel m("127.0.0.27");
    QVERIFY(m.start());
    FakeProgram& program = m.program;

    QVERIFY(m.holdRequestFor(askedFor));
    const QByteArray newer = QByteArray::number(askedFor + 1);
    program.send("announce " + newer);
    settle(m.announced, 2);
    program.send("frame " + QByteArray::number(answer) + " 1");
    program.send("frame " + newer + " 1");
    program.send("release");
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 2, 15000);
    m.expectIdle(2, askedFor + 1);
}

void tst_ZefuiPull::olderReplyEndsTheWait_data()
{
    QTest::addColumn<int>("pulledBefore");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("processed");
    QTest::addColumn<int>("lastPulled");

    QTest::newRow("older reply") << -1 << QByteArrayList{"frame 4 1"} << 1 << 1 << 4;
    QTest::newRow("empty, then older") << -1 << QByteArrayList{"frame 5 0", "frame 4 1"} << 2 << 1 << 4;
    QTest::newRow("older, as old as the last pulled") << 4 << QByteArrayList{"frame 4 1"} << 1 << 0 << 4;
}

// The controller announces 5 but answers with an older frame: the wait for
// 5 ends there, the frame is processed at most once, and the next
// announcement pulls again.
void tst_ZefuiPull::olderReplyEndsTheWait()
{
    QFETCH(int, pulledBefore);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, requests);
    QFETCH(int, processed);
    QFETCH(int, lastPulled);

    PulledModel m("127.0.0.29");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    int announcements = 0;
    if (pulledBefore >= 0) {
        m.offer(pulledBefore);
        ++announcements;
        QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 1, 15000);
        m.expectIdle(1, pulledBefore);
    }
    const int requestsBefore = program.requests();
    const int processedBefore = m.processed();

    for (QByteArray const& reply : replies)
        program.send(reply);
    program.send("announce 5");
    announcements += 1;
    QTRY_COMPARE_WITH_TIMEOUT(program.requests(), requestsBefore + requests, 15000);
    m.expectIdle(requestsBefore + requests, lastPulled);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m.processed(), processedBefore + processed);

    // The same announcement again asks for nothing.
    program.send("announce 5");
    settle(m.announced, announcements + 1);
    QVERIFY(!m.ui.isPulling());
    QCOMPARE(program.requests(), requestsBefore + requests);
    QCOMPARE(m.processed(), processedBefore + processed);

    // A newer one does, once.
    program.send("frame 6 1");
    program.send("announce 6");
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), processedBefore + processed + 1, 15000);
    m.expectIdle(requestsBefore + requests + 1, 6);
}

void tst_ZefuiPull::boundedRetryAfterInvalidFrames()
{
    PulledModel m("127.0.0.22");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    // An invalid frame, then one immediate retry, also invalid: then quiet.
    program.send("frame 5 0");
    program.send("frame 6 0");
    program.send("frame 7 0");
    program.send("announce 7");
    QTRY_COMPARE_WITH_TIMEOUT(program.requests(), 2, 15000);
    m.expectIdle(2, -1);
    if (QTest::currentTestFailed())
        return;

    // The same sequence again changes nothing.
    program.send("announce 7");
    settle(m.announced, 2);
    QVERIFY(!ui.isPulling());
    QCOMPARE(program.requests(), 2);

    // A newer one asks again, with its own single retry.
    program.send("announce 8");
    QTRY_COMPARE_WITH_TIMEOUT(program.requests(), 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.isPulling(), 15000);
    QCOMPARE(program.requests(), 4);

    // A valid frame ends it.
    m.offer(9);
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 1, 15000);
    QCOMPARE(ui.lastPulledSequence(), 9);
    QCOMPARE(program.requests(), 5);
    QVERIFY(!ui.isPulling());
}

void tst_ZefuiPull::stoppingRequestsNothing()
{
    PulledModel m("127.0.0.23");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    ui.setMeasurementStopping(true);
    program.send("announce 1");
    settle(m.announced, 1);
    QVERIFY(!ui.isPulling());
    QCOMPARE(program.requests(), 0);

    ui.setMeasurementStopping(false);
    m.offer(2);
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 1, 15000);
    m.expectIdle(1, 2);
}

void tst_ZefuiPull::controllerRestartsMidRequest()
{
    PulledModel m("127.0.0.24");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    m.offer(50);
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 1, 15000);
    QCOMPARE(ui.lastPulledSequence(), 50);

    QVERIFY(m.holdRequestFor(51));
    QVERIFY(ui.isPulling());

    // Killed while the request is held: the request is dropped with the link.
    program.kill();
    QTRY_VERIFY_WITH_TIMEOUT(m.replica.state() != QRemoteObjectReplica::Valid, 15000);
    QVERIFY(!ui.isPulling());

    // Restarted on the same port, numbering from 1 again.
    QVERIFY(program.start(m.port));
    QTRY_COMPARE_WITH_TIMEOUT(m.replica.state(), QRemoteObjectReplica::Valid, 30000);
    m.offer(1);
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 2, 15000);
    QCOMPARE(ui.lastPulledSequence(), 1);
    QVERIFY(!ui.isPulling());
}

void tst_ZefuiPull::nextFrameTravelsWhileOneIsProcessed_data()
{
    QTest::addColumn<bool>("throughRelay");
    QTest::newRow("plain node") << false;
    QTest::newRow("the program's node") << true;
}

void tst_ZefuiPull::nextFrameTravelsWhileOneIsProcessed()
{
    QFETCH(bool, throughRelay);
    PulledModel m("127.0.0.25", throughRelay);
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    QVERIFY(m.holdRequestFor(1));
    program.send("frame 1 1");
    program.send("frame 2 1");

    // While frame 1 is processed, the request for frame 2 has reached the
    // controller, though the GUI thread has not returned to its event loop.
    bool pulling = false;
    bool requested = false;
    const QMetaObject::Connection processing = connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, this, [&] {
        pulling = ui.isPulling();
        requested = program.waitForRequests(2, 5000);
    });
    // Frame 2 is announced right behind the answer for frame 1.
    program.sendNow("release");
    QVERIFY(program.waitFor("zef_fake_controller: answered", 1, 15000));
    program.sendNow("announce 2");
    QVERIFY(program.waitFor("zef_fake_controller: announced 2", 1, 15000));
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 1, 15000);
    disconnect(processing);
    QVERIFY(pulling);
    QVERIFY(requested);
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 2, 15000);
    m.expectIdle(2, 2);
}

void tst_ZefuiPull::announcementBehindTheReplyIsRequestedFirst()
{
    PulledModel m("127.0.0.26");
    QVERIFY(m.start());
    FakeProgram& program = m.program;
    ZEFUI& ui = m.ui;

    QVERIFY(m.holdRequestFor(1));
    program.send("frame 1 1");
    program.send("frame 2 1");

    // Whether frame 2 was requested when frame 1 was processed.
    std::optional<bool> pulling;
    const QMetaObject::Connection processing = connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, this, [&] {
        if (!pulling)
            pulling = ui.isPulling();
    });
    // The controller answers, then announces frame 2 while this thread is
    // busy (it waits outside the event loop, as a long frame would keep it):
    // both packets are read together, the announcement behind the reply.
    program.sendNow("release");
    QVERIFY(program.waitFor("zef_fake_controller: answered", 1, 15000));
    program.sendNow("announce 2");
    QVERIFY(program.waitFor("zef_fake_controller: announced 2", 1, 15000));
    QTRY_COMPARE_WITH_TIMEOUT(m.processed(), 2, 15000);
    disconnect(processing);
    QCOMPARE(pulling, std::optional<bool>(true));
    m.expectIdle(2, 2);
}

QTEST_GUILESS_MAIN(tst_ZefuiPull)
#include "tst_zefuipull.moc"
