// Measurement file: what the writer stores, write-then-read reproducing the
// processing, the older layouts, the failure codes, the header defaults and
// a table of hostile headers that must load clipped or be refused cleanly.

#include "FileSizeLimit.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"
#include "LogCapture.h"
#include "PeakResident.h"
#include "SyntheticFrame.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "TraceInternals.h"
#include "UiOfdrMeasurement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Text that the expected log lines start with. It is compared character for character, so a
// changed parameter list of the method has to be repeated here.
const QString C_Read = QStringLiteral("int UiOfdrMeasurement::readFromFile(const QString&, bool)");
const QString C_Write = QStringLiteral("int UiOfdrMeasurement::writeToFile(const QString&, QString*)");

using Trace = zeftest::TraceInternals;

// What getData hands out, kept together so that two traces can be compared field by field after
// the same pass.
struct Results {
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0.0f;
    float xInc = 0.0f;
};

// The processing pass of the UI model.
Results process(UiOfdrMeasurement& t)
{
    Results r;
    // getData also fills in the settings; they are left out of Results, and the tests that need
    // them read them from the trace.
    ITYPE_MeasurementSettings ms;
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
    t.getData(r.amplitude, r.rl, r.il, r.locations, r.types, r.xStart, r.xInc, ms);
    return r;
}

// Bit for bit, NaN padding included.
bool sameBits(QVector<float> const& a, QVector<float> const& b)
{
    // The sizes are compared first so that memcmp stays inside both buffers. An ordinary == would
    // call two NaN different, and would call 0.0 and -0.0 equal.
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(float)) == 0;
}

// A trace with a reflective spike at 1.5 ns over plain backscatter.
zeftest::SyntheticFibre spikeFibre()
{
    zeftest::SyntheticFibre fibre;
    // At 0.0002 ns per step 16384 points span about 3.28 ns, so the spike at 1.5 ns and the loss
    // at 2.5 ns both fall inside the trace.
    fibre.n = 16384;
    fibre.backscatter_dB = -90.0;
    fibre.spikes = {{1.5, -40.0}};
    fibre.losses = {{2.5, 3.0}};
    fibre.noiseLike = true;
    fibre.acquisitionMode_ns = 205;
    // With the 0.0002 ns step this puts the start at -0.02 ns, which the file stores halved, as
    // -0.01.
    fibre.beforeFrontPanel_pts = 100;
    return fibre;
}

void load(UiOfdrMeasurement& t, zeftest::SyntheticFibre const& fibre)
{
    // One fibre description yields channels, acquisition data and settings that fit each other;
    // they are passed on in a single call, as a frame from the instrument would be.
    const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
    t.setMeasuredData(f.spData, f.ofdrData, f.settings, fibre.fromInstrument);
}

// Only the lines this reader and writer log; the data library's own lines
// are its tests' business.
QList<zeftest::LogLine> ownLines(zeftest::LogCapture& cap)
{
    // Taking the lines also empties the capture, so a test can check one capture twice and see
    // only the newer lines the second time, as failedWriteKeepsEarlierFile does.
    QList<zeftest::LogLine> own;
    for (zeftest::LogLine const& l : cap.take()) {
        if (l.text.contains(QLatin1String("UiOfdrMeasurement::")) ||
            l.text.startsWith(QLatin1String("Unable to open file for reading: ")))
            own.append(l);
    }
    return own;
}

// A macro, so that a failed QVERIFY2 returns from the test itself and not just from a helper. The
// argument is variadic because the commas inside a braced list would otherwise split it into
// several macro arguments.
#define EXPECT_OWN_LOG(cap, ...)                                                                             \
    do {                                                                                                     \
        const QString d_ = zeftest::LogCapture::diff(ownLines(cap), QList<zeftest::LogLine>(__VA_ARGS__));   \
        QVERIFY2(d_.isEmpty(), qPrintable(d_));                                                              \
    } while (0)

// ---- hand-made files of every layout ----------------------------------------

enum class Layout { Arrays, SideFile, Records };

// Recognisable samples: S k = (k + 1, -(k + 1)) / 1024, P k = (k + 0.5, 2k) / 512.
QVector<Ipp32fc> channel(int n, bool s)
{
    // For k = 0, S is (1/1024, -1/1024) and P is (0.5/512, 0). The divisors are powers of two, so
    // the floats are exact and survive the way through decimal text, and a swap of channels or of
    // re and im shows.
    QVector<Ipp32fc> v(n);
    for (int k = 0; k < n; ++k)
        v[k] = s ? Ipp32fc{(k + 1) / 1024.0f, -(k + 1) / 1024.0f}
                 : Ipp32fc{(k + 0.5f) / 512.0f, 2.0f * k / 512.0f};
    return v;
}

// A header as this system writes it for n points: 50 points before the front
// panel, 0.0002 ns internal step, all displayed.
QJsonObject baseHeader(int n, int version)
{
    QJsonObject h;
    h["file type"] = "Tarn Photonic Analyzer File";
    // A negative version leaves the key out, which is how the oldest headers are imitated.
    if (version >= 0)
        h["file version"] = version;
    h["SP size"] = n;
    h["number of points to process"] = n;
    h["processing start index"] = 0;
    h["group index"] = 1.4682;
    h["scan range GHz"] = 5000;
    // Delays are stored at half their internal value. The 0.0001 here becomes 0.0002 ns, which is
    // also 1/5000 GHz, and the start of -0.005 becomes -0.01 ns, 50 steps before the front panel.
    h["x inc (ns)"] = 0.0001;
    h["x start (ns)"] = -0.005;
    h["front panel index"] = 50;
    h["start index"] = 0;
    h["end index"] = n;
    h["measurement type"] = "reflection";
    return h;
}

// The header with the channels in the given layout. sCount / pCount shorten
// what is stored of each channel (the side file is cut after S's stored part
// and P's stored part, in that order).
void writeFixture(QString const& path, QJsonObject const& header, Layout layout, QVector<Ipp32fc> const& s,
                  QVector<Ipp32fc> const& p)
{
    // The checks in this helper return only from the helper. The test is marked failed but its
    // body goes on, so the messages that follow may be consequences of the first one.
    datalib::Json root{QJsonValue(header)};
    filelib::JsonFile file(path, false);
    // Four plain number lists, re and im apart. Widening float to double is exact, so the samples
    // come back unchanged.
    if (layout == Layout::Arrays) {
        QJsonArray sr, si, pr, pi;
        for (Ipp32fc const& x : s) {
            sr.append(double(x.re));
            si.append(double(x.im));
        }
        for (Ipp32fc const& x : p) {
            pr.append(double(x.re));
            pi.append(double(x.im));
        }
        root["s real"] = datalib::Json(QJsonValue(sr));
        root["s imag"] = datalib::Json(QJsonValue(si));
        root["p real"] = datalib::Json(QJsonValue(pr));
        root["p imag"] = datalib::Json(QJsonValue(pi));
        file.dataSet(root);
        QCOMPARE(int(file.save()), 0);
    } else if (layout == Layout::SideFile) {
        file.dataSet(root);
        QCOMPARE(int(file.save()), 0);
        // The side file holds no counts or separators: 8 bytes per sample, re then im, little
        // endian, all of S and then all of P. With "SP size" 64 the first 512 bytes are S, so a
        // cut file loses P first.
        QByteArray bytes;
        for (QVector<Ipp32fc> const* c : {&s, &p}) {
            for (Ipp32fc const& x : *c) {
                char b[8];
                qToLittleEndian(x.re, b);
                qToLittleEndian(x.im, b + 4);
                bytes.append(b, 8);
            }
        }
        const QFileInfo info(path);
        // The side file lies next to the header and differs in its last suffix only: old.ofdr goes
        // with old.bin.
        QFile side(info.dir().filePath(info.completeBaseName() + ".bin"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        QCOMPARE(side.write(bytes), qint64(bytes.size()));
    } else {
        // Here each channel becomes a record in the JSON text, while its samples go compressed
        // into the binary container behind the text.
        datalib::Ipp32fcCppVector sv, pv;
        for (Ipp32fc const& x : s)
            sv.append(datalib::Ipp32fcCpp(x));
        for (Ipp32fc const& x : p)
            pv.append(datalib::Ipp32fcCpp(x));
        root["s"] = datalib::Json(sv);
        root["p"] = datalib::Json(pv);
        file.dataSet(root);
        QCOMPARE(
            int(file.saveWithBinary(QJsonDocument::Indented, datalib::conversions::json::BinMapZlib7, false)),
            0);
    }
}

// The stored channel as interleaved floats.
QVector<float> interleaved(QVector<Ipp32fc> const& c)
{
    // Puts the samples in the order re, im, re, im, which is how sData and pData deliver them, so
    // 64 samples give 128 floats.
    QVector<float> v;
    for (Ipp32fc const& x : c)
        v << x.re << x.im;
    return v;
}

// The channel is taken by value, so padding it leaves the caller's copy at its stored length.
QVector<Ipp32fc> withZeros(QVector<Ipp32fc> c, int n)
{
    c.resize(n); // value-initialised: zeros
    return c;
}

QVector<Ipp32fc> tail(QVector<Ipp32fc> const& c, int from)
{
    // Expected content after a read that drops the samples in front of the processing start; from
    // = 0 gives the whole channel.
    return c.mid(from);
}

QByteArray readAll(QString const& path)
{
    // A file that cannot be opened reads as empty, so the failure shows up in the caller's next
    // comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(QString const& path, QByteArray const& bytes)
{
    // Opening for writing truncates, so shorter content does not leave the end of the old file
    // behind.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

} // namespace

// Needed for Layout to be a column type in the data tables. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Layout)

class tst_MeasurementFile : public QObject, zeftest::TempFolder {
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and skips the remaining tests if it fails, so no test works
    // without its folder.
    void initTestCase() { QVERIFY(folderReady()); }

    void writtenFileHoldsEveryKey()
    {
        UiOfdrMeasurement t;
        zeftest::SyntheticFibre fibre = spikeFibre();
        // The arguments run s1, s2, p1, p2, as the checks below show. Each of the twelve gains has
        // its own number, so a gain stored under another's key is noticed.
        fibre.gain = ITYPE_GainSettings(11, 12, 13, 14, false, true);
        fibre.gainUsedForScatterCorrection = ITYPE_GainSettings(21, 22, 23, 24, false, false);
        fibre.gainUsedForTransmissionCorrection = ITYPE_GainSettings(31, 32, 33, 34, false, false);
        load(t, fibre);
        const QString file = path("keys.ofdr");
        zeftest::LogCapture cap;
        QCOMPARE(t.writeToFile(file), 0);
        EXPECT_OWN_LOG(cap, {});

        // Indented JSON text, its final newline, one NUL, then the container.
        const QByteArray bytes = readAll(file);
        // JSON writes a NUL inside a string as an escape, so the first raw NUL marks the end of
        // the text.
        const int nul = bytes.indexOf('\0');
        QVERIFY(nul > 0);
        QCOMPARE(bytes.at(nul - 1), '\n');
        QVERIFY(bytes.size() > nul + 1);
        QJsonParseError err;
        const QJsonObject o = QJsonDocument::fromJson(bytes.left(nul), &err).object();
        QCOMPARE(err.error, QJsonParseError::NoError);

        QStringList keys = {"file type",
                            "system serial number",
                            "software version",
                            "system type",
                            "file version",
                            "date",
                            "Measurement length (m)",
                            "Focus length (m)",
                            "x inc (m)",
                            "x start (m)",
                            "x inc (ns)",
                            "x start (ns)",
                            "SP size",
                            "up scan",
                            "front panel index",
                            "start index",
                            "end index",
                            "group index",
                            "measurement type",
                            "scale factor",
                            "Gen7 gains",
                            "gain s1",
                            "gain p1",
                            "gain s2",
                            "gain p2",
                            "internal scatter correction",
                            "transmission calibration correction",
                            "internal scatter gain s1",
                            "internal scatter gain p1",
                            "internal scatter gain s2",
                            "internal scatter gain p2",
                            "transmission calibration gain s1",
                            "transmission calibration gain p1",
                            "transmission calibration gain s2",
                            "transmission calibration gain p2",
                            "transmission correction: reflection IL (dB)",
                            "transmission correction: transmission IL (dB)",
                            "processing start index",
                            "number of points to process",
                            "scan range GHz",
                            "center frequency GHz",
                            "hamming window applied",
                            "hamming a0",
                            "hamming correction",
                            "s",
                            "p"};
        // QJsonObject returns its keys sorted, so the list is sorted as well. Comparing the whole
        // lists catches an extra key as well as a lost one.
        keys.sort();
        QCOMPARE(o.keys(), keys);

        // Reflection, group index 1.4682: f = 0.299792458 / (2 x 1.4682) m per internal ns.
        const double f = 299792458.0 * 1e-9 / double(1.4682f) / 2.0;
        QCOMPARE(o["file type"].toString(), QString("Tarn Photonic Analyzer File"));
        QCOMPARE(o["file version"].toDouble(), 14.0);
        // Half of the internal step of 0.0002 ns. The start below follows the same rule: 100
        // points x 0.0002 / 2 = 0.01, negative because it lies before the front panel.
        QCOMPARE(o["x inc (ns)"].toDouble(), 0.0001);
        QCOMPARE(o["x start (ns)"].toDouble(), -0.01);
        // f is about 0.1021 m per ns, so the step comes to 0.1021 x 0.0001 = 1.021e-5 m. The
        // absolute check two lines down uses that number, so an error in the formula itself cannot
        // pass on both sides.
        QCOMPARE(o["x inc (m)"].toDouble(), f * 0.0002 * 0.5);
        QCOMPARE(o["x start (m)"].toDouble(), f * -0.02 * 0.5);
        QVERIFY(std::fabs(o["x inc (m)"].toDouble() - 1.021e-5) < 1e-8);
        // The float group index written as its exact double value.
        QCOMPARE(o["group index"].toDouble(), double(1.4682f));
        QVERIFY(bytes.left(nul).contains("\"group index\": 1.4681999683380127,"));
        QCOMPARE(o["Measurement length (m)"].toDouble(), 20.0); // 205 ns
        QCOMPARE(o["scale factor"].toDouble(), 1.0);
        QCOMPARE(o["measurement type"].toString(), QString("reflection"));
        QCOMPARE(o["processing start index"].toDouble(), 0.0);
        QCOMPARE(o["SP size"].toDouble(), 16384.0);
        QCOMPARE(o["number of points to process"].toDouble(), 16384.0);
        // These three depend on how the synthetic frame was laid out, so they are compared with
        // the trace and not with constants.
        QCOMPARE(o["front panel index"].toDouble(), double(t.getIType_OfdrData().frontPanelIndex()));
        QCOMPARE(o["start index"].toDouble(), double(t.getIType_OfdrData().displayStartIndex()));
        QCOMPARE(o["end index"].toDouble(), double(t.getIType_OfdrData().displayEndIndex()));
        QCOMPARE(o["up scan"].toBool(), true);
        QCOMPARE(o["Gen7 gains"].toBool(), true);
        QCOMPARE(o["gain s1"].toDouble(), 11.0);
        QCOMPARE(o["gain s2"].toDouble(), 12.0);
        QCOMPARE(o["gain p1"].toDouble(), 13.0);
        QCOMPARE(o["gain p2"].toDouble(), 14.0);
        QCOMPARE(o["internal scatter gain p2"].toDouble(), 24.0);
        QCOMPARE(o["transmission calibration gain s2"].toDouble(), 32.0);
        QCOMPARE(o["hamming window applied"].toBool(), false);
        QCOMPARE(o["hamming a0"].toDouble(), 0.54);
        QCOMPARE(o["scan range GHz"].toDouble(), 5000.0);
        QCOMPARE(o["center frequency GHz"].toDouble(), 193828.0);
        for (char const* c : {"s", "p"}) {
            const QJsonObject rec = o[c].toObject();
            QCOMPARE(rec["_header"].toObject()["record_type"].toString(), QString("QVector<Ipp32fcCpp>"));
            QCOMPARE(rec["_header"].toObject()["record_rev"].toString(), QString("1XL"));
            QCOMPARE(rec["data"].toObject()["count"].toDouble(), 16384.0);
            QVERIFY(rec["data"].toObject()["binMapFileId"].toString().startsWith("BINMAPID_"));
        }
        // Each record finds its samples through this id; with equal ids both channels would
        // resolve to one blob.
        QVERIFY(o["s"].toObject()["data"].toObject()["binMapFileId"] !=
                o["p"].toObject()["data"].toObject()["binMapFileId"]);

        // A transmission trace: twice the metres per ns, scale factor 2.
        zeftest::SyntheticFibre tf = spikeFibre();
        // Type 1 is transmission. The light passes the fibre once and not there and back, so the
        // division by two inside f falls away.
        tf.acquisitionType = 1;
        UiOfdrMeasurement tt;
        load(tt, tf);
        // Writes over the first file, so this also shows a save replacing an existing one.
        QCOMPARE(tt.writeToFile(file), 0);
        const QByteArray tb = readAll(file);
        const QJsonObject to = QJsonDocument::fromJson(tb.left(tb.indexOf('\0'))).object();
        QCOMPARE(to["measurement type"].toString(), QString("transmission"));
        QCOMPARE(to["scale factor"].toDouble(), 2.0);
        QCOMPARE(to["x inc (m)"].toDouble(), 2.0 * f * 0.0002 * 0.5);
    }

    void roundTripReproducesProcessing_data()
    {
        // The first column switches the instrument's window on, the second is the acquisition
        // type, 0 for reflection and 1 for transmission.
        QTest::addColumn<bool>("windowed");
        QTest::addColumn<int>("type");
        QTest::newRow("reflection") << false << 0;
        QTest::newRow("reflection, instrument window") << true << 0;
        QTest::newRow("transmission") << false << 1;
    }

    void roundTripReproducesProcessing()
    {
        QFETCH(bool, windowed);
        QFETCH(int, type);
        zeftest::SyntheticFibre fibre = spikeFibre();
        fibre.windowApplied = windowed;
        fibre.acquisitionType = type;
        // A display range narrower than the data, so both limits have to come from the file and
        // cannot pass as the defaults 0 and 16384.
        fibre.displayStartIndex = 40;
        fibre.displayEndIndex = 16000;
        fibre.focusLength_ns = 1.25f;

        Trace a;
        load(a, fibre);
        // Processing runs before the save; the channels compared further down therefore also show
        // that it left the raw samples as they were.
        const Results ra = process(a);
        // Without at least one event the comparison of the locations would succeed on two empty
        // lists.
        QVERIFY(!ra.locations.isEmpty());
        const QString file = path("roundtrip.ofdr");
        QCOMPARE(a.writeToFile(file), 0);

        Trace b;
        zeftest::LogCapture cap;
        QCOMPARE(b.readFromFile(file, false), 0);
        EXPECT_OWN_LOG(cap, {});
        QVERIFY(b.hasData());
        QCOMPARE(b.getFileName(), file);
        // Follows the second argument of readFromFile, not what the trace was when it was saved.
        QCOMPARE(b.getTraceOptions().isFromInstrument, false);
        QCOMPARE(b.getTraceOptions().acquisitionType, type);
        // The acquisition mode of 205 ns does not come back as such: the trace that was read
        // reports a length of 200.
        QCOMPARE(b.getTraceOptions().acquisitionLength_ns, 200);
        QCOMPARE(b.getTimeStamp(), a.getTimeStamp());
        QCOMPARE(b.getIType_OfdrData().hammingWindowApplied(), windowed);
        QCOMPARE(b.getMeasurementSettings().focusLength_ns(), a.getMeasurementSettings().focusLength_ns());
        // QCOMPARE allows doubles a small relative difference, which suits the step and the start;
        // the samples go through sameBits instead.
        QCOMPARE(b.m_acquisition.xInc_ns, a.m_acquisition.xInc_ns);
        QCOMPARE(b.m_acquisition.xStart_ns, a.m_acquisition.xStart_ns);
        QCOMPARE(b.getIType_OfdrData().beforeFrontPanel_pts(), a.getIType_OfdrData().beforeFrontPanel_pts());
        QCOMPARE(b.getIType_OfdrData().frontPanelIndex(), a.getIType_OfdrData().frontPanelIndex());
        QCOMPARE(b.getIType_OfdrData().displayStartIndex(), 40);
        QCOMPARE(b.getIType_OfdrData().displayEndIndex(), 16000);

        const ITYPE_spData sa = a.getSPData();
        const ITYPE_spData sb = b.getSPData();
        QCOMPARE(sb.numPtsToProcess(), sa.numPtsToProcess());
        QVERIFY(sameBits(sb.sData(), sa.sData()));
        QVERIFY(sameBits(sb.pData(), sa.pData()));

        // The same pass on the trace that was read. With equal channels and equal header values it
        // has to yield the same bits, so any header field lost on the way that feeds the
        // processing shows here.
        const Results rb = process(b);
        QVERIFY(sameBits(rb.amplitude, ra.amplitude));
        QVERIFY(sameBits(rb.rl, ra.rl));
        QVERIFY(sameBits(rb.il, ra.il));
        QCOMPARE(rb.locations, ra.locations);
        QCOMPARE(rb.types, ra.types);
        QCOMPARE(rb.xStart, ra.xStart);
        QCOMPARE(rb.xInc, ra.xInc);
    }

    void detachedCopyWritesTheSameFile()
    {
        Trace a;
        // Values of their own everywhere, so that one the copy drops shows.
        zeftest::SyntheticFibre fibre = zeftest::withDistinctRecordValues(spikeFibre());
        fibre.windowApplied = true;
        fibre.acquisitionType = 1;
        load(a, fibre);
        a.setSystemInfo(
            ITYPE_SystemInfo({"200"}, 1.5f, "OFDR-X", "SN7", "3.4", "F2", "E3", "cfg", "ctl", {}));
        process(a);
        // The reader takes true when the key is absent, so false is the value that reveals a copy
        // or a file that lost the flag.
        a.m_acquisition.upScan = false;
        // Written from the original before the copy is made; this file is the reference for the
        // copy's file.
        QCOMPARE(a.writeToFile(path("direct.ofdr")), 0);
        const std::unique_ptr<UiOfdrMeasurement> copy = a.detachedCopy();
        // A new frame for the slot while the copy is being written.
        fibre.spikes = {{0.5, -30.0}};
        // If the copy still shared storage that loading overwrites, its file would show the new
        // spike at 0.5 ns in place of the one at 1.5 ns.
        load(a, fibre);
        QCOMPARE(copy->writeToFile(path("copy.ofdr")), 0);

        Trace d, c;
        QCOMPARE(d.readFromFile(path("direct.ofdr"), false), 0);
        QCOMPARE(c.readFromFile(path("copy.ofdr"), false), 0);
        QVERIFY(sameBits(c.getSPData().sData(), d.getSPData().sData()));
        QVERIFY(sameBits(c.getSPData().pData(), d.getSPData().pData()));
        // Byte for byte, header and container, but for the clock time each
        // record's envelope takes when it is written.
        QCOMPARE(zeftest::withoutRecordClock(readAll(path("copy.ofdr"))),
                 zeftest::withoutRecordClock(readAll(path("direct.ofdr"))));
    }

    void detachedCopySavesOnAPoolThreadWhileFramesArrive()
    {
        UiOfdrMeasurement a;
        zeftest::SyntheticFibre fibre = spikeFibre();
        fibre.windowApplied = true;
        load(a, fibre);
        process(a);
        // The cursor is set before both the reference export and the copy, so the two exports
        // start from equal cursor values.
        a.setSpectralCursorLocation(1.5);
        a.setSpectralCursorWidth(0.05);
        QCOMPARE(a.writeToFile(path("still.ofdr")), 0);
        QCOMPARE(a.saveTsvFile(path("still.tsv"), true, true, true, false, 0.0, 0.0), 0);
        // Both references are written on this thread with nothing else running, so a difference
        // later comes from the copy or from the concurrent work.
        const QByteArray tsv = readAll(path("still.tsv"));

        // Frames for the slot, made before the save starts.
        QVector<zeftest::SyntheticFrame> frames;
        // Two frames with spikes at 0.5 and 1.5 ns and different seeds, so that each arrival
        // really changes the data held in the slot.
        for (int i = 0; i < 2; ++i) {
            fibre.spikes = {{0.5 + i, -30.0}};
            fibre.seed = uint32_t(7 + i);
            frames.append(zeftest::makeSyntheticFrame(fibre));
        }

        const std::unique_ptr<UiOfdrMeasurement> copy = a.detachedCopy();
        // Set as the last step of the job. The two result codes are plain ints: the job writes
        // them before this flag, and they are read after waitForDone.
        std::atomic<bool> done{false};
        // A value that no write returns in these tests, so a job that did not run is told apart
        // from a save that failed.
        int fileCode = -9;
        int tsvCode = -9;
        QThreadPool pool;
        pool.start([&] {
            fileCode = copy->writeToFile(path("saved.ofdr"));
            tsvCode = copy->saveTsvFile(path("saved.tsv"), true, true, true, false, 0.0, 0.0);
            done = true;
        });
        int taken = 0;
        // Takes at least two frames even if the save has finished before the first check, so both
        // frames reach the slot in every run.
        while (!done.load() || taken < 2) {
            zeftest::SyntheticFrame const& f = frames[taken % 2];
            a.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
            // Each arrival gets the full processing and a spectral read, so the original is busy
            // with more than a change of buffers while the copy is being saved.
            process(a);
            QVector<float> power, wavelength;
            a.getSpectralData(power, wavelength);
            ++taken;
        }
        // The flag is set inside the job, which may still be returning at that moment. Waiting
        // here keeps the captured locals alive until it has ended.
        pool.waitForDone();
        QCOMPARE(fileCode, 0);
        QCOMPARE(tsvCode, 0);

        // The file and the export are those of the trace as it was copied.
        QCOMPARE(readAll(path("saved.tsv")), tsv);
        Trace still, saved;
        QCOMPARE(still.readFromFile(path("still.ofdr"), false), 0);
        QCOMPARE(saved.readFromFile(path("saved.ofdr"), false), 0);
        QVERIFY(sameBits(saved.getSPData().sData(), still.getSPData().sData()));
        QVERIFY(sameBits(saved.getSPData().pData(), still.getSPData().pData()));
        QCOMPARE(saved.getIType_OfdrData(), still.getIType_OfdrData());
        QCOMPARE(saved.getMeasurementSettings(), still.getMeasurementSettings());
    }

    void frontPanelCount_data()
    {
        // The start as the file stores it, half the internal delay. The expected count is the
        // internal start divided by the step with its sign turned.
        QTest::addColumn<double>("xStartFile_ns");
        QTest::addColumn<int>("expected");
        // 49 x 0.0002 / 2: -x start / x inc comes out as 48.99999999999999.
        QTest::newRow("saved 49") << -49 * 0.0002 / 2 << 49;
        // A value just below a whole number is lifted to it, as in the row above, but 48.6 still
        // becomes 48: the count is not rounded to nearest.
        QTest::newRow("48.6 truncates") << -48.6 * 0.0002 / 2 << 48;
        QTest::newRow("exact 100") << -0.01 << 100;
        // A positive start lies behind the front panel: 2 x 0.001 / 0.0002 = 10 steps, so the
        // count is -10.
        QTest::newRow("front panel inside the display") << 0.001 << -10;
    }

    void frontPanelCount()
    {
        QFETCH(double, xStartFile_ns);
        QFETCH(int, expected);
        // Only the start changes. The header keeps its front panel index of 50, and the counts 49,
        // 48, 100 and -10 show that the count follows the start and not that index.
        QJsonObject h = baseHeader(64, 14);
        h["x start (ns)"] = xStartFile_ns;
        const QString file = path("frontpanel.ofdr");
        writeFixture(file, h, Layout::Records, channel(64, true), channel(64, false));
        Trace t;
        QCOMPARE(t.readFromFile(file, false), 0);
        QCOMPARE(t.getIType_OfdrData().beforeFrontPanel_pts(), expected);
        QCOMPARE(t.m_acquisition.xStart_ns, 2 * xStartFile_ns);
    }

    void savedFrontPanelCountReloads()
    {
        zeftest::SyntheticFibre fibre = spikeFibre();
        // The count whose quotient comes out just below a whole number, here produced by the
        // writer and not typed into a header, so writer and reader have to agree on it.
        fibre.beforeFrontPanel_pts = 49;
        UiOfdrMeasurement a;
        load(a, fibre);
        QCOMPARE(a.getIType_OfdrData().beforeFrontPanel_pts(), 49);
        QCOMPARE(a.writeToFile(path("fp49.ofdr")), 0);
        UiOfdrMeasurement b;
        QCOMPARE(b.readFromFile(path("fp49.ofdr"), false), 0);
        QCOMPARE(b.getIType_OfdrData().beforeFrontPanel_pts(), 49);
    }

    void olderLayouts_data()
    {
        // The stored counts say how many samples of each channel reach the file; the header claims
        // 64 in each row. A storedP of -1 means that the "p" key itself is absent.
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("version"); // -1: no version key
        QTest::addColumn<int>("storedS");
        QTest::addColumn<int>("storedP");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("warnings");
        // These templates must match the reader's lines to the letter. The %1 takes the number of
        // samples found.
        const QString shortS =
            C_Read + " : WARNING channel data shorter than \"SP size\", rest zero-filled: channel= s "
                     "samples= %1 spSize= 64";
        const QString shortP = QString(shortS).replace("channel= s", "channel= p");
        // Both channels short: the trace is as long as the longer one.
        const QString clipped = C_Read + " : WARNING file header ranges clipped to the data: spSize= 64 "
                                         "procStartIndex= 0 numPtsToProcess= 64 -> %1 startIndex= 0 -> 0 "
                                         "endIndex= 64 -> %1";
        // Code 1 marks a file older than version 14 that loaded well; from 14 on the code is 0,
        // also for version 20. A header without a version counts as old.
        QTest::newRow("version 7 arrays") << Layout::Arrays << 7 << 64 << 64 << 1 << QStringList();
        QTest::newRow("no version key") << Layout::Arrays << -1 << 64 << 64 << 1 << QStringList();
        // P is complete, so the trace keeps its 64 points and just S is padded. No range is
        // clipped, hence a single warning.
        QTest::newRow("short arrays") << Layout::Arrays << 5 << 40 << 64 << 1 << QStringList{shortS.arg(40)};
        QTest::newRow("version 9 side file") << Layout::SideFile << 9 << 64 << 64 << 1 << QStringList();
        QTest::newRow("version 8 side file") << Layout::SideFile << 8 << 64 << 64 << 1 << QStringList();
        QTest::newRow("short side file")
            << Layout::SideFile << 10 << 64 << 20 << 1 << QStringList{shortP.arg(20)};
        // S has 30 samples and P none, so the trace shrinks to 30 points. Both channel warnings
        // still name the header's 64, which makes S short as well.
        QTest::newRow("side file cut in S") << Layout::SideFile << 9 << 30 << 0 << 1
                                            << QStringList{clipped.arg(30), shortS.arg(30), shortP.arg(0)};
        QTest::newRow("version 11 records") << Layout::Records << 11 << 64 << 64 << 1 << QStringList();
        QTest::newRow("version 12 records") << Layout::Records << 12 << 64 << 64 << 1 << QStringList();
        QTest::newRow("version 13 records") << Layout::Records << 13 << 64 << 64 << 1 << QStringList();
        QTest::newRow("version 14 records") << Layout::Records << 14 << 64 << 64 << 0 << QStringList();
        QTest::newRow("version 20 records") << Layout::Records << 20 << 64 << 64 << 0 << QStringList();
        // The longer channel sets the length: 32 points, with P filled up by 22 zeros.
        QTest::newRow("short records") << Layout::Records << 14 << 32 << 10 << 0
                                       << QStringList{clipped.arg(32), shortS.arg(32), shortP.arg(10)};
        QTest::newRow("record missing")
            << Layout::Records << 14 << 64 << -1 << 0 << QStringList{shortP.arg(0)};
    }

    void olderLayouts()
    {
        QFETCH(Layout, layout);
        QFETCH(int, version);
        QFETCH(int, storedS);
        QFETCH(int, storedP);
        QFETCH(int, code);
        QFETCH(QStringList, warnings);
        const int n = 64;
        const QString file = path("old.ofdr");
        // Takes away the side file of an earlier row, so that no row can succeed on samples
        // another row has written.
        QFile::remove(path("old.bin"));
        const QVector<Ipp32fc> s = channel(n, true);
        const QVector<Ipp32fc> p = channel(n, false);
        QJsonObject h = baseHeader(n, version);
        // The fixture writer always stores both records, so this case is written with an empty P
        // and the key is cut from the text afterwards.
        if (layout == Layout::Records && storedP < 0) {
            writeFixture(file, h, layout, s, {});
            // Drop "p" from the text; the container keeps its blob.
            QByteArray bytes = readAll(file);
            const int nul = bytes.indexOf('\0');
            QJsonObject o = QJsonDocument::fromJson(bytes.left(nul)).object();
            o.remove("p");
            // mid(nul) begins with the NUL itself, so the separator and the container follow the
            // new text unchanged.
            writeAll(file, QJsonDocument(o).toJson() + bytes.mid(nul));
            // From here on the marker -1 is done with and the channel counts as having 0 samples,
            // which the length and padding below rely on.
            storedP = 0;
        } else {
            writeFixture(file, h, layout, s.mid(0, storedS), p.mid(0, storedP));
        }
        // The trace is as long as the longer stored channel; the shorter one is padded with zeros
        // to that length.
        const int length = std::max(storedS, storedP);

        // Stale samples from an earlier, larger trace must not show through.
        Trace t;
        // Puts 16384 samples into the slot, far more than the 64 to be read, so leftovers would be
        // easy to see.
        load(t, spikeFibre());
        t.removeOfdrData();
        zeftest::LogCapture cap;
        QCOMPARE(t.readFromFile(file, false), code);
        QList<zeftest::LogLine> want;
        for (QString const& w : warnings)
            want.append({QtWarningMsg, w});
        EXPECT_OWN_LOG(cap, want);
        QVERIFY(t.hasData());
        QCOMPARE(t.getSPData().numPtsToProcess(), length);
        QCOMPARE(t.m_acquisition.numPtsToProcess, length);
        // 0.005 / 0.0001 = 50, the same for each layout because the start does not depend on where
        // the samples are kept.
        QCOMPARE(t.getIType_OfdrData().beforeFrontPanel_pts(), 50);
        QCOMPARE(t.m_acquisition.xInc_ns, 0.0002);
        const ITYPE_spData sp = t.getSPData();
        QCOMPARE(sp.numPtsToProcess(), length);
        // Checks the stored part and the padding at once: for 40 stored samples of 64, the last 24
        // have to be zero and not remains of the earlier trace.
        QCOMPARE(QVector<float>(sp.sData()), interleaved(withZeros(s.mid(0, storedS), length)));
        QCOMPARE(QVector<float>(sp.pData()), interleaved(withZeros(p.mid(0, storedP), length)));
        process(t); // sanitizers watch
    }

    void fileWithoutChannelData_data()
    {
        // Names the part of a good file that the test spoils, in both channels alike.
        QTest::addColumn<QString>("damage");
        QTest::newRow("no container") << "container";
        QTest::newRow("corrupt records") << "count";
        QTest::newRow("unknown blob key") << "key";
        QTest::newRow("unknown record revision") << "revision";
    }

    void fileWithoutChannelData()
    {
        // Neither channel yields a sample: the file is refused as having no
        // usable content, never loaded as a trace of zeros.
        QFETCH(QString, damage);
        const QString file = path("nodata.ofdr");
        // Starts from a complete, valid file, so the one change made below is the sole reason for
        // the refusal.
        writeFixture(file, baseHeader(64, 14), Layout::Records, channel(64, true), channel(64, false));
        const QByteArray bytes = readAll(file);
        const int nul = bytes.indexOf('\0');
        QByteArray text = bytes.left(nul);
        QByteArray container = bytes.mid(nul);
        // Clearing drops the NUL as well, because mid(nul) includes it. What remains is the bare
        // JSON text.
        if (damage == "container") {
            container.clear();
        } else {
            // Three ways to lose a record: a count of 65 over 64 stored samples, a blob id that no
            // longer matches any in the container, and a revision that is not the one the writer
            // uses.
            const QByteArray from = damage == "count" ? "\"count\": 64"
                                    : damage == "key" ? "\"binMapFileId\": \""
                                                      : "\"record_rev\": \"1XL\"";
            const QByteArray to = damage == "count" ? "\"count\": 65"
                                  : damage == "key" ? "\"binMapFileId\": \"x"
                                                    : "\"record_rev\": \"1XXL\"";
            // Proves that the text was found once per channel. With one record intact the reader
            // would take another path, the one in recordCountMismatchRefused, and with none the
            // file would still be good.
            QCOMPARE(text.count(from), 2);
            text.replace(from, to);
        }
        writeAll(file, text + container);

        Trace t;
        load(t, spikeFibre()); // an earlier trace in the slot
        zeftest::LogCapture cap;
        QCOMPARE(t.readFromFile(file, false), -2);
        EXPECT_OWN_LOG(
            cap, {{QtWarningMsg, C_Read + " : ERROR no channel data in the file: version= 14 spSize= 64"},
                  {QtCriticalMsg, C_Read + " - Failed to parse file header"}});
        // The earlier trace is gone too: a refused file empties the slot, so old samples cannot
        // pass for the content of the file whose name it now has.
        QVERIFY(!t.hasData());
        QCOMPARE(t.getSPData().numPtsToProcess(), 0);
        QCOMPARE(t.m_acquisition.numPtsToProcess, 0);
        QCOMPARE(t.getSPData().numPtsToProcess(), 0);
        QVERIFY(process(t).amplitude.isEmpty());
    }

    void headerAloneNeverSizesTheBuffers_data()
    {
        // Version 7 expects number lists in the text and version 14 expects records, so the header
        // is tried on both ways of storing channels.
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("stored"); // real samples in the file
        QTest::addColumn<int>("code");
        QTest::newRow("85-byte header, version 14") << 14 << 0 << -2;
        QTest::newRow("header alone, version 7") << 7 << 0 << -2;
        QTest::newRow("4096 samples under the largest SP size") << 14 << 4096 << 0;
    }

    void headerAloneNeverSizesTheBuffers()
    {
        // A header claiming the largest trace a file may hold: the trace is
        // sized by what is stored, and reading takes memory to match.
        QFETCH(int, version);
        QFETCH(int, stored);
        QFETCH(int, code);
        const QString file = path("claims.ofdr");
        // The rows share one path; each begins without the file of the row before.
        QFile::remove(file);
        // 67108864, or 2^26, the largest value accepted. One more is refused, as hostileHeaders
        // shows.
        const int claimed = UiOfdrMeasurement::C_MaxFileSpSize;
        if (stored == 0) {
            // Typed by hand and not through the fixture writer, which would add channel keys and a
            // container and make the file more than a bare header.
            const QByteArray text = "{\"file type\": \"Tarn Photonic Analyzer File\", \"file version\": " +
                                    QByteArray::number(version) +
                                    ", \"SP size\": " + QByteArray::number(claimed) + "}";
            writeAll(file, text);
            QVERIFY(QFileInfo(file).size() < 100);
        } else {
            const QJsonObject h = baseHeader(claimed, version);
            // Noise-like samples, so the file holds real data, not a run of zeros.
            QVector<Ipp32fc> s(stored), p(stored);
            // A fixed seed, so the file and its compressed size are the same in each run.
            QRandomGenerator rng(4096);
            for (int k = 0; k < stored; ++k) {
                // Multiples of 1/256 from 0 up to 255/256, all exact as floats.
                s[k] = {float(rng.bounded(256)) / 256.0f, float(rng.bounded(256)) / 256.0f};
                p[k] = {float(rng.bounded(256)) / 256.0f, float(rng.bounded(256)) / 256.0f};
            }
            writeFixture(file, h, Layout::Records, s, p);
            // The 16384 floats carry 8 random bits each, 16 KiB that compression cannot remove,
            // while the plain samples take 64 KiB. A size between the two shows that real data was
            // stored, compressed.
            QVERIFY(QFileInfo(file).size() > 16 * 1024 && QFileInfo(file).size() < 64 * 1024);
        }

        Trace t;
        zeftest::LogCapture cap;
        qint64 growth = 0;
        {
            // Lives in a scope of its own so that just the read is measured; building the fixture
            // before and processing after do not count.
            zeftest::PeakResident peak;
            QVERIFY(peak.ok());
            QCOMPARE(t.readFromFile(file, false), code);
            growth = peak.growth();
        }
        // One channel of the claimed size would take 2^26 x 8 bytes = 512 MiB, so buffers sized by
        // the header would break this limit eight times over.
        QVERIFY2(growth < 64 * 1024 * 1024, qPrintable(QString("peak resident growth %1 bytes").arg(growth)));
        const QString sig = C_Read + " : ";
        if (code < 0) {
            EXPECT_OWN_LOG(cap,
                           {{QtWarningMsg, sig + QString("ERROR no channel data in the file: version= %1 "
                                                         "spSize= 67108864")
                                                     .arg(version)},
                            {QtCriticalMsg, C_Read + " - Failed to parse file header"}});
        } else {
            // The clipped ranges are reported before the channels, and the two channel lines still
            // quote the claimed size, not the 4096 points kept.
            const QString shortLine = sig +
                                      "WARNING channel data shorter than \"SP size\", rest zero-filled: "
                                      "channel= %1 samples= 4096 spSize= 67108864";
            EXPECT_OWN_LOG(cap,
                           {{QtWarningMsg, sig + "WARNING file header ranges clipped to the data: "
                                                 "spSize= 67108864 procStartIndex= 0 numPtsToProcess= "
                                                 "67108864 -> 4096 startIndex= 0 -> 0 endIndex= 67108864 "
                                                 "-> 4096"},
                            {QtWarningMsg, shortLine.arg("s")},
                            {QtWarningMsg, shortLine.arg("p")}});
        }
        QCOMPARE(t.hasData(), code == 0);
        QCOMPARE(t.getSPData().numPtsToProcess(), stored);
        QCOMPARE(t.m_acquisition.numPtsToProcess, stored);
        if (code == 0) {
            QCOMPARE(t.getSPData().numPtsToProcess(), stored);
            const Results r = process(t);
            // The display end was clipped from 67108864 to 4096, so the amplitude covers the
            // stored samples and nothing beyond.
            QCOMPARE(r.amplitude.size(), stored);
        }
    }

    void readFailures_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("logType");
        QTest::addColumn<QString>("message"); // %1: the path
        const QString unreadable = C_Read + " - Unable to read file: %1";
        const QString header = C_Read + " - Failed to parse file header";
        const QString notOurs = C_Read + " - File is not a Tarn Photonic Analyzer measurement file";
        // The level travels through the table as an int and is cast back to QtMsgType where the
        // log is compared.
        const int crit = QtCriticalMsg;
        QTest::newRow("missing file") << QByteArray() << -1 << crit << unreadable;
        // Text that does not parse counts as unreadable, with the same code and message as a file
        // that is not there; text that parses with the wrong root is a bad header instead.
        QTest::newRow("not JSON") << QByteArray("{\"SP size\": 12,") << -1 << crit << unreadable;
        QTest::newRow("array root") << QByteArray("[1, 2]") << -2 << crit << header;
        // Both the size and the file type are absent here, and the answer is -2 and not -3: the
        // size is checked before the type.
        QTest::newRow("empty object") << QByteArray("{}") << -2 << crit << header;
        QTest::newRow("SP size 0") << QByteArray(
                                          "{\"file type\": \"Tarn Photonic Analyzer File\", \"SP size\": 0}")
                                   << -2 << crit << header;
        QTest::newRow("SP size absent")
            << QByteArray("{\"file type\": \"Tarn Photonic Analyzer File\"}") << -2 << crit << header;
        // A number in quotes is not converted; the size counts as absent.
        QTest::newRow("SP size text")
            << QByteArray("{\"file type\": \"Tarn Photonic Analyzer File\", \"SP size\": \"9\"}") << -2
            << crit << header;
        // The size is valid in the rows from here on, so the check of the file type is reached. It
        // compares exactly: letter case counts, and so does the trailing blank in the next row.
        QTest::newRow("file type in other case")
            << QByteArray("{\"file type\": \"tarn photonic analyzer file\", \"SP size\": 4}") << -3
            << int(QtWarningMsg) << notOurs;
        QTest::newRow("file type with a blank")
            << QByteArray("{\"file type\": \"Tarn 4810 Measurement File \", \"SP size\": 4}") << -3
            << int(QtWarningMsg) << notOurs;
        QTest::newRow("no file type") << QByteArray("{\"SP size\": 4}") << -3 << int(QtWarningMsg) << notOurs;
    }

    void readFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(int, logType);
        QFETCH(QString, message);
        const QString file = path("bad.ofdr");
        QFile::remove(file);
        if (!content.isEmpty())
            writeAll(file, content);

        UiOfdrMeasurement t;
        zeftest::LogCapture cap;
        // Read with the instrument flag set, unlike the reads in the other tests; the codes and
        // messages have to be the same.
        QCOMPARE(t.readFromFile(file, true), code);
        // The path goes in only where there is a %1, because QString::arg prints a warning of its
        // own when it finds no place marker.
        EXPECT_OWN_LOG(cap, {{QtMsgType(logType), message.contains("%1") ? message.arg(file) : message}});
        QVERIFY(!t.hasData());
        // Only an unreadable file leaves the trace untouched.
        QCOMPARE(t.getFileName(), code == -1 ? QString() : file);
    }

    void unreadableFileLeavesTraceUnchanged()
    {
        UiOfdrMeasurement t;
        load(t, spikeFibre());
        // Set after loading, so the name belongs to the trace already in the slot and has to
        // survive the failed read together with the samples.
        t.setFileName("kept.ofdr");
        const ITYPE_spData before = t.getSPData();
        zeftest::LogCapture cap;
        QCOMPARE(t.readFromFile(path("nowhere.ofdr"), false), -1);
        EXPECT_OWN_LOG(cap, {{QtCriticalMsg, C_Read + " - Unable to read file: " + path("nowhere.ofdr")}});
        QVERIFY(t.hasData());
        QCOMPARE(t.getFileName(), QString("kept.ofdr"));
        QVERIFY(sameBits(t.getSPData().sData(), before.sData()));
    }

    void missingSideFile()
    {
        const QString file = path("side.ofdr");
        // Version 9 keeps its samples in side.bin, so the header alone is complete and valid here.
        writeFixture(file, baseHeader(64, 9), Layout::SideFile, channel(64, true), channel(64, false));
        QVERIFY(QFile::remove(path("side.bin")));
        UiOfdrMeasurement t;
        zeftest::LogCapture cap;
        // Reported with the code of an unreadable file, but logged as one warning that names the
        // side file and without a critical line for the header.
        QCOMPARE(t.readFromFile(file, false), -1);
        EXPECT_OWN_LOG(cap, {{QtWarningMsg, "Unable to open file for reading: " + path("side.bin")}});
        QVERIFY(!t.hasData());
        QCOMPARE(t.getSPData().numPtsToProcess(), 0);
    }

    void headerDefaults()
    {
        // Only the keys a file must have; everything else takes its default.
        QJsonObject h;
        // The second accepted file type, different from the one in baseHeader.
        h["file type"] = "Tarn 2935 Measurement File";
        h["SP size"] = 64;
        // Just the metre forms of step and start are given, so the reader has to derive the delays
        // from them or from the scan range.
        h["x inc (m)"] = 1e-5;
        h["x start (m)"] = -1e-3;
        // Old single-stage names. "gain s" stands in for the absent "gain s1", whereas "gain p"
        // with its 99 has to lose against "gain p1".
        h["gain s"] = 7;
        h["gain p1"] = 8;
        h["gain p"] = 99;
        h["internal scatter gain s"] = 5;
        h["internal scatter gain p"] = 6;
        h["internal scatter correction"] = 1.5;
        const QString file = path("defaults.ofdr");
        writeFixture(file, h, Layout::Arrays, channel(64, true), channel(64, false));

        UiOfdrMeasurement t;
        zeftest::SyntheticFibre before;
        before.n = 64;
        before.beforeFrontPanel_pts = 17; // the front panel index, kept: no key
        t.setOfdrData(zeftest::makeSyntheticFrame(before).ofdrData, false);
        // Values put in beforehand to tell two treatments apart: the acquisition type has no key
        // and is kept, while the copied flag is cleared by the read.
        TraceOptions o;
        o.acquisitionType = 1;
        o.isCopied = true;
        t.setTraceOptions(o);
        t.setSystemInfo(ITYPE_SystemInfo({}, 0.0f, "kept type", "", "", "", "", "", "", {}));
        t.setTimeStamp("kept date");
        // The header has no version, so the file counts as an older layout and gives 1.
        QCOMPARE(t.readFromFile(file, false), 1);
        const ITYPE_OfdrData d = t.getIType_OfdrData();
        QCOMPARE(d.groupIndex(), 1.4808f);
        QCOMPARE(t.getTraceOptions().groupIndex, double(1.4808f));
        QCOMPARE(t.getTraceOptions().acquisitionType, 1); // kept
        QCOMPARE(t.getTraceOptions().isCopied, false);
        QCOMPARE(t.getTraceOptions().acquisitionLength_ns, 200);
        QCOMPARE(d.frontPanelIndex(), 17);
        QCOMPARE(t.getSystemType(), QString("kept type"));
        QCOMPARE(t.getTimeStamp(), QString("kept date"));
        QCOMPARE(d.scanRange_GHz(), 5000.0f);
        QCOMPARE(d.centerFrequency_GHz(), 193828.0f);
        QCOMPARE(d.gain().s1(), 7); // old name, new one absent
        QCOMPARE(d.gain().p1(), 8); // new name wins
        QCOMPARE(d.gain().s2(), 0);
        QCOMPARE(d.gainUsedForScatterCorrection().s1(), 5);
        QCOMPARE(d.gainUsedForScatterCorrection().p1(), 6);
        // No transmission gains are stored, so these repeat the scatter gains 5 and 6; the linear
        // factor below repeats the scatter correction of 1.5 in the same way.
        QCOMPARE(d.gainUsedForTransmissionCorrection().s1(), 5);
        QCOMPARE(d.gainUsedForTransmissionCorrection().p1(), 6);
        QCOMPARE(d.internalScatterCorrectionFactor(), 1.5f);
        QCOMPARE(d.linearTransmissionCorrectionFactor(), 1.5f);
        QCOMPARE(d.transmissionCorrectionReflIL(), 1.0f);
        QCOMPARE(d.transmissionCorrectionTransIL(), 1.0f);
        // t is a plain UiOfdrMeasurement here, so its protected member is reached through the
        // helper's static access.
        QCOMPARE(Trace::of(t, &Trace::m_acquisition).upScan, true);
        QCOMPARE(d.hammingWindowApplied(), false);
        QCOMPARE(d.hammingA0(), 0.54);
        // Without a key of its own the correction takes the same value as a0.
        QCOMPARE(d.hammingCorrection(), 0.54);
        QCOMPARE(t.getMeasurementSettings().focusLength_ns(), 0.0f);
        // Transmission: g = group index / 0.299792458 ns per metre; the step
        // comes from the scan range anyway, the start from the metres.
        const double g = 1.0 / (299792458.0 * 1e-9 / double(1.4808f));
        // 1/5000 GHz. The metres would give 2 x 4.939 x 1e-5, about 0.0000988 ns, so this value
        // proves that the scan range wins.
        QCOMPARE(Trace::of(t, &Trace::m_acquisition).xInc_ns, 0.0002);
        QCOMPARE(Trace::of(t, &Trace::m_acquisition).xStart_ns, 2.0 * g * -1e-3);
    }

    void absentKeysKeepTheirValues()
    {
        // Neither the new nor the old gain names, no scatter correction:
        // those members keep what the trace held; the rest take defaults.
        QJsonObject h = baseHeader(64, 14);
        // The single gain key in this header. It shows that one stored value replaces its own
        // default and leaves the three beside it alone.
        h["transmission calibration gain p2"] = 9;
        writeFixture(path("keep.ofdr"), h, Layout::Records, channel(64, true), channel(64, false));
        UiOfdrMeasurement t;
        zeftest::SyntheticFibre before;
        before.n = 64;
        // The arguments run s1, s2, p1, p2. The second-stage values 33 and 44 differ from zero so
        // that the reset checked below can be seen.
        before.gain = ITYPE_GainSettings(3, 33, 4, 44, false, false);
        before.gainUsedForScatterCorrection = ITYPE_GainSettings(5, 55, 6, 66, false, false);
        before.gainUsedForTransmissionCorrection = ITYPE_GainSettings(7, 77, 8, 88, false, false);
        before.internalScatterCorrectionFactor = 2.5f;
        before.linearTransmissionCorrectionFactor = 7.0f;
        t.setOfdrData(zeftest::makeSyntheticFrame(before).ofdrData, false);
        QCOMPARE(t.readFromFile(path("keep.ofdr"), false), 0);
        const ITYPE_OfdrData d = t.getIType_OfdrData();
        QCOMPARE(d.gain().s1(), 3);
        QCOMPARE(d.gain().p1(), 4);
        // The second-stage gains fall back to 0 while the first-stage ones are kept, so 33 and 44
        // must not come through.
        QCOMPARE(d.gain().s2(), 0);
        QCOMPARE(d.gain().p2(), 0);
        QCOMPARE(d.gainUsedForScatterCorrection().s1(), 5);
        QCOMPARE(d.gainUsedForScatterCorrection().p1(), 6);
        QCOMPARE(d.gainUsedForScatterCorrection().s2(), 0);
        QCOMPARE(d.gainUsedForScatterCorrection().p2(), 0);
        // Each transmission gain defaults to the scatter gain just read.
        QCOMPARE(d.gainUsedForTransmissionCorrection().s1(), 5);
        QCOMPARE(d.gainUsedForTransmissionCorrection().p1(), 6);
        QCOMPARE(d.gainUsedForTransmissionCorrection().s2(), 0);
        QCOMPARE(d.gainUsedForTransmissionCorrection().p2(), 9);
        QCOMPARE(d.internalScatterCorrectionFactor(), 2.5f);
        // Not the 7.0 that the trace held: this factor follows the scatter correction, which
        // itself was kept at 2.5.
        QCOMPARE(d.linearTransmissionCorrectionFactor(), 2.5f);
    }

    void stepAndStartWithoutKeys()
    {
        // Neither form of the start: the display start sits that many steps
        // from the front panel.
        QJsonObject h = baseHeader(64, 14);
        // baseHeader has no metre form of the start either, so both sources are gone after this.
        h.remove("x start (ns)");
        h["front panel index"] = 30;
        h["start index"] = 10;
        writeFixture(path("nostart.ofdr"), h, Layout::Records, channel(64, true), channel(64, false));
        Trace t;
        QCOMPARE(t.readFromFile(path("nostart.ofdr"), false), 0);
        // Display start 10 minus front panel 30 gives -20 steps, or -0.004 ns. The count below is
        // derived from this start and therefore comes out as 20.
        QCOMPARE(t.m_acquisition.xStart_ns, -20 * 0.0002);
        QCOMPARE(t.getIType_OfdrData().beforeFrontPanel_pts(), 20);
    }

    void hostileHeaders_data()
    {
        // Each row changes a consistent 64-point header by the given keys; the columns after the
        // code are the state expected once the read is over. For refused files they are all 0.
        QTest::addColumn<QJsonObject>("overrides");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("spSize");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("displayStart");
        QTest::addColumn<int>("displayEnd");
        QTest::addColumn<int>("frontPanel");
        QTest::addColumn<int>("firstSample"); // file sample that becomes sample 0
        QTest::addColumn<QStringList>("log"); // "W:" warning, "C:" critical
        const QString sig = "W:" + C_Read + " : ";
        const QString crit = "C:" + C_Read + " - Failed to parse file header";
        // Builds the one line that reports all clipped ranges. It lists each range even if just
        // one of them changed, so the unchanged ones appear as 0 -> 0 or 64 -> 64.
        const auto clipped = [&](int points, int pointsTo, int s, int sTo, int e, int eTo, int proc = 0) {
            return sig +
                   QString("WARNING file header ranges clipped to the data: spSize= 64 procStartIndex= %1 "
                           "numPtsToProcess= %2 -> %3 startIndex= %4 -> %5 endIndex= %6 -> %7")
                       .arg(proc)
                       .arg(points)
                       .arg(pointsTo)
                       .arg(s)
                       .arg(sTo)
                       .arg(e)
                       .arg(eTo);
        };

        QTest::newRow("consistent") << QJsonObject() << 0 << 64 << 64 << 0 << 64 << 50 << 0 << QStringList();
        QTest::newRow("points beyond SP size")
            << QJsonObject{{"number of points to process", 5000}} << 0 << 64 << 64 << 0 << 64 << 50 << 0
            << QStringList{clipped(5000, 64, 0, 0, 64, 64)};
        QTest::newRow("display end beyond the points")
            << QJsonObject{{"end index", 100000}} << 0 << 64 << 64 << 0 << 64 << 50 << 0
            << QStringList{clipped(64, 64, 0, 0, 100000, 64)};
        // The end is raised to the start, which leaves an empty display at 20 and not an error.
        // The file's start of -0.003 is -0.006 ns inside, 30 steps before a front panel at 50.
        QTest::newRow("display end before its start")
            << QJsonObject{{"start index", 20}, {"end index", 10}, {"x start (ns)", -0.003}} << 0 << 64 << 64
            << 20 << 20 << 50 << 0 << QStringList{clipped(64, 64, 20, 20, 10, 20)};
        // The display start moves up by 10 samples, and the start delay has to move along: from
        // -0.01 by 10 x 0.0002 to -0.008 ns.
        QTest::newRow("negative display start")
            << QJsonObject{{"start index", -10}} << 0 << 64 << 64 << 0 << 64 << 50 << 0
            << QStringList{clipped(64, 64, -10, 0, 64, 64)};
        // The samples in front of the processing start are dropped and the indices renumbered: 64
        // - 8 = 56 points, display 10 - 8 = 2 to 60 - 8 = 52, front panel 58 - 8 = 50. All ranges
        // fit, so nothing is logged.
        QTest::newRow("processing start 8") << QJsonObject{{"processing start index", 8},
                                                           {"start index", 10},
                                                           {"front panel index", 58},
                                                           {"end index", 60},
                                                           {"number of points to process", 56}}
                                            << 0 << 56 << 56 << 2 << 52 << 50 << 8 << QStringList();
        // Just 56 samples follow the processing start, so the points go from 64 to 56. The display
        // start would be 0 - 8 = -8 and becomes 0, and the front panel moves from 50 to 42.
        QTest::newRow("processing start with points beyond the data")
            << QJsonObject{{"processing start index", 8}} << 0 << 56 << 56 << 0 << 56 << 42 << 8
            << QStringList{clipped(64, 56, 0, 0, 64, 56, 8)};
        QTest::newRow("negative processing start")
            << QJsonObject{{"processing start index", -5}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig + "ERROR processing start outside the data: procStartIndex= -5 spSize= 64",
                           crit};
        // 64 is one past the last sample of 0 to 63, so no sample would be left; the highest start
        // that still yields data is 63.
        QTest::newRow("processing start at the end")
            << QJsonObject{{"processing start index", 64}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig + "ERROR processing start outside the data: procStartIndex= 64 spSize= 64",
                           crit};
        QTest::newRow("no point to process")
            << QJsonObject{{"number of points to process", 0}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig + "ERROR no point to process: numPtsToProcess= 0 procStartIndex= 0 spSize= 64",
                           crit};
        QTest::newRow("SP size 2^31-1")
            << QJsonObject{{"SP size", 2147483647}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{
                   sig + "ERROR \"SP size\" above the largest trace a file may hold: spSize= 2147483647 "
                         "max= 67108864",
                   crit};
        // The smallest size refused by the limit. The limit itself is accepted, as
        // headerAloneNeverSizesTheBuffers shows.
        QTest::newRow("SP size 2^26+1")
            << QJsonObject{{"SP size", 67108865}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig +
                               "ERROR \"SP size\" above the largest trace a file may hold: spSize= 67108865 "
                               "max= 67108864",
                           crit};
        // Too large for an int, so it is treated like an absent size: the general header line
        // appears and the line about the limit does not.
        QTest::newRow("SP size beyond int")
            << QJsonObject{{"SP size", 1e12}} << -2 << 0 << 0 << 0 << 0 << 0 << 0 << QStringList{crit};
        QTest::newRow("SP size negative")
            << QJsonObject{{"SP size", -64}} << -2 << 0 << 0 << 0 << 0 << 0 << 0 << QStringList{crit};
        // The step comes from the scan range or, if that is not usable, from the stored step. With
        // both at zero nothing is left to compute delays with.
        QTest::newRow("no step")
            << QJsonObject{{"scan range GHz", 0}, {"x inc (ns)", 0}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig + "ERROR no usable delay step: xInc_ns= 0 scanRange_GHz= 0", crit};
        // The stored step is doubled to 2e300, which is finite as a double but far above the float
        // limit of about 3.4e38.
        QTest::newRow("step beyond float")
            << QJsonObject{{"scan range GHz", -1}, {"x inc (ns)", 1e300}} << -2 << 0 << 0 << 0 << 0 << 0 << 0
            << QStringList{sig + "ERROR no usable delay step: xInc_ns= 2e+300 scanRange_GHz= -1", crit};
        // A negative scan range is passed over, and the stored step is taken: 2 x 0.0004 = 0.0008
        // ns.
        QTest::newRow("step from the file") << QJsonObject{{"scan range GHz", -1}, {"x inc (ns)", 0.0004}}
                                            << 0 << 64 << 64 << 0 << 64 << 50 << 0 << QStringList();
        QTest::newRow("group index zero")
            << QJsonObject{{"group index", 0}} << 0 << 64 << 64 << 0 << 64 << 50 << 0
            << QStringList{sig +
                           "WARNING group index not usable, default taken: groupIndex= 0 default= 1.4808"};
        // Removing one sample in front turns the index 2147483647 into 2147483646. Sums with an
        // index this large could overflow an int, so the processing pass at the end of the test
        // matters for this row.
        QTest::newRow("front panel index at the int limit")
            << QJsonObject{{"front panel index", 2147483647},
                           {"processing start index", 1},
                           {"number of points to process", 63},
                           {"end index", 64}}
            << 0 << 63 << 63 << 0 << 63 << 2147483646 << 1 << QStringList{clipped(63, 63, 0, 0, 64, 63, 1)};
        // A text in place of the number counts as no start at all. It is then computed from the
        // indices: (4 - 50) x 0.0002 = -0.0092 ns.
        QTest::newRow("x start not a number") << QJsonObject{{"x start (ns)", "NaN"}, {"start index", 4}} << 0
                                              << 64 << 64 << 4 << 64 << 50 << 0 << QStringList();
    }

    void hostileHeaders()
    {
        QFETCH(QJsonObject, overrides);
        QFETCH(int, code);
        QFETCH(int, spSize);
        QFETCH(int, points);
        QFETCH(int, displayStart);
        QFETCH(int, displayEnd);
        QFETCH(int, frontPanel);
        QFETCH(int, firstSample);
        QFETCH(QStringList, log);

        // Overrides replace keys of a valid header, so each row differs from a good file in the
        // named keys alone.
        QJsonObject h = baseHeader(64, 14);
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            h[it.key()] = it.value();
        const QString file = path("hostile.ofdr");
        const QVector<Ipp32fc> s = channel(64, true);
        const QVector<Ipp32fc> p = channel(64, false);
        writeFixture(file, h, Layout::Records, s, p);

        Trace t;
        load(t, spikeFibre()); // an earlier trace in the slot
        t.removeOfdrData();
        zeftest::LogCapture cap;
        QCOMPARE(t.readFromFile(file, false), code);
        QList<zeftest::LogLine> want;
        // The two-character tag picks the level and is cut off before the text is compared.
        for (QString const& l : log)
            want.append({l.startsWith("C:") ? QtCriticalMsg : QtWarningMsg, l.mid(2)});
        EXPECT_OWN_LOG(cap, want);

        QCOMPARE(t.hasData(), code >= 0);
        QCOMPARE(t.getSPData().numPtsToProcess(), spSize);
        QCOMPARE(t.m_acquisition.numPtsToProcess, points);
        // A refused file leaves an empty trace, and the processing pass has to cope with that and
        // return nothing.
        if (code < 0) {
            QCOMPARE(t.getSPData().numPtsToProcess(), 0);
            const Results r = process(t);
            QVERIFY(r.amplitude.isEmpty());
            return;
        }
        // The samples in front of the processing start are gone from the buffers, so the stored
        // start has to be 0; otherwise they would be skipped a second time.
        QCOMPARE(t.getIType_OfdrData().procStartIndex(), 0);
        QCOMPARE(t.getIType_OfdrData().displayStartIndex(), displayStart);
        QCOMPARE(t.getIType_OfdrData().displayEndIndex(), displayEnd);
        QCOMPARE(t.getIType_OfdrData().frontPanelIndex(), frontPanel);
        // For the rows with a processing start of 8 sample 0 of the trace is file sample 8, so the
        // comparison starts there.
        QCOMPARE(QVector<float>(t.getSPData().sData()), interleaved(tail(s, firstSample)));
        QCOMPARE(QVector<float>(t.getSPData().pData()), interleaved(tail(p, firstSample)));

        // The start is the delay of the display start sample, moved with it.
        const double xInc = t.m_acquisition.xInc_ns;
        // Not a number when the key holds text, which selects the second comparison below.
        // Otherwise it is the file value doubled to the internal delay.
        const double fileStart = 2 * h["x start (ns)"].toDouble(std::nan(""));
        // The display start counted from the processing start, before any clipping; it may be
        // negative, such as 0 - 8 = -8. Its distance to the final display start is how far the
        // delay has to move.
        const int fileDisplayStart = h["start index"].toInt() - h["processing start index"].toInt();
        if (std::isfinite(fileStart))
            QCOMPARE(t.m_acquisition.xStart_ns, fileStart + (displayStart - fileDisplayStart) * xInc);
        else
            QCOMPARE(t.m_acquisition.xStart_ns, (displayStart - frontPanel) * xInc);

        const Results r = process(t); // sanitizers watch the whole pass
        // The amplitude covers the display range and not the whole trace: 50 values for a display
        // of 2 to 52, none for the empty display at 20.
        QCOMPARE(r.amplitude.size(), displayEnd - displayStart);
        QVector<float> power, wavelength;
        // The spectral read has to succeed for each header that loads, the one with an empty
        // display included.
        QCOMPARE(t.getSpectralData(power, wavelength), 0);
    }

    void recordCountMismatchRefused()
    {
        const QString file = path("count.ofdr");
        writeFixture(file, baseHeader(64, 14), Layout::Records, channel(64, true), channel(64, false));
        QByteArray bytes = readAll(file);
        const int nul = bytes.indexOf('\0');
        QByteArray text = bytes.left(nul);
        // Finds the first record only, unlike the replacement of both in fileWithoutChannelData.
        // The number 11 below is the length of the text searched for.
        const int at = text.indexOf("\"count\": 64");
        QVERIFY(at > 0);
        text.replace(at, 11, "\"count\": 65");
        writeAll(file, text + bytes.mid(nul));

        // Keys are written in sorted order: the first record is "p". Its
        // reader refuses the record; beside a good "s" that refuses the file
        // (zeros in its place would pass for a measurement).
        UiOfdrMeasurement t;
        load(t, spikeFibre()); // an earlier trace in the slot
        zeftest::LogCapture cap;
        // The same code as for a file without any data, but the log differs: it names the channel,
        // and the closing line speaks of the file and not of its header.
        QCOMPARE(t.readFromFile(file, false), -2);
        EXPECT_OWN_LOG(cap, {{QtWarningMsg, C_Read + " : ERROR channel record not readable: channel= p"},
                             {QtCriticalMsg, C_Read + " - Unable to read file: " + file}});
        QVERIFY(!t.hasData());
        QCOMPARE(t.getSPData().numPtsToProcess(), 0);
    }

    void failedWriteKeepsEarlierFile()
    {
        UiOfdrMeasurement t;
        load(t, spikeFibre());
        const QString file = path("keep.ofdr");
        QCOMPARE(t.writeToFile(file), 0);
        const QByteArray before = readAll(file);
        // Makes sure the file is well above the 4096-byte limit set below, so that the second save
        // is really cut off.
        QVERIFY(before.size() > 8192);

        zeftest::LogCapture cap;
        int code = 0;
        {
            // The limit ends with this scope, so the comparisons and the directory listing after
            // it run without it.
            zeftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            code = t.writeToFile(file);
        }
        QCOMPARE(code, -1);
        EXPECT_OWN_LOG(cap, {{QtCriticalMsg, C_Write + " - Unable to write file: " + file}});
        // The old content has to be there byte for byte, not shortened and not mixed with the part
        // that was written.
        QCOMPARE(readAll(file), before);
        // The pattern also matches longer names beginning with keep.ofdr, so a temporary file left
        // beside the target would appear in the list.
        QCOMPARE(QDir(folder()).entryList({"keep.ofdr*"}, QDir::Files), QStringList{"keep.ofdr"});

        // A folder that cannot be made.
        const QString blocked = path("keep.ofdr/inside.ofdr");
        // keep.ofdr is a file, so it cannot serve as the folder of the new path, and the save
        // fails before there is anything to write into.
        QCOMPARE(t.writeToFile(blocked), -1);
        EXPECT_OWN_LOG(cap, {{QtCriticalMsg, C_Write + " - Unable to write file: " + blocked}});
    }

    void traceWithoutDataIsNotWritten()
    {
        UiOfdrMeasurement t;
        zeftest::LogCapture cap;
        const QString file = path("empty.ofdr");
        // A trace with nothing loaded gives the same code and message as a failed write, and no
        // file may appear, not even one with a header alone.
        QCOMPARE(t.writeToFile(file), -1);
        EXPECT_OWN_LOG(cap, {{QtCriticalMsg, C_Write + " - Unable to write file: " + file}});
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(tst_MeasurementFile)
#include "tst_measurementfile.moc"
