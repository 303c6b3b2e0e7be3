// Measurement file of a trace: indented JSON text, one NUL byte and the
// container with the two channel records. The reader also takes the older
// layouts: channel arrays of numbers (version 7 and below), a side ".bin"
// file (versions 8 to 10) and records (11 on).
//
// The header is outside input: every count and index read from it is checked
// or clipped before it reaches the buffers, and a file with a nonzero
// processing start is rebased to start 0 (leading samples dropped, indices
// moved with it), which is the only layout the processing handles.

#include "UiOfdrMeasurement.h"

#include "CheckedCast.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

const char* const C_WrittenFileType = "Tarn Photonic Analyzer File";
constexpr int C_WrittenFileVersion = 14;
constexpr double C_DefaultFileGroupIndex = 1.4808;

const QStringList& acceptedFileTypes()
{
    static const QStringList types = {
        QStringLiteral("Tarn 2935 Measurement File"),
        QStringLiteral("Tarn 4810 Measurement File"),
        QStringLiteral("Tarn 5160/5130 Measurement File"),
        QStringLiteral("Tarn Photonic Analyzer File"),
    };
    return types;
}

int clampToInt(qint64 value)
{
    return int(std::min<qint64>(std::max<qint64>(value, std::numeric_limits<int>::lowest()),
                                std::numeric_limits<int>::max()));
}

// Points before the front panel from the start and step. A quotient within
// rounding of an integer is that integer (a saved 49 must not reload as
// 48.999999 -> 48); anything else truncates.
int pointsBeforeFrontPanel(double xStart_ns, double xInc_ns)
{
    const double q = -xStart_ns / xInc_ns;
    const double r = std::round(q);
    if (std::isfinite(q) && std::fabs(q - r) <= 1e-9 * std::max(1.0, std::fabs(q)))
        return mathlib::checkedToInt(r);
    return mathlib::checkedToInt(q);
}

void criticalUnableToRead(char const* function, QString const& path)
{
    qCritical().noquote() << QString::fromLatin1(function) + QStringLiteral(" - Unable to read file: ") +
                                 path;
}

void criticalHeader(char const* function)
{
    qCritical().noquote() << QString::fromLatin1(function) + QStringLiteral(" - Failed to parse file header");
}

// The side file of versions 8 to 10: the base name (everything before the
// last dot of the file name) + ".bin", in the same folder.
QString sideFileName(QString const& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".bin"));
}

} // namespace

int UiOfdrMeasurement::writeToFile(QString const& path)
{
    const bool reflection = m_traceOptions.acquisitionType == 0;
    syncUnitConversion();
    const double f = m_unitConversion.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);

    using datalib::Json;
    Json root;
    root["file type"] = Json(C_WrittenFileType);
    root["system serial number"] = Json(m_serialNumber);
    root["software version"] = Json(m_softwareVersion);
    root["system type"] = Json(m_systemType);
    root["file version"] = Json(C_WrittenFileVersion);
    root["date"] = Json(m_timeStamp);
    root["Measurement length (m)"] = Json(mathlib::checkedToInt(m_traceOptions.acquisitionLength_ns * 0.1));
    root["Focus length (m)"] = Json(m_focusLength_ns * f);
    root["x inc (m)"] = Json(f * m_xInc_ns * 0.5);
    root["x start (m)"] = Json(f * m_xStart_ns * 0.5);
    root["x inc (ns)"] = Json(0.5 * m_xInc_ns);
    root["x start (ns)"] = Json(0.5 * m_xStart_ns);
    root["SP size"] = Json(m_numPtsToProcess);
    root["up scan"] = Json(m_upScan);
    root["front panel index"] = Json(clampToInt(qint64(m_frontPanelIndex) - m_procStartIndex));
    root["start index"] = Json(clampToInt(qint64(m_displayStartIndex) - m_procStartIndex));
    root["end index"] = Json(clampToInt(qint64(m_displayEndIndex) - m_procStartIndex));
    root["group index"] = Json(m_groupIndex);
    root["measurement type"] = Json(reflection ? "reflection" : "transmission");
    root["scale factor"] = Json(reflection ? 1 : 2);
    root["Gen7 gains"] = Json(m_gain.interpretAsGen7Gains);
    root["gain s1"] = Json(m_gain.s1);
    root["gain p1"] = Json(m_gain.p1);
    root["gain s2"] = Json(m_gain.s2);
    root["gain p2"] = Json(m_gain.p2);
    root["internal scatter correction"] = Json(m_internalScatterCorrectionFactor);
    root["transmission calibration correction"] = Json(m_linearTransmissionCorrectionFactor);
    root["internal scatter gain s1"] = Json(m_gainUsedForScatterCorrection.s1);
    root["internal scatter gain p1"] = Json(m_gainUsedForScatterCorrection.p1);
    root["internal scatter gain s2"] = Json(m_gainUsedForScatterCorrection.s2);
    root["internal scatter gain p2"] = Json(m_gainUsedForScatterCorrection.p2);
    root["transmission calibration gain s1"] = Json(m_gainUsedForTransmissionCorrection.s1);
    root["transmission calibration gain p1"] = Json(m_gainUsedForTransmissionCorrection.p1);
    root["transmission calibration gain s2"] = Json(m_gainUsedForTransmissionCorrection.s2);
    root["transmission calibration gain p2"] = Json(m_gainUsedForTransmissionCorrection.p2);
    root["transmission correction: reflection IL (dB)"] = Json(m_transmissionCorrectionReflIL);
    root["transmission correction: transmission IL (dB)"] = Json(m_transmissionCorrectionTransIL);
    root["processing start index"] = Json(0);
    root["number of points to process"] = Json(m_numPtsToProcess);
    root["scan range GHz"] = Json(m_scanRange_GHz);
    root["center frequency GHz"] = Json(m_centerFrequency_GHz);
    root["hamming window applied"] = Json(m_hammingWindowApplied);
    root["hamming a0"] = Json(m_hammingA0);
    root["hamming correction"] = Json(m_hammingCorrection);

    // The channels as they arrived: the windowed pair when the instrument
    // applied its window. They start at the processing start, like the
    // indices above, and must lie inside the stored points.
    if (m_hammingWindowApplied)
        ensureWindowed();
    else
        ensureUnwindowed();
    Ipp32fc const* s = m_hammingWindowApplied ? m_sWindowed.get() : m_sUnwindowed.get();
    Ipp32fc const* p = m_hammingWindowApplied ? m_pWindowed.get() : m_pUnwindowed.get();
    const bool pairValid = m_hammingWindowApplied ? m_windowedValid : m_unwindowedValid;
    const bool inside = m_procStartIndex >= 0 && m_numPtsToProcess > 0 &&
                        qint64(m_procStartIndex) + m_numPtsToProcess <= m_spSize;
    try {
        bool sOk = false;
        bool pOk = false;
        if (pairValid && inside && s && p) {
            const unsigned long n = static_cast<unsigned long>(m_numPtsToProcess);
            root["s"] = Json(datalib::Ipp32fcCpp::fromArray(s + m_procStartIndex, n, &sOk));
            root["p"] = Json(datalib::Ipp32fcCpp::fromArray(p + m_procStartIndex, n, &pOk));
        }
        if (sOk && pOk) {
            filelib::JsonFile file(path, false);
            if (file.dataSet(root) == 0 &&
                file.saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::BinMapZlib7,
                                    false) == 0)
                return 0;
        }
    } catch (std::bad_alloc const&) {
        // Runs on a pool thread: nothing may escape.
        qWarning() << Q_FUNC_INFO << ": ERROR not enough memory to write the trace:"
                   << "spSize=" << m_spSize;
    }
    qCritical().noquote() << QString::fromLatin1(Q_FUNC_INFO) + QStringLiteral(" - Unable to write file: ") +
                                 path;
    return -1;
}

int UiOfdrMeasurement::readFromFile(QString const& path, bool)
{
    char const* const signature = Q_FUNC_INFO;
    // Set once the trace has been touched: from then on every failure leaves
    // the slot free and without channel data.
    bool touched = false;
    const auto fail = [&](int code) {
        if (touched) {
            m_hasData = false;
            m_windowedValid = false;
            m_unwindowedValid = false;
            m_spSize = 0;
            m_numPtsToProcess = 0;
            ++m_spDataGeneration;
        }
        return code;
    };

    try {
        filelib::JsonFile file(path, false);
        datalib::Error code = file._fileOpenRead();
        if (code == 0) {
            QByteArray bytes;
            code = filelib::basefile_detail::readAll(file.file(), bytes);
            if (code == 0)
                code = file.loadByteArray(bytes);
            file.file().close();
        }
        if (code != 0) {
            criticalUnableToRead(Q_FUNC_INFO, path);
            return -1;
        }

        touched = true;
        m_fileName = path;
        m_traceOptions.isFromInstrument = false;
        m_traceOptions.isCopied = false;
        m_hasData = false;

        const std::shared_ptr<datalib::Json> rootPtr = file.data();
        if (!rootPtr || !rootPtr->isObject() || rootPtr->size() == 0) {
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }
        datalib::Json const& root = *rootPtr;
        const int fileSpSize = root.toValueWithDefault<int>("SP size", 0, nullptr);
        if (fileSpSize <= 0) {
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }
        if (fileSpSize > C_MaxFileSpSize) {
            qWarning() << Q_FUNC_INFO << ": ERROR \"SP size\" above the largest trace a file may hold:"
                       << "spSize=" << fileSpSize << "max=" << C_MaxFileSpSize;
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }

        if (!acceptedFileTypes().contains(root.toValue<QString>("file type", nullptr))) {
            qWarning().noquote() << QString::fromLatin1(Q_FUNC_INFO) +
                                        QStringLiteral(
                                            " - File is not a Tarn Photonic Analyzer measurement file");
            return fail(-3);
        }

        // ---- scalar keys; a member without its key keeps its value where noted
        const int version = root.toValueWithDefault<int>("file version", 0, nullptr);

        if (root.contains("measurement type"))
            m_traceOptions.acquisitionType =
                root.toValue<QString>("measurement type", nullptr) == QLatin1String("reflection") ? 0 : 1;

        double groupIndex = root.toValueWithDefault<double>("group index", C_DefaultFileGroupIndex, nullptr);
        const float groupIndexF = mathlib::checkedToFloat(groupIndex);
        if (!(std::isfinite(groupIndexF) && groupIndexF > 0.0f)) {
            qWarning() << Q_FUNC_INFO << ": WARNING group index not usable, default taken:"
                       << "groupIndex=" << groupIndex << "default=" << C_DefaultFileGroupIndex;
            groupIndex = C_DefaultFileGroupIndex;
        }
        m_groupIndex = mathlib::checkedToFloat(groupIndex);
        m_traceOptions.groupIndex = m_groupIndex;
        syncUnitConversion();
        const double g = m_unitConversion.unitConversion(StringCodes::Unit_m, StringCodes::Unit_ns);

        int frontPanel = m_frontPanelIndex;
        int displayStart = m_displayStartIndex;
        int displayEnd = m_displayEndIndex;
        root.toValue<int>("front panel index", frontPanel);
        root.toValue<int>("start index", displayStart);
        root.toValue<int>("end index", displayEnd);

        root.toValueWithDefault<float>("scan range GHz", 5000.0f, m_scanRange_GHz);
        root.toValueWithDefault<float>("center frequency GHz", 193828.0f, m_centerFrequency_GHz);

        const bool gen7 = root.toValueWithDefault<bool>("Gen7 gains", false, nullptr);
        m_gain.interpretAsGen7Gains = gen7;
        m_gainUsedForScatterCorrection.interpretAsGen7Gains = gen7;

        // Older files name the first gains without the digit; that name
        // counts only when the new one is absent.
        const auto readGains = [&root](QString const& prefix, GainSettings& gains) {
            const auto keepFirst = [&root](QString const& key, QString const& oldKey, uint16_t& out) {
                root.toValue<unsigned short>(root.contains(key) ? key : oldKey, out);
            };
            keepFirst(prefix + QStringLiteral(" s1"), prefix + QStringLiteral(" s"), gains.s1);
            keepFirst(prefix + QStringLiteral(" p1"), prefix + QStringLiteral(" p"), gains.p1);
            root.toValueWithDefault<unsigned short>(prefix + QStringLiteral(" s2"), 0, gains.s2);
            root.toValueWithDefault<unsigned short>(prefix + QStringLiteral(" p2"), 0, gains.p2);
        };
        readGains(QStringLiteral("gain"), m_gain);
        readGains(QStringLiteral("internal scatter gain"), m_gainUsedForScatterCorrection);
        {
            GainSettings const& sc = m_gainUsedForScatterCorrection;
            GainSettings& tc = m_gainUsedForTransmissionCorrection;
            root.toValueWithDefault<unsigned short>("transmission calibration gain s1", sc.s1, tc.s1);
            root.toValueWithDefault<unsigned short>("transmission calibration gain p1", sc.p1, tc.p1);
            root.toValueWithDefault<unsigned short>("transmission calibration gain s2", sc.s2, tc.s2);
            root.toValueWithDefault<unsigned short>("transmission calibration gain p2", sc.p2, tc.p2);
        }

        root.toValue<float>("internal scatter correction", m_internalScatterCorrectionFactor);
        root.toValueWithDefault<float>("transmission calibration correction",
                                       m_internalScatterCorrectionFactor,
                                       m_linearTransmissionCorrectionFactor);
        root.toValueWithDefault<float>("transmission correction: reflection IL (dB)", 1.0f,
                                       m_transmissionCorrectionReflIL);
        root.toValueWithDefault<float>("transmission correction: transmission IL (dB)", 1.0f,
                                       m_transmissionCorrectionTransIL);
        root.toValueWithDefault<bool>("up scan", true, m_upScan);
        root.toValue<QString>("date", m_timeStamp);
        root.toValue<QString>("system type", m_systemType);

        const double length_m = root.toValueWithDefault<double>("Measurement length (m)", 20.0, nullptr);
        m_traceOptions.acquisitionLength_ns = mathlib::checkedToInt(10.0 * length_m);
        const double focus_m = root.toValueWithDefault<double>("Focus length (m)", 0.0, nullptr);
        m_focusLength_ns = mathlib::checkedToFloat(g * focus_m);
        m_traceOptions.focusLength_ns = m_focusLength_ns;

        // Both forms of the step and the start absent: no step (the scan
        // range supplies it below), and the start from the indices.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double xInc = root.toValueWithDefault<double>(
            "x inc (ns)", g * root.toValueWithDefault<double>("x inc (m)", nan, nullptr), nullptr);
        const double xStart = root.toValueWithDefault<double>(
            "x start (ns)", g * root.toValueWithDefault<double>("x start (m)", nan, nullptr), nullptr);
        m_xInc_ns = 2.0 * xInc;
        m_xStart_ns = 2.0 * xStart;
        if (m_scanRange_GHz > 0.0f && std::isfinite(m_scanRange_GHz))
            m_xInc_ns = std::round(1.0 / double(m_scanRange_GHz) * 1e8) / 1e8;

        root.toValueWithDefault<bool>("hamming window applied", false, m_hammingWindowApplied);
        root.toValueWithDefault<double>("hamming a0", 0.54, m_hammingA0);
        root.toValueWithDefault<double>("hamming correction", 0.54, m_hammingCorrection);

        const int procStart = root.toValueWithDefault<int>("processing start index", 0, nullptr);
        const int filePoints =
            root.toValueWithDefault<int>("number of points to process", fileSpSize, nullptr);

        // ---- make the header consistent, or refuse it
        if (!(std::isfinite(m_xInc_ns) && m_xInc_ns > 0.0)) {
            qWarning() << Q_FUNC_INFO << ": ERROR no usable delay step:"
                       << "xInc_ns=" << m_xInc_ns << "scanRange_GHz=" << m_scanRange_GHz;
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }
        if (procStart < 0 || procStart >= fileSpSize) {
            qWarning() << Q_FUNC_INFO << ": ERROR processing start outside the data:"
                       << "procStartIndex=" << procStart << "spSize=" << fileSpSize;
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }
        const int spSize = fileSpSize - procStart;
        const int points = std::min(filePoints, spSize);
        if (points <= 0) {
            qWarning() << Q_FUNC_INFO << ": ERROR no point to process:"
                       << "numPtsToProcess=" << filePoints << "procStartIndex=" << procStart
                       << "spSize=" << fileSpSize;
            criticalHeader(Q_FUNC_INFO);
            return fail(-2);
        }

        // The start is the delay of the display start sample.
        if (!std::isfinite(m_xStart_ns))
            m_xStart_ns = (double(displayStart) - double(frontPanel)) * m_xInc_ns;

        const qint64 rebasedStart = qint64(displayStart) - procStart;
        const qint64 start = std::min<qint64>(std::max<qint64>(rebasedStart, 0), points);
        const qint64 rebasedEnd = qint64(displayEnd) - procStart;
        const qint64 end = std::min<qint64>(std::max<qint64>(rebasedEnd, start), points);
        if (points != filePoints || start != rebasedStart || end != rebasedEnd) {
            qWarning() << Q_FUNC_INFO << ": WARNING file header ranges clipped to the data:"
                       << "spSize=" << fileSpSize << "procStartIndex=" << procStart
                       << "numPtsToProcess=" << filePoints << "->" << points << "startIndex=" << displayStart
                       << "->" << start << "endIndex=" << displayEnd << "->" << end;
        }
        m_xStart_ns += double(start - rebasedStart) * m_xInc_ns;

        // ---- the channels
        const bool applied = m_hammingWindowApplied;
        QFile side(sideFileName(path));
        if (version >= 8 && version <= 10 && !side.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QStringLiteral("Unable to open file for reading: ") + side.fileName();
            return fail(-1);
        }

        m_windowedValid = false;
        m_unwindowedValid = false;
        if (spSize > m_allocatedPoints) {
            freeMemory();
            m_allocatedPoints = spSize;
            try {
                allocateMemory();
            } catch (std::bad_alloc const&) {
                freeMemory();
                m_allocatedPoints = 0;
                throw;
            }
        }
        Ipp32fc* const sDst = applied ? m_sWindowed.get() : m_sUnwindowed.get();
        Ipp32fc* const pDst = applied ? m_pWindowed.get() : m_pUnwindowed.get();

        // Samples [procStart, fileSpSize) of each channel; what the file lacks
        // is zero, never what the buffer held before.
        const auto shortChannel = [&](char const* channel, qint64 have) {
            qWarning() << signature << ": WARNING channel data shorter than \"SP size\", rest zero-filled:"
                       << "channel=" << channel << "samples=" << have << "spSize=" << fileSpSize;
        };
        const auto zeroFrom = [spSize](Ipp32fc* dst, qint64 from) {
            if (from < spSize)
                std::memset(static_cast<void*>(dst + from), 0, size_t(spSize - from) * sizeof(Ipp32fc));
        };

        if (version <= 7) {
            const auto loadArrays = [&](char const* channel, QString const& reKey, QString const& imKey,
                                        Ipp32fc* dst) {
                const QVector<double> re = root.toValue<QVector<double>>(reKey, nullptr);
                const QVector<double> im = root.toValue<QVector<double>>(imKey, nullptr);
                for (int k = 0; k < spSize; ++k) {
                    const int i = procStart + k;
                    dst[k].re = i < re.size() ? mathlib::checkedToFloat(re[i]) : 0.0f;
                    dst[k].im = i < im.size() ? mathlib::checkedToFloat(im[i]) : 0.0f;
                }
                const qint64 have = std::min(re.size(), im.size());
                if (have < fileSpSize)
                    shortChannel(channel, have);
            };
            loadArrays("s", QStringLiteral("s real"), QStringLiteral("s imag"), sDst);
            loadArrays("p", QStringLiteral("p real"), QStringLiteral("p imag"), pDst);
        } else if (version <= 10) {
            // Little-endian (re, im) float pairs, S then P, fileSpSize each.
            const auto loadBlock = [&](char const* channel, qint64 blockStart, Ipp32fc* dst) {
                qint64 got = 0;
                if (side.seek(blockStart + qint64(procStart) * 8)) {
                    got = side.read(reinterpret_cast<char*>(dst), qint64(spSize) * 8);
                    got = std::max<qint64>(got, 0) / 8;
                }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
                for (qint64 k = 0; k < got; ++k) {
                    dst[k].re = qFromLittleEndian(dst[k].re);
                    dst[k].im = qFromLittleEndian(dst[k].im);
                }
#endif
                zeroFrom(dst, got);
                if (got < spSize)
                    shortChannel(channel, procStart + got);
            };
            loadBlock("s", 0, sDst);
            loadBlock("p", qint64(fileSpSize) * 8, pDst);
            side.close();
        } else {
            const auto loadRecord = [&](char const* channel, Ipp32fc* dst) {
                const datalib::Ipp32fcCppVector record =
                    root.toValue<datalib::Ipp32fcCppVector>(channel, nullptr);
                const qint64 have = std::min<qint64>(std::max(record.size() - procStart, 0), spSize);
                for (qint64 k = 0; k < have; ++k) {
                    datalib::Ipp32fcCpp const& sample = record[int(procStart + k)];
                    dst[k].re = sample.re;
                    dst[k].im = sample.im;
                }
                zeroFrom(dst, have);
                if (record.size() < fileSpSize)
                    shortChannel(channel, record.size());
            };
            loadRecord("s", sDst);
            loadRecord("p", pDst);
        }

        m_spSize = spSize;
        m_numPtsToProcess = points;
        m_procStartIndex = 0;
        m_frontPanelIndex = clampToInt(qint64(frontPanel) - procStart);
        m_displayStartIndex = int(start);
        m_displayEndIndex = int(end);
        m_beforeFrontPanel_pts = pointsBeforeFrontPanel(m_xStart_ns, m_xInc_ns);
        m_windowedValid = applied;
        m_unwindowedValid = !applied;
        m_amplitudeFromUnwindowed = !applied;
        ++m_spDataGeneration;
        m_displayRangeWarned = false;
        m_hasData = true;
        return version <= 13 ? 1 : 0;
    } catch (std::bad_alloc const&) {
        qWarning() << Q_FUNC_INFO << ": ERROR not enough memory for the file:" << path;
        criticalHeader(Q_FUNC_INFO);
        return fail(-2);
    }
}
