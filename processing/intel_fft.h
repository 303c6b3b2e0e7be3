#pragma once
// One-dimensional single-precision FFT descriptor, not in place, with
// forward scale 1/N and backward scale 1.
//
// Real domain, length N: forward takes N real samples to the N/2 + 1 points
// of their conjugate-even spectrum; backward takes those N/2 + 1 points to N
// real samples (the imaginary parts of point 0 and, for even N, of point N/2
// are ignored). Complex domain, length L: L points each way.
//
// Plans are shared between descriptors of the same length and made once;
// their creation and destruction hold one process-wide lock (the planner is
// not thread-safe), execution does not. A plan is the tuned one where the
// wisdom (FftWisdom) has it, else an estimated one that is swapped for the
// tuned one once the tuner has made it. A descriptor may be used from
// several threads at once. Arrays need no particular alignment, but the
// 64-byte aligned buffers of the vector kernels take the fastest path.

#include "VectorKernels.h"

#include <memory>
#include <mutex>

namespace mathlib {

class intel_fft {
public:
    enum class Domain { Real, Complex };

    // nullptr when length < 1 or the planner fails.
    static std::unique_ptr<intel_fft> create(Domain domain, int length);

    ~intel_fft();
    intel_fft(intel_fft const&) = delete;
    intel_fft& operator=(intel_fft const&) = delete;

    Domain domain() const { return m_domain; }
    int length() const { return m_length; }

    // Real domain. in and out must not overlap.
    IppStatus forward(Ipp32f const* in, Ipp32fc* out) const;
    IppStatus backward(Ipp32fc const* in, Ipp32f* out) const;
    // forward() without its scaling by 1/N.
    IppStatus forwardUnscaled(Ipp32f const* in, Ipp32fc* out) const;
    // backward() that may overwrite in, and is faster for it.
    IppStatus backwardOverwrite(Ipp32fc* in, Ipp32f* out) const;

    // Complex domain. in and out must not overlap.
    IppStatus forward(Ipp32fc const* in, Ipp32fc* out) const;
    IppStatus backward(Ipp32fc const* in, Ipp32fc* out) const;

    // True when every plan this descriptor has made so far is tuned.
    bool tuned() const;

    // The planner's process-wide lock, for every FFTW planner and wisdom call.
    static std::mutex& plannerMutex();
    // Swaps the estimated plans that the wisdom now has tuned ones for;
    // the number swapped. Takes the planner's lock.
    static int switchToTunedPlans();
    // The longest a descriptor waited for the planner's lock since the last
    // reset, in ms.
    static double worstPlannerWaitMs();
    static void resetPlannerWait();

    struct Plan;
    struct Exec;

private:
    intel_fft(Domain domain, int length);
    std::shared_ptr<Plan> plan(int direction, bool aligned) const;
    // Whether the aligned plan of a direction is made with the descriptor,
    // not on first need.
    bool madeAtOnce(int direction) const;
    // The checks every transform makes, then the FFTW plan for these arrays.
    IppStatus prepare(Domain domain, int direction, void const* in, void const* out,
                      std::shared_ptr<Exec>& p) const;
    IppStatus complexTransform(int direction, Ipp32fc const* in, Ipp32fc* out) const;

    Domain m_domain;
    int m_length;
    // [direction][aligned] (fftplan::Direction); plans other than
    // madeAtOnce() ones are made on first need.
    mutable std::shared_ptr<Plan> m_plans[3][2];
};

} // namespace mathlib
