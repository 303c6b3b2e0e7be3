#include "_BaseFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <limits>

namespace filelib {
namespace basefile_detail {

namespace {

// The most a QByteArray can hold (its allocation, header included, stays
// below 2^31 bytes); a larger file cannot be read into memory.
constexpr qint64 C_MaxReadBytes = std::numeric_limits<int>::max() - 64;

QString directoryOf(QFile const& file)
{
    return QFileInfo(file.fileName()).absolutePath();
}

bool makeDirectories(QFile const& file, QString* reason = nullptr)
{
    const QString dir = directoryOf(file);
    if (QDir().mkpath(dir))
        return true;
    if (reason)
        *reason = qt_error_string(errno);
    qWarning() << "Unable to create directories for path:  " << dir;
    return false;
}

void warnOpenWrite(QFile const& file)
{
    qWarning() << "Unable to open file in write mode at path:  "
               << QFileInfo(file.fileName()).absoluteFilePath();
}

void warnOpenRead(QFile const& file)
{
    qWarning() << "Unable to open file in read mode at path:  " << directoryOf(file);
}

} // namespace

datalib::Error openRead(QFile& file)
{
    if (!file.exists()) {
        qWarning() << "File does not exist at path:  " << directoryOf(file);
        return datalib::C_ErrNotFound;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        warnOpenRead(file);
        return datalib::C_ErrReadFailed;
    }
    if (file.size() > C_MaxReadBytes) {
        file.close();
        warnOpenRead(file);
        return datalib::C_ErrReadFailed;
    }
    return 0;
}

datalib::Error openWrite(QFile& file)
{
    if (!makeDirectories(file))
        return datalib::C_ErrWriteFailed;
    if (!file.open(QIODevice::WriteOnly)) {
        warnOpenWrite(file);
        return datalib::C_ErrWriteFailed;
    }
    return 0;
}

datalib::Error saveBytes(QFile const& file, QByteArray const& bytes, QString& reason)
{
    if (!makeDirectories(file, &reason))
        return datalib::C_ErrWriteFailed;
    // The temporary file lives in the target's folder, so the final rename
    // replaces the earlier file in one step or not at all.
    QSaveFile out(file.fileName());
    if (!out.open(QIODevice::WriteOnly)) {
        reason = out.errorString();
        warnOpenWrite(file);
        return datalib::C_ErrWriteFailed;
    }
    // commit() alone can report success after a short write: check each step.
    errno = 0;
    const bool written =
        out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError;
    if (!written) {
        reason = writeFailure(out, errno);
        out.cancelWriting();
        out.commit(); // removes the temporary file
        return datalib::C_ErrWriteFailed;
    }
    errno = 0;
    if (!out.commit()) {
        reason = writeFailure(out, errno);
        return datalib::C_ErrWriteFailed;
    }
    qInfo() << "File" << file.fileName() << "successfully written.";
    return 0;
}

QString writeFailure(QFileDevice const& device, int error)
{
    return error != 0 ? qt_error_string(error) : device.errorString();
}

datalib::Error readAll(QFile& file, QByteArray& bytes)
{
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        warnOpenRead(file);
        return datalib::C_ErrReadFailed;
    }
    return 0;
}

} // namespace basefile_detail
} // namespace filelib
