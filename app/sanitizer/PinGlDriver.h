#pragma once

namespace qtlib {

// Mesa unloads its software GL driver when the display closes; LeakSanitizer
// then reports the driver's one-time allocations from an "unknown module",
// beyond the reach of the suppressions by library. Loading the driver once
// more with RTLD_NODELETE keeps it mapped until exit, so its allocations are
// attributed to it and suppressed. Does nothing where the driver is absent.
void pinGlDriver();

} // namespace qtlib
