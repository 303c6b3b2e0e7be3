#pragma once
// Binary container file: a blob map stored as one big-endian byte image
// (version, count, key/offset/size header records, then the blobs).

#include "BinMap.h"
#include "_BaseFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace filelib {

class BinMapFile : public _BaseFile<datalib::BinMap> {
public:
    // One header record of the image: key, NUL, 8-byte offset, 8-byte size.
    struct _HeaderRecord {
        QString key;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;

        QByteArray toByteArray() const;
        // Reads one record from the start of bytes. consumed is its length, or
        // 0 when the record runs past the end of bytes (nothing is read then).
        static _HeaderRecord fromByteArray(QByteArray const& bytes, unsigned int& consumed);
    };

    BinMapFile();
    explicit BinMapFile(datalib::BinMap const& map);

    using _BaseFile<datalib::BinMap>::operator=;

    // The image of the held map; a null document writes the empty container.
    QByteArray toByteArray() const override;
    // Replaces the held map with the blobs of image: 0, 129 (version) or 133
    // (image cut short or header and offsets disagree).
    datalib::Error loadByteArray(QByteArray const& image) override;
    // Refuses (142, nothing written) a map that the container cannot hold: a
    // key with a NUL byte or an image beyond 2^31 - 1 bytes.
    datalib::Error save() override;
    datalib::Error save(QString const& path) override;

    virtual BinMapFile& operator=(BinMapFile const& other);
    // Writes the whole image at the file's current position; the caller opens
    // and closes the file.
    virtual datalib::Error save(QFile& file);

    // Whether map can be written as a container image; logs why not.
    static bool isStorable(datalib::BinMap const& map);
    // The image of map, as toByteArray() gives it.
    static QByteArray imageOf(datalib::BinMap const& map);
    // Appends that image to out (one buffer for text, NUL and image).
    static void appendImage(QByteArray& out, datalib::BinMap const& map);
    // The number of bytes imageOf(map) takes.
    static qint64 imageSize(datalib::BinMap const& map);
};

} // namespace filelib
