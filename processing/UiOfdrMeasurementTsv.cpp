// TSV export of a processed trace: a header block with the trace's settings,
// then the delay-plot, spectral-plot and event sections the caller asks for.
// Each series is one line: a label, then a tab before every value.
//
// The text is UTF-8 whatever the locale, and numbers use the C locale.
// A cell without data (outside a vector, or not a number) is left empty, and
// the delay range never reaches beyond the data.

#include "UiOfdrMeasurement.h"

#include "CheckedCast.h"
#include "Dictionary.h"
#include "_BaseFile.h"

#include <QDebug>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace {

const char* const C_Separator = "----------------------------------------\n";

// One cell: a tab, then the value when index i of the vector holds a number.
template <typename T> void writeCell(QTextStream& out, QVector<T> const& values, qint64 i)
{
    out << '\t';
    if (i >= 0 && i < values.size() && !std::isnan(double(values[int(i)])))
        out << values[int(i)];
}

// A result: its vector followed by its tail.
void writeCell(QTextStream& out, QVector<float> const& values, QVector<float> const& tail, qint64 i)
{
    if (i >= values.size())
        writeCell(out, tail, i - values.size());
    else
        writeCell(out, values, i);
}

// Cells for sample indices [lo, hi) of a result whose entry 0 is sample offset.
void writeCells(QTextStream& out, QVector<float> const& values, QVector<float> const& tail, qint64 offset,
                qint64 lo, qint64 hi)
{
    for (qint64 i = lo; i < hi; ++i)
        writeCell(out, values, tail, i - offset);
    out << '\n';
}

// Every value, last first.
void writeReversed(QTextStream& out, char const* label, QVector<float> const& values)
{
    out << label;
    for (int i = values.size() - 1; i >= 0; --i)
        writeCell(out, values, i);
    out << '\n';
}

} // namespace

int UiOfdrMeasurement::saveTsvFile(QString path, bool isTsvOfdr, bool isTsvSpectral, bool isTsvEvents,
                                   bool saveOfdrSegment, double ofdrSegmentStart_m, double ofdrSegmentEnd_m,
                                   QString* reason)
{
    // Written beside the target and renamed into place when complete, so a
    // failed export never leaves a truncated file or spoils an earlier one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << QStringLiteral("Unable to open file for writing: ") + path;
        if (reason)
            *reason = file.errorString();
        return -1;
    }

    syncUnitConversion();
    const QString unit = Dictionary().getString(m_settings.displayUnit);

    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setLocale(QLocale::c());

    // The errno of a failed write is the reason given for it: a section
    // that fails ends the export, so no later work overwrites it.
    const auto writing = [&out] {
        if (out.status() != QTextStream::Ok)
            return false;
        errno = 0;
        return true;
    };
    if (writing())
        writeTsvSettings(out, unit);
    out.setRealNumberPrecision(10);
    if (isTsvOfdr && writing())
        writeTsvDelayPlot(out, unit, saveOfdrSegment, ofdrSegmentStart_m, ofdrSegmentEnd_m);
    if (isTsvSpectral && writing())
        writeTsvSpectralPlot(out);
    if (isTsvEvents && writing())
        writeTsvEvents(out, unit);

    if (writing())
        out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        const int error = errno;
        qCritical().noquote() << QString::fromLatin1(Q_FUNC_INFO) +
                                     QStringLiteral(" - Unable to write file: ") + path;
        if (reason)
            *reason = filelib::basefile_detail::writeFailure(file, error);
        return -1;
    }
    return 0;
}

void UiOfdrMeasurement::writeTsvSettings(QTextStream& out, QString const& unit) const
{
    const bool reflection = m_traceOptions.acquisitionType == 0;
    const double f = m_unitConversion.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    const double u = m_unitConversion.unitConversion(QStringLiteral("ns"), unit);
    out << "Tarn Photonic Analyzer Measurement\n";
    out << "Date\t" << m_settings.timeStamp << '\n';
    out << "System Type\t" << m_system.systemType << '\n';
    out << "System Serial Number\t" << m_system.serialNumber << '\n';
    out << "Software version\t" << m_system.softwareVersion << '\n';
    out << "Measurement length (m)\t" << mathlib::checkedToInt(m_traceOptions.acquisitionLength_ns * f)
        << '\n';
    out << "Focus length (m)\t" << m_acquisition.focusLength_ns * f << '\n';
    out << "Measurement type\t" << (reflection ? "reflection" : "transmission") << '\n';
    out << "Group index\t" << m_acquisition.groupIndex << '\n';
    out << "RL width (" << unit << ")\t" << m_settings.rlWidth << '\n';
    out << "IL width (" << unit << ")\t" << m_settings.ilWidth << '\n';
    out << "Delay domain selection center (" << unit << ")\t"
        << std::round(u * m_settings.spectralCursorLocation * 10000.0) / 10000.0 << '\n';
    out << "Delay domain selection width (" << unit << ")\t" << m_settings.spectralCursorWidth << '\n';
    // Stored ns divided by 10 whatever the unit, to five decimals.
    out << "Min event location (" << unit << ")\t"
        << std::round(10000.0 * m_traceOptions.minEventLocation_ns) / 100000.0 << '\n';
    out << "Max event location (" << unit << ")\t"
        << std::round(10000.0 * m_traceOptions.maxEventLocation_ns) / 100000.0 << '\n';
    out << "RL event threshold (dB)\t" << m_traceOptions.rlThreshold_db << '\n';
    out << "IL event threshold (dB)\t" << m_traceOptions.ilThreshold_db << '\n';
    out << C_Separator;
}

void UiOfdrMeasurement::writeTsvDelayPlot(QTextStream& out, QString const& unit, bool saveOfdrSegment,
                                          double ofdrSegmentStart_m, double ofdrSegmentEnd_m) const
{
    const bool transmission = m_traceOptions.acquisitionType == 1;
    const double d = m_unitConversion.unitConversion(StringCodes::Unit_ns, m_settings.displayUnit);
    const double xStart = m_acquisition.xStart_ns;
    const double xInc = m_acquisition.xInc_ns;
    const qint64 displayStart = m_acquisition.displayStartIndex;
    // The copied instrument trace keeps its amplitude shifted by the
    // display start (as the read-out does).
    const bool shiftedAmplitude = m_traceOptions.isCopied && m_traceOptions.isFromInstrument;
    const qint64 ampOffset = shiftedAmplitude ? displayStart : 0;
    const qint64 amplitudeSize = m_results.amplitude.size() + m_results.amplitudeTail.size();
    qint64 extent = std::max<qint64>(m_results.rl.size() + m_results.rlTail.size(),
                                     m_results.il.size() + m_results.ilTail.size());
    if (amplitudeSize > 0)
        extent = std::max<qint64>(extent, ampOffset + amplitudeSize);

    qint64 a = displayStart;
    qint64 b = m_acquisition.displayEndIndex;
    if (saveOfdrSegment) {
        const double g = m_unitConversion.unitConversion(StringCodes::Unit_m, StringCodes::Unit_ns);
        a = mathlib::checkedToInt((ofdrSegmentStart_m * g - xStart) / xInc + m_acquisition.displayStartIndex);
        b = mathlib::checkedToInt((ofdrSegmentEnd_m * g - xStart) / xInc + m_acquisition.displayStartIndex);
    }
    const qint64 lo = std::min(std::max<qint64>(a, 0), extent);
    const qint64 hi = std::min(std::max(b, lo), extent);

    out << "Delay Plot\n";
    out << "Length (" << unit << ")";
    for (qint64 i = lo; i < hi; ++i)
        out << '\t' << (double(i - displayStart) * xInc + xStart) * d;
    out << '\n';
    out << "Amplitude (dB)";
    writeCells(out, m_results.amplitude, m_results.amplitudeTail, ampOffset, lo, hi);
    if (transmission) {
        out << "Insertion loss (dB)";
        writeCells(out, m_results.rl, m_results.rlTail, 0, lo, hi);
    } else {
        out << "Return loss (dB)";
        writeCells(out, m_results.rl, m_results.rlTail, 0, lo, hi);
        out << "Insertion loss (dB)";
        writeCells(out, m_results.il, m_results.ilTail, 0, lo, hi);
    }
    out << C_Separator;
}

void UiOfdrMeasurement::writeTsvSpectralPlot(QTextStream& out)
{
    const bool transmission = m_traceOptions.acquisitionType == 1;
    QVector<float> power;
    QVector<float> wavelength;
    QVector<float> groupDelay;
    QVector<float> groupDelayWavelength;
    getSpectralData(power, wavelength);
    getSpectralGroupDelay(groupDelay, groupDelayWavelength);

    out << "Spectral Plot\n";
    writeReversed(out, "Wavelength (nm)", wavelength);
    writeReversed(out, transmission ? "Insertion Loss (dB)" : "Return Loss (dB)", power);
    if (!groupDelay.isEmpty())
        writeReversed(out, "Group Delay (ns)", groupDelay);
    out << C_Separator;
}

void UiOfdrMeasurement::writeTsvEvents(QTextStream& out, QString const& unit) const
{
    const bool transmission = m_traceOptions.acquisitionType == 1;
    const double u = m_unitConversion.unitConversion(QStringLiteral("ns"), unit);
    out << "Events\n";
    out << "Event Number\tEvent Location\tEvent Type\t" << (transmission ? "Event IL" : "Event RL\tEvent IL")
        << '\n';
    const int count = std::min(m_results.eventLocations.size(), m_results.eventTypes.size());
    for (int n = 0; n < count; ++n) {
        const float location = m_results.eventLocations[n];
        out << (n + 1) << '\t' << location * u << '\t';
        out << ((transmission || m_results.eventTypes[n] != 0) ? "IL" : "RL");
        const qint64 k =
            qint64(mathlib::checkedToInt((location - m_acquisition.xStart_ns) / m_acquisition.xInc_ns)) +
            m_acquisition.displayStartIndex;
        writeCell(out, m_results.rl, m_results.rlTail, k);
        if (!transmission)
            writeCell(out, m_results.il, m_results.ilTail, k);
        out << '\n';
    }
    out << C_Separator;
}
