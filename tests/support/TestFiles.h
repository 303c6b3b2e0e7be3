#pragma once

// Small file helpers for tests that check files byte for byte.

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace zeftest {

// The whole file, or a marker no real content equals.
inline QByteArray readFile(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A measurement file's bytes less the clock time each record's envelope
// takes when it is written: two saves a second apart differ only there.
inline QByteArray withoutRecordClock(QByteArray bytes)
{
    static const QRegularExpression clock(
        QStringLiteral("\"(date|time)\": \"(\\d\\d/\\d\\d/\\d{4}|\\d\\d:\\d\\d:\\d\\d)\""));
    const int nul = bytes.indexOf('\0');
    QString header = QString::fromUtf8(bytes.left(nul));
    header.replace(clock, QStringLiteral("\"\\1\": \"\""));
    return header.toUtf8() + bytes.mid(nul);
}

// A name in double quotes, as log lines show paths.
inline QString quoted(QString const& s)
{
    return '"' + s + '"';
}

} // namespace zeftest
