/*
 * Turns a raw run-time type name into readable text through the C++ ABI's demangler, falling back
 * to the raw name.
 */
#include "TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace datalib {
namespace _typename_detail {

QString demangledTypeName(char const* rawName)
{
    if (*rawName == '*')
        ++rawName;
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(rawName, nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromUtf8(rawName);
}

} // namespace _typename_detail
} // namespace datalib
