// The connection manager's connect time-out in process on the real main
// window, against a fake controller at the program's ports; and a
// controller that goes silent after its handshake, chosen again.

#include "FakeController.h"
#include "MainWindowScene.h"
#include "StringCodes.h"
#include "UIConfig.h"

#include <QHash>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

// An address of this suite only, at the program's ports.
const QString C_SilentAddress = QStringLiteral("127.0.0.58");

// The first packet a controller sends on a new link: its handshake.
QByteArray firstPacket(const QUrl& controller)
{
    QTcpSocket link;
    link.connectToHost(controller.host(), quint16(controller.port()));
    QByteArray bytes;
    const auto whole = [&] {
        return bytes.size() >= 4 && bytes.size() >= 4 + int(qFromBigEndian<quint32>(bytes.constData()));
    };
    if (!QTest::qWaitFor(
            [&] {
                bytes += link.readAll();
                return whole();
            },
            10000))
        return {};
    return bytes.left(4 + int(qFromBigEndian<quint32>(bytes.constData())));
}

// A controller that takes the link on both ports and sends its handshake,
// then nothing.
class SilentController : public QObject {
public:
    bool start(const QString& address, const QByteArray& handshake)
    {
        for (quint16 port : {quint16(UIConfig::C_PortId), quint16(UIConfig::C_PortIdConnectionManager)}) {
            auto* server = new QTcpServer(this);
            connect(server, &QTcpServer::newConnection, this, [this, server, handshake] {
                while (QTcpSocket* link = server->nextPendingConnection()) {
                    link->setParent(this);
                    link->write(handshake);
                    ++m_links[server->serverPort()];
                }
            });
            if (!server->listen(QHostAddress(address), port))
                return false;
        }
        return true;
    }
    // The links taken on that port so far.
    int links(int port) const { return m_links.value(quint16(port)); }

private:
    QHash<quint16, int> m_links;
};

} // namespace

class tst_ConnectTimeout : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endsOnceConnected();
    void silentControllerChosenAgainIsDialledAgain();

private:
    QObject* find(const char* name) const { return zeftest::sceneObject(m_window, name); }
};

void tst_ConnectTimeout::initTestCase()
{
    setUpSuite();
}

void tst_ConnectTimeout::init()
{
    QVERIFY(startTest());
    // The connection manager connects to the program's own ports: an
    // address of this suite only.
    m_controller.reset(new FakeController);
    QVERIFY(m_controller->start(QStringLiteral("127.0.0.46"), quint16(UIConfig::C_PortId),
                                quint16(UIConfig::C_PortIdConnectionManager)));
    m_controller->instrument()->setReadyInstrument();
}

void tst_ConnectTimeout::cleanup()
{
    endTest();
}

// A controller that answers in time and goes away before the time-out
// would have run out is a lost link: no "Connection timed out".
void tst_ConnectTimeout::endsOnceConnected()
{
    QVERIFY(loadWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* dialog = qobject_cast<QWindow*>(find("controllerConnectionId"));
    QObject* timer = find("connectTimeoutTimer");
    // Longer than this test runs: only the connection ends it.
    dialog->setProperty("connectTimeout_ms", 600000);
    dialog->setVisible(true);
    QVERIFY(QMetaObject::invokeMethod(find("connectionSwitchButton"), "clicked"));
    find("connectionAddressField")->setProperty("text", QStringLiteral("127.0.0.46"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "submit"));
    QVERIFY(!dialog->isVisible());
    QVERIFY(timer->property("running").toBool());

    QTRY_COMPARE(zeftest::countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    QVERIFY(!timer->property("running").toBool());

    m_controller->dropLink();
    QTRY_VERIFY(!m_window->property("serverConnected").toBool());
    QVERIFY(!timer->property("running").toBool());
    QVERIFY(!find("messageDialogId")->property("visible").toBool());
}

// A controller that hangs after its handshake leaves the link waiting with
// no bound; choosing it again while not connected dials it afresh.
void tst_ConnectTimeout::silentControllerChosenAgainIsDialledAgain()
{
    const QByteArray handshake = firstPacket(m_controller->instrumentUrl());
    QVERIFY(!handshake.isEmpty());
    SilentController silent;
    QVERIFY(silent.start(C_SilentAddress, handshake));
    QVERIFY(loadWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* dialog = qobject_cast<QWindow*>(find("controllerConnectionId"));
    dialog->setProperty("connectTimeout_ms", 600000);
    const auto choose = [&] {
        dialog->setVisible(true);
        if (!find("connectionAddressField")->property("visible").toBool())
            QMetaObject::invokeMethod(find("connectionSwitchButton"), "clicked");
        find("connectionAddressField")->setProperty("text", C_SilentAddress);
        return QMetaObject::invokeMethod(dialog, "submit") && !dialog->isVisible();
    };

    QVERIFY(choose());
    QTRY_COMPARE(silent.links(UIConfig::C_PortId), 1);
    QTRY_COMPARE(silent.links(UIConfig::C_PortIdConnectionManager), 1);
    QVERIFY(!m_window->property("serverConnected").toBool());

    QVERIFY(choose());
    QTRY_COMPARE(silent.links(UIConfig::C_PortId), 2);
    QTRY_COMPARE(silent.links(UIConfig::C_PortIdConnectionManager), 2);
    QVERIFY(!find("messageDialogId")->property("visible").toBool());
}

QTEST_MAIN(tst_ConnectTimeout)
#include "tst_connecttimeout.moc"
