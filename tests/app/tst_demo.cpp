// The demo's start-up path as a newcomer meets it: scripts/demo-start.sh
// with the already built program and stand-in controller. Without any typing
// the program connects and shows a measured trace, and tunes the FFT of its
// spectral plot; the stand-in ends with the program, what was saved in the
// demo's home stays there, and the home the demo was started from stays untouched.

#include "GuiServiceClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// An address of this suite only: the program's ports are fixed.
const QString C_Address = QStringLiteral("127.0.0.151");
const quint16 C_InstrumentPort = 50010;

} // namespace

class tst_Demo : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void connectsAndShowsATrace();

private:
    QString textOf(const QString& name) { return m_client.getWidgetInfo(name).value("text").toString(); }
    qint64 programPid();

    zeftest::GuiServiceClient m_client;
    QProcess m_script;
    QTemporaryDir m_demoHome;
};

void tst_Demo::cleanup()
{
    m_client.saveCaptureIfFailed();
    if (m_script.state() != QProcess::NotRunning) {
        m_script.terminate(); // the script ends both of its children
        if (!m_script.waitForFinished(30000))
            m_script.kill();
    }
    if (QTest::currentTestFailed())
        qInfo().noquote() << "demo output:\n" << QString::fromLocal8Bit(m_script.readAll());
}

qint64 tst_Demo::programPid()
{
    const QDBusReply<uint> owner =
        QDBusConnection::sessionBus().interface()->servicePid(m_client.serviceName());
    return owner.isValid() ? qint64(owner.value()) : 0;
}

void tst_Demo::connectsAndShowsATrace()
{
    const QString ownSettings = QDir::home().filePath(QStringLiteral(".zef.ini"));
    QFile::remove(ownSettings);
    // A save of an earlier demo.
    QVERIFY(m_demoHome.isValid());
    QFile saved(m_demoHome.filePath(QStringLiteral("trace1.ofdr")));
    QVERIFY(saved.open(QIODevice::WriteOnly) && saved.write("saved") == 5);
    saved.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEF_DEMO_ADDRESS"), C_Address);
    m_script.setProcessEnvironment(env);
    m_script.setProcessChannelMode(QProcess::MergedChannels);
    m_script.start(QStringLiteral("bash"),
                   {QStringLiteral(ZEF_DEMO_START_SCRIPT), m_demoHome.path(),
                    QStringLiteral(ZEF_USER_INTERFACE_PROGRAM), QStringLiteral(ZEF_FAKE_CONTROLLER_PROGRAM),
                    QStringLiteral("--qtlib-bellis")});
    QVERIFY(m_script.waitForStarted());

    // Connected, and the stand-in's measurement on screen within a minute.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_client.waitFor([this] { return m_client.isRegistered(); }, 60000));
    QVERIFY(m_client.waitForInfo("legendTraceIcon0", "visible", true, 60000));
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready"), 10000));
    QVERIFY(m_client.getWidgetInfo("measureButton").value("enabled").toBool());
    QVERIFY(textOf("legendTraceName0") != QStringLiteral("---"));
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));

    // The spectral plot's first FFT length is tuned beside the program.
    QCOMPARE(m_client.click(QStringLiteral("spectralPlotCheckBox")), QString());
    const QString wisdom = m_demoHome.filePath(QStringLiteral(".cache/ZEF_UserInterface/fftw-wisdom"));
    QVERIFY2(m_client.waitFor([&] { return QFileInfo(wisdom).size() > 0; }, 60000), qPrintable(wisdom));

    // The program ends: the script and its stand-in end with it.
    const qint64 pid = programPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(m_script.waitForFinished(30000));
    QTcpServer port;
    QVERIFY(m_client.waitFor(
        [&] { return port.isListening() || port.listen(QHostAddress(C_Address), C_InstrumentPort); }, 10000));

    // The demo kept to its own home, and kept it.
    QVERIFY(!QFile::exists(ownSettings));
    QVERIFY(QFile::exists(m_demoHome.filePath(QStringLiteral(".zef.ini"))));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("saved"));
    QVERIFY2(m_script.readAll().contains(m_demoHome.path().toLocal8Bit()), "the exit names the demo's home");
}

QTEST_GUILESS_MAIN(tst_Demo)
#include "tst_demo.moc"
