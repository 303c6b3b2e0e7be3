// The relay with the packet check between the fake controller and the
// client's nodes, through a loopback proxy that rewrites one controller packet
// the way a broken or hostile controller would: no rewrite crashes the client,
// a bad signal is dropped, bad state closes the link and Qt reconnects.
// Also: a packet that stops coming in closes the link, only this process may
// attach to a relay, a runtime or temporary folder too long for a local
// socket leaves the relay listening elsewhere, and a node switched to
// another controller is linked to that one alone.
#include "FakeController.h"
#include "FloatVector.h"
#include "LinkNode.h"
#include "LinkPacketCheck.h"
#include "LinkRecords.h"
#include "LinkRelay.h"
#include "LogCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A remote-object type name as a variant carries it: length, text, terminator.
QByteArray streamedTypeName(const char* name)
{
    const QByteArray text = QByteArray(name) + '\0';
    return bigEndian32(quint32(text.size())) + text;
}

quint16 packetType(const QByteArray& body)
{
    return body.size() >= 2 ? qFromBigEndian<quint16>(body.constData()) : 0;
}

// Sits between a client and the fake controller: the client's bytes go on
// unchanged, the controller's packets one by one; the first packet the
// armed rewrite accepts is changed, then the rewrite is spent.
class RewritingProxy : public QObject {
public:
    // Changes body and length of a packet it wants; false leaves it alone.
    using Rewrite = std::function<bool(QByteArray& body, quint32& length)>;

    bool start(const QUrl& target)
    {
        m_target = target;
        connect(&m_server, &QTcpServer::newConnection, this, &RewritingProxy::onNewConnection);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(m_server.serverPort())); }
    void arm(const Rewrite& rewrite) { m_rewrite = rewrite; }
    bool spent() const { return !m_rewrite; }

private:
    void onNewConnection()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto* upstream = new QTcpSocket(this);
            auto buffer = QSharedPointer<QByteArray>::create();
            auto close = [client, upstream] {
                client->disconnect();
                upstream->disconnect();
                client->abort();
                upstream->abort();
                client->deleteLater();
                upstream->deleteLater();
            };
            auto toUpstream = [client, upstream] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
            };
            connect(upstream, &QTcpSocket::connected, this, toUpstream);
            connect(client, &QTcpSocket::readyRead, this, toUpstream);
            connect(upstream, &QTcpSocket::readyRead, this, [this, client, upstream, buffer] {
                buffer->append(upstream->readAll());
                while (buffer->size() >= 4) {
                    quint32 length = qFromBigEndian<quint32>(buffer->constData());
                    if (quint32(buffer->size() - 4) < length)
                        break;
                    QByteArray body = buffer->mid(4, int(length));
                    buffer->remove(0, 4 + int(length));
                    if (m_rewrite && m_rewrite(body, length))
                        m_rewrite = Rewrite();
                    client->write(bigEndian32(length) + body);
                }
            });
            connect(upstream, &QTcpSocket::disconnected, this, close);
            connect(client, &QTcpSocket::disconnected, this, close);
            upstream->connectToHost(m_target.host(), quint16(m_target.port()));
        }
    }

    QTcpServer m_server;
    QUrl m_target;
    Rewrite m_rewrite;
};

// Rewrites the first invoke packet that carries a frame.
RewritingProxy::Rewrite onFrame(const std::function<void(QByteArray&, quint32&)>& change)
{
    return [change](QByteArray& body, quint32& length) {
        if (packetType(body) != QtRemoteObjects::InvokePacket ||
            !body.contains(streamedTypeName("ITYPE_spData")))
            return false;
        change(body, length);
        return true;
    };
}

// Sets the 32-bit count that follows a streamed type name.
std::function<void(QByteArray&, quint32&)> countAfter(const char* typeName, quint32 count)
{
    return [typeName, count](QByteArray& body, quint32&) {
        const QByteArray name = streamedTypeName(typeName);
        const int at = body.indexOf(name) + name.size();
        qToBigEndian(count, body.data() + at);
    };
}

const QString C_Timestamp = QStringLiteral("2024-06-01 10:11:12");

ITYPE_spData spectra(int numPts)
{
    FloatVector s(2 * numPts);
    FloatVector p(2 * numPts);
    for (int i = 0; i < 2 * numPts; ++i) {
        s[i] = float(i) * 0.5f;
        p[i] = -float(i);
    }
    return ITYPE_spData(numPts, s, p);
}

void sendFrame(FakeController& fake, int portIndex)
{
    emit fake.instrument()->sig_ui_newInstrumentMeasurementData(
        portIndex, spectra(16), ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, C_Timestamp, true),
        ITYPE_OfdrData());
}

enum class Outcome { Dropped, Closed };

// What a process other than this one got from the relay's socket.
struct ForeignReport {
    bool connected = false;
    bool closed = false; // the relay closed the connection
    qint64 received = 0;
};

// Dials the socket from a child process, reads until the relay closes the
// connection or 5 s pass, and reports through a pipe.
bool dialFromAnotherProcess(const QString& socketPath, ForeignReport& report)
{
    const QByteArray path = QFile::encodeName(socketPath);
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only system calls here: the parent's other threads are gone.
        ForeignReport seen;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            seen.connected = true;
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                seen.received += n;
            seen.closed = n == 0;
        }
        const ssize_t written = ::write(channel[1], &seen, sizeof seen);
        ::_exit(written == ssize_t(sizeof seen) ? 0 : 1);
    }
    ::close(channel[1]);
    ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
    // The relay answers on this thread's event loop.
    const bool reported = QTest::qWaitFor(
        [&] { return ::read(channel[0], &report, sizeof report) == ssize_t(sizeof report); }, 15000);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reported;
}

// A controller that sends one packet's bytes as the test says: a length
// prefix, then chunks of the body at a steady interval.
class TricklingController : public QObject {
public:
    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(m_server.serverPort())); }
    // Starts on the next connection.
    void send(quint32 length, int chunkBytes, int interval_ms, int chunks)
    {
        m_length = length;
        m_chunk = QByteArray(chunkBytes, '\x5a');
        m_chunks = chunks;
        m_timer.setInterval(interval_ms);
        connect(&m_server, &QTcpServer::newConnection, this, &TricklingController::onConnection);
        connect(&m_timer, &QTimer::timeout, this, &TricklingController::sendChunk);
    }
    int connections() const { return m_connections; }
    int chunksSent() const { return m_sent; }
    bool linked() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    // Since the last chunk was sent.
    qint64 sinceLastChunk_ms() const { return m_lastChunk.elapsed(); }

private:
    void onConnection()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            if (++m_connections > 1)
                continue; // the relay dialled again: that is all this side needs to see
            m_socket = socket;
            m_socket->write(bigEndian32(m_length));
            sendChunk();
            m_timer.start();
        }
    }
    void sendChunk()
    {
        if (!linked() || m_sent == m_chunks) {
            m_timer.stop();
            return;
        }
        m_socket->write(m_chunk);
        m_socket->flush();
        m_lastChunk.start();
        ++m_sent;
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_timer;
    QElapsedTimer m_lastChunk;
    quint32 m_length = 0;
    QByteArray m_chunk;
    int m_chunks = 0;
    int m_sent = 0;
    int m_connections = 0;
};

// Open links of the controller, on both ports.
int linksOf(const FakeController& controller)
{
    return controller.openConnections();
}

const char* C_RelayWarning = "void LinkRelay::onControllerData() : WARNING ";

} // namespace

Q_DECLARE_METATYPE(RewritingProxy::Rewrite)
Q_DECLARE_METATYPE(Outcome)

class tst_LinkRelay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void framesPassUnchanged();
    void largeFramesPassUnchanged();
    void largeFramesCrossAsHandles_data();
    void largeFramesCrossAsHandles();
    void largeBufferOutlivesSmallPackets();
    void forgedHandOverIsRefused();
    void closedLinkLeavesNothingHandedOver();
    void badPacket_data();
    void badPacket();
    void badReplyEndsTheCallWithoutValue();
    void secondConnectionIsTurnedAway();
    void foreignProcessIsRefused();
    void longSocketFolder_data();
    void longSocketFolder();
    void controllerLossClosesNodeSide();
    void stalledPacketClosesTheLink_data();
    void stalledPacketClosesTheLink();
    void switchingControllers_data();
    void switchingControllers();

private:
    bool connectNodes();

    QScopedPointer<FakeController> m_fake;
    QScopedPointer<RewritingProxy> m_instrumentProxy;
    QScopedPointer<RewritingProxy> m_connectionProxy;
    QScopedPointer<LinkNode> m_node;
    QScopedPointer<LinkNode> m_connectionNode;
    QScopedPointer<ZEFInterfaceReplica> m_zef;
    QScopedPointer<ConnectionInterfaceReplica> m_connection;
};

void tst_LinkRelay::init()
{
    qRegisterMetaType<QRemoteObjectReplica::State>();
    m_fake.reset(new FakeController);
    QVERIFY(m_fake->start());
    m_instrumentProxy.reset(new RewritingProxy);
    m_connectionProxy.reset(new RewritingProxy);
    QVERIFY(m_instrumentProxy->start(m_fake->instrumentUrl()));
    QVERIFY(m_connectionProxy->start(m_fake->connectionUrl()));
    m_zef.reset(new ZEFInterfaceReplica);
    m_connection.reset(new ConnectionInterfaceReplica);
    m_node.reset(new LinkNode);
    m_connectionNode.reset(new LinkNode);
    m_zef->setNode(m_node.data());
    m_connection->setNode(m_connectionNode.data());
}

void tst_LinkRelay::cleanup()
{
    m_zef.reset();
    m_connection.reset();
    m_node.reset();
    m_connectionNode.reset();
    m_instrumentProxy.reset();
    m_connectionProxy.reset();
    m_fake.reset();
}

bool tst_LinkRelay::connectNodes()
{
    return m_node->connectToNode(m_instrumentProxy->url()) &&
           m_connectionNode->connectToNode(m_connectionProxy->url());
}

void tst_LinkRelay::framesPassUnchanged()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    QTRY_COMPARE(m_connection->state(), QRemoteObjectReplica::Valid);
    QVERIFY(m_node->relayFor(m_instrumentProxy->url()));
    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    sendFrame(*m_fake, 3);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toInt(), 3);
    const ITYPE_spData received = frames.at(0).at(1).value<ITYPE_spData>();
    QVERIFY(received.sData() == spectra(16).sData());
    QVERIFY(received.pData() == spectra(16).pData());
    QCOMPARE(frames.at(0).at(2).value<ITYPE_MeasurementSettings>().timestamp(), C_Timestamp);
    m_fake->instrument()->setServerStatus(42);
    QTRY_COMPARE(m_zef->serverStatus(), 42);
}

// Frames larger than every socket buffer, one after the other: the relay's
// slices and its reused packet buffer keep every byte in order.
void tst_LinkRelay::largeFramesPassUnchanged()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    const int points = 1 << 20;
    const ITYPE_MeasurementSettings settings(400, 1000, 12.5f, 1.4682f, 1, C_Timestamp, true);
    auto marked = [points](int port) {
        ITYPE_spData data = spectra(points);
        FloatVector s = data.sData();
        s[port] = -1.0f;
        data.setSData(s);
        return data;
    };
    for (int port = 0; port < 3; ++port)
        emit m_fake->instrument()->sig_ui_newInstrumentMeasurementData(port, marked(port), settings,
                                                                       ITYPE_OfdrData());
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 3, 30000);
    for (int port = 0; port < 3; ++port) {
        const ITYPE_spData expected = marked(port);
        QCOMPARE(frames.at(port).at(0).toInt(), port);
        const ITYPE_spData received = frames.at(port).at(1).value<ITYPE_spData>();
        QVERIFY(received.sData() == expected.sData());
        QVERIFY(received.pData() == expected.pData());
    }
}

void tst_LinkRelay::largeFramesCrossAsHandles_data()
{
    QTest::addColumn<bool>("pull");
    QTest::newRow("signal") << false;
    QTest::newRow("reply") << true;
}

// A large frame's floats reach the node's thread through the hand-over
// table: its socket carries only the small rest of the packet, and the
// frame arrives bit for bit.
void tst_LinkRelay::largeFramesCrossAsHandles()
{
    QFETCH(bool, pull);
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    const QList<QAbstractSocket*> sockets = m_node->findChildren<QAbstractSocket*>();
    QCOMPARE(sockets.size(), 1);
    qint64 mostBuffered = 0;
    connect(sockets.first(), &QIODevice::readyRead, this,
            [&] { mostBuffered = qMax(mostBuffered, sockets.first()->bytesAvailable()); });

    ITYPE_spData sent = spectra(1 << 19);
    FloatVector p = sent.pData();
    p[7] = std::numeric_limits<float>::quiet_NaN();
    p[8] = -0.0f;
    sent.setPData(p);
    ITYPE_spData received;
    if (pull) {
        ITYPE_MeasurementFrame frame;
        frame.setSequence(1);
        frame.setValid(true);
        frame.setSpData(sent);
        m_fake->instrument()->queueFrame(frame);
        QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = m_zef->requestLatestMeasurement();
        QVERIFY(reply.waitForFinished(30000));
        received = reply.returnValue().spData();
    } else {
        QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
        emit m_fake->instrument()->sig_ui_newInstrumentMeasurementData(
            1, sent, ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, C_Timestamp, true),
            ITYPE_OfdrData());
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 30000);
        received = frames.at(0).at(1).value<ITYPE_spData>();
    }
    QCOMPARE(received.numPtsToProcess(), sent.numPtsToProcess());
    QCOMPARE(received.sData().size(), sent.sData().size());
    QCOMPARE(std::memcmp(received.sData().constData(), sent.sData().constData(), sent.sData().size() * 4), 0);
    QCOMPARE(std::memcmp(received.pData().constData(), sent.pData().constData(), sent.pData().size() * 4), 0);
    QVERIFY2(mostBuffered < 64 * 1024, qPrintable(QString::number(mostBuffered)));
    QCOMPARE(FloatVector::handedOverCount(), 0);
}

// A large frame's receive buffer (one made ahead where there is one) waits
// for the next large frame, whatever small packets come between: steady
// frames touch no fresh pages. (A small signal right after a large one of
// fewer arguments would carry the large one's stale arguments along.)
void tst_LinkRelay::largeBufferOutlivesSmallPackets()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    LinkRelay* relay = m_node->relayFor(m_instrumentProxy->url());
    QVERIFY(relay);
    const auto kept = [relay] {
        int bytes = 0;
        QMetaObject::invokeMethod(
            relay, [&bytes, relay] { bytes = relay->keptBufferBytes(); }, Qt::BlockingQueuedConnection);
        return bytes;
    };
    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    const int points = 1 << 19;
    // A buffer made ahead, as before a run's first frame, is the one the
    // first large packet is received into (room for both channels and more).
    const int prepared = 16 * points + (1 << 20);
    LinkRelay::prepareReceiveBuffer(prepared);
    emit m_fake->instrument()->sig_ui_newInstrumentMeasurementData(
        1, spectra(points), ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, C_Timestamp, true),
        ITYPE_OfdrData());
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 30000);
    QVERIFY2(kept() >= prepared, qPrintable(QString::number(kept())));
    sendFrame(*m_fake, 2);
    QTRY_COMPARE(frames.count(), 2);
    const int after = kept();
    QVERIFY2(after >= 2 * points * int(sizeof(float)), qPrintable(QString::number(after)));
}

// The handed-over form is the relay's alone: a controller that sends it,
// even with a handle that is in the table, is refused, and the vector stays.
void tst_LinkRelay::forgedHandOverIsRefused()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    const int owner = 0;
    const quint64 handle = FloatVector::handOver(spectra(4).sData(), &owner);
    zeftest::LogCapture capture;
    m_instrumentProxy->arm(onFrame([handle](QByteArray& body, quint32& length) {
        // The first channel's count and floats become the handed-over form.
        const QByteArray name = streamedTypeName("FloatVector");
        const int at = body.indexOf(name) + name.size();
        const int floats = int(qFromBigEndian<quint32>(body.constData() + at));
        QByteArray form(12, '\0');
        qToBigEndian(FloatVector::C_HandedOverCount, form.data());
        qToBigEndian(handle, form.data() + 4);
        body.replace(at, 4 + 4 * floats, form);
        length = quint32(body.size());
    }));
    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    sendFrame(*m_fake, 1);
    sendFrame(*m_fake, 2);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toInt(), 2);
    QVERIFY(m_instrumentProxy->spent());
    FloatVector kept;
    QVERIFY(FloatVector::takeHandedOver(handle, kept));
    QCOMPARE(kept, spectra(4).sData());
    const QList<zeftest::LogLine> lines = capture.take();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(
        lines.first().text.startsWith(
            QLatin1String(C_RelayWarning) +
            QStringLiteral("dropped invoke sig_ui_newInstrumentMeasurementData packet of \"ZEFInterface\"")),
        qPrintable(lines.first().text));
}

// What a relay handed over for packets the node never read (its link closed
// first) goes once the node dials again, and with the relay.
void tst_LinkRelay::closedLinkLeavesNothingHandedOver()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    LinkRelay* relay = m_node->relayFor(m_instrumentProxy->url());
    QVERIFY(relay);
    const quint64 unread = FloatVector::handOver(spectra(4).sData(), relay);
    m_fake->dropLink();
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Suspect);
    QVERIFY(m_fake->restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(m_zef->state(), QRemoteObjectReplica::Valid, 15000);
    QCOMPARE(FloatVector::handedOverCount(), 0);
    FloatVector v;
    QVERIFY(!FloatVector::takeHandedOver(unread, v));

    FloatVector::handOver(spectra(4).sData(), relay);
    m_zef.reset();
    m_node.reset();
    QCOMPARE(FloatVector::handedOverCount(), 0);
}

void tst_LinkRelay::badPacket_data()
{
    QTest::addColumn<RewritingProxy::Rewrite>("rewrite");
    QTest::addColumn<bool>("onConnectionInit");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("warning");

    const QString droppedFrame =
        QStringLiteral("dropped invoke sig_ui_newInstrumentMeasurementData packet of \"ZEFInterface\"");
    for (quint32 count : {2u, 0x1FFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        QTest::addRow("FloatVector count %x", count)
            << onFrame(countAfter("FloatVector", count)) << false << Outcome::Dropped << droppedFrame;
    }
    QTest::newRow("container count in init")
        << RewritingProxy::Rewrite([](QByteArray& body, quint32& length) {
               if (packetType(body) != QtRemoteObjects::InitPacket)
                   return false;
               countAfter("QVector<ITYPE_clientConnection>", 0x7FFFFFFF)(body, length);
               return true;
           })
        << true << Outcome::Closed
        << QStringLiteral("closed the link after init packet of \"ConnectionInterface\"");
    QTest::newRow("string length past the end") << onFrame([](QByteArray& body, quint32&) {
        QByteArray bigEndianText;
        for (const QChar ch : C_Timestamp)
            bigEndianText.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
        const int at = body.indexOf(bigEndianText);
        qToBigEndian(quint32((body.size() - at + 2) & ~1), body.data() + at - 4);
    }) << false << Outcome::Dropped << droppedFrame;
    QTest::newRow("packet length 0") << onFrame([](QByteArray&, quint32& length) { length = 0; }) << false
                                     << Outcome::Closed
                                     << QStringLiteral("closed the link after untrusted length packet from");
    QTest::newRow("packet length above the cap") << onFrame([](QByteArray&, quint32& length) {
        length = quint32(LinkPacketCheck::C_MaxPacketBytes + 1);
    }) << false << Outcome::Closed << QStringLiteral("closed the link after untrusted length packet from");
    QTest::newRow("other record in place of ITYPE_spData") << onFrame([](QByteArray& body, quint32& length) {
        body.replace(streamedTypeName("ITYPE_spData"), streamedTypeName("ITYPE_OfdrData"));
        length = quint32(body.size());
    }) << false << Outcome::Dropped << droppedFrame;
    QTest::newRow("property change of another type")
        << RewritingProxy::Rewrite([](QByteArray& body, quint32&) {
               if (packetType(body) != QtRemoteObjects::PropertyChangePacket)
                   return false;
               // type, object name, property index, then the value's type id
               const int at = 2 + 4 + int(qFromBigEndian<quint32>(body.constData() + 2)) + 4;
               qToBigEndian(quint32(QMetaType::QString), body.data() + at);
               return true;
           })
        << false << Outcome::Closed
        << QStringLiteral("closed the link after property change serverStatus packet of \"ZEFInterface\"");
    QTest::newRow("signal index past every method") << onFrame([](QByteArray& body, quint32&) {
        // type, object name, call, then the signal's index
        const int at = 2 + 4 + int(qFromBigEndian<quint32>(body.constData() + 2)) + 4;
        qToBigEndian(quint32(0x7FFFFFFF), body.data() + at);
    }) << false << Outcome::Dropped << QStringLiteral("dropped invoke packet of \"ZEFInterface\"");
    QTest::newRow("extra argument of a type no signal has") << onFrame([](QByteArray& body, quint32& length) {
        // type, object name, call, index, then the argument count
        const int at = 2 + 4 + int(qFromBigEndian<quint32>(body.constData() + 2)) + 4 + 4;
        qToBigEndian(quint32(5), body.data() + at);
        // an image (a gadget of Qt's whose stream form is its own) before serial and property index
        body.insert(body.size() - 8, bigEndian32(QMetaType::QImage) + QByteArray(1, '\0'));
        length = quint32(body.size());
    }) << false << Outcome::Dropped << droppedFrame;
    QTest::newRow("truncated packet") << onFrame([](QByteArray& body, quint32& length) {
        body.truncate(body.size() / 2);
        length = quint32(body.size());
    }) << false << Outcome::Dropped << droppedFrame;
}

void tst_LinkRelay::badPacket()
{
    QFETCH(RewritingProxy::Rewrite, rewrite);
    QFETCH(bool, onConnectionInit);
    QFETCH(Outcome, outcome);
    QFETCH(QString, warning);

    zeftest::LogCapture capture;
    QSignalSpy zefStates(m_zef.data(), &QRemoteObjectReplica::stateChanged);
    QSignalSpy connectionStates(m_connection.data(), &QRemoteObjectReplica::stateChanged);
    if (onConnectionInit)
        m_connectionProxy->arm(rewrite);
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    QTRY_COMPARE(m_connection->state(), QRemoteObjectReplica::Valid);
    QVERIFY(m_connectionProxy->spent());

    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    if (!onConnectionInit) {
        zefStates.clear();
        m_instrumentProxy->arm(rewrite);
        if (QByteArray(QTest::currentDataTag()).startsWith("property"))
            m_fake->instrument()->setServerStatus(7);
        else
            sendFrame(*m_fake, 1);
        if (outcome == Outcome::Closed) {
            // The replica leaves Valid and comes back with a new link.
            QTRY_VERIFY(!zefStates.isEmpty());
            QCOMPARE(zefStates.first().first().value<QRemoteObjectReplica::State>(),
                     QRemoteObjectReplica::Suspect);
            QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
        }
    }
    sendFrame(*m_fake, 2);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toInt(), 2);
    QVERIFY(m_instrumentProxy->spent() && m_connectionProxy->spent());
    if (outcome == Outcome::Dropped)
        QVERIFY(zefStates.isEmpty()); // the link went on
    if (QByteArray(QTest::currentDataTag()).startsWith("property"))
        QCOMPARE(m_zef->serverStatus(), 7); // the state came back with the new link

    const QList<zeftest::LogLine> lines = capture.take();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().type, QtWarningMsg);
    QVERIFY2(lines.first().text.startsWith(QLatin1String(C_RelayWarning) + warning),
             qPrintable(lines.first().text));
}

// A reply is dropped as a signal is, but the call it answers still ends:
// Qt's calls have no time-out, and a pull waits for its reply.
void tst_LinkRelay::badReplyEndsTheCallWithoutValue()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    for (int sequence : {1, 2}) {
        ITYPE_MeasurementFrame frame;
        frame.setPortIndex(sequence);
        frame.setSequence(sequence);
        frame.setValid(true);
        frame.setSpData(spectra(8));
        m_fake->instrument()->queueFrame(frame);
    }
    zeftest::LogCapture capture;
    QSignalSpy states(m_zef.data(), &QRemoteObjectReplica::stateChanged);
    m_instrumentProxy->arm([](QByteArray& body, quint32& length) {
        if (packetType(body) != QtRemoteObjects::InvokeReplyPacket)
            return false;
        countAfter("FloatVector", 0x7FFFFFFF)(body, length);
        return true;
    });
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> bad = m_zef->requestLatestMeasurement();
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.error(), QRemoteObjectPendingCall::NoError);
    QVERIFY(!bad.returnValue().valid());
    QVERIFY(m_instrumentProxy->spent());

    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> good = m_zef->requestLatestMeasurement();
    QVERIFY(good.waitForFinished(10000));
    QVERIFY(good.returnValue().valid());
    QCOMPARE(good.returnValue().sequence(), 2);
    QVERIFY(good.returnValue().spData().sData() == spectra(8).sData());
    QVERIFY(states.isEmpty());
    const QList<zeftest::LogLine> lines = capture.take();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().text.startsWith(QLatin1String(C_RelayWarning) +
                                           QStringLiteral("dropped invoke reply packet of \"ZEFInterface\"")),
             qPrintable(lines.first().text));
}

void tst_LinkRelay::secondConnectionIsTurnedAway()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    const QUrl relay = m_node->relayFor(m_instrumentProxy->url())->localUrl();
    QCOMPARE(relay.scheme(), QStringLiteral("local"));
    QLocalSocket intruder;
    intruder.connectToServer(relay.path());
    QVERIFY(intruder.waitForConnected(5000));
    QTRY_COMPARE(intruder.state(), QLocalSocket::UnconnectedState);
    QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
    sendFrame(*m_fake, 1);
    QTRY_COMPARE(frames.count(), 1);
}

// While its node is away, a relay takes no other process in its place: the
// intruder sees none of the controller's bytes, and the node attaches again.
void tst_LinkRelay::foreignProcessIsRefused()
{
    LinkRelay relay(m_fake->instrumentUrl(), LinkPacketCheck::forLink());
    QVERIFY(relay.listen());
    const QFileInfo socket(relay.localUrl().path());
    QVERIFY(socket.exists());
    QCOMPARE(QFileInfo(socket.path()).permissions() &
                 (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther |
                  QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    const auto attach = [&relay] {
        QRemoteObjectNode node;
        ZEFInterfaceReplica replica;
        replica.setNode(&node);
        return node.connectToNode(relay.localUrl()) &&
               QTest::qWaitFor([&] { return replica.state() == QRemoteObjectReplica::Valid; }, 15000);
    };
    QVERIFY(attach()); // and gone again

    zeftest::LogCapture capture;
    ForeignReport report;
    QVERIFY(dialFromAnotherProcess(socket.filePath(), report));
    QVERIFY(report.connected);
    QCOMPARE(report.received, qint64(0));
    QVERIFY(report.closed);
    QVERIFY(attach());
    QCOMPARE(capture.take().size(), 0);
}

void tst_LinkRelay::longSocketFolder_data()
{
    QTest::addColumn<bool>("runtimeLong");
    QTest::addColumn<bool>("temporaryLong");

    QTest::newRow("long temporary folder, no runtime folder") << false << true;
    QTest::newRow("long runtime folder") << true << false;
    QTest::newRow("both long") << true << true;
}

// A folder of 103 characters leaves no room for the relay's socket in it
// (107 bytes at most): the relay listens in a shorter one, as privately.
void tst_LinkRelay::longSocketFolder()
{
    QFETCH(bool, runtimeLong);
    QFETCH(bool, temporaryLong);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    QString longFolder = top.path() + QLatin1Char('/');
    longFolder += QString(103 - longFolder.size(), QLatin1Char('l'));
    QVERIFY(QDir().mkpath(longFolder));
    QCOMPARE(longFolder.size(), 103);

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporary = qgetenv("TMPDIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
    const auto restore = qScopeGuard([&] {
        hadRuntime ? qputenv("XDG_RUNTIME_DIR", runtime) : qunsetenv("XDG_RUNTIME_DIR");
        hadTemporary ? qputenv("TMPDIR", temporary) : qunsetenv("TMPDIR");
    });
    runtimeLong ? qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder)) : qunsetenv("XDG_RUNTIME_DIR");
    temporaryLong ? qputenv("TMPDIR", QFile::encodeName(longFolder)) : qunsetenv("TMPDIR");

    LinkRelay relay(m_fake->instrumentUrl(), LinkPacketCheck::forLink());
    QVERIFY2(relay.listen(), qPrintable(relay.listenError()));
    const QFileInfo socket(relay.localUrl().path());
    QVERIFY(socket.exists());
    QVERIFY(QFile::encodeName(socket.filePath()).size() < int(sizeof(sockaddr_un::sun_path)));
    QCOMPARE(QFileInfo(socket.path()).permissions() &
                 (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther |
                  QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QRemoteObjectNode node;
    ZEFInterfaceReplica replica;
    replica.setNode(&node);
    QVERIFY(node.connectToNode(relay.localUrl()));
    QTRY_COMPARE_WITH_TIMEOUT(replica.state(), QRemoteObjectReplica::Valid, 15000);
}

void tst_LinkRelay::controllerLossClosesNodeSide()
{
    QVERIFY(connectNodes());
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    m_fake->dropLink();
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Suspect);
    m_fake->instrument()->setServerStatus(9);
    QVERIFY(m_fake->restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(m_zef->state(), QRemoteObjectReplica::Valid, 15000);
    QCOMPARE(m_zef->serverStatus(), 9);
}

void tst_LinkRelay::stalledPacketClosesTheLink_data()
{
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("interval_ms");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<bool>("cutWhileSending");

    QTest::newRow("half a packet, then silence") << 48 * 1024 << 100 << 1 << false;
    QTest::newRow("a trickle") << 10 << 50 << 200 << true;
    QTest::newRow("enough each window, then silence") << 40 * 1024 << 300 << 9 << false;
}

// The window is 2 s here, 30 s in the program; a packet that receives
// 64 KiB in every window goes on.
void tst_LinkRelay::stalledPacketClosesTheLink()
{
    QFETCH(int, chunkBytes);
    QFETCH(int, interval_ms);
    QFETCH(int, chunks);
    QFETCH(bool, cutWhileSending);
    const int window_ms = 2000;
    // As the program's watchdog looks every 3 s.
    const int tick_ms = 3000;

    TricklingController controller;
    QVERIFY(controller.start());
    controller.send(quint32(1) << 22, chunkBytes, interval_ms, chunks);
    LinkRelay relay(controller.url(), LinkPacketCheck::forLink(), window_ms);
    QVERIFY(relay.listen());
    QSignalSpy closed(&relay, &LinkRelay::sig_linkClosed);
    zeftest::LogCapture capture;

    QLocalSocket node;
    node.connectToServer(relay.localUrl().path());
    QVERIFY(node.waitForConnected(5000));
    QElapsedTimer linked;
    linked.start();
    QTRY_VERIFY(controller.chunksSent() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(node.state() == QLocalSocket::UnconnectedState,
                             chunks * interval_ms + window_ms + tick_ms);
    QCOMPARE(closed.count(), 1);
    if (cutWhileSending) {
        QVERIFY(controller.chunksSent() < chunks);
        QVERIFY2(linked.elapsed() <= window_ms + tick_ms, qPrintable(QString::number(linked.elapsed())));
    } else {
        QCOMPARE(controller.chunksSent(), chunks);
        QVERIFY2(controller.sinceLastChunk_ms() <= window_ms + tick_ms,
                 qPrintable(QString::number(controller.sinceLastChunk_ms())));
    }
    const QList<zeftest::LogLine> lines = capture.take();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().text.startsWith(QLatin1String(C_RelayWarning) +
                                           QStringLiteral("closed the link after stalled packet from")),
             qPrintable(lines.first().text));

    // The node's next dial reaches the controller again.
    node.connectToServer(relay.localUrl().path());
    QVERIFY(node.waitForConnected(5000));
    QTRY_COMPARE(controller.connections(), 2);
}

void tst_LinkRelay::switchingControllers_data()
{
    QTest::addColumn<bool>("chooseABack");
    QTest::newRow("B stays") << false;
    QTest::newRow("B dies, then A is chosen") << true;
}

// Chosen while A is down, B is the one controller linked, also once A is
// back; choosing A again links A alone, as a first connection does.
void tst_LinkRelay::switchingControllers()
{
    QFETCH(bool, chooseABack);
    FakeController a;
    FakeController b;
    QVERIFY(a.start(QStringLiteral("127.0.0.77")));
    QVERIFY(b.start(QStringLiteral("127.0.0.78")));
    const auto choose = [this](FakeController& controller) {
        return m_node->connectToNode(controller.instrumentUrl()) &&
               m_connectionNode->connectToNode(controller.connectionUrl());
    };
    const auto linkedTo = [this](FakeController& controller, int port) {
        QSignalSpy frames(m_zef.data(), &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData);
        if (!QTest::qWaitFor(
                [&] {
                    return m_zef->state() == QRemoteObjectReplica::Valid &&
                           m_connection->state() == QRemoteObjectReplica::Valid;
                },
                15000))
            return false;
        sendFrame(controller, port);
        return QTest::qWaitFor([&] { return frames.count() == 1; }, 15000) &&
               frames.at(0).at(0).toInt() == port;
    };

    // A node of their own on each, dialling from the start, shows when a
    // node that still had that address would have been linked again.
    QRemoteObjectNode watcherA;
    QRemoteObjectNode watcherB;
    ZEFInterfaceReplica watchedA;
    ZEFInterfaceReplica watchedB;
    watchedA.setNode(&watcherA);
    watchedB.setNode(&watcherB);
    QVERIFY(watcherA.connectToNode(a.instrumentUrl()));
    QVERIFY(watcherB.connectToNode(b.instrumentUrl()));
    QTRY_COMPARE(watchedA.state(), QRemoteObjectReplica::Valid);
    QTRY_COMPARE(watchedB.state(), QRemoteObjectReplica::Valid);

    QVERIFY(choose(a));
    QVERIFY(linkedTo(a, 1));
    QTRY_COMPARE(linksOf(a), 3);
    a.dropLink();
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Suspect);
    QVERIFY(choose(b));
    QVERIFY(linkedTo(b, 2));

    QVERIFY(a.restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(watchedA.state(), QRemoteObjectReplica::Valid, 15000);
    QVERIFY(linkedTo(b, 3));
    QCOMPARE(linksOf(a), 1); // the watcher's
    QCOMPARE(linksOf(b), 3);
    if (!chooseABack)
        return;

    b.dropLink();
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Suspect);
    QVERIFY(choose(a));
    QVERIFY(linkedTo(a, 0));
    QVERIFY(b.restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(watchedB.state(), QRemoteObjectReplica::Valid, 15000);
    QVERIFY(linkedTo(a, 2));
    QCOMPARE(linksOf(a), 3);
    QCOMPARE(linksOf(b), 1);
}

QTEST_GUILESS_MAIN(tst_LinkRelay)
#include "tst_linkrelay.moc"
