// Sanitizer builds only: the program's exit is checked for leaks by the
// end-to-end tests, and Mesa's software driver, unloaded when the display
// closes, would leave its one-time blocks unnamed and unsuppressible.
#include "PinGlDriver.h"

namespace {

const bool s_pinned = (qtlib::pinGlDriver(), true);

} // namespace
