#pragma once
// Processing state of one trace: the two complex polarisation channels (each
// the non-negative-frequency half of the spectrum of a real record of 2n
// samples), the acquisition parameters, the delay axis, the result buffers
// and the caches of the transforms and filters. Base of UiOfdrMeasurement.

#include "GainSettings.h"
#include "UnitConversion.h"
#include "VectorKernels.h"
#include "intel_fft.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>

class TraceOptions;

class OfdrCalculation {
public:
    OfdrCalculation();
    virtual ~OfdrCalculation();
    OfdrCalculation(OfdrCalculation const&) = delete;
    OfdrCalculation& operator=(OfdrCalculation const&) = delete;

    // Stores n complex points per channel from interleaved (re, im) vectors,
    // into the windowed pair when hammingWindowApplied is set, else into
    // the unwindowed pair: set the parameters first. n <= 0, or a vector
    // holding fewer than 2n values, changes nothing.
    void setSPData(int n, QVector<float> const& s, QVector<float> const& p);

    // The result buffers hold nothing between passes: traces processed one
    // after the other on one thread may swap them, so that the one set a
    // pass has touched travels to the next trace instead of each trace
    // keeping one. Only where both sets fit both traces and neither trace
    // processes from a start beyond 0 (the amplitude then takes the points
    // before its start as the buffer holds them).
    void swapResultBuffers(OfdrCalculation& other);

    // Delay step from the scan range, rounded to 1e-8 ns, then the start.
    // A scan range that is not positive and finite leaves both unchanged.
    void calculateXinc_ns();
    // The front panel sits at delay 0.
    void adjustForNew_xInc();

    // Make the other channel pair valid on demand.
    void ensureUnwindowed();
    void ensureWindowed();

    // Divides the instrument's Hamming window (a0 = hammingA0, rescaled by
    // hammingCorrection) out of the m_spSize points of each channel.
    void removeHammingWindow(Ipp32fc const* sIn, Ipp32fc const* pIn, Ipp32fc* sOut, Ipp32fc* pOut);

    // Amplitude, gain correction and Gaussian smoothing.
    void computeLinearAmplitude();
    float calculateGainCorrection(bool transmission);
    void correctLinearAmpForDCOffset(float* amplitude);
    // The two steps above in one sweep, the same bits.
    void computeCorrectedLinearAmplitude();
    void applyGaussianFilter(float* in, float* out, bool enable, double width_ns);

    // Return loss and insertion loss.
    void computeRL(int width_pts, float* out, bool smooth);
    void computeRLandIL(double rlWidth_ns, double ilWidth_ns);

    // The trace object's processing steps over its options and widths:
    // the dB amplitude from the filter delay on, and the RL vector (sample
    // indices) and IL vector (from the processing start) with the widths in
    // the display unit.
    void computeAmplitudeVector(TraceOptions const& options, QVector<float>& amplitude);
    void computeRLandILVectors(TraceOptions const& options, StringCodes::E_STRING displayUnit, double rlWidth,
                               double ilWidth, QVector<float>& rl, QVector<float>& il);

    // Gaussian filter: taps for a width (a power of two, at least 8, doubled
    // on a transmission trace; 0 beyond ippsFIRMaxTapsLen, which is not
    // filtered) and the taps themselves.
    static int gaussianTapCount(double width_ns, double xInc_ns, bool transmission);
    static void gaussianTaps(int tapCount, float* taps);

    // Events over the display range.
    void findEvents(double rlThreshold, double ilThreshold, double minLocation_ns, double maxLocation_ns,
                    double width_ns);

    // Spectrum and group delay around a delay position.
    void getSpectralData(double position_ns, double width_ns, QVector<float>& power_dB,
                         QVector<float>& wavelength_nm);
    void applyPeakAwareSpectralShift(int windowStart);
    void computeGroupDelay(double position_ns, double width_ns, QVector<float>& groupDelay_ns);

    // What the trace object's event search and spectral queries do with its
    // options, its widths in display units and its spectral cursor. The
    // queries return -5 while no channel data was ever stored, else 0.
    void findEventsWithOptions(TraceOptions const& options, double rlWidth,
                               StringCodes::E_STRING displayUnit);
    int spectralDataAtCursor(TraceOptions const& options, double location_ns, double width,
                             StringCodes::E_STRING displayUnit, QVector<float>& power_dB,
                             QVector<float>& wavelength_nm);
    int spectralGroupDelayAtCursor(TraceOptions const& options, double location_ns, double width,
                                   StringCodes::E_STRING displayUnit, QVector<float>& groupDelay_ns,
                                   QVector<float>& wavelength_nm);

    // Capacity for exactly count values (a growing resize would round a
    // large vector up to twice its size); a fresh block gets huge pages
    // before its first touch.
    static void reserveExactly(QVector<float>& v, int count);

    // A trace's per-point buffers for frames of up to points points, made
    // apart from any trace (on another thread, their pages touched but for
    // the windowed pair, which only a frame with the instrument's window
    // writes first): a trace that never held data takes them for its first
    // frame instead of making its own then.
    struct Buffers {
        int points = 0;
        ipp_unique_ptr<Ipp32fc> sWindowed, pWindowed, sUnwindowed, pUnwindowed;
        ipp_unique_ptr<Ipp32f> linearAmplitude, filteredAmplitude, returnLoss, ilReturnLoss,
            smoothedReturnLoss, insertionLoss;
    };
    // None when stop was set before the last page was touched.
    static std::unique_ptr<Buffers> prepareBuffers(int points, std::atomic<bool> const* stop = nullptr);
    // Takes buffers when this trace never held data and has less room;
    // whether it took them (else they stay with the caller).
    bool adoptBuffers(Buffers& buffers);

protected:
    // The processing range [start, start + len) clipped to [0, m_spSize);
    // false when it is empty or numPtsToProcess is negative.
    bool processingRange(int& start, int& len) const;

    // Width in points for the return-loss and insertion-loss integrations,
    // clamped to [2, numPtsToProcess] with a warning naming the label.
    int clampWidth_pts(char const* label, double width_ns) const;
    // The processing range and the channel pair the amplitude comes from,
    // made valid; false when the range is empty or a buffer is missing.
    bool amplitudeInputs(int& start, int& len, Ipp32fc const*& s, Ipp32fc const*& p);
    // The linear amplitude step by step, or with its gain scaling in one
    // sweep on the pool.
    void linearAmplitude(bool corrected);
    // The factors the linear amplitude is multiplied by, in order (one on a
    // reflection trace, two on a transmission trace, whose second it stores
    // as transmissionCorrection); returns their count.
    int linearScales(float scales[2]);
    // The insertion-loss half of computeRLandIL (runs on the thread pool).
    void computeInsertionLoss(double rlWidth_ns, double ilWidth_ns);

    // The stored channel pair (or the other one when only that is valid)
    // into a new object that never held data, with both pairs allocated and
    // no result buffer; its data generation restarts.
    void copyStoredChannelsTo(OfdrCalculation& target) const;

    // Every per-point buffer with capacity m_allocatedPoints; clears both
    // valid flags.
    void allocateMemory();
    // Releases the per-point buffers and the window-removal cache.
    void freeMemory();
    void releaseWindowRemoval();
    // Releases the Gaussian-filter cache and zeroes its tap count.
    void releaseGaussianFilter();
    // Releases the spectral buffers and descriptors and zeroes their length.
    void releaseSpectral();

    // Sample buffers and flags.
    bool m_hasData = false;
    UnitConversion m_unitConversion;
    ipp_unique_ptr<Ipp32fc> m_sWindowed;
    ipp_unique_ptr<Ipp32fc> m_pWindowed;
    ipp_unique_ptr<Ipp32fc> m_sUnwindowed;
    ipp_unique_ptr<Ipp32fc> m_pUnwindowed;
    bool m_windowedValid = false;
    bool m_unwindowedValid = false;
    int m_spSize = 0;
    int m_allocatedPoints = 0;
    bool m_amplitudeFromUnwindowed = false;
    // Bumped whenever the channel data change; derived caches compare it.
    uint64_t m_spDataGeneration = 0;

    // Window-removal cache: table and real buffer of N floats, complex
    // buffer of n + 1 points (only for output into arrays other than the
    // channels), real descriptor of length N.
    int m_windowLength = 0;
    double m_windowA0 = -1.0;
    double m_windowCorrection = -1.0;
    ipp_unique_ptr<Ipp32f> m_windowTable;
    ipp_unique_ptr<Ipp32f> m_windowReal;
    ipp_unique_ptr<Ipp32fc> m_windowComplex;
    std::unique_ptr<mathlib::intel_fft> m_windowFft;

    // Gaussian-filter cache: taps, FIR spec and work buffers, delay line of
    // taps - 1 floats, the tap count and the two sizes the kernel reported.
    ipp_unique_ptr<Ipp32f> m_gaussTaps;
    ipp_unique_ptr<Ipp8u> m_gaussSpec;
    ipp_unique_ptr<Ipp8u> m_gaussWork;
    ipp_unique_ptr<Ipp32f> m_gaussDelayLine;
    int m_gaussTapCount = 0;
    int m_gaussSpecSize = 0;
    int m_gaussWorkSize = 0;

    // Result buffers of m_resultPoints floats each (m_allocatedPoints unless
    // swapped with another trace's).
    int m_resultPoints = 0;
    ipp_unique_ptr<Ipp32f> m_linearAmplitude;
    ipp_unique_ptr<Ipp32f> m_filteredAmplitude;
    ipp_unique_ptr<Ipp32f> m_returnLoss;
    ipp_unique_ptr<Ipp32f> m_ilReturnLoss;
    ipp_unique_ptr<Ipp32f> m_smoothedReturnLoss;
    ipp_unique_ptr<Ipp32f> m_insertionLoss;

    // Spectral cache: transforms of the S and P windows, the S power and the
    // total power, L points each, two complex descriptors of length L, and
    // the views the peak-aware shift works on.
    int m_spectralFftSize = 0;
    ipp_unique_ptr<Ipp32fc> m_spectralS;
    ipp_unique_ptr<Ipp32fc> m_spectralP;
    ipp_unique_ptr<Ipp32f> m_spectralPowerS;
    ipp_unique_ptr<Ipp32f> m_spectralPowerTotal;
    std::unique_ptr<mathlib::intel_fft> m_spectralFftS;
    std::unique_ptr<mathlib::intel_fft> m_spectralFftP;
    Ipp32fc* m_spectralViewS = nullptr;
    Ipp32fc* m_spectralViewP = nullptr;
    // Aligned copy of a channel window: the transform of an unaligned start
    // is much slower.
    ipp_unique_ptr<Ipp32fc> m_spectralStaging;
    // Which window of which data the transforms hold (valid only while the
    // flag is set).
    bool m_spectralKeyValid = false;
    int m_spectralKeyStart = 0;
    uint64_t m_spectralKeyGeneration = 0;

    // The spectral window (length and start) for a requested length; false
    // when no window can be cut. It always lies inside the channel data.
    bool spectralWindow(double position_ns, double width_ns, int requested, int& start, int& length) const;
    // Transforms both channels' window (rebuilding the cache for a new
    // length), applies the peak-aware shift and records the window.
    bool transformSpectralWindow(int start, int length);
    // The transforms of that window, reused when they are already held.
    bool ensureSpectralTransforms(int start, int length);

protected:
    // Acquisition parameters, named after the ITYPE_OfdrData fields.
    struct Acquisition {
        QString lastMeasurementTimeStamp;
        int acquisitionType = 0; // 1 = transmission
        float focusLength_ns = 0.0f;
        float internalScatterCorrectionFactor = 1.0f;
        float linearTransmissionCorrectionFactor = 1.0f;
        float transmissionCorrection = 1.0f;
        float transmissionCorrectionReflIL = 1.0f;
        float transmissionCorrectionTransIL = 1.0f;
        float groupIndex = 1.4682f;
        int frontPanelIndex = 0;
        double xStart_ns = 0.0;
        double xInc_ns = 1.0;
        float scanRange_GHz = 5000.0f;
        float centerFrequency_GHz = 193828.0f;
        int displayStartIndex = 0;
        int displayEndIndex = 0;
        int beforeFrontPanel_pts = 0;
        int procStartIndex = 0;
        int numPtsToProcess = 0;
        GainSettings gain;
        GainSettings gainUsedForScatterCorrection;
        GainSettings gainUsedForTransmissionCorrection;
        bool hammingWindowApplied = false;
        double hammingA0 = 0.54;
        double hammingCorrection = 0.54;
        bool upScan = true;
    };

    // What the last pass computed, as the read-out and the file forms take it.
    struct Results {
        uint64_t rlSampleCount = 0;
        int filterDelay = 0;
        // Events: location in ns and type (0 reflective, 1 loss).
        QVector<float> eventLocations;
        QVector<int> eventTypes;
        // In dB: the amplitude from sample filterDelay on, RL at sample
        // indices, IL from the processing start.
        QVector<float> amplitude;
        QVector<float> rl;
        QVector<float> il;
        // The values past the display range while the read-out shares the
        // part before it: each result is its vector followed by its tail.
        QVector<float> amplitudeTail;
        QVector<float> rlTail;
        QVector<float> ilTail;
        // The read-out warned of a display range beyond the processed range.
        bool displayRangeWarned = false;
    };

    Acquisition m_acquisition;
    Results m_results;
};
