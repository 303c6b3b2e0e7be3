#pragma once
// A measurement file as the instrument's traces write it, for tests that
// open one through the scene.

#include "AppTestSupport.h"
#include "UiOfdrMeasurement.h"

namespace zeftest {

// A measurement file of the small synthetic frame, written by a trace of its
// own; false when the writer fails.
inline bool writeSmallMeasurementFile(QString const& path, uint32_t seed = 1)
{
    UiOfdrMeasurement trace;
    const SyntheticFrame f = smallFrame(QStringLiteral("01/02/2024 03:04:05.678"), 2048, 200, 0, seed);
    trace.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
    return trace.writeToFile(path) == 0;
}

} // namespace zeftest
