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

// Addresses of this suite's parts alone.
const QString C_AddressA = zeftest::partAddress(211);
const QString C_AddressB = zeftest::partAddress(221);

} // namespace

class tst_LinkProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchingControllers_data();
    void switchingControllers();
    void choosingAfterLostHeartbeats();

private:
    // Chooses the controller by address in the connection manager.
    void choose(const QString& address);
    // The controller has heard this client's answer to its heartbeat check
    // twice more: long enough for the program to have dialled every
    // address it holds again.
    bool twoMoreAnswers(FakeController& controller);
    // The program shows a frame the controller sends.
    bool showsFrames(FakeController& controller, uint32_t seed);
    // The link that went opened the drawer over the measure controls: a
    // press beside it closes it once it has slid in.
    bool closeDrawer();
    // The program pulls a frame the controller announces: what it sent
    // that controller before has arrived.
    bool pullsAnnounced(FakeController& controller, int sequence);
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

bool tst_LinkProgram::closeDrawer()
{
    const auto shown = [this] { return m_client.getWidgetInfo("drawerExitRow").value("visible").toBool(); };
    if (!m_client.waitFor(shown, 20000))
        return false;
    return m_client.waitFor(
        [&] {
            if (!shown())
                return true;
            m_client.clickAt(900, 600);
            QTest::qWait(250);
            return false;
        },
        20000);
}

bool tst_LinkProgram::pullsAnnounced(FakeController& controller, int sequence)
{
    const int requests = countOf(controller, "requestLatestMeasurement");
    controller.instrument()->queueFrame(FakeZEFInterface::syntheticFrame(sequence, 2048));
    emit controller.instrument()->sig_ui_measurementFrameReady(sequence);
    return QTest::qWaitFor([&] { return countOf(controller, "requestLatestMeasurement") > requests; }, 20000);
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

// The controller measures continuously and streams its frames when its
// heartbeats stop; once the link is declared lost, the operator chooses the
// other one. Its instrument interface comes up after its connection
// interface (so that its first heartbeat arrives while the program still
// holds the old controller's state), or as it does by itself: either way
// the newly chosen controller is registered once and asked for no
// measurement. Each swap waits out the program's heartbeat limit (30 s):
// one swap each way.
void tst_LinkProgram::choosingAfterLostHeartbeats()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    const QString mainWindow = QStringLiteral("Tarn Test OFDR");
    const QString lost =
        QStringLiteral("window \"Error\" stands in front of \"%1\": \"Connection Lost\"").arg(mainWindow);
    choose(C_AddressA);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(*m_a, "slot_addConnection") == 1, 20000);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));

    struct Swap {
        FakeController* from;
        FakeController* to;
        QString toAddress;
        bool instrumentLate;
    };
    for (const Swap& swap :
         {Swap{m_a.get(), m_b.get(), C_AddressB, true}, Swap{m_b.get(), m_a.get(), C_AddressA, false}}) {
        const QByteArray where = swap.instrumentLate ? "instrument late: " : "as it comes: ";
        swap.from->instrument()->setSimulating(true);
        QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
        if (!m_client.getWidgetInfo("continuousCheckBox").value("checked").toBool())
            QCOMPARE(m_client.click("continuousCheckBox"), QString());
        QVERIFY(m_client.waitForInfo("continuousCheckBox", "checked", true));
        const int measures = countOf(*swap.from, "slot_measure");
        QCOMPARE(m_client.click("measureButton"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(countOf(*swap.from, "slot_measure") == measures + 1, 20000);
        QVERIFY(m_client.waitForInfo("stopButton", "enabled", true, 20000));

        swap.to->clearCommands();
        swap.to->connection()->startHeartbeats(1000, 500);
        swap.to->setInstrumentOffered(!swap.instrumentLate);
        swap.from->connection()->stopHeartbeats();
        QVERIFY2(m_client.waitFor([&] { return m_client.frontProblem(mainWindow) == lost; }, 60000),
                 where + "no loss declared");
        QCOMPARE(m_client.click("messageDialogOkButton"), QString());
        QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected")));

        choose(swap.toAddress);
        if (swap.instrumentLate) {
            QVERIFY(twoMoreAnswers(*swap.to));
            swap.to->setInstrumentOffered(true);
        }
        QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 20000));
        // Whatever the program sent on either link has arrived by now.
        QVERIFY(pullsAnnounced(*swap.to, 100));
        QVERIFY(twoMoreAnswers(*swap.to));
        const QByteArray commands = swap.to->commandTexts().join(QLatin1Char(' ')).toUtf8();
        QVERIFY2(countOf(*swap.to, "slot_addConnection") == 1, where + commands);
        QVERIFY2(countOf(*swap.to, "slot_measure") == 0, where + commands);

        swap.from->instrument()->setSimulating(false);
        swap.from->instrument()->setMeasuringContinuous(false);
        QVERIFY(closeDrawer());
    }
}

QTEST_GUILESS_MAIN(tst_LinkProgram)
#include "tst_linkprogram.moc"
