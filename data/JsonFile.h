#pragma once
// A document tree stored as JSON text, with its blobs behind one NUL byte in
// the same file (embedded container) or in a ".tarnbinmap" sidecar.

#include "BinMapFile.h"
#include "Json.h"
#include "_BaseFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace filelib {

class JsonFile : public _BaseFile<datalib::Json> {
public:
    JsonFile();
    // With loadNow the file is read at once; that load's code is lost.
    JsonFile(QString const& path, bool const& loadNow);

    datalib::Error dataSet(datalib::Json const& tree) override;
    datalib::Error dataSet(std::shared_ptr<datalib::Json> tree) override;
    // The text before the first NUL is the tree; anything after it is a
    // container whose blobs are attached to every node. 0, 129 or 133.
    datalib::Error loadByteArray(QByteArray const& bytes) override;
    datalib::Error save() override;
    datalib::Error save(QString const& path) override;
    datalib::Error saveAs(QString const& path) override;
    // The indented JSON text without blobs; empty when no tree is held.
    QByteArray toByteArray() const override;

    // Converted and assigned to the held tree in place.
    virtual datalib::Error dataSet(QJsonArray const& array);
    virtual datalib::Error dataSet(QJsonObject const& object);
    virtual datalib::Error dataSet(QJsonValue const& value);
    virtual JsonFile& operator=(JsonFile const& other);
    // The trees only, not the file names.
    virtual bool operator==(JsonFile const& other) const;
    // A tree that carries blobs anywhere is saved as saveWithBinary(format, BinMapZlib7, false).
    virtual datalib::Error save(QJsonDocument::JsonFormat const& format);
    virtual datalib::Error save(QString const& path, QJsonDocument::JsonFormat const& format);
    // Always sets the earlier name back, an empty one too.
    virtual datalib::Error saveAs(QString const& path, QJsonDocument::JsonFormat const& format);
    // saveWithBinary(Indented, Base64Zlib9, false).
    virtual datalib::Error saveWithBinary();
    // Refuses (142, nothing written) a tree whose blob maps disagree or whose
    // blobs cannot be stored (a key with a NUL byte).
    virtual datalib::Error saveWithBinary(QJsonDocument::JsonFormat const& format,
                                          datalib::conversions::json::Format fmt, bool separateFile);
    virtual datalib::Error saveWithBinary(QString const& path);
    virtual datalib::Error saveWithBinary(QString const& path, QJsonDocument::JsonFormat const& format,
                                          datalib::conversions::json::Format fmt, bool separateFile);

    // Where the separate container of fileName goes: "x.json" -> "x.tarnbinmap"
    // (in the same folder), anything else -> fileName + ".tarnbinmap".
    static QString sidecarName(QString const& fileName);
};

} // namespace filelib
