#include "BinMapFile.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace filelib {

namespace {

constexpr std::uint32_t C_Version = 1;
constexpr qint64 C_FixedHeaderBytes = 8;
// Key terminator plus the two 8-byte fields.
constexpr qint64 C_RecordOverhead = 17;
constexpr qint64 C_MaxImageBytes = std::numeric_limits<int>::max();
// Overlapping blob ranges may copy at most this many times the image.
constexpr qint64 C_MaxCopiedImages = 4;

void warnCorrupt()
{
    qWarning() << "ERROR Corrupt file detected; offsets do not match.";
}

std::uint32_t readBe32(char const* p)
{
    return qFromBigEndian<quint32>(p);
}

std::uint64_t readBe64(char const* p)
{
    return qFromBigEndian<quint64>(p);
}

void appendBe32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToBigEndian<quint32>(v, b);
    out.append(b, 4);
}

void appendBe64(QByteArray& out, std::uint64_t v)
{
    char b[8];
    qToBigEndian<quint64>(v, b);
    out.append(b, 8);
}

// One record starting at pos of an image of size bytes. Returns the record's
// length, or 0 when it runs past the end. The key is the run up to the first
// NUL; the length counts its raw bytes, which for valid UTF-8 equals the
// length of the key encoded again.
qint64 readRecord(char const* data, qint64 size, qint64 pos, BinMapFile::_HeaderRecord& rec)
{
    if (pos >= size)
        return 0;
    const void* nul = std::memchr(data + pos, 0, static_cast<std::size_t>(size - pos));
    if (!nul)
        return 0;
    const qint64 keyLen = static_cast<char const*>(nul) - (data + pos);
    const qint64 length = keyLen + C_RecordOverhead;
    if (length > size - pos)
        return 0;
    rec.key = QString::fromUtf8(data + pos, static_cast<int>(keyLen));
    rec.offset = readBe64(data + pos + keyLen + 1);
    rec.size = readBe64(data + pos + keyLen + 9);
    return length;
}

struct Entry {
    datalib::keys::String const* key;
    QByteArray const* blob;
};

std::vector<Entry> entriesOf(datalib::BinMap const& map)
{
    static const QByteArray C_NoBlob;
    std::vector<Entry> entries;
    entries.reserve(map.m_blobs.size());
    for (auto const& kv : map.m_blobs)
        entries.push_back({&kv.first, kv.second ? kv.second.get() : &C_NoBlob});
    return entries;
}

} // namespace

QByteArray BinMapFile::_HeaderRecord::toByteArray() const
{
    QByteArray out = key.toUtf8();
    out.append('\0');
    appendBe64(out, offset);
    appendBe64(out, size);
    return out;
}

BinMapFile::_HeaderRecord BinMapFile::_HeaderRecord::fromByteArray(QByteArray const& bytes,
                                                                   unsigned int& consumed)
{
    _HeaderRecord rec;
    consumed = static_cast<unsigned int>(readRecord(bytes.constData(), bytes.size(), 0, rec));
    if (consumed == 0)
        rec = _HeaderRecord();
    return rec;
}

BinMapFile::BinMapFile()
{
    clear();
}

BinMapFile::BinMapFile(datalib::BinMap const& map)
{
    clear();
    dataSet(map);
}

qint64 BinMapFile::imageSize(datalib::BinMap const& map)
{
    qint64 total = C_FixedHeaderBytes;
    for (auto const& kv : map.m_blobs)
        total += static_cast<qint64>(QString(kv.first).toUtf8().size()) + C_RecordOverhead +
                 (kv.second ? kv.second->size() : 0);
    return total;
}

QByteArray BinMapFile::imageOf(datalib::BinMap const& map)
{
    QByteArray image;
    appendImage(image, map);
    return image;
}

void BinMapFile::appendImage(QByteArray& out, datalib::BinMap const& map)
{
    // Header and blobs in the map's iteration order. The header block's
    // length is known before any offset is written, so one pass suffices and
    // gives the same bytes as patching a provisional block.
    const std::vector<Entry> entries = entriesOf(map);
    std::vector<_HeaderRecord> records(entries.size());
    qint64 headerBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        records[i].key = entries[i].key->toQString();
        records[i].size = static_cast<std::uint64_t>(entries[i].blob->size());
        headerBytes += records[i].key.toUtf8().size() + C_RecordOverhead;
    }
    qint64 offset = C_FixedHeaderBytes + headerBytes;
    out.reserve(static_cast<int>(std::min<qint64>(out.size() + imageSize(map), C_MaxImageBytes - 64)));
    appendBe32(out, C_Version);
    appendBe32(out, static_cast<std::uint32_t>(entries.size()));
    for (_HeaderRecord& rec : records) {
        rec.offset = static_cast<std::uint64_t>(offset);
        offset += static_cast<qint64>(rec.size);
        out.append(rec.toByteArray());
    }
    for (Entry const& e : entries)
        out.append(*e.blob);
}

bool BinMapFile::isStorable(datalib::BinMap const& map)
{
    for (auto const& kv : map.m_blobs) {
        // The container ends each key with a NUL: such a key could not be read back.
        if (kv.first.bytes().find('\0') != std::string::npos) {
            qWarning() << "ERROR Blob key contains a NUL byte; nothing written:" << kv.first.toQString();
            return false;
        }
    }
    const qint64 size = imageSize(map);
    if (size > C_MaxImageBytes) {
        qWarning() << "ERROR Container image too large; nothing written:" << size;
        return false;
    }
    return true;
}

QByteArray BinMapFile::toByteArray() const
{
    return m_data ? imageOf(*m_data) : imageOf(datalib::BinMap());
}

datalib::Error BinMapFile::loadByteArray(QByteArray const& image)
{
    clear();
    const char* data = image.constData();
    const qint64 size = image.size();
    // The empty image reads as version 0; any other image shorter than the
    // fixed header is cut short.
    if (size > 0 && size < C_FixedHeaderBytes) {
        warnCorrupt();
        return datalib::C_ErrUnexpected;
    }
    const std::uint32_t version = size == 0 ? 0 : readBe32(data);
    if (version != C_Version) {
        qWarning() << "ERROR Unexpected file format version:" << version;
        return datalib::C_ErrInvalidArgument;
    }
    const std::uint32_t count = readBe32(data + 4);
    if (count == 0)
        return 0;
    // Every record takes at least 17 bytes: refuse a count the image cannot hold
    // before reserving anything for it.
    if (count > (size - C_FixedHeaderBytes) / C_RecordOverhead) {
        warnCorrupt();
        return datalib::C_ErrUnexpected;
    }

    std::vector<_HeaderRecord> records(count);
    qint64 pos = C_FixedHeaderBytes;
    bool haveFirstOffset = false;
    std::uint32_t firstOffset = 0;
    for (_HeaderRecord& rec : records) {
        const qint64 length = readRecord(data, size, pos, rec);
        if (length == 0) {
            warnCorrupt();
            return datalib::C_ErrUnexpected;
        }
        pos += length;
        if (!haveFirstOffset && rec.offset != 0) {
            haveFirstOffset = true;
            firstOffset = static_cast<std::uint32_t>(rec.offset);
        }
    }
    if (static_cast<std::uint32_t>(pos) != firstOffset) {
        warnCorrupt();
        return datalib::C_ErrUnexpected;
    }

    // Low 32 bits of offset and size, summed and clipped in 64 bits.
    // Records naming the same range share one copy. Ranges may overlap, but
    // distinct ranges adding up to more than a few images can only come from
    // a hostile file: thousands of records over the whole image would
    // otherwise copy it thousands of times.
    std::map<std::pair<qint64, qint64>, QByteArray> copies;
    qint64 copied = 0;
    for (_HeaderRecord const& rec : records) {
        const qint64 start = static_cast<std::uint32_t>(rec.offset);
        const qint64 end = std::min<qint64>(start + static_cast<std::uint32_t>(rec.size), size);
        QByteArray blob;
        if (start < end) {
            auto it = copies.find({start, end});
            if (it == copies.end()) {
                copied += end - start;
                if (copied > C_MaxCopiedImages * size) {
                    m_data->m_blobs.clear();
                    warnCorrupt();
                    return datalib::C_ErrUnexpected;
                }
                // Always a deep copy: the image may be raw data that the caller frees.
                it = copies
                         .emplace(std::make_pair(start, end),
                                  QByteArray(data + start, static_cast<int>(end - start)))
                         .first;
            }
            blob = it->second;
        }
        m_data->set(datalib::keys::String(rec.key), blob);
    }
    return 0;
}

datalib::Error BinMapFile::save()
{
    if (m_data && !isStorable(*m_data))
        return datalib::C_ErrWriteFailed;
    return _BaseFile<datalib::BinMap>::save();
}

datalib::Error BinMapFile::save(QString const& path)
{
    return _BaseFile<datalib::BinMap>::save(path);
}

BinMapFile& BinMapFile::operator=(BinMapFile const& other)
{
    _BaseFile<datalib::BinMap>::operator=(other);
    return *this;
}

datalib::Error BinMapFile::save(QFile& file)
{
    file.write(toByteArray());
    return 0;
}

} // namespace filelib
