#pragma once
// The suites keep the GL driver loaded as the program's sanitizer build does.

#include "PinGlDriver.h"

namespace zeftest {

using qtlib::pinGlDriver;

} // namespace zeftest
