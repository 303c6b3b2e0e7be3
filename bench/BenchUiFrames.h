#pragma once
// The UI-model benches' frames and their baseline: a 1M-point synthetic
// frame with reflections and a loss, and the bare trace pass over it
// (setMeasuredData, computeAmplitude, computeRLandIL, findEvents, getData).

#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"

namespace zefbench {

constexpr int C_UiFramePoints = 1 << 20;

inline zeftest::SyntheticFrame makeUiFrame(uint32_t seed)
{
    zeftest::SyntheticFibre f;
    f.n = C_UiFramePoints;
    f.noiseLike = true;
    f.seed = seed;
    f.displayEndIndex = C_UiFramePoints - 1000;
    f.spikes = {{1.0, -50.0}, {3.0, -45.0}};
    f.losses = {{5.0, 1.0}};
    return zeftest::makeSyntheticFrame(f);
}

inline void barePass(UiOfdrMeasurement& t, zeftest::SyntheticFrame const& f)
{
    t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0.0f, xInc = 0.0f;
    ITYPE_MeasurementSettings ms;
    t.getData(amplitude, rl, il, locations, types, xStart, xInc, ms);
}

} // namespace zefbench
