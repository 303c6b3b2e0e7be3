#include "OfdrCalculation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

OfdrCalculation::OfdrCalculation() = default;

OfdrCalculation::~OfdrCalculation()
{
    freeMemory();
    releaseGaussianFilter();
    releaseSpectral();
}

bool OfdrCalculation::processingRange(int& start, int& len) const
{
    start = std::min(std::max(m_acquisition.procStartIndex, 0), std::max(m_spSize, 0));
    const int avail = m_spSize - start;
    len = std::min(avail, m_acquisition.numPtsToProcess);
    if (m_acquisition.numPtsToProcess < 0 || len <= 0) {
        len = 0;
        return false;
    }
    return true;
}

void OfdrCalculation::reserveExactly(QVector<float>& v, int count)
{
    const float* before = v.constData();
    v.reserve(count);
    if (v.constData() != before)
        ippsAdviseHugePages(v.constData(), size_t(v.capacity()) * sizeof(float));
}

std::unique_ptr<OfdrCalculation::Buffers> OfdrCalculation::prepareBuffers(int points,
                                                                          std::atomic<bool> const* stop)
{
    auto b = std::make_unique<Buffers>();
    if (points <= 0)
        return b;
    const int64_t channel = int64_t(points) + 1;
    b->points = points;
    b->sWindowed = make_unique_ipp<Ipp32fc>(channel);
    b->pWindowed = make_unique_ipp<Ipp32fc>(channel);
    b->sUnwindowed = make_unique_ipp<Ipp32fc>(channel);
    b->pUnwindowed = make_unique_ipp<Ipp32fc>(channel);
    b->linearAmplitude = make_unique_ipp<Ipp32f>(points);
    b->filteredAmplitude = make_unique_ipp<Ipp32f>(points);
    b->returnLoss = make_unique_ipp<Ipp32f>(points);
    b->ilReturnLoss = make_unique_ipp<Ipp32f>(points);
    b->smoothedReturnLoss = make_unique_ipp<Ipp32f>(points);
    b->insertionLoss = make_unique_ipp<Ipp32f>(points);
    // One write a page faults it in (a huge page where the advice took).
    const auto touch = [](void* p, size_t bytes) {
        volatile char* c = static_cast<char*>(p);
        for (size_t i = 0; i < bytes; i += 4096)
            c[i] = 0;
    };
    const auto stopped = [stop] { return stop && stop->load(); };
    const size_t channelBytes = size_t(channel) * sizeof(Ipp32fc);
    for (Ipp32fc* c : {b->sUnwindowed.get(), b->pUnwindowed.get()}) {
        if (stopped())
            return nullptr;
        touch(c, channelBytes);
    }
    for (Ipp32f* r : {b->linearAmplitude.get(), b->filteredAmplitude.get(), b->returnLoss.get(),
                      b->ilReturnLoss.get(), b->smoothedReturnLoss.get(), b->insertionLoss.get()}) {
        if (stopped())
            return nullptr;
        touch(r, size_t(points) * sizeof(Ipp32f));
    }
    return b;
}

bool OfdrCalculation::adoptBuffers(Buffers& b)
{
    if (m_hasData || b.points <= m_allocatedPoints || !b.sUnwindowed)
        return false;
    freeMemory();
    m_sWindowed = std::move(b.sWindowed);
    m_pWindowed = std::move(b.pWindowed);
    m_sUnwindowed = std::move(b.sUnwindowed);
    m_pUnwindowed = std::move(b.pUnwindowed);
    m_linearAmplitude = std::move(b.linearAmplitude);
    m_filteredAmplitude = std::move(b.filteredAmplitude);
    m_returnLoss = std::move(b.returnLoss);
    m_ilReturnLoss = std::move(b.ilReturnLoss);
    m_smoothedReturnLoss = std::move(b.smoothedReturnLoss);
    m_insertionLoss = std::move(b.insertionLoss);
    m_allocatedPoints = b.points;
    m_resultPoints = b.points;
    b.points = 0;
    return true;
}

void OfdrCalculation::allocateMemory()
{
    const int n = m_allocatedPoints;
    // The channels hold one spare point, where window removal puts the
    // Nyquist point of its transforms: it then works on them directly.
    m_sWindowed = make_unique_ipp<Ipp32fc>(int64_t(n) + 1);
    m_pWindowed = make_unique_ipp<Ipp32fc>(int64_t(n) + 1);
    m_sUnwindowed = make_unique_ipp<Ipp32fc>(int64_t(n) + 1);
    m_pUnwindowed = make_unique_ipp<Ipp32fc>(int64_t(n) + 1);
    m_linearAmplitude = make_unique_ipp<Ipp32f>(n);
    m_filteredAmplitude = make_unique_ipp<Ipp32f>(n);
    m_returnLoss = make_unique_ipp<Ipp32f>(n);
    m_ilReturnLoss = make_unique_ipp<Ipp32f>(n);
    m_smoothedReturnLoss = make_unique_ipp<Ipp32f>(n);
    m_insertionLoss = make_unique_ipp<Ipp32f>(n);
    m_resultPoints = n;
    m_windowedValid = false;
    m_unwindowedValid = false;
}

void OfdrCalculation::freeMemory()
{
    m_sWindowed.reset();
    m_pWindowed.reset();
    m_sUnwindowed.reset();
    m_pUnwindowed.reset();
    m_linearAmplitude.reset();
    m_filteredAmplitude.reset();
    m_returnLoss.reset();
    m_ilReturnLoss.reset();
    m_smoothedReturnLoss.reset();
    m_insertionLoss.reset();
    m_resultPoints = 0;
    m_windowedValid = false;
    m_unwindowedValid = false;
    releaseWindowRemoval();
}

void OfdrCalculation::releaseWindowRemoval()
{
    m_windowFft.reset();
    m_windowTable.reset();
    m_windowReal.reset();
    m_windowComplex.reset();
    m_windowLength = 0;
    m_windowA0 = -1.0;
    m_windowCorrection = -1.0;
}

void OfdrCalculation::releaseGaussianFilter()
{
    m_gaussTaps.reset();
    m_gaussSpec.reset();
    m_gaussWork.reset();
    m_gaussDelayLine.reset();
    m_gaussTapCount = 0;
    m_gaussSpecSize = 0;
    m_gaussWorkSize = 0;
}

void OfdrCalculation::releaseSpectral()
{
    m_spectralViewS = nullptr;
    m_spectralViewP = nullptr;
    m_spectralFftS.reset();
    m_spectralFftP.reset();
    m_spectralS.reset();
    m_spectralP.reset();
    m_spectralPowerS.reset();
    m_spectralPowerTotal.reset();
    m_spectralFftSize = 0;
}

void OfdrCalculation::setSPData(int n, QVector<float> const& s, QVector<float> const& p)
{
    // A short vector would be read past its end: refuse the whole frame.
    const int64_t need = 2 * int64_t(n);
    if (n <= 0 || s.size() < need || p.size() < need)
        return;

    if (n > m_allocatedPoints) {
        freeMemory();
        m_allocatedPoints = n;
        allocateMemory();
    }
    m_spSize = n;
    m_acquisition.numPtsToProcess = n;

    Ipp32fc* sDst = m_acquisition.hammingWindowApplied ? m_sWindowed.get() : m_sUnwindowed.get();
    Ipp32fc* pDst = m_acquisition.hammingWindowApplied ? m_pWindowed.get() : m_pUnwindowed.get();
    std::memcpy(static_cast<void*>(sDst), s.constData(), size_t(n) * sizeof(Ipp32fc));
    std::memcpy(static_cast<void*>(pDst), p.constData(), size_t(n) * sizeof(Ipp32fc));

    m_windowedValid = m_acquisition.hammingWindowApplied;
    m_unwindowedValid = !m_acquisition.hammingWindowApplied;
    m_hasData = true;
    ++m_spDataGeneration;
}

void OfdrCalculation::copyStoredChannelsTo(OfdrCalculation& target) const
{
    // The stored pair (the one the file holds), or the other one when only
    // that is valid.
    const bool windowed = m_windowedValid && (m_acquisition.hammingWindowApplied || !m_unwindowedValid);
    const bool unwindowed = !windowed && m_unwindowedValid;
    Ipp32fc const* s = windowed ? m_sWindowed.get() : m_sUnwindowed.get();
    Ipp32fc const* p = windowed ? m_pWindowed.get() : m_pUnwindowed.get();
    const int n = (windowed || unwindowed) && s && p ? m_spSize : 0;
    if (n > 0) {
        // Both pairs exist so that the copy can remove the window for its
        // spectral data. No result buffers: the copy's m_allocatedPoints
        // stays 0, so a new measurement allocates the full set.
        // Each channel has the spare point that window removal writes.
        const int64_t points = int64_t(n) + 1;
        target.m_sWindowed = make_unique_ipp<Ipp32fc>(points);
        target.m_pWindowed = make_unique_ipp<Ipp32fc>(points);
        target.m_sUnwindowed = make_unique_ipp<Ipp32fc>(points);
        target.m_pUnwindowed = make_unique_ipp<Ipp32fc>(points);
        Ipp32fc* cs = windowed ? target.m_sWindowed.get() : target.m_sUnwindowed.get();
        Ipp32fc* cp = windowed ? target.m_pWindowed.get() : target.m_pUnwindowed.get();
        ippsCopy_32fc(s, cs, n);
        ippsCopy_32fc(p, cp, n);
        target.m_windowedValid = windowed;
        target.m_unwindowedValid = unwindowed;
    }
    target.m_hasData = m_hasData && n > 0;
    target.m_spSize = n;
    target.m_spDataGeneration = 1;
    target.m_amplitudeFromUnwindowed = m_amplitudeFromUnwindowed;
}

void OfdrCalculation::swapResultBuffers(OfdrCalculation& other)
{
    if (&other == this || !m_linearAmplitude || !other.m_linearAmplitude)
        return;
    if (m_resultPoints < other.m_allocatedPoints || other.m_resultPoints < m_allocatedPoints)
        return;
    if (m_acquisition.procStartIndex > 0 || other.m_acquisition.procStartIndex > 0)
        return;
    std::swap(m_linearAmplitude, other.m_linearAmplitude);
    std::swap(m_filteredAmplitude, other.m_filteredAmplitude);
    std::swap(m_returnLoss, other.m_returnLoss);
    std::swap(m_ilReturnLoss, other.m_ilReturnLoss);
    std::swap(m_smoothedReturnLoss, other.m_smoothedReturnLoss);
    std::swap(m_insertionLoss, other.m_insertionLoss);
    std::swap(m_resultPoints, other.m_resultPoints);
}

void OfdrCalculation::calculateXinc_ns()
{
    // Also reached by group-index changes and copies: a scan range that gives
    // no usable step keeps the axis as it is.
    const double scan = m_acquisition.scanRange_GHz;
    if (!(std::isfinite(scan) && scan > 0.0))
        return;
    m_acquisition.xInc_ns = std::round(1.0 / scan * 1e8) / 1e8;
    adjustForNew_xInc();
}

void OfdrCalculation::adjustForNew_xInc()
{
    m_acquisition.xStart_ns = -(m_acquisition.beforeFrontPanel_pts * m_acquisition.xInc_ns);
}

void OfdrCalculation::ensureUnwindowed()
{
    if (m_unwindowedValid || !m_windowedValid)
        return;
    if (!m_sWindowed || !m_pWindowed || !m_sUnwindowed || !m_pUnwindowed || m_spSize <= 0)
        return;
    removeHammingWindow(m_sWindowed.get(), m_pWindowed.get(), m_sUnwindowed.get(), m_pUnwindowed.get());
    m_unwindowedValid = true;
}

void OfdrCalculation::ensureWindowed()
{
    if (m_windowedValid || !m_unwindowedValid)
        return;
    if (!m_sWindowed || !m_pWindowed || !m_sUnwindowed || !m_pUnwindowed || m_spSize <= 0)
        return;
    ippsCopy_32fc(m_sUnwindowed.get(), m_sWindowed.get(), m_spSize);
    ippsCopy_32fc(m_pUnwindowed.get(), m_pWindowed.get(), m_spSize);
    m_windowedValid = true;
}

void OfdrCalculation::removeHammingWindow(Ipp32fc const* sIn, Ipp32fc const* pIn, Ipp32fc* sOut,
                                          Ipp32fc* pOut)
{
    const int n = m_spSize;
    if (n <= 0 || !sIn || !pIn || !sOut || !pOut)
        return;
    const int N = 2 * n; // n comes from a vector of 2n floats, so this fits
    const double a0 = m_acquisition.hammingA0;
    const double corr = m_acquisition.hammingCorrection;

    // The window is symmetric: the table holds its first half, entry i
    // standing for i and N - 1 - i.
    const int half = (N + 1) / 2;
    bool rebuildTable = a0 != m_windowA0 || corr != m_windowCorrection;
    if (N != m_windowLength || !m_windowFft) {
        releaseWindowRemoval();
        m_windowTable = make_unique_ipp<Ipp32f>(half);
        m_windowReal = make_unique_ipp<Ipp32f>(N);
        ippsZero_32f(m_windowTable.get(), half);
        ippsZero_32f(m_windowReal.get(), N);
        m_windowFft = mathlib::intel_fft::create(mathlib::intel_fft::Domain::Real, N);
        if (!m_windowFft)
            throw std::bad_alloc();
        m_windowLength = N;
        rebuildTable = true;
    }

    if (rebuildTable) {
        // corr / w(i) with w(i) = a0 - (1 - a0) cos(2 pi i / (N - 1)).
        float* table = m_windowTable.get();
        const double twoPi = 6.283185307179586476925286766559;
        const double denom = double(N - 1);
        for (int i = 0; i < half; ++i) {
            const double d = a0 - (1.0 - a0) * std::cos(twoPi * i / denom);
            table[i] = d > 1e-30 ? static_cast<float>(corr / d) : 0.0f;
        }
        m_windowA0 = a0;
        m_windowCorrection = corr;
    }

    // The channels do not carry the Nyquist point: it is taken as 0. The
    // spectrum goes through the work buffer, where the backward transform
    // may overwrite it (faster than one that keeps its input), scaled there
    // by the forward transform's 1 / N on the way: the transforms are
    // linear, so that is the same up to rounding (exactly so for a power of
    // two) and saves a sweep. One of the object's own channels has room for
    // point n of the forward transform, and is then the work buffer of its
    // own spectrum too; any other array gets the n points through a work
    // buffer of the cache, made only then.
    auto ownChannel = [this](Ipp32fc const* a) {
        for (Ipp32fc* b : {m_sWindowed.get(), m_pWindowed.get(), m_sUnwindowed.get(), m_pUnwindowed.get()})
            if (a == b)
                return true;
        return false;
    };
    const float scale = static_cast<float>(1.0 / N);
    float* record = m_windowReal.get();
    Ipp32fc const* in[2] = {sIn, pIn};
    Ipp32fc* out[2] = {sOut, pOut};
    for (int c = 0; c < 2; ++c) {
        const bool inPlace = ownChannel(out[c]);
        if (!inPlace && !m_windowComplex) {
            m_windowComplex = make_unique_ipp<Ipp32fc>(n + 1);
            ippsZero_32fc(m_windowComplex.get(), n + 1);
        }
        Ipp32fc* spectrum = inPlace ? out[c] : m_windowComplex.get();
        ippsMulC_32f(reinterpret_cast<Ipp32f const*>(in[c]), scale, reinterpret_cast<Ipp32f*>(spectrum), N);
        spectrum[n] = Ipp32fc{0.0f, 0.0f};
        m_windowFft->backwardOverwrite(spectrum, record);
        ippsMul_32f_I(m_windowTable.get(), record, half);
        float const* table = m_windowTable.get();
        float* mirrored = record + half;
        for (int i = 0, m = N - half; i < m; ++i)
            mirrored[i] *= table[m - 1 - i];
        if (inPlace) {
            m_windowFft->forwardUnscaled(record, out[c]);
        } else {
            m_windowFft->forwardUnscaled(record, spectrum);
            ippsCopy_32fc(spectrum, out[c], n);
        }
    }
}
