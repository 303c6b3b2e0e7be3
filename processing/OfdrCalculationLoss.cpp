// Return loss (window sums of the linear amplitude in dB), its 0.1 ns running
// mean, and the insertion loss, the two side by side on the global thread
// pool.

#include "CheckedCast.h"
#include "OfdrCalculation.h"
#include "PoolSplit.h"
#include "TraceOptions.h"
#include "waveform.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Mean of a sliding window that tolerates non-finite values: finite values
// are summed in double, the others counted, so one NaN or infinity spoils
// only the windows that hold it.
class WindowMean {
public:
    void add(float v) { step(v, +1); }
    void remove(float v) { step(v, -1); }
    float mean(int count) const
    {
        if (m_nan > 0 || (m_posInf > 0 && m_negInf > 0))
            return std::numeric_limits<float>::quiet_NaN();
        if (m_posInf > 0)
            return std::numeric_limits<float>::infinity();
        if (m_negInf > 0)
            return -std::numeric_limits<float>::infinity();
        return static_cast<float>(m_sum / count);
    }

private:
    void step(float v, int sign)
    {
        if (std::isnan(v))
            m_nan += sign;
        else if (std::isinf(v))
            (v > 0 ? m_posInf : m_negInf) += sign;
        else
            m_sum += sign * static_cast<double>(v);
    }
    double m_sum = 0.0;
    int m_nan = 0;
    int m_posInf = 0;
    int m_negInf = 0;
};

// No NaN and no infinity in a[0, n): one branch-free sweep.
bool allFinite(float const* a, uint64_t n)
{
    uint32_t bad = 0;
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, a + i, sizeof bits);
        bad |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

void fill(float* a, int64_t from, int64_t to, float value)
{
    if (a != nullptr)
        std::fill(a + from, a + to, value);
}

} // namespace

void OfdrCalculation::computeRL(int width_pts, float* out, bool smooth)
{
    if (!m_linearAmplitude || out == nullptr)
        return;
    const int64_t b = m_acquisition.procStartIndex;
    const uint64_t cnt = m_results.rlSampleCount;
    if (cnt <= static_cast<uint64_t>(b))
        return; // a negative start computes nothing
    uint64_t n =
        std::min<uint64_t>(cnt - static_cast<uint64_t>(b),
                           static_cast<uint64_t>(static_cast<int64_t>(m_acquisition.numPtsToProcess)));
    // Never beyond the stored points.
    if (b >= m_spSize)
        return;
    n = std::min<uint64_t>(n, static_cast<uint64_t>(m_spSize - b));
    const int64_t end = b + static_cast<int64_t>(n);
    if (end <= b)
        return;

    const uint64_t width = static_cast<uint64_t>(std::max(width_pts, 2));
    const datalib::Error err =
        mathlib::waveform::returnLoss_dB<float>(m_linearAmplitude.get() + b, out + b, n, width, false, 0, n);
    if (err != 0) {
        qWarning() << Q_FUNC_INFO << ": ERROR calculating return loss: err =" << err;
        // The smoothed copy would otherwise show the previous frame as this one.
        if (smooth && m_smoothedReturnLoss)
            std::fill(m_smoothedReturnLoss.get() + b, m_smoothedReturnLoss.get() + end,
                      std::numeric_limits<float>::quiet_NaN());
        return;
    }
    if (!smooth || !m_smoothedReturnLoss)
        return;

    // Running mean over 0.1 ns, kept inside [b, end).
    float* sm = m_smoothedReturnLoss.get();
    const int64_t l = mathlib::checkedCast<int64_t>(std::floor(0.1 / m_acquisition.xInc_ns), 0, 0,
                                                    std::numeric_limits<int64_t>::max() / 4);
    if (l == 0) {
        std::copy(out + b, out + end, sm + b);
        return;
    }
    if (l > static_cast<int64_t>(n)) {
        std::fill(sm + b, sm + end, 0.0f);
        return; // the range is shorter than one window
    }
    const int64_t h = l / 2;
    // Window of i: [i + h - l + 1, i + h], centred for odd l. Only the ends
    // outside every window stay zero.
    const int64_t first = b + h;
    std::fill(sm + b, sm + std::min(first, end), 0.0f);
    std::fill(sm + std::max(first, end - h), sm + end, 0.0f);
    if (allFinite(out + b, n)) {
        // The common case without the per-sample checks: the same sums.
        double sum = 0.0;
        for (int64_t k = first + h - l + 1; k <= first + h && k < end; ++k)
            sum += static_cast<double>(out[k]);
        for (int64_t i = first; i < end - h; ++i) {
            if (i > first) {
                sum += static_cast<double>(out[i + h]);
                sum -= static_cast<double>(out[i + h - l]);
            }
            sm[i] = static_cast<float>(sum / static_cast<int>(l));
        }
        return;
    }
    WindowMean w;
    for (int64_t k = first + h - l + 1; k <= first + h && k < end; ++k)
        w.add(out[k]);
    for (int64_t i = first; i < end - h; ++i) {
        if (i > first) {
            w.add(out[i + h]);
            w.remove(out[i + h - l]);
        }
        sm[i] = w.mean(static_cast<int>(l));
    }
}

int OfdrCalculation::clampWidth_pts(char const* label, double width_ns) const
{
    const int r = mathlib::checkedSampleCount(width_ns / m_acquisition.xInc_ns);
    const int c = std::min(std::max(r, 2), m_acquisition.numPtsToProcess);
    if (c != r)
        qWarning() << Q_FUNC_INFO << label << "width out of range — clamped (likely a bad"
                   << "width/unit conversion upstream):"
                   << "width_ns=" << width_ns << "xInc_ns=" << m_acquisition.xInc_ns << "requestedPts=" << r
                   << "clampedPts=" << c << "numPtsToProcess=" << m_acquisition.numPtsToProcess;
    return c;
}

void OfdrCalculation::computeInsertionLoss(double rlWidth_ns, double ilWidth_ns)
{
    const int c = clampWidth_pts("IL", ilWidth_ns);
    computeRL(c, m_ilReturnLoss.get(), false);

    int h = mathlib::checkedSampleCount((rlWidth_ns + ilWidth_ns) * 0.5 / m_acquisition.xInc_ns);
    if (h <= 0)
        h = 1;
    int start = 0;
    int len = 0;
    if (!processingRange(start, len) || !m_insertionLoss || !m_ilReturnLoss)
        return;
    const int64_t end = int64_t(start) + len;
    float const* il = m_ilReturnLoss.get();
    float* out = m_insertionLoss.get();
    for (int64_t j = start; j < end; ++j) {
        if (j - h >= start && j + h < end)
            out[j] = 0.5f * (il[j + h] - il[j - h]);
        else
            out[j] = 0.0f;
    }
}

void OfdrCalculation::computeRLandIL(double rlWidth_ns, double ilWidth_ns)
{
    if (!(m_acquisition.xInc_ns > 0.0)) {
        // Nothing can be computed; never leave the last frame's curves as new.
        int start = 0;
        int len = 0;
        if (processingRange(start, len)) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            fill(m_returnLoss.get(), start, start + len, nan);
            fill(m_smoothedReturnLoss.get(), start, start + len, nan);
            fill(m_ilReturnLoss.get(), start, start + len, nan);
            fill(m_insertionLoss.get(), start, start + len, nan);
        }
        return;
    }
    // Both halves read the same inputs and write disjoint buffers; the split
    // hands the second to the pool without a heap allocation of its own.
    mathlib::PoolSplit::run(2, [&](int half) {
        if (half == 0)
            computeRL(clampWidth_pts("RL", rlWidth_ns), m_returnLoss.get(), true);
        else
            computeInsertionLoss(rlWidth_ns, ilWidth_ns);
    });
}

void OfdrCalculation::computeRLandILVectors(TraceOptions const& options, StringCodes::E_STRING displayUnit,
                                            double rlWidth, double ilWidth, QVector<float>& rl,
                                            QVector<float>& il)
{
    m_acquisition.acquisitionType = options.acquisitionType;
    const int64_t rlSize =
        std::max<int64_t>(0, int64_t(m_acquisition.procStartIndex) + m_acquisition.numPtsToProcess);
    reserveExactly(rl, static_cast<int>(rlSize));
    reserveExactly(il, std::max(m_acquisition.numPtsToProcess, 0));
    if (rl.size() < rlSize)
        rl.resize(static_cast<int>(rlSize));
    const double f = m_unitConversion.unitConversion(StringCodes::Unit_ns, displayUnit);
    m_results.rlSampleCount = static_cast<uint64_t>(std::max(m_acquisition.numPtsToProcess, 0));
    computeRLandIL(rlWidth / f, ilWidth / f);

    rl.resize(static_cast<int>(rlSize));
    il.resize(std::max(m_acquisition.numPtsToProcess, 0));
    // Copy what the buffers hold: return loss at its sample indices,
    // insertion loss counted from the processing start.
    int start = 0;
    int len = 0;
    if (m_acquisition.procStartIndex < 0 || !processingRange(start, len) || !m_returnLoss || !m_insertionLoss)
        return;
    std::copy(m_returnLoss.get() + start, m_returnLoss.get() + start + len, rl.begin() + start);
    std::copy(m_insertionLoss.get() + start, m_insertionLoss.get() + start + len, il.begin());
}
