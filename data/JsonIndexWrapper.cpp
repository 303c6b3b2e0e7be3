/*
 * Finds, creates or assigns one child of a JSON node, named by a key and looked up anew on each
 * use. A proxy gets its target node from a shared pointer, a raw pointer or a parent proxy; with a
 * parent, resolve and _targetGet call each other up the chain until a proxy with a direct target
 * is reached. The create flag travels along, so missing levels are built from the top down. A raw
 * target is not owned and must outlive the proxy and its copies.
 */
#include "JsonIndexWrapper.h"

#include "Json.h"

#include <QtGlobal>

#include <stdexcept>
#include <utility>

namespace datalib {

JsonIndexWrapper::JsonIndexWrapper(Json* target, keys::IntOrString const& key)
    : m_targetPtr(target), m_key(std::make_shared<keys::IntOrString>(key))
{
}

JsonIndexWrapper::JsonIndexWrapper(std::shared_ptr<Json> target, keys::IntOrString const& key)
    : m_key(std::make_shared<keys::IntOrString>(key)), m_target(std::move(target))
{
}

JsonIndexWrapper::JsonIndexWrapper(std::shared_ptr<JsonIndexWrapper> parent, keys::IntOrString const& key)
    : m_key(std::make_shared<keys::IntOrString>(key)), m_parent(std::move(parent))
{
}

// Leaves every target empty, so _targetGet returns null for such an object.
JsonIndexWrapper::JsonIndexWrapper(keys::IntOrString const& key)
    : m_key(std::make_shared<keys::IntOrString>(key))
{
}

JsonIndexWrapper::JsonIndexWrapper(JsonIndexWrapper const& other)
    : SharedObject(), m_targetPtr(other.m_targetPtr), m_key(other.m_key), m_target(other.m_target),
      m_parent(other.m_parent)
{
}

JsonIndexWrapper::~JsonIndexWrapper() = default;

Json* JsonIndexWrapper::_targetGet(bool create, Error* error) const
{
    Error code = 0;
    Json* target = nullptr;
    if (m_target) {
        target = m_target.get();
    } else if (m_targetPtr) {
        // A direct target leaves the code at 0; only a parent can report a failure.
        target = m_targetPtr;
    } else if (m_parent) {
        // The node stays alive as part of the tree once the pointer is released.
        target = m_parent->resolve(false, create, &code).get();
    }
    if (error)
        *error = code;
    return target;
}

Json const* JsonIndexWrapper::_targetGetConst(Error* error) const
{
    return _targetGet(false, error);
}

std::shared_ptr<Json> JsonIndexWrapper::resolve(bool fallback, bool create, Error* error) const
{
    Error code = 0;
    std::shared_ptr<Json> child;
    // The parent's code is dropped, so any missing target becomes 129 here. In an empty root,
    // ["a"] alone gives 135, while ["a"]["b"] gives 129.
    Json* target = _targetGet(create, nullptr);
    if (!target) {
        code = C_ErrInvalidArgument;
    } else {
        bool found = false;
        // A gap counts as found: the result is then an empty pointer with code 0, and neither
        // create nor fallback replaces it.
        child = target->get(*m_key, &found);
        if (!found) {
            if (create) {
                std::shared_ptr<Json> node = makeShared<Json>();
                // The target can refuse the key, as with a negative index. Levels already created
                // above it stay in the tree.
                code = target->set(*m_key, node);
                if (code == 0)
                    child = std::move(node);
            } else {
                code = C_ErrNoSuchIndex;
            }
        }
    }
    if (code != 0)
        child = fallback ? makeShared<Json>() : std::shared_ptr<Json>();
    if (error)
        *error = code;
    return child;
}

std::shared_ptr<Json const> JsonIndexWrapper::resolveConst(bool fallback, Error* error) const
{
    return resolve(fallback, false, error);
}

std::shared_ptr<Json> JsonIndexWrapper::make() const
{
    return resolve(false, true, nullptr);
}

std::shared_ptr<Json const> JsonIndexWrapper::makeConst() const
{
    return resolveConst(false, nullptr);
}

bool JsonIndexWrapper::isValid() const
{
    Json const* target = _targetGetConst(nullptr);
    if (!target)
        return false;
    bool found = false;
    return target->get(*m_key, &found) && found;
}

JsonIndexWrapper JsonIndexWrapper::operator[](keys::IntOrString const& key) const
{
    // The heap copy keeps the chain valid after a temporary such as root["a"] in root["a"]["b"] is
    // gone.
    return JsonIndexWrapper(makeShared<JsonIndexWrapper>(*this), key);
}

Json& JsonIndexWrapper::operator=(std::shared_ptr<Json> child) const
{
    static const char* const noTarget = "`this->m_target` is empty!";
    // Missing levels are created before the child is stored. In root["a"]["b"] = x the target, and
    // so the returned node, is the one at "a", not x.
    Json* target = _targetGet(true, nullptr);
    // A negative index is refused by the target: that too leaves nothing to assign to.
    if (!target || target->set(*m_key, std::move(child)) != 0) {
        qWarning("%s", noTarget);
        throw std::runtime_error(noTarget);
    }
    return *target;
}

Json& JsonIndexWrapper::operator=(Json const& node) const
{
    return operator=(makeShared<Json>(node));
}

Json& JsonIndexWrapper::operator=(JsonIndexWrapper const& other) const
{
    // This copies the named node and does not rebind the proxy. The source is read before any
    // target level is created; it is empty only for a gap, since a missing child already gives the
    // fallback node.
    const std::shared_ptr<Json const> source = other.resolveConst(true, nullptr);
    return operator=(source ? makeShared<Json>(*source) : makeShared<Json>());
}

} // namespace datalib
