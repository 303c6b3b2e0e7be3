/*
 * Moves a JSON tree between memory and disk, with its blobs either behind one NUL byte in the same
 * file or in a second file beside it. A save with a format writes plain text for a tree without
 * blobs and hands any other tree to saveWithBinary. Loading reverses the embedded form: it splits
 * at the first NUL, parses the text, then attaches the blobs. The methods share the tree in
 * m_data, which may be empty, and the name in m_file, which must be set before a save.
 */
#include "JsonFile.h"

#include <QDebug>
#include <QFileInfo>

#include <limits>

namespace filelib {

using datalib::Error;
using datalib::Json;

JsonFile::JsonFile()
{
    clear();
}

JsonFile::JsonFile(QString const& path, bool const& loadNow)
{
    clear();
    m_file.setFileName(path);
    if (loadNow)
        load();
}

Error JsonFile::dataSet(Json const& tree)
{
    return _BaseFile<Json>::dataSet(tree);
}

Error JsonFile::dataSet(std::shared_ptr<Json> tree)
{
    return _BaseFile<Json>::dataSet(std::move(tree));
}

Error JsonFile::dataSet(QJsonArray const& array)
{
    return dataSet(QJsonValue(array));
}

Error JsonFile::dataSet(QJsonObject const& object)
{
    return dataSet(QJsonValue(object));
}

Error JsonFile::dataSet(QJsonValue const& value)
{
    // Without a tree there is nothing to change in place: start one.
    if (!m_data)
        m_data = datalib::makeShared<Json>();
    // The array and object overloads end here too. The tree is changed behind the existing
    // pointer, so others who share it see the new content.
    m_data->set(Json(value));
    return 0;
}

JsonFile& JsonFile::operator=(JsonFile const& other)
{
    _BaseFile<Json>::operator=(other);
    return *this;
}

bool JsonFile::operator==(JsonFile const& other) const
{
    const std::shared_ptr<Json> mine = data();
    const std::shared_ptr<Json> theirs = other.data();
    // Two files without a tree are equal; one with and one without are not.
    if (!mine || !theirs)
        return !mine && !theirs;
    return *mine == *theirs;
}

QByteArray JsonFile::toByteArray() const
{
    return m_data ? m_data->toJsonQByteArray(false) : QByteArray();
}

Error JsonFile::save()
{
    return save(QJsonDocument::Indented);
}

Error JsonFile::save(QString const& path)
{
    return _BaseFile<Json>::save(path);
}

Error JsonFile::saveAs(QString const& path)
{
    return _BaseFile<Json>::saveAs(path);
}

Error JsonFile::save(QJsonDocument::JsonFormat const& format)
{
    // A missing tree is not an error: zero bytes are written instead of text.
    if (!m_data)
        return _fileSaveBytes(QByteArray());
    // Blobs below the root count too: writing only the text would leave
    // references to blobs that were never stored.
    datalib::BinMap blobs;
    // This collection only decides which way to save; saveWithBinary gathers the blobs again and
    // checks them for conflicts.
    m_data->_mergeBinMapsInto(blobs);
    if (!blobs.m_blobs.empty())
        return saveWithBinary(format, datalib::conversions::json::BinMapZlib7, false);
    return _fileSaveBytes(m_data->toJsonQByteArray(format == QJsonDocument::Compact));
}

Error JsonFile::save(QString const& path, QJsonDocument::JsonFormat const& format)
{
    // The new name stays set, so a later save() without a path goes there too, unlike after
    // saveAs.
    m_file.setFileName(path);
    return save(format);
}

Error JsonFile::saveAs(QString const& path, QJsonDocument::JsonFormat const& format)
{
    const QString remembered = m_file.fileName();
    m_file.setFileName(path);
    const Error code = save(format);
    // Runs whether or not the save succeeded, so a failed saveAs does not redirect later saves.
    m_file.setFileName(remembered);
    return code;
}

Error JsonFile::saveWithBinary()
{
    return saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::Base64Zlib9, false);
}

Error JsonFile::saveWithBinary(QString const& path)
{
    m_file.setFileName(path);
    return saveWithBinary();
}

Error JsonFile::saveWithBinary(QString const& path, QJsonDocument::JsonFormat const& format,
                               datalib::conversions::json::Format fmt, bool separateFile)
{
    m_file.setFileName(path);
    return saveWithBinary(format, fmt, separateFile);
}

Error JsonFile::saveWithBinary(QJsonDocument::JsonFormat const& format,
                               datalib::conversions::json::Format fmt, bool separateFile)
{
    m_errorString.clear();
    datalib::BinMap blobs;
    QByteArray text;
    if (m_data) {
        Error conflict = 0;
        text = m_data->toJsonQByteArrayWithBinary(blobs, fmt, std::string(), format == QJsonDocument::Compact,
                                                  &conflict);
        if (conflict != 0) {
            // Two blobs under one key: one of them would be lost.
            qWarning() << "ERROR Conflicting blobs under one key; nothing written:" << m_file.fileName();
            return datalib::C_ErrWriteFailed;
        }
    }
    // Covers a missing tree as well: text and blobs are then both still empty.
    if (blobs.m_blobs.empty())
        return _fileSaveBytes(text);
    if (!BinMapFile::isStorable(blobs))
        return datalib::C_ErrWriteFailed;
    if (separateFile) {
        BinMapFile sidecar(blobs);
        // The sidecar goes first. If it fails, the JSON file is not rewritten with references to
        // blobs that were not stored.
        const Error code = sidecar.save(sidecarName(m_file.fileName()));
        if (code != 0) {
            m_errorString = sidecar.errorString();
            return code;
        }
        return _fileSaveBytes(text);
    }
    // Text, NUL and image go into one buffer, which a QByteArray must hold.
    const qint64 total = text.size() + 1 + BinMapFile::imageSize(blobs);
    // With a 32-bit int the largest total accepted is 2147483647 - 64 = 2147483583. A text of 100
    // bytes and an image of 50 give 100 + 1 + 50 = 151.
    if (total > std::numeric_limits<int>::max() - 64) {
        qWarning() << "ERROR Container image too large; nothing written:" << total;
        return datalib::C_ErrWriteFailed;
    }
    // This byte is what loadByteArray searches for. JSON text holds a NUL character only in
    // escaped form, so the first raw one marks the end of the text.
    text.append('\0');
    BinMapFile::appendImage(text, blobs);
    return _fileSaveBytes(text);
}

Error JsonFile::loadByteArray(QByteArray const& bytes)
{
    if (!m_data)
        m_data = datalib::makeShared<Json>();
    const int nul = bytes.indexOf('\0');
    if (nul < 0)
        return m_data->loadJson(bytes);
    // fromRawData makes a view, not a copy, so it is valid only while bytes lives. For "{}", a NUL
    // and a 10-byte image, nul is 2, the text is 2 bytes long and the container starts at offset 3
    // with 13 - 2 - 1 = 10 bytes.
    const Error parsed = m_data->loadJson(QByteArray::fromRawData(bytes.constData(), nul));
    if (parsed != 0)
        return parsed;
    // Everything after the first NUL is the container.
    BinMapFile container;
    const Error code =
        container.loadByteArray(QByteArray::fromRawData(bytes.constData() + nul + 1, bytes.size() - nul - 1));
    // Done before the container's code is returned, so a failure there still leaves the newly
    // parsed tree in place.
    m_data->binMapSet(*container.data());
    return code;
}

QString JsonFile::sidecarName(QString const& fileName)
{
    const QFileInfo info(fileName);
    // The suffix test is case-sensitive and only the last suffix is replaced: "a/x.y.json" gives
    // "a/x.y.tarnbinmap", but "a/x.JSON" gives "a/x.JSON.tarnbinmap". A bare "x.json" gives
    // "./x.tarnbinmap".
    if (info.suffix() == QLatin1String("json"))
        return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".tarnbinmap");
    return QStringLiteral("%1.tarnbinmap").arg(fileName);
}

} // namespace filelib
