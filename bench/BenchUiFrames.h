#pragma once
// The UI-model benches' frames and their baseline: a 1M-point synthetic
// frame with reflections and a loss, and the bare trace pass over it
// (setMeasuredData, computeAmplitude, computeRLandIL, findEvents, getData).

#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"

namespace zefbench {

constexpr int C_UiFramePoints = 1 << 20;

// The benches' fibre: noise-like, two reflections and a loss, n points.
inline zeftest::SyntheticFibre benchFibre(int n)
{
    zeftest::SyntheticFibre f;
    f.n = n;
    f.noiseLike = true;
    f.displayEndIndex = n - 1000;
    f.spikes = {{1.0, -50.0}, {3.0, -45.0}};
    f.losses = {{5.0, 1.0}};
    return f;
}

inline zeftest::SyntheticFrame makeBenchFrame(int n)
{
    return zeftest::makeSyntheticFrame(benchFibre(n));
}

inline zeftest::SyntheticFrame makeUiFrame(uint32_t seed)
{
    zeftest::SyntheticFibre f = benchFibre(C_UiFramePoints);
    f.seed = seed;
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
