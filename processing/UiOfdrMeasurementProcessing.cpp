// The processing pass of a trace over its own options, widths, unit and
// spectral cursor.

#include "UiOfdrMeasurement.h"

#include <cmath>

// Snaps a width in display units to a whole number of samples when it lies within the rounding of
// one. With a step of 0.1 and a rounding of 0.03, 0.32 becomes 0.3, while 0.35 is 0.05 from the
// nearest multiple and comes back unchanged.
double UiOfdrMeasurement::countedWidth(double width, double rounding) const
{
    // One sample in the display unit. A rounding of half a sample or more
    // cannot tell samples apart and rounds to the nearest.
    const double step =
        m_acquisition.xInc_ns * m_unitConversion.unitConversion(StringCodes::Unit_ns, m_settings.displayUnit);
    // The negated comparisons also catch NaN, and a zero step must not reach the division below.
    if (!(rounding > 0.0) || !(step > 0.0) || !std::isfinite(width))
        return width;
    const double samples = std::nearbyint(width / step);
    // A width that rounds to zero samples stays as given instead of collapsing to 0: with a step
    // of 0.1, 0.04 is returned as 0.04.
    if (samples >= 1.0 && std::abs(width - samples * step) <= rounding)
        return samples * step;
    return width;
}

void UiOfdrMeasurement::computeAmplitude()
{
    if (!m_hasData) {
        m_results.amplitude.clear();
        m_results.amplitudeTail.clear();
        return;
    }
    // A detached copy holds no result buffers: its results stay as taken.
    if (!m_linearAmplitude || !m_filteredAmplitude)
        return;
    syncUnitConversion();
    prepareResult(m_results.amplitude, m_results.amplitudeTail);
    computeAmplitudeVector(m_traceOptions, m_results.amplitude);
}

void UiOfdrMeasurement::computeRLandIL()
{
    if (!m_hasData) {
        m_results.rl.clear();
        m_results.il.clear();
        m_results.rlTail.clear();
        m_results.ilTail.clear();
        return;
    }
    // Missing buffers leave the earlier results in place, whereas missing data empties them above.
    if (!m_linearAmplitude || !m_returnLoss || !m_ilReturnLoss || !m_smoothedReturnLoss || !m_insertionLoss)
        return;
    // Must precede countedWidth, which derives the sample step from m_unitConversion; a stale
    // factor would snap the widths to the wrong grid.
    syncUnitConversion();
    prepareResult(m_results.rl, m_results.rlTail);
    prepareResult(m_results.il, m_results.ilTail);
    computeRLandILVectors(
        m_traceOptions, m_settings.displayUnit, countedWidth(m_settings.rlWidth, m_settings.rlWidthRounding),
        countedWidth(m_settings.ilWidth, m_settings.ilWidthRounding), m_results.rl, m_results.il);
}

void UiOfdrMeasurement::findEvents()
{
    if (!m_hasData) {
        m_results.eventLocations.clear();
        m_results.eventTypes.clear();
        return;
    }
    if (!m_returnLoss || !m_smoothedReturnLoss || !m_insertionLoss || !m_linearAmplitude)
        return;
    syncUnitConversion();
    findEventsWithOptions(m_traceOptions, countedWidth(m_settings.rlWidth, m_settings.rlWidthRounding),
                          m_settings.displayUnit);
}

int UiOfdrMeasurement::getSpectralData(QVector<float>& power_dB, QVector<float>& wavelength_nm)
{
    // The width argument below already depends on the conversion, so the sync comes before the
    // call. The cursor location is passed as stored, without snapping.
    syncUnitConversion();
    return spectralDataAtCursor(
        m_traceOptions, m_settings.spectralCursorLocation,
        countedWidth(m_settings.spectralCursorWidth, m_settings.spectralCursorWidthRounding),
        m_settings.displayUnit, power_dB, wavelength_nm);
}

int UiOfdrMeasurement::getSpectralGroupDelay(QVector<float>& groupDelay_ns, QVector<float>& wavelength_nm)
{
    // Uses the same location and snapped width as getSpectralData, so with unchanged settings both
    // curves describe the same selection.
    syncUnitConversion();
    return spectralGroupDelayAtCursor(
        m_traceOptions, m_settings.spectralCursorLocation,
        countedWidth(m_settings.spectralCursorWidth, m_settings.spectralCursorWidthRounding),
        m_settings.displayUnit, groupDelay_ns, wavelength_nm);
}
