#include "PinGlDriver.h"

#include <dlfcn.h>

#include <initializer_list>

namespace qtlib {

void pinGlDriver()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        // The handle is never closed on purpose.
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL))
            return;
    }
}

} // namespace qtlib
