/*
 * Keeps a tree of shared nodes in which at most one of the array, object and value pointers is
 * set, with a blob map beside them. Setters hold to this by calling clear() before they install
 * new content, which also drops the blob map; setNull leaves that map in place. Copying goes
 * through operator=, which rebuilds the structure but shares the value holders. In contrast, set()
 * and push_back() store the given child itself, so one node can sit in several places and a change
 * to it shows in each.
 */
#include "Json.h"

#include <algorithm>
#include <utility>

namespace datalib {

namespace {

// Deep copies of the children, made before the target node is touched, so that
// a node may be assigned from itself or from one of its own descendants.
std::shared_ptr<Json::Array> copyArray(Json::Array const& source)
{
    auto copy = std::make_shared<Json::Array>();
    copy->reserve(source.size());
    // Copying an element runs the copy constructor, which comes back here for nested arrays, so
    // the recursion is as deep as the tree.
    for (std::shared_ptr<Json> const& element : source)
        copy->push_back(element ? SharedObject::makeShared<Json>(*element) : std::shared_ptr<Json>());
    return copy;
}

std::shared_ptr<Json::Object> copyObject(Json::Object const& source)
{
    auto copy = std::make_shared<Json::Object>();
    copy->reserve(source.size());
    for (auto const& member : source)
        copy->emplace(member.first, member.second ? SharedObject::makeShared<Json>(*member.second)
                                                  : SharedObject::makeShared<Json>());
    return copy;
}

} // namespace

Json::Json() = default;

Json::Json(bool value)
{
    setValue(value);
}

Json::Json(double value)
{
    setValue<double>(value);
}

Json::Json(float value)
{
    setValue<float>(value);
}

Json::Json(int value)
{
    setValue<int>(value);
}

Json::Json(char const* text)
{
    setValue(text);
}

Json::Json(QString const& text)
{
    setValue(text);
}

Json::Json(std::shared_ptr<Any> holder)
{
    setValue(std::move(holder));
}

Json::Json(QJsonValue const& value)
{
    loadQJsonValue(value);
}

// The members start empty, so the clear() inside operator= has nothing to release here.
Json::Json(Json const& other) : SharedObject()
{
    *this = other;
}

Json::~Json()
{
    clear();
}

Error Json::setNull()
{
    m_array.reset();
    m_object.reset();
    m_value.reset();
    return 0;
}

void Json::clear()
{
    // Moved out first: releasing a child may release the node a caller passed in.
    std::shared_ptr<Array> array = std::move(m_array);
    // The old contents die with these locals at the end of the function, when all four members are
    // already empty. Code that reaches this node during the release therefore finds a null node.
    std::shared_ptr<Object> object = std::move(m_object);
    std::shared_ptr<Any> value = std::move(m_value);
    std::shared_ptr<BinMap> binMap = std::move(m_binMap);
    m_array.reset();
    m_object.reset();
    m_value.reset();
    m_binMap.reset();
}

Error Json::setArray()
{
    clear();
    m_array = std::make_shared<Array>();
    return 0;
}

Error Json::setObject()
{
    clear();
    m_object = std::make_shared<Object>();
    return 0;
}

Error Json::setArray(Array const& elements)
{
    // The argument may be this node's own array, which clear() would destroy, so the copy has to
    // come first.
    std::shared_ptr<Array> copy = copyArray(elements);
    clear();
    m_array = std::move(copy);
    return 0;
}

Error Json::setObject(Object const& members)
{
    std::shared_ptr<Object> copy = copyObject(members);
    clear();
    m_object = std::move(copy);
    return 0;
}

Error Json::setValue(std::shared_ptr<Any> holder)
{
    // The by-value parameter holds its own reference, so passing this node's current holder
    // survives the clear().
    clear();
    m_value = std::move(holder);
    return 0;
}

Error Json::setValue(bool value)
{
    return setValue(std::shared_ptr<Any>(std::make_shared<AnyT<bool>>(value)));
}

// Without this overload a string literal would select setValue(bool), because the built-in
// pointer-to-bool conversion beats the one to QString.
Error Json::setValue(char const* text)
{
    return setValue(std::shared_ptr<Any>(std::make_shared<AnyT<keys::String>>(keys::String(text))));
}

Error Json::setValue(QString const& text)
{
    return setValue(std::shared_ptr<Any>(std::make_shared<AnyT<keys::String>>(keys::String(text))));
}

Json& Json::operator=(Json const& other)
{
    // Everything is taken from the source before this node is cleared: the
    // source may be a descendant that the clear destroys.
    const std::shared_ptr<Array> array = other.m_array;
    const std::shared_ptr<Object> object = other.m_object;
    const std::shared_ptr<Any> value = other.m_value;
    const std::shared_ptr<BinMap> binMap = other.m_binMap;

    std::shared_ptr<Array> newArray;
    std::shared_ptr<Object> newObject;
    if (array)
        newArray = copyArray(*array);
    else if (object)
        newObject = copyObject(*object);

    // This also drops the blob map, so the map is put back last, from the local pointer; that is
    // what lets a self-assignment keep it.
    clear();
    if (newArray)
        m_array = std::move(newArray);
    else if (newObject)
        m_object = std::move(newObject);
    else
        m_value = value;
    // Both nodes now point to one map. binMapSet installs a new map instead of editing the old
    // one, so a later call on either node leaves the other's map alone.
    m_binMap = binMap;
    return *this;
}

Error Json::set(Json const& other)
{
    *this = other;
    return 0;
}

Error Json::set(keys::IntOrString const& key, std::shared_ptr<Json> child)
{
    if (key.isInt()) {
        const int index = key.toInt();
        // Checked before any conversion, so a refused index leaves the node's content untouched.
        if (index < 0)
            return C_ErrInvalidArgument;
        if (!m_array)
            setArray();
        const std::size_t i = static_cast<std::size_t>(index);
        if (i < m_array->size()) {
            (*m_array)[i] = std::move(child);
        } else {
            // Doubling keeps repeated appends cheap, and the maximum covers distant indexes. With
            // size and capacity 4, index 4 reserves 8 slots; index 20 reserves 21, and slots 4 to
            // 19 become gaps.
            if (m_array->capacity() < i + 1)
                m_array->reserve(std::max(2 * m_array->capacity(), i + 1));
            m_array->resize(i + 1);
            (*m_array)[i] = std::move(child);
        }
        return 0;
    }
    if (!m_object)
        setObject();
    (*m_object)[key.toString()] = std::move(child);
    return 0;
}

Error Json::_setMember(keys::String&& key, std::shared_ptr<Json> child)
{
    if (!m_object)
        setObject();
    // For a repeated key the later child replaces the earlier one.
    m_object->insert_or_assign(std::move(key), std::move(child));
    return 0;
}

Error Json::push_back(std::shared_ptr<Json> child)
{
    if (!m_array)
        setArray();
    // The size is the index just past the end, so set() takes its growing branch; an empty child
    // appends a gap.
    return set(static_cast<int>(m_array->size()), std::move(child));
}

std::shared_ptr<Json> Json::get(keys::IntOrString const& key, bool* ok) const
{
    if (key.isInt()) {
        if (m_array) {
            // The cast lets one comparison reject both bad cases: -1 becomes 4294967295, which is
            // past the end of a three-element array.
            const unsigned int index = static_cast<unsigned int>(key.toInt());
            if (index < m_array->size()) {
                if (ok)
                    *ok = true;
                return (*m_array)[index];
            }
        }
    } else if (m_object) {
        const auto it = m_object->find(key.toString());
        if (it != m_object->end()) {
            if (ok)
                *ok = true;
            return it->second;
        }
    }
    // Reached also when the key's type does not suit the node: an integer key is not looked up as
    // text in an object.
    if (ok)
        *ok = false;
    return {};
}

bool Json::contains(keys::IntOrString const& key) const
{
    bool found = false;
    // Stricter than get(): a gap is found there, but its empty pointer makes this false.
    return get(key, &found) && found;
}

std::size_t Json::size(bool recursive) const
{
    if (m_value)
        return 1;
    if (!recursive) {
        if (m_array)
            return m_array->size();
        if (m_object)
            return m_object->size();
        return 0;
    }
    if (m_array) {
        // A container counts itself, while gaps and null nodes add 0. An array of a value, a gap
        // and an object with one value gives 1 + 1 + 0 + 2 = 4; the plain size is 3.
        std::size_t count = 1;
        for (std::shared_ptr<Json> const& element : *m_array)
            count += element ? element->size(true) : 0;
        return count;
    }
    if (m_object) {
        std::size_t count = 1;
        for (auto const& member : *m_object)
            count += member.second ? member.second->size(true) : 0;
        return count;
    }
    return 0;
}

QStringList Json::keys(bool* ok) const
{
    QStringList result;
    if (m_object) {
        result.reserve(static_cast<int>(m_object->size()));
        // The order is that of the hash table, neither sorted nor the order of insertion.
        for (auto const& member : *m_object)
            result.append(member.first.toQString());
    }
    if (ok)
        *ok = static_cast<bool>(m_object);
    return result;
}

Json::Array Json::toArray(bool* ok) const
{
    if (ok)
        *ok = static_cast<bool>(m_array);
    // Only the pointers are copied: editing a child through the result changes this tree, but
    // adding or removing entries does not.
    return m_array ? *m_array : Array();
}

Json::Object Json::toObject(bool* ok) const
{
    if (ok)
        *ok = static_cast<bool>(m_object);
    return m_object ? *m_object : Object();
}

JsonIndexWrapper Json::operator[](keys::IntOrString const& key)
{
    std::shared_ptr<Json> self = sharedPtr<Json>();
    if (self)
        return JsonIndexWrapper(std::move(self), key);
    // With no shared owner the wrapper gets a bare pointer, so the caller must keep this node
    // alive while using it.
    return JsonIndexWrapper(this, key);
}

JsonIndexWrapperConst Json::operator[](keys::IntOrString const& key) const
{
    std::shared_ptr<Json const> self = sharedPtr<Json>();
    if (self)
        return JsonIndexWrapperConst(std::move(self), key);
    return JsonIndexWrapperConst(this, key);
}

BinMap Json::binMap() const
{
    return m_binMap ? *m_binMap : BinMap();
}

Error Json::binMapSet(BinMap const& map)
{
    // Children copy from this node's new map, never from one they replace.
    m_binMap = std::make_shared<BinMap>(map);
    const BinMap& own = *m_binMap;
    if (m_array) {
        // Every node below makes its own copy, so the cost grows with the number of nodes times
        // the size of the map.
        for (std::shared_ptr<Json> const& element : *m_array)
            if (element)
                element->binMapSet(own);
    } else if (m_object) {
        for (auto const& member : *m_object)
            if (member.second)
                member.second->binMapSet(own);
    }
    return 0;
}

Error Json::binMapClear()
{
    m_binMap.reset();
    if (m_array) {
        for (std::shared_ptr<Json> const& element : *m_array)
            if (element)
                element->binMapClear();
    } else if (m_object) {
        for (auto const& member : *m_object)
            if (member.second)
                member.second->binMapClear();
    }
    return 0;
}

namespace {
// A gap equals only a gap.
bool childrenEqual(std::shared_ptr<Json> const& a, std::shared_ptr<Json> const& b)
{
    if (!a || !b)
        return !a && !b;
    // The same node counts as equal without asking its holder, which also saves walking a shared
    // subtree.
    return a == b || *a == *b;
}
} // namespace

bool Json::operator==(Json const& other) const
{
    if (m_array) {
        if (!other.m_array || other.m_array->size() != m_array->size())
            return false;
        for (std::size_t i = 0; i < m_array->size(); ++i)
            if (!childrenEqual((*m_array)[i], (*other.m_array)[i]))
                return false;
        return true;
    }
    if (m_object) {
        if (!other.m_object || other.m_object->size() != m_object->size())
            return false;
        // Checking one direction is enough: the sizes match and keys are unique, so an extra key
        // on the other side means one of ours is missing there.
        for (auto const& member : *m_object) {
            const auto it = other.m_object->find(member.first);
            if (it == other.m_object->end() || !childrenEqual(member.second, it->second))
                return false;
        }
        return true;
    }
    if (m_value)
        return other.m_value && *m_value == *other.m_value;
    return other.isNull();
}

} // namespace datalib
