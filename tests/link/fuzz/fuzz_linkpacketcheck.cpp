// libFuzzer target of the link's packet check. Every packet the check lets
// through must decode with Qt's own readers exactly as the node decodes it
// (no stream error, nothing left over), and is then handed to real replicas:
// it goes into the live stream between the fake controller and a LinkNode,
// followed by a marker signal that must arrive.
#include "FakeController.h"
#include "LinkNode.h"
#include "LinkPacketCheck.h"
#include "LinkRecords.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtRemoteObjects>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failWith(const char* what, const QByteArray& packet)
{
    std::fprintf(stderr, "accepted packet fails: %s (%d bytes: %s)\n", what, packet.size(),
                 packet.left(64).toHex().constData());
    std::abort();
}

// The node's own reading of a packet: Qt's readers, stream status checked.
void decodeAsTheNode(const QByteArray& packet)
{
    QDataStream in(packet);
    quint16 type = 0;
    QString name;
    qint32 a = 0, b = 0;
    quint32 n = 0;
    QVariant value;
    in >> type;
    switch (type) {
    case QtRemoteObjects::Handshake:
    case QtRemoteObjects::RemoveObject:
    case QtRemoteObjects::Ping:
    case QtRemoteObjects::Pong:
        in >> name;
        break;
    case QtRemoteObjects::AddObject: {
        bool dynamic = false;
        in >> name >> dynamic;
        break;
    }
    case QtRemoteObjects::ObjectList: {
        in >> n;
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            QString typeName;
            QByteArray signature;
            in >> name >> typeName >> signature;
        }
        break;
    }
    case QtRemoteObjects::InitPacket:
        in >> name >> n;
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i)
            in >> value;
        break;
    case QtRemoteObjects::InvokePacket:
        in >> name >> a >> b >> n;
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i)
            in >> value;
        in >> a >> b;
        break;
    case QtRemoteObjects::InvokeReplyPacket:
    case QtRemoteObjects::PropertyChangePacket:
        in >> name >> a >> value;
        break;
    default:
        failWith("unknown type", packet);
    }
    if (in.status() != QDataStream::Ok)
        failWith("stream error", packet);
    if (!in.atEnd())
        failWith("bytes left over", packet);
}

// The fake controller behind a loopback hop that can slip a packet into
// its stream; a LinkNode with both replicas on the far side.
struct ReplicaFeed {
    FakeController fake;
    QTcpServer hop;
    QTcpSocket* toNode = nullptr;
    QTcpSocket* toFake = nullptr;
    QByteArray pending; // the fake's bytes not yet passed on: whole packets only
    LinkNode node;
    ZEFInterfaceReplica replica;
    int marker = 0;
    int seen = -1;

    bool start()
    {
        if (!fake.start() || !hop.listen(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&hop, &QTcpServer::newConnection, [this] { accept(); });
        replica.setNode(&node);
        QObject::connect(&replica, &ZEFInterfaceReplica::sig_ui_measurementFrameReady,
                         [this](int sequence) { seen = sequence; });
        return node.connectToNode(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(hop.serverPort()))) &&
               waitValid();
    }
    void accept()
    {
        QTcpSocket* next = hop.nextPendingConnection();
        if (toNode) {
            toNode->deleteLater();
            toFake->deleteLater();
        }
        toNode = next;
        toFake = new QTcpSocket;
        pending.clear();
        QTcpSocket* node = toNode;
        QTcpSocket* up = toFake;
        QObject::connect(up, &QTcpSocket::connected, [node, up] { up->write(node->readAll()); });
        QObject::connect(node, &QTcpSocket::readyRead, [node, up] {
            if (up->state() == QAbstractSocket::ConnectedState)
                up->write(node->readAll());
        });
        QObject::connect(up, &QTcpSocket::readyRead, [this, node, up] {
            if (up != toFake)
                return;
            pending += up->readAll();
            // Pass on whole packets, so an injected one never splits another.
            int whole = 0;
            while (pending.size() - whole >= 4) {
                const quint32 length = qFromBigEndian<quint32>(pending.constData() + whole);
                if (quint32(pending.size() - whole - 4) < length)
                    break;
                whole += 4 + int(length);
            }
            node->write(pending.left(whole));
            pending.remove(0, whole);
        });
        QObject::connect(node, &QTcpSocket::disconnected, up, &QTcpSocket::abort);
        QObject::connect(up, &QTcpSocket::disconnected, node, &QTcpSocket::abort);
        toFake->connectToHost(fake.instrumentUrl().host(), quint16(fake.instrumentUrl().port()));
    }
    bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    bool waitValid()
    {
        return waitFor([this] { return replica.state() == QRemoteObjectReplica::Valid; });
    }
    // The packet, then a marker signal through the same stream.
    void feed(const QByteArray& packet)
    {
        if (!waitValid())
            failWith("the replica does not come back", packet);
        QByteArray framed(4, '\0');
        qToBigEndian(quint32(packet.size()), framed.data());
        toNode->write(framed + packet);
        ++marker;
        emit fake.instrument()->sig_ui_measurementFrameReady(marker);
        // A packet that closes Qt's side (another protocol, say) drops the
        // marker with it: the link must come back.
        if (!waitFor([this] { return seen == marker || replica.state() != QRemoteObjectReplica::Valid; }))
            failWith("the marker signal after it never came", packet);
    }
};

ReplicaFeed* g_feed = nullptr;
const LinkPacketCheck* g_check = nullptr;
// For the closing line: how much of the run reached Qt's decoding.
qint64 g_accepted = 0;
qint64 g_fed = 0;

void printCounts()
{
    std::fprintf(stderr, "packets accepted by the check: %lld, of them fed to the replica: %lld\n",
                 static_cast<long long>(g_accepted), static_cast<long long>(g_fed));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static const LinkPacketCheck check = LinkPacketCheck::forLink();
    g_check = &check;
    static ReplicaFeed feed;
    if (!feed.start()) {
        std::fprintf(stderr, "the replica feed does not start\n");
        std::abort();
    }
    g_feed = &feed;
    std::atexit(printCounts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const LinkPacketCheck::Verdict verdict =
        g_check->check(reinterpret_cast<const char*>(data), qint64(size));
    if (verdict.action != LinkPacketCheck::Action::Forward)
        return 0;
    ++g_accepted;
    const QByteArray packet(reinterpret_cast<const char*>(data), int(size));
    decodeAsTheNode(packet);
    const quint16 type = qFromBigEndian<quint16>(data);
    // Packets that reach a replica's values; the others steer the protocol.
    if (type == QtRemoteObjects::InitPacket || type == QtRemoteObjects::InvokePacket ||
        type == QtRemoteObjects::InvokeReplyPacket || type == QtRemoteObjects::PropertyChangePacket) {
        ++g_fed;
        g_feed->feed(packet);
    }
    return 0;
}
