// The measurement trace object: records in and out, setters, the frame
// check, the processing pass and its read-out, copies of a trace.

#include "LogCapture.h"
#include "SyntheticFrame.h"
#include "TraceInternals.h"
#include "UiOfdrMeasurement.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace zeftest;

namespace {

// A comparison with NaN is false, so a check written as "not positive" with <= 0 would let it
// through. The NaN rows in frameCheck_data() cover that case.
const float C_NaN = std::numeric_limits<float>::quiet_NaN();
// frameCheck() compares whole log lines, which begin with the full signature of the method.
// Changing a parameter type of setMeasuredData() or setSPData() therefore means changing these
// texts too, down to spaces and const&.
const char* const C_SetMeasuredData = "void UiOfdrMeasurement::setMeasuredData(const ITYPE_spData&, const "
                                      "ITYPE_OfdrData&, const ITYPE_MeasurementSettings&, const bool&)";
const char* const C_SetSPData =
    "void UiOfdrMeasurement::setSPData(const int&, const QVector<float>&, const QVector<float>&)";

using zeftest::TraceInternals;

// One complete read-out of a trace, with the vectors in the order getData() fills them. The
// amplitude may end in NaN, so compare the float vectors with sameFloats(). Note that ms also says
// whether the frame came from an instrument, which can differ between a trace and its copy;
// compareReadOut() leaves ms to the caller.
struct Results {
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0.0f;
    float xInc = 0.0f;
    ITYPE_MeasurementSettings ms;
};

// Takes the trace non-const because reading out can change it: getData() writes the group index
// back into the options and remembers that it has warned about the display range. The returned
// vectors can share their storage with the trace.
Results readOut(UiOfdrMeasurement& t)
{
    Results r;
    t.getData(r.amplitude, r.rl, r.il, r.locations, r.types, r.xStart, r.xInc, r.ms);
    return r;
}

// The pass as the UI model runs it.
Results pass(UiOfdrMeasurement& t)
{
    // These four values equal a fresh trace's defaults, as defaults() checks, but setting them
    // here overwrites whatever a test chose before. A test that needs another unit or width has to
    // set it after pass(), or call the three processing steps itself as detachedCopy() does.
    t.setDisplayUnit(StringCodes::Unit_m);
    t.setRlWidth(0.05);
    t.setIlWidth(0.2);
    t.setSpectralCursorWidth(0.5);
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
    return readOut(t);
}

// NaNs equal, everything else exact.
bool sameFloats(QVector<float> const& a, QVector<float> const& b)
{
    // The size check comes first because the loop indexes b by the length of a.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // Plain vector equality would fail on two identical NaN tails, since NaN is unequal to
        // itself. No tolerance is allowed: callers expect two routes through the same processing
        // to give identical values.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// Every read-out value of got is want's: NaNs equal, everything else exact.
void compareReadOut(Results const& got, Results const& want)
{
    // A failing QVERIFY or QCOMPARE returns from this helper, not from the test that called it.
    // The caller has to ask QTest::currentTestFailed() before going on, or it continues with a
    // trace already known to be wrong.
    QVERIFY(sameFloats(got.amplitude, want.amplitude));
    QVERIFY(sameFloats(got.rl, want.rl));
    QVERIFY(sameFloats(got.il, want.il));
    QCOMPARE(got.locations, want.locations);
    QCOMPARE(got.types, want.types);
    QCOMPARE(got.xStart, want.xStart);
    QCOMPARE(got.xInc, want.xInc);
}

// A 60000-point fibre with a reflection at 1 ns and a 6 dB loss at 6 ns
// (0.0002 ns a point: points 5000 and 30000 after the front panel). The
// reflection raises the return loss by about 7 dB and lowers the insertion
// loss by less than its threshold; the loss shows as -3 dB of insertion loss,
// far enough from the reflection's dip and from the integration's cut
// windows at the end.
SyntheticFibre spikeFibre()
{
    // The front panel lies at sample 50 + 100 = 150, as the margin counts from the display start.
    // The reflection is therefore sample 5150 and the loss sample 30150. The display end at 59000
    // stays below the 60000 - 256 = 59744 amplitude values left after the filter delay, so the
    // displayed amplitude holds no padding.
    SyntheticFibre f;
    f.n = 60000;
    f.displayStartIndex = 50;
    f.displayEndIndex = 59000;
    f.beforeFrontPanel_pts = 100;
    f.backscatter_dB = -90.0;
    f.noiseFloor_dB = -90.0;
    f.spikes = {{1.0, -50.0}};
    f.losses = {{6.0, 6.0}};
    return f;
}

// A fibre of the given kind whose every stored value differs from a fresh
// trace's, and a system description likewise: what a copy drops shows.
SyntheticFibre distinctFibre(bool windowed, int type)
{
    // The window flag and the type are set after the distinct record values, so the case under
    // test decides them whatever the helper filled in.
    SyntheticFibre f = withDistinctRecordValues(spikeFibre());
    f.windowApplied = windowed;
    f.acquisitionType = type;
    return f;
}

// The serial number SN1 is also what the export test looks for in the written files, to prove that
// they hold the system description at all.
ITYPE_SystemInfo distinctSystem()
{
    return ITYPE_SystemInfo({"200", "2000"}, 12.5f, "OFDR-X", "SN1", "3.2", "F1", "E1", "cfg", "ctl",
                            {"0.01024"});
}

// Every option field, through the gadget's properties.
bool sameOptions(TraceOptions const& a, TraceOptions const& b)
{
    // Walks the properties declared by TraceOptions itself and compares them as variants. A field
    // added to the options is covered here once it is declared as a property; a plain member would
    // go unnoticed.
    QMetaObject const& mo = TraceOptions::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        if (mo.property(i).readOnGadget(&a) != mo.property(i).readOnGadget(&b))
            return false;
    }
    return true;
}

// What a copy keeps that neither its read-out nor its records show: the
// system description, the unit converter, the delay-domain bookkeeping.
void sameHiddenState(UiOfdrMeasurement const& c, UiOfdrMeasurement const& t)
{
    using T = TraceInternals;
    // T::of() reaches a member of the trace through a member pointer. The fields are compared one
    // by one so that a failure names the field. The system type is not among them, because
    // detachedCopy() checks it through getSystemType(). As in compareReadOut(), a failure here
    // ends just the helper.
    QCOMPARE(T::of(c, &T::m_system).serialNumber, T::of(t, &T::m_system).serialNumber);
    QCOMPARE(T::of(c, &T::m_system).fpgaVersion, T::of(t, &T::m_system).fpgaVersion);
    QCOMPARE(T::of(c, &T::m_system).ecaVersion, T::of(t, &T::m_system).ecaVersion);
    QCOMPARE(T::of(c, &T::m_system).softwareVersion, T::of(t, &T::m_system).softwareVersion);
    QCOMPARE(T::of(c, &T::m_system).defaultConfigName, T::of(t, &T::m_system).defaultConfigName);
    QCOMPARE(T::of(c, &T::m_system).controllerName, T::of(t, &T::m_system).controllerName);
    QCOMPARE(T::of(c, &T::m_system).measurementLengths, T::of(t, &T::m_system).measurementLengths);
    QCOMPARE(T::of(c, &T::m_system).filterWidths, T::of(t, &T::m_system).filterWidths);
    QCOMPARE(T::of(c, &T::m_system).laserMonitorDelay_ns, T::of(t, &T::m_system).laserMonitorDelay_ns);
    QCOMPARE(T::of(c, &T::m_unitConversion).traceIsReflection(),
             T::of(t, &T::m_unitConversion).traceIsReflection());
    QCOMPARE(T::of(c, &T::m_unitConversion).traceGroupIndex(),
             T::of(t, &T::m_unitConversion).traceGroupIndex());
    QCOMPARE(T::of(c, &T::m_acquisition).acquisitionType, T::of(t, &T::m_acquisition).acquisitionType);
    QCOMPARE(T::of(c, &T::m_acquisition).numPtsToProcess, T::of(t, &T::m_acquisition).numPtsToProcess);
    QCOMPARE(T::of(c, &T::m_results).rlSampleCount, T::of(t, &T::m_results).rlSampleCount);
    QCOMPARE(T::of(c, &T::m_results).filterDelay, T::of(t, &T::m_results).filterDelay);
    QCOMPARE(T::of(c, &T::m_acquisition).upScan, T::of(t, &T::m_acquisition).upScan);
    QCOMPARE(T::of(c, &T::m_amplitudeFromUnwindowed), T::of(t, &T::m_amplitudeFromUnwindowed));
    QCOMPARE(T::of(c, &T::m_results).displayRangeWarned, T::of(t, &T::m_results).displayRangeWarned);
    QCOMPARE(T::of(c, &T::m_acquisition).xInc_ns, T::of(t, &T::m_acquisition).xInc_ns);
}

// The default is an instrument frame: its indices are rebased to the processing start and the
// trace's file name is cleared. Pass false to keep the indices and a name set earlier.
void load(UiOfdrMeasurement& t, SyntheticFrame const& f, bool fromInstrument = true)
{
    t.setMeasuredData(f.spData, f.ofdrData, f.settings, fromInstrument);
}

// A file that can't be opened gives an empty array, the same as an empty file. Two failed reads
// would compare equal, so a test has to check the content of at least one of them.
QByteArray fileBytes(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a trace writes: its measurement file, without the clock time its
// channel records carry, and its TSV export with every section.
QByteArray measurementFile(UiOfdrMeasurement& t, QString const& folder)
{
    const QString path = folder + QStringLiteral("/trace.ofdr");
    // Zero means written; any other result becomes an empty array, which the caller's search for
    // the serial number turns into a failure.
    if (t.writeToFile(path) != 0)
        return QByteArray();
    const QByteArray bytes = fileBytes(path);
    // The file starts with a text header that ends at the first zero byte, followed by binary
    // data. The header alone is edited, so binary bytes that happen to look like a date stay as
    // they are.
    const int text = bytes.indexOf('\0');
    QString header = QString::fromUtf8(bytes.left(text));
    // Two writes can fall in different seconds or on different days, so both stamps are replaced
    // by fixed words. The header gets shorter, which does no harm because the two files being
    // compared are treated alike.
    header.replace(QRegularExpression(QStringLiteral(R"("date": "\d\d/\d\d/\d{4}")")),
                   QStringLiteral("date"));
    header.replace(QRegularExpression(QStringLiteral(R"("time": "\d\d:\d\d:\d\d")")), QStringLiteral("time"));
    return header.toUtf8() + bytes.mid(text);
}

QByteArray tsvExport(UiOfdrMeasurement& t, QString const& folder)
{
    const QString path = folder + QStringLiteral("/trace.tsv");
    // A failed export gives an empty array as well, so the caller has to look for known content
    // before comparing two exports.
    return t.saveTsvFile(path, true, true, true, false, 0.0, 0.0) == 0 ? fileBytes(path) : QByteArray();
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot named with _data supplies the rows
// of the slot of the same name without it. Each test builds its own traces and takes nothing over
// from another, so tests can be added, moved or run singly.
class TestUiOfdrMeasurement : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void rebasing_data();
    void rebasing();
    void setOfdrDataRecomputesAxis();
    void frameCheck_data();
    void frameCheck();
    void zeroPointsLeaveNoData();
    void processingStartOfOtherFrames();
    void continuousFrame();
    void resultsHoldNoSpareCapacity();
    void readOutSharesResults_data();
    void readOutSharesResults();
    void resultBuffersSwap_data();
    void resultBuffersSwap();
    void spikeFramePass();
    void displayEndAtProcessedEnd();
    void displayBeyondProcessedWarnsOnce();
    void copyRoundTrip_data();
    void copyRoundTrip();
    void setTraceOptionsKeepsSpectralFlags();
    void gaussianFilter();
    void transmissionFirstPassMatchesRefresh();
    void removeOfdrData();
    void groupIndex_data();
    void groupIndex();
    void recordsOut();
    void systemInfo();
    void detachedCopy_data();
    void detachedCopy();
    void detachedCopyOfEmptyTrace();
    void detachedCopyReadsAndWritesAsSource_data();
    void detachedCopyReadsAndWritesAsSource();
    void spectralQueries();
};

void TestUiOfdrMeasurement::defaults()
{
    UiOfdrMeasurement t;
    QVERIFY(!t.hasData());
    QVERIFY(t.getFileName().isEmpty());
    QVERIFY(t.getTimeStamp().isEmpty());
    // This value and the three widths below are the ones pass() sets. If a default changes, pass()
    // has to follow, or the tests no longer process with the defaults.
    QCOMPARE(t.getDisplayUnit(), StringCodes::Unit_m);
    QCOMPARE(t.getRlWidth(), 0.05);
    QCOMPARE(t.getIlWidth(), 0.2);
    QCOMPARE(t.getSpectralCursorWidth(), 0.5);
    QCOMPARE(t.getSpectralCursorLocation(), 0.0);
    const TraceOptions d;
    TraceOptions const& o = t.getTraceOptions();
    QCOMPARE(o.groupIndex, d.groupIndex);
    QCOMPARE(o.gaussianFilterWidth_ns, d.gaussianFilterWidth_ns);
    QCOMPARE(o.spectralShowLoss, true);
    // The parameters record already has a usable group index before a frame arrives.
    QCOMPARE(t.getIType_OfdrData().groupIndex(), 1.4682f);
    QVERIFY(TraceInternals::of(t, &TraceInternals::m_acquisition).upScan);
    QVERIFY(TraceInternals::of(t, &TraceInternals::m_unitConversion).traceIsReflection());

    // Processing and reading a trace without data has to do nothing and say nothing. The three
    // steps run in their usual order and must leave the results empty without a log line.
    zeftest::LogCapture log;
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
    const Results r = readOut(t);
    QVERIFY(r.amplitude.isEmpty() && r.rl.isEmpty() && r.il.isEmpty() && r.locations.isEmpty());
    QVector<float> a, b;
    // -5 is the result for a trace without data, and both output vectors stay empty.
    QCOMPARE(t.getSpectralData(a, b), -5);
    QCOMPARE(t.getSpectralGroupDelay(a, b), -5);
    QVERIFY(a.isEmpty() && b.isEmpty());
    ZEF_EXPECT_NO_LOG(log);
}

void TestUiOfdrMeasurement::rebasing_data()
{
    QTest::addColumn<bool>("fromInstrument");
    // The fibre's display range counts from the processing start, the frame's indices from the
    // first point. With processing start 100 the frame has display 150 to 1150 and the front panel
    // at 100 + 50 + 50 = 200. An instrument frame has 100 taken off each index; a file's indices
    // stay as they are.
    QTest::addColumn<QVector<int>>("expected"); // front panel, display start, display end, processing start
    QTest::newRow("instrument") << true << QVector<int>{100, 50, 1050, 0};
    QTest::newRow("file") << false << QVector<int>{200, 150, 1150, 100};
}

void TestUiOfdrMeasurement::rebasing()
{
    QFETCH(bool, fromInstrument);
    QFETCH(QVector<int>, expected);
    SyntheticFibre f;
    f.n = 2000;
    f.procStartIndex = 100;
    f.displayStartIndex = 50;
    f.displayEndIndex = 1050;
    f.beforeFrontPanel_pts = 50;
    const SyntheticFrame frame = makeSyntheticFrame(f);
    // Fixes the starting point of both rows: without a front panel at 200 in the frame, the
    // expected 100 and 200 would not show whether rebasing took place.
    QCOMPARE(frame.ofdrData.frontPanelIndex(), 200);

    UiOfdrMeasurement t;
    t.setOfdrData(frame.ofdrData, fromInstrument);
    const ITYPE_OfdrData d = t.getIType_OfdrData();
    QCOMPARE(
        QVector<int>({d.frontPanelIndex(), d.displayStartIndex(), d.displayEndIndex(), d.procStartIndex()}),
        expected);
    // This is a distance between two indices, so shifting both by the processing start leaves it
    // alone in either row.
    QCOMPARE(d.beforeFrontPanel_pts(), 50);
    QCOMPARE(t.getTraceOptions().isFromInstrument, fromInstrument);
}

void TestUiOfdrMeasurement::setOfdrDataRecomputesAxis()
{
    SyntheticFibre f;
    f.n = 1000;
    f.beforeFrontPanel_pts = 100;
    f.scanRange_GHz = 1250.0f;
    SyntheticFrame frame = makeSyntheticFrame(f);
    // Deliberately wrong axis values: the trace has to ignore them and derive its axis from the
    // scan range and the front panel margin.
    frame.ofdrData.setXInc_ns(0.123f);
    frame.ofdrData.setXStart_ns(5.0f);
    frame.ofdrData.setAcquisitionMode_ns(700);

    UiOfdrMeasurement t;
    t.setOfdrData(frame.ofdrData, true);
    // The step is the inverse of the scan range: 1 / 1250 GHz = 0.0008 ns. The axis starts 100
    // points before the front panel, at -0.08 ns.
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_acquisition).xInc_ns, 0.0008);
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_acquisition).xStart_ns, -100 * 0.0008);
    // The record's acquisition mode becomes the acquisition length in the options.
    QCOMPARE(t.getTraceOptions().acquisitionLength_ns, 700);
    // The parameters alone are no data.
    QVERIFY(!t.hasData());
}

void TestUiOfdrMeasurement::frameCheck_data()
{
    // The expected fault text, empty for a valid frame. It is compared word for word, including
    // the way the numbers are printed.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("n");
    // A point takes two floats in each channel, so 1000 points need 2000. The p channel keeps its
    // full length in every row.
    QTest::addColumn<int>("sFloats");
    QTest::addColumn<int>("displayStart"); // as the controller numbers it (processing start 10)
    QTest::addColumn<int>("displayEnd");
    QTest::addColumn<float>("scanRange");
    QTest::addColumn<float>("groupIndex");
    QTest::addColumn<float>("settingsGroupIndex");
    const float inf = std::numeric_limits<float>::infinity();

    // Less the processing start of 10, the display runs from 0 to 1000. An end equal to the number
    // of points is valid because the end is exclusive.
    QTest::newRow("valid") << QString() << 1000 << 2000 << 10 << 1010 << 5000.0f << 1.4682f << 1.4682f;
    // Start and end both become 500: a range without points is valid, while an end one below the
    // start, as in the reversed row, is not.
    QTest::newRow("valid, empty display")
        << QString() << 1000 << 2000 << 510 << 510 << 5000.0f << 1.4682f << 1.4682f;
    QTest::newRow("no points") << "no points: n=0" << 0 << 0 << 10 << 10 << 5000.0f << 1.4682f << 1.4682f;
    QTest::newRow("negative count") << "no points: n=-4" << -4 << 0 << 10 << 10 << 5000.0f << 1.4682f
                                    << 1.4682f;
    // One float short of the 2 x 1000 needed, which would leave the last point incomplete.
    QTest::newRow("short s") << "channel vectors too short: n=1000 sFloats=1999 pFloats=2000" << 1000 << 1999
                             << 10 << 1010 << 5000.0f << 1.4682f << 1.4682f;
    // The controller's 9 becomes 9 - 10 = -1 and its 1010 becomes 1000. The message shows the
    // indices after rebasing, so the start alone is at fault here.
    QTest::newRow("display before start")
        << "display range outside the points: displayStartIndex=-1 displayEndIndex=1000 n=1000" << 1000
        << 2000 << 9 << 1010 << 5000.0f << 1.4682f << 1.4682f;
    QTest::newRow("display reversed")
        << "display range outside the points: displayStartIndex=500 displayEndIndex=499 n=1000" << 1000
        << 2000 << 510 << 509 << 5000.0f << 1.4682f << 1.4682f;
    // 1011 - 10 = 1001, one past the largest end that 1000 points allow.
    QTest::newRow("display beyond points")
        << "display range outside the points: displayStartIndex=0 displayEndIndex=1001 n=1000" << 1000 << 2000
        << 10 << 1011 << 5000.0f << 1.4682f << 1.4682f;
    QTest::newRow("scan range 0") << "scan range gives no step: scanRange_GHz=0" << 1000 << 2000 << 10 << 1010
                                  << 0.0f << 1.4682f << 1.4682f;
    QTest::newRow("scan range negative") << "scan range gives no step: scanRange_GHz=-5000" << 1000 << 2000
                                         << 10 << 1010 << -5000.0f << 1.4682f << 1.4682f;
    QTest::newRow("scan range NaN") << "scan range gives no step: scanRange_GHz=nan" << 1000 << 2000 << 10
                                    << 1010 << C_NaN << 1.4682f << 1.4682f;
    // The inverse of 1e9 GHz is 1e-9 ns, which is positive but is lost when the step is rounded.
    // Testing the scan range for being positive would not catch it.
    QTest::newRow("step rounds to 0") << "scan range gives no step: scanRange_GHz=1e+09" << 1000 << 2000 << 10
                                      << 1010 << 1e9f << 1.4682f << 1.4682f;
    // The inverse of 1e-40 is 1e40, beyond the largest float of about 3.4e38. The float nearest to
    // 1e-40 has reduced precision, which is why the message prints 9.99995e-41.
    QTest::newRow("step beyond float") << "scan range gives no step: scanRange_GHz=9.99995e-41" << 1000
                                       << 2000 << 10 << 1010 << 1e-40f << 1.4682f << 1.4682f;
    QTest::newRow("group index 0") << "group index not positive: groupIndex=0" << 1000 << 2000 << 10 << 1010
                                   << 5000.0f << 0.0f << 1.4682f;
    // Infinity is greater than zero yet rejected, so the rule asks for a finite value as well as a
    // positive one.
    QTest::newRow("group index inf") << "group index not positive: groupIndex=inf" << 1000 << 2000 << 10
                                     << 1010 << 5000.0f << inf << 1.4682f;
    // The settings record has a group index of its own, reported with its own text. The
    // parameters' index is valid in this row.
    QTest::newRow("settings group index NaN") << "group index not positive: settings groupIndex=nan" << 1000
                                              << 2000 << 10 << 1010 << 5000.0f << 1.4682f << C_NaN;
}

void TestUiOfdrMeasurement::frameCheck()
{
    QFETCH(QString, fault);
    QFETCH(int, n);
    QFETCH(int, sFloats);
    QFETCH(int, displayStart);
    QFETCH(int, displayEnd);
    QFETCH(float, scanRange);
    QFETCH(float, groupIndex);
    QFETCH(float, settingsGroupIndex);

    SyntheticFibre good;
    good.n = 1000;
    good.procStartIndex = 10;
    const SyntheticFrame valid = makeSyntheticFrame(good);
    // Starts from a copy of the valid frame and replaces just what the columns describe, so a row
    // that differs in one column has one fault.
    SyntheticFrame bad = valid;
    FloatVector s = valid.spData.sData();
    s.resize(std::max(sFloats, 0));
    bad.spData = ITYPE_spData(n, s, valid.spData.pData());
    bad.ofdrData.setDisplayStartIndex(displayStart);
    bad.ofdrData.setDisplayEndIndex(displayEnd);
    bad.ofdrData.setScanRange_GHz(scanRange);
    bad.ofdrData.setGroupIndex(groupIndex);
    bad.settings.setGroupIndex(settingsGroupIndex);

    // The last argument says that the frame comes from an instrument. Without it, the processing
    // start of 10 would itself be a fault with 1000 points to process.
    QCOMPARE(UiOfdrMeasurement::frameFault(bad.spData, bad.ofdrData, bad.settings, true), fault);
    // The yes-or-no check must agree with the fault text: valid exactly when the text is empty.
    QCOMPARE(UiOfdrMeasurement::isValidFrame(bad.spData, bad.ofdrData, bad.settings, true), fault.isEmpty());
    if (fault.isEmpty())
        return;

    // Inside the trace: the full path rejects the frame before it touches
    // anything and leaves no processable data behind.
    zeftest::LogCapture log;
    UiOfdrMeasurement t;
    // The trace first holds a good, processed frame. On an empty trace the checks below would pass
    // even if a rejected frame left old data in place.
    load(t, valid);
    pass(t);
    QVERIFY(!TraceInternals::of(t, &TraceInternals::m_results).amplitude.isEmpty());
    log.clear();
    load(t, bad);
    // One warning is expected, with the same text that frameFault() returned above.
    ZEF_EXPECT_LOG(log, {{QtWarningMsg, QString(C_SetMeasuredData) + " : ERROR frame rejected: " + fault}});
    QVERIFY(!t.hasData());
    // The earlier frame's channels no longer count as data either. Otherwise the next pass would
    // process the old frame as if it were the new one.
    QCOMPARE(t.getSPData().numPtsToProcess(), 0);
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_acquisition).numPtsToProcess, 0);
    QCOMPARE(t.getIType_OfdrData().scanRange_GHz(), 5000.0f); // untouched
    // A pass after the rejection finds nothing to process, so the results of the first frame are
    // gone and no further line is logged.
    const Results r = pass(t);
    QVERIFY(r.amplitude.isEmpty() && r.rl.isEmpty() && r.il.isEmpty() && r.locations.isEmpty());
    QVERIFY(TraceInternals::of(t, &TraceInternals::m_results).amplitude.isEmpty());
    ZEF_EXPECT_NO_LOG(log);

    // The continuous path checks the same rule when the channels arrive
    // (only the settings' own group index is not part of it).
    if (fault.contains("settings"))
        return;
    // A second trace, again filled with a good frame, so that leftovers on this path would show as
    // well.
    UiOfdrMeasurement c;
    load(c, valid);
    pass(c);
    log.clear();
    // The parameters are taken without a complaint, since the lengths can't be judged without
    // channels. The frame is checked when setSPData() brings them, and that is where the single
    // log line comes from.
    c.setOfdrData(bad.ofdrData, true);
    c.setSPData(bad.spData.numPtsToProcess(), bad.spData.sData(), bad.spData.pData());
    QList<LogLine> lines = log.take();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString(C_SetSPData) + " : ERROR frame rejected: " + fault);
    QVERIFY(!c.hasData());
    QCOMPARE(c.getSPData().numPtsToProcess(), 0);
    QVERIFY(pass(c).amplitude.isEmpty());
}

void TestUiOfdrMeasurement::zeroPointsLeaveNoData()
{
    SyntheticFibre f;
    f.n = 0;
    const SyntheticFrame frame = makeSyntheticFrame(f);
    zeftest::LogCapture log;
    UiOfdrMeasurement t;
    load(t, frame);
    QVERIFY(!t.hasData());
    // Exactly one line, the rejection. A second one would mean that a later step still worked on
    // the empty frame.
    QCOMPARE(log.take().size(), 1);
}

void TestUiOfdrMeasurement::processingStartOfOtherFrames()
{
    // Only instrument frames are rebased; any other frame must start
    // processing at its first point.
    SyntheticFibre f;
    // In the frame the display runs from 10 to 1000, which fits the 1000 points even without
    // rebasing. That leaves the processing range as the one fault: 1000 points starting at point
    // 10 would end at 1010. For an instrument frame the start becomes 0 and the range fits.
    f.n = 1000;
    f.procStartIndex = 10;
    f.displayStartIndex = 0;
    f.displayEndIndex = 990;
    const SyntheticFrame frame = makeSyntheticFrame(f);
    QVERIFY(UiOfdrMeasurement::isValidFrame(frame.spData, frame.ofdrData, frame.settings, true));
    QCOMPARE(UiOfdrMeasurement::frameFault(frame.spData, frame.ofdrData, frame.settings, false),
             QString("processing range outside the points: procStartIndex=10 numPtsToProcess=1000 n=1000"));
}

void TestUiOfdrMeasurement::continuousFrame()
{
    // Frames of continuous measuring arrive as parameters, then channels.
    SyntheticFibre f = spikeFibre();
    UiOfdrMeasurement full;
    load(full, makeSyntheticFrame(f));
    const Results want = pass(full);

    UiOfdrMeasurement t;
    // The trace has been through a full frame and a pass before the second frame arrives in two
    // parts, so anything kept from the first would show up against the fresh trace.
    load(t, makeSyntheticFrame(f));
    pass(t);
    f.spikes = {{2.0, -45.0}};
    const SyntheticFrame second = makeSyntheticFrame(f);
    UiOfdrMeasurement ref;
    load(ref, second);
    const Results wantSecond = pass(ref);
    // The parameters have to come first: setSPData() checks the channels against the parameters
    // the trace holds at that moment.
    t.setOfdrData(second.ofdrData, true);
    t.setSPData(second.spData.numPtsToProcess(), second.spData.sData(), second.spData.pData());
    QVERIFY(t.hasData());
    const Results got = pass(t);
    QVERIFY(sameFloats(got.amplitude, wantSecond.amplitude));
    QCOMPARE(got.locations, wantSecond.locations);
    // Shows that the two frames give different amplitudes. If they didn't, a trace still showing
    // the first frame would pass the comparisons above.
    QVERIFY(!sameFloats(got.amplitude, want.amplitude));
}

void TestUiOfdrMeasurement::resultsHoldNoSpareCapacity()
{
    // A vector of a power of two points would otherwise grow to twice that.
    using T = TraceInternals;
    SyntheticFibre f = spikeFibre();
    // 65536 is 2 to the power of 16. The display covers the whole range, so the loss results are
    // read out from their first value to their last.
    f.n = 65536;
    f.displayStartIndex = 0;
    f.displayEndIndex = 65536;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    const Results r = pass(t);
    auto const& kept = T::of(t, &T::m_results);
    // Capacity has to equal size. The kept amplitude is shorter than the other two by the filter
    // delay, so the power of two applies to the losses here.
    for (QVector<float> const* v : {&kept.amplitude, &kept.rl, &kept.il})
        QCOMPARE(v->capacity(), v->size());
    QCOMPARE(kept.rl.size(), 65536);
    // The amplitude read out is padded back to the display length, so it too has 65536 values and
    // must be allocated to exactly that.
    for (QVector<float> const* v : {&r.amplitude, &r.rl, &r.il}) {
        QCOMPARE(v->size(), 65536);
        QCOMPARE(v->capacity(), 65536);
    }
}

void TestUiOfdrMeasurement::readOutSharesResults_data()
{
    QTest::addColumn<int>("displayStart");
    QTest::addColumn<int>("displayEnd");
    QTest::addColumn<bool>("amplitudeShared");
    QTest::addColumn<bool>("lossShared");
    QTest::newRow("from the first point") << 0 << 59000 << true << true;
    QTest::newRow("from a later point") << 50 << 59000 << false << false;
    // The amplitude has 60000 - 256 = 59744 values, so a display up to 60000 needs a padded copy.
    // The losses have values for all 60000 points and can still be shared.
    QTest::newRow("past the amplitude's end") << 0 << 60000 << false << true;
}

void TestUiOfdrMeasurement::readOutSharesResults()
{
    // A display range from a result's first value to within it is read out
    // as the result itself, any other as a copy; the values are those of a
    // copy from one point on either way. The front panel stays in place.
    QFETCH(int, displayStart);
    QFETCH(int, displayEnd);
    QFETCH(bool, amplitudeShared);
    QFETCH(bool, lossShared);
    auto frame = [](int start, int end) {
        SyntheticFibre f = spikeFibre();
        // The margin shrinks as the display start grows, which keeps the front panel at sample 150
        // and the reflection at the same sample in every frame.
        f.beforeFrontPanel_pts = 150 - start;
        f.displayStartIndex = start;
        f.displayEndIndex = end;
        return makeSyntheticFrame(f);
    };
    UiOfdrMeasurement t;
    load(t, frame(displayStart, displayEnd));
    const Results first = pass(t);
    const Results again = readOut(t);
    // Compares the addresses of the data. Both read-outs are alive at the same time, so equal
    // addresses mean shared storage and two copies can't coincide by chance. constData() is needed
    // because a non-const data() would detach the vector and make the addresses differ.
    QCOMPARE(first.amplitude.constData() == again.amplitude.constData(), amplitudeShared);
    QCOMPARE(first.rl.constData() == again.rl.constData(), lossShared);
    QCOMPARE(first.il.constData() == again.il.constData(), lossShared);

    UiOfdrMeasurement copied;
    // Starting at point 1 forces a copy for all three results, which gives reference values that
    // don't depend on sharing.
    load(copied, frame(1, 60000));
    const Results reference = pass(copied);
    // The reference begins at sample 1, so a display from 0 has one leading value without a
    // counterpart. Sample s is at index s - 1 of the reference: for display start 50 the
    // comparison begins at index 49, for display start 0 it skips one value and begins at index 0.
    const int skip = displayStart == 0 ? 1 : 0;
    const int count = displayEnd - displayStart;
    for (auto v : {std::make_pair(&first.amplitude, &reference.amplitude),
                   std::make_pair(&first.rl, &reference.rl), std::make_pair(&first.il, &reference.il)}) {
        QCOMPARE(v.first->size(), count);
        QVERIFY(sameFloats(v.first->mid(skip), v.second->mid(displayStart + skip - 1, count - skip)));
    }
    // The first read-out was kept across the second, and both must still hold the same values.
    QVERIFY(sameFloats(again.amplitude, first.amplitude));
    QVERIFY(sameFloats(again.rl, first.rl));
    QVERIFY(sameFloats(again.il, first.il));
}

void TestUiOfdrMeasurement::resultBuffersSwap_data()
{
    QTest::addColumn<int>("otherPoints");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("same size") << 60000 << true;
    // The buffers change hands between traces with the same number of points. With 30000 against
    // 60000 they stay where they are, and both traces must still process correctly.
    QTest::newRow("other holds fewer points") << 30000 << false;
}

void TestUiOfdrMeasurement::resultBuffersSwap()
{
    // The set a trace's pass touched goes to the next trace processed, and
    // neither trace's results change for it.
    QFETCH(int, otherPoints);
    QFETCH(bool, swapped);
    using T = TraceInternals;
    SyntheticFibre fa = spikeFibre();
    fa.n = otherPoints;
    fa.displayEndIndex = otherPoints - 1000;
    SyntheticFibre fb = spikeFibre();
    fb.spikes = {{2.0, -45.0}};
    const SyntheticFrame frameA = makeSyntheticFrame(fa);
    const SyntheticFrame frameB = makeSyntheticFrame(fb);
    // Reference results from traces that never exchanged buffers.
    UiOfdrMeasurement refA, refB;
    load(refA, frameA);
    load(refB, frameB);
    const Results wantA = pass(refA);
    const Results wantB = pass(refB);

    UiOfdrMeasurement a, b;
    load(a, frameA);
    pass(a);
    load(b, frameB);
    // Kept as an address to recognise the buffer after the swap; it owns nothing and is not read
    // through.
    float* const touched = T::of(a, &T::m_linearAmplitude).get();
    b.swapResultBuffers(a);
    QCOMPARE(T::of(b, &T::m_linearAmplitude).get() == touched, swapped);
    // The buffer now holds what a's pass left in it, so equal results show that b's pass doesn't
    // depend on the earlier content.
    const Results gotB = pass(b);
    QVERIFY(sameFloats(gotB.amplitude, wantB.amplitude));
    QVERIFY(sameFloats(gotB.rl, wantB.rl));
    QVERIFY(sameFloats(gotB.il, wantB.il));
    QCOMPARE(gotB.locations, wantB.locations);

    // The exchange the other way round, followed by a new pass: a must still have its own channels
    // and parameters after lending its buffers.
    a.swapResultBuffers(b);
    const Results gotA = pass(a);
    QVERIFY(sameFloats(gotA.amplitude, wantA.amplitude));
    QVERIFY(sameFloats(gotA.rl, wantA.rl));
    QVERIFY(sameFloats(gotA.il, wantA.il));
    QCOMPARE(gotA.locations, wantA.locations);
}

void TestUiOfdrMeasurement::spikeFramePass()
{
    SyntheticFibre f = spikeFibre();
    // The settings record's group index is the trace's, which the read-out
    // writes back into the options; the parameters record's must not show.
    f.groupIndex = 1.4701f;
    f.settingsGroupIndex = 1.4675f;
    f.focusLength_ns = 3.25f;
    zeftest::LogCapture log;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    QVERIFY(t.hasData());
    QCOMPARE(t.getTimeStamp(), f.timestamp);
    const Results r = pass(t);
    ZEF_EXPECT_NO_LOG(log);
    // The index went through a float, so it is compared with double(1.4675f). The double literal
    // 1.4675 is a slightly different number.
    QCOMPARE(t.getTraceOptions().groupIndex, double(1.4675f));
    QCOMPARE(t.getTraceOptions().focusLength_ns, double(3.25f));

    const int count = 59000 - 50;
    QCOMPARE(r.amplitude.size(), count);
    QCOMPARE(r.rl.size(), count);
    QCOMPARE(r.il.size(), count);
    QCOMPARE(r.xInc, 0.0002f);
    // The axis starts at the display start, 100 points of 0.0002 ns before the front panel: -0.02
    // ns.
    QCOMPARE(r.xStart, float(-100 * 0.0002));
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_results).filterDelay, 256); // 512 taps

    // The amplitude peaks at the spike's own sample: the filter delay is
    // compensated, and output j is sample display start + j.
    const int spike = syntheticIndex(f, 1.0);
    int peak = 0;
    for (int j = 1; j < count; ++j) {
        if (r.amplitude[j] > r.amplitude[peak])
            peak = j;
    }
    QCOMPARE(peak, spike - 50);
    // Backscatter level away from the features (filter gain 1 on a constant).
    QVERIFY(std::abs(r.amplitude[spike - 50 - 2000] - (-90.0f)) < 0.05f);
    // 7.5 ns lies 1.5 ns behind the loss. The level there is -90 - 6 = -96 dB: the amplitude shows
    // the full 6 dB, although the insertion loss reads 3 dB.
    QVERIFY(std::abs(r.amplitude[syntheticIndex(f, 7.5) - 50] - (-96.0f)) < 0.05f);

    // One reflective event at the spike and one loss event in the flat
    // bottom of the insertion loss around the step, on the plot's axis
    // (x start + j x increment).
    QCOMPARE(r.types, QVector<int>({0, 1}));
    QVERIFY(std::abs(r.locations[0] - 1.0f) < 1e-4f);
    // The tolerance is wide because a flat bottom has no single lowest point; the reflection above
    // has one and is held to 1e-4 ns, half a point.
    QVERIFY2(std::abs(r.locations[1] - 6.0f) < 0.25f, qPrintable(QString::number(r.locations[1])));
    // Turns the location back into an output index: (1 + 0.02) / 0.0002 = 5100, the same sample at
    // which the amplitude peaks.
    const int j0 = int(std::lround((r.locations[0] - r.xStart) / r.xInc));
    QCOMPARE(j0, spike - 50);

    QCOMPARE(r.ms.acquisitionType(), 0);
    QCOMPARE(r.ms.groupIndex(), 1.4675f);
    QCOMPARE(r.ms.focusLength_ns(), 3.25f);
    QCOMPARE(r.ms.acquisitionMode_ns(), 200);
    QCOMPARE(r.ms.maxLength_ns(), 200);
    QCOMPARE(r.ms.fromInstrument(), true);
    QCOMPARE(r.ms.timestamp(), f.timestamp);
}

void TestUiOfdrMeasurement::displayEndAtProcessedEnd()
{
    // The amplitude vector is the filter delay shorter than the processed
    // range: the tail is NaN, silently, and nothing is read past it.
    SyntheticFibre f = spikeFibre();
    // For the synthetic fibre -1 means up to the last point, as the expected length of 60000 - 50
    // = 59950 shows.
    f.displayEndIndex = -1;
    zeftest::LogCapture log;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    const Results r = pass(t);
    ZEF_EXPECT_NO_LOG(log);
    const int count = f.n - 50;
    QCOMPARE(r.amplitude.size(), count);
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_results).amplitude.size(), f.n - 256);
    for (int j = 0; j < count; ++j) {
        // 59950 - 256 = 59694 is the first padded output, which is sample 59744, the number of
        // amplitude values kept. Checking each index catches both a NaN too early and a value read
        // from beyond the end.
        const bool tail = j >= count - 256;
        QVERIFY2(std::isnan(r.amplitude[j]) == tail, qPrintable(QString::number(j)));
    }
    // The losses are not shortened by the filter delay and reach the last displayed point.
    QVERIFY(!std::isnan(r.rl.last()));
    QVERIFY(!std::isnan(r.il.last()));
}

void TestUiOfdrMeasurement::displayBeyondProcessedWarnsOnce()
{
    SyntheticFibre f = spikeFibre();
    f.displayEndIndex = -1;
    zeftest::LogCapture log;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    pass(t);
    // Set directly in the trace, because the frame check would reject a display end beyond the
    // 60000 points before the read-out ever saw it.
    TraceInternals::of(t, &TraceInternals::m_acquisition).displayEndIndex = f.n + 10;
    const QString warning =
        "void UiOfdrMeasurement::getData(QVector<float>&, QVector<float>&, QVector<float>&, "
        "QVector<float>&, QVector<int>&, float&, float&, ITYPE_MeasurementSettings&) : WARNING "
        "display range beyond the processed range, padded with NaN: displayStartIndex= 50 "
        "displayEndIndex= 60010 procStartIndex= 0 processedEnd= 60000";
    Results r = readOut(t);
    ZEF_EXPECT_LOG(log, {{QtWarningMsg, warning}});
    // Ten points beyond the processed end: 60010 - 50 = 59960 values. The last real loss value is
    // sample 59999, at index 60000 - 51 = 59949, and the padding follows it.
    QCOMPARE(r.rl.size(), f.n + 10 - 50);
    QVERIFY(std::isnan(r.rl.last()) && std::isnan(r.il.last()) && std::isnan(r.amplitude.last()));
    QVERIFY(!std::isnan(r.rl[f.n - 51]));
    // The trace remembers that it has warned. Without this a plot that is read out repeatedly
    // would fill the log.
    r = readOut(t);
    ZEF_EXPECT_NO_LOG(log);

    // A new trace in the slot warns again.
    t.removeOfdrData();
    load(t, makeSyntheticFrame(f));
    pass(t);
    TraceInternals::of(t, &TraceInternals::m_acquisition).displayEndIndex = f.n + 10;
    readOut(t);
    ZEF_EXPECT_LOG(log, {{QtWarningMsg, warning}});
}

void TestUiOfdrMeasurement::copyRoundTrip_data()
{
    QTest::addColumn<bool>("windowed");
    QTest::addColumn<int>("type");
    QTest::newRow("reflection") << false << 0;
    QTest::newRow("reflection, windowed") << true << 0;
    QTest::newRow("transmission") << false << 1;
    QTest::newRow("transmission, windowed") << true << 1;
}

void TestUiOfdrMeasurement::copyRoundTrip()
{
    QFETCH(bool, windowed);
    QFETCH(int, type);
    SyntheticFibre f = spikeFibre();
    f.windowApplied = windowed;
    f.acquisitionType = type;
    f.noiseLike = true;
    f.focusLength_ns = 12.5f;
    const SyntheticFrame frame = makeSyntheticFrame(f);

    UiOfdrMeasurement source;
    source.setTraceOptions([] {
        TraceOptions o;
        // Set before loading, so the test also shows that a threshold survives both the load and
        // the copy.
        o.rlThreshold_db = 3.0;
        return o;
    }());
    load(source, frame);
    const Results want = pass(source);

    // As the UI model copies a slot.
    UiOfdrMeasurement target;
    TraceOptions o = source.getTraceOptions();
    o.isCopied = true;
    o.isFromInstrument = false;
    target.setFileName(source.getFileName());
    target.setTimeStamp(source.getTimeStamp());
    // The options go in before the data, so the target already has the threshold and the copy mark
    // when the frame is loaded.
    target.setTraceOptions(o);
    const ITYPE_spData sp = source.getSPData();
    // The channels must come out exactly as they went in, windowed or not, since the copy is
    // processed from them.
    QCOMPARE(sp, frame.spData);
    // Loaded as a file's frame: an instrument frame would clear the file name just set. The
    // source's indices were already rebased when it was loaded, so nothing is left to shift.
    target.setMeasuredData(sp, source.getIType_OfdrData(), source.getMeasurementSettings(), false);
    const Results got = pass(target);

    compareReadOut(got, want);
    // compareReadOut() returns here even when it has failed, so the test has to stop by itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got.ms.fromInstrument(), false);
    QCOMPARE(want.ms.fromInstrument(), true);
    // The settings may differ in the instrument flag alone. Once that is made equal, comparing the
    // whole record covers the remaining fields.
    ITYPE_MeasurementSettings ms = got.ms;
    ms.setFromInstrument(true);
    QCOMPARE(ms, want.ms);
    QCOMPARE(target.getTraceOptions().rlThreshold_db, 3.0);
    QCOMPARE(target.getTraceOptions().acquisitionType, type);
}

void TestUiOfdrMeasurement::setTraceOptionsKeepsSpectralFlags()
{
    UiOfdrMeasurement t;
    TraceOptions o;
    o.groupIndex = 1.5;
    o.minEventLocation_ns = 1;
    o.maxEventLocation_ns = 2;
    o.rlThreshold_db = 3;
    o.ilThreshold_db = -4;
    o.applyGaussianFilter = false;
    o.gaussianFilterWidth_ns = 0.2;
    o.focusLength_ns = 5;
    o.acquisitionType = 1;
    o.acquisitionLength_ns = 2000;
    o.isFromInstrument = true;
    o.isCopied = true;
    // Both flags are the opposite of what is expected below, which shows that setTraceOptions()
    // leaves the trace's own spectral view untouched.
    o.spectralShowLoss = false;
    o.spectralShowGroupDelay = true;
    t.setTraceOptions(o);
    // A reference to the trace's own options, so the setters called further down show through it
    // without fetching the options again.
    TraceOptions const& g = t.getTraceOptions();
    QCOMPARE(g.groupIndex, 1.5);
    QCOMPARE(g.minEventLocation_ns, 1.0);
    QCOMPARE(g.maxEventLocation_ns, 2.0);
    QCOMPARE(g.rlThreshold_db, 3.0);
    QCOMPARE(g.ilThreshold_db, -4.0);
    QCOMPARE(g.applyGaussianFilter, false);
    QCOMPARE(g.gaussianFilterWidth_ns, 0.2);
    QCOMPARE(g.focusLength_ns, 5.0);
    QCOMPARE(g.acquisitionType, 1);
    QCOMPARE(g.acquisitionLength_ns, 2000);
    QCOMPARE(g.isFromInstrument, true);
    QCOMPARE(g.isCopied, true);
    QCOMPARE(g.spectralShowLoss, true);
    QCOMPARE(g.spectralShowGroupDelay, false);
    // Acquisition type 1 is transmission, and the unit converter follows the options at once,
    // without waiting for a frame or a pass.
    QVERIFY(!TraceInternals::of(t, &TraceInternals::m_unitConversion).traceIsReflection());

    t.setEventLocations(-5, 50);
    t.setRlIlThreshold(6, -1);
    QCOMPARE(g.minEventLocation_ns, -5.0);
    QCOMPARE(g.maxEventLocation_ns, 50.0);
    QCOMPARE(g.rlThreshold_db, 6.0);
    QCOMPARE(g.ilThreshold_db, -1.0);
}

void TestUiOfdrMeasurement::gaussianFilter()
{
    const SyntheticFrame frame = makeSyntheticFrame(spikeFibre());

    // A disabled filter keeps its width; an ordinary trace waits for its
    // next pass.
    UiOfdrMeasurement t;
    load(t, frame);
    pass(t);
    // Holds the values from before the change. The vector is implicitly shared, so the trace gets
    // storage of its own if it modifies its result later.
    const QVector<float> before = TraceInternals::of(t, &TraceInternals::m_results).amplitude;
    // The width of 0.3 comes with the filter switched off and is therefore dropped; the default of
    // 0.1024 stays. Enabling the filter below does take the width given.
    t.setGaussianFilter(false, 0.3);
    QCOMPARE(t.getTraceOptions().applyGaussianFilter, false);
    QCOMPARE(t.getTraceOptions().gaussianFilterWidth_ns, 0.1024);
    QVERIFY(sameFloats(TraceInternals::of(t, &TraceInternals::m_results).amplitude, before));
    t.setGaussianFilter(true, 0.05);
    QCOMPARE(t.getTraceOptions().gaussianFilterWidth_ns, 0.05);

    // A copied instrument trace recomputes at once.
    UiOfdrMeasurement c;
    load(c, frame);
    // Both marks are needed here: the frame was loaded as an instrument's, and isCopied is added
    // to the options it already has.
    c.setTraceOptions([&] {
        TraceOptions x = c.getTraceOptions();
        x.isCopied = true;
        return x;
    }());
    QVERIFY(c.getTraceOptions().isFromInstrument);
    pass(c);
    const QVector<float> filtered = TraceInternals::of(c, &TraceInternals::m_results).amplitude;
    c.setGaussianFilter(false, 0.3);
    // Without a filter there is no delay to compensate. The zero also shows that the setter ran
    // the computation itself, as no pass follows it.
    QCOMPARE(TraceInternals::of(c, &TraceInternals::m_results).filterDelay, 0);
    QVERIFY(!sameFloats(TraceInternals::of(c, &TraceInternals::m_results).amplitude, filtered));
    // Already shifted by the display start, which the read-out compensates.
    const Results r = readOut(c);
    UiOfdrMeasurement plain;
    load(plain, frame);
    // The other route to an unfiltered amplitude: an ordinary trace with the filter switched off
    // before its pass. Both routes must give the same read-out.
    plain.setGaussianFilter(false, 0.3);
    const Results want = pass(plain);
    QVERIFY(sameFloats(r.amplitude, want.amplitude));
}

void TestUiOfdrMeasurement::transmissionFirstPassMatchesRefresh()
{
    SyntheticFibre f = spikeFibre();
    f.acquisitionType = 1;
    f.groupIndex = 1.47f;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    // Checked before the first pass: the widths are given in metres and converted with the trace
    // type and group index, so the converter must be right before the losses are computed.
    QVERIFY(!TraceInternals::of(t, &TraceInternals::m_unitConversion).traceIsReflection());
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_unitConversion).traceGroupIndex(), double(1.47f));
    const Results first = pass(t);
    // Were the converter corrected only during a pass, the first result would use the wrong
    // conversion and the second, on the same data, would differ.
    const Results refresh = pass(t);
    QVERIFY(sameFloats(first.rl, refresh.rl));
    QVERIFY(sameFloats(first.il, refresh.il));
    QCOMPARE(first.locations, refresh.locations);
    QCOMPARE(first.types, refresh.types);
    // Two empty lists would compare equal, so at least one event has to be found.
    QVERIFY(!first.locations.isEmpty());

    // The same frame through the continuous path of a fresh trace.
    UiOfdrMeasurement c;
    const SyntheticFrame frame = makeSyntheticFrame(f);
    // This path brings no settings record, so the acquisition type has to be in the options before
    // the frame arrives.
    c.setTraceOptions([] {
        TraceOptions o;
        o.acquisitionType = 1;
        return o;
    }());
    c.setOfdrData(frame.ofdrData, true);
    c.setSPData(frame.spData.numPtsToProcess(), frame.spData.sData(), frame.spData.pData());
    const Results cont = pass(c);
    QVERIFY(sameFloats(cont.rl, first.rl));
    QCOMPARE(cont.locations, first.locations);
}

void TestUiOfdrMeasurement::removeOfdrData()
{
    UiOfdrMeasurement t;
    SyntheticFrame frame = makeSyntheticFrame(spikeFibre());
    load(t, frame);
    t.setFileName("/tmp/a.ofdr");
    TraceOptions o = t.getTraceOptions();
    o.isCopied = true;
    t.setTraceOptions(o);
    pass(t);
    // Comes after a pass, with a file name and the copy mark set, so there is something of each
    // kind to clear.
    t.removeOfdrData();
    QVERIFY(!t.hasData());
    QVERIFY(t.getFileName().isEmpty());
    QCOMPARE(t.getTraceOptions().isCopied, false);
    QCOMPARE(t.getTraceOptions().isFromInstrument, false);
    const Results r = readOut(t);
    QVERIFY(r.amplitude.isEmpty() && r.rl.isEmpty() && r.locations.isEmpty());
    // Removing the data keeps the working buffers allocated; it is the number of points that marks
    // the trace as empty.
    QVERIFY((TraceInternals::of(t, &TraceInternals::m_sWindowed) &&
             TraceInternals::of(t, &TraceInternals::m_sUnwindowed)) &&
            bool(TraceInternals::of(t, &TraceInternals::m_linearAmplitude)));

    // A file's trace keeps its name; an instrument frame clears it.
    load(t, frame, false);
    t.setFileName("/tmp/b.ofdr");
    load(t, frame, false);
    QCOMPARE(t.getFileName(), QString("/tmp/b.ofdr"));
    load(t, frame, true);
    QVERIFY(t.getFileName().isEmpty());
}

void TestUiOfdrMeasurement::groupIndex_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("1.5") << 1.5 << true;
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("negative") << -1.47 << false;
    QTest::newRow("NaN") << std::nan("") << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
    // A finite double, but infinite as the float in which the parameters record stores it, so it
    // has to be refused like infinity.
    QTest::newRow("beyond float") << 1e300 << false;
}

void TestUiOfdrMeasurement::groupIndex()
{
    QFETCH(double, value);
    QFETCH(bool, taken);
    SyntheticFibre f;
    f.n = 1000;
    f.scanRange_GHz = 1250.0f;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    zeftest::LogCapture log;
    t.setGroupIndex(value);
    ZEF_EXPECT_NO_LOG(log);
    // A refused value leaves the previous index in place, silently. An accepted one is kept as
    // given in the options but passes through a float in the parameters and the unit converter,
    // which is why the expected values are written differently.
    QCOMPARE(t.getTraceOptions().groupIndex, taken ? value : double(1.4682f));
    QCOMPARE(t.getIType_OfdrData().groupIndex(), taken ? float(value) : 1.4682f);
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_unitConversion).traceGroupIndex(),
             taken ? double(float(value)) : double(1.4682f));
    // The step in ns depends on the scan range alone, 1 / 1250 GHz, so a new group index must not
    // move it.
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_acquisition).xInc_ns, 0.0008);
}

void TestUiOfdrMeasurement::recordsOut()
{
    SyntheticFibre f = spikeFibre();
    f.windowApplied = true;
    f.acquisitionMode_ns = 2000;
    f.focusLength_ns = 3.5f;
    SyntheticFrame frame = makeSyntheticFrame(f);
    // 70000 doesn't fit in 16 bits and comes back as 70000 - 65536 = 4464, while 65535 is the
    // largest value that does and stays.
    frame.ofdrData.setGain(ITYPE_GainSettings(70000, 2, 3, 65535, true, true));
    frame.ofdrData.setInternalScatterCorrectionFactor(1.25f);
    frame.ofdrData.setCenterFrequency_GHz(193000.0f);
    UiOfdrMeasurement t;
    load(t, frame);

    const ITYPE_OfdrData d = t.getIType_OfdrData();
    QCOMPARE(d.gain(), ITYPE_GainSettings(70000 - 65536, 2, 3, 65535, true, true));
    QCOMPARE(d.internalScatterCorrectionFactor(), 1.25f);
    QCOMPARE(d.centerFrequency_GHz(), 193000.0f);
    QCOMPARE(d.acquisitionMode_ns(), 2000);
    QCOMPARE(d.hammingWindowApplied(), true);
    QCOMPARE(d.xInc_ns(), 0.0002f);
    QCOMPARE(d.lastMeasurementTimeStamp(), f.timestamp);
    // Converting to the stored form and back loses nothing once the values are in range.
    QCOMPARE(UiOfdrMeasurement::getIType_GainSettings(UiOfdrMeasurement::getGainSettings(d.gain())),
             d.gain());

    // Every field comes back from its own member: distinct values throughout.
    frame.ofdrData.setGainUsedForScatterCorrection(ITYPE_GainSettings(21, 22, 23, 24, false, true));
    frame.ofdrData.setGainUsedForTransmissionCorrection(ITYPE_GainSettings(31, 32, 33, 34, true, false));
    frame.ofdrData.setLinearTransmissionCorrectionFactor(1.5f);
    frame.ofdrData.setTransmissionCorrection(1.75f);
    frame.ofdrData.setTransmissionCorrectionReflIL(2.25f);
    frame.ofdrData.setTransmissionCorrectionTransIL(2.5f);
    frame.ofdrData.setHammingA0(0.53);
    frame.ofdrData.setHammingCorrection(0.52);
    UiOfdrMeasurement all;
    load(all, frame);
    ITYPE_OfdrData want = frame.ofdrData;
    // The first gain value is reduced here as above; every other field is expected back unchanged,
    // so the whole record can be compared at once.
    want.setGain(ITYPE_GainSettings(70000 - 65536, 2, 3, 65535, true, true));
    QCOMPARE(all.getIType_OfdrData(), want);

    // The stored (windowed) pair goes out, even after the other pair was made.
    QVector<float> a, b;
    // The frame is windowed and the spectral data need the channels without the window, so this
    // call makes the second pair.
    t.getSpectralData(a, b);
    QCOMPARE(t.getSPData(), frame.spData);

    ITYPE_MeasurementSettings ms = t.getMeasurementSettings();
    QCOMPARE(ms.acquisitionType(), 0);
    QCOMPARE(ms.groupIndex(), 1.4682f);
    QCOMPARE(ms.acquisitionMode_ns(), 2000);
    QCOMPARE(ms.maxLength_ns(), 2000);
    QCOMPARE(ms.focusLength_ns(), 3.5f);
    QCOMPARE(ms.timestamp(), f.timestamp);
    // This record says false although the frame was loaded as an instrument's. The settings from
    // getData() do carry the flag, as spikeFramePass() checks, so the two are not interchangeable.
    QCOMPARE(ms.fromInstrument(), false);

    f.acquisitionType = 1;
    // Loading over the previous frame has to replace the acquisition type as well.
    load(t, makeSyntheticFrame(f));
    QCOMPARE(t.getMeasurementSettings().acquisitionType(), 1);
}

void TestUiOfdrMeasurement::systemInfo()
{
    UiOfdrMeasurement t;
    ITYPE_SystemInfo info({"200", "2000"}, 12.5f, "OFDR-X", "SN1", "3.2", "F1", "E1", "cfg", "ctl",
                          {"0.01024"});
    t.setSystemInfo(info);
    QCOMPARE(t.getSystemType(), QString("OFDR-X"));
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_system).serialNumber, QString("SN1"));
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_system).ecaVersion, QString("E1"));
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_system).filterWidths, QStringList{"0.01024"});
    // 12.5 is exact as a float, so widening it to the stored double gives the same number.
    QCOMPARE(TraceInternals::of(t, &TraceInternals::m_system).laserMonitorDelay_ns, 12.5);
}

void TestUiOfdrMeasurement::detachedCopy_data()
{
    QTest::addColumn<bool>("windowed");
    QTest::addColumn<int>("type");
    QTest::newRow("windowed transmission") << true << 1;
    QTest::newRow("unwindowed reflection") << false << 0;
}

void TestUiOfdrMeasurement::detachedCopy()
{
    QFETCH(bool, windowed);
    QFETCH(int, type);
    SyntheticFibre f = distinctFibre(windowed, type);
    // Declared as TraceInternals rather than the plain trace so that the test can assign to the
    // inner members directly.
    TraceInternals t;
    t.setSystemInfo(distinctSystem());
    t.setFileName("/tmp/trace.ofdr");
    // Loaded as a file's frame because an instrument frame would clear the file name set just
    // above.
    load(t, makeSyntheticFrame(f), false);
    t.setSpectralCursorLocation(2.0);
    // Filter, event range and thresholds are set before the pass, so the results the copy has to
    // keep were computed with them.
    t.setGaussianFilter(true, 0.2048);
    t.setEventLocations(-5.0, 150.0);
    t.setRlIlThreshold(3.5, -1.5);
    const Results want = pass(t);
    // Read-out settings other than those of the pass and a fresh trace.
    t.setDisplayUnit(StringCodes::Unit_ft);
    t.setRlWidth(0.07);
    t.setIlWidth(0.3);
    t.setSpectralCursorWidth(0.6);
    // A fresh trace has upScan true and has not warned yet. With the opposite values a copy that
    // dropped either member would fail in sameHiddenState().
    t.m_acquisition.upScan = false;
    t.m_results.displayRangeWarned = true;
    // Taken now because the source gets another frame later, and the copy is then compared with
    // these values.
    const ITYPE_spData sp = t.getSPData();
    const ITYPE_OfdrData d = t.getIType_OfdrData();

    std::unique_ptr<UiOfdrMeasurement> copy = t.detachedCopy();
    UiOfdrMeasurement* c = copy.get();
    QVERIFY(c->hasData());
    // The copy has results and channels but no working buffers. They would serve only a new pass,
    // and loading a frame into the copy brings them, as checked at the end.
    QVERIFY(!TraceInternals::of(*c, &TraceInternals::m_linearAmplitude));
    QCOMPARE(c->getFileName(), QString("/tmp/trace.ofdr"));
    QCOMPARE(c->getSystemType(), QString("OFDR-X"));
    QCOMPARE(c->getTimeStamp(), t.getTimeStamp());
    QCOMPARE(c->getSpectralCursorLocation(), 2.0);
    QCOMPARE(c->getDisplayUnit(), StringCodes::Unit_ft);
    QCOMPARE(c->getRlWidth(), 0.07);
    QCOMPARE(c->getIlWidth(), 0.3);
    QCOMPARE(c->getSpectralCursorWidth(), 0.6);
    QVERIFY(sameOptions(c->getTraceOptions(), t.getTraceOptions()));
    QCOMPARE(c->getIType_OfdrData(), d);
    QCOMPARE(c->getMeasurementSettings(), t.getMeasurementSettings());
    QCOMPARE(c->getMeasurementSettings().groupIndex(), 1.4675f);
    sameHiddenState(*c, t);
    if (QTest::currentTestFailed())
        return;

    // The spectral data of the copy need the window removed from its own
    // channels.
    QVector<float> p0, w0, p1, w1, g0, g1, gw0, gw1;
    QCOMPARE(t.getSpectralData(p0, w0), 0);
    QCOMPARE(c->getSpectralData(p1, w1), 0);
    QVERIFY(!p0.isEmpty());
    QVERIFY(sameFloats(p0, p1));
    QVERIFY(sameFloats(w0, w1));
    QCOMPARE(t.getSpectralGroupDelay(g0, gw0), 0);
    QCOMPARE(c->getSpectralGroupDelay(g1, gw1), 0);
    QVERIFY(sameFloats(g0, g1));

    // A new frame for the source leaves the copy as taken; a pass on the
    // copy changes nothing.
    f.spikes = {{2.5, -30.0}};
    f.acquisitionType = 0;
    load(t, makeSyntheticFrame(f));
    pass(t);
    // The steps are called directly because pass() would reset the unit and widths. Without
    // working buffers they have nothing to compute with, and the results taken over must survive
    // them.
    c->computeAmplitude();
    c->computeRLandIL();
    c->findEvents();
    const Results got = readOut(*c);
    QVERIFY(sameFloats(got.amplitude, want.amplitude));
    QVERIFY(sameFloats(got.rl, want.rl));
    QVERIFY(sameFloats(got.il, want.il));
    QCOMPARE(got.locations, want.locations);
    QCOMPARE(got.types, want.types);
    QCOMPARE(c->getSPData(), sp);

    // The copy can take a measurement of its own.
    load(*c, makeSyntheticFrame(f));
    QVERIFY(bool(TraceInternals::of(*c, &TraceInternals::m_linearAmplitude)));
    const Results own = pass(*c);
    QVERIFY(sameFloats(own.amplitude, readOut(t).amplitude));
}

void TestUiOfdrMeasurement::detachedCopyOfEmptyTrace()
{
    UiOfdrMeasurement t;
    // Parameters without channels (a processing start that no frame with
    // data can have): the copy keeps them.
    SyntheticFibre f = withDistinctRecordValues(spikeFibre());
    f.procStartIndex = 40;
    // Passing false keeps the processing start at 40; an instrument's parameters would be rebased
    // to 0 and the check below would prove nothing.
    t.setOfdrData(makeSyntheticFrame(f).ofdrData, false);
    std::unique_ptr<UiOfdrMeasurement> c = t.detachedCopy();
    QVERIFY(!c->hasData());
    QCOMPARE(c->getSPData().numPtsToProcess(), 0);
    QVector<float> a, b;
    QCOMPARE(c->getSpectralData(a, b), -5);
    QCOMPARE(c->getIType_OfdrData().procStartIndex(), 40);
    QCOMPARE(c->getIType_OfdrData(), t.getIType_OfdrData());
}

void TestUiOfdrMeasurement::detachedCopyReadsAndWritesAsSource_data()
{
    // Uses the rows of detachedCopy(): one windowed and one unwindowed trace, one of each type.
    detachedCopy_data();
}

void TestUiOfdrMeasurement::detachedCopyReadsAndWritesAsSource()
{
    QFETCH(bool, windowed);
    QFETCH(int, type);
    // Everything the trace's interface can set differs from a fresh
    // trace's, so that a part of the state the copy drops shows in what the
    // copy reads out or writes.
    const SyntheticFibre f = distinctFibre(windowed, type);
    UiOfdrMeasurement t;
    t.setSystemInfo(distinctSystem());
    load(t, makeSyntheticFrame(f), true);
    // The pass comes before the options change. The results then belong to other settings than
    // those stored, so a copy that recomputed instead of copying would differ.
    pass(t);
    TraceOptions o = t.getTraceOptions();
    o.minEventLocation_ns = -5.0;
    o.maxEventLocation_ns = 150.0;
    o.rlThreshold_db = 3.5;
    o.ilThreshold_db = -1.5;
    o.applyGaussianFilter = false;
    o.gaussianFilterWidth_ns = 0.2048;
    o.acquisitionLength_ns = 310;
    o.isCopied = true;
    t.setTraceOptions(o);
    // Set after the load, which clears the name for an instrument frame.
    t.setFileName(QStringLiteral("/tmp/trace.ofdr"));
    t.setTimeStamp(QStringLiteral("05/06/2025 07:08:09.100"));
    t.setDisplayUnit(StringCodes::Unit_ft);
    t.setRlWidth(0.07);
    t.setIlWidth(0.3);
    t.setSpectralCursorWidth(0.6);
    t.setSpectralCursorLocation(2.0);
    // Guards for the test itself: if these options happened to equal the defaults, a copy that
    // dropped them would go unnoticed.
    QVERIFY(t.getTraceOptions().groupIndex != TraceOptions().groupIndex);
    QVERIFY(t.getTraceOptions().focusLength_ns != TraceOptions().focusLength_ns);
    QVERIFY(t.getTraceOptions().isFromInstrument);

    std::unique_ptr<UiOfdrMeasurement> copy = t.detachedCopy();
    UiOfdrMeasurement& c = *copy;
    QCOMPARE(c.hasData(), t.hasData());
    QCOMPARE(c.getFileName(), t.getFileName());
    QCOMPARE(c.getTimeStamp(), t.getTimeStamp());
    QCOMPARE(c.getSystemType(), t.getSystemType());
    QCOMPARE(c.getDisplayUnit(), t.getDisplayUnit());
    QCOMPARE(c.getRlWidth(), t.getRlWidth());
    QCOMPARE(c.getIlWidth(), t.getIlWidth());
    QCOMPARE(c.getSpectralCursorWidth(), t.getSpectralCursorWidth());
    QCOMPARE(c.getSpectralCursorLocation(), t.getSpectralCursorLocation());
    QVERIFY(sameOptions(c.getTraceOptions(), t.getTraceOptions()));
    QCOMPARE(c.getIType_OfdrData(), t.getIType_OfdrData());
    QCOMPARE(c.getMeasurementSettings(), t.getMeasurementSettings());
    QCOMPARE(c.getSPData(), t.getSPData());

    QVector<float> p0, w0, p1, w1, g0, gw0, g1, gw1;
    // The return codes are compared with each other and could both be errors, so the next line
    // makes sure that there are data.
    QCOMPARE(c.getSpectralData(p1, w1), t.getSpectralData(p0, w0));
    QVERIFY(!p0.isEmpty());
    QVERIFY(sameFloats(p1, p0));
    QVERIFY(sameFloats(w1, w0));
    QCOMPARE(c.getSpectralGroupDelay(g1, gw1), t.getSpectralGroupDelay(g0, gw0));
    QVERIFY(sameFloats(g1, g0));

    const Results want = readOut(t);
    const Results got = readOut(c);
    QVERIFY(!want.amplitude.isEmpty());
    QVERIFY(!want.locations.isEmpty());
    compareReadOut(got, want);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got.ms, want.ms);

    // One folder for each trace, because both helpers use fixed file names and the second export
    // would overwrite the first.
    QTemporaryDir source;
    QTemporaryDir copied;
    QVERIFY(source.isValid() && copied.isValid());
    const QByteArray file = measurementFile(t, source.path());
    QVERIFY(file.contains("SN1"));
    // Makes sure that the clock time really was replaced. If the pattern stopped matching the
    // header, the comparison below would fail now and then, whenever a second passed between the
    // writes.
    QVERIFY(!file.contains("\"time\":"));
    QCOMPARE(measurementFile(c, copied.path()), file);
    const QByteArray tsv = tsvExport(t, source.path());
    QVERIFY(tsv.contains("SN1"));
    QCOMPARE(tsvExport(c, copied.path()), tsv);
}

void TestUiOfdrMeasurement::spectralQueries()
{
    // The cursor width is in the display unit of the trace.
    SyntheticFibre f = spikeFibre();
    // Lowers everything but the spike, so that the cursor window practically holds the reflection
    // alone and its group delay is well defined.
    f.backscatter_dB = -160.0;
    f.noiseFloor_dB = -160.0;
    UiOfdrMeasurement t;
    load(t, makeSyntheticFrame(f));
    pass(t);
    t.setSpectralCursorLocation(1.0);
    t.setSpectralCursorWidth(0.05);
    QVector<float> power, wl, gd, wl2;
    QCOMPARE(t.getSpectralData(power, wl), 0);
    // 0.05 m on a reflection trace at group index 1.4682: 2448 points.
    QCOMPARE(power.size(), 2448);
    QCOMPARE(wl.size(), 2448);
    QCOMPARE(t.getSpectralGroupDelay(gd, wl2), 0);
    QCOMPARE(gd.size(), 2448);
    // Power and group delay come with the same wavelength axis, so the two curves can be drawn
    // over each other.
    QVERIFY(sameFloats(wl, wl2));
    // A lone reflector on a sample: the group delay is the cursor location.
    QVERIFY(std::abs(gd[1000] - 1.0f) < 1e-3f);
}

// Runs with a core application and needs no display. The moc output is included below because the
// class with Q_OBJECT is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestUiOfdrMeasurement)
#include "tst_uiofdrmeasurement.moc"
