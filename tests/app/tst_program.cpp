// The program end to end: started as a user would with the automation
// switch, driven over the session bus, closed through its window.

#include "GuiServiceClient.h"
#include "LogCapture.h"
#include "ProgramProcess.h"

#include <QtTest>

class tst_Program : public QObject {
    Q_OBJECT

private slots:
    // An unexpected warning fails the test function that wrote it.
    void init() { m_log.install(); }
    void cleanup() { m_log.check(); }
    void startCaptureAndClose();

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
    QVERIFY(program.closeWindow());
    // Under load the program sometimes ignores a close request that comes
    // right after its first frames; a user would click again, so does the test.
    for (int retry = 0; retry < 3 && !program.waitForExit(5000); ++retry)
        program.closeWindow();
    QVERIFY2(program.waitForExit(45000), qPrintable(program.log()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!client.isRegistered());
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
