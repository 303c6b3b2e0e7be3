// The program's link when a frame stops coming in part way: a proxy at the
// program's instrument port, in front of a fake controller on a loopback
// address of this suite, holds back the rest of one frame packet. The
// program closes that link, shows it away, dials again and shows the frame
// of the next measurement. Driven over the session bus.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"
#include "UIConfig.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// The program's stall window and its watchdog's tick.
constexpr int C_StallWindow_ms = 30000;
constexpr int C_WatchdogTick_ms = 3000;
// A packet this large is a frame.
constexpr int C_FrameBytes = 64 << 10;

// Sits at the program's instrument port: the program's bytes go on
// unchanged, the controller's packet by packet. Armed, it stalls the next
// frame packet (its length and half its body, then silence; or a trickle of
// 1 KiB a second, 30 KiB a window) and keeps the program's later links
// waiting, unanswered, until released.
class StallingProxy : public QObject {
public:
    enum class Stall { Silence, Trickle };

    bool start(const QString& address, quint16 port, const QUrl& controller)
    {
        m_controller = controller;
        connect(&m_server, &QTcpServer::newConnection, this, &StallingProxy::onNewConnection);
        connect(&m_trickle, &QTimer::timeout, this, &StallingProxy::trickle);
        m_trickle.setInterval(1000);
        return m_server.listen(QHostAddress(address), port);
    }
    void arm(Stall stall)
    {
        m_stall = stall;
        m_armed = true;
        m_holding = true;
    }
    void release()
    {
        m_holding = false;
        for (const QPointer<QTcpSocket>& client : std::exchange(m_held, {}))
            if (client)
                pass(client);
    }
    bool stallBegun() const { return m_stallClock.isValid(); }
    // From the stalled packet's first byte until the program closed its
    // link; -1 while that link is open.
    qint64 stalledFor_ms() const { return m_stalledFor_ms; }
    int heldLinks() const { return m_held.size(); }

private:
    void onNewConnection()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            if (m_holding && !m_armed)
                m_held << client;
            else
                pass(client);
        }
    }

    void pass(QTcpSocket* client)
    {
        auto* upstream = new QTcpSocket(client);
        auto buffer = std::make_shared<QByteArray>();
        auto stalled = std::make_shared<bool>(false);
        const auto toUpstream = [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        };
        connect(upstream, &QTcpSocket::connected, this, toUpstream);
        connect(client, &QTcpSocket::readyRead, this, toUpstream);
        connect(upstream, &QTcpSocket::readyRead, this, [this, client, upstream, buffer, stalled] {
            buffer->append(upstream->readAll());
            // What follows a stalled packet waits behind it.
            while (!*stalled && buffer->size() >= 4) {
                const int length = int(qFromBigEndian<quint32>(buffer->constData()));
                if (buffer->size() - 4 < length)
                    break;
                const QByteArray packet = buffer->left(4 + length);
                buffer->remove(0, 4 + length);
                if (m_armed && length > C_FrameBytes) {
                    m_armed = false;
                    *stalled = true;
                    beginStall(client, packet);
                } else {
                    client->write(packet);
                }
            }
        });
        connect(client, &QTcpSocket::disconnected, this, [this, upstream, stalled] {
            upstream->abort();
            if (*stalled) {
                m_trickle.stop();
                m_stalledFor_ms = m_stallClock.elapsed();
            }
        });
        upstream->connectToHost(m_controller.host(), quint16(m_controller.port()));
    }

    void beginStall(QTcpSocket* client, const QByteArray& packet)
    {
        m_stallClock.start();
        if (m_stall == Stall::Silence) {
            client->write(packet.left(4 + (packet.size() - 4) / 2));
            return;
        }
        m_stalledLink = client;
        m_rest = packet;
        trickle();
        m_trickle.start();
    }

    void trickle()
    {
        const int chunk = 1024;
        if (!m_stalledLink || m_rest.size() <= chunk) {
            m_trickle.stop();
            return;
        }
        m_stalledLink->write(m_rest.left(chunk));
        m_rest.remove(0, chunk);
    }

    QTcpServer m_server;
    QUrl m_controller;
    Stall m_stall = Stall::Silence;
    bool m_armed = false;
    bool m_holding = false;
    QList<QPointer<QTcpSocket>> m_held;
    QElapsedTimer m_stallClock;
    qint64 m_stalledFor_ms = -1;
    QPointer<QTcpSocket> m_stalledLink;
    QByteArray m_rest;
    QTimer m_trickle;
};

enum class Delivery { Push, Pull };

} // namespace

class tst_LinkStallProgram : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    // One stall a function, each on its own address: PARTS runs them side
    // by side.
    void pushedFrameHalfThenSilence();
    void pulledFrameTrickles();

private:
    void stalledFrame(const QString& address, StallingProxy::Stall stall, Delivery delivery);
    void connectTo(const QString& address);
    // Measure, answered by the frame of that seed the way given; false
    // when the controller never hears the command.
    bool measure(uint32_t seed, Delivery delivery);
    bool shown(const QString& name) { return m_client.getWidgetInfo(name).value("visible").toBool(); }
    int countOf(const char* method) const { return zeftest::countOf(*m_controller, QLatin1String(method)); }

    zeftest::GuiServiceClient m_client;
    std::unique_ptr<FakeController> m_controller;
    std::unique_ptr<StallingProxy> m_proxy;
};

void tst_LinkStallProgram::cleanup()
{
    m_client.saveCaptureIfFailed();
    m_proxy.reset();
    m_controller.reset();
}

void tst_LinkStallProgram::connectTo(const QString& address)
{
    QCOMPARE(m_client.connectByAddress(address), QString());
}

bool tst_LinkStallProgram::measure(uint32_t seed, Delivery delivery)
{
    const int measures = countOf("slot_measure");
    if (!m_client.waitForInfo("measureButton", "enabled", true, 20000) ||
        !m_client.click("measureButton").isEmpty() ||
        !QTest::qWaitFor([&] { return countOf("slot_measure") == measures + 1; }, 20000))
        return false;
    const zeftest::SyntheticFrame frame = zeftest::spikedFrame(seed);
    FakeZEFInterface* instrument = m_controller->instrument();
    if (delivery == Delivery::Push) {
        emit instrument->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings, frame.ofdrData);
        return true;
    }
    instrument->queueFrame(
        ITYPE_MeasurementFrame(0, int(seed), true, frame.spData, frame.settings, frame.ofdrData));
    emit instrument->sig_ui_measurementFrameReady(int(seed));
    return true;
}

// The frame of one measurement stops part way: the link closes within the
// window and a watchdog tick, the status line shows the program away while
// the controller does not answer its new link, and once it does, the next
// measurement's frame is shown.
void tst_LinkStallProgram::stalledFrame(const QString& address, StallingProxy::Stall stall, Delivery delivery)
{
    m_controller.reset(new FakeController);
    m_controller->instrument()->setReadyInstrument();
    m_controller->connection()->startHeartbeats(1000, 500);
    QVERIFY(m_controller->start(address, 0, quint16(UIConfig::C_PortIdConnectionManager)));
    m_proxy.reset(new StallingProxy);
    QVERIFY(m_proxy->start(address, quint16(UIConfig::C_PortId), m_controller->instrumentUrl()));

    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    connectTo(address);
    QTRY_VERIFY_WITH_TIMEOUT(countOf("slot_addConnection") == 1, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));

    m_proxy->arm(stall);
    QVERIFY(measure(1, delivery));
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->stallBegun(), 20000);
    // Not QTRY: on failure it would wait twice as long again.
    QVERIFY(QTest::qWaitFor([this] { return m_proxy->stalledFor_ms() >= 0; }, C_StallWindow_ms + 20000));
    QVERIFY2(m_proxy->stalledFor_ms() >= C_StallWindow_ms &&
                 m_proxy->stalledFor_ms() <= C_StallWindow_ms + C_WatchdogTick_ms,
             qPrintable(QString::number(m_proxy->stalledFor_ms())));
    QVERIFY2(program.log().contains(QLatin1String("closed the link after stalled packet")),
             qPrintable(program.log()));

    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->heldLinks() > 0, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
    QVERIFY(!shown("legendTraceIcon0"));
    m_proxy->release();
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));

    // The link's loss opened the drawer over the Measure button: the menu
    // button closes it.
    QVERIFY(shown("drawerExitRow"));
    QCOMPARE(m_client.click("toolBarMenuButton"), QString());
    QVERIFY(m_client.waitFor([this] { return !shown("drawerExitRow"); }));
    QVERIFY(measure(2, delivery));
    QVERIFY(m_client.waitForInfo("legendTraceName0", "text", QStringLiteral("01/02/2024 03:04:02"), 20000));
}

void tst_LinkStallProgram::pushedFrameHalfThenSilence()
{
    stalledFrame(QStringLiteral("127.0.0.161"), StallingProxy::Stall::Silence, Delivery::Push);
}

void tst_LinkStallProgram::pulledFrameTrickles()
{
    stalledFrame(QStringLiteral("127.0.0.162"), StallingProxy::Stall::Trickle, Delivery::Pull);
}

QTEST_GUILESS_MAIN(tst_LinkStallProgram)
#include "tst_linkstallprogram.moc"
