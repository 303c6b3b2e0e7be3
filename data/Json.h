#pragma once
// The in-memory JSON document: a tree of reference-counted nodes. A node is
// null, a typed value, an array or an object, and may carry a blob map.

#include "Any.h"
#include "BinMap.h"
#include "Error.h"
#include "Format.h"
#include "JsonIndexWrapperConst.h"
#include "SharedObject.h"
#include "keys.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace datalib {

class Json;

namespace _json_detail {
template <typename T> struct isSharedPtr : std::false_type {
};
template <typename T> struct isSharedPtr<std::shared_ptr<T>> : std::true_type {
};

// Types that the value-holder constructor and setter accept: everything that is
// not a node, a proxy, a key, a Qt JSON or string type, a pointer or an array.
template <typename T>
struct isHolderValue
    : std::integral_constant<
          bool, !std::is_pointer<T>::value && !std::is_array<T>::value && !isSharedPtr<T>::value &&
                    !std::is_same<T, std::nullptr_t>::value && !std::is_base_of<Json, T>::value &&
                    !std::is_base_of<JsonIndexWrapper, T>::value &&
                    !std::is_same<T, keys::IntOrString>::value && !std::is_same<T, QString>::value &&
                    !std::is_same<T, QJsonValue>::value && !std::is_same<T, QJsonObject>::value &&
                    !std::is_same<T, QJsonArray>::value && !std::is_same<T, QJsonValueRef>::value &&
                    !std::is_same<T, QJsonDocument>::value> {
};
} // namespace _json_detail

class Json : public SharedObject {
public:
    using Array = std::vector<std::shared_ptr<Json>>;
    using Object = std::unordered_map<keys::String, std::shared_ptr<Json>, keys::String::hash>;

    // ---- construction ----------------------------------------------------
    Json();
    Json(bool value);
    Json(double value);
    Json(float value);
    Json(int value);
    Json(char const* text);
    Json(QString const& text);
    // Shares the holder; an empty pointer gives a null node.
    Json(std::shared_ptr<Any> holder);
    template <typename T, typename std::enable_if<_json_detail::isHolderValue<T>::value, int>::type = 0>
    Json(T const& value)
    {
        setValue<T>(value);
    }
    // A tree converted from the Qt value.
    Json(QJsonValue const& value);
    // A copy by the rules of operator=; the copy is not owned by any shared pointer.
    Json(Json const& other);
    ~Json() override;

    // ---- kind ------------------------------------------------------------
    bool isNull() const { return !m_array && !m_object && !m_value; }
    bool isValue() const { return static_cast<bool>(m_value); }
    bool isArray() const { return static_cast<bool>(m_array); }
    bool isObject() const { return static_cast<bool>(m_object); }
    bool isValid() const { return int(isNull()) + int(isValue()) + int(isArray()) + int(isObject()) == 1; }

    // ---- setters (all return 0) ---------------------------------------------
    // Null; the blob map stays.
    Error setNull();
    // Null without a blob map.
    void clear();
    Error setArray();
    Error setObject();
    // Deep copies of the children; gaps stay gaps.
    Error setArray(Array const& elements);
    // Deep copies of the members; an empty member pointer becomes a null node.
    Error setObject(Object const& members);
    // The node holds that very holder; an empty pointer leaves it null.
    Error setValue(std::shared_ptr<Any> holder);
    Error setValue(bool value);
    Error setValue(char const* text);
    Error setValue(QString const& text);
    template <typename T, typename std::enable_if<_json_detail::isHolderValue<T>::value, int>::type = 0>
    Error setValue(T const& value)
    {
        return setValue(std::shared_ptr<Any>(std::make_shared<AnyT<T>>(value)));
    }
    Error setValue(QJsonValue const& value);

    // A new structure sharing the source's value holders and blob maps.
    Json& operator=(Json const& other);
    Error set(Json const& other);

    // ---- children ----------------------------------------------------------
    // Stores child itself under key, turning the node into an array or object
    // as the key asks. A negative index is refused with 129.
    Error set(keys::IntOrString const& key, std::shared_ptr<Json> child);
    Error push_back(std::shared_ptr<Json> child);
    // The child itself, or empty; ok tells whether the slot exists (a gap does).
    std::shared_ptr<Json> get(keys::IntOrString const& key, bool* ok = nullptr) const;
    bool contains(keys::IntOrString const& key) const;
    std::size_t size() const { return size(false); }
    // Recursive: every array, object and value node of the subtree.
    std::size_t size(bool recursive) const;
    QStringList keys(bool* ok = nullptr) const;
    Array toArray(bool* ok = nullptr) const;
    Object toObject(bool* ok = nullptr) const;
    std::shared_ptr<Any> getValue() const { return m_value; }
    // Shared header or other value read by key; specialised where such values exist.
    template <typename T>
    std::shared_ptr<T const> getValue(keys::IntOrString const& key, bool* ok = nullptr) const;

    JsonIndexWrapper operator[](keys::IntOrString const& key);
    JsonIndexWrapperConst operator[](keys::IntOrString const& key) const;

    // ---- blob map ----------------------------------------------------------
    // A copy of this node's own map (ancestors are not consulted), or an empty one.
    BinMap binMap() const;
    // This node and every node below get a copy of map.
    Error binMapSet(BinMap const& map);
    Error binMapClear();

    // ---- comparison ----------------------------------------------------------
    // Structure and holder equality; blob maps are not compared.
    bool operator==(Json const& other) const;
    bool operator!=(Json const& other) const { return !(*this == other); }

    // ---- reading values ------------------------------------------------------
    // Node rules; failure values: NaN, -1, 0, false, empty string.
    template <typename T> T toValue(bool* ok = nullptr) const;
    // 133 when the key is missing or the value does not convert; out unchanged then.
    template <typename T> Error toValue(keys::IntOrString const& key, T& out) const;
    template <typename T> T toValue(keys::IntOrString const& key, bool* ok) const;
    template <typename T>
    T toValueWithDefault(keys::IntOrString const& key, T const& defaultValue, bool* ok) const;
    // out = the value or the default; 133 when the default was used for a failure.
    template <typename T>
    Error toValueWithDefault(keys::IntOrString const& key, T const& defaultValue, T& out) const;

    // ---- Qt JSON values --------------------------------------------------------
    QJsonValue toQJsonValue(bool* ok = nullptr) const;
    QJsonObject toQJsonObject(bool* ok = nullptr) const;
    QJsonArray toQJsonArray(bool* ok = nullptr) const;
    // Holders may move large values into map. Every blob map of the subtree is
    // merged into map before any holder runs; error (when given) gets 131 when
    // two maps hold different bytes under one key, else 0.
    QJsonValue toQJsonValueWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                      bool* ok = nullptr, Error* error = nullptr) const;
    QJsonObject toQJsonObjectWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                        bool* ok = nullptr, Error* error = nullptr) const;
    QJsonArray toQJsonArrayWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                      bool* ok = nullptr, Error* error = nullptr) const;
    QJsonDocument toQJsonDocumentWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                            bool* ok = nullptr, Error* error = nullptr) const;
    QByteArray toJsonQByteArrayWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                          bool compact, Error* error = nullptr) const;
    Error loadQJsonValue(QJsonValue const& value);
    Error setObject(QJsonObject const& object);
    Error _setArray(QJsonArray const& array);
    static std::shared_ptr<Json> _convertQJsonValue2JsonValue(QJsonValue const& value);
    static std::shared_ptr<Any> _convertQJsonValue2Any(QJsonValue const& value, Error* error = nullptr);
    // Merges the blob maps of this node and every node below into out; 131 on
    // a key that names different bytes, 0 otherwise.
    Error _mergeBinMapsInto(BinMap& out) const;

    // ---- JSON text -------------------------------------------------------------
    // Strict reader: 0, or 129 with the node left null.
    Error loadJson(QByteArray const& text);
    // Sorted-key writer; empty unless the node is an array or an object.
    QByteArray toJsonQByteArray(bool compact = false) const;

    // ---- direct access for the reader and writer ------------------------------
    Array const* _arrayPtr() const { return m_array.get(); }
    Object const* _objectPtr() const { return m_object.get(); }
    // set with a key string, taking the key over.
    Error _setMember(keys::String&& key, std::shared_ptr<Json> child);
    // Capacity of the element list (0 for a node that is not an array).
    std::size_t _capacity() const { return m_array ? m_array->capacity() : 0; }

private:
    struct BinaryWalk;
    template <typename Result, typename Convert>
    Result _withBinary(BinMap& map, conversions::json::Format format, std::string key, Error* error,
                       Convert convert) const;
    QJsonValue _valueWithBinary(BinaryWalk& walk, bool* ok) const;
    QJsonObject _objectWithBinary(BinaryWalk& walk, bool* ok) const;
    QJsonArray _arrayWithBinary(BinaryWalk& walk, bool* ok) const;
    void _fromQJson(QJsonValue const& value);

    std::shared_ptr<BinMap> m_binMap;
    std::shared_ptr<Array> m_array;
    std::shared_ptr<Object> m_object;
    std::shared_ptr<Any> m_value;
};

// Node rules defined by this library; other value types add their own.
template <> double Json::toValue<double>(bool* ok) const;
template <> float Json::toValue<float>(bool* ok) const;
template <> int Json::toValue<int>(bool* ok) const;
template <> unsigned short Json::toValue<unsigned short>(bool* ok) const;
template <> bool Json::toValue<bool>(bool* ok) const;
template <> keys::String Json::toValue<keys::String>(bool* ok) const;
template <> std::string Json::toValue<std::string>(bool* ok) const;
template <> QString Json::toValue<QString>(bool* ok) const;

// ---- keyed reads ----------------------------------------------------------
// A missing child fails; an array gap is found but holds nothing, and gives
// the value-initialised T with success.

template <typename T> T Json::toValue(keys::IntOrString const& key, bool* ok) const
{
    bool found = false;
    const std::shared_ptr<Json> child = get(key, &found);
    if (!found || !child) {
        if (ok)
            *ok = found;
        return T();
    }
    return child->toValue<T>(ok);
}

template <typename T> Error Json::toValue(keys::IntOrString const& key, T& out) const
{
    bool ok = false;
    T value = toValue<T>(key, &ok);
    if (!ok)
        return C_ErrUnexpected;
    out = std::move(value);
    return 0;
}

template <typename T>
T Json::toValueWithDefault(keys::IntOrString const& key, T const& defaultValue, bool* ok) const
{
    bool found = false;
    const std::shared_ptr<Json> child = get(key, &found);
    if (!found || !child) {
        if (ok)
            *ok = found;
        return defaultValue;
    }
    bool converted = false;
    T value = child->toValue<T>(&converted);
    if (ok)
        *ok = converted;
    return converted ? value : defaultValue;
}

template <typename T>
Error Json::toValueWithDefault(keys::IntOrString const& key, T const& defaultValue, T& out) const
{
    bool ok = false;
    out = toValueWithDefault<T>(key, defaultValue, &ok);
    return ok ? 0 : C_ErrUnexpected;
}

} // namespace datalib
