// Amplitude of a trace: |S|^2 + |P|^2, the receiver gain correction and the
// Gaussian smoothing, and the dB amplitude vector of the trace object.

#include "CheckedCast.h"
#include "OfdrCalculation.h"
#include "PoolSplit.h"
#include "PooledFir.h"
#include "TraceOptions.h"
#include "status2err.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double C_Sqrt2Pi = 2.5066282746310002;
// Element-wise sweeps below this many points (twice) stay in the caller.
constexpr int64_t C_MinSweepChunk = 32768;

} // namespace

bool OfdrCalculation::amplitudeInputs(int& start, int& len, Ipp32fc const*& s, Ipp32fc const*& p)
{
    if (!processingRange(start, len) || !m_linearAmplitude || !m_filteredAmplitude)
        return false;
    // The amplitude comes from the channels as they arrived: a windowed
    // measurement is not unwindowed for it.
    if (m_amplitudeFromUnwindowed) {
        ensureUnwindowed();
        s = m_sUnwindowed.get();
        p = m_pUnwindowed.get();
    } else {
        ensureWindowed();
        s = m_sWindowed.get();
        p = m_pWindowed.get();
    }
    return s != nullptr && p != nullptr;
}

void OfdrCalculation::computeLinearAmplitude()
{
    linearAmplitude(false);
}

void OfdrCalculation::computeCorrectedLinearAmplitude()
{
    linearAmplitude(true);
}

void OfdrCalculation::linearAmplitude(bool corrected)
{
    int start = 0;
    int len = 0;
    Ipp32fc const* s = nullptr;
    Ipp32fc const* p = nullptr;
    if (!amplitudeInputs(start, len, s, p))
        return;
    float* lin = m_linearAmplitude.get() + start;
    if (!corrected) {
        float* scratch = m_filteredAmplitude.get() + start;
        ippsPowerSpectr_32fc(s + start, lin, len);
        ippsPowerSpectr_32fc(p + start, scratch, len);
        ippsAdd_32f_I(scratch, lin, len);
        return;
    }
    float scales[2] = {1.0f, 1.0f};
    const int count = linearScales(scales);
    mathlib::PoolSplit::runRange(len, C_MinSweepChunk, [&](int64_t from, int64_t to) {
        ippsPowerSpectrSumMulC_32fc(s + start + from, p + start + from, scales[0], scales[1], count == 2,
                                    lin + from, static_cast<int>(to - from));
    });
}

float OfdrCalculation::calculateGainCorrection(bool transmission)
{
    GainSettings const& cal = transmission ? m_acquisition.gainUsedForTransmissionCorrection
                                           : m_acquisition.gainUsedForScatterCorrection;
    if (m_acquisition.gain.interpretAsGen7Gains) {
        const float x =
            (static_cast<float>(cal.p1) - static_cast<float>(m_acquisition.gain.p1)) * 0.0008392462f / 10.0f;
        return static_cast<float>(std::pow(10.0, static_cast<double>(x)));
    }
    // The differences of the unsigned gains are signed.
    const int d = (static_cast<int>(cal.p1) - static_cast<int>(m_acquisition.gain.p1)) +
                  (static_cast<int>(cal.p2) - static_cast<int>(m_acquisition.gain.p2));
    const float x = static_cast<float>(d) * 0.0007356f / 10.0f;
    return std::pow(10.0f, x);
}

int OfdrCalculation::linearScales(float scales[2])
{
    const bool transmission = m_acquisition.acquisitionType == 1;
    const float g = calculateGainCorrection(transmission);
    scales[0] = g * (transmission ? m_acquisition.linearTransmissionCorrectionFactor
                                  : m_acquisition.internalScatterCorrectionFactor);
    if (!transmission)
        return 1;
    m_acquisition.transmissionCorrection = std::pow(
        10.0f,
        (m_acquisition.transmissionCorrectionReflIL - m_acquisition.transmissionCorrectionTransIL) / 10.0f);
    scales[1] = m_acquisition.transmissionCorrection;
    return 2;
}

void OfdrCalculation::correctLinearAmpForDCOffset(float* amplitude)
{
    int start = 0;
    int len = 0;
    if (amplitude == nullptr || !processingRange(start, len))
        return;
    float scales[2] = {1.0f, 1.0f};
    const int count = linearScales(scales);
    for (int i = 0; i < count; ++i)
        ippsMulC_32f_I(scales[i], amplitude + start, len);
}

int OfdrCalculation::gaussianTapCount(double width_ns, double xInc_ns, bool transmission)
{
    // Exact double ceiling; NaN and negative quotients end at the 8-tap floor.
    int64_t t = mathlib::checkedCast<int64_t>(std::ceil(width_ns / xInc_ns), 0, -1, int64_t(1) << 40);
    if (transmission)
        t *= 2;
    if (t > 0 && (t & (t - 1)) != 0) {
        int64_t p = 1;
        while (p <= t)
            p <<= 1;
        t = p;
    }
    if (t < 8)
        return 8;
    // Wider than the FIR kernel takes: no filter for it.
    return t > ippsFIRMaxTapsLen ? 0 : static_cast<int>(t);
}

void OfdrCalculation::gaussianTaps(int tapCount, float* taps)
{
    const int mu = tapCount / 2;
    const int sigma = tapCount / 8;
    const double scale = 8.0 / (static_cast<double>(tapCount) * C_Sqrt2Pi);
    const double twoSigma2 = 2.0 * static_cast<double>(sigma) * static_cast<double>(sigma);
    for (int i = 0; i < tapCount; ++i) {
        const double d = static_cast<double>(i - mu);
        taps[i] = static_cast<float>(scale * std::exp(-(d * d) / twoSigma2));
    }
}

void OfdrCalculation::applyGaussianFilter(float* in, float* out, bool enable, double width_ns)
{
    auto copyAll = [&] {
        if (in != nullptr && out != nullptr && in != out && m_spSize > 0)
            ippsCopy_32f(in, out, m_spSize);
        m_results.filterDelay = 0;
    };
    if (!enable) {
        copyAll();
        return;
    }

    const int t = gaussianTapCount(width_ns, m_acquisition.xInc_ns, m_acquisition.acquisitionType == 1);
    if (t == 0) {
        qWarning() << Q_FUNC_INFO << ": ERROR filter width out of range; not filtered: width_ns=" << width_ns
                   << "xInc_ns=" << m_acquisition.xInc_ns;
        copyAll();
        return;
    }

    if (t != m_gaussTapCount) {
        releaseGaussianFilter();
        int specSize = 0;
        int workSize = 0;
        if (mathlib::status2err(ippsFIRSRGetSize(t, &specSize, &workSize)) != 0) {
            copyAll();
            return;
        }
        m_gaussTaps = make_unique_ipp<Ipp32f>(t);
        gaussianTaps(t, m_gaussTaps.get());
        m_gaussSpec = make_unique_ipp<Ipp8u>(specSize);
        m_gaussWork = make_unique_ipp<Ipp8u>(workSize);
        m_gaussDelayLine = make_unique_ipp<Ipp32f>(t - 1);
        m_gaussSpecSize = specSize;
        m_gaussWorkSize = workSize;
        if (mathlib::status2err(ippsFIRSRInit_32f(
                m_gaussTaps.get(), t, reinterpret_cast<IppsFIRSpec_32f*>(m_gaussSpec.get()))) != 0) {
            releaseGaussianFilter();
            copyAll();
            return;
        }
        m_gaussTapCount = t;
    }

    int start = 0;
    int len = 0;
    if (!processingRange(start, len) || in == nullptr || out == nullptr) {
        copyAll();
        return;
    }
    // Every call starts from silence: no history from the last measurement.
    ippsZero_32f(m_gaussDelayLine.get(), t - 1);
    auto const* spec = reinterpret_cast<IppsFIRSpec_32f const*>(m_gaussSpec.get());
    if (in == out) {
        // The kernel filters out of place only.
        auto copy = make_unique_ipp<Ipp32f>(len);
        ippsCopy_32f(in + start, copy.get(), len);
        mathlib::status2err(mathlib::PooledFir::run(copy.get(), out + start, len, spec,
                                                    m_gaussDelayLine.get(), m_gaussWork.get()));
    } else {
        mathlib::status2err(mathlib::PooledFir::run(in + start, out + start, len, spec,
                                                    m_gaussDelayLine.get(), m_gaussWork.get()));
    }
    m_results.filterDelay = t / 2;
}

void OfdrCalculation::computeAmplitudeVector(TraceOptions const& options, QVector<float>& amplitude)
{
    m_acquisition.acquisitionType = options.acquisitionType;
    // Power sum and gain scaling in one sweep, the filter on the pool, then
    // the dB values straight into the result from the filter delay on.
    computeCorrectedLinearAmplitude();
    applyGaussianFilter(m_linearAmplitude.get(), m_filteredAmplitude.get(), options.applyGaussianFilter,
                        options.gaussianFilterWidth_ns);

    int start = 0;
    int len = 0;
    if (!processingRange(start, len) || !m_filteredAmplitude) {
        amplitude.clear();
        return;
    }
    // Skip the filter delay; a copied instrument trace also drops what lies
    // before its display start.
    int64_t offset = m_results.filterDelay;
    if (options.isCopied && options.isFromInstrument)
        offset += m_acquisition.displayStartIndex;
    if (offset < 0 || offset >= len) {
        amplitude.clear();
        return;
    }
    const int count = len - static_cast<int>(offset);
    reserveExactly(amplitude, count);
    amplitude.resize(count);
    // The vector counts from the buffer's start while the dB conversion
    // covers the processing range only: points before that range are taken
    // as the buffer holds them. Zero powers become -inf; the kernel's
    // singularity warning is expected.
    float const* filtered = m_filteredAmplitude.get();
    const int rawEnd = std::min(start, len);
    const int first = static_cast<int>(offset);
    if (first < rawEnd)
        ippsCopy_32f(filtered + first, amplitude.data(), rawEnd - first);
    const int from = std::max(first, start);
    if (from < len) {
        float* out = amplitude.data() + (from - first);
        mathlib::PoolSplit::runRange(len - from, C_MinSweepChunk, [&](int64_t a, int64_t b) {
            ippsLog10MulC_32f(filtered + from + a, 10.0f, out + a, static_cast<int>(b - a));
        });
    }
}
