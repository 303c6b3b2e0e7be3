#pragma once
// Record envelope header: record type, layout revision and the UTC date and
// time of stamping. Every typed record stored as JSON is an object
// {"_header": header, "data": payload}.

#include "Json.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <memory>

namespace datalib {

namespace QelHeaderJsonKeys {
extern const QString recordTypeStr; // "record_type"
extern const QString recordRevStr;  // "record_rev"
extern const QString dateStr;       // "date"
extern const QString timeStr;       // "time"
} // namespace QelHeaderJsonKeys

// The envelope member that holds the header.
extern const QString jsonHeaderStringKey; // "_header"

class QelHeader {
public:
    QString recordType;
    QString recordRev;
    QString date; // "MM/dd/yyyy", UTC
    QString time; // "hh:mm:ss", UTC

    QelHeader();
    // Stamped with the current UTC date and time.
    QelHeader(QString const& recordType, QString const& recordRev);

    // date and time from one reading of the UTC clock.
    void setDate();

    bool operator==(QelHeader const& other) const;
    bool operator!=(QelHeader const& other) const { return !(*this == other); }

    // Exact comparison; on a mismatch, a warning when warn is set.
    bool testRecordType(QString const& expected, bool warn) const;
    bool testRecordRev(QString const& expected, bool warn) const;
    void warnUnexpectedRecordType(QString const& expected) const;
    void warnUnexpectedRecordRev(QString const& expected) const;

    // Fills every field from the node's JSON form (a missing or non-string
    // member leaves that field empty); 0, or 129 when any field failed.
    Error loadJson(Json const& node);
    static QelHeader fromJson(Json const& node, bool* ok = nullptr);
    // An object node with the four string members.
    Json toJson() const;
    QJsonValue toQJsonValue(Error* error = nullptr) const;
};

// The header holder gives the header's JSON form.
template <> QJsonValue AnyT<QelHeader const>::toQJsonValue(bool* ok) const;

// Node rule: a header holder gives its header; an object or array is read with
// QelHeader::fromJson; anything else gives an empty header, ok false.
template <> QelHeader Json::toValue<QelHeader>(bool* ok) const;

// The child's own header (shared) when it holds one, a new header read from an
// object child, else null; see the header's documentation for ok.
template <>
std::shared_ptr<QelHeader const> Json::getValue<QelHeader>(keys::IntOrString const& key, bool* ok) const;

namespace conversions {
namespace json {

// A value read from a node by the type's own JSON reader.
template <typename T> T fromJson(Json const& node, bool* ok = nullptr);

template <> QelHeader fromJson<QelHeader>(Json const& node, bool* ok);

} // namespace json
} // namespace conversions

} // namespace datalib

Q_DECLARE_METATYPE(datalib::QelHeader)
