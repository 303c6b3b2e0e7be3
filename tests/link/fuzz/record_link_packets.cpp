// Records the packets the fake controller sends to a client (handshake,
// object lists, both inits, every signal, property changes, a reply) as
// seed files for the packet check's fuzz target, one packet a file,
// without its length prefix.
// Usage: zef_record_link_packets <output folder>
#include "FakeController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRemoteObjectNode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

// A loopback hop in front of one of the controller's ports that writes each
// packet the controller sends into the folder.
struct RecordingHop {
    QTcpServer server;
    QDir folder;
    QString prefix;
    int count = 0;

    bool start(const QUrl& target)
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this, target] {
            QTcpSocket* node = server.nextPendingConnection();
            // Owned by the client's socket, so both ends of a connection go together; the byte
            // buffer is made per connection too, and lives as long as the handler that holds it.
            auto* up = new QTcpSocket(node);
            auto pending = QSharedPointer<QByteArray>::create();
            // Bytes the client sends before the upstream connection stands stay in its socket's
            // read buffer; this hands them on once it does.
            QObject::connect(up, &QTcpSocket::connected, [node, up] { up->write(node->readAll()); });
            QObject::connect(node, &QTcpSocket::readyRead, [node, up] {
                if (up->state() == QAbstractSocket::ConnectedState)
                    up->write(node->readAll());
            });
            QObject::connect(up, &QTcpSocket::readyRead, [this, node, up, pending] {
                *pending += up->readAll();
                // One read may bring several packets or part of one. With a length prefix of 10
                // and 12 bytes buffered, 8 < 10 ends the loop and the rest is awaited; at 14 bytes
                // the packet is complete. The loop condition keeps the subtraction below from
                // going negative.
                while (pending->size() >= 4) {
                    const quint32 length = qFromBigEndian<quint32>(pending->constData());
                    if (quint32(pending->size() - 4) < length)
                        break;
                    // Numbered per hop from 001, as in instrument-001; the prefix keeps the two
                    // hops apart in their shared folder.
                    QFile file(folder.filePath(
                        QStringLiteral("%1-%2").arg(prefix).arg(++count, 3, 10, QLatin1Char('0'))));
                    if (file.open(QIODevice::WriteOnly))
                        file.write(pending->mid(4, int(length)));
                    // The client gets the packet with its length prefix, which the file leaves
                    // out.
                    node->write(pending->left(4 + int(length)));
                    pending->remove(0, 4 + int(length));
                }
            });
            up->connectToHost(target.host(), quint16(target.port()));
        });
        // Port 0 lets the system choose a free port, so url() is of use only after this.
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())); }
};

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // Controller, hops and replicas all live in this thread, so waiting has to process events or
    // nothing would move.
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Two floats a point: 4 points give 8 values, s running from 0 to 3.5 and p all NaN, so the seeds
// hold ordinary and NaN floats.
ITYPE_spData spectra(int numPts)
{
    FloatVector s(2 * numPts);
    FloatVector p(2 * numPts);
    for (int i = 0; i < 2 * numPts; ++i) {
        s[i] = float(i) * 0.5f;
        p[i] = std::numeric_limits<float>::quiet_NaN();
    }
    return ITYPE_spData(numPts, s, p);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || !QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: zef_record_link_packets <output folder>\n");
        return 2;
    }
    FakeController fake;
    RecordingHop instrumentHop;
    RecordingHop connectionHop;
    instrumentHop.folder = connectionHop.folder = QDir(QString::fromLocal8Bit(argv[1]));
    instrumentHop.prefix = QStringLiteral("instrument");
    connectionHop.prefix = QStringLiteral("connection");
    // Evaluated left to right: the controller is started before its URLs are read, and each hop
    // keeps a copy of its URL for later connections.
    if (!fake.start() || !instrumentHop.start(fake.instrumentUrl()) ||
        !connectionHop.start(fake.connectionUrl()))
        return 1;
    // Set before any client connects, so these values travel in the init packets.
    fake.instrument()->setReadyInstrument();
    fake.connection()->setClientConnections(
        {ITYPE_clientConnection(QStringLiteral("operator"), QStringLiteral("127.0.0.2"), true, 1234)});

    QRemoteObjectNode node;
    QRemoteObjectNode connectionNode;
    ZEFInterfaceReplica zef;
    ConnectionInterfaceReplica connection;
    zef.setNode(&node);
    connection.setNode(&connectionNode);
    node.connectToNode(instrumentHop.url());
    connectionNode.connectToNode(connectionHop.url());
    // A replica turns valid once its init packet is in; signals emitted earlier would not reach it
    // and so would not be recorded.
    if (!waitFor([&] {
            return zef.state() == QRemoteObjectReplica::Valid &&
                   connection.state() == QRemoteObjectReplica::Valid;
        }))
        return 1;

    FakeZEFInterface* instrument = fake.instrument();
    emit instrument->sig_ui_newInstrumentMeasurementData(
        1, spectra(8),
        ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, QStringLiteral("2024-06-01"), true),
        ITYPE_OfdrData());
    emit instrument->sig_ui_measurementFrameReady(7);
    emit instrument->sig_ui_failedDeletedConfigFiles(QStringLiteral("a, b"));
    emit instrument->sig_ui_calibrate();
    emit instrument->sig_ui_spDcCalibrationCompleted(false, 12);
    emit instrument->sig_ui_factoryPolarizationBootstrapped();
    emit instrument->sig_ui_readyForConnectTransmissionJumper();
    // Setters yield property change packets, unlike the signals emitted above. The map mixes a
    // bool with the current time, so its packet differs from run to run.
    instrument->setServerStatus(3);
    instrument->setIsCalibrated(
        {{QStringLiteral("port1"), true}, {QStringLiteral("when"), QDateTime::currentDateTimeUtc()}});
    instrument->setConfigFiles({QStringLiteral("default"), QStringLiteral("long")});
    fake.connection()->setHeartbeatTime(99);

    ITYPE_MeasurementFrame frame;
    frame.setPortIndex(2);
    frame.setSequence(7);
    frame.setValid(true);
    frame.setSpData(spectra(4));
    // Queued before the request, which takes its answer from this queue.
    instrument->queueFrame(frame);
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = zef.requestLatestMeasurement();
    if (!reply.waitForFinished(10000))
        return 1;
    // The reply followed serverStatus on the same stream, but the heartbeat time goes through the
    // other hop and may still be on its way when the count is due.
    waitFor([&] { return zef.serverStatus() == 3 && connection.heartbeatTime() == 99; });
    std::printf("%d packets recorded\n", instrumentHop.count + connectionHop.count);
    return 0;
}
