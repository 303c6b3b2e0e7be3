#pragma once
// File names that are not valid UTF-8. Qt's listing skips them and a QString
// path cannot reach them, so they are shown under a stand-in: each byte that
// is not part of a valid UTF-8 sequence as "%XX" and a literal '%' as "%25".
// Every other name is its own text.

#include <QByteArray>
#include <QString>

namespace filelib {

// True when the name's bytes come back from QFile::decodeName unchanged.
bool isDecodableFileName(QByteArray const& native);

// The name as the browser shows it: the decoded text, or the stand-in.
QString displayFileName(QByteArray const& native);

// The bytes of a path as listed: QFile::encodeName unless the last
// component is a stand-in and nothing has its literal name (then the
// stand-in's bytes). Empty when the literal name exists and the stand-in's
// bytes name a file too: which of the two a row stood for cannot be told
// then, so nothing may be done to either.
QByteArray nativeFilePath(QString const& path);

// A QString path that reaches the listed file: the path itself, or for a
// stand-in a name under /proc/self/fd of fd, opened read-only here (the
// caller closes it; -1 when no descriptor was needed or the open failed).
// Empty when nativeFilePath is.
QString openableFilePath(QString const& path, int& fd);

} // namespace filelib
