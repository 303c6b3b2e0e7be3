// A tree to and from Qt JSON values, without and with binaries.

#include "Json.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace datalib {

namespace {

using Member = std::pair<QString, std::shared_ptr<Json>>;

// Members in ascending order of their UTF-16 code units, the order in which
// QJsonObject keeps its keys, so every insertion lands at the end.
std::vector<Member> sortedMembers(Json::Object const& object)
{
    // The pairs share the child nodes instead of copying them. A null child pointer is carried
    // along, and the callers write it as JSON null.
    std::vector<Member> members;
    members.reserve(object.size());
    for (auto const& member : object)
        members.emplace_back(member.first.toQString(), member.second);
    std::sort(members.begin(), members.end(),
              [](Member const& a, Member const& b) { return a.first < b.first; });
    return members;
}

// Compares contents, not just pointers: two holders with equal bytes count as the same blob, two
// null pointers match at the first test, and null never matches a real blob.
bool sameBlob(std::shared_ptr<QByteArray> const& a, std::shared_ptr<QByteArray> const& b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

} // namespace

// The state of one binary-aware conversion. A non-empty key is handed to the
// holders until one of them stores a blob under it; later holders get the
// empty key and take fresh keys, so no key ever names two blobs. A later
// holder that stores a blob is still reported: its caller meant one blob
// under that key, and the text would name it differently.
struct Json::BinaryWalk {
    // The caller's output map. Holders add blobs to it during the walk, so its size and keys show
    // what a holder has just stored.
    BinMap& map;
    conversions::json::Format format;
    std::string key;
    // True while the key may still be offered. It starts false for an empty key and for one the
    // map already holds.
    bool keyPending;
    // Tells a key taken during this walk from one that was never on offer; only the first makes a
    // later blob a conflict.
    bool keyConsumed = false;
    Error conflict = 0;
};

// ---- plain family ----------------------------------------------------------

QJsonValue Json::toQJsonValue(bool* ok) const
{
    // The array is tested first, then the object, then the value. A node with none of them is a
    // valid JSON null, so ok is true for it.
    if (m_array)
        return toQJsonArray(ok);
    if (m_object)
        return toQJsonObject(ok);
    if (m_value)
        return m_value->toQJsonValue(ok);
    if (ok)
        *ok = true;
    return QJsonValue();
}

QJsonObject Json::toQJsonObject(bool* ok) const
{
    if (!m_object) {
        if (ok)
            *ok = false;
        return QJsonObject();
    }
    // One failing member does not end the loop. The result still has every member, and ok turns
    // false for the whole branch because each level passes the failure up.
    bool all = true;
    QJsonObject result;
    for (Member const& member : sortedMembers(*m_object)) {
        bool memberOk = true;
        // A null child pointer becomes JSON null and counts as converted, since memberOk keeps its
        // initial true.
        const QJsonValue value = member.second ? member.second->toQJsonValue(&memberOk) : QJsonValue();
        if (!memberOk)
            all = false;
        result.insert(member.first, value);
    }
    if (ok)
        *ok = all;
    return result;
}

QJsonArray Json::toQJsonArray(bool* ok) const
{
    if (!m_array) {
        if (ok)
            *ok = false;
        return QJsonArray();
    }
    bool all = true;
    QJsonArray result;
    for (std::shared_ptr<Json> const& element : *m_array) {
        // Reset for each element, so a null pointer after a failed element does not inherit that
        // failure.
        bool elementOk = true;
        result.append(element ? element->toQJsonValue(&elementOk) : QJsonValue());
        if (!elementOk)
            all = false;
    }
    if (ok)
        *ok = all;
    return result;
}

// ---- binary family -----------------------------------------------------------

Error Json::_mergeBinMapsInto(BinMap& out) const
{
    // On a conflict the blob already in out stays. If out has "k" with bytes A and this node has
    // "k" with bytes B, A is kept and C_ErrAlreadyExists is returned; equal bytes are no conflict.
    Error code = 0;
    if (m_binMap) {
        for (auto const& entry : m_binMap->m_blobs) {
            const auto it = out.m_blobs.find(entry.first);
            if (it == out.m_blobs.end())
                out.m_blobs.emplace(entry.first, entry.second);
            else if (!sameBlob(it->second, entry.second))
                code = C_ErrAlreadyExists; // the text could point at the wrong blob
        }
        // The counter only rises: 3 in out and 7 here give 7, while 7 in out and 3 here leave 7.
        out.m_keyCounter = std::max(out.m_keyCounter, m_binMap->m_keyCounter);
    }
    auto mergeChild = [&](std::shared_ptr<Json> const& child) {
        if (child) {
            // Merging goes on after a conflict, so out also receives the blobs of the remaining
            // children. The first error met is the one returned, with this node's own before its
            // children's.
            const Error childCode = child->_mergeBinMapsInto(out);
            if (code == 0)
                code = childCode;
        }
    };
    if (m_array)
        std::for_each(m_array->begin(), m_array->end(), mergeChild);
    else if (m_object)
        for (auto const& member : *m_object)
            mergeChild(member.second);
    return code;
}

QJsonValue Json::_valueWithBinary(BinaryWalk& walk, bool* ok) const
{
    if (m_array)
        return _arrayWithBinary(walk, ok);
    if (m_object)
        return _objectWithBinary(walk, ok);
    if (m_value) {
        // The key is gone or was never on offer, so the holder gets an empty one. A grown map is
        // the sign that it stored a blob. With key "img" and two binary holders, the first stores
        // under "img", the second raises the size from 1 to 2, and conflict is set.
        if (!walk.keyPending) {
            const std::size_t before = walk.map.m_blobs.size();
            const QJsonValue value =
                m_value->toQJsonValueWithBinary(walk.map, walk.format, std::string(), ok);
            if (walk.keyConsumed && walk.map.m_blobs.size() != before)
                walk.conflict = C_ErrAlreadyExists;
            return value;
        }
        const QJsonValue value = m_value->toQJsonValueWithBinary(walk.map, walk.format, walk.key, ok);
        // The key was absent when the walk began, so finding it now means it has been used. A
        // holder that stores nothing under it, such as a plain number, leaves it pending for the
        // next holder.
        if (walk.map.contains(keys::String(walk.key))) {
            walk.keyPending = false;
            walk.keyConsumed = true;
        }
        return value;
    }
    if (ok)
        *ok = true;
    return QJsonValue();
}

QJsonObject Json::_objectWithBinary(BinaryWalk& walk, bool* ok) const
{
    if (!m_object) {
        if (ok)
            *ok = false;
        return QJsonObject();
    }
    // Converted in key order, so fresh blob keys follow the text's order.
    QJsonObject result;
    // All members share one walk, so the order decides who gets the key: with binary values under
    // "b" and "a", the one under "a" is offered it first.
    for (Member const& member : sortedMembers(*m_object))
        result.insert(member.first, member.second ? member.second->_valueWithBinary(walk, ok) : QJsonValue());
    if (ok)
        *ok = true;
    return result;
}

QJsonArray Json::_arrayWithBinary(BinaryWalk& walk, bool* ok) const
{
    if (!m_array) {
        if (ok)
            *ok = false;
        return QJsonArray();
    }
    QJsonArray result;
    // Elements share the walk too, and the key goes to the first one in array order that stores a
    // blob under it.
    for (std::shared_ptr<Json> const& element : *m_array)
        result.append(element ? element->_valueWithBinary(walk, ok) : QJsonValue());
    if (ok)
        *ok = true;
    return result;
}

// Common frame of the binary conversions: merge, set up the walk, run convert on it, report. The
// callers differ only in convert, which picks the value, object or array form for the root.
template <typename Result, typename Convert>
Result Json::_withBinary(BinMap& map, conversions::json::Format format, std::string key, Error* error,
                         Convert convert) const
{
    // Every blob the tree already carries is in the output map before any
    // holder asks the map for a fresh key.
    const Error code = _mergeBinMapsInto(map);
    // Tested after the merge, because a blob carried by the tree may already own this key. It must
    // also come before the key is moved into the walk on the next line.
    const bool keyPending = !key.empty() && !map.contains(keys::String(key));
    BinaryWalk walk{map, format, std::move(key), keyPending};
    Result result = convert(walk);
    // A merge conflict outranks one from the walk. The result is returned in either case, so a
    // caller that needs correct blob references has to look at error.
    if (error)
        *error = code != 0 ? code : walk.conflict;
    return result;
}

QJsonValue Json::toQJsonValueWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                        bool* ok, Error* error) const
{
    return _withBinary<QJsonValue>(map, format, std::move(key), error,
                                   [&](BinaryWalk& walk) { return _valueWithBinary(walk, ok); });
}

QJsonObject Json::toQJsonObjectWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                          bool* ok, Error* error) const
{
    return _withBinary<QJsonObject>(map, format, std::move(key), error,
                                    [&](BinaryWalk& walk) { return _objectWithBinary(walk, ok); });
}

QJsonArray Json::toQJsonArrayWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                        bool* ok, Error* error) const
{
    return _withBinary<QJsonArray>(map, format, std::move(key), error,
                                   [&](BinaryWalk& walk) { return _arrayWithBinary(walk, ok); });
}

QJsonDocument Json::toQJsonDocumentWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                              bool* ok, Error* error) const
{
    // A document can only hold an array or an object. A root such as the number 5 converts well as
    // a value, yet gives an empty document and ok false. The map may have gained blobs by then,
    // and error is set as usual.
    bool converted = false;
    const QJsonValue value = toQJsonValueWithBinary(map, format, std::move(key), &converted, error);
    QJsonDocument document;
    if (converted && value.isArray())
        document = QJsonDocument(value.toArray());
    else if (converted && value.isObject())
        document = QJsonDocument(value.toObject());
    else
        converted = false;
    if (ok)
        *ok = converted;
    return document;
}

// ---- from Qt values -------------------------------------------------------------

Error Json::loadQJsonValue(QJsonValue const& value)
{
    clear();
    if (value.isArray())
        return _setArray(value.toArray());
    if (value.isObject())
        return setObject(value.toObject());
    // The cleared node already stands for null: toQJsonValue writes a node without array, object
    // or value as null.
    if (value.isNull())
        return 0;
    m_value = _convertQJsonValue2Any(value, nullptr);
    return 0;
}

Error Json::setValue(QJsonValue const& value)
{
    // Built before this node is cleared. An undefined value gives no node at all; this one then
    // stays empty and the call still returns 0.
    std::shared_ptr<Json> node = _convertQJsonValue2JsonValue(value);
    // The new node belongs to nobody else: taking its parts equals copying it.
    clear();
    if (node) {
        m_array = std::move(node->m_array);
        m_object = std::move(node->m_object);
        m_value = std::move(node->m_value);
    }
    return 0;
}

// Fills a child node and recurses through _setArray and setObject, one round per nesting level. It
// does not clear anything itself; the loops below hand it newly made nodes.
void Json::_fromQJson(QJsonValue const& value)
{
    if (value.isArray())
        _setArray(value.toArray());
    else if (value.isObject())
        setObject(value.toObject());
    else
        setValue(_convertQJsonValue2Any(value, nullptr));
}

Error Json::setObject(QJsonObject const& object)
{
    // Has to come first, as the next line dereferences m_object.
    setObject();
    m_object->reserve(static_cast<std::size_t>(object.size()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        std::shared_ptr<Json> child = makeShared<Json>();
        child->_fromQJson(it.value());
        // Should two keys turn out equal as keys::String, the later member replaces the earlier
        // one.
        m_object->insert_or_assign(keys::String(it.key()), std::move(child));
    }
    return 0;
}

Error Json::_setArray(QJsonArray const& array)
{
    setArray();
    m_array->reserve(static_cast<std::size_t>(array.size()));
    for (QJsonValue const& element : array) {
        // Each element gets a node of its own, a null one included, so positions and length match
        // the Qt array.
        std::shared_ptr<Json> child = makeShared<Json>();
        child->_fromQJson(element);
        m_array->push_back(std::move(child));
    }
    return 0;
}

std::shared_ptr<Json> Json::_convertQJsonValue2JsonValue(QJsonValue const& value)
{
    // Scalars are unpacked here and passed on as bool, double or QString; only arrays and objects
    // are passed on as a QJsonValue.
    switch (value.type()) {
    case QJsonValue::Array:
    case QJsonValue::Object:
        return makeShared<Json>(value);
    case QJsonValue::Bool:
        return makeShared<Json>(value.toBool());
    case QJsonValue::Double:
        return makeShared<Json>(value.toDouble());
    case QJsonValue::String:
        return makeShared<Json>(value.toString());
    case QJsonValue::Null:
        return makeShared<Json>();
    case QJsonValue::Undefined:
        break;
    }
    qWarning("Given `QJsonValue` contains unsupported data.");
    return {};
}

// Makes the holder for a scalar. The types are those the text parser uses, bool, double and
// keys::String, so a whole number such as 3 is held as the double 3.0.
std::shared_ptr<Any> Json::_convertQJsonValue2Any(QJsonValue const& value, Error* error)
{
    if (error)
        *error = 0;
    switch (value.type()) {
    case QJsonValue::Array:
    case QJsonValue::Object:
        qWarning("%s ERROR Given `QJsonValue` is an unsupported type.", Q_FUNC_INFO);
        if (error)
            *error = C_ErrInvalidArgument;
        return {};
    case QJsonValue::Bool:
        return std::make_shared<AnyT<bool>>(value.toBool());
    case QJsonValue::Double:
        return std::make_shared<AnyT<double>>(value.toDouble());
    case QJsonValue::String:
        return std::make_shared<AnyT<keys::String>>(keys::String(value.toString()));
    // Null has no holder and leaves error at 0, so an empty pointer alone does not mean failure.
    case QJsonValue::Null:
        return {};
    case QJsonValue::Undefined:
        break;
    }
    qWarning("Given `QJsonValue` contains unsupported data.");
    return {};
}

} // namespace datalib
