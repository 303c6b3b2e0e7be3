#pragma once
// Common file wrapper of the file library: a file name paired with a shared
// document, with the same load, save and default-value operations, codes and
// log lines for every file class. A concrete class supplies the byte image of
// its document and the parsing of bytes into it.

#include "Error.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QString>

#include <memory>

namespace filelib {

// The non-template halves of the file operations (see _BaseFile).
namespace basefile_detail {
datalib::Error openRead(QFile& file);
datalib::Error openWrite(QFile& file);
// reason: the file system's word for a failure (QFileDevice::errorString),
// else left as it was.
datalib::Error saveBytes(QFile const& file, QByteArray const& bytes, QString& reason);
// Why a write to device failed: the system's word for error (an errno taken
// right after the failure), or the device's own when error is 0. Qt calls a
// short write an "Unknown error"; the failed call's errno says what it was.
QString writeFailure(QFileDevice const& device, int error);
// Reads the whole open file; 141 with the read warning when reading fails.
datalib::Error readAll(QFile& file, QByteArray& bytes);
} // namespace basefile_detail

template <typename T> class _BaseFile {
public:
    // The calls between these go through the virtual slots, so a derived class
    // that overrides one changes every path that uses it.
    virtual ~_BaseFile() = default;
    virtual datalib::Error clear();
    virtual std::shared_ptr<T> data() const;
    virtual datalib::Error dataSet(T const& data);
    virtual datalib::Error dataSet(std::shared_ptr<T> data);
    virtual datalib::Error load();
    virtual datalib::Error loadWithDefault(QString const& path, T const& fallback);
    virtual datalib::Error loadWithDefault(QString const& path, std::shared_ptr<T> fallback);
    virtual datalib::Error loadByteArray(QByteArray const& bytes) = 0;
    virtual datalib::Error loadFilePath(QString const& path);
    virtual _BaseFile& operator=(_BaseFile const& other);
    virtual datalib::Error save();
    virtual datalib::Error save(QString const& path);
    virtual datalib::Error saveAs(QString const& path);
    virtual QByteArray toByteArray() const = 0;

    // 0 with the file open for reading; 67 when it does not exist, 141 when it
    // cannot be opened or is too large to be read into memory.
    datalib::Error _fileOpenRead();
    // Creates the missing folders and opens the file for writing (truncating
    // it); 0 or 142.
    datalib::Error _fileOpenWrite();
    // Writes bytes to a temporary file beside the target and renames it into
    // place only when every byte reached it; 0 or 142. A failed save leaves the
    // earlier file as it was.
    datalib::Error _fileSaveBytes(QByteArray const& bytes);
    // Why the last save failed, as the file system put it ("No space left on
    // device"); empty after a success or a failure that was not the file's.
    QString errorString() const { return m_errorString; }

    QString fileName() const { return m_file.fileName(); }
    void setFileName(QString const& path) { m_file.setFileName(path); }
    // The wrapped file, for readers that open it through _fileOpenRead.
    QFile& file() { return m_file; }

protected:
    _BaseFile() = default;
    _BaseFile(_BaseFile const&) = delete;

    QFile m_file;
    std::shared_ptr<T> m_data;
    QString m_errorString;
};

template <typename T> datalib::Error _BaseFile<T>::clear()
{
    return dataSet(T());
}

template <typename T> std::shared_ptr<T> _BaseFile<T>::data() const
{
    return m_data;
}

template <typename T> datalib::Error _BaseFile<T>::dataSet(T const& data)
{
    m_data = std::make_shared<T>(data);
    return 0;
}

template <typename T> datalib::Error _BaseFile<T>::dataSet(std::shared_ptr<T> data)
{
    m_data = std::move(data);
    return 0;
}

template <typename T> datalib::Error _BaseFile<T>::load()
{
    datalib::Error code = _fileOpenRead();
    if (code == 0) {
        QByteArray bytes;
        code = basefile_detail::readAll(m_file, bytes);
        if (code == 0)
            code = loadByteArray(bytes);
    }
    m_file.close();
    return code;
}

template <typename T> datalib::Error _BaseFile<T>::loadWithDefault(QString const& path, T const& fallback)
{
    const datalib::Error code = loadFilePath(path);
    if (code != 0) {
        const datalib::Error e = dataSet(fallback);
        if (e != 0)
            qWarning() << "ERROR while setting default value after failed file load:" << e;
    }
    return code;
}

template <typename T>
datalib::Error _BaseFile<T>::loadWithDefault(QString const& path, std::shared_ptr<T> fallback)
{
    const datalib::Error code = loadFilePath(path);
    if (code != 0) {
        const datalib::Error e = dataSet(std::move(fallback));
        if (e != 0)
            qWarning() << "ERROR while setting default value after failed file load:" << e;
    }
    return code;
}

template <typename T> datalib::Error _BaseFile<T>::loadFilePath(QString const& path)
{
    m_file.setFileName(path);
    return load();
}

template <typename T> _BaseFile<T>& _BaseFile<T>::operator=(_BaseFile const& other)
{
    if (&other == this)
        return *this;
    m_file.setFileName(other.m_file.fileName());
    const std::shared_ptr<T> doc = other.data();
    if (doc)
        dataSet(*doc);
    else
        m_data.reset();
    return *this;
}

template <typename T> datalib::Error _BaseFile<T>::save()
{
    return _fileSaveBytes(toByteArray());
}

template <typename T> datalib::Error _BaseFile<T>::save(QString const& path)
{
    m_file.setFileName(path);
    return save();
}

template <typename T> datalib::Error _BaseFile<T>::saveAs(QString const& path)
{
    const QString remembered = m_file.fileName();
    const datalib::Error code = save(path);
    if (!remembered.isEmpty())
        m_file.setFileName(remembered);
    return code;
}

template <typename T> datalib::Error _BaseFile<T>::_fileOpenRead()
{
    return basefile_detail::openRead(m_file);
}

template <typename T> datalib::Error _BaseFile<T>::_fileOpenWrite()
{
    return basefile_detail::openWrite(m_file);
}

template <typename T> datalib::Error _BaseFile<T>::_fileSaveBytes(QByteArray const& bytes)
{
    m_errorString.clear();
    return basefile_detail::saveBytes(m_file, bytes, m_errorString);
}

} // namespace filelib
