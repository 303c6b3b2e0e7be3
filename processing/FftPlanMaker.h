#pragma once
// The FFTW plans of the FFT descriptors, made the same way in the program
// and in the tuner, so wisdom the tuner writes fits the program's problems.
// The caller holds the planner's lock (the planner is not thread-safe).

#include <fftw3.h>

namespace mathlib {
namespace fftplan {

// BackwardOverwrite: the real backward transform that may overwrite its
// input, which leaves FFTW more and faster algorithms.
enum Direction { Forward = 0, Backward = 1, BackwardOverwrite = 2 };

// domain: 0 real, 1 complex (intel_fft::Domain's order); BackwardOverwrite
// is real only.
// patience: FFTW_ESTIMATE, FFTW_MEASURE, or FFTW_MEASURE | FFTW_WISDOM_ONLY
// for a tuned plan only where wisdom has one. nullptr when none is made.
fftwf_plan make(int domain, int direction, int length, bool aligned, unsigned patience);

} // namespace fftplan
} // namespace mathlib
