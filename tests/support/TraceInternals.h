#pragma once
// The state of a trace that its interface hides, for tests that arrange or
// inspect it. Make a TraceInternals and use its members directly, or reach a
// member of any trace (a detached copy too) through
// TraceInternals::of(trace, &TraceInternals::m_acquisition). Header only: a test
// that includes it links zefprocessing.

#include "UiOfdrMeasurement.h"

namespace zeftest {

class TraceInternals : public UiOfdrMeasurement {
public:
    // Channels.
    using OfdrCalculation::m_amplitudeFromUnwindowed;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_sUnwindowed;
    using OfdrCalculation::m_sWindowed;
    using OfdrCalculation::m_unitConversion;

    // Records: acquisition parameters (the axis in double precision, the
    // sweep direction), results and the system description.
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_results;
    using UiOfdrMeasurement::m_system;

    // Member m of trace t, which need not be a TraceInternals.
    template <typename M, typename C> static M const& of(UiOfdrMeasurement const& t, M C::*m) { return t.*m; }
    template <typename M, typename C> static M& of(UiOfdrMeasurement& t, M C::*m) { return t.*m; }
};

} // namespace zeftest
