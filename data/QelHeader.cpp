/*
 * Stamps, compares, checks and converts the header of a record. Reading from an object ends in
 * loadJson, which fills the four strings from the members, while toJson builds those members and
 * toQJsonValue goes through it. The specialisations at the end tie the type into Json nodes:
 * toValue and conversions::json::fromJson pass a node to one another by its kind, a value node
 * going to its holder and an object or array to the member reader.
 */
#include "QelHeader.h"

#include "LogText.h"

#include <QDateTime>
#include <QDebug>

namespace datalib {

namespace QelHeaderJsonKeys {
const QString recordTypeStr = QStringLiteral("record_type");
const QString recordRevStr = QStringLiteral("record_rev");
const QString dateStr = QStringLiteral("date");
const QString timeStr = QStringLiteral("time");
} // namespace QelHeaderJsonKeys

const QString jsonHeaderStringKey = QStringLiteral("_header");

QelHeader::QelHeader() = default;

QelHeader::QelHeader(QString const& type, QString const& rev) : recordType(type), recordRev(rev)
{
    setDate();
}

void QelHeader::setDate()
{
    // One reading serves both fields: two readings around midnight could pair the old day with
    // 00:00:00, almost a day early.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    date = now.date().toString(QStringLiteral("MM/dd/yyyy"));
    time = now.time().toString(QStringLiteral("hh:mm:ss"));
}

bool QelHeader::operator==(QelHeader const& other) const
{
    // The stamp counts too, so headers of equal type and revision made a second apart differ.
    return recordType == other.recordType && recordRev == other.recordRev && date == other.date &&
           time == other.time;
}

bool QelHeader::testRecordType(QString const& expected, bool warn) const
{
    if (recordType == expected)
        return true;
    if (warn)
        warnUnexpectedRecordType(expected);
    return false;
}

bool QelHeader::testRecordRev(QString const& expected, bool warn) const
{
    if (recordRev == expected)
        return true;
    if (warn)
        warnUnexpectedRecordRev(expected);
    return false;
}

void QelHeader::warnUnexpectedRecordType(QString const& expected) const
{
    // One-pass substitution of escaped text: a value cannot forge a line or a %N.
    qWarning().noquote() << QStringLiteral("Unexpected record type!  expected=%1; actual=%2")
                                .arg(logSafe(expected), logSafe(recordType));
}

void QelHeader::warnUnexpectedRecordRev(QString const& expected) const
{
    qWarning().noquote() << QStringLiteral("Unexpected record rev!  expected=%1; actual=%2")
                                .arg(logSafe(expected), logSafe(recordRev));
}

Error QelHeader::loadJson(Json const& node)
{
    bool all = true;
    const auto read = [&](QString const& key, QString& field) {
        // Resolved quietly: a missing member is an empty node, not a warning.
        const std::shared_ptr<Json const> member = node[keys::IntOrString(key)].resolveConst(true);
        bool ok = false;
        const keys::String text = member ? member->toValue<keys::String>(&ok) : keys::String();
        // A failed read clears the field, so reloading a used header leaves no value from before.
        field = ok ? text.toQString() : QString();
        // Failure is remembered but does not stop the later reads: with only record_type and date
        // present, those two are filled, the others are empty and the result is
        // C_ErrInvalidArgument.
        all = all && ok;
    };
    read(QelHeaderJsonKeys::recordTypeStr, recordType);
    read(QelHeaderJsonKeys::recordRevStr, recordRev);
    read(QelHeaderJsonKeys::dateStr, date);
    read(QelHeaderJsonKeys::timeStr, time);
    return all ? 0 : C_ErrInvalidArgument;
}

QelHeader QelHeader::fromJson(Json const& node, bool* ok)
{
    QelHeader header;
    const Error code = header.loadJson(node);
    if (ok)
        *ok = code == 0;
    // Returned even on failure, with whichever fields could be read.
    return header;
}

Json QelHeader::toJson() const
{
    Json node;
    node.setObject();
    node.set(keys::IntOrString(QelHeaderJsonKeys::recordTypeStr), makeShared<Json>(recordType));
    node.set(keys::IntOrString(QelHeaderJsonKeys::recordRevStr), makeShared<Json>(recordRev));
    node.set(keys::IntOrString(QelHeaderJsonKeys::dateStr), makeShared<Json>(date));
    node.set(keys::IntOrString(QelHeaderJsonKeys::timeStr), makeShared<Json>(time));
    return node;
}

QJsonValue QelHeader::toQJsonValue(Error* error) const
{
    bool ok = false;
    const QJsonValue value = toJson().toQJsonValue(&ok);
    if (error)
        *error = ok ? 0 : C_ErrUnexpected;
    return value;
}

template <> QJsonValue AnyT<QelHeader const>::toQJsonValue(bool* ok) const
{
    if (ok)
        *ok = true;
    const std::shared_ptr<QelHeader const> value = getValueConst();
    // An empty holder becomes JSON null and still counts as success.
    if (!value)
        return QJsonValue();
    return value->toQJsonValue();
}

template <> QelHeader Json::toValue<QelHeader>(bool* ok) const
{
    if (isObject() || isArray())
        return conversions::json::fromJson<QelHeader>(*this, ok);
    bool success = false;
    QelHeader header;
    if (m_value) {
        AnyT<QelHeader const> const* view = m_value->_thisAsTConst<QelHeader>(success);
        const std::shared_ptr<QelHeader const> value = view ? view->getValueConst() : nullptr;
        // Overwrites the verdict of the cast: here a holder of the right type but without a header
        // is a failure, as there is no value to copy. getValue below counts it as success.
        success = static_cast<bool>(value);
        if (value)
            header = *value;
    }
    if (ok)
        *ok = success;
    return header;
}

template <>
std::shared_ptr<QelHeader const> Json::getValue<QelHeader>(keys::IntOrString const& key, bool* ok) const
{
    bool found = false;
    const std::shared_ptr<Json> child = get(key, &found);
    bool success = false;
    std::shared_ptr<QelHeader const> result;
    // A missing key and a null child both leave a null result with ok false.
    if (found && child) {
        if (child->isValue()) {
            AnyT<QelHeader const> const* view = child->getValue()->_thisAsTConst<QelHeader>(success);
            // An empty header holder is a header holder: null, but ok.
            if (view)
                result = view->getValueConst();
        } else if (child->isObject()) {
            // ok tells whether all four members were read; the header is returned even when some
            // of them failed.
            result =
                std::make_shared<QelHeader const>(conversions::json::fromJson<QelHeader>(*child, &success));
        }
    }
    if (ok)
        *ok = success;
    return result;
}

namespace conversions {
namespace json {

// Called earlier in this file by toValue and getValue, so the declaration in the header must stay:
// a specialisation has to be declared before its first use.
template <> QelHeader fromJson<QelHeader>(Json const& node, bool* ok)
{
    if (node.isValue())
        return node.toValue<QelHeader>(ok);
    return QelHeader::fromJson(node, ok);
}

} // namespace json
} // namespace conversions

} // namespace datalib
