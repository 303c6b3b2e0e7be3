/*
 * Collects Qt log messages by installing a process-wide message handler while a LogCapture lives.
 * Captures nest like a stack: a new one remembers the active one and takes over, and its
 * destructor hands back, so they must be destroyed in reverse order. Lines go only to the
 * innermost capture and are not passed on to the earlier handler.
 */
#include "LogCapture.h"

#include <QMutexLocker>

namespace zeftest {

namespace {
QMutex g_installMutex;
LogCapture* g_active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_installMutex);
    m_outer = g_active;
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_installMutex);
    g_active = m_outer;
    qInstallMessageHandler(m_previous);
}

void LogCapture::handler(QtMsgType type, QMessageLogContext const&, QString const& msg)
{
    // Holding the install lock throughout keeps the capture alive while another thread logs; the
    // capture's own lock is taken second.
    QMutexLocker lock(&g_installMutex);
    if (!g_active)
        return;
    QMutexLocker own(&g_active->m_mutex);
    g_active->m_lines.append({type, msg});
}

QList<LogLine> LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QList<LogLine> LogCapture::take()
{
    QMutexLocker lock(&m_mutex);
    QList<LogLine> out;
    out.swap(m_lines);
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

QString LogCapture::typeName(QtMsgType t)
{
    switch (t) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("?");
}

QString LogCapture::diff(QList<LogLine> const& got, QList<LogLine> const& want)
{
    if (got == want)
        return QString();
    auto show = [](QList<LogLine> const& l) {
        QString s;
        for (auto const& x : l)
            s += QStringLiteral("    [%1] \"%2\"\n").arg(typeName(x.type), x.text);
        return s.isEmpty() ? QStringLiteral("    (none)\n") : s;
    };
    int i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return QStringLiteral("log lines differ at line %1\n  got:\n%2  expected:\n%3")
        .arg(i)
        .arg(show(got), show(want));
}

} // namespace zeftest
