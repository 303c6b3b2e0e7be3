/*
 * Lets an object obtain further shared pointers to itself by locking its own weak reference, which
 * stays empty until a shared pointer owns it.
 */
#include "SharedObject.h"

namespace datalib {

SharedObject::~SharedObject() = default;

std::shared_ptr<SharedObject> SharedObject::sharedPtr(Error* error)
{
    // Same outcome as catching shared_from_this()'s bad_weak_ptr, without the throw.
    std::shared_ptr<SharedObject> self = weak_from_this().lock();
    if (error)
        *error = self ? 0 : C_ErrUnexpected;
    return self;
}

std::shared_ptr<SharedObject const> SharedObject::sharedPtr(Error* error) const
{
    std::shared_ptr<SharedObject const> self = weak_from_this().lock();
    if (error)
        *error = self ? 0 : C_ErrUnexpected;
    return self;
}

bool SharedObject::sharedPtrEnabled() const
{
    Error code = 0;
    // The temporary pointer is dropped at once, so the answer holds only while an owner remains.
    sharedPtr(&code);
    return code == 0;
}

} // namespace datalib
