// The program's link to the controller end to end: switching from one
// controller to another, each a fake controller in the test on a loopback
// address of this suite at the program's ports, driven over the session bus.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"

#include <QtTest>

#include <memory>

namespace {

// Addresses of this suite only: the program's ports are fixed.
const QString C_AddressA = QStringLiteral("127.0.0.77");
const QString C_AddressB = QStringLiteral("127.0.0.78");

} // namespace

class tst_LinkProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchingControllers_data();
    void switchingControllers();

private:
    // Chooses the controller by address in the connection manager.
    void choose(const QString& address);
    // The controller has heard this client's answer to its heartbeat check
    // twice more: long enough for the program to have dialled every
    // address it holds again.
    bool twoMoreAnswers(FakeController& controller);
    // The program shows a frame the controller sends.
    bool showsFrames(FakeController& controller, uint32_t seed);
    static int countOf(const FakeController& controller, const char* method)
    {
        return zeftest::countOf(controller, QLatin1String(method));
    }

    zeftest::GuiServiceClient m_client;
    std::unique_ptr<FakeController> m_a;
    std::unique_ptr<FakeController> m_b;
};

void tst_LinkProgram::init()
{
    m_a.reset(new FakeController);
    m_b.reset(new FakeController);
    for (FakeController* controller : {m_a.get(), m_b.get()}) {
        controller->instrument()->setReadyInstrument();
        controller->connection()->startHeartbeats(1000, 500);
    }
    QVERIFY(m_a->start(C_AddressA, 50010, 50011));
    QVERIFY(m_b->start(C_AddressB, 50010, 50011));
}

void tst_LinkProgram::cleanup()
{
    m_client.saveCaptureIfFailed();
    m_a.reset();
    m_b.reset();
}

void tst_LinkProgram::choose(const QString& address)
{
    QCOMPARE(m_client.connectByAddress(address), QString());
}

bool tst_LinkProgram::twoMoreAnswers(FakeController& controller)
{
    const int answered = countOf(controller, "slot_clientIsAlive");
    return QTest::qWaitFor([&] { return countOf(controller, "slot_clientIsAlive") >= answered + 2; }, 20000);
}

bool tst_LinkProgram::showsFrames(FakeController& controller, uint32_t seed)
{
    if (!m_client.waitForInfo("measureButton", "enabled", true, 20000))
        return false;
    const int measures = countOf(controller, "slot_measure");
    if (!m_client.click("measureButton").isEmpty() ||
        !QTest::qWaitFor([&] { return countOf(controller, "slot_measure") == measures + 1; }, 20000))
        return false;
    const zeftest::SyntheticFrame frame = zeftest::spikedFrame(seed);
    emit controller.instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                      frame.ofdrData);
    return m_client.waitForInfo("measureButton", "enabled", true, 20000) &&
           m_client.waitForInfo("legendTraceIcon0", "visible", true, 20000);
}

void tst_LinkProgram::switchingControllers_data()
{
    QTest::addColumn<bool>("chooseABack");
    QTest::newRow("B stays") << false;
    QTest::newRow("B dies, then A is chosen") << true;
}

// A dies, B is chosen, A comes back: the program stays linked to B alone.
// Then B dies and A is chosen again: A alone, as a first connection.
void tst_LinkProgram::switchingControllers()
{
    QFETCH(bool, chooseABack);
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());

    choose(C_AddressA);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(*m_a, "slot_addConnection") == 1, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));
    QCOMPARE(m_a->openConnections(), 2);

    m_a->dropLink();
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
    choose(C_AddressB);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(*m_b, "slot_addConnection") == 1, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));

    QVERIFY(m_a->restoreLink());
    QVERIFY(twoMoreAnswers(*m_b));
    QCOMPARE(m_a->openConnections(), 0);
    QCOMPARE(m_b->openConnections(), 2);
    QCOMPARE(countOf(*m_a, "slot_addConnection"), 1);
    if (!chooseABack) {
        QVERIFY(showsFrames(*m_b, 1));
        return;
    }

    m_b->dropLink();
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
    choose(C_AddressA);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(*m_a, "slot_addConnection") == 2, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));
    QVERIFY(m_b->restoreLink());
    QVERIFY(twoMoreAnswers(*m_a));
    QCOMPARE(m_a->openConnections(), 2);
    QCOMPARE(m_b->openConnections(), 0);
    QCOMPARE(countOf(*m_b, "slot_addConnection"), 1);
    QVERIFY(showsFrames(*m_a, 2));
}

QTEST_GUILESS_MAIN(tst_LinkProgram)
#include "tst_linkprogram.moc"
