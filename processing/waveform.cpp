#include "waveform.h"

#include "PoolSplit.h"
#include "VectorKernels.h"
#include "status2err.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>

namespace mathlib {
namespace waveform {

namespace {

constexpr uint64_t C_MaxKernelLength = 1u << 30;
// The running sum restarts from a whole-window sum at every multiple of this.
constexpr uint64_t C_Recompute = 10000;
// Below this many points a hand-over to the pool costs more than it saves.
constexpr uint64_t C_MinParallel = 40000;

// Whole-window sum, used for the first window and whenever the running sum
// can no longer be trusted.
template <typename T> double windowSum(T const* in, uint64_t lo, uint64_t hi)
{
    double s = 0.0;
    for (uint64_t k = lo; k < hi; ++k)
        s += static_cast<double>(in[k]);
    return s;
}

// The running sums out[from, to) of the windows of [start, stop): from is
// start or a multiple of C_Recompute, where the sequential sweep restarts
// from a whole-window sum anyway.
template <typename T>
void windowSums(T const* in, T* out, uint64_t w, uint64_t start, uint64_t stop, uint64_t from, uint64_t to)
{
    // Window of index i: [i - half, i - half + w) cut to [start, stop).
    const uint64_t half = w / 2;
    const uint64_t right = w - half; // samples from i (inclusive) to the window's end
    auto lowOf = [&](uint64_t i) { return i >= start + half ? i - half : start; };
    auto highOf = [&](uint64_t i) { return std::min(i + right, stop); };

    uint64_t lo = lowOf(from);
    uint64_t hi = highOf(from);
    double sum = windowSum(in, lo, hi);
    // Set while the last whole-window sum was <= 0 and no positive sample has
    // entered since: on non-negative powers the window then holds only zeros,
    // the running sum is exactly what a recompute would give, and recomputing
    // at every sample of a zeroed stretch would cost a window per sample.
    bool settledAtZero = sum <= 0.0;
    out[from] = static_cast<T>(sum);
    for (uint64_t i = from + 1; i < to; ++i) {
        const uint64_t newLo = lowOf(i);
        const uint64_t newHi = highOf(i);
        for (uint64_t k = hi; k < newHi; ++k) {
            const double v = static_cast<double>(in[k]);
            settledAtZero = settledAtZero && !(v > 0.0);
            sum += v;
        }
        for (uint64_t k = lo; k < newLo; ++k)
            sum -= static_cast<double>(in[k]);
        lo = newLo;
        hi = newHi;
        // Bounds the drift, and cancellation after a large sample has left
        // the window shows up as a sum <= 0. A NaN sum is left as it is.
        if (i % C_Recompute == 0 || (sum <= 0.0 && !settledAtZero)) {
            sum = windowSum(in, lo, hi);
            settledAtZero = sum <= 0.0;
        }
        out[i] = static_cast<T>(sum);
    }
}

// Points of one pool chunk over count points, a multiple of unit; count
// itself when the pool would not pay.
uint64_t chunkLength(uint64_t count, uint64_t unit)
{
    const int participants = PoolSplit::participants();
    if (participants <= 1 || count < 2 * C_MinParallel)
        return count;
    const uint64_t wanted =
        std::max<uint64_t>(C_MinParallel, count / (static_cast<uint64_t>(participants) * 4));
    return (wanted + unit - 1) / unit * unit;
}

} // namespace

template <typename T>
datalib::Error returnLoss_dB(T const* in, T* out, uint64_t const& numSamples,
                             uint64_t const& integrationWidth_samples, bool normaliseByWidth,
                             uint64_t const& indexStartInc, uint64_t const& indexStopExc)
{
    const uint64_t n = numSamples;
    const uint64_t w = integrationWidth_samples;
    const uint64_t start = indexStartInc;
    const uint64_t stop = indexStopExc;

    bool ok = true;
    if (w < 2) {
        qWarning() << Q_FUNC_INFO
                   << ": ERROR `integrationWidth_samples` must be at least 2: integrationWidth_samples ="
                   << w;
        ok = false;
    }
    if (n < w) {
        qWarning() << Q_FUNC_INFO
                   << ": ERROR `numSamples` must be at least `integrationWidth_samples`: numSamples =" << n
                   << "; integrationWidth_samples =" << w;
        ok = false;
    }
    if (start >= n) {
        qWarning() << Q_FUNC_INFO << ": ERROR `indexStartInc` out of bounds: indexStartInc =" << start
                   << "; numSamples =" << n;
        ok = false;
    }
    if (stop > n) {
        qWarning() << Q_FUNC_INFO << ": ERROR `indexStopExc` out of bounds: indexStopExc =" << stop
                   << "; numSamples =" << n;
        ok = false;
    }
    // An unsigned count stop - start would wrap.
    if (stop < start) {
        qWarning() << Q_FUNC_INFO << ": ERROR `indexStopExc` is below `indexStartInc`: indexStopExc =" << stop
                   << "; indexStartInc =" << start;
        ok = false;
    }
    if (ok && (in == nullptr || out == nullptr) && stop > start) {
        qWarning() << Q_FUNC_INFO << ": ERROR `in` or `out` is `nullptr`.";
        ok = false;
    }
    if (!ok) {
        if (out != nullptr) {
            const uint64_t end = std::min(n, stop);
            for (uint64_t i = start; i < end; ++i)
                out[i] = std::numeric_limits<T>::quiet_NaN();
        }
        return datalib::C_ErrInvalidArgument;
    }
    if (stop == start)
        return 0;

    // The sums in chunks on the pool. A chunk starts on a point where the
    // running sum restarts from a whole-window sum, so each gives the bits
    // of the one sequential sweep.
    const uint64_t count = stop - start;
    const uint64_t chunk = chunkLength(count, C_Recompute);
    const uint64_t base = chunk < count ? (start / chunk + 1) * chunk : stop; // start of chunk 1
    const int chunks = base >= stop ? 1 : static_cast<int>((stop - base + chunk - 1) / chunk + 1);
    PoolSplit::run(chunks, [&](int c) {
        const uint64_t from = c == 0 ? start : base + static_cast<uint64_t>(c - 1) * chunk;
        const uint64_t to = c == 0 ? std::min(base, stop) : std::min(stop, from + chunk);
        windowSums(in, out, w, start, stop, from, to);
        if (normaliseByWidth) {
            const T fw = static_cast<T>(w);
            for (uint64_t i = from; i < to; ++i)
                out[i] /= fw;
        }
    });

    // A conversion problem is logged there and does not fail the sum.
    powers_linear2dB<T, T>(out + start, out + start, count);
    return 0;
}

template <typename T, typename U> datalib::Error powers_linear2dB(T const* in, U* out, uint64_t const& n)
{
    if (n == 0)
        return 0;
    if (in == nullptr || out == nullptr) {
        qWarning() << Q_FUNC_INFO << ": ERROR `in` or `out` is `nullptr`.";
        return datalib::C_ErrInvalidArgument;
    }
    // Clamp the linear input, then take the logarithm once: converting
    // logarithms again would turn every value <= 1 into the floor.
    const T floorValue = static_cast<T>(std::numeric_limits<float>::min());
    bool clamped = false;
    if constexpr (std::is_same<T, float>::value && std::is_same<U, float>::value) {
        // One sweep, in chunks on the pool (element-wise: any split gives the
        // same bits); the kernels take int lengths.
        const uint64_t chunk = std::min(chunkLength(n, 64), C_MaxKernelLength);
        const int chunks = static_cast<int>((n + chunk - 1) / chunk);
        std::atomic<bool> anyClamped{false};
        PoolSplit::run(chunks, [&](int c) {
            const uint64_t from = static_cast<uint64_t>(c) * chunk;
            const int len = static_cast<int>(std::min(chunk, n - from));
            bool part = false;
            // Nothing is <= 0 or negative after the clamp: no error status.
            ippsClampLog10MulC_32f(in + from, floorValue, 10.0f, out + from, len, &part);
            if (part)
                anyClamped = true;
        });
        if (anyClamped)
            qWarning() << Q_FUNC_INFO << ": WARNING power is <= 0; clamping to minimum valid value.";
        return 0;
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            T v = in[i];
            if (!(v > T(0)) && !std::isnan(v)) {
                v = floorValue;
                clamped = true;
            }
            out[i] = static_cast<U>(10) * static_cast<U>(std::log10(static_cast<U>(v)));
        }
        if (clamped)
            qWarning() << Q_FUNC_INFO << ": WARNING power is <= 0; clamping to minimum valid value.";
    }
    return 0;
}

template datalib::Error returnLoss_dB<float>(float const*, float*, uint64_t const&, uint64_t const&, bool,
                                             uint64_t const&, uint64_t const&);
template datalib::Error powers_linear2dB<float, float>(float const*, float*, uint64_t const&);

} // namespace waveform
} // namespace mathlib
