#include "NativeFileName.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace filelib {

namespace {

// Returns 0 for bytes that cannot start a multi-byte sequence: continuation bytes, 0xC0, 0xC1 and
// 0xF5 upward.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void appendEscaped(QString& text, unsigned char byte)
{
    text += QLatin1Char('%') + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Upper case only, matching what appendEscaped writes; "%ff" is therefore plain text.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The bytes a stand-in name stands for; empty when the component is not one.
QByteArray standInBytes(QString const& component)
{
    if (!component.contains(QLatin1Char('%')))
        return QByteArray();
    // "a%FF" gives the bytes 61 FF, which are returned; "50%25" gives "50%", an ordinary name, so
    // the result is empty.
    QByteArray bytes;
    for (int i = 0; i < component.size(); ++i) {
        bool ok = false;
        const QString hex = component.mid(i + 1, 2);
        const bool digits = hex.size() == 2 && isHexDigit(hex.at(0)) && isHexDigit(hex.at(1));
        const int byte = digits ? hex.toInt(&ok, 16) : 0;
        if (component.at(i) == QLatin1Char('%') && ok) {
            bytes.append(char(byte));
            i += 2;
            continue;
        }
        // A surrogate pair is encoded as a whole, since half of one has no UTF-8 form.
        const int units = component.at(i).isHighSurrogate() ? 2 : 1;
        bytes.append(component.mid(i, units).toUtf8());
        i += units - 1;
    }
    // A stand-in always stands for a name Qt cannot decode.
    return isDecodableFileName(bytes) ? QByteArray() : bytes;
}

} // namespace

bool isDecodableFileName(QByteArray const& native)
{
    return QFile::encodeName(QFile::decodeName(native)) == native;
}

QString displayFileName(QByteArray const& native)
{
    if (isDecodableFileName(native))
        return QFile::decodeName(native);
    QString text;
    for (int i = 0; i < native.size();) {
        const unsigned char byte = static_cast<unsigned char>(native.at(i));
        if (byte == '%') {
            text += QLatin1String("%25");
            ++i;
            continue;
        }
        if (byte < 0x80) {
            text += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        const int length = sequenceLength(byte);
        if (length > 0 && i + length <= native.size()) {
            const QByteArray sequence = native.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            // The round trip rejects malformed sequences that have a plausible lead byte, such as
            // E0 80 80. Only the lead is then escaped, and the next byte is examined afresh.
            if (decoded.toUtf8() == sequence) {
                text += decoded;
                i += length;
                continue;
            }
        }
        appendEscaped(text, byte);
        ++i;
    }
    return text;
}

QByteArray nativeFilePath(QString const& path)
{
    const QByteArray literal = QFile::encodeName(path);
    // Only a file's own name can be a stand-in: a folder whose name is not
    // valid UTF-8 is never listed, so the folders are taken as written.
    const int cut = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QByteArray bytes = standInBytes(path.mid(cut));
    if (bytes.isEmpty())
        return literal;
    const QByteArray mapped = QFile::encodeName(path.left(cut)) + bytes;
    // lstat does not follow links, so even a dangling link with the literal name counts as
    // existing.
    struct stat info;
    if (::lstat(literal.constData(), &info) != 0)
        return mapped;
    // Both name a file: the row could have stood for either.
    if (::stat(mapped.constData(), &info) == 0 && S_ISREG(info.st_mode))
        return QByteArray();
    return literal;
}

QString openableFilePath(QString const& path, int& fd)
{
    fd = -1;
    const QByteArray native = nativeFilePath(path);
    if (native.isEmpty())
        return QString();
    if (native == QFile::encodeName(path))
        return path;
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return path;
    // This path works only while fd stays open.
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

} // namespace filelib
