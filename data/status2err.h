#pragma once
// Turns a vector-kernel status into a datalib::Error: 0 stays 0, the
// bad-argument status -5 is 129 and every other status (warnings included) 133.

#include "Error.h"
#include "IppTypes.h"

#include <QString>

namespace mathlib {
namespace INTEL_LIB {

// message may be null; when given it receives the failure text, or is left
// empty. Nothing is logged then.
datalib::Error status2err(IppStatus status, QString* message);
// Logs the failure text as a warning.
datalib::Error status2err(IppStatus status);

} // namespace INTEL_LIB

// Entry point of the maths routines after each kernel call.
datalib::Error status2err(IppStatus status);

} // namespace mathlib
