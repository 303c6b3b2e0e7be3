#pragma once

// Small file helpers for tests that check files byte for byte.

#include <QByteArray>
#include <QFile>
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

// A name in double quotes, as log lines show paths.
inline QString quoted(QString const& s)
{
    return '"' + s + '"';
}

} // namespace zeftest
