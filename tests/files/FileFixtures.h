#pragma once

// Small trees of files and folders with chosen sizes and modification times.

#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A test-data file: its record as the first line, then bytes the file
// manager never reads.
inline bool makeRecordFile(QString const& path, QJsonObject const& record,
                           QByteArray const& body = QByteArray("\x01\x02measurements\n", 15))
{
    return QDir().mkpath(QFileInfo(path).path()) &&
           writeFile(path, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n' + body);
}

inline QJsonArray sensorsOf(QList<int> const& channels)
{
    QJsonArray sensors;
    for (int c : channels)
        sensors.append(QJsonObject{{"channel", c}});
    return sensors;
}

inline QJsonObject headerRecord(QString const& testName, int version = 6, int count = 40,
                                QList<int> const& channels = {3, 7})
{
    return QJsonObject{{"record type", "header"},       {"file version", version},
                       {"test name", testName},         {"measurement count", count},
                       {"notes", "n-" + testName},      {"date", "2026-03-01 10:00"},
                       {"sensors", sensorsOf(channels)}};
}

inline QJsonObject clipRecord(QString const& parent, QString const& testName, int start, int end,
                              QList<int> const& channels = {3, 7})
{
    QJsonObject record = headerRecord(testName, 6, 0, channels);
    record.remove("measurement count");
    record["clip"] = parent;
    record["start index"] = start;
    record["end index"] = end;
    return record;
}

// An executable shell script.
inline bool makeScript(QString const& path, QByteArray const& body)
{
    return writeFile(path, "#!/bin/sh\n" + body) &&
           QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace zeftest
