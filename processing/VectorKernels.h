#pragma once
// Our own small vector-kernel layer: aligned buffers and the few kernels the
// processing code calls. Kernels return an IppStatus; mathlib::status2err
// turns it into a datalib::Error.

#include "IppTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// ---------------------------------------------------------------------------
// Kernels. Lengths are element counts. Every kernel returns ippStsNullPtrErr
// for a missing array and ippStsSizeErr for a length <= 0 before it touches
// anything. A destination may be one of the sources (in place); any other
// overlap is not allowed.

// 64-byte aligned, uninitialised storage; nullptr for len <= 0 or when out of
// memory. Free with ippsFree (nullptr is fine).
Ipp8u* ippsMalloc_8u(int len);
Ipp32f* ippsMalloc_32f(int len);
Ipp32fc* ippsMalloc_32fc(int len);
void ippsFree(void* ptr);

// The same for a byte count beyond int range; nullptr for 0 bytes.
void* ippsMallocBytes(size_t bytes);

// Huge pages for the whole huge pages inside [p, p + bytes) of a block not
// touched yet, where the system gives them on advice; small blocks are left
// as they are.
void ippsAdviseHugePages(void const* p, size_t bytes);

// Deleter of buffers owned by unique pointers: frees through the layer.
struct ippsFreeFunctor {
    void operator()(void* ptr) const noexcept { ippsFree(ptr); }
};

template <typename T> using ipp_unique_ptr = std::unique_ptr<T[], ippsFreeFunctor>;

// Owning aligned buffer of len elements (uninitialised). len 0 gives an empty
// pointer; a negative len or a failed allocation throws std::bad_alloc.
template <typename T> ipp_unique_ptr<T> make_unique_ipp(int64_t len)
{
    static_assert(std::is_trivial<T>::value, "kernel buffers hold plain samples");
    if (len == 0)
        return ipp_unique_ptr<T>();
    if (len < 0 || static_cast<uint64_t>(len) > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    void* p = ippsMallocBytes(static_cast<size_t>(len) * sizeof(T));
    if (p == nullptr)
        throw std::bad_alloc();
    return ipp_unique_ptr<T>(static_cast<T*>(p));
}

IppStatus ippsZero_32f(Ipp32f* dst, int len);
IppStatus ippsZero_32fc(Ipp32fc* dst, int len);
IppStatus ippsCopy_32f(Ipp32f const* src, Ipp32f* dst, int len);
IppStatus ippsCopy_32fc(Ipp32fc const* src, Ipp32fc* dst, int len);

// dst = src1 * src2, src1 + src2, and dst = src2 / src1 (the divisor comes
// first). A zero divisor gives the IEEE quotient and the warning
// ippStsDivByZero; a NaN divisor gives NaN and no warning.
IppStatus ippsMul_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len);
IppStatus ippsAdd_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len);
IppStatus ippsDiv_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len);
// srcDst = srcDst * src, srcDst + src, srcDst / src.
IppStatus ippsMul_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len);
IppStatus ippsAdd_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len);
IppStatus ippsDiv_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len);

// With a constant. Dividing by a zero constant is ippStsDivByZeroErr and
// leaves the destination untouched.
IppStatus ippsMulC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len);
IppStatus ippsAddC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len);
IppStatus ippsDivC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len);
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* srcDst, int len);
IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* srcDst, int len);
IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* srcDst, int len);
// Complex samples times a real constant.
IppStatus ippsMulC_32fc_I(Ipp32f val, Ipp32fc* srcDst, int len);

// dst = re^2 + im^2.
IppStatus ippsPowerSpectr_32fc(Ipp32fc const* src, Ipp32f* dst, int len);

// dst = ((|p|^2 + |s|^2) * val1) * val2 (the second factor only when twoScales),
// the same bits as ippsPowerSpectr_32fc of each, ippsAdd_32f and ippsMulC_32f
// one after the other, in one sweep.
IppStatus ippsPowerSpectrSumMulC_32fc(Ipp32fc const* s, Ipp32fc const* p, Ipp32f val1, Ipp32f val2,
                                      bool twoScales, Ipp32f* dst, int len);

// dst = log10(src), within one unit in the last place. Zero gives -inf and
// the warning ippStsSingularity; a negative value gives NaN and the warning
// ippStsDomain (which wins when both occur); NaN gives NaN and no warning.
IppStatus ippsLog10_32f(Ipp32f const* src, Ipp32f* dst, int len);

// dst = log10(src) * val: the same bits and statuses as ippsLog10_32f and
// then ippsMulC_32f, in one sweep.
IppStatus ippsLog10MulC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len);
// The same after taking every value that is neither > 0 nor NaN as floorValue
// (> 0); *clamped tells whether any was.
IppStatus ippsClampLog10MulC_32f(Ipp32f const* src, Ipp32f floorValue, Ipp32f val, Ipp32f* dst, int len,
                                 bool* clamped);

// dst = atan2(y, x) in (-pi, pi].
IppStatus ippsAtan2_32f(Ipp32f const* y, Ipp32f const* x, Ipp32f* dst, int len);

// Direct-form single-rate FIR with float taps: dst[k] = sum_j taps[j] *
// src[k - j]. The history before src[0] is the delay line dlySrc (tapsLen - 1
// samples, oldest first), or zeros when dlySrc is nullptr; dlyDst, when given,
// receives the last tapsLen - 1 inputs in the same order. src and dst must not
// overlap. Set-up: ask for the sizes, allocate the two buffers with
// ippsMalloc_8u, initialise the filter state once per tap set.
struct IppsFIRSpec_32f;
// Largest tap count the FIR takes (more is ippStsFIRLenErr): 2^20 taps is a
// Gaussian of about 210 ns at the finest delay step, far beyond any smoothing.
constexpr int ippsFIRMaxTapsLen = 1 << 20;
IppStatus ippsFIRSRGetSize(int tapsLen, int* specSize, int* bufSize);
IppStatus ippsFIRSRInit_32f(Ipp32f const* taps, int tapsLen, IppsFIRSpec_32f* spec);
IppStatus ippsFIRSR_32f(Ipp32f const* src, Ipp32f* dst, int len, IppsFIRSpec_32f const* spec,
                        Ipp32f const* dlySrc, Ipp32f* dlyDst, Ipp8u* buf);

// The tap count of an initialised filter state; ippStsContextMatchErr for
// anything else.
IppStatus ippsFIRSRGetTapsLen(IppsFIRSpec_32f const* spec, int* tapsLen);

// Outputs [from, from + count) of ippsFIRSR_32f over src, bit for bit, for
// outputs whose window lies inside src (from >= tapsLen - 1). The sequential
// call works in blocks of ippsFIRSRBlock outputs counted from tapsLen - 1 and
// sums its last few outputs apart, so from - (tapsLen - 1) must be a multiple
// of ippsFIRSRBlock, and so must count unless the range ends where the
// sequential call's range ends. Reads src[from - tapsLen + 1, from + count).
constexpr int ippsFIRSRBlock = 64;
IppStatus ippsFIRSRInner_32f(Ipp32f const* src, Ipp32f* dst, int from, int count,
                             IppsFIRSpec_32f const* spec);

// Which build of the run-time selected kernels (FIR, log10) this machine
// uses: "x86-64-v3" or "default".
const char* ippKernelVariant();
