// Controller discovery against loopback responders: the request datagram and
// its timing, reply parsing, the merge, the purge with an injected clock, the
// cap, bind failures and the loopback-only target override. Every client here
// is built with ZEF_DISCOVERY_TARGETS pointing at a loopback socket of the
// test, so nothing is ever sent to a broadcast or non-loopback address.

#include "ControllerDiscoveryClient.h"
#include "LogCapture.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtQml/qqml.h>
#include <QtTest>

#include <memory>

namespace {

const char* const C_TargetsEnv = "ZEF_DISCOVERY_TARGETS";
// Kept as bytes because it is compared with raw datagram payloads, which carry no terminator: 19
// bytes on the wire.
const QByteArray C_Request("FIND_ZEF_CONTROLLER");

// Taking the literal as an array reference lets the compiler supply its length N, terminator
// included. bytes("a\0b") has N = 4 and gives 3 bytes, where a plain char pointer would stop after
// "a".
template <int N> QByteArray bytes(const char (&s)[N])
{
    return QByteArray(s, N - 1); // keeps embedded NULs
}

// Builds a well-formed reply. The parameters run name, ip, serial, but on the wire the version
// comes before the serial, so the arg() call swaps them. Passing all texts to one arg() call fills
// the places in a single pass, so a percent sign in a name is not taken for another place.
QByteArray reply(const QString& name, const QString& ip, const QString& serial, bool controlling = false,
                 const QString& version = "3.2.2")
{
    return QStringLiteral("ZEF_CONTROLLER:%1:%2:%3:%4:%5")
        .arg(name, ip, version, serial, controlling ? "true" : "false")
        .toUtf8();
}

// "name|ip|serial|flag" for compact comparisons.
QStringList summary(const QList<ControllerInfoStruct>& list)
{
    // Version and timestamp are left out: most list comparisons here concern identity, order and
    // the flag, and the timestamp differs from run to run.
    QStringList out;
    for (const ControllerInfoStruct& c : list)
        out << QStringList{c.name, c.ip, c.serialNumber, c.anyControllingUI ? "true" : "false"}.join('|');
    return out;
}

// A loopback socket standing in for controllers: it receives the requests
// (one per target and pass) and sends replies to the client's port.
class Responder {
public:
    // Port 0 lets the system choose a free port, and DontShareAddress keeps another socket from
    // binding the same one. A constructor cannot use QVERIFY usefully, so the result is stored for
    // init() to check.
    Responder() { m_ok = m_socket.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress); }
    bool ok() const { return m_ok; }
    quint16 port() const { return m_socket.localPort(); }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // Reads what has arrived; returns the datagrams in order.
    QList<QNetworkDatagram> drain()
    {
        // Never waits: only datagrams already queued are taken, and an empty list is a normal
        // result. The running total grows here, so datagrams fetched by a direct drain() still
        // count in received().
        QList<QNetworkDatagram> got;
        while (m_socket.hasPendingDatagrams())
            got << m_socket.receiveDatagram();
        m_received += got.size();
        return got;
    }
    // A total since construction, not the number now waiting. Comparing two calls therefore tells
    // whether a request came in between, which is how the purge test recognises a tick.
    int received()
    {
        drain();
        return m_received;
    }
    void send(const QByteArray& datagram, quint16 clientPort)
    {
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, clientPort);
    }
    void sendAll(const QList<QByteArray>& datagrams, quint16 clientPort)
    {
        for (const QByteArray& d : datagrams)
            send(d, clientPort);
    }

private:
    QUdpSocket m_socket;
    bool m_ok = false;
    int m_received = 0;
};

} // namespace

// Each test gets a fresh responder and log capture from init(). A client made against that
// responder sends its requests there, and the test plays the controllers by writing replies to the
// client's port. Results come back through the signal spy and the getter. As sending alone does
// not run the event loop, replies sent together wait together until a QTRY macro or qWaitFor lets
// the client read them. Absence is shown with barriers, not with fixed sleeps.
class TestControllerDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<Responder> m_responder;
    std::unique_ptr<zeftest::LogCapture> m_log;

    // A client whose only target is the test's responder.
    std::unique_ptr<ControllerDiscoveryClient> makeClient()
    {
        // The variable must be set before the client is built, because the constructor is what
        // reads it; changing it afterwards leaves the client's targets as they were.
        qputenv(C_TargetsEnv, m_responder->target().toLatin1());
        auto client = std::make_unique<ControllerDiscoveryClient>();
        const QList<ControllerDiscoveryClient::Target> want{{QHostAddress::LocalHost, m_responder->port()}};
        // Ends the whole run instead of failing one test: with the default targets the next start
        // would send to the broadcast address. QVERIFY is no choice here either, as it returns
        // without a value.
        if (client->discoveryTargets() != want)
            qFatal("discovery target override not taken; refusing to go on");
        return client;
    }

    // Unpacks the list carried by signal number i, counted from 0. This is the state at the time
    // of that signal, whereas discoveredControllers() gives the present one.
    static QList<ControllerInfoStruct> listOf(const QSignalSpy& spy, int i)
    {
        return spy.at(i).at(0).value<QList<ControllerInfoStruct>>();
    }

    // How many datagrams from the client reach the responder before one the
    // test sends now through the client's own socket: loopback keeps their
    // order, so everything sent so far is counted.
    int sentBeforeNow(ControllerDiscoveryClient& client)
    {
        // The marker must leave through the client's socket, as order is kept between two loopback
        // sockets, not between different senders. Two requests followed by the marker give three
        // datagrams and the result 2. A timeout gives -1, which no expected count equals. What is
        // read here is gone for later drains.
        const QByteArray marker("barrier");
        client.findChild<QUdpSocket*>()->writeDatagram(marker, QHostAddress::LocalHost, m_responder->port());
        QList<QNetworkDatagram> got;
        if (!QTest::qWaitFor(
                [&] { return (got += m_responder->drain(), !got.isEmpty()) && got.last().data() == marker; }))
            return -1;
        return got.size() - 1;
    }

    // Sends a reply from a controller not heard before and waits for the
    // signal that brings it: every reply sent before has been handled by
    // then. Returns the signals before that one.
    int signalsBeforeNow(ControllerDiscoveryClient& client, QSignalSpy& spy)
    {
        const QString n = QString::number(spy.count());
        m_responder->send(reply("Barrier" + n, "10.0.1." + n, "SB" + n), client.localPort());
        const QString want = QStringLiteral("Barrier%1|10.0.1.%1|SB%1|false").arg(n);
        if (!QTest::qWaitFor(
                [&] { return !spy.isEmpty() && summary(listOf(spy, spy.count() - 1)).contains(want); }))
            return -1;
        // The barrier's own signal is taken off, so a result of 1 after one expected signal means
        // nothing else was emitted. A timeout gives -1.
        return spy.count() - 1;
    }

private slots:
    void initTestCase()
    {
        // A client made by mistake outside makeClient() sends nothing.
        qputenv(C_TargetsEnv, "");
    }

    // The responder comes first because makeClient() needs its port. The log capture starts fresh,
    // so one test's messages cannot be charged to the next.
    void init()
    {
        m_responder = std::make_unique<Responder>();
        QVERIFY(m_responder->ok());
        m_log = std::make_unique<zeftest::LogCapture>();
    }

    void cleanup()
    {
        // Tests leave their own override behind, so it is emptied here. Empty is not the same as
        // unset: an empty value yields no targets, an unset one yields the defaults.
        qputenv(C_TargetsEnv, "");
        // Warnings a test provokes on purpose have to be claimed with ZEF_EXPECT_LOG before this
        // point; any left over fails the test.
        ZEF_EXPECT_NO_LOG(*m_log);
        m_log.reset();
        m_responder.reset();
    }

    void defaultTargetsAreBroadcastAndLoopback()
    {
        const QList<ControllerDiscoveryClient::Target> want{{QHostAddress("255.255.255.255"), 55555},
                                                            {QHostAddress("127.0.0.1"), 55555}};
        QCOMPARE(ControllerDiscoveryClient::defaultDiscoveryTargets(), want);

        // Without the override a client takes the defaults; constructing it
        // binds but sends nothing.
        qunsetenv(C_TargetsEnv);
        // Built in the short span in which the variable is unset, then never started, so the
        // broadcast target is inspected but not used. The variable is emptied again before the
        // first check that could return early.
        ControllerDiscoveryClient client;
        qputenv(C_TargetsEnv, "");
        QCOMPARE(client.discoveryTargets(), want);
        QVERIFY(!client.isRunning());

        // An explicit setter replaces whatever was there.
        const QList<ControllerDiscoveryClient::Target> mine{{QHostAddress::LocalHost, 1234}};
        client.setDiscoveryTargets(mine);
        QCOMPARE(client.discoveryTargets(), mine);
    }

    void targetOverrideParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("rejected");
        QTest::newRow("one") << "127.0.0.1:5000" << QStringList{"127.0.0.1:5000"} << QStringList{};
        QTest::newRow("whole loopback net")
            << "127.1.2.3:1,127.255.255.254:65535" << QStringList{"127.1.2.3:1", "127.255.255.254:65535"}
            << QStringList{};
        QTest::newRow("blanks and empty entries")
            << " 127.0.0.1:7 ,, " << QStringList{"127.0.0.1:7"} << QStringList{};
        QTest::newRow("port 0") << "127.0.0.1:0" << QStringList{} << QStringList{"127.0.0.1:0"};
        QTest::newRow("port too big") << "127.0.0.1:65536" << QStringList{} << QStringList{"127.0.0.1:65536"};
        QTest::newRow("signed port") << "127.0.0.1:+5" << QStringList{} << QStringList{"127.0.0.1:+5"};
        QTest::newRow("no port") << "127.0.0.1" << QStringList{} << QStringList{"127.0.0.1"};
        QTest::newRow("private") << "10.0.0.1:55555" << QStringList{} << QStringList{"10.0.0.1:55555"};
        QTest::newRow("broadcast") << "255.255.255.255:55555" << QStringList{}
                                   << QStringList{"255.255.255.255:55555"};
        QTest::newRow("any") << "0.0.0.0:55555" << QStringList{} << QStringList{"0.0.0.0:55555"};
        QTest::newRow("short form of loopback") << "127.1:5" << QStringList{} << QStringList{"127.1:5"};
        QTest::newRow("hex loopback") << "0x7f.0.0.1:5" << QStringList{} << QStringList{"0x7f.0.0.1:5"};
        QTest::newRow("name") << "localhost:5" << QStringList{} << QStringList{"localhost:5"};
        QTest::newRow("IPv6 loopback") << "::1:5" << QStringList{} << QStringList{"::1:5"};
        // A bad entry does not spoil its neighbours: the private address is reported, and the two
        // loopback targets around it are kept in their order.
        QTest::newRow("mixed") << "127.0.0.2:9,192.168.1.255:55555,127.0.0.1:8"
                               << QStringList{"127.0.0.2:9", "127.0.0.1:8"}
                               << QStringList{"192.168.1.255:55555"};
    }
    void targetOverrideParsing()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, rejected);
        QStringList gotRejected;
        QStringList got;
        // The targets are turned back into text so that a failure shows readable addresses.
        // Rejected entries come through the second argument as they were written, less surrounding
        // blanks.
        for (const auto& t : ControllerDiscoveryClient::parseDiscoveryTargets(text, &gotRejected))
            got << QStringLiteral("%1:%2").arg(t.address.toString()).arg(t.port);
        QCOMPARE(got, accepted);
        QCOMPARE(gotRejected, rejected);
    }

    void unusableOverrideSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QStringList>("rejected");
        QTest::newRow("empty") << QByteArray("") << QStringList{};
        QTest::newRow("only commas") << QByteArray(",,") << QStringList{};
        QTest::newRow("private") << QByteArray("10.0.0.1:55555") << QStringList{"10.0.0.1:55555"};
        QTest::newRow("broadcast") << QByteArray("255.255.255.255:55555")
                                   << QStringList{"255.255.255.255:55555"};
        QTest::newRow("port 0") << QByteArray("127.0.0.1:0") << QStringList{"127.0.0.1:0"};
    }
    void unusableOverrideSendsNothing()
    {
        QFETCH(QByteArray, env);
        QFETCH(QStringList, rejected);
        qputenv(C_TargetsEnv, env);
        ControllerDiscoveryClient client;
        QList<zeftest::LogLine> want;
        const QString sig = "ControllerDiscoveryClient::ControllerDiscoveryClient(QObject*)";
        for (const QString& r : rejected)
            want << zeftest::LogLine{QtWarningMsg,
                                     sig + ": WARNING ignoring discovery target \"" + r +
                                         "\": only 127.0.0.0/8 with a port 1-65535 is accepted"};
        want << zeftest::LogLine{QtWarningMsg,
                                 sig + ": WARNING ZEF_DISCOVERY_TARGETS holds no usable target; discovery "
                                       "sends nothing"};
        // Claimed right after construction, which shows that the warnings come from the
        // constructor and not from the start below.
        ZEF_EXPECT_LOG(*m_log, want);
        QVERIFY(client.discoveryTargets().isEmpty());

        auto* socket = client.findChild<QUdpSocket*>();
        QVERIFY(socket);
        QSignalSpy written(socket, &QIODevice::bytesWritten);
        QSignalSpy passes(client.findChild<QTimer*>(), &QTimer::timeout);
        // Starting succeeds even without targets, and the timer runs. Waiting for two timeouts
        // lets the passes happen before the zero count is read; without that wait the check would
        // hold merely because nothing had been due yet.
        QVERIFY(client.startOngoingDiscovery(20));
        QTRY_VERIFY(passes.count() >= 2);
        QCOMPARE(written.count(), 0);
    }

    void requestAtStartAndEachInterval()
    {
        auto client = makeClient();
        const int interval = 300;
        QElapsedTimer clock;
        // Started before the client's timer, so the measured time can only be longer than the
        // timer's own and the lower bound stays valid.
        clock.start();
        QVERIFY(client->startOngoingDiscovery(interval));
        QVERIFY(client->isRunning());

        // The first request goes out inside the call itself.
        QList<QNetworkDatagram> got = m_responder->drain();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).data(), C_Request);
        QCOMPARE(got.at(0).data().size(), 19);
        // The request leaves from the bound port, which is what lets a controller answer to the
        // sender's address and port.
        QCOMPARE(got.at(0).senderPort(), int(client->localPort()));

        QList<QNetworkDatagram> again;
        QTRY_VERIFY_WITH_TIMEOUT((again += m_responder->drain(), !again.isEmpty()), 5000);
        // Exactly one datagram per interval and target. The lower bound that follows is 300 * 95 /
        // 100 = 285 ms; there is no tight upper bound, as a busy machine may run late.
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).data(), C_Request);
        // Timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= interval * 95 / 100, qPrintable(QString::number(clock.elapsed())));

        client->stopOngoingDiscovery();
        QVERIFY(!client->isRunning());
        // Throws away anything sent before the stop, so that the barrier counts only what was sent
        // after it.
        m_responder->drain();
        QCOMPARE(sentBeforeNow(*client), 0);
    }

    void requestReachesEveryTarget()
    {
        Responder second;
        QVERIFY(second.ok());
        qputenv(C_TargetsEnv, (m_responder->target() + "," + second.target()).toLatin1());
        ControllerDiscoveryClient client;
        // The long interval leaves just the pass made inside the call. value(0) gives an empty
        // datagram if nothing came, so the comparison fails properly where at(0) would assert.
        QVERIFY(client.startOngoingDiscovery(60000));
        QCOMPARE(m_responder->drain().value(0).data(), C_Request);
        QCOMPARE(second.drain().value(0).data(), C_Request);
    }

    // A zero or negative argument becomes 1000 ms. The stale limit is three intervals but at least
    // 5000 ms: 3 * 1666 = 4998 is raised to 5000, while 3 * 1667 = 5001 stands. The last row needs
    // 64-bit arithmetic, since three times INT_MAX does not fit an int.
    void intervalAndStaleLimit_data()
    {
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("interval");
        QTest::addColumn<qint64>("staleLimit");
        QTest::newRow("0") << 0 << 1000 << qint64(5000);
        QTest::newRow("-5") << -5 << 1000 << qint64(5000);
        QTest::newRow("1000") << 1000 << 1000 << qint64(5000);
        QTest::newRow("1666") << 1666 << 1666 << qint64(5000);
        QTest::newRow("1667") << 1667 << 1667 << qint64(5001);
        QTest::newRow("2000") << 2000 << 2000 << qint64(6000);
        QTest::newRow("INT_MAX") << INT_MAX << INT_MAX << 3 * qint64(INT_MAX);
    }
    void intervalAndStaleLimit()
    {
        QFETCH(int, argument);
        QFETCH(int, interval);
        QFETCH(qint64, staleLimit);
        auto client = makeClient();
        QVERIFY(client->startOngoingDiscovery(argument));
        QCOMPARE(client->broadcastInterval_ms(), interval);
        QCOMPARE(client->staleLimit_ms(), staleLimit);
        client->stopOngoingDiscovery();
    }

    // Expected entries read name|ip|version|serial|flag. A reply is used only with the exact
    // prefix, exactly five fields after it and an address in plain dotted form. Empty names and
    // serials are allowed, and the flag is true for the exact text "true" alone; other texts mean
    // false and do not discard the reply.
    void replyParsing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("entry"); // empty: ignored
        const QString none;
        QTest::newRow("example") << bytes("ZEF_CONTROLLER:Lab:192.168.1.20:3.2.2:S100:true")
                                 << "Lab|192.168.1.20|3.2.2|S100|true";
        QTest::newRow("True") << bytes("ZEF_CONTROLLER:Lab:192.168.1.20:3.2.2:S100:True")
                              << "Lab|192.168.1.20|3.2.2|S100|false";
        QTest::newRow("true LF") << bytes("ZEF_CONTROLLER:Lab:192.168.1.20:3.2.2:S100:true\n")
                                 << "Lab|192.168.1.20|3.2.2|S100|false";
        QTest::newRow("false") << bytes("ZEF_CONTROLLER:Lab:10.0.0.1:1:S1:false")
                               << "Lab|10.0.0.1|1|S1|false";
        QTest::newRow("empty flag") << bytes("ZEF_CONTROLLER:Lab:10.0.0.1:1:S1:")
                                    << "Lab|10.0.0.1|1|S1|false";
        // The fields are split at the colons first and then cut at their first NUL, so "Lab\0junk"
        // becomes "Lab" without losing the address after it. In the literal no octal digit may
        // follow \0, or C++ would read both as one character.
        QTest::newRow("NUL ends each text")
            << bytes("ZEF_CONTROLLER:Lab\0junk:10.0.0.1\0x:3.2\0.2:S1\0Z:true\0x")
            << "Lab|10.0.0.1|3.2|S1|true";
        QTest::newRow("empty serial")
            << bytes("ZEF_CONTROLLER:Lab:10.0.0.1:3.2.2::true") << "Lab|10.0.0.1|3.2.2||true";
        QTest::newRow("empty name") << bytes("ZEF_CONTROLLER::10.0.0.1:3.2.2:S1:true")
                                    << "|10.0.0.1|3.2.2|S1|true";
        QTest::newRow("UTF-8") << QStringLiteral("ZEF_CONTROLLER:Labor Müller:10.0.0.1:v:S:x").toUtf8()
                               << QStringLiteral("Labor Müller|10.0.0.1|v|S|false");
        // Bidirectional controls would reorder the address shown beside the name.
        QTest::newRow("right-to-left override")
            << QStringLiteral("ZEF_CONTROLLER:\u202e live:10.0.0.2:\u202e3.2:\u202eS1:false").toUtf8()
            << " live|10.0.0.2|3.2|S1|false";
        QTest::newRow("every bidirectional control")
            << QStringLiteral("ZEF_CONTROLLER:a\u202ab\u202bc\u202cd\u202de\u202ef\u2066g\u2067h\u2068i"
                              "\u2069j\u200ek\u200fl\u061cm:10.0.0.1:v\u2066:S:x")
                   .toUtf8()
            << "abcdefghijklm|10.0.0.1|v|S|false";
        // These code points sit directly beside the removed ranges, for example U+2029 before
        // U+202A and U+202F after U+202E. A range one too wide would eat them and fail this row.
        QTest::newRow("neighbours of the controls stay")
            << QStringLiteral("ZEF_CONTROLLER:\u200d\u2029\u202f\u2065\u206a\u061b:10.0.0.1:v:S:x").toUtf8()
            << QStringLiteral("\u200d\u2029\u202f\u2065\u206a\u061b|10.0.0.1|v|S|false");
        QTest::newRow("four fields") << bytes("ZEF_CONTROLLER:Lab:10.0.0.1:3.2.2:S1") << none;
        // A colon inside the name cannot be told from a separator, so the reply is dropped and not
        // guessed at.
        QTest::newRow("six fields") << bytes("ZEF_CONTROLLER:La:b:10.0.0.1:3.2.2:S1:true") << none;
        QTest::newRow("prefix only") << bytes("ZEF_CONTROLLER:") << none;
        QTest::newRow("prefix case") << bytes("zef_controller:Lab:10.0.0.1:3.2.2:S1:true") << none;
        // Splits into six pieces like a valid reply does, so only the prefix check can turn it
        // away.
        QTest::newRow("prefix without colon") << bytes("ZEF_CONTROLLERLab:10.0.0.1:3.2.2:S1:true:x") << none;
        QTest::newRow("leading blank") << bytes(" ZEF_CONTROLLER:Lab:10.0.0.1:3.2.2:S1:true") << none;
        QTest::newRow("the request") << C_Request << none;
        QTest::newRow("empty datagram") << QByteArray() << none;
        // The addresses from here on are ones that lenient parsers may accept or rewrite. Refusing
        // them keeps one spelling per address, which matters because the merge matches entries by
        // ip.
        QTest::newRow("ip leading zero") << bytes("ZEF_CONTROLLER:Lab:010.0.0.1:3.2.2:S1:true") << none;
        QTest::newRow("ip hex") << bytes("ZEF_CONTROLLER:Lab:0x7f.1:3.2.2:S1:true") << none;
        QTest::newRow("ip three parts") << bytes("ZEF_CONTROLLER:Lab:10.0.1:3.2.2:S1:true") << none;
        QTest::newRow("ip out of range") << bytes("ZEF_CONTROLLER:Lab:256.0.0.1:3.2.2:S1:true") << none;
        QTest::newRow("ip blank") << bytes("ZEF_CONTROLLER:Lab: 10.0.0.1:3.2.2:S1:true") << none;
        QTest::newRow("ip name") << bytes("ZEF_CONTROLLER:Lab:localhost:3.2.2:S1:true") << none;
        QTest::newRow("ip empty") << bytes("ZEF_CONTROLLER:Lab::3.2.2:S1:true") << none;
        QTest::newRow("ip IPv6") << bytes("ZEF_CONTROLLER:Lab:fe80--1:3.2.2:S1:true") << none;
    }
    void replyParsing()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, entry);
        auto client = makeClient();
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        const QDateTime before = QDateTime::currentDateTime();
        // A valid reply after the one under test shows when both were read.
        m_responder->sendAll({datagram, reply("Sentinel", "127.0.0.99", "SENT")}, client->localPort());
        QTRY_COMPARE(spy.count(), 1);

        const QList<ControllerInfoStruct> list = client->discoveredControllers();
        QCOMPARE(listOf(spy, 0).size(), list.size());
        QCOMPARE(list.last().name, QStringLiteral("Sentinel"));
        if (entry.isEmpty()) {
            QCOMPARE(list.size(), 1);
            return;
        }
        QCOMPARE(list.size(), 2);
        const ControllerInfoStruct& c = list.first();
        QCOMPARE(QStringList({c.name, c.ip, c.version, c.serialNumber, c.anyControllingUI ? "true" : "false"})
                     .join('|'),
                 entry);
        const QDateTime stamp =
            QDateTime::fromString(c.timestampOfLastDiscovery, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY2(stamp.isValid(), qPrintable(c.timestampOfLastDiscovery));
        QCOMPARE(c.timestampOfLastDiscovery.size(), 23);
        // The timestamp is local time with milliseconds, 23 characters long, and must fall between
        // the moment before sending and now. One millisecond of slack is allowed at the lower end.
        QVERIFY(stamp >= before.addMSecs(-1) && stamp <= QDateTime::currentDateTime());
    }

    // A reply matches an entry by equal ip or by equal non-empty serial. The first match is
    // overwritten in place, further matches are removed, and a reply without a match is appended.
    // List positions thus stay steady for a viewer while controllers answer again.
    void merge_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QStringList>("want");
        const QByteArray a = reply("A", "10.0.0.1", "S1"), b = reply("B", "10.0.0.2", "S2"),
                         c = reply("C", "10.0.0.3", "S3");
        QTest::newRow("new ones appended in order")
            << QList<QByteArray>{a, b, c}
            << QStringList{"A|10.0.0.1|S1|false", "B|10.0.0.2|S2|false", "C|10.0.0.3|S3|false"};
        QTest::newRow("ip match overwrites in place")
            << QList<QByteArray>{a, b, reply("X", "10.0.0.1", "S9", true)}
            << QStringList{"X|10.0.0.1|S9|true", "B|10.0.0.2|S2|false"};
        QTest::newRow("serial match follows a moved controller")
            << QList<QByteArray>{a, b, reply("A2", "10.0.0.7", "S1")}
            << QStringList{"A2|10.0.0.7|S1|false", "B|10.0.0.2|S2|false"};
        // The list is A, C, B. The reply has A's ip and B's serial, so A at index 0 takes the new
        // values, B at index 2 is removed, and C moves up without being changed.
        QTest::newRow("ip of one and serial of another collapse into the first")
            << QList<QByteArray>{a, c, b, reply("R", "10.0.0.1", "S2")}
            << QStringList{"R|10.0.0.1|S2|false", "C|10.0.0.3|S3|false"};
        QTest::newRow("first match by serial, later by ip")
            << QList<QByteArray>{a, b, reply("R", "10.0.0.2", "S1")} << QStringList{"R|10.0.0.2|S1|false"};
        QTest::newRow("refresh keeps the place")
            << QList<QByteArray>{a, b, c, reply("B2", "10.0.0.2", "S2", true)}
            << QStringList{"A|10.0.0.1|S1|false", "B2|10.0.0.2|S2|true", "C|10.0.0.3|S3|false"};
        QTest::newRow("repeated reply stays one entry")
            << QList<QByteArray>{a, a, a} << QStringList{"A|10.0.0.1|S1|false"};
        // Two controllers without a serial are not the same controller. If empty serials counted
        // as equal, Q would overwrite P and the list would shrink to one entry.
        QTest::newRow("empty serials match only by ip")
            << QList<QByteArray>{reply("P", "10.0.0.1", ""), reply("Q", "10.0.0.2", ""),
                                 reply("P2", "10.0.0.1", "")}
            << QStringList{"P2|10.0.0.1||false", "Q|10.0.0.2||false"};
        QTest::newRow("empty serial in reply never matches a serial")
            << QList<QByteArray>{a, reply("N", "10.0.0.5", "")}
            << QStringList{"A|10.0.0.1|S1|false", "N|10.0.0.5||false"};
        QTest::newRow("entry without serial matched only by ip")
            << QList<QByteArray>{reply("P", "10.0.0.1", ""), reply("Q", "10.0.0.2", "S7")}
            << QStringList{"P|10.0.0.1||false", "Q|10.0.0.2|S7|false"};
    }
    void merge()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, want);
        auto client = makeClient();
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        m_responder->sendAll(replies, client->localPort());
        // All pending at once: one drained batch, one signal.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(summary(client->discoveredControllers()), want);
        QCOMPARE(summary(listOf(spy, 0)), want);
        // The getter and the signal already agreed; the barrier now proves that no second signal
        // was still on its way.
        QCOMPARE(signalsBeforeNow(*client, spy), 1);
    }

    void threePendingRepliesGiveOneSignal()
    {
        auto client = makeClient();
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        m_responder->sendAll(
            {reply("A", "10.0.0.1", "S1"), reply("B", "10.0.0.2", "S2"), reply("C", "10.0.0.3", "S3")},
            client->localPort());
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(listOf(spy, 0).size(), 3);
        QCOMPARE(signalsBeforeNow(*client, spy), 1);

        // A batch of nothing but junk changes nothing and says nothing.
        m_responder->sendAll({"junk", bytes("ZEF_CONTROLLER:a:b")}, client->localPort());
        QCOMPARE(signalsBeforeNow(*client, spy), 2);
        // Three controllers plus the two barriers, Barrier1 from the first check and Barrier2 from
        // the second. The junk added no entry.
        QCOMPARE(listOf(spy, 2).size(), 5);
    }

    void purgeKeepsAgeEqualToLimit()
    {
        auto client = makeClient();
        qint64 now = 1000;
        // The clock reads a local variable through a reference, so assigning to now moves the
        // client's time at once and without waiting. Only ages are simulated: the timer's ticks
        // still come in real time.
        client->setClock([&now] { return now; });
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        m_responder->sendAll({reply("A", "10.0.0.1", "S1")}, client->localPort());
        QTRY_COMPARE(spy.count(), 1);
        now = 3000;
        m_responder->sendAll({reply("B", "10.0.0.2", "S2")}, client->localPort());
        QTRY_COMPARE(spy.count(), 2);

        // Started only after both replies are in, with A seen at 1000 and B at 3000. The short
        // interval makes ticks frequent while the limit stays at its floor of 5000.
        QVERIFY(client->startOngoingDiscovery(20)); // stale limit 5000
        QCOMPARE(client->staleLimit_ms(), qint64(5000));
        // Each tick sends and then purges: a request seen means that tick's purge ran.
        auto nextTick = [&] {
            // Reading the total first also clears requests from earlier ticks. The next one must
            // then come from a tick that ran after now was changed. Control returns here only
            // after the tick's handler has finished, purge included.
            const int n = m_responder->received();
            QTRY_VERIFY(m_responder->received() > n);
        };

        // A's age is 6000 - 1000 = 5000, equal to the limit, and it stays. A tick that removes
        // nothing must not emit either.
        now = 6000; // A exactly at the limit
        nextTick();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(client->discoveredControllers().size(), 2);

        // Now 5001 is over the limit, A goes, and one signal carries the shortened list.
        now = 6001; // A one past it
        nextTick();
        QCOMPARE(spy.count(), 3);
        QCOMPARE(summary(listOf(spy, 2)), QStringList{"B|10.0.0.2|S2|false"});

        now = 8000; // B at the limit
        nextTick();
        QCOMPARE(spy.count(), 3);
        // B was seen at 3000 and is now 5001 old. Losing the last entry still emits, with an empty
        // list, so that a viewer can clear its display.
        now = 8001;
        nextTick();
        QCOMPARE(spy.count(), 4);
        QVERIFY(listOf(spy, 3).isEmpty());
    }

    void stoppedDiscoveryStillMergesButNeverPurges()
    {
        auto client = makeClient();
        qint64 now = 0;
        client->setClock([&now] { return now; });
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        // Started and stopped once so that the interval and limit are set and the timer has been
        // used; the drain below removes the request this start sent.
        QVERIFY(client->startOngoingDiscovery(20));
        client->stopOngoingDiscovery();
        m_responder->drain();

        m_responder->sendAll({reply("A", "10.0.0.1", "S1")}, client->localPort());
        QTRY_COMPARE(spy.count(), 1);
        // A is now far older than the 5000 ms limit. It stays listed because stopping ends the
        // passes, while the socket remains bound and goes on taking replies.
        now = 1000000;
        // Purging happens only on the timer's passes.
        QVERIFY(!client->isRunning());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(client->discoveredControllers().size(), 1);
        QVERIFY(m_responder->drain().isEmpty());
    }

    void fullListReplacesTheEntrySeenLongestAgo()
    {
        auto client = makeClient();
        qint64 now = 0;
        client->setClock([&now] { return now; });
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        const int cap = ControllerDiscoveryClient::C_MaxDiscoveredControllers;
        QCOMPARE(cap, 256);
        // In batches, so the receive buffer never drops any; batch b is seen
        // at b * 100 ms.
        for (int batch = 0; batch < cap / 64; ++batch) {
            // The 256 entries come as four batches of 64, seen at 0, 100, 200 and 300. Each wait
            // for a signal empties the socket before the next batch is sent. With empty serials,
            // entries are told apart by ip alone.
            now = batch * 100;
            QList<QByteArray> replies;
            for (int i = 0; i < 64; ++i)
                replies << reply("C", QStringLiteral("10.0.%1.%2").arg(batch).arg(i), QString());
            m_responder->sendAll(replies, client->localPort());
            QTRY_COMPARE(spy.count(), batch + 1);
        }
        QCOMPARE(client->discoveredControllers().size(), cap);

        // Full: a listed one refreshes in place; a new controller is
        // appended in place of the one seen longest ago (the first of batch 0
        // that was not refreshed), the next one in place of the next.
        now = 1000;
        m_responder->sendAll({reply("Fresh", "10.0.0.0", ""), reply("New", "10.1.0.1", "SN"),
                              reply("Newer", "10.1.0.2", "SM")},
                             client->localPort());
        QTRY_COMPARE(spy.count(), cap / 64 + 1);
        QList<ControllerInfoStruct> list = client->discoveredControllers();
        QCOMPARE(list.size(), cap);
        QCOMPARE(summary(list.mid(0, 2)), (QStringList{"Fresh|10.0.0.0||false", "C|10.0.0.3||false"}));
        QCOMPARE(summary(list.mid(cap - 2)),
                 (QStringList{"New|10.1.0.1|SN|false", "Newer|10.1.0.2|SM|false"}));
        QCOMPARE(list.last().lastSeen_ms, qint64(1000));
        QCOMPARE(summary(listOf(spy, cap / 64)), summary(list));

        // Seen longest ago by the clock, not by list position: with batch 0
        // refreshed, a newcomer replaces the first entry of batch 1.
        now = 1100;
        QList<QByteArray> batch0;
        for (int i = 3; i < 64; ++i)
            batch0 << reply("C", QStringLiteral("10.0.0.%1").arg(i), QString());
        m_responder->sendAll(batch0, client->localPort());
        QTRY_COMPARE(spy.count(), cap / 64 + 2);
        m_responder->sendAll({reply("Late", "10.2.0.1", "SL")}, client->localPort());
        QTRY_COMPARE(spy.count(), cap / 64 + 3);
        list = client->discoveredControllers();
        QCOMPARE(list.size(), cap);
        QCOMPARE(summary(list.mid(62, 1)), QStringList{"C|10.0.1.1||false"});
        QCOMPARE(summary(list.mid(cap - 3)),
                 (QStringList{"New|10.1.0.1|SN|false", "Newer|10.1.0.2|SM|false", "Late|10.2.0.1|SL|false"}));
        QVERIFY(!summary(list).contains("C|10.0.1.0||false"));

        // The purge still drops what fell silent.
        now = 100 + 5001;
        QVERIFY(client->startOngoingDiscovery(20));
        QTRY_COMPARE(spy.count(), cap / 64 + 4);
        client->stopOngoingDiscovery();
        // 256 - 63 = 193. The first 64 are the 62 survivors of batch 0 with New and Newer, the 1
        // is Late, and the rest are batches 2 and 3.
        QCOMPARE(client->discoveredControllers().size(), 64 + 1 + 2 * 64);
    }

    void bindFailure()
    {
        // Hold a loopback port exclusively so binding to it must fail.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress));
        qputenv(C_TargetsEnv, m_responder->target().toLatin1());
        // The constructor tries to bind, and failing there gives a warning but no signal, as
        // nobody can be connected yet. The object stays usable.
        ControllerDiscoveryClient client(QHostAddress::LocalHost, holder.localPort());
        ZEF_EXPECT_LOG(*m_log, {{QtWarningMsg, "Failed to bind UDP socket for discovery"}});
        QVERIFY(!client.isBound());

        QSignalSpy failed(&client, &ControllerDiscoveryClient::sig_startOngoingDiscoveryFailed);
        // Starting tries the bind again, hence a second warning, and now also emits the failure
        // signal. The timer does not run and nothing is sent, yet the interval and limit already
        // hold the new values.
        QVERIFY(!client.startOngoingDiscovery(1500));
        ZEF_EXPECT_LOG(*m_log, {{QtWarningMsg, "Failed to bind UDP socket for discovery"}});
        QCOMPARE(failed.count(), 1);
        QVERIFY(!client.isRunning());
        QCOMPARE(client.broadcastInterval_ms(), 1500);
        QCOMPARE(client.staleLimit_ms(), qint64(5000));
        QVERIFY(m_responder->drain().isEmpty());

        // Once the port is free again the next pass binds and sends.
        holder.close();
        // Starting again is enough to recover, with no new client needed. The failure count
        // staying at 1 shows that a successful start does not emit that signal.
        QVERIFY(client.startOngoingDiscovery(1500));
        QVERIFY(client.isRunning());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(m_responder->drain().value(0).data(), C_Request);
    }

    void getterFromAnotherThread()
    {
        auto client = makeClient();
        QSignalSpy spy(client.get(), &ControllerDiscoveryClient::sig_discoveredControllers);
        m_responder->sendAll({reply("A", "10.0.0.1", "S1"), reply("B", "10.0.0.2", "S2")},
                             client->localPort());
        QTRY_COMPARE(spy.count(), 1);

        QStringList fromThread;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { fromThread = summary(client->discoveredControllers()); }));
        // The getter in the worker waits for this thread to answer, so this thread has to keep
        // handling events. Calling wait() straight away would leave each thread waiting for the
        // other.
        thread->start();
        // The copy is made here, on the client's thread, while we spin.
        QTRY_VERIFY(thread->isFinished());
        // Joins the worker before its result is read, so fromThread needs no lock.
        thread->wait();
        QCOMPARE(fromThread, summary(client->discoveredControllers()));
        QCOMPARE(fromThread.size(), 2);
    }

    void controllerInfoMetaObject()
    {
        const QMetaObject& mo = ControllerInfoStruct::staticMetaObject;
        QStringList names;
        // Starts at propertyOffset(), which skips inherited properties. lastSeen_ms is a plain
        // member and must not turn up among the names. A gadget has no signals, so none of its
        // properties can notify.
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            names << mo.property(i).name();
            QVERIFY(mo.property(i).isWritable());
            QVERIFY(!mo.property(i).hasNotifySignal());
        }
        QCOMPARE(names, (QStringList{"serialNumber", "name", "ip", "version", "anyControllingUI",
                                     "timestampOfLastDiscovery"}));

        ControllerInfoStruct c;
        QVERIFY(c.serialNumber.isEmpty() && c.name.isEmpty() && c.ip.isEmpty() && c.version.isEmpty() &&
                c.timestampOfLastDiscovery.isEmpty() && !c.anyControllingUI);
        QVERIFY(mo.property(mo.indexOfProperty("ip")).writeOnGadget(&c, QStringLiteral("10.0.0.4")));
        QVERIFY(mo.property(mo.indexOfProperty("anyControllingUI")).writeOnGadget(&c, true));
        QCOMPARE(c.ip, QStringLiteral("10.0.0.4"));
        QVERIFY(c.anyControllingUI);

        QVERIFY(QMetaType::type("ControllerInfoStruct") != QMetaType::UnknownType);
        const QVariant list = QVariant::fromValue(QList<ControllerInfoStruct>{c, c});
        // A list value must convert to a sequence of variants, otherwise generic code such as the
        // QML engine could not walk through it.
        QVERIFY(list.canConvert<QVariantList>());
        QCOMPARE(list.value<QSequentialIterable>().size(), 2);
    }

    void discoveryMetaObject()
    {
        // What the scene sees, in order; the three internal operations stay out.
        const QMetaObject& mo = ControllerDiscoveryClient::staticMetaObject;
        QStringList methods;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            // The signature already contains the argument types, and the parameter names follow in
            // a second pair of brackets; a method without arguments therefore ends in "()()".
            // Names are checked too, because QML signal handlers use them.
            methods << QStringLiteral("%1 %2 %3(%4)")
                           .arg(m.methodType() == QMetaMethod::Signal ? "signal" : "invokable",
                                QString::fromLatin1(m.typeName()), QString::fromLatin1(m.methodSignature()),
                                QString::fromLatin1(m.parameterNames().join(',')));
        }
        QCOMPARE(
            methods,
            (QStringList{"signal void sig_discoveredControllers(QList<ControllerInfoStruct>)(controllers)",
                         "signal void sig_startOngoingDiscoveryFailed()()",
                         "invokable bool isCanonicalIPv4(QString)(text)",
                         "invokable bool startOngoingDiscovery(int)(timeBetweenDiscoveryBroadcasts_ms)",
                         "invokable void stopOngoingDiscovery()()"}));
        QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 1);
        const QMetaProperty list = mo.property(mo.propertyOffset());
        QCOMPARE(QByteArray(list.name()), QByteArray("discoveredControllers"));
        QCOMPARE(QByteArray(list.typeName()), QByteArray("QList<ControllerInfoStruct>"));
        // Read-only with a notify signal: a scene cannot replace the list, but its bindings are
        // evaluated again whenever the client emits.
        QVERIFY(!list.isWritable());
        QCOMPARE(list.notifySignal().methodSignature(),
                 QByteArray("sig_discoveredControllers(QList<ControllerInfoStruct>)"));
    }

    void qmlSeesTheListAsAnArray()
    {
        // The type must be registered before the component is compiled, or the import fails. The
        // override must also be in place before create(), since QML builds the client itself and
        // makeClient() plays no part.
        ControllerDiscoveryClient::registerQmlType();
        qputenv(C_TargetsEnv, m_responder->target().toLatin1());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import ControllerDiscoveryClient 1.0\nControllerDiscoveryClient {}\n", QUrl());
        // Declared after the engine and so destroyed before it, which keeps the engine alive for
        // as long as the object needs it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* client = qobject_cast<ControllerDiscoveryClient*>(object.get());
        QVERIFY(client);
        QCOMPARE(client->discoveryTargets().size(), 1);

        QSignalSpy spy(client, &ControllerDiscoveryClient::sig_discoveredControllers);
        m_responder->sendAll({reply("A", "10.0.0.1", "S1", true), reply("B", "10.0.0.2", "S2")},
                             client->localPort());
        QTRY_COMPARE(spy.count(), 1);

        auto eval = [&](const QString& expression) {
            // The client is the scope object, so an unqualified name such as discoveredControllers
            // resolves to its property. A failed expression is logged as a warning, which
            // cleanup() then reports, even where the empty result might convert to an expected
            // value.
            QQmlExpression e(engine.rootContext(), client, expression);
            const QVariant v = e.evaluate();
            if (e.hasError())
                qWarning() << e.error().toString();
            return v;
        };
        QCOMPARE(eval("discoveredControllers.length").toInt(), 2);
        QCOMPARE(eval("discoveredControllers[1].name").toString(), QStringLiteral("B"));
        QCOMPARE(eval("discoveredControllers[0].ip").toString(), QStringLiteral("10.0.0.1"));
        QCOMPARE(eval("discoveredControllers[0].anyControllingUI").toBool(), true);
        QCOMPARE(eval("discoveredControllers[1].serialNumber").toString(), QStringLiteral("S2"));
        QVERIFY(client->startOngoingDiscovery(60000));
        QCOMPARE(m_responder->drain().value(0).data(), C_Request);
    }
};

// No GUI is needed, but an application object is: the sockets, timers and queued calls above all
// depend on its event loop.
QTEST_GUILESS_MAIN(TestControllerDiscovery)
#include "tst_controllerdiscovery.moc"
