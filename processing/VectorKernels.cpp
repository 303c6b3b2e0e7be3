#include "VectorKernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------
// Allocation

namespace {
constexpr size_t C_Alignment = 64;
constexpr size_t C_HugePage = size_t(2) << 20;
} // namespace

void* ippsMallocBytes(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const size_t rounded = (bytes + C_Alignment - 1) / C_Alignment * C_Alignment;
    if (rounded < bytes)
        return nullptr;
    void* p = std::aligned_alloc(C_Alignment, rounded);
    // Large buffers (a channel of a long trace) get huge pages: the first
    // touch of fresh memory page by page costs more than the transforms that
    // use it. Aligning the buffer itself to a huge page cost up to two huge
    // pages of heap per buffer.
    ippsAdviseHugePages(p, rounded);
    return p;
}

void ippsAdviseHugePages(void const* p, size_t bytes)
{
#ifdef __linux__
    if (p != nullptr && bytes >= 2 * C_HugePage) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + C_HugePage - 1) & ~(C_HugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(C_HugePage - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
    }
#else
    (void)p;
    (void)bytes;
#endif
}

Ipp8u* ippsMalloc_8u(int len)
{
    return len > 0 ? static_cast<Ipp8u*>(ippsMallocBytes(static_cast<size_t>(len))) : nullptr;
}

Ipp32f* ippsMalloc_32f(int len)
{
    return len > 0 ? static_cast<Ipp32f*>(ippsMallocBytes(static_cast<size_t>(len) * sizeof(Ipp32f)))
                   : nullptr;
}

Ipp32fc* ippsMalloc_32fc(int len)
{
    return len > 0 ? static_cast<Ipp32fc*>(ippsMallocBytes(static_cast<size_t>(len) * sizeof(Ipp32fc)))
                   : nullptr;
}

void ippsFree(void* ptr)
{
    std::free(ptr);
}

// ---------------------------------------------------------------------------
// Element-wise kernels: plain loops, vectorised by the compiler.

#define ZEF_CHECK1(a, len)                                                                                   \
    do {                                                                                                     \
        if ((a) == nullptr)                                                                                  \
            return ippStsNullPtrErr;                                                                         \
        if ((len) <= 0)                                                                                      \
            return ippStsSizeErr;                                                                            \
    } while (0)
#define ZEF_CHECK2(a, b, len)                                                                                \
    do {                                                                                                     \
        if ((a) == nullptr || (b) == nullptr)                                                                \
            return ippStsNullPtrErr;                                                                         \
        if ((len) <= 0)                                                                                      \
            return ippStsSizeErr;                                                                            \
    } while (0)
#define ZEF_CHECK3(a, b, c, len)                                                                             \
    do {                                                                                                     \
        if ((a) == nullptr || (b) == nullptr || (c) == nullptr)                                              \
            return ippStsNullPtrErr;                                                                         \
        if ((len) <= 0)                                                                                      \
            return ippStsSizeErr;                                                                            \
    } while (0)

IppStatus ippsZero_32f(Ipp32f* dst, int len)
{
    ZEF_CHECK1(dst, len);
    std::memset(dst, 0, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsZero_32fc(Ipp32fc* dst, int len)
{
    ZEF_CHECK1(dst, len);
    std::memset(static_cast<void*>(dst), 0, static_cast<size_t>(len) * sizeof(Ipp32fc));
    return ippStsNoErr;
}

IppStatus ippsCopy_32f(Ipp32f const* src, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    std::memmove(dst, src, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsCopy_32fc(Ipp32fc const* src, Ipp32fc* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    std::memmove(static_cast<void*>(dst), src, static_cast<size_t>(len) * sizeof(Ipp32fc));
    return ippStsNoErr;
}

IppStatus ippsMul_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len)
{
    ZEF_CHECK3(src1, src2, dst, len);
    for (int i = 0; i < len; ++i)
        dst[i] = src1[i] * src2[i];
    return ippStsNoErr;
}

IppStatus ippsAdd_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len)
{
    ZEF_CHECK3(src1, src2, dst, len);
    for (int i = 0; i < len; ++i)
        dst[i] = src1[i] + src2[i];
    return ippStsNoErr;
}

IppStatus ippsDiv_32f(Ipp32f const* src1, Ipp32f const* src2, Ipp32f* dst, int len)
{
    ZEF_CHECK3(src1, src2, dst, len);
    int zeros = 0;
    for (int i = 0; i < len; ++i) {
        zeros |= src1[i] == 0.0f;
        dst[i] = src2[i] / src1[i];
    }
    return zeros ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsMul_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len)
{
    return ippsMul_32f(src, srcDst, srcDst, len);
}

IppStatus ippsAdd_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len)
{
    return ippsAdd_32f(src, srcDst, srcDst, len);
}

IppStatus ippsDiv_32f_I(Ipp32f const* src, Ipp32f* srcDst, int len)
{
    return ippsDiv_32f(src, srcDst, srcDst, len);
}

IppStatus ippsMulC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] * val;
    return ippStsNoErr;
}

IppStatus ippsAddC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] + val;
    return ippStsNoErr;
}

IppStatus ippsDivC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    if (val == 0.0f)
        return ippStsDivByZeroErr;
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] / val;
    return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* srcDst, int len)
{
    return ippsMulC_32f(srcDst, val, srcDst, len);
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* srcDst, int len)
{
    return ippsAddC_32f(srcDst, val, srcDst, len);
}

IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* srcDst, int len)
{
    return ippsDivC_32f(srcDst, val, srcDst, len);
}

IppStatus ippsMulC_32fc_I(Ipp32f val, Ipp32fc* srcDst, int len)
{
    ZEF_CHECK1(srcDst, len);
    for (int i = 0; i < len; ++i) {
        srcDst[i].re *= val;
        srcDst[i].im *= val;
    }
    return ippStsNoErr;
}

IppStatus ippsPowerSpectr_32fc(Ipp32fc const* src, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    for (int i = 0; i < len; ++i) {
        const float re = src[i].re;
        const float im = src[i].im;
        dst[i] = re * re + im * im;
    }
    return ippStsNoErr;
}

IppStatus ippsPowerSpectrSumMulC_32fc(Ipp32fc const* s, Ipp32fc const* p, Ipp32f val1, Ipp32f val2,
                                      bool twoScales, Ipp32f* dst, int len)
{
    ZEF_CHECK3(s, p, dst, len);
    // Each step rounds as the separate kernels do: this code is built for the
    // baseline instruction set, which has no fused multiply-add.
    if (twoScales) {
        for (int i = 0; i < len; ++i) {
            const float ps = s[i].re * s[i].re + s[i].im * s[i].im;
            const float pp = p[i].re * p[i].re + p[i].im * p[i].im;
            dst[i] = ((pp + ps) * val1) * val2;
        }
    } else {
        for (int i = 0; i < len; ++i) {
            const float ps = s[i].re * s[i].re + s[i].im * s[i].im;
            const float pp = p[i].re * p[i].re + p[i].im * p[i].im;
            dst[i] = (pp + ps) * val1;
        }
    }
    return ippStsNoErr;
}

IppStatus ippsAtan2_32f(Ipp32f const* y, Ipp32f const* x, Ipp32f* dst, int len)
{
    ZEF_CHECK3(y, x, dst, len);
    for (int i = 0; i < len; ++i)
        dst[i] = std::atan2(y[i], x[i]);
    return ippStsNoErr;
}

// ---------------------------------------------------------------------------
// Run-time selected kernels. Each is built twice, for x86-64-v3 (AVX2, FMA)
// and for the baseline, and the loader picks one for this machine. The code
// is written with the compiler's generic vectors, so both builds come from
// one source and stay portable; no fast-math, NaN and infinity keep their
// IEEE meaning.

// ZEF_KERNELS_BASELINE_ONLY builds the baseline alone (a test uses it to
// check the fallback on any machine).
// ZEF_KERNELS_NO_V4 leaves out the x86-64-v4 (AVX-512) builds, so that a test
// checks the x86-64-v3 ones on a machine that has AVX-512.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(ZEF_KERNELS_BASELINE_ONLY)
#define ZEF_KERNEL_CLONES_ENABLED 1
#ifndef ZEF_KERNELS_NO_V4
#define ZEF_KERNEL_V4_ENABLED 1
#define ZEF_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ZEF_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
#else
#define ZEF_KERNEL_CLONES
#endif

namespace {
[[maybe_unused]] bool cpuHasV4()
{
#ifdef ZEF_KERNEL_V4_ENABLED
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v4");
#else
    return false;
#endif
}
} // namespace

const char* ippKernelVariant()
{
#ifdef ZEF_KERNEL_CLONES_ENABLED
    __builtin_cpu_init();
    if (cpuHasV4())
        return "x86-64-v4";
    if (__builtin_cpu_supports("x86-64-v3"))
        return "x86-64-v3";
#endif
    return "default";
}

// The helpers are inlined into each build of a kernel, so they take its
// instruction set; they never cross a call boundary, hence no ABI concern.
#pragma GCC diagnostic ignored "-Wpsabi"
#define ZEF_INLINE inline __attribute__((always_inline))

namespace {

typedef float v8sf __attribute__((vector_size(32)));
typedef float v4sf __attribute__((vector_size(16)));
typedef double v4df __attribute__((vector_size(32)));
typedef int64_t v4di __attribute__((vector_size(32)));
typedef int32_t v4si __attribute__((vector_size(16)));

ZEF_INLINE v8sf load8(float const* p)
{
    v8sf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

ZEF_INLINE void store8(float* p, v8sf v)
{
    std::memcpy(p, &v, sizeof v);
}

// log10 of four floats, worked in double: x = 2^e * m with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh(s), s = (m - 1) / (m + 1), by its
// series to s^11 (error below 1e-10 relative), rounded once to float.
// Subnormal floats are normal doubles, so they need no special path. The
// vectors are 256 bits wide so that every step maps onto AVX2 directly.
ZEF_INLINE v4sf log10x4(v4sf xf, v4di& zeroSeen, v4di& negSeen)
{
    const v4df x = __builtin_convertvector(xf, v4df);
    v4di bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The biased exponent as a double without an int64 conversion (AVX2
    // has none): put it in the mantissa of 2^52 and subtract 2^52.
    const v4di ebits = ((bits >> 52) & 0x7ff) | 0x4330000000000000LL;
    v4df e;
    std::memcpy(&e, &ebits, sizeof e);
    e = e - (4503599627370496.0 + 1023.0);
    const v4di mbits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
    v4df m;
    std::memcpy(&m, &mbits, sizeof m);
    const v4di big = m > 1.4142135623730951;
    m = big ? m * 0.5 : m;
    e = big ? e + 1.0 : e;
    const v4df s = (m - 1.0) / (m + 1.0);
    const v4df z = s * s;
    v4df p = v4df{} + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    p = p * z + 1.0;
    const v4df ln = e * 0.69314718055994530942 + 2.0 * s * p;
    const v4df r = ln * 0.43429448190325182765;

    const v4df inf = v4df{} + std::numeric_limits<double>::infinity();
    const v4df nan = v4df{} + std::numeric_limits<double>::quiet_NaN();
    const v4di isZero = x == 0.0;
    const v4di isNeg = x < 0.0;
    const v4di regular = (x > 0.0) & (x < inf);
    zeroSeen |= isZero;
    negSeen |= isNeg;
    // NaN and +inf fall through as themselves.
    const v4df special = isZero ? -inf : (isNeg ? nan : x);
    return __builtin_convertvector(regular ? r : special, v4sf);
}

// log10 over len values, then optionally times scale, after optionally taking
// every value neither > 0 nor NaN as floorValue. Flags: 1 zero seen, 2
// negative seen, 4 clamped.
template <bool Clamp, bool Scale>
ZEF_INLINE int log10Body(float const* src, float* dst, int len, float floorValue, float scale)
{
    v4di zeroSeen = {};
    v4di negSeen = {};
    v4si clampSeen = {};
    auto one = [&](v4sf x) {
        if (Clamp) {
            const v4si low = ~(x > 0.0f) & (x == x);
            clampSeen |= low;
            x = low ? v4sf{} + floorValue : x;
        }
        v4sf y = log10x4(x, zeroSeen, negSeen);
        if (Scale)
            y = y * scale;
        return y;
    };
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        v4sf x;
        std::memcpy(&x, src + i, sizeof x);
        const v4sf y = one(x);
        std::memcpy(dst + i, &y, sizeof y);
    }
    if (i < len) {
        v4sf x = {1, 1, 1, 1};
        std::memcpy(&x, src + i, static_cast<size_t>(len - i) * sizeof(float));
        const v4sf y = one(x);
        std::memcpy(dst + i, &y, static_cast<size_t>(len - i) * sizeof(float));
    }
    int flags = 0;
    for (int k = 0; k < 4; ++k) {
        flags |= zeroSeen[k] ? 1 : 0;
        flags |= negSeen[k] ? 2 : 0;
        flags |= clampSeen[k] ? 4 : 0;
    }
    return flags;
}

ZEF_KERNEL_CLONES
int log10Kernel(float const* src, float* dst, int len)
{
    return log10Body<false, false>(src, dst, len, 0.0f, 1.0f);
}

ZEF_KERNEL_CLONES
int log10ScaleKernel(float const* src, float* dst, int len, float scale)
{
    return log10Body<false, true>(src, dst, len, 0.0f, scale);
}

ZEF_KERNEL_CLONES
int clampLog10ScaleKernel(float const* src, float* dst, int len, float floorValue, float scale)
{
    return log10Body<true, true>(src, dst, len, floorValue, scale);
}

// FIR over `count` outputs: y[i] = sum_k r[k] * x[i + k] for k < t, where r
// holds the taps reversed. Every output sums its products in tap order, but
// the compiler fuses the multiply-adds of the vector blocks and may leave
// those of the last few outputs (count % 8) unfused: a result is the same
// bits only where the block boundaries fall at the same places. Eight vectors
// of outputs per block keep enough independent multiply-adds in flight; each
// tap is one broadcast and eight loads.
ZEF_KERNEL_CLONES
void firKernel(float const* x, float* y, int count, float const* r, int t)
{
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        v8sf a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        float const* p = x + i;
        for (int k = 0; k < t; ++k) {
            const v8sf c = v8sf{} + r[k];
            float const* q = p + k;
            a0 += c * load8(q);
            a1 += c * load8(q + 8);
            a2 += c * load8(q + 16);
            a3 += c * load8(q + 24);
            a4 += c * load8(q + 32);
            a5 += c * load8(q + 40);
            a6 += c * load8(q + 48);
            a7 += c * load8(q + 56);
        }
        store8(y + i, a0);
        store8(y + i + 8, a1);
        store8(y + i + 16, a2);
        store8(y + i + 24, a3);
        store8(y + i + 32, a4);
        store8(y + i + 40, a5);
        store8(y + i + 48, a6);
        store8(y + i + 56, a7);
    }
    for (; i + 8 <= count; i += 8) {
        v8sf a = {};
        for (int k = 0; k < t; ++k)
            a += (v8sf{} + r[k]) * load8(x + i + k);
        store8(y + i, a);
    }
    for (; i < count; ++i) {
        float a = 0.0f;
        for (int k = 0; k < t; ++k)
            a += r[k] * x[i + k];
        y[i] = a;
    }
}

#ifdef ZEF_KERNEL_CLONES_ENABLED
// The register-blocked FIR. Unaligned loads of the input, most of them split
// across cache lines, not the multiply-adds, bound firKernel. Here a block of
// B vectors of W outputs walks its input once: step s loads x[s .. s + W)
// and feeds it to every accumulator b that takes tap s - W b, so each input
// vector serves up to B taps and the taps come as broadcasts, which never
// split. Each accumulator still takes its taps in order, written as
// firKernel writes them so that the compiler fuses them as there: the bits
// are firKernel's. The broadcast tap
// differs from firKernel's 0 + r[k] only in the sign of a zero tap, and an
// accumulator that starts at +0 never becomes -0, so a zero product adds
// nothing either way. The first B - 1 and the last B - 1 groups of W steps
// feed the accumulators that have started or not yet finished; they need
// t >= W (B - 1).
template <int Lo, int Hi, int B>
__attribute__((target("arch=x86-64-v3"))) ZEF_INLINE void firStepV3(__m256 (&a)[B], float const* p,
                                                                    float const* r, int s)
{
    const __m256 v = _mm256_loadu_ps(p + s);
#pragma GCC unroll 16
    for (int b = Lo; b < Hi; ++b)
        a[b] += _mm256_set1_ps(r[s - 8 * b]) * v;
}

template <int B, int G = 0>
__attribute__((target("arch=x86-64-v3"))) ZEF_INLINE void firRampV3(__m256 (&a)[B], float const* p,
                                                                    float const* r, int t)
{
    if constexpr (G < B - 1) {
#pragma GCC unroll 1
        for (int s = 8 * G; s < 8 * G + 8; ++s)
            firStepV3<0, G + 1, B>(a, p, r, s);
        firRampV3<B, G + 1>(a, p, r, t);
    }
}

template <int B, int G = 0>
__attribute__((target("arch=x86-64-v3"))) ZEF_INLINE void firDrainV3(__m256 (&a)[B], float const* p,
                                                                     float const* r, int t)
{
    if constexpr (G < B - 1) {
#pragma GCC unroll 1
        for (int s = t + 8 * G; s < t + 8 * G + 8; ++s)
            firStepV3<G + 1, B, B>(a, p, r, s);
        firDrainV3<B, G + 1>(a, p, r, t);
    }
}

// Blocks of 64 outputs where the taps allow, the rest by firKernel.
__attribute__((target("arch=x86-64-v3"))) void firKernelV3(float const* x, float* y, int count,
                                                           float const* r, int t)
{
    constexpr int B = 8;
    int i = 0;
    if (t >= 8 * (B - 1)) {
        for (; i + 8 * B <= count; i += 8 * B) {
            __m256 a[B];
            for (int b = 0; b < B; ++b)
                a[b] = _mm256_setzero_ps();
            float const* p = x + i;
            firRampV3<B>(a, p, r, t);
#pragma GCC unroll 1
            for (int s = 8 * (B - 1); s < t; ++s)
                firStepV3<0, B, B>(a, p, r, s);
            firDrainV3<B>(a, p, r, t);
            for (int b = 0; b < B; ++b)
                _mm256_storeu_ps(y + i + 8 * b, a[b]);
        }
    }
    if (i < count)
        firKernel(x + i, y + i, count - i, r, t);
}
#endif

#ifdef ZEF_KERNEL_V4_ENABLED
// The same with sixteen-wide vectors. Thirty-two registers hold sixteen
// accumulators (blocks of 256 outputs) where the taps are many enough, else
// eight; a multiply-add with a broadcast operand makes each tap a single
// instruction.
template <int Lo, int Hi, int B>
__attribute__((target("arch=x86-64-v4"))) ZEF_INLINE void firStepV4(__m512 (&a)[B], float const* p,
                                                                    float const* r, int s)
{
    const __m512 v = _mm512_loadu_ps(p + s);
#pragma GCC unroll 16
    for (int b = Lo; b < Hi; ++b)
        a[b] += _mm512_set1_ps(r[s - 16 * b]) * v;
}

template <int B, int G = 0>
__attribute__((target("arch=x86-64-v4"))) ZEF_INLINE void firRampV4(__m512 (&a)[B], float const* p,
                                                                    float const* r, int t)
{
    if constexpr (G < B - 1) {
#pragma GCC unroll 1
        for (int s = 16 * G; s < 16 * G + 16; ++s)
            firStepV4<0, G + 1, B>(a, p, r, s);
        firRampV4<B, G + 1>(a, p, r, t);
    }
}

template <int B, int G = 0>
__attribute__((target("arch=x86-64-v4"))) ZEF_INLINE void firDrainV4(__m512 (&a)[B], float const* p,
                                                                     float const* r, int t)
{
    if constexpr (G < B - 1) {
#pragma GCC unroll 1
        for (int s = t + 16 * G; s < t + 16 * G + 16; ++s)
            firStepV4<G + 1, B, B>(a, p, r, s);
        firDrainV4<B, G + 1>(a, p, r, t);
    }
}

template <int B>
__attribute__((target("arch=x86-64-v4"))) ZEF_INLINE int firBlocksV4(float const* x, float* y, int count,
                                                                     float const* r, int t)
{
    int i = 0;
    if (t < 16 * (B - 1))
        return i;
    for (; i + 16 * B <= count; i += 16 * B) {
        __m512 a[B];
        for (int b = 0; b < B; ++b)
            a[b] = _mm512_setzero_ps();
        float const* p = x + i;
        firRampV4<B>(a, p, r, t);
#pragma GCC unroll 1
        for (int s = 16 * (B - 1); s < t; ++s)
            firStepV4<0, B, B>(a, p, r, s);
        firDrainV4<B>(a, p, r, t);
        for (int b = 0; b < B; ++b)
            _mm512_storeu_ps(y + i + 16 * b, a[b]);
    }
    return i;
}

// Blocks of 256, then of 128 outputs where the taps allow, the rest by
// firKernel's own x86-64-v4 build.
__attribute__((target("arch=x86-64-v4"))) void firKernelV4(float const* x, float* y, int count,
                                                           float const* r, int t)
{
    int i = firBlocksV4<16>(x, y, count, r, t);
    i += firBlocksV4<8>(x + i, y + i, count - i, r, t);
    if (i < count)
        firKernel(x + i, y + i, count - i, r, t);
}
#endif

void firRun(float const* x, float* y, int count, float const* r, int t)
{
#ifdef ZEF_KERNEL_V4_ENABLED
    static const bool v4 = cpuHasV4();
    if (v4) {
        firKernelV4(x, y, count, r, t);
        return;
    }
#endif
#ifdef ZEF_KERNEL_CLONES_ENABLED
    static const bool v3 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v3");
    }();
    if (v3) {
        firKernelV3(x, y, count, r, t);
        return;
    }
#endif
    firKernel(x, y, count, r, t);
}

} // namespace

namespace {
IppStatus log10Status(int flags)
{
    if (flags & 2)
        return ippStsDomain;
    if (flags & 1)
        return ippStsSingularity;
    return ippStsNoErr;
}
} // namespace

IppStatus ippsLog10_32f(Ipp32f const* src, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    return log10Status(log10Kernel(src, dst, len));
}

IppStatus ippsLog10MulC_32f(Ipp32f const* src, Ipp32f val, Ipp32f* dst, int len)
{
    ZEF_CHECK2(src, dst, len);
    return log10Status(log10ScaleKernel(src, dst, len, val));
}

IppStatus ippsClampLog10MulC_32f(Ipp32f const* src, Ipp32f floorValue, Ipp32f val, Ipp32f* dst, int len,
                                 bool* clamped)
{
    ZEF_CHECK3(src, dst, clamped, len);
    const int flags = clampLog10ScaleKernel(src, dst, len, floorValue, val);
    *clamped = (flags & 4) != 0;
    return log10Status(flags);
}

// ---------------------------------------------------------------------------
// FIR set-up. The filter state holds a header and the taps reversed; the work buffer
// holds the delay line followed by the first inputs, for the outputs whose
// window reaches back before src[0].

struct IppsFIRSpec_32f {
    uint32_t magic;
    int32_t tapsLen;
};

namespace {
constexpr uint32_t C_FirMagic = 0x46495253u; // "FIRS"
constexpr size_t C_FirHeader = 64;

float* firTaps(IppsFIRSpec_32f* spec)
{
    return reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(spec) + C_FirHeader);
}

float const* firTaps(IppsFIRSpec_32f const* spec)
{
    return reinterpret_cast<float const*>(reinterpret_cast<Ipp8u const*>(spec) + C_FirHeader);
}
} // namespace

IppStatus ippsFIRSRGetSize(int tapsLen, int* specSize, int* bufSize)
{
    if (specSize == nullptr || bufSize == nullptr)
        return ippStsNullPtrErr;
    if (tapsLen < 1 || tapsLen > ippsFIRMaxTapsLen)
        return ippStsFIRLenErr;
    *specSize = static_cast<int>(C_FirHeader) + tapsLen * static_cast<int>(sizeof(float));
    *bufSize = (2 * (tapsLen - 1) + 1) * static_cast<int>(sizeof(float));
    return ippStsNoErr;
}

IppStatus ippsFIRSRInit_32f(Ipp32f const* taps, int tapsLen, IppsFIRSpec_32f* spec)
{
    if (taps == nullptr || spec == nullptr)
        return ippStsNullPtrErr;
    if (tapsLen < 1 || tapsLen > ippsFIRMaxTapsLen)
        return ippStsFIRLenErr;
    spec->magic = C_FirMagic;
    spec->tapsLen = tapsLen;
    float* r = firTaps(spec);
    for (int k = 0; k < tapsLen; ++k)
        r[k] = taps[tapsLen - 1 - k];
    return ippStsNoErr;
}

IppStatus ippsFIRSR_32f(Ipp32f const* src, Ipp32f* dst, int len, IppsFIRSpec_32f const* spec,
                        Ipp32f const* dlySrc, Ipp32f* dlyDst, Ipp8u* buf)
{
    if (src == nullptr || dst == nullptr || spec == nullptr || buf == nullptr)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    if (spec->magic != C_FirMagic || spec->tapsLen < 1)
        return ippStsContextMatchErr;

    const int t = spec->tapsLen;
    const int d = t - 1;
    float const* r = firTaps(spec);
    float* head = reinterpret_cast<float*>(buf);

    // [history (d), src[0 .. h)]: the windows of the first h outputs.
    const int h = len < d ? len : d;
    if (d > 0) {
        if (dlySrc != nullptr)
            std::memmove(head, dlySrc, static_cast<size_t>(d) * sizeof(float));
        else
            std::memset(head, 0, static_cast<size_t>(d) * sizeof(float));
        std::memcpy(head + d, src, static_cast<size_t>(h) * sizeof(float));
        firRun(head, dst, h, r, t);
    }
    if (len > d)
        firRun(src, dst + d, len - d, r, t);

    if (dlyDst != nullptr && d > 0) {
        if (len >= d)
            std::memmove(dlyDst, src + (len - d), static_cast<size_t>(d) * sizeof(float));
        else
            std::memmove(dlyDst, head + len, static_cast<size_t>(d) * sizeof(float));
    }
    return ippStsNoErr;
}

IppStatus ippsFIRSRInner_32f(Ipp32f const* src, Ipp32f* dst, int from, int count, IppsFIRSpec_32f const* spec)
{
    if (src == nullptr || dst == nullptr || spec == nullptr)
        return ippStsNullPtrErr;
    if (count <= 0)
        return ippStsSizeErr;
    if (spec->magic != C_FirMagic || spec->tapsLen < 1)
        return ippStsContextMatchErr;
    const int d = spec->tapsLen - 1;
    if (from < d || (from - d) % ippsFIRSRBlock != 0)
        return ippStsSizeErr;
    firRun(src + (from - d), dst + from, count, firTaps(spec), spec->tapsLen);
    return ippStsNoErr;
}

IppStatus ippsFIRSRGetTapsLen(IppsFIRSpec_32f const* spec, int* tapsLen)
{
    if (spec == nullptr || tapsLen == nullptr)
        return ippStsNullPtrErr;
    if (spec->magic != C_FirMagic || spec->tapsLen < 1)
        return ippStsContextMatchErr;
    *tapsLen = spec->tapsLen;
    return ippStsNoErr;
}
