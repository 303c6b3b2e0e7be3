// Linked into every suite of the sanitizer build: a suite that renders but
// forgets to pin the GL driver fails only where the driver gets unloaded
// before the leak check, so no suite is left to remember it.
#include "GlDriverPin.h"

namespace {

const bool C_GlDriverPinned = (zeftest::pinGlDriver(), true);

} // namespace
