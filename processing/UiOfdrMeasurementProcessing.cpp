// The processing pass of a trace over its own options, widths, unit and
// spectral cursor.

#include "UiOfdrMeasurement.h"

void UiOfdrMeasurement::computeAmplitude()
{
    if (!m_hasData) {
        m_amplitude.clear();
        return;
    }
    // A detached copy holds no result buffers: its results stay as taken.
    if (!m_linearAmplitude || !m_filteredAmplitude)
        return;
    syncUnitConversion();
    computeAmplitudeVector(m_traceOptions, m_amplitude);
}

void UiOfdrMeasurement::computeRLandIL()
{
    if (!m_hasData) {
        m_rl.clear();
        m_il.clear();
        return;
    }
    if (!m_linearAmplitude || !m_returnLoss || !m_ilReturnLoss || !m_smoothedReturnLoss || !m_insertionLoss)
        return;
    syncUnitConversion();
    computeRLandILVectors(m_traceOptions, m_displayUnit, m_rlWidth, m_ilWidth, m_rl, m_il);
}

void UiOfdrMeasurement::findEvents()
{
    if (!m_hasData) {
        m_eventLocations.clear();
        m_eventTypes.clear();
        return;
    }
    if (!m_returnLoss || !m_smoothedReturnLoss || !m_insertionLoss || !m_linearAmplitude)
        return;
    syncUnitConversion();
    findEventsWithOptions(m_traceOptions, m_rlWidth, m_displayUnit);
}

int UiOfdrMeasurement::getSpectralData(QVector<float>& power_dB, QVector<float>& wavelength_nm)
{
    syncUnitConversion();
    return spectralDataAtCursor(m_traceOptions, m_spectralCursorLocation, m_spectralCursorWidth,
                                m_displayUnit, power_dB, wavelength_nm);
}

int UiOfdrMeasurement::getSpectralGroupDelay(QVector<float>& groupDelay_ns, QVector<float>& wavelength_nm)
{
    syncUnitConversion();
    return spectralGroupDelayAtCursor(m_traceOptions, m_spectralCursorLocation, m_spectralCursorWidth,
                                      m_displayUnit, groupDelay_ns, wavelength_nm);
}
