// Spectrum around the spectral cursor: a window of delay samples of both
// unwindowed channels transformed back to the frequency domain, its power in
// dB against wavelength, and the group delay from the phase slope.

#include "OfdrCalculation.h"

#include "CheckedCast.h"
#include "TraceOptions.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// The unwrap works with these single-precision values.
constexpr float C_PiF = 3.1415927f;
constexpr float C_TwoPiF = 6.2831855f;
constexpr double C_TwoPi = 6.283185307179586476925286766559;
constexpr double C_SpeedOfLight_nmGHz = 299792458.0;

// Index of the largest value; the first maximum wins and NaN never does.
int strictArgMax(float const* v, int len, int fallback)
{
    float best = -1.0f;
    int index = fallback;
    for (int j = 0; j < len; ++j) {
        if (v[j] > best) {
            best = v[j];
            index = j;
        }
    }
    return index;
}

} // namespace

bool OfdrCalculation::spectralWindow(double position_ns, double width_ns, int requested, int& start,
                                     int& length) const
{
    if (!m_sUnwindowed || !m_pUnwindowed || !m_unwindowedValid)
        return false;
    if (!(m_acquisition.xInc_ns > 0.0))
        return false;
    if (m_spSize <= m_acquisition.displayStartIndex)
        return false;
    // Points from the display start to the end of the data; a negative
    // display start (possible in files) must not let the window outgrow them.
    const int avail = m_spSize - std::max(m_acquisition.displayStartIndex, 0);
    if (avail == 1)
        return false;

    const int L = requested > 1 ? std::min(requested, avail) : 2;

    // Position 0 is the front panel sample. 64-bit sums: the start and the
    // display indices can be anything a file holds.
    int64_t s = mathlib::checkedSampleCount((position_ns - width_ns * 0.5) / m_acquisition.xInc_ns +
                                            m_acquisition.frontPanelIndex);
    if (s < m_acquisition.displayStartIndex)
        s = m_acquisition.frontPanelIndex;
    if (s + L > m_acquisition.displayEndIndex)
        s = int64_t(m_acquisition.displayEndIndex) - L;
    if (s < 0)
        s = 0;
    if (s + L > m_spSize)
        s = std::max<int64_t>(int64_t(m_spSize) - L, 0);

    start = int(s);
    length = L;
    return true;
}

bool OfdrCalculation::transformSpectralWindow(int start, int length)
{
    m_spectralKeyValid = false;
    if (length != m_spectralFftSize || !m_spectralS || !m_spectralFftS) {
        releaseSpectral();
        m_spectralS = make_unique_ipp<Ipp32fc>(length);
        m_spectralP = make_unique_ipp<Ipp32fc>(length);
        m_spectralPowerS = make_unique_ipp<Ipp32f>(length);
        m_spectralPowerTotal = make_unique_ipp<Ipp32f>(length);
        m_spectralStaging = make_unique_ipp<Ipp32fc>(length);
        m_spectralFftS = mathlib::intel_fft::create(mathlib::intel_fft::Domain::Complex, length);
        m_spectralFftP = mathlib::intel_fft::create(mathlib::intel_fft::Domain::Complex, length);
        if (!m_spectralFftS || !m_spectralFftP) {
            releaseSpectral();
            return false;
        }
        m_spectralViewS = m_spectralS.get();
        m_spectralViewP = m_spectralP.get();
        m_spectralFftSize = length;
    }

    // Through the aligned staging buffer: a window start is rarely aligned.
    Ipp32fc* staging = m_spectralStaging.get();
    ippsCopy_32fc(m_sUnwindowed.get() + start, staging, length);
    m_spectralFftS->backward(staging, m_spectralS.get());
    ippsCopy_32fc(m_pUnwindowed.get() + start, staging, length);
    m_spectralFftP->backward(staging, m_spectralP.get());
    applyPeakAwareSpectralShift(start);

    m_spectralKeyGeneration = m_spDataGeneration;
    m_spectralKeyStart = start;
    m_spectralKeyValid = true;
    return true;
}

bool OfdrCalculation::ensureSpectralTransforms(int start, int length)
{
    // Reuse the transforms only when they are those of this very window of
    // this very data; anything else is an earlier frame or window.
    const bool cached = m_spectralKeyValid && m_spectralS && length == m_spectralFftSize &&
                        start == m_spectralKeyStart && m_spectralKeyGeneration == m_spDataGeneration;
    return cached || transformSpectralWindow(start, length);
}

void OfdrCalculation::getSpectralData(double position_ns, double width_ns, QVector<float>& power_dB,
                                      QVector<float>& wavelength_nm)
{
    ensureUnwindowed();
    const int requested = mathlib::checkedSampleCount(width_ns / m_acquisition.xInc_ns);
    int s = 0;
    int L = 0;
    if (!spectralWindow(position_ns, width_ns, requested, s, L))
        return;

    if (L != requested) {
        qWarning() << Q_FUNC_INFO << "spectral FFT window out of range — clamped (likely a bad"
                   << "cursor-width/unit conversion upstream):"
                   << "cursorWidth_ns=" << width_ns << "xInc_ns=" << m_acquisition.xInc_ns
                   << "requestedFftSize=" << requested << "clampedFftSize=" << L << "startIndex=" << s
                   << "spSize=" << m_spSize;
    }

    if (!ensureSpectralTransforms(s, L))
        return;

    // The phase ramp of the shift leaves the power as it is.
    float* sPower = m_spectralPowerS.get();
    float* power = m_spectralPowerTotal.get();
    ippsPowerSpectr_32fc(m_spectralS.get(), sPower, L);
    ippsPowerSpectr_32fc(m_spectralP.get(), power, L);
    ippsAdd_32f_I(sPower, power, L);

    // The same corrections as the delay-domain amplitude.
    const bool transmission = m_acquisition.acquisitionType == 1;
    const float g = calculateGainCorrection(transmission);
    ippsMulC_32f_I(g * (transmission ? m_acquisition.linearTransmissionCorrectionFactor
                                     : m_acquisition.internalScatterCorrectionFactor),
                   power, L);
    if (transmission) {
        m_acquisition.transmissionCorrection = std::pow(10.0f, (m_acquisition.transmissionCorrectionReflIL -
                                                                m_acquisition.transmissionCorrectionTransIL) /
                                                                   10.0f);
        ippsMulC_32f_I(m_acquisition.transmissionCorrection, power, L);
    }
    // Zero power stays -inf; the log kernel's warnings are of no interest here.
    ippsLog10_32f(power, power, L);
    ippsMulC_32f_I(10.0f, power, L);

    const double f0 = double(m_acquisition.centerFrequency_GHz) - double(0.5f * m_acquisition.scanRange_GHz);
    const float step = m_acquisition.scanRange_GHz / float(L);
    const int wlBase = wavelength_nm.size();
    wavelength_nm.resize(wlBase + L);
    float* wl = wavelength_nm.data() + wlBase;
    for (int i = 0; i < L; ++i)
        wl[i] = static_cast<float>(C_SpeedOfLight_nmGHz / (f0 + double(i) * double(step)));

    const int pBase = power_dB.size();
    power_dB.resize(pBase + L);
    ippsCopy_32f(power, power_dB.data() + pBase, L);
}

void OfdrCalculation::applyPeakAwareSpectralShift(int windowStart)
{
    const int L = m_spectralFftSize;
    if (!m_spectralViewS || !m_spectralViewP || L <= 1)
        return;
    // The windowed pair of a frame that arrived unwindowed would be a copy of
    // the unwindowed one: read that instead of copying the whole frame.
    Ipp32fc const* sw = m_sUnwindowed.get();
    Ipp32fc const* pw = m_pUnwindowed.get();
    if (m_windowedValid || !m_unwindowedValid) {
        ensureWindowed();
        if (!m_windowedValid)
            return;
        sw = m_sWindowed.get();
        pw = m_pWindowed.get();
    }
    if (!sw || !pw)
        return;
    // The transforms change: whatever window they held, they no longer match it.
    m_spectralKeyValid = false;
    if (windowStart < 0 || int64_t(windowStart) + L > m_spSize)
        return;

    // The strongest sample of the window as the instrument delivered it.
    float* sPower = m_spectralPowerS.get();
    float* power = m_spectralPowerTotal.get();
    ippsPowerSpectr_32fc(sw + windowStart, sPower, L);
    ippsPowerSpectr_32fc(pw + windowStart, power, L);
    ippsAdd_32f_I(sPower, power, L);
    const int k = strictArgMax(power, L, 0);
    if (k == 0)
        return; // a ramp of ones

    // Multiply by exp(i j theta), theta = -2 pi k / L, in double. The ramp is
    // advanced by rotation and re-seeded exactly every block, with the angle
    // reduced modulo 2 pi in integers so large j lose nothing.
    const double theta = -C_TwoPi * double(k) / double(L);
    const double stepC = std::cos(theta);
    const double stepS = std::sin(theta);
    constexpr int C_Block = 64;
    Ipp32fc* sv = m_spectralViewS;
    Ipp32fc* pv = m_spectralViewP;
    for (int j0 = 0; j0 < L; j0 += C_Block) {
        const int64_t turns = (int64_t(j0) * k) % L;
        const double angle = -C_TwoPi * double(turns) / double(L);
        double c = std::cos(angle);
        double sn = std::sin(angle);
        const int j1 = std::min(j0 + C_Block, L);
        for (int j = j0; j < j1; ++j) {
            const double sr = sv[j].re, si = sv[j].im;
            const double pr = pv[j].re, pim = pv[j].im;
            sv[j].re = static_cast<float>(sr * c - si * sn);
            sv[j].im = static_cast<float>(sr * sn + si * c);
            pv[j].re = static_cast<float>(pr * c - pim * sn);
            pv[j].im = static_cast<float>(pr * sn + pim * c);
            const double nc = c * stepC - sn * stepS;
            sn = c * stepS + sn * stepC;
            c = nc;
        }
    }
}

void OfdrCalculation::computeGroupDelay(double position_ns, double width_ns, QVector<float>& groupDelay_ns)
{
    ensureUnwindowed();
    if (!m_sUnwindowed || !m_pUnwindowed)
        return;
    const int requested = mathlib::checkedSampleCount(width_ns / m_acquisition.xInc_ns);
    if (requested <= 1)
        return;
    // The same window and stop rules as the spectral data, without the warning.
    int s = 0;
    int L = 0;
    if (!spectralWindow(position_ns, width_ns, requested, s, L))
        return;
    if (!ensureSpectralTransforms(s, L))
        return;

    Ipp32fc const* sv = m_spectralS.get();
    Ipp32fc const* pv = m_spectralP.get();
    float* y = m_spectralPowerS.get();
    float* x = m_spectralPowerTotal.get();
    for (int i = 0; i + 1 < L; ++i) {
        // conj(a) * b for both channels, summed.
        const Ipp32fc a = sv[i], b = sv[i + 1];
        const Ipp32fc c = pv[i], d = pv[i + 1];
        const float sIm = a.re * b.im - a.im * b.re;
        const float sRe = a.re * b.re + a.im * b.im;
        const float pIm = c.re * d.im - c.im * d.re;
        const float pRe = c.re * d.re + c.im * d.im;
        y[i] = sIm + pIm;
        x[i] = sRe + pRe;
    }

    groupDelay_ns.resize(L);
    float* out = groupDelay_ns.data();
    float* dphi = out + 1;
    ippsAtan2_32f(y, x, dphi, L - 1);

    for (int i = 1; i <= L - 2; ++i) {
        float d = dphi[i] - dphi[i - 1];
        if (!std::isfinite(d))
            continue;
        // Far jumps come only from pathological phase runs; take most of
        // them in one step so the loops below stay short.
        if (std::fabs(d) > 1024.0f) {
            const double turns = std::nearbyint(double(d) / double(C_TwoPiF));
            dphi[i] = static_cast<float>(double(dphi[i]) - turns * double(C_TwoPiF));
            d = dphi[i] - dphi[i - 1];
        }
        while (d > C_PiF) {
            dphi[i] -= C_TwoPiF;
            d -= C_TwoPiF;
        }
        while (d < -C_PiF) {
            dphi[i] += C_TwoPiF;
            d += C_TwoPiF;
        }
    }

    // ns per radian; the internal delay of a reflection trace is a round trip.
    float scale = static_cast<float>(1e9 / (double(m_acquisition.scanRange_GHz) * 1e9 * C_TwoPi / double(L)));
    if (m_acquisition.acquisitionType != 1)
        scale *= 2.0f;
    ippsMulC_32f_I(scale, dphi, L - 1);
    out[0] = out[1];

    // The group delay at the spectral power peak is the cursor location.
    float* sPower = m_spectralPowerS.get();
    float* power = m_spectralPowerTotal.get();
    ippsPowerSpectr_32fc(sv, sPower, L);
    ippsPowerSpectr_32fc(pv, power, L);
    ippsAdd_32f_I(sPower, power, L);
    const int k = strictArgMax(power, L, L / 2);
    const double offset = position_ns - double(out[k]);
    for (int j = 0; j < L; ++j)
        out[j] = static_cast<float>(double(out[j]) + offset);
}

int OfdrCalculation::spectralDataAtCursor(TraceOptions const& options, double location_ns, double width,
                                          StringCodes::E_STRING displayUnit, QVector<float>& power_dB,
                                          QVector<float>& wavelength_nm)
{
    if (!m_sUnwindowed && !m_pUnwindowed && !m_sWindowed && !m_pWindowed)
        return -5;
    m_acquisition.acquisitionType = options.acquisitionType;
    const double width_ns = width / m_unitConversion.unitConversion(StringCodes::Unit_ns, displayUnit);
    getSpectralData(location_ns, width_ns, power_dB, wavelength_nm);
    return 0;
}

int OfdrCalculation::spectralGroupDelayAtCursor(TraceOptions const& options, double location_ns, double width,
                                                StringCodes::E_STRING displayUnit,
                                                QVector<float>& groupDelay_ns, QVector<float>& wavelength_nm)
{
    if (!m_sUnwindowed && !m_pUnwindowed && !m_sWindowed && !m_pWindowed)
        return -5;
    m_acquisition.acquisitionType = options.acquisitionType;
    const double width_ns = width / m_unitConversion.unitConversion(StringCodes::Unit_ns, displayUnit);
    // The group delay takes the transforms this leaves in the cache.
    QVector<float> power;
    getSpectralData(location_ns, width_ns, power, wavelength_nm);
    computeGroupDelay(location_ns, width_ns, groupDelay_ns);
    return 0;
}
