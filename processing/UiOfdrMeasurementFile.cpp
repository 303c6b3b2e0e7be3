// Measurement file of a trace: indented JSON text, one NUL byte and the
// container with the two channel records. The reader also takes the older
// layouts: channel arrays of numbers (version 7 and below), a side ".bin"
// file (versions 8 to 10) and records (11 on).
//
// The header is outside input: every count and index read from it is checked
// or clipped before it reaches the buffers, the trace is as long as the
// samples the file holds (never as long as a header merely claims), and a
// file with a nonzero processing start is rebased to start 0 (leading
// samples dropped, indices moved with it), which is the only layout the
// processing handles. A file without any channel sample is refused.

#include "UiOfdrMeasurement.h"

#include "CheckedCast.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"
#include "NativeFileName.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <unistd.h>

namespace {

const char* const C_WrittenFileType = "Tarn Photonic Analyzer File";
constexpr int C_WrittenFileVersion = 14;
constexpr double C_DefaultFileGroupIndex = 1.4808;

// Every key of the file, spelt once for the writer and the reader.
namespace key {
const QString FileType = QStringLiteral("file type");
const QString SerialNumber = QStringLiteral("system serial number");
const QString SoftwareVersion = QStringLiteral("software version");
const QString SystemType = QStringLiteral("system type");
const QString FileVersion = QStringLiteral("file version");
const QString Date = QStringLiteral("date");
const QString MeasurementLength_m = QStringLiteral("Measurement length (m)");
const QString FocusLength_m = QStringLiteral("Focus length (m)");
const QString XInc_m = QStringLiteral("x inc (m)");
const QString XStart_m = QStringLiteral("x start (m)");
const QString XInc_ns = QStringLiteral("x inc (ns)");
const QString XStart_ns = QStringLiteral("x start (ns)");
const QString SpSize = QStringLiteral("SP size");
const QString UpScan = QStringLiteral("up scan");
const QString FrontPanelIndex = QStringLiteral("front panel index");
const QString StartIndex = QStringLiteral("start index");
const QString EndIndex = QStringLiteral("end index");
const QString GroupIndex = QStringLiteral("group index");
const QString MeasurementType = QStringLiteral("measurement type");
const QString ScaleFactor = QStringLiteral("scale factor");
const QString Gen7Gains = QStringLiteral("Gen7 gains");
// Gain sets: the prefix, a blank and s1, p1, s2 or p2 (older files: s, p).
const QString Gains = QStringLiteral("gain");
const QString ScatterGains = QStringLiteral("internal scatter gain");
const QString TransmissionGains = QStringLiteral("transmission calibration gain");
const QString ScatterCorrection = QStringLiteral("internal scatter correction");
const QString TransmissionCorrection = QStringLiteral("transmission calibration correction");
const QString ReflectionIL_dB = QStringLiteral("transmission correction: reflection IL (dB)");
const QString TransmissionIL_dB = QStringLiteral("transmission correction: transmission IL (dB)");
const QString ProcessingStart = QStringLiteral("processing start index");
const QString PointsToProcess = QStringLiteral("number of points to process");
const QString ScanRange_GHz = QStringLiteral("scan range GHz");
const QString CenterFrequency_GHz = QStringLiteral("center frequency GHz");
const QString HammingApplied = QStringLiteral("hamming window applied");
const QString HammingA0 = QStringLiteral("hamming a0");
const QString HammingCorrection = QStringLiteral("hamming correction");
const QString S = QStringLiteral("s");
const QString P = QStringLiteral("p");
// Versions 7 and below.
const QString SReal = QStringLiteral("s real");
const QString SImag = QStringLiteral("s imag");
const QString PReal = QStringLiteral("p real");
const QString PImag = QStringLiteral("p imag");

QString gain(QString const& prefix, char const* part)
{
    return prefix + QLatin1Char(' ') + QLatin1String(part);
}
} // namespace key

const char* const C_ReadSignature = "int UiOfdrMeasurement::readFromFile(const QString&, bool)";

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

int UiOfdrMeasurement::writeToFile(QString const& path, QString* reason)
{
    const bool reflection = m_traceOptions.acquisitionType == 0;
    syncUnitConversion();
    const double f = m_unitConversion.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);

    using datalib::Json;
    Json root;
    const auto gains = [&root](QString const& prefix, GainSettings const& g) {
        root[key::gain(prefix, "s1")] = Json(g.s1);
        root[key::gain(prefix, "p1")] = Json(g.p1);
        root[key::gain(prefix, "s2")] = Json(g.s2);
        root[key::gain(prefix, "p2")] = Json(g.p2);
    };
    root[key::FileType] = Json(C_WrittenFileType);
    root[key::SerialNumber] = Json(m_system.serialNumber);
    root[key::SoftwareVersion] = Json(m_system.softwareVersion);
    root[key::SystemType] = Json(m_system.systemType);
    root[key::FileVersion] = Json(C_WrittenFileVersion);
    root[key::Date] = Json(m_settings.timeStamp);
    root[key::MeasurementLength_m] = Json(mathlib::checkedToInt(m_traceOptions.acquisitionLength_ns * 0.1));
    root[key::FocusLength_m] = Json(m_acquisition.focusLength_ns * f);
    root[key::XInc_m] = Json(f * m_acquisition.xInc_ns * 0.5);
    root[key::XStart_m] = Json(f * m_acquisition.xStart_ns * 0.5);
    root[key::XInc_ns] = Json(0.5 * m_acquisition.xInc_ns);
    root[key::XStart_ns] = Json(0.5 * m_acquisition.xStart_ns);
    root[key::SpSize] = Json(m_acquisition.numPtsToProcess);
    root[key::UpScan] = Json(m_acquisition.upScan);
    root[key::FrontPanelIndex] =
        Json(clampToInt(qint64(m_acquisition.frontPanelIndex) - m_acquisition.procStartIndex));
    root[key::StartIndex] =
        Json(clampToInt(qint64(m_acquisition.displayStartIndex) - m_acquisition.procStartIndex));
    root[key::EndIndex] =
        Json(clampToInt(qint64(m_acquisition.displayEndIndex) - m_acquisition.procStartIndex));
    root[key::GroupIndex] = Json(m_acquisition.groupIndex);
    root[key::MeasurementType] = Json(reflection ? "reflection" : "transmission");
    root[key::ScaleFactor] = Json(reflection ? 1 : 2);
    root[key::Gen7Gains] = Json(m_acquisition.gain.interpretAsGen7Gains);
    gains(key::Gains, m_acquisition.gain);
    root[key::ScatterCorrection] = Json(m_acquisition.internalScatterCorrectionFactor);
    root[key::TransmissionCorrection] = Json(m_acquisition.linearTransmissionCorrectionFactor);
    gains(key::ScatterGains, m_acquisition.gainUsedForScatterCorrection);
    gains(key::TransmissionGains, m_acquisition.gainUsedForTransmissionCorrection);
    root[key::ReflectionIL_dB] = Json(m_acquisition.transmissionCorrectionReflIL);
    root[key::TransmissionIL_dB] = Json(m_acquisition.transmissionCorrectionTransIL);
    root[key::ProcessingStart] = Json(0);
    root[key::PointsToProcess] = Json(m_acquisition.numPtsToProcess);
    root[key::ScanRange_GHz] = Json(m_acquisition.scanRange_GHz);
    root[key::CenterFrequency_GHz] = Json(m_acquisition.centerFrequency_GHz);
    root[key::HammingApplied] = Json(m_acquisition.hammingWindowApplied);
    root[key::HammingA0] = Json(m_acquisition.hammingA0);
    root[key::HammingCorrection] = Json(m_acquisition.hammingCorrection);

    // The channels as they arrived: the windowed pair when the instrument
    // applied its window. They start at the processing start, like the
    // indices above, and must lie inside the stored points.
    if (m_acquisition.hammingWindowApplied)
        ensureWindowed();
    else
        ensureUnwindowed();
    Ipp32fc const* s = m_acquisition.hammingWindowApplied ? m_sWindowed.get() : m_sUnwindowed.get();
    Ipp32fc const* p = m_acquisition.hammingWindowApplied ? m_pWindowed.get() : m_pUnwindowed.get();
    const bool pairValid = m_acquisition.hammingWindowApplied ? m_windowedValid : m_unwindowedValid;
    const bool inside = m_acquisition.procStartIndex >= 0 && m_acquisition.numPtsToProcess > 0 &&
                        qint64(m_acquisition.procStartIndex) + m_acquisition.numPtsToProcess <= m_spSize;
    QString why;
    try {
        bool sOk = false;
        bool pOk = false;
        if (pairValid && inside && s && p) {
            const unsigned long n = static_cast<unsigned long>(m_acquisition.numPtsToProcess);
            root[key::S] = Json(datalib::Ipp32fcCpp::fromArray(s + m_acquisition.procStartIndex, n, &sOk));
            root[key::P] = Json(datalib::Ipp32fcCpp::fromArray(p + m_acquisition.procStartIndex, n, &pOk));
        }
        if (sOk && pOk) {
            filelib::JsonFile file(path, false);
            if (file.dataSet(root) == 0 &&
                file.saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::BinMapZlib7,
                                    false) == 0)
                return 0;
            why = file.errorString();
        }
    } catch (std::bad_alloc const&) {
        // Runs on a pool thread: nothing may escape.
        qWarning() << Q_FUNC_INFO << ": ERROR not enough memory to write the trace:"
                   << "spSize=" << m_spSize;
    }
    qCritical().noquote() << QString::fromLatin1(Q_FUNC_INFO) + QStringLiteral(" - Unable to write file: ") +
                                 path;
    if (reason)
        *reason = why;
    return -1;
}

namespace measurementfile {

// What the reader needs of the header beyond the members it sets.
struct Header {
    int version = 0;
    int spSize = 0;    // "SP size" as stored
    int procStart = 0; // checked: inside [0, spSize)
    int points = 0;    // "number of points to process" as stored
    int frontPanel = 0;
    int displayStart = 0;
    int displayEnd = 0;
};

// Samples [procStart, min("SP size", stored)) of each channel, and how many
// each channel stored from sample 0.
struct Channels {
    QVector<Ipp32fc> s;
    QVector<Ipp32fc> p;
    qint64 sStored = 0;
    qint64 pStored = 0;
};

} // namespace measurementfile

namespace {

using measurementfile::Channels;
using measurementfile::Header;

// How many samples from procStart a channel that stores `stored` gives.
int usable(Header const& h, qint64 stored)
{
    return int(std::min<qint64>(std::max<qint64>(stored - h.procStart, 0), h.spSize - h.procStart));
}

// Version 7 and below: arrays of numbers; a part the file lacks is zero.
void loadArrays(datalib::Json const& root, Header const& h, QString const& reKey, QString const& imKey,
                QVector<Ipp32fc>& out, qint64& stored)
{
    const QVector<double> re = root.toValue<QVector<double>>(reKey, nullptr);
    const QVector<double> im = root.toValue<QVector<double>>(imKey, nullptr);
    stored = std::min(re.size(), im.size());
    out.resize(usable(h, std::max(re.size(), im.size())));
    for (int k = 0; k < out.size(); ++k) {
        const int i = h.procStart + k;
        out[k].re = i < re.size() ? mathlib::checkedToFloat(re[i]) : 0.0f;
        out[k].im = i < im.size() ? mathlib::checkedToFloat(im[i]) : 0.0f;
    }
}

// Versions 8 to 10: little-endian (re, im) float pairs, S then P, "SP size"
// each; read as far as the file goes, never further.
void loadSideBlock(QFile& side, Header const& h, qint64 blockStart, QVector<Ipp32fc>& out, qint64& stored)
{
    const qint64 from = blockStart + qint64(h.procStart) * 8;
    const qint64 available = std::max<qint64>(side.size() - from, 0) / 8;
    out.resize(usable(h, h.procStart + available));
    qint64 got = 0;
    if (!out.isEmpty() && side.seek(from))
        got = std::max<qint64>(side.read(reinterpret_cast<char*>(out.data()), qint64(out.size()) * 8), 0) / 8;
    out.resize(int(got));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (Ipp32fc& x : out) {
        x.re = qFromLittleEndian(x.re);
        x.im = qFromLittleEndian(x.im);
    }
#endif
    stored = h.procStart + got;
}

// Version 11 on: a complex-vector record as loadFile decoded it (released
// here); a record that could not be read gives no sample.
void loadRecord(Header const& h, datalib::Ipp32fcCppVector& record, QVector<Ipp32fc>& out, qint64& stored)
{
    stored = record.size();
    out.resize(usable(h, stored));
    for (int k = 0; k < out.size(); ++k) {
        datalib::Ipp32fcCpp const& sample = record[h.procStart + k];
        out[k].re = sample.re;
        out[k].im = sample.im;
    }
    record = datalib::Ipp32fcCppVector();
}

// The bytes of a regular file (or a link to one) of at most maxBytes, read
// no further than the size it had when opened. Anything else is refused
// before it is opened: a FIFO would block the open, a device never ends.
bool readBounded(QFile& file, qint64 maxBytes, QByteArray& bytes)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        qWarning() << C_ReadSignature << ": ERROR not a regular file:" << file.fileName();
        return false;
    }
    if (info.size() > maxBytes) {
        qWarning() << C_ReadSignature << ": ERROR file larger than the largest measurement file:"
                   << "bytes=" << info.size() << "max=" << maxBytes;
        return false;
    }
    if (filelib::basefile_detail::openRead(file) != 0)
        return false;
    const qint64 size = file.size();
    if (file.isSequential() || size > maxBytes)
        return false;
    bytes = file.read(size);
    return file.error() == QFileDevice::NoError;
}

// "SP size" within what a file may hold and a known file type (0, -2, -3),
// and the version.
int readFileIdentity(datalib::Json const& root, Header& h)
{
    char const* const reader = C_ReadSignature;
    h.spSize = root.toValueWithDefault<int>(key::SpSize, 0, nullptr);
    if (h.spSize <= 0) {
        criticalHeader(reader);
        return -2;
    }
    if (h.spSize > UiOfdrMeasurement::C_MaxFileSpSize) {
        qWarning() << reader << ": ERROR \"SP size\" above the largest trace a file may hold:"
                   << "spSize=" << h.spSize << "max=" << UiOfdrMeasurement::C_MaxFileSpSize;
        criticalHeader(reader);
        return -2;
    }
    if (!acceptedFileTypes().contains(root.toValue<QString>(key::FileType, nullptr))) {
        qWarning().noquote() << QString::fromLatin1(reader) +
                                    QStringLiteral(
                                        " - File is not a Tarn Photonic Analyzer measurement file");
        return -3;
    }

    h.version = root.toValueWithDefault<int>(key::FileVersion, 0, nullptr);
    return 0;
}

// The gains of the measurement and of the scatter and transmission
// calibrations.
void readGainSets(datalib::Json const& root, GainSettings& gain, GainSettings& scatter,
                  GainSettings& transmission)
{
    const bool gen7 = root.toValueWithDefault<bool>(key::Gen7Gains, false, nullptr);
    gain.interpretAsGen7Gains = gen7;
    scatter.interpretAsGen7Gains = gen7;

    // Older files name the first gains without the digit; that name counts
    // only when the new one is absent.
    const auto readGains = [&root](QString const& prefix, GainSettings& gains) {
        const auto keepFirst = [&root](QString const& name, QString const& oldName, uint16_t& out) {
            root.toValue<unsigned short>(root.contains(name) ? name : oldName, out);
        };
        keepFirst(key::gain(prefix, "s1"), key::gain(prefix, "s"), gains.s1);
        keepFirst(key::gain(prefix, "p1"), key::gain(prefix, "p"), gains.p1);
        root.toValueWithDefault<unsigned short>(key::gain(prefix, "s2"), 0, gains.s2);
        root.toValueWithDefault<unsigned short>(key::gain(prefix, "p2"), 0, gains.p2);
    };
    readGains(key::Gains, gain);
    readGains(key::ScatterGains, scatter);
    GainSettings const& sc = scatter;
    GainSettings& tc = transmission;
    root.toValueWithDefault<unsigned short>(key::gain(key::TransmissionGains, "s1"), sc.s1, tc.s1);
    root.toValueWithDefault<unsigned short>(key::gain(key::TransmissionGains, "p1"), sc.p1, tc.p1);
    root.toValueWithDefault<unsigned short>(key::gain(key::TransmissionGains, "s2"), sc.s2, tc.s2);
    root.toValueWithDefault<unsigned short>(key::gain(key::TransmissionGains, "p2"), sc.p2, tc.p2);
}

} // namespace

struct UiOfdrMeasurement::LoadedFile {
    QString path;
    int code = -1; // 0 parsed, -1 not read, -2 out of memory
    std::shared_ptr<datalib::Json> root;
    // Version 11 on: the records, decoded by loadFile; broken when present
    // but not readable.
    datalib::Ipp32fcCppVector s;
    datalib::Ipp32fcCppVector p;
    bool sBroken = false;
    bool pBroken = false;
};

std::shared_ptr<UiOfdrMeasurement::LoadedFile> UiOfdrMeasurement::loadFile(QString const& path)
{
    auto loaded = std::make_shared<LoadedFile>();
    loaded->path = path;
    // A stand-in name (not valid UTF-8) is read through a descriptor.
    int fd = -1;
    const QString readable = filelib::openableFilePath(path, fd);
    const std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* d) {
        if (*d >= 0)
            ::close(*d);
    });
    if (readable.isEmpty()) {
        qWarning() << C_ReadSignature << ": ERROR the name is a stand-in and a file's own name:" << path;
        criticalUnableToRead(C_ReadSignature, path);
        return loaded;
    }
    try {
        filelib::JsonFile file(readable, false);
        QByteArray bytes;
        if (!readBounded(file.file(), C_MaxFileBytes, bytes) || file.loadByteArray(bytes) != 0) {
            criticalUnableToRead(C_ReadSignature, path);
            return loaded;
        }
        bytes = QByteArray();
        loaded->root = file.data();
        loaded->code = 0;
        // Inflating the records is the costly part: here, off the trace,
        // for any header the reader will not refuse outright.
        datalib::Json const* root = loaded->root.get();
        if (!root || !root->isObject())
            return loaded;
        const int spSize = root->toValueWithDefault<int>(key::SpSize, 0, nullptr);
        if (spSize <= 0 || spSize > C_MaxFileSpSize ||
            !acceptedFileTypes().contains(root->toValue<QString>(key::FileType, nullptr)) ||
            root->toValueWithDefault<int>(key::FileVersion, 0, nullptr) <= 10)
            return loaded;
        bool ok = false;
        loaded->s = root->toValue<datalib::Ipp32fcCppVector>(key::S, &ok);
        loaded->sBroken = !ok && root->contains(key::S);
        loaded->p = root->toValue<datalib::Ipp32fcCppVector>(key::P, &ok);
        loaded->pBroken = !ok && root->contains(key::P);
    } catch (std::bad_alloc const&) {
        loaded->code = -2;
    }
    return loaded;
}

int UiOfdrMeasurement::readFromFile(QString const& path, bool)
{
    return takeFile(*loadFile(path));
}

int UiOfdrMeasurement::takeFile(LoadedFile& loaded)
{
    QString const& path = loaded.path;
    // Set once the trace has been touched: from then on every failure leaves
    // the slot free and without channel data.
    bool touched = false;
    const auto fail = [&](int code) {
        if (touched) {
            m_hasData = false;
            m_windowedValid = false;
            m_unwindowedValid = false;
            m_spSize = 0;
            m_acquisition.numPtsToProcess = 0;
            ++m_spDataGeneration;
        }
        return code;
    };

    try {
        if (loaded.code == -1)
            return -1;

        touched = true;
        m_settings.fileName = path;
        m_traceOptions.isFromInstrument = false;
        m_traceOptions.isCopied = false;
        m_hasData = false;
        if (loaded.code != 0)
            throw std::bad_alloc();

        const std::shared_ptr<datalib::Json> rootPtr = loaded.root;
        if (!rootPtr || !rootPtr->isObject() || rootPtr->size() == 0) {
            criticalHeader(C_ReadSignature);
            return fail(-2);
        }
        datalib::Json const& root = *rootPtr;

        Header header;
        int result = readFileHeader(root, header);
        if (result == 0)
            result = checkFileHeader(header);
        if (result != 0)
            return fail(result);

        Channels channels;
        if (header.version <= 7) {
            loadArrays(root, header, key::SReal, key::SImag, channels.s, channels.sStored);
            loadArrays(root, header, key::PReal, key::PImag, channels.p, channels.pStored);
        } else if (header.version <= 10) {
            QFile side(sideFileName(path));
            if (!QFileInfo(side.fileName()).isFile() || !side.open(QIODevice::ReadOnly)) {
                qWarning().noquote() << QStringLiteral("Unable to open file for reading: ") + side.fileName();
                return fail(-1);
            }
            loadSideBlock(side, header, 0, channels.s, channels.sStored);
            loadSideBlock(side, header, qint64(header.spSize) * 8, channels.p, channels.pStored);
        } else {
            loadRecord(header, loaded.s, channels.s, channels.sStored);
            loadRecord(header, loaded.p, channels.p, channels.pStored);
            // A cut or damaged record beside a good one would load as zeros
            // under the file's name, and a later save would keep them as
            // good data. Neither record readable: no channel data below.
            const bool sBroken = loaded.sBroken && !channels.p.isEmpty();
            if (sBroken || (loaded.pBroken && !channels.s.isEmpty())) {
                qWarning() << C_ReadSignature << ": ERROR channel record not readable:"
                           << "channel=" << (sBroken ? "s" : "p");
                criticalUnableToRead(C_ReadSignature, path);
                return fail(-2);
            }
        }

        result = takeFileChannels(header, channels);
        return result < 0 ? fail(result) : result;
    } catch (std::bad_alloc const&) {
        qWarning() << C_ReadSignature << ": ERROR not enough memory for the file:" << path;
        criticalHeader(C_ReadSignature);
        return fail(-2);
    }
}

int UiOfdrMeasurement::readFileHeader(datalib::Json const& root, Header& h)
{
    char const* const reader = C_ReadSignature;
    const int identity = readFileIdentity(root, h);
    if (identity != 0)
        return identity;

    // Scalar keys; a member without its key keeps its value where noted.
    if (root.contains(key::MeasurementType))
        m_traceOptions.acquisitionType =
            root.toValue<QString>(key::MeasurementType, nullptr) == QLatin1String("reflection") ? 0 : 1;

    double groupIndex = root.toValueWithDefault<double>(key::GroupIndex, C_DefaultFileGroupIndex, nullptr);
    const float groupIndexF = mathlib::checkedToFloat(groupIndex);
    if (!(std::isfinite(groupIndexF) && groupIndexF > 0.0f)) {
        qWarning() << reader << ": WARNING group index not usable, default taken:"
                   << "groupIndex=" << groupIndex << "default=" << C_DefaultFileGroupIndex;
        groupIndex = C_DefaultFileGroupIndex;
    }
    m_acquisition.groupIndex = mathlib::checkedToFloat(groupIndex);
    m_traceOptions.groupIndex = m_acquisition.groupIndex;
    syncUnitConversion();
    const double g = m_unitConversion.unitConversion(StringCodes::Unit_m, StringCodes::Unit_ns);

    h.frontPanel = m_acquisition.frontPanelIndex;
    h.displayStart = m_acquisition.displayStartIndex;
    h.displayEnd = m_acquisition.displayEndIndex;
    root.toValue<int>(key::FrontPanelIndex, h.frontPanel);
    root.toValue<int>(key::StartIndex, h.displayStart);
    root.toValue<int>(key::EndIndex, h.displayEnd);

    root.toValueWithDefault<float>(key::ScanRange_GHz, 5000.0f, m_acquisition.scanRange_GHz);
    root.toValueWithDefault<float>(key::CenterFrequency_GHz, 193828.0f, m_acquisition.centerFrequency_GHz);

    readGainSets(root, m_acquisition.gain, m_acquisition.gainUsedForScatterCorrection,
                 m_acquisition.gainUsedForTransmissionCorrection);

    root.toValue<float>(key::ScatterCorrection, m_acquisition.internalScatterCorrectionFactor);
    root.toValueWithDefault<float>(key::TransmissionCorrection, m_acquisition.internalScatterCorrectionFactor,
                                   m_acquisition.linearTransmissionCorrectionFactor);
    root.toValueWithDefault<float>(key::ReflectionIL_dB, 1.0f, m_acquisition.transmissionCorrectionReflIL);
    root.toValueWithDefault<float>(key::TransmissionIL_dB, 1.0f, m_acquisition.transmissionCorrectionTransIL);
    root.toValueWithDefault<bool>(key::UpScan, true, m_acquisition.upScan);
    root.toValue<QString>(key::Date, m_settings.timeStamp);
    root.toValue<QString>(key::SystemType, m_system.systemType);

    readFileAxis(root, g);

    h.procStart = root.toValueWithDefault<int>(key::ProcessingStart, 0, nullptr);
    h.points = root.toValueWithDefault<int>(key::PointsToProcess, h.spSize, nullptr);
    return 0;
}

void UiOfdrMeasurement::readFileAxis(datalib::Json const& root, double g)
{
    const double length_m = root.toValueWithDefault<double>(key::MeasurementLength_m, 20.0, nullptr);
    m_traceOptions.acquisitionLength_ns = mathlib::checkedToInt(10.0 * length_m);
    const double focus_m = root.toValueWithDefault<double>(key::FocusLength_m, 0.0, nullptr);
    m_acquisition.focusLength_ns = mathlib::checkedToFloat(g * focus_m);
    m_traceOptions.focusLength_ns = m_acquisition.focusLength_ns;

    // Both forms of the step and the start absent: no step (the scan range
    // supplies it below), and the start from the indices.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double xInc = root.toValueWithDefault<double>(
        key::XInc_ns, g * root.toValueWithDefault<double>(key::XInc_m, nan, nullptr), nullptr);
    const double xStart = root.toValueWithDefault<double>(
        key::XStart_ns, g * root.toValueWithDefault<double>(key::XStart_m, nan, nullptr), nullptr);
    m_acquisition.xInc_ns = 2.0 * xInc;
    m_acquisition.xStart_ns = 2.0 * xStart;
    if (m_acquisition.scanRange_GHz > 0.0f && std::isfinite(m_acquisition.scanRange_GHz))
        m_acquisition.xInc_ns = std::round(1.0 / double(m_acquisition.scanRange_GHz) * 1e8) / 1e8;

    root.toValueWithDefault<bool>(key::HammingApplied, false, m_acquisition.hammingWindowApplied);
    root.toValueWithDefault<double>(key::HammingA0, 0.54, m_acquisition.hammingA0);
    root.toValueWithDefault<double>(key::HammingCorrection, 0.54, m_acquisition.hammingCorrection);
}

int UiOfdrMeasurement::checkFileHeader(Header& h)
{
    char const* const reader = C_ReadSignature;
    // The plots take the step as a float.
    if (!(std::isfinite(mathlib::checkedToFloat(m_acquisition.xInc_ns)) && m_acquisition.xInc_ns > 0.0)) {
        qWarning() << reader << ": ERROR no usable delay step:"
                   << "xInc_ns=" << m_acquisition.xInc_ns << "scanRange_GHz=" << m_acquisition.scanRange_GHz;
        criticalHeader(reader);
        return -2;
    }
    if (h.procStart < 0 || h.procStart >= h.spSize) {
        qWarning() << reader << ": ERROR processing start outside the data:"
                   << "procStartIndex=" << h.procStart << "spSize=" << h.spSize;
        criticalHeader(reader);
        return -2;
    }
    if (h.points <= 0) {
        qWarning() << reader << ": ERROR no point to process:"
                   << "numPtsToProcess=" << h.points << "procStartIndex=" << h.procStart
                   << "spSize=" << h.spSize;
        criticalHeader(reader);
        return -2;
    }
    // The start is the delay of the display start sample.
    if (!std::isfinite(m_acquisition.xStart_ns))
        m_acquisition.xStart_ns = (double(h.displayStart) - double(h.frontPanel)) * m_acquisition.xInc_ns;
    return 0;
}

int UiOfdrMeasurement::takeFileChannels(Header const& h, Channels& c)
{
    char const* const reader = C_ReadSignature;
    // The trace is as long as the longer channel the file holds, within
    // "SP size": a header alone never sizes the buffers.
    const int spSize = std::max(c.s.size(), c.p.size());
    if (spSize == 0) {
        qWarning() << reader << ": ERROR no channel data in the file:"
                   << "version=" << h.version << "spSize=" << h.spSize;
        criticalHeader(reader);
        return -2;
    }
    const int points = std::min(h.points, spSize);
    const qint64 rebasedStart = qint64(h.displayStart) - h.procStart;
    const qint64 start = std::min<qint64>(std::max<qint64>(rebasedStart, 0), points);
    const qint64 rebasedEnd = qint64(h.displayEnd) - h.procStart;
    const qint64 end = std::min<qint64>(std::max<qint64>(rebasedEnd, start), points);
    if (points != h.points || start != rebasedStart || end != rebasedEnd) {
        qWarning() << reader << ": WARNING file header ranges clipped to the data:"
                   << "spSize=" << h.spSize << "procStartIndex=" << h.procStart
                   << "numPtsToProcess=" << h.points << "->" << points << "startIndex=" << h.displayStart
                   << "->" << start << "endIndex=" << h.displayEnd << "->" << end;
    }
    const auto shortChannel = [&](char const* channel, qint64 stored) {
        if (stored < h.spSize)
            qWarning() << reader << ": WARNING channel data shorter than \"SP size\", rest zero-filled:"
                       << "channel=" << channel << "samples=" << stored << "spSize=" << h.spSize;
    };
    shortChannel("s", c.sStored);
    shortChannel("p", c.pStored);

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
    const bool applied = m_acquisition.hammingWindowApplied;
    // What a channel lacks is zero, never what the buffer held before.
    const auto copy = [spSize](QVector<Ipp32fc>& from, Ipp32fc* dst) {
        std::copy(from.cbegin(), from.cend(), dst);
        std::fill(dst + from.size(), dst + spSize, Ipp32fc{0.0f, 0.0f});
        from = QVector<Ipp32fc>();
    };
    copy(c.s, applied ? m_sWindowed.get() : m_sUnwindowed.get());
    copy(c.p, applied ? m_pWindowed.get() : m_pUnwindowed.get());

    m_acquisition.xStart_ns += double(start - rebasedStart) * m_acquisition.xInc_ns;
    m_spSize = spSize;
    m_acquisition.numPtsToProcess = points;
    m_acquisition.procStartIndex = 0;
    m_acquisition.frontPanelIndex = clampToInt(qint64(h.frontPanel) - h.procStart);
    m_acquisition.displayStartIndex = int(start);
    m_acquisition.displayEndIndex = int(end);
    m_acquisition.beforeFrontPanel_pts =
        pointsBeforeFrontPanel(m_acquisition.xStart_ns, m_acquisition.xInc_ns);
    m_windowedValid = applied;
    m_unwindowedValid = !applied;
    m_amplitudeFromUnwindowed = !applied;
    ++m_spDataGeneration;
    m_results.displayRangeWarned = false;
    m_hasData = true;
    return h.version <= 13 ? 1 : 0;
}
