/*
 * Looks up one child of a const JSON node without ever adding to the tree. The target sits in
 * const members of this class, and the base part holds just the key. Reads go through resolveConst
 * and _targetGetConst, which call each other up the parent chain; the inherited makeConst reaches
 * them by virtual call. The creating methods refuse, and assignment through a base reference
 * throws, because the base finds no target of its own.
 */
#include "JsonIndexWrapperConst.h"

#include "Json.h"

#include <QtGlobal>

#include <stdexcept>
#include <utility>

namespace datalib {

JsonIndexWrapperConst::JsonIndexWrapperConst(Json const* target, keys::IntOrString const& key)
    : JsonIndexWrapper(key), m_targetConstPtr(target)
{
}

JsonIndexWrapperConst::JsonIndexWrapperConst(std::shared_ptr<Json const> target, keys::IntOrString const& key)
    : JsonIndexWrapper(key), m_targetConst(std::move(target))
{
}

JsonIndexWrapperConst::JsonIndexWrapperConst(std::shared_ptr<JsonIndexWrapperConst> parent,
                                             keys::IntOrString const& key)
    : JsonIndexWrapper(key), m_parentConst(std::move(parent))
{
}

// The base copy shares the key; the const targets must be copied here, or the copy would resolve
// nothing.
JsonIndexWrapperConst::JsonIndexWrapperConst(JsonIndexWrapperConst const& other)
    : JsonIndexWrapper(other), m_targetConstPtr(other.m_targetConstPtr), m_targetConst(other.m_targetConst),
      m_parentConst(other.m_parentConst)
{
}

JsonIndexWrapperConst::~JsonIndexWrapperConst() = default;

Json const* JsonIndexWrapperConst::_targetGetConst(Error* error) const
{
    Error code = 0;
    Json const* target = nullptr;
    if (m_targetConst)
        target = m_targetConst.get();
    else if (m_targetConstPtr)
        target = m_targetConstPtr;
    else if (m_parentConst)
        target = m_parentConst->resolveConst(false, &code).get();
    if (error)
        *error = code;
    return target;
}

std::shared_ptr<Json const> JsonIndexWrapperConst::resolveConst(bool fallback, Error* error) const
{
    Error code = 0;
    std::shared_ptr<Json const> child;
    // In an empty root, ["a"]["b"] reports the 135 that came from "a". If "a" is a gap, its own
    // lookup reports 0 and the check below turns that into 129.
    Json const* target = _targetGetConst(&code);
    if (!target) {
        // A level above that exists but is a gap reports 0: there is still no target.
        if (code == 0)
            code = C_ErrInvalidArgument;
    } else {
        bool found = false;
        child = target->get(key(), &found);
        // A gap is found, so it gives 0 with an empty child, even when fallback is set. Callers
        // must test the pointer as well as the code.
        code = found ? 0 : C_ErrNoSuchIndex;
    }
    if (code != 0)
        child = fallback ? makeShared<Json>() : std::shared_ptr<Json const>();
    if (error)
        *error = code;
    return child;
}

bool JsonIndexWrapperConst::isValid() const
{
    Json const* target = _targetGetConst(nullptr);
    if (!target)
        return false;
    bool found = false;
    // Both tests are needed: a gap is found but has no node.
    return target->get(key(), &found) && found;
}

std::shared_ptr<Json> JsonIndexWrapperConst::resolve(bool, bool, Error* error) const
{
    qWarning("ERROR Using this function violates `const`; please use "
             "`datalib::JsonIndexWrapperConst::resolveConst` instead.");
    if (error)
        *error = C_ErrNotSupported;
    return {};
}

std::shared_ptr<Json> JsonIndexWrapperConst::make() const
{
    throw std::runtime_error("Using this function violates `const`; please use "
                             "`datalib::JsonIndexWrapperConst::makeConst` instead.");
}

JsonIndexWrapperConst JsonIndexWrapperConst::operator[](keys::IntOrString const& key) const
{
    // Hides the base operator, so a chain started from a const node stays read-only at every
    // level.
    return JsonIndexWrapperConst(makeShared<JsonIndexWrapperConst>(*this), key);
}

std::shared_ptr<Json const> JsonIndexWrapperConst::operator->() const
{
    Error code = 0;
    // The fallback covers missing keys and levels but not a gap, which arrives as code 0 with an
    // empty pointer. The second test catches it, so the arrow never yields null. Returning a
    // shared pointer keeps a detached node alive for the whole expression.
    std::shared_ptr<Json const> child = resolveConst(true, &code);
    // A gap is no node to read either.
    if (code != 0 || !child) {
        qWarning("FAILED to resolve key/index from target; returning an empty object not associated with a "
                 "parent JSON tree.  Modifications to this object will be lost!");
        if (!child)
            child = makeShared<Json>();
    }
    return child;
}

} // namespace datalib
