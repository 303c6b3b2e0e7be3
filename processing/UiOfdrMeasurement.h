#pragma once
// One trace: a measurement of the instrument or a loaded file, with its
// processing options, its computed results and its file forms. The UI model
// holds one per trace slot and drives it from the GUI thread.

#include "GainSettings.h"
#include "LinkRecords.h"
#include "OfdrCalculation.h"
#include "StringCodes.h"
#include "TraceOptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QTextStream;

namespace datalib {
class Json;
}
namespace measurementfile {
struct Header;
struct Channels;
} // namespace measurementfile

class UiOfdrMeasurement : public QObject, public OfdrCalculation {
    Q_OBJECT

public:
    explicit UiOfdrMeasurement(QObject* parent = nullptr);
    ~UiOfdrMeasurement() override;

    // Why a frame cannot be processed, or the empty text when it can: at
    // least one point, both vectors holding 2n floats, the processing range
    // and 0 <= display start <= display end within the n points (after the
    // rebasing of instrument frames), a scan range giving a positive step and
    // positive finite group indices. The UI model asks before routing a frame;
    // setMeasuredData and setSPData apply the same rule.
    static QString frameFault(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                              ITYPE_MeasurementSettings const& ms, bool isFromInstrument);
    static bool isValidFrame(ITYPE_spData const& sp, ITYPE_OfdrData const& d,
                             ITYPE_MeasurementSettings const& ms, bool isFromInstrument)
    {
        return frameFault(sp, d, ms, isFromInstrument).isEmpty();
    }

    // A free trace slot holds no data.
    bool hasData() const { return m_hasData; }

    // Setters: plain stores unless noted.
    // Stores the channels under the parameters already set (setOfdrData
    // first); a frame failing the check leaves the trace without data.
    void setSPData(int const& n, QVector<float> const& s, QVector<float> const& p);
    // Ignores a group index that is not positive and finite.
    void setGroupIndex(double const& groupIndex);
    void setEventLocations(double min, double max);
    void setRlIlThreshold(double rl, double il);
    // A width with how far it may lie from the value it stands for (display
    // units, 0 for exact): within that of a whole number of samples, it is
    // counted as that number.
    void setRlWidth(double width, double rounding = 0.0);
    void setIlWidth(double width, double rounding = 0.0);
    void setSpectralCursorWidth(double width, double rounding = 0.0);
    void setSpectralCursorLocation(double location_ns);
    void setDisplayUnit(StringCodes::E_STRING const& unit);
    void setFileName(QString const& fileName);
    void setTimeStamp(QString const& timeStamp);
    // Copies the options groupIndex through isCopied; the spectral display
    // flags stay.
    void setTraceOptions(TraceOptions const& options);
    // A disabled filter keeps its width. A copied instrument trace
    // recomputes its amplitude at once.
    void setGaussianFilter(bool enable, double width_ns);
    void setSystemInfo(ITYPE_SystemInfo const& info);
    // Frees the slot: no data, no file name, neither copied nor from the
    // instrument. Buffers and results stay allocated.
    void removeOfdrData();

    // Taking a measurement.
    void setOfdrData(ITYPE_OfdrData const& d, bool const& isFromInstrument);
    void setMeasuredData(ITYPE_spData const& sp, ITYPE_OfdrData const& d, ITYPE_MeasurementSettings const& ms,
                         bool const& isFromInstrument);

    // Processing, in this order for each pass.
    void computeAmplitude();
    void computeRLandIL();
    void findEvents();
    // -5 for a trace that never held channel data, else 0.
    int getSpectralData(QVector<float>& power_dB, QVector<float>& wavelength_nm);
    int getSpectralGroupDelay(QVector<float>& groupDelay_ns, QVector<float>& wavelength_nm);

    // Read-out over the display range: output index j is at xStart + j xInc.
    // Values beyond what was processed are NaN; a trace without data gives
    // empty vectors. A range that starts at a result's first value and ends
    // within it is read out as the result's own vector (shared), so that the
    // plots hold no second copy of it.
    void getData(QVector<float>& amplitude, QVector<float>& rl, QVector<float>& il,
                 QVector<float>& eventLocations, QVector<int>& eventTypes, float& xStart, float& xInc,
                 ITYPE_MeasurementSettings& ms);
    // A vector of the last read-out is still held elsewhere (by a plot): the
    // next pass would have to leave it alone.
    bool resultsHeld() const;
    // The values of the longest result, its tail included: the room a
    // vector needs for the next pass of a frame like this one.
    int resultLength() const;
    // When the next pass rewrites every result value, the results change
    // places with the given vectors, which nobody else may hold: the pass
    // then writes into those, and the old results go with the caller.
    bool exchangeResults(QVector<float>& amplitude, QVector<float>& rl, QVector<float>& il);
    ITYPE_OfdrData getIType_OfdrData() const;
    // The channels as stored: the windowed pair when the instrument's window
    // is applied, else the unwindowed pair.
    ITYPE_spData getSPData();
    ITYPE_MeasurementSettings getMeasurementSettings() const;
    static GainSettings getGainSettings(ITYPE_GainSettings const& gain);
    static ITYPE_GainSettings getIType_GainSettings(GainSettings const& gain);

    // What the UI model reads back.
    QString const& getFileName() const { return m_settings.fileName; }
    QString const& getTimeStamp() const { return m_settings.timeStamp; }
    TraceOptions const& getTraceOptions() const { return m_traceOptions; }
    QString const& getSystemType() const { return m_system.systemType; }
    StringCodes::E_STRING getDisplayUnit() const { return m_settings.displayUnit; }
    double getRlWidth() const { return m_settings.rlWidth; }
    double getIlWidth() const { return m_settings.ilWidth; }
    double getSpectralCursorWidth() const { return m_settings.spectralCursorWidth; }
    double getSpectralCursorLocation() const { return m_settings.spectralCursorLocation; }

    // A copy that a pool thread can save and export while this trace takes
    // new frames: the stored channel pair, every parameter, option, width,
    // unit, cursor, system description, time stamp and file name, and the
    // results (amplitude, RL, IL, events, filter delay; the vectors are
    // shared until either side changes them). It holds no result buffers:
    // it computes spectral data but no new delay-domain pass until it takes
    // a new measurement.
    std::unique_ptr<UiOfdrMeasurement> detachedCopy() const;

    // Measurement file: 0 ok, -1 cannot write. Reader: 0, 1 older version,
    // -1 cannot read, -2 header not usable, -3 not a measurement file.
    // A writer that fails sets reason, when given, to the file system's word
    // for it ("No space left on device"), or empties it when the failure was
    // not the file's.
    int writeToFile(QString const& path, QString* reason = nullptr);
    int readFromFile(QString const& path, bool serverConnected);
    int saveTsvFile(QString path, bool isTsvOfdr, bool isTsvSpectral, bool isTsvEvents, bool saveOfdrSegment,
                    double ofdrSegmentStart_m, double ofdrSegmentEnd_m, QString* reason = nullptr);
    // Largest "SP size" a file may hold.
    static constexpr int C_MaxFileSpSize = 1 << 26;
    // Largest measurement file read, in bytes: both channels of
    // C_MaxFileSpSize samples in the widest record form (the base64 text of a
    // block that did not compress) and room for the header.
    static constexpr qint64 C_MaxFileBytes =
        2 * ((qint64(C_MaxFileSpSize) * 8 * 1001 / 1000 + 16) * 4 / 3 + 4) + (qint64(1) << 20);

    // readFromFile in two steps. loadFile touches no trace and may run on
    // any thread: it reads only a regular file (or a link to one) of at most
    // C_MaxFileBytes, no more than that, parses it and decodes its channel
    // records. takeFile gives the trace what loadFile found, with the codes
    // of readFromFile. Never null.
    struct LoadedFile;
    static std::shared_ptr<LoadedFile> loadFile(QString const& path);
    int takeFile(LoadedFile& file);

protected:
    // The frame rule over plain values; indices already rebased.
    static QString frameFault(int64_t n, int64_t sFloats, int64_t pFloats, int64_t procStart, int64_t numPts,
                              int64_t displayStart, int64_t displayEnd, double scanRange_GHz,
                              double groupIndex);
    // Leaves the trace without processable data after a rejected frame.
    void rejectFrame(char const* function, QString const& fault);
    // The unit converter follows the trace's group index and type.
    void syncUnitConversion();
    // A display-unit width as processing counts it: a whole number of
    // samples when it lies within its rounding of one, else unchanged.
    double countedWidth(double width, double rounding) const;
    // Whether the pass writes every value of the results, so that what they
    // held before does not matter.
    bool passRewritesResults() const;
    // Before a pass writes a result: one held elsewhere is let go, not
    // copied, where the pass rewrites it all; a split one is whole again.
    void prepareResult(QVector<float>& result, QVector<float>& tail);
    static void rejoin(QVector<float>& result, QVector<float>& tail);
    static void readOutResult(QVector<float>& result, QVector<float>& tail, int64_t from, int count,
                              QVector<float>& out);

    // Steps of readFromFile: the header into the members (0, -2, -3), its
    // checks before any channel is read (0, -2), and the hand-over of the
    // loaded channels, clipped to what they hold (the read's code, or -2).
    int readFileHeader(datalib::Json const& root, measurementfile::Header& header);
    // Parts of saveTsvFile after the unit conversion is synchronised: the
    // settings block and the sections; unit is the display unit's text.
    void writeTsvSettings(QTextStream& out, QString const& unit) const;
    void writeTsvDelayPlot(QTextStream& out, QString const& unit, bool saveOfdrSegment,
                           double ofdrSegmentStart_m, double ofdrSegmentEnd_m) const;
    void writeTsvSpectralPlot(QTextStream& out);
    void writeTsvEvents(QTextStream& out, QString const& unit) const;

    // Part of readFileHeader: the measurement and focus lengths, the delay
    // step and start, the instrument window; g turns metres into ns.
    void readFileAxis(datalib::Json const& root, double g);
    int checkFileHeader(measurementfile::Header& header);
    int takeFileChannels(measurementfile::Header const& header, measurementfile::Channels& channels);

    // System description of the instrument.
    struct SystemDescription {
        QString systemType;
        QString serialNumber;
        QString fpgaVersion;
        QString ecaVersion;
        QString softwareVersion;
        QString defaultConfigName;
        QString controllerName;
        QStringList measurementLengths;
        QStringList filterWidths;
        double laserMonitorDelay_ns = 0.0;
    };

    // The trace's name and time stamp, its display unit, widths and spectral
    // cursor.
    struct Settings {
        QString fileName;
        QString timeStamp;
        StringCodes::E_STRING displayUnit = StringCodes::Unit_m;
        // Widths in display units.
        double rlWidth = 0.05;
        double ilWidth = 0.2;
        double spectralCursorWidth = 0.5;
        // How far each width may lie from the value it stands for.
        double rlWidthRounding = 0.0;
        double ilWidthRounding = 0.0;
        double spectralCursorWidthRounding = 0.0;
        double spectralCursorLocation = 0.0; // internal ns
    };

    SystemDescription m_system;
    Settings m_settings;
    TraceOptions m_traceOptions;
};
