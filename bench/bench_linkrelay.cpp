// The link's packet check and relay on one 4M-point frame packet:
// - link_check_4M_frame_vs_copy: checking the packet against one memcpy of it;
// - link_relay_4M_vs_socket: the packet from a controller through the relay
//   to a reader (read, check, hand the channels over, forward the rest, read
//   it and take the channels back as a node's decode does; the relay on its
//   own thread and its node side a local socket, as in a node) against the
//   same packet sent straight to that reader over loopback, both timed from the sender's first byte to the
//   reader holding the frame.
#include "BenchTiming.h"
#include "LinkPacketCheck.h"
#include "LinkRecords.h"
#include "LinkRelay.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QLocalSocket>
#include <QRemoteObjectReplica>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <QtRemoteObjects>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr int C_Points = 4 << 20;
constexpr int C_Repetitions = 7;

// The invoke packet of sig_ui_newInstrumentMeasurementData as a source
// writes it, without its length prefix.
QByteArray framePacket(int points)
{
    const QMetaObject& meta = ZEFInterfaceReplica::staticMetaObject;
    const int index = meta.indexOfSignal("sig_ui_newInstrumentMeasurementData(int,ITYPE_spData,ITYPE_"
                                         "MeasurementSettings,ITYPE_OfdrData)") -
                      QRemoteObjectReplica::staticMetaObject.methodCount();
    FloatVector s(2 * points);
    FloatVector p(2 * points);
    for (int i = 0; i < 2 * points; ++i) {
        s[i] = float(i % 1000) * 0.25f;
        p[i] = -float(i % 777);
    }
    QByteArray body;
    QDataStream ds(&body, QIODevice::WriteOnly);
    ds << quint16(QtRemoteObjects::InvokePacket) << QStringLiteral("ZEFInterface")
       << int(QMetaObject::InvokeMetaMethod) << index << quint32(4) << QVariant(0)
       << QVariant::fromValue(ITYPE_spData(points, s, p))
       << QVariant::fromValue(ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, "2024-06-01", true))
       << QVariant::fromValue(ITYPE_OfdrData()) << int(-1) << int(-1);
    return body;
}

std::atomic<qint64> g_sendStart_ns{0};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(zefbench::Clock::now().time_since_epoch())
        .count();
}

// A controller stand-in on its own thread: on each byte its reader sends it
// writes the whole packet, noting the time of its first byte.
class PacketSender {
public:
    explicit PacketSender(const QByteArray& framed) : m_framed(framed)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~PacketSender()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        char request = 0;
        while (::recv(connection, &request, 1, 0) == 1) {
            g_sendStart_ns = nowNs();
            qint64 sent = 0;
            while (sent < m_framed.size()) {
                const ssize_t n = ::send(connection, m_framed.constData() + sent,
                                         size_t(m_framed.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(connection);
    }

    const QByteArray m_framed;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The frame's channels in an invoke packet (without its length prefix), read
// as a node reads them: a handed-over channel is taken from the table.
ITYPE_spData frameOf(const QByteArray& body)
{
    QDataStream in(body);
    quint16 type = 0;
    QString name;
    int call = 0;
    int index = 0;
    quint32 arguments = 0;
    QVariant port;
    QVariant frame;
    in >> type >> name >> call >> index >> arguments >> port >> frame;
    return in.status() == QDataStream::Ok ? frame.value<ITYPE_spData>() : ITYPE_spData();
}

// Reads one packet (its length prefix, then as many bytes) into a reused
// buffer and gives the milliseconds from the sender's first byte to its own
// last; with takeFrame, to the frame read out of the packet.
class PacketReader {
public:
    // tcp://host:port, or local:<path> as the relay listens.
    PacketReader(const QUrl& url, qint64 size, bool takeFrame)
        : m_buffer(int(size), '\0'), m_takeFrame(takeFrame)
    {
        if (url.scheme() == QLatin1String("local")) {
            auto* socket = new QLocalSocket;
            socket->connectToServer(url.path());
            socket->waitForConnected(5000);
            m_socket.reset(socket);
        } else {
            auto* socket = new QTcpSocket;
            socket->connectToHost(url.host(), quint16(url.port()));
            socket->waitForConnected(5000);
            m_socket.reset(socket);
        }
        QObject::connect(m_socket.data(), &QIODevice::readyRead, [this] {
            while (m_socket->bytesAvailable() > 0 && m_filled < m_wanted) {
                m_filled += m_socket->read(m_buffer.data() + m_filled, m_wanted - m_filled);
                if (m_wanted == 4 && m_filled == 4)
                    m_wanted = 4 + qint64(qFromBigEndian<quint32>(m_buffer.constData()));
            }
            if (m_wanted > 4 && m_filled == m_wanted)
                m_loop.quit();
        });
    }
    double receiveMs()
    {
        m_filled = 0;
        m_wanted = 4;
        m_socket->write("?", 1);
        m_loop.exec();
        if (m_takeFrame)
            m_frame = frameOf(QByteArray::fromRawData(m_buffer.constData() + 4, int(m_wanted - 4)));
        return double(nowNs() - g_sendStart_ns) / 1e6;
    }
    QByteArray packet() const { return m_buffer.left(int(m_wanted)); }
    const ITYPE_spData& frame() const { return m_frame; }

private:
    QScopedPointer<QIODevice> m_socket;
    QByteArray m_buffer;
    const bool m_takeFrame;
    qint64 m_filled = 0;
    qint64 m_wanted = 4;
    ITYPE_spData m_frame;
    QEventLoop m_loop;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZEFInterfaceReplica registersTheRecords;
    const QByteArray packet = framePacket(C_Points);
    QByteArray framed(4, '\0');
    qToBigEndian(quint32(packet.size()), framed.data());
    framed += packet;
    std::printf("frame packet: %d points, %.1f MiB\n", C_Points, packet.size() / 1048576.0);
    zefbench::printLegend(C_Repetitions);

    const LinkPacketCheck check = LinkPacketCheck::forLink();
    if (check.check(packet.constData(), packet.size()).action != LinkPacketCheck::Action::Forward) {
        std::printf("the check refuses the frame packet\n");
        return 1;
    }
    QByteArray copy(packet.size(), '\0');
    const zefbench::Comparison checked = zefbench::compare(
        "check 4M frame vs memcpy",
        [&] { std::memcpy(copy.data(), packet.constData(), size_t(packet.size())); },
        [&] {
            if (check.check(packet.constData(), packet.size()).action != LinkPacketCheck::Action::Forward)
                std::abort();
        },
        C_Repetitions);
    zefbench::report("link_check_4M_frame_vs_copy", checked.ratio(), 1, 3);

    PacketSender direct(framed);
    PacketSender throughRelay(framed);
    QUrl controller;
    controller.setScheme(QStringLiteral("tcp"));
    controller.setHost(QStringLiteral("127.0.0.1"));
    controller.setPort(throughRelay.port());
    // On a thread of its own, as each node runs its relays.
    auto* relay = new LinkRelay(controller, check);
    if (!relay->listen())
        return 1;
    QThread relayThread;
    relay->moveToThread(&relayThread);
    relayThread.start();
    const auto stopRelay = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
        relayThread.quit();
        relayThread.wait();
    });
    QUrl plain = controller;
    plain.setPort(direct.port());
    PacketReader plainReader(plain, framed.size(), false);
    PacketReader relayReader(relay->localUrl(), framed.size(), true);
    plainReader.receiveMs(); // first touch of every buffer
    relayReader.receiveMs();
    const ITYPE_spData sent = frameOf(packet);
    if (plainReader.packet() != framed || relayReader.frame().numPtsToProcess() != sent.numPtsToProcess() ||
        relayReader.frame().sData() != sent.sData() || relayReader.frame().pData() != sent.pData()) {
        std::printf("the relay changed the frame\n");
        return 1;
    }
    std::printf("the relay forwards %d bytes of the %d, the channels handed over\n",
                relayReader.packet().size(), framed.size());
    const std::vector<zefbench::Stats> s = zefbench::interleaveTimed(
        C_Repetitions, {[&] { return plainReader.receiveMs(); }, [&] { return relayReader.receiveMs(); }});
    const zefbench::Comparison relayed{s[0], s[1]};
    zefbench::printComparison("4M frame through the relay vs loopback", relayed);
    zefbench::report("link_relay_4M_vs_socket", relayed.ratio(), 1.5, 2.5);
    return zefbench::benchExitCode();
}
