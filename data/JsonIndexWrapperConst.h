#pragma once
// Read-only child proxy, returned for a const node. It never changes the tree.

#include "JsonIndexWrapper.h"

#include <memory>

namespace datalib {

class JsonIndexWrapperConst : public JsonIndexWrapper {
public:
    JsonIndexWrapperConst(Json const* target, keys::IntOrString const& key);
    JsonIndexWrapperConst(std::shared_ptr<Json const> target, keys::IntOrString const& key);
    JsonIndexWrapperConst(std::shared_ptr<JsonIndexWrapperConst> parent, keys::IntOrString const& key);
    JsonIndexWrapperConst(JsonIndexWrapperConst const& other);
    ~JsonIndexWrapperConst() override;

    bool isValid() const override;
    // Refused: throws std::runtime_error.
    std::shared_ptr<Json> make() const override;
    // Refused: a warning, an empty pointer and 151.
    std::shared_ptr<Json> resolve(bool fallback, bool create, Error* error = nullptr) const override;
    // 135 when the key (or a level above) is missing, 129 below a gap.
    std::shared_ptr<Json const> resolveConst(bool fallback, Error* error = nullptr) const override;
    Json const* _targetGetConst(Error* error = nullptr) const override;

    JsonIndexWrapperConst operator[](keys::IntOrString const& key) const;

    // The child, or with a warning a detached null node whose changes are lost.
    std::shared_ptr<Json const> operator->() const;

    Json& operator=(std::shared_ptr<Json> child) const = delete;
    Json& operator=(Json const& node) const = delete;
    Json& operator=(JsonIndexWrapper const& other) const = delete;
    JsonIndexWrapperConst& operator=(JsonIndexWrapperConst const&) = delete;

private:
    Json const* m_targetConstPtr = nullptr;
    std::shared_ptr<Json const> m_targetConst;
    std::shared_ptr<JsonIndexWrapperConst> m_parentConst;
};

} // namespace datalib
