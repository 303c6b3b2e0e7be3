/*
 * Runs the QML test host as a child process whose life hangs on its standard input pipe: start()
 * passes --quit-on-eof, and quit() closes the pipe to end it. Standard output is discarded.
 * standardError() moves new bytes into m_stderr, so waitForError() also finds text that arrived
 * before the call.
 */
#include "QmlHostProcess.h"

#include "GuiServiceClient.h"

#include <QTest>

namespace zeftest {

QmlHostProcess::QmlHostProcess(const QString& program) : m_program(program)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

QmlHostProcess::~QmlHostProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool QmlHostProcess::start(const QString& qmlFile, const QString& appName, bool waitForService, int timeoutMs)
{
    m_process.start(m_program,
                    {QStringLiteral("--quit-on-eof"), QStringLiteral("--app-name"), appName, qmlFile});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    if (!waitForService)
        return true;
    const GuiServiceClient client(appName);
    // The wait also ends when the host dies, so the name is checked again to tell the two apart.
    // The time limit applies to each wait: with 30000, start() can take about 60 s.
    return QTest::qWaitFor([&]() { return client.isRegistered() || !isRunning(); }, timeoutMs) &&
           client.isRegistered();
}

bool QmlHostProcess::quit(int timeoutMs)
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    standardError();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool QmlHostProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString QmlHostProcess::standardError()
{
    m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_stderr;
}

bool QmlHostProcess::waitForError(const QString& text, int timeoutMs)
{
    return QTest::qWaitFor([&]() { return standardError().contains(text) || !isRunning(); }, timeoutMs) &&
           standardError().contains(text);
}

} // namespace zeftest
