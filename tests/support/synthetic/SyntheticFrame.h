#pragma once
// Synthetic measurement frames for tests, the fake controller and the
// benchmarks: the three records of one measurement for a fibre described by
// its backscatter level, reflective spikes and loss steps.
//
// The channels hold the delay-domain response, point k at delay
// (k - frontPanel) x step from the front panel, where step is the x
// increment the trace derives from the scan range. The total power
// |S|^2 + |P|^2 of a point is the fibre's level there, split between S and P
// by sFraction. With windowApplied the channels are what the instrument
// sends after weighting its real record of 2n samples with the Hamming
// window a0 - (1 - a0) cos(2 pi i / (2n - 1)) divided by the correction, so
// that removing that window gives the clean response back.

#include "LinkRecords.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <limits>

namespace zeftest {

struct SyntheticSpike {
    double position_ns = 0.0; // internal delay from the front panel
    double strength_dB = 0.0; // power of the spike's point, 10 log10(|S|^2 + |P|^2)
};

struct SyntheticLoss {
    double position_ns = 0.0; // internal delay from the front panel
    double loss_dB = 0.0;     // drop of the backscatter level beyond the position
};

struct SyntheticFibre {
    int n = 65536; // complex points per channel

    // Level of the fibre's points from the front panel on, in dB of
    // |S|^2 + |P|^2, before any loss step.
    double backscatter_dB = -90.0;
    // Level before the front panel and beyond the fibre end.
    double noiseFloor_dB = -130.0;
    // Internal delay of the fibre end; points at or beyond it are floor.
    double fibreEnd_ns = std::numeric_limits<double>::infinity();
    QVector<SyntheticSpike> spikes;
    QVector<SyntheticLoss> losses;

    // false: every point has exactly its level (phases pseudo-random);
    // true: complex Gaussian samples whose mean power is the level, like
    // Rayleigh backscatter. Spikes are exact in both cases, with phase 0.
    bool noiseLike = false;
    uint32_t seed = 1;
    double sFraction = 0.5; // share of the power in the S channel

    // Instrument window on the channels (the frame's hamming fields).
    bool windowApplied = false;
    double hammingA0 = 0.54;
    double hammingCorrection = 0.54;

    // Calibration in the parameters record: the correction factors and the
    // gains of the measurement and of the scatter and transmission
    // calibrations. The defaults leave the amplitude at the fibre's level.
    float internalScatterCorrectionFactor = 1.0f;
    float linearTransmissionCorrectionFactor = 1.0f;
    float transmissionCorrection = 1.0f;
    float transmissionCorrectionReflIL = 1.0f;
    float transmissionCorrectionTransIL = 1.0f;
    ITYPE_GainSettings gain = ITYPE_GainSettings(100, 100, 100, 100, false, false);
    ITYPE_GainSettings gainUsedForScatterCorrection = ITYPE_GainSettings(100, 100, 100, 100, false, false);
    ITYPE_GainSettings gainUsedForTransmissionCorrection =
        ITYPE_GainSettings(100, 100, 100, 100, false, false);

    // Acquisition. Indices count stored points (after the processing start);
    // the record adds procStartIndex to each, as the controller numbers them.
    float scanRange_GHz = 5000.0f;
    float centerFrequency_GHz = 193828.0f;
    float groupIndex = 1.4682f;                                         // parameters record
    float settingsGroupIndex = std::numeric_limits<float>::quiet_NaN(); // NaN: groupIndex
    int acquisitionType = 0;                                            // 0 reflection, 1 transmission
    int acquisitionMode_ns = 200;
    float focusLength_ns = 0.0f;
    int procStartIndex = 0;
    int displayStartIndex = 0;
    int displayEndIndex = -1; // -1: n
    int beforeFrontPanel_pts = 100;
    bool fromInstrument = true;
    QString timestamp = QStringLiteral("01/02/2024 03:04:05.678");
};

struct SyntheticFrame {
    ITYPE_spData spData;
    ITYPE_OfdrData ofdrData;
    ITYPE_MeasurementSettings settings;

    // The same measurement as the pull path's record, valid.
    ITYPE_MeasurementFrame frame(int portIndex, int sequence) const;
};

SyntheticFrame makeSyntheticFrame(SyntheticFibre const& fibre);

// The fibre with every record value that a trace stores but its processing
// of this fibre need not show given a value of its own, none a trace's
// default: the corrections, the three gain sets, the window values, scan
// range, centre frequency, focus length, and a group index in the settings
// record other than the parameters record's. Copy and read-out tests use it,
// so that a field dropped on the way shows.
SyntheticFibre withDistinctRecordValues(SyntheticFibre fibre);

// The x increment a trace derives from the fibre's scan range (ns).
double syntheticStep_ns(SyntheticFibre const& fibre);
// Stored-point index of the front panel.
int syntheticFrontPanel(SyntheticFibre const& fibre);
// Stored-point index nearest to an internal delay from the front panel.
int syntheticIndex(SyntheticFibre const& fibre, double position_ns);
// Clean linear power |S|^2 + |P|^2 of a stored point (spikes included),
// before noise and window.
double syntheticPower(SyntheticFibre const& fibre, int index);

} // namespace zeftest
