// The connection manager's connect time-out in process on the real main
// window, against a fake controller at the program's ports.

#include "FakeController.h"
#include "MainWindowScene.h"
#include "StringCodes.h"
#include "UIConfig.h"

#include <QQuickWindow>
#include <QtTest>

class tst_ConnectTimeout : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endsOnceConnected();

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

QTEST_MAIN(tst_ConnectTimeout)
#include "tst_connecttimeout.moc"
