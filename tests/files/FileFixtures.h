#pragma once

// Small trees of files and folders with chosen sizes and modification times.

#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace zeftest {

// Sets the modification time of a file or folder without following a link.
inline bool setModified(QString const& path, QDateTime const& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1000000;
    times[1] = times[0];
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file of size bytes (a repeating pattern), its parent folders made first.
inline bool makeFile(QString const& path, qint64 size, QDateTime const& when = QDateTime())
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QByteArray bytes(int(size), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + (i * 7 + path.size()) % 26);
    return writeFile(path, bytes) && (!when.isValid() || setModified(path, when));
}

inline bool makeDir(QString const& path, QDateTime const& when = QDateTime())
{
    return QDir().mkpath(path) && (!when.isValid() || setModified(path, when));
}

inline bool makeLink(QString const& target, QString const& link)
{
    return QDir().mkpath(QFileInfo(link).path()) && QFile::link(target, link);
}

// Every entry below root, hidden ones included, as paths relative to root,
// sorted; folders end in "/". Links are listed, never followed.
inline QStringList treeOf(QString const& root)
{
    QStringList out;
    const QDir dir(root);
    const auto entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) {
            out << e.fileName() + "/";
            for (const QString& below : treeOf(e.filePath()))
                out << e.fileName() + "/" + below;
        } else {
            out << e.fileName();
        }
    }
    return out;
}

} // namespace zeftest
