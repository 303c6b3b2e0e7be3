#pragma once
// Generic sample kernels of the return-loss computation: a sliding-window
// sum with the window cut at the range ends, and linear powers to dB.

#include "Error.h"

#include <cstdint>

namespace mathlib {
namespace waveform {

// Sums in[] over a window of integrationWidth_samples around every index of
// [indexStartInc, indexStopExc) (the window is cut, not shifted, at the range
// ends), optionally divides by the width and stores the sums in dB. in and
// out must not overlap. On a bad argument out[start, min(n, stop)) becomes
// NaN and 129 is returned.
template <typename T>
datalib::Error returnLoss_dB(T const* in, T* out, uint64_t const& numSamples,
                             uint64_t const& integrationWidth_samples, bool normaliseByWidth,
                             uint64_t const& indexStartInc, uint64_t const& indexStopExc);

// 10*log10 of n linear powers. Powers <= 0 are taken as the smallest normal
// float (one warning per call); NaN stays NaN. in and out may be the same array.
template <typename T, typename U> datalib::Error powers_linear2dB(T const* in, U* out, uint64_t const& n);

extern template datalib::Error returnLoss_dB<float>(float const*, float*, uint64_t const&, uint64_t const&,
                                                    bool, uint64_t const&, uint64_t const&);
extern template datalib::Error powers_linear2dB<float, float>(float const*, float*, uint64_t const&);

} // namespace waveform
} // namespace mathlib
