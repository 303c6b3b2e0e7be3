#pragma once
// Keeps the OpenGL driver libraries that Qt Quick loaded in memory until the
// process ends. Mesa unloads its driver when the last context goes; the
// leak checker then reports the driver's one-time allocations with an
// unknown module, which no suppression by library name can match. Call it
// once a window has been shown (the driver is loaded by then).

#include <QFile>
#include <QSet>
#include <QString>

#include <dlfcn.h>

namespace zeftest {

inline void keepGraphicsDriversLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QSet<QString> done;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        const bool driver =
            path.contains(QLatin1String("/dri/")) || path.contains(QLatin1String("libLLVM")) ||
            path.contains(QLatin1String("libgallium")) || path.contains(QLatin1String("mesa"));
        if (!driver || done.contains(path))
            continue;
        done.insert(path);
        // Only marks a library already loaded; never loads one.
        dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace zeftest
