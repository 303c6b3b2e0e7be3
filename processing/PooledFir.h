#pragma once
// The FIR of the vector kernels with its outputs split across the global
// thread pool. Each chunk reads the inputs before it from the same array and
// starts on a block boundary of the sequential call, so the result is that
// call's, bit for bit, whatever the number of threads.

#include "VectorKernels.h"

namespace mathlib {

class PooledFir {
public:
    // ippsFIRSR_32f(src, dst, len, spec, dlySrc, nullptr, buf): the same
    // statuses and the same outputs. Short ranges, and a pool of one thread,
    // run in the caller alone. The caller always works on the chunks too, so
    // a busy pool (or a caller on a pool thread) only slows it down.
    static IppStatus run(Ipp32f const* src, Ipp32f* dst, int len, IppsFIRSpec_32f const* spec,
                         Ipp32f const* dlySrc, Ipp8u* buf);

    // How many pool tasks run() starts for len outputs of tapsLen taps with
    // threads pool threads (0: it runs in the caller alone).
    static int taskCount(int len, int tapsLen, int threads);
};

} // namespace mathlib
