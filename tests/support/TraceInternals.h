#pragma once
// The state of a trace that its interface hides, for tests that arrange or
// inspect it. Make a TraceInternals and use its members directly, or reach a
// member of any trace (a detached copy too) through
// TraceInternals::of(trace, &TraceInternals::m_spSize). Header only: a test
// that includes it links zefprocessing.

#include "UiOfdrMeasurement.h"

namespace zeftest {

class TraceInternals : public UiOfdrMeasurement {
public:
    // Channels and results.
    using OfdrCalculation::m_amplitudeFromUnwindowed;
    using OfdrCalculation::m_eventLocations;
    using OfdrCalculation::m_eventTypes;
    using OfdrCalculation::m_filterDelay;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_pUnwindowed;
    using OfdrCalculation::m_pWindowed;
    using OfdrCalculation::m_rlSampleCount;
    using OfdrCalculation::m_spSize;
    using OfdrCalculation::m_sUnwindowed;
    using OfdrCalculation::m_sWindowed;
    using OfdrCalculation::m_unitConversion;
    using OfdrCalculation::m_unwindowedValid;
    using OfdrCalculation::m_upScan;
    using OfdrCalculation::m_windowedValid;
    using UiOfdrMeasurement::m_amplitude;
    using UiOfdrMeasurement::m_displayRangeWarned;
    using UiOfdrMeasurement::m_il;
    using UiOfdrMeasurement::m_rl;

    // Acquisition parameters.
    using OfdrCalculation::m_acquisitionType;
    using OfdrCalculation::m_beforeFrontPanel_pts;
    using OfdrCalculation::m_centerFrequency_GHz;
    using OfdrCalculation::m_displayEndIndex;
    using OfdrCalculation::m_displayStartIndex;
    using OfdrCalculation::m_focusLength_ns;
    using OfdrCalculation::m_frontPanelIndex;
    using OfdrCalculation::m_gain;
    using OfdrCalculation::m_gainUsedForScatterCorrection;
    using OfdrCalculation::m_gainUsedForTransmissionCorrection;
    using OfdrCalculation::m_groupIndex;
    using OfdrCalculation::m_hammingA0;
    using OfdrCalculation::m_hammingCorrection;
    using OfdrCalculation::m_hammingWindowApplied;
    using OfdrCalculation::m_internalScatterCorrectionFactor;
    using OfdrCalculation::m_lastMeasurementTimeStamp;
    using OfdrCalculation::m_linearTransmissionCorrectionFactor;
    using OfdrCalculation::m_numPtsToProcess;
    using OfdrCalculation::m_procStartIndex;
    using OfdrCalculation::m_scanRange_GHz;
    using OfdrCalculation::m_transmissionCorrection;
    using OfdrCalculation::m_transmissionCorrectionReflIL;
    using OfdrCalculation::m_transmissionCorrectionTransIL;
    using OfdrCalculation::m_xInc_ns;
    using OfdrCalculation::m_xStart_ns;

    // The trace's own description and options.
    using UiOfdrMeasurement::m_controllerName;
    using UiOfdrMeasurement::m_defaultConfigName;
    using UiOfdrMeasurement::m_ecaVersion;
    using UiOfdrMeasurement::m_filterWidths;
    using UiOfdrMeasurement::m_fpgaVersion;
    using UiOfdrMeasurement::m_laserMonitorDelay_ns;
    using UiOfdrMeasurement::m_measurementLengths;
    using UiOfdrMeasurement::m_serialNumber;
    using UiOfdrMeasurement::m_softwareVersion;
    using UiOfdrMeasurement::m_systemType;
    using UiOfdrMeasurement::m_timeStamp;
    using UiOfdrMeasurement::m_traceOptions;

    // Member m of trace t, which need not be a TraceInternals.
    template <typename M, typename C> static M const& of(UiOfdrMeasurement const& t, M C::*m) { return t.*m; }
    template <typename M, typename C> static M& of(UiOfdrMeasurement& t, M C::*m) { return t.*m; }
};

} // namespace zeftest
