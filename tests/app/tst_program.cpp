// The program end to end: started as a user would with the automation
// switch, driven over the session bus, closed through its window.

#include "FakeController.h"
#include "GuiServiceClient.h"
#include "LogCapture.h"
#include "ProgramProcess.h"
#include "UIConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QtTest>

class tst_Program : public QObject {
    Q_OBJECT

private slots:
    // An unexpected warning fails the test function that wrote it.
    void init() { m_log.install(); }
    void cleanup() { m_log.check(); }
    void startCaptureAndClose();
    void connectToTypedAddress();

private:
    zeftest::SuiteLogCapture m_log;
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
        QList<FakeCommand> found;
        for (const FakeCommand& command : controller.commands())
            if (command.method == QLatin1String(method))
                found << command;
        return found;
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

    QTest::qWait(500);
    QCOMPARE(commandsNamed("slot_addConnection").size(), 1);

    // Closing the window unregisters the same client before the program ends.
    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE(commandsNamed("slot_removeConnection").size(), 1);
    QCOMPARE(commandsNamed("slot_removeConnection").constFirst().arguments.value(0).toString(), id);
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
