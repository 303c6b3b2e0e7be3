// The standalone fake controller as a whole-program run uses it: loopback
// only, both interfaces on its address, discovery answered, synthetic frames.
#include "FakeDiscoveryResponder.h"
#include "LinkRecords.h"
#include "LogCapture.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QRemoteObjectNode>
#include <QUdpSocket>
#include <QtTest>

// The first two tests use the responder class in this process; the others start the program as a
// child and drive it through arguments, standard input, standard error and the replica's socket.
// The tests that connect each take their own loopback address and let the system choose the ports,
// so they need no fixed port to be free.
class tst_FakeControllerProgram : public QObject {
    Q_OBJECT

private slots:
    void responderAnswersRequestsOnly();
    void responderRefusesNonLoopback();
    void programRefusesNonLoopback_data();
    void programRefusesNonLoopback();
    void programServesMeasurements();
    void programTakesControlLines();

private:
    // Starts the program on address with ports of the system's choice and
    // attaches the replica; its standard error collects in output.
    void startAndAttach(QProcess& program, QString const& address, QByteArray& output,
                        QRemoteObjectNode& node, ZEFInterfaceReplica& replica,
                        QStringList const& options = {});
};

void tst_FakeControllerProgram::responderAnswersRequestsOnly()
{
    FakeDiscoveryResponder responder;
    responder.setIdentity("Lab", "3.2.2", "S100");
    responder.setControlled(true);
    // Port 0 lets the system choose; responder.port() then gives the real one for the datagrams
    // below.
    QVERIFY(responder.start(QHostAddress(QStringLiteral("127.0.0.3")), 0));

    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // The first datagram has one character too many and must stay unanswered. It goes out before
    // the proper request, so a wrong answer to it would raise the count below to 2.
    client.writeDatagram("FIND_ZEF_CONTROLLER_", QHostAddress(QStringLiteral("127.0.0.3")), responder.port());
    client.writeDatagram("FIND_ZEF_CONTROLLER", QHostAddress(QStringLiteral("127.0.0.3")), responder.port());
    QTRY_VERIFY(client.hasPendingDatagrams());
    const QNetworkDatagram reply = client.receiveDatagram();
    // After the prefix come, separated by colons, the name, the address the responder was started
    // on, the other two identity strings and the flag from setControlled() as a word.
    QCOMPARE(reply.data(), QByteArray("ZEF_CONTROLLER:Lab:127.0.0.3:3.2.2:S100:true"));
    // The responder works in this process and read the first request before
    // the second: its count is final once the reply is here.
    QCOMPARE(responder.answered(), 1);
    QVERIFY(!client.hasPendingDatagrams());
}

void tst_FakeControllerProgram::responderRefusesNonLoopback()
{
    FakeDiscoveryResponder responder;
    zeftest::LogCapture cap;
    // The wildcard address would open the port on every IPv4 interface, so start() has to fail and
    // log the address it refused.
    QVERIFY(!responder.start(QHostAddress::AnyIPv4, 0));
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "FakeDiscoveryResponder: refusing non-loopback address 0.0.0.0"}});
}

void tst_FakeControllerProgram::programRefusesNonLoopback_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("any address") << QStringList{"0.0.0.0"};
    QTest::newRow("host name") << QStringList{"localhost"};
    // Either address would be loopback by itself; it is the pair that must be refused.
    QTest::newRow("two addresses") << QStringList{"127.0.0.1", "127.0.0.2"};
}

void tst_FakeControllerProgram::programRefusesNonLoopback()
{
    // Nothing is opened: the address is checked first.
    QFETCH(QStringList, arguments);
    QProcess program;
    program.start(QStringLiteral(ZEF_FAKE_CONTROLLER_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("only a loopback address"));
}

void tst_FakeControllerProgram::startAndAttach(QProcess& program, QString const& address, QByteArray& output,
                                               QRemoteObjectNode& node, ZEFInterfaceReplica& replica,
                                               QStringList const& options)
{
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(
        QStringLiteral(ZEF_FAKE_CONTROLLER_PROGRAM),
        QStringList{address, "--instrument-port", "0", "--connection-port", "0", "--discovery-port", "0"} +
            options);
    QVERIFY(program.waitForStarted());

    // It reports the ports the system chose.
    const QString a = QRegularExpression::escape(address);
    // Escaping makes the dots of the address literal. Group 1 is the instrument URL, which is
    // connected to below, and group 2 the connection URL.
    const QRegularExpression ready(QString("instrument (tcp://%1:\\d+) connection (tcp://%1:\\d+)").arg(a));
    QRegularExpressionMatch match;
    // The comma expression is evaluated again on each poll: it first adds what has arrived, then
    // searches the whole of output, because the line may come in pieces. match keeps the last
    // result for the URL below.
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardError(),
                              (match = ready.match(QString::fromUtf8(output))).hasMatch()),
                             30000);
    replica.setNode(&node);
    QVERIFY(node.connectToNode(QUrl(match.captured(1))));
    QTRY_COMPARE_WITH_TIMEOUT(replica.state(), QRemoteObjectReplica::Valid, 15000);
}

void tst_FakeControllerProgram::programServesMeasurements()
{
    QProcess program;
    // Runs on every way out, failed checks included. It is declared after program and so runs
    // before that is destroyed, giving the child ten seconds to end.
    auto stop = qScopeGuard([&program] {
        program.terminate();
        program.waitForFinished(10000);
    });
    QByteArray output;
    QRemoteObjectNode node;
    ZEFInterfaceReplica replica;
    startAndAttach(program, "127.0.0.7", output, node, replica, {"--points", "4096"});
    // A failed check in startAndAttach() leaves only that function, so the test has to look for
    // the failure itself before it uses the replica.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(replica.serverStatus(), 200);
    QCOMPARE(replica.instrumentConnected(), true);
    QVERIFY(!replica.systemInfo().measurementLengths().isEmpty());

    QSignalSpy pushed(&replica, &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    QSignalSpy announced(&replica, &ZEFInterfaceReplica::sig_ui_measurementFrameReady);
    replica.slot_measure(false);
    // The test expects the push to be in by the time the frame is announced, so only the
    // announcement is waited for and the push is compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 15000);
    QCOMPARE(pushed.count(), 1);
    const ITYPE_spData spectra = pushed.first().at(1).value<ITYPE_spData>();
    QCOMPARE(spectra.numPtsToProcess(), 4096);
    // Each vector holds two floats per point: 4096 points give 8192 values.
    QCOMPARE(spectra.sData().size(), 2 * spectra.numPtsToProcess());
    QCOMPARE(spectra.pData().size(), 2 * spectra.numPtsToProcess());

    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = replica.requestLatestMeasurement();
    QVERIFY(reply.waitForFinished(15000));
    QVERIFY(reply.returnValue().valid());
    QCOMPARE(reply.returnValue().sequence(), announced.first().first().toInt());
    QVERIFY(reply.returnValue().spData() == spectra);
}

void tst_FakeControllerProgram::programTakesControlLines()
{
    QProcess program;
    auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(10000);
    });
    QByteArray output;
    QRemoteObjectNode node;
    ZEFInterfaceReplica replica;
    startAndAttach(program, "127.0.0.8", output, node, replica);
    if (QTest::currentTestFailed())
        return;

    // Queued frames answer the pull in order; announcements reach the replica.
    QSignalSpy announced(&replica, &ZEFInterfaceReplica::sig_ui_measurementFrameReady);
    // The lines queue frame 3 as valid and frame 4 as invalid, then announce 4. As they are
    // handled in order, the announcement shows that both frames are queued before the first pull.
    program.write("frame 3 1\nframe 4 0\nannounce 4\n");
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 15000);
    QCOMPARE(announced.first().first().toInt(), 4);
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> first = replica.requestLatestMeasurement();
    QVERIFY(first.waitForFinished(15000));
    QCOMPARE(first.returnValue().sequence(), 3);
    QVERIFY(first.returnValue().valid());
    // 2048 is the number of points when the program is started without --points.
    QCOMPARE(first.returnValue().spData().numPtsToProcess(), 2048);

    // A held request is answered only after the release, from the queue as it is then.
    program.write("hold\n");
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> held = replica.requestLatestMeasurement();
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += program.readAllStandardError(), output.contains("zef_fake_controller: held")), 15000);
    // Checked only after the program's report: straight after the call a reply would be unfinished
    // with or without a hold.
    QVERIFY(!held.isFinished());
    program.write("release\n");
    QVERIFY(held.waitForFinished(15000));
    QCOMPARE(held.returnValue().sequence(), 4);
    QVERIFY(!held.returnValue().valid());

    // Switched off, a measure command produces nothing; switched on, a frame.
    // A pull answered after the command orders the socket behind it.
    QSignalSpy pushed(&replica, &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    // pushed is not cleared between the rounds: it stays at 0 with simulation off and reaches 1 in
    // the second round.
    for (const bool simulating : {false, true}) {
        announced.clear();
        // Standard input and the socket are separate channels with no order between them. The
        // announcement shows that the simulate line before it has been handled, so the measure
        // command cannot overtake it.
        program.write(simulating ? "simulate 1\nannounce 20\n" : "simulate 0\nannounce 10\n");
        QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 15000);
        replica.slot_measure(false);
        QRemoteObjectPendingReply<ITYPE_MeasurementFrame> after = replica.requestLatestMeasurement();
        QVERIFY(after.waitForFinished(15000));
        QCOMPARE(pushed.count(), simulating ? 1 : 0);
    }
}

QTEST_GUILESS_MAIN(tst_FakeControllerProgram)
#include "tst_fakecontrollerprogram.moc"
