#pragma once
// Growth of this process's peak resident set from construction on, through
// the kernel's resettable high-water mark (Linux): for tests that bound the
// memory a read may take, not just what it keeps.

#include <QByteArray>
#include <QFile>

namespace zeftest {

class PeakResident {
public:
    PeakResident()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_ok = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_base = status("VmRSS:");
        m_ok = m_ok && m_base > 0 && status("VmHWM:") <= m_base + (1 << 20);
    }
    // False where the mark cannot be reset; growth() then means nothing.
    bool ok() const { return m_ok; }
    // Bytes the peak rose above the resident set at construction.
    qint64 growth() const { return status("VmHWM:") - m_base; }

private:
    static qint64 status(char const* key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }

    bool m_ok = false;
    qint64 m_base = 0;
};

} // namespace zeftest
