// The program end to end: started as a user would with the automation
// switch, driven over the session bus, closed through its window.

#include "FakeController.h"
#include "FakeDiscoveryResponder.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"
#include "UIConfig.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QtTest>

class tst_Program : public QObject {
    Q_OBJECT

private slots:
    void startCaptureAndClose();
    void connectToTypedAddress();
    void partialAddressIsNeverUsed_data();
    void partialAddressIsNeverUsed();
    void storedPartialAddressStartsCleanly();
};

void tst_Program::startCaptureAndClose()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QVERIFY(program.serviceOwnedByChild());

    zeftest::GuiServiceClient client;
    QCOMPARE(client.appName(), QStringLiteral("ZEF_UserInterface"));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    const QImage image = client.captureImage();
    QVERIFY2(!image.isNull(), qPrintable(client.capture().left(200)));
    QCOMPARE(image.size(), program.windowSize());
    client.saveCaptureIfFailed();

    // Closing the window ends the program cleanly and frees the name.
    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!client.isRegistered());
}

void tst_Program::connectToTypedAddress()
{
    // The controller at the program's own ports, on an address of this test's own.
    const QString address = QStringLiteral("127.0.0.28");
    FakeController controller;
    QVERIFY(
        controller.start(address, quint16(UIConfig::C_PortId), quint16(UIConfig::C_PortIdConnectionManager)));
    controller.instrument()->setReadyInstrument();
    ITYPE_SystemInfo info = controller.instrument()->systemInfo();
    info.setControllerName(QStringLiteral("Bench 28"));
    controller.instrument()->setSystemInfo(info);
    const auto commandsNamed = [&controller](const char* method) {
        return zeftest::commandsOf(controller, QLatin1String(method));
    };

    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    zeftest::GuiServiceClient client;
    const auto keepCapture = qScopeGuard([&] { client.saveCaptureIfFailed(); });
    QTRY_VERIFY(!program.windowSize().isEmpty());

    // Not connected: the connection button opens the connection manager.
    const QString manager = QStringLiteral("Connection Manager");
    QCOMPARE(client.click(QStringLiteral("toolBarConnectionButton")), QString());
    QVERIFY(client.waitFor([&] { return client.frontProblem(manager).isEmpty(); }));
    QCOMPARE(client.click(QStringLiteral("connectionSwitchButton")), QString());
    QVERIFY(client.waitForInfo(QStringLiteral("connectionAddressField"), QStringLiteral("visible"), true));

    // Typed one character at a time: Connect only while the field holds four
    // numbers ("127.0.0.2" on the way is one).
    const QString connectButton = QStringLiteral("connectionConnectButton");
    for (int length = 1; length <= address.size(); ++length) {
        const QString typed = address.left(length);
        const bool whole = typed.count(QLatin1Char('.')) == 3 && !typed.endsWith(QLatin1Char('.'));
        QCOMPARE(client.set(QStringLiteral("connectionAddressField"), typed), QString());
        QCOMPARE(client.getWidgetInfo(QStringLiteral("connectionAddressField")).value("text").toString(),
                 typed);
        QVERIFY2(client.waitForInfo(connectButton, QStringLiteral("enabled"), whole), qPrintable(typed));
    }
    QCOMPARE(client.click(connectButton), QString());

    // Registered exactly once, as this client.
    QTRY_COMPARE_WITH_TIMEOUT(commandsNamed("slot_addConnection").size(), 1, 10000);
    QByteArray machineId = QSysInfo::machineUniqueId();
    if (machineId.isEmpty())
        machineId = QSysInfo::bootUniqueId();
    QString userName = qEnvironmentVariable("USER");
    if (userName.isEmpty())
        userName = qEnvironmentVariable("LOGNAME");
    const QVariantList added = commandsNamed("slot_addConnection").constFirst().arguments;
    const QString id = added.value(0).toString();
    QVERIFY2(
        id.startsWith(
            QStringLiteral("%1-%2-").arg(UIConfig::connectionIdPrefix(machineId)).arg(program.processId())),
        qPrintable(id));
    QCOMPARE(added.value(1).toString(), userName);
    QCOMPARE(added.value(2).toString(), UIConfig::clientIPAddressFrom(QNetworkInterface::allAddresses()));
    QCOMPARE(added.value(3).toBool(), false);

    // The address is kept in the settings file.
    QFile settings(program.homePath() + QStringLiteral("/.zef.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(settings.readAll()).object().value("controller ip").toString(), address);

    // A liveness check the program answers on the same link: the answer
    // comes after every command it sent there before.
    const int answers = commandsNamed("slot_clientIsAlive").size();
    controller.connection()->setClientCheckHeartbeatTime(QDateTime::currentMSecsSinceEpoch());
    QTRY_VERIFY(commandsNamed("slot_clientIsAlive").size() > answers);
    QCOMPARE(commandsNamed("slot_addConnection").size(), 1);

    // Closing the window unregisters the same client before the program ends.
    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE(commandsNamed("slot_removeConnection").size(), 1);
    QCOMPARE(commandsNamed("slot_removeConnection").constFirst().arguments.value(0).toString(), id);
}

namespace {

constexpr quint32 C_KeyReturn = 0xff0d;
constexpr quint32 C_KeyEnter = 0xff8d; // keypad
constexpr quint32 C_KeyBackSpace = 0xff08;

QString storedAddress(const zeftest::ProgramProcess& program)
{
    QFile settings(program.homePath() + QStringLiteral("/.zef.ini"));
    if (!settings.open(QIODevice::ReadOnly))
        return QStringLiteral("<no settings file>");
    return QJsonDocument::fromJson(settings.readAll()).object().value("controller ip").toString();
}

} // namespace

void tst_Program::partialAddressIsNeverUsed_data()
{
    QTest::addColumn<quint32>("key");
    QTest::newRow("Return") << C_KeyReturn;
    QTest::newRow("Enter") << C_KeyEnter;
}

void tst_Program::partialAddressIsNeverUsed()
{
    QFETCH(quint32, key);

    // Qt reads "127.0.30" and "127.30" as this controller's address.
    const QString address = QStringLiteral("127.0.0.30");
    FakeController controller;
    QVERIFY(
        controller.start(address, quint16(UIConfig::C_PortId), quint16(UIConfig::C_PortIdConnectionManager)));
    controller.instrument()->setReadyInstrument();

    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    zeftest::GuiServiceClient client;
    const auto keepCapture = qScopeGuard([&] { client.saveCaptureIfFailed(); });
    QTRY_VERIFY(!program.windowSize().isEmpty());
    const QString manager = QStringLiteral("Connection Manager");
    const QString field = QStringLiteral("connectionAddressField");
    QCOMPARE(client.click(QStringLiteral("toolBarConnectionButton")), QString());
    QVERIFY(client.waitFor([&] { return client.frontProblem(manager).isEmpty(); }));
    QCOMPARE(client.click(QStringLiteral("connectionSwitchButton")), QString());
    QVERIFY(client.waitForInfo(field, QStringLiteral("visible"), true));

    // Keys go where the program's keyboard focus is: once the program says
    // the dialog is its focus window, into the field that a user clicked.
    const auto typeInto = [&](quint32 keysym) {
        return client.waitFor([&] { return client.isFocusWindow(manager); }) && program.sendKey(keysym);
    };

    // Each partial form, then a Backspace: once the field shows its effect,
    // the key before it has been handled.
    const QStringList partial{"10.0.0.", "127.0.0.", "1.", "1.2.", "1.2.3", "127.0.30", "127.30"};
    for (const QString& typed : partial) {
        QCOMPARE(client.set(field, typed), QString());
        QVERIFY(client.waitForInfo(field, QStringLiteral("text"), typed));
        QCOMPARE(client.click(field), QString());
        QVERIFY2(typeInto(key), qPrintable(typed));
        QVERIFY2(typeInto(C_KeyBackSpace), qPrintable(typed));
        QVERIFY2(client.waitForInfo(field, QStringLiteral("text"), typed.left(typed.size() - 1)),
                 qPrintable(typed));
        QVERIFY2(program.isRunning(), qPrintable(typed));
        QVERIFY2(client.frontProblem(manager).isEmpty(), qPrintable(typed));
        QCOMPARE(storedAddress(program), QString());
        QVERIFY2(zeftest::commandsOf(controller, QStringLiteral("slot_addConnection")).isEmpty(),
                 qPrintable(typed));
    }

    // The same key on the whole address connects and keeps it.
    QCOMPARE(client.set(field, address), QString());
    QVERIFY(client.waitForInfo(field, QStringLiteral("text"), address));
    QCOMPARE(client.click(field), QString());
    QVERIFY(typeInto(key));
    QTRY_COMPARE_WITH_TIMEOUT(zeftest::commandsOf(controller, QStringLiteral("slot_addConnection")).size(), 1,
                              10000);
    QCOMPARE(storedAddress(program), address);
    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

void tst_Program::storedPartialAddressStartsCleanly()
{
    // A controller answers discovery; the stored address asks to connect at start.
    FakeDiscoveryResponder responder;
    QVERIFY(responder.start(QHostAddress(QStringLiteral("127.0.0.31")), 0));
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    program.setDiscoveryTargets(QStringLiteral("127.0.0.31:%1").arg(responder.port()));
    program.setSettings(R"({"autoconnect": true, "controller ip": "10.0.0.", "localController": false})");
    QVERIFY2(program.start(), qPrintable(program.log()));
    zeftest::GuiServiceClient client;
    const auto keepCapture = qScopeGuard([&] { client.saveCaptureIfFailed(); });
    QTRY_VERIFY(!program.windowSize().isEmpty());

    // Listed in the connection manager: the discovery answer has been handled.
    QCOMPARE(client.click(QStringLiteral("toolBarConnectionButton")), QString());
    QVERIFY(client.waitForInfo(QStringLiteral("connectionControllerCombo"), QStringLiteral("currentIndex"), 0,
                               15000));
    QVERIFY(responder.answered() > 0);
    QVERIFY(program.isRunning());
    QCOMPARE(program.log().count(QStringLiteral("ignoring the stored controller address \"10.0.0.\"")), 1);

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
