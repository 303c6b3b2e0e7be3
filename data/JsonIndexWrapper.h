#pragma once
// Child proxy of a document node: names one child by index or key and does
// nothing to the tree until it is read or assigned. Assignment creates the
// missing levels above the child.

#include "Error.h"
#include "SharedObject.h"
#include "keys.h"

#include <memory>

namespace datalib {

class Json;

class JsonIndexWrapper : public SharedObject {
public:
    JsonIndexWrapper(Json* target, keys::IntOrString const& key);
    JsonIndexWrapper(std::shared_ptr<Json> target, keys::IntOrString const& key);
    JsonIndexWrapper(std::shared_ptr<JsonIndexWrapper> parent, keys::IntOrString const& key);
    // Shares the key, the target and the parent.
    JsonIndexWrapper(JsonIndexWrapper const& other);
    ~JsonIndexWrapper() override;

    // The child exists and is not a gap; never creates anything.
    virtual bool isValid() const;
    // The child, created together with any missing level above it.
    virtual std::shared_ptr<Json> make() const;
    // The child if it exists, else an empty pointer.
    virtual std::shared_ptr<Json const> makeConst() const;
    // 129: no target (a missing level or a gap above); 135: no such child and
    // create is false. On failure a detached null node when fallback is set.
    virtual std::shared_ptr<Json> resolve(bool fallback, bool create, Error* error = nullptr) const;
    virtual std::shared_ptr<Json const> resolveConst(bool fallback, Error* error = nullptr) const;
    virtual Json const* _targetGetConst(Error* error = nullptr) const;

    // The node whose child this proxy names.
    Json* _targetGet(bool create, Error* error = nullptr) const;

    // A proxy for a grandchild, chained to a heap copy of this one.
    JsonIndexWrapper operator[](keys::IntOrString const& key) const;

    // Store child itself (not a copy) under the key; returns the target node.
    // Without a target: a warning and std::runtime_error.
    Json& operator=(std::shared_ptr<Json> child) const;
    // Store a copy of node; the copy is made before the tree is touched.
    Json& operator=(Json const& node) const;
    // Store a copy of the child that other names (a null node when it has none).
    Json& operator=(JsonIndexWrapper const& other) const;

    keys::IntOrString const& key() const { return *m_key; }

protected:
    // The read-only proxy keeps only its key here.
    explicit JsonIndexWrapper(keys::IntOrString const& key);

private:
    Json* m_targetPtr = nullptr;
    std::shared_ptr<keys::IntOrString> m_key;
    std::shared_ptr<Json> m_target;
    std::shared_ptr<JsonIndexWrapper> m_parent;
};

} // namespace datalib
