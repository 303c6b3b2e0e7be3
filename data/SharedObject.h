#pragma once
// Base of the document node and the child proxies: while owned by shared
// pointers, the object can hand out further shared pointers to itself.

#include "Error.h"

#include <memory>
#include <utility>

namespace datalib {

class SharedObject : public std::enable_shared_from_this<SharedObject> {
public:
    // A copy starts without a self-reference, like every object not yet owned.
    SharedObject() = default;
    SharedObject(SharedObject const&) = default;
    SharedObject& operator=(SharedObject const&) = default;
    virtual ~SharedObject();

    // Empty pointer and 133 when no shared pointer owns this object.
    std::shared_ptr<SharedObject> sharedPtr(Error* error = nullptr);
    std::shared_ptr<SharedObject const> sharedPtr(Error* error = nullptr) const;

    // As above, cast to T; an owned object that is not a T gives 129.
    template <typename T> std::shared_ptr<T> sharedPtr(Error* error = nullptr);
    template <typename T> std::shared_ptr<T const> sharedPtr(Error* error = nullptr) const;

    bool sharedPtrEnabled() const;

    // A new T, object and counts in one allocation, with its self-reference set.
    template <typename T, typename... Args> static std::shared_ptr<T> makeShared(Args&&... args);
};

template <typename T> std::shared_ptr<T> SharedObject::sharedPtr(Error* error)
{
    Error code = 0;
    std::shared_ptr<T> result;
    const std::shared_ptr<SharedObject> self = sharedPtr(&code);
    if (code == 0) {
        result = std::dynamic_pointer_cast<T>(self);
        if (!result)
            code = C_ErrInvalidArgument;
    }
    if (error)
        *error = code;
    return result;
}

template <typename T> std::shared_ptr<T const> SharedObject::sharedPtr(Error* error) const
{
    Error code = 0;
    std::shared_ptr<T const> result;
    const std::shared_ptr<SharedObject const> self = sharedPtr(&code);
    if (code == 0) {
        result = std::dynamic_pointer_cast<T const>(self);
        if (!result)
            code = C_ErrInvalidArgument;
    }
    if (error)
        *error = code;
    return result;
}

template <typename T, typename... Args> std::shared_ptr<T> SharedObject::makeShared(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// The same as SharedObject::makeShared, for code outside the class family.
template <typename T, typename... Args> std::shared_ptr<T> makeShared(Args&&... args)
{
    return SharedObject::makeShared<T>(std::forward<Args>(args)...);
}

} // namespace datalib
