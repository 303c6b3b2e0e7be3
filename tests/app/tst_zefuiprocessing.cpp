// Frame processing of the UI model, watched by one recorder of every signal:
// the orders of the full and the continuous path, the rescale rule, naming,
// the event list, rejected frames, which path a live frame takes, and the
// memory line.

#include "AppTestSupport.h"
#include "LogCapture.h"
#include "SignalRecorder.h"
#include "TraceInternals.h"
#include "ZEFUI.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using zeftest::LogLine;
using zeftest::RecordedSignal;
using zeftest::SignalRecorder;

namespace {

// invalidFrames compares this with the whole log line. The signature of newMeasurementData is
// spelled out in the text, so the two have to stay in step.
const char* const C_InvalidFull =
    "void ZEFUI::newMeasurementData(const int&, const QVector<float>&, const QVector<float>&, const "
    "QVector<float>&, const QVector<float>&, const QVector<float>&, const QVector<float>&, const "
    "QVector<int>&, const float&, const float&, const ITYPE_MeasurementSettings&) : Invalid measurement, "
    "Ignored";
// Expected for a malformed frame on the continuous path. A slot out of range is reported with
// C_InvalidFull even while measuring continuously.
const char* const C_InvalidContinuous =
    "void ZEFUI::newContinuousMeasurementData(const int&, const ITYPE_spData&, const "
    "ITYPE_MeasurementSettings&, const ITYPE_OfdrData&) : Invalid measurement, Ignored";

// The timestamp becomes the trace name without its last four characters, here ".678". Mode and
// type decide on a rescale. Another seed with the same settings gives a frame with other values,
// which the buffer tests use to tell a new result from an old one.
zeftest::SyntheticFrame makeFrame(QString const& timestamp = QStringLiteral("01/02/2024 03:04:05.678"),
                                  int mode = 200, int type = 0, uint32_t seed = 1)
{
    return zeftest::smallFrame(timestamp, 2048, mode, type, seed);
}

// Enters through processFrame, which chooses between the full and the continuous path. Tests that
// need a trace loaded from a file call processData themselves with false as the last argument.
void process(ZEFUI& ui, int slot, zeftest::SyntheticFrame const& f)
{
    ui.processFrame(slot, f.spData, f.settings, f.ofdrData);
}

// What getData reads out of one slot, kept so that a later state, or the same frame in another
// ZEFUI, can be compared with it.
struct TraceSnapshot {
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0, xInc = 0;
    bool operator==(TraceSnapshot const& o) const
    {
        // Compares bytes, not numbers: equal NaN patterns match, while 0.0 and -0.0 differ.
        // fromRawData copies nothing, which is fine because both vectors outlive the comparison.
        // The factor 4 is the size of a float.
        auto same = [](QVector<float> const& a, QVector<float> const& b) {
            return QByteArray::fromRawData(reinterpret_cast<char const*>(a.constData()), int(a.size() * 4)) ==
                   QByteArray::fromRawData(reinterpret_cast<char const*>(b.constData()), int(b.size() * 4));
        };
        return same(amplitude, o.amplitude) && same(rl, o.rl) && same(il, o.il) &&
               same(locations, o.locations) && types == o.types && xStart == o.xStart && xInc == o.xInc;
    }
};

// getData also fills the measurement settings. They are dropped here, so two snapshots can be
// equal although the settings differ.
TraceSnapshot snapshot(ZEFUI& ui, int slot)
{
    TraceSnapshot s;
    ITYPE_MeasurementSettings ms;
    ui.trace(slot)->getData(s.amplitude, s.rl, s.il, s.locations, s.types, s.xStart, s.xInc, ms);
    return s;
}

} // namespace

// Every test builds its own ZEFUI, so names, options and the last seen mode do not carry over from
// one test to the next. Shared are just the temporary directory and the status file in it. A slot
// ending in _data supplies the rows for the test of the same name.
class tst_ZefuiProcessing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fullPathOrder();
    void continuousPathOrder_data();
    void continuousPathOrder();
    void spectralEmissions_data();
    void spectralEmissions();
    void rescaleAcrossSlots();
    void naming();
    void eventList_data();
    void eventList();
    void eventsOfAProcessedTrace();
    void invalidFrames_data();
    void invalidFrames();
    void liveFrameTakesTheFullPath_data();
    void liveFrameTakesTheFullPath();
    void reemitAndRefresh();
    void resultBuffersTravel();
    void readOutsReused_data();
    void readOutsReused();
    void readOutIsTheResult_data();
    void readOutIsTheResult();
    void vmRssParser_data();
    void vmRssParser();

private:
    QTemporaryDir m_dir;
    QString m_status;
};

// Qt Test runs this once before the first test, so the status file exists by the time a test hands
// its path to a ZEFUI.
void tst_ZefuiProcessing::initTestCase()
{
    zeftest::registerSignalArgumentTypes();
    QVERIFY(m_dir.isValid());
    m_status = m_dir.filePath("status");
    QFile f(m_status);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The VmPeak line before and the second VmRSS line after are decoys: the expected value is
    // 4321, from the first line whose key is VmRSS. The file is flushed and closed when f goes out
    // of scope.
    f.write("Name:\ttst\nVmPeak:\t  9999 kB\nVmRSS:\t   4321 kB\nVmRSS:\t 1 kB\n");
}

void tst_ZefuiProcessing::fullPathOrder()
{
    ZEFUI ui;
    // With a fixed file in place of the real process status, the memory line in the log has a
    // predictable value.
    ui.setProcStatusPath(m_status);
    // Attached before the first frame, so the change to busy at the start of the pass is recorded
    // too.
    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    const zeftest::SyntheticFrame f = makeFrame();
    process(ui, 0, f);

    // The whole list is compared, so an extra, lost or repeated signal fails as well as a wrong
    // order. sig_traceOptionsChanged is expected twice because the options change at two separate
    // points of the pass.
    const QList<QByteArray> want{
        "sig_systemReadyChanged",         // busy
        "sig_traceOptionsChanged",        // the frame's group index (a float) differs
        "sig_traceOptionsChanged",        // the trace's options taken after the pass
        "sig_measurementSettingsChanged", // settings of the last measurement
        "sig_traceNameListChanged",       // slot named
        "sig_traceHasDataChanged",        // slot holds data
        "sig_hasLoadedTracesChanged",
        "sig_newReturnLossInsertionLoss",
        "sig_eventListChanged",
        "sig_newTimeDomainPlotData",
        "sig_rescalePlot", // first mode seen
        "sig_systemReadyChanged",
    };
    QCOMPARE(recorder.names(), want);
    QCOMPARE(recorder.all().first().arguments, QVariantList{false});
    QCOMPARE(recorder.all().last().arguments, QVariantList{true});
    QVERIFY(ui.systemReady());

    const TraceSnapshot t = snapshot(ui, 0);
    QVERIFY(!t.amplitude.isEmpty());
    const RecordedSignal loss = recorder.named("sig_newReturnLossInsertionLoss").first();
    QCOMPARE(loss.arguments[2].toInt(), 0);
    QCOMPARE(loss.arguments[0].value<QVector<float>>().size(), t.rl.size());
    const RecordedSignal time = recorder.named("sig_newTimeDomainPlotData").first();
    // No display unit is set in this test, so the plot axis is expected in metres. The trace
    // itself keeps start and step in ns, and the slot's converter supplies the factor between
    // them.
    const double f_m = ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    QCOMPARE(time.arguments[0].toDouble(), double(t.xStart) * f_m);
    QCOMPARE(time.arguments[1].toDouble(), double(t.xInc) * f_m);
    QCOMPARE(time.arguments[2].value<QVector<float>>().size(), t.amplitude.size());
    QCOMPARE(time.arguments[3].toInt(), 0);

    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, false, false, false}));
    // One entry, because the list reaches only as far as the highest slot named so far. In
    // naming(), filling slot 2 first gives three entries.
    QCOMPARE(ui.traceNameList(), QStringList{"01/02/2024 03:04:05"});
    QVERIFY(ui.traceOptions()[0].isFromInstrument);
    // The option is a double filled from a float setting. Comparing with plain 1.4682 would fail,
    // since the float's rounding error is far larger than the tolerance QCOMPARE allows for
    // doubles.
    QCOMPARE(ui.traceOptions()[0].groupIndex, double(1.4682f));
    QCOMPARE(ui.unitConverter(0)->traceIsReflection(), true);
    QCOMPARE(ui.measurementSettings().acquisitionMode_ns(), 200);

    const QList<LogLine> lines = log.take();
    const QStringList profile = zeftest::infoLinesStartingWith(lines, "[PROFILE UI");
    // The lines come from the inside out: the processing steps, then the measurement as a whole,
    // then processData around it. The times vary from run to run, so the patterns accept any
    // digits.
    QCOMPARE(profile.size(), 3);
    QVERIFY2(
        QRegularExpression("^\\[PROFILE UI\\] computeAmplitude= \\d+ ms computeRLandIL= \\d+ ms findEvents= "
                           "\\d+ ms getData= \\d+ ms spectral= \\d+ ms total= \\d+ ms$")
            .match(profile[0])
            .hasMatch(),
        qPrintable(profile[0]));
    QVERIFY2(
        QRegularExpression("^\\[PROFILE UI\\] newMeasurementData= \\d+ ms processMeasurement total= \\d+ ms$")
            .match(profile[1])
            .hasMatch(),
        qPrintable(profile[1]));
    QVERIFY2(QRegularExpression("^\\[PROFILE UI processData\\] setMeasuredData= \\d+ ms "
                                "processMeasurement\\+setReady= \\d+ ms total= \\d+ ms$")
                 .match(profile[2])
                 .hasMatch(),
             qPrintable(profile[2]));
    const QStringList perf = zeftest::infoLinesStartingWith(lines, "PERF|");
    QCOMPARE(perf.size(), 2);
    // The replot time is left open, but the number of points must be the length of the amplitude
    // trace.
    QVERIFY2(QRegularExpression(QString("^PERF\\|replot_us\\|\\d+\\|pts\\|%1$").arg(t.amplitude.size()))
                 .match(perf[0])
                 .hasMatch(),
             qPrintable(perf[0]));
    QCOMPARE(perf[1], QStringLiteral("PERF|VmRSS_kB|4321"));
}

// Each row gives the complete signal order of a lean pass. It has no leading
// sig_systemReadyChanged, because starting the continuous measurement has already made the system
// busy before the recorder is attached.
void tst_ZefuiProcessing::continuousPathOrder_data()
{
    QTest::addColumn<bool>("spectral");
    QTest::addColumn<bool>("groupDelay");
    QTest::addColumn<QList<QByteArray>>("want");
    const QList<QByteArray> tail{"sig_newReturnLossInsertionLoss", "sig_eventListChanged",
                                 "sig_newTimeDomainPlotData", "sig_systemReadyChanged"};
    // Group delay is on but the spectral plot is off, and no spectral signal is expected: the
    // group delay is sent only along with the spectral level.
    QTest::newRow("delay domain only")
        << false << true << (QList<QByteArray>{"sig_traceNameListChanged"} + tail);
    QTest::newRow("spectral level")
        << true << false
        << (QList<QByteArray>{"sig_traceNameListChanged", "sig_newSpectralDomainPlotData"} + tail);
    QTest::newRow("spectral level and group delay")
        << true << true
        << (QList<QByteArray>{"sig_traceNameListChanged", "sig_newSpectralDomainPlotData",
                              "sig_newSpectralGroupDelayData"} +
            tail);
}

void tst_ZefuiProcessing::continuousPathOrder()
{
    QFETCH(bool, spectral);
    QFETCH(bool, groupDelay);
    QFETCH(QList<QByteArray>, want);
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    ui.setDisplaySpectralPlot(spectral);
    ui.setSpectralShowGroupDelay(0, groupDelay);
    ui.trace(0)->setSpectralCursorLocation(4.0);
    // The first frame goes through while not measuring continuously. It marks slot 0 as holding an
    // instrument trace, which the next frame needs to take the lean path.
    process(ui, 0, makeFrame());
    const QVector<TraceOptions> options = ui.traceOptions();
    // This makes the system busy. It happens before the recorder exists, so its signals stay out
    // of the compared list.
    ui.setMeasuringContinuous(true);
    QVERIFY(!ui.systemReady());

    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    // Another mode and type: the lean path leaves options, settings and the rescale check alone.
    process(ui, 0, makeFrame("01/02/2024 03:04:06.000", 400, 0, 2));
    QCOMPARE(recorder.names(), want);
    QCOMPARE(recorder.all().last().arguments, QVariantList{true});
    QCOMPARE(ui.traceNameList(), QStringList{"01/02/2024 03:04:06"});
    // The second frame carried mode 400, yet the settings still show the 200 of the first one.
    QCOMPARE(ui.measurementSettings().acquisitionMode_ns(), 200);
    QCOMPARE(ui.traceOptions()[0].acquisitionLength_ns, options[0].acquisitionLength_ns);
    // Group delay curves are numbered after the four slots: slot 0 is sent as 4, and slot 1 as 5
    // in spectralEmissions.
    if (groupDelay && spectral)
        QCOMPARE(recorder.named("sig_newSpectralGroupDelayData").first().arguments[2].toInt(), 4);

    const QList<LogLine> lines = log.take();
    // The lean path writes no timing profile but still logs both PERF lines, replot time and
    // memory.
    QVERIFY(zeftest::infoLinesStartingWith(lines, "[PROFILE UI").isEmpty());
    QCOMPARE(zeftest::infoLinesStartingWith(lines, "PERF|").size(), 2);
}

void tst_ZefuiProcessing::spectralEmissions_data()
{
    QTest::addColumn<bool>("spectral");
    QTest::addColumn<bool>("groupDelay");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("delays");
    QTest::newRow("hidden") << false << true << 0 << 0;
    QTest::newRow("shown, no group delay") << true << false << 1 << 0;
    QTest::newRow("shown with group delay") << true << true << 1 << 1;
}

// The counterpart of continuousPathOrder for the full path, run on slot 1 so that a slot number
// fixed at 0 would be noticed.
void tst_ZefuiProcessing::spectralEmissions()
{
    QFETCH(bool, spectral);
    QFETCH(bool, groupDelay);
    QFETCH(int, levels);
    QFETCH(int, delays);
    ZEFUI ui;
    ui.setDisplaySpectralPlot(spectral);
    ui.setSpectralShowGroupDelay(1, groupDelay);
    ui.trace(1)->setSpectralCursorLocation(4.0);
    SignalRecorder recorder(&ui);
    process(ui, 1, makeFrame());
    QCOMPARE(recorder.count("sig_newSpectralDomainPlotData"), levels);
    QCOMPARE(recorder.count("sig_newSpectralGroupDelayData"), delays);
    // Loss traces, events, level, group delay, amplitude, rescale.
    QList<QByteArray> plotOrder;
    // Leaves out the signals about state, such as options, names and readiness, whose order
    // fullPathOrder checks. What remains is the order in which the plots are fed.
    for (QByteArray const& n : recorder.names()) {
        if (n.startsWith("sig_new") || n == "sig_eventListChanged" || n == "sig_rescalePlot")
            plotOrder << n;
    }
    QList<QByteArray> want{"sig_newReturnLossInsertionLoss", "sig_eventListChanged"};
    if (levels)
        want << "sig_newSpectralDomainPlotData";
    if (delays)
        want << "sig_newSpectralGroupDelayData";
    // The rescale comes last, after the data it applies to. It is expected in every row because
    // each fresh ZEFUI sees its first mode here.
    want << "sig_newTimeDomainPlotData"
         << "sig_rescalePlot";
    QCOMPARE(plotOrder, want);
    if (levels) {
        const RecordedSignal s = recorder.named("sig_newSpectralDomainPlotData").first();
        QVERIFY(!s.arguments[0].value<QVector<double>>().isEmpty());
        QCOMPARE(s.arguments[2].toInt(), 1);
    }
    // Slot 1 plus the offset of 4 for group delay curves gives 5, whereas the level curve above is
    // sent with the plain slot number 1.
    if (delays)
        QCOMPARE(recorder.named("sig_newSpectralGroupDelayData").first().arguments[2].toInt(), 5);
}

// The counts add up over the test, since the recorder is never cleared: 1 after the first frame, 2
// after the new mode, 3 after the new type.
void tst_ZefuiProcessing::rescaleAcrossSlots()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    process(ui, 0, makeFrame());
    QCOMPARE(recorder.count("sig_rescalePlot"), 1);
    // Same slot, mode and type as before, so the count stays at 1 and the user's zoom is left
    // alone.
    process(ui, 0, makeFrame());
    QCOMPARE(recorder.count("sig_rescalePlot"), 1);
    // Shared by all slots: slot 1 with a new mode rescales, then a new type does.
    process(ui, 1, makeFrame("x", 400));
    QCOMPARE(recorder.count("sig_rescalePlot"), 2);
    process(ui, 1, makeFrame("x", 400, 1));
    QCOMPARE(recorder.count("sig_rescalePlot"), 3);
    // Slot 2 is filled for the first time, but mode 400 and type 1 are those of the last frame. A
    // new slot alone does not rescale.
    process(ui, 2, makeFrame("x", 400, 1));
    QCOMPARE(recorder.count("sig_rescalePlot"), 3);
}

void tst_ZefuiProcessing::naming()
{
    ZEFUI ui;
    process(ui, 2, makeFrame());
    // Slots 0 and 1 are still unnamed and appear as empty strings, so that an index into the list
    // remains a slot number.
    QCOMPARE(ui.traceNameList(), (QStringList{"", "", "01/02/2024 03:04:05"}));
    // Three characters are too few to drop four from, so the name stays whole. With "abcd" below,
    // exactly four are dropped and the name is empty.
    process(ui, 0, makeFrame("abc"));
    QCOMPARE(ui.traceNameList(), (QStringList{"abc", "", "01/02/2024 03:04:05"}));
    process(ui, 0, makeFrame("abcd"));
    QCOMPARE(ui.traceNameList().first(), QString());

    // A trace with a file name is named by the part before the first dot.
    const zeftest::SyntheticFrame f = makeFrame();
    // The file name must be set before processing, because the name is derived during the pass.
    // The directory and everything from the first dot on are removed, so "run.v2.ofdr" gives
    // "run".
    ui.trace(1)->setFileName(m_dir.filePath("run.v2.ofdr"));
    ui.processData(1, f.spData, f.settings, f.ofdrData, false);
    QCOMPARE(ui.traceNameList()[1], QStringLiteral("run"));
    QVERIFY(!ui.traceOptions()[1].isFromInstrument);
}

void tst_ZefuiProcessing::eventList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<float>>("locations");
    QTest::addColumn<QVector<int>>("types");
    QTest::addColumn<float>("xStart");
    QTest::addColumn<float>("xInc");
    QTest::addColumn<QVariantList>("want");
    const QVector<float> rl{10, 11, 12, 13};
    Q_UNUSED(rl);
    // Builds one expected entry. Without values the keys RL and IL are absent, not zero. A value
    // of 0.0 is still a valid QVariant and is inserted, which the transmission row relies on.
    // Locations are in ns until the test scales them.
    auto event = [](double location, QString type, QVariant rlValue = {}, QVariant ilValue = {}) {
        QVariantMap m{{"location", location}, {"type", type}};
        if (rlValue.isValid()) {
            m.insert("RL", rlValue);
            m.insert("IL", ilValue);
        }
        return QVariant(m);
    };
    // rl = 10..13, il = 20..22 (one shorter); location in m = ns x f.
    QTest::newRow("reflection") << 0 << QVector<float>{1.0f, 1.5f} << QVector<int>{0, 1} << 1.0f << 0.25f
                                << QVariantList{event(1.0, "RL", 10.0, 20.0), event(1.5, "IL", 12.0, 22.0)};
    // (0.5 - 1.0) / 0.25 is -2, which is raised to 0, so the event gets the first values, 10 and
    // 20.
    QTest::newRow("before x start: index 0") << 0 << QVector<float>{0.5f} << QVector<int>{0} << 1.0f << 0.25f
                                             << QVariantList{event(0.5, "RL", 10.0, 20.0)};
    // 1.75 gives index 3, which rl has but il, ending at 2, does not. Then neither value is given.
    // 9.0 gives index 32, beyond both. The events themselves stay in the list.
    QTest::newRow("beyond il: no values") << 0 << QVector<float>{1.75f, 9.0f} << QVector<int>{0, 0} << 1.0f
                                          << 0.25f << QVariantList{event(1.75, "RL"), event(9.0, "RL")};
    // In transmission the first loss trace holds the insertion loss. Index 3 gives 13 as IL with
    // RL fixed at 0.0, and the shorter il sets no limit. 2.0 gives index 4, one past the end, so
    // no values. Both events are labelled IL, whatever their type number.
    QTest::newRow("transmission: IL from the first trace")
        << 1 << QVector<float>{1.75f, 2.0f} << QVector<int>{0, 1} << 1.0f << 0.25f
        << QVariantList{event(1.75, "IL", 0.0, 13.0), event(2.0, "IL")};
    // (2.0 - 1.0) / 0 is infinite and gives no index, so the event is listed with its location and
    // type alone.
    QTest::newRow("zero step: no values")
        << 0 << QVector<float>{2.0f} << QVector<int>{0} << 1.0f << 0.0f << QVariantList{event(2.0, "RL")};
    // 1e30 / 1e-10 is about 1e40, far above the largest int. Converting such a number to int is
    // undefined in C++, so the range has to be checked before the conversion.
    QTest::newRow("index beyond int") << 0 << QVector<float>{1e30f} << QVector<int>{1} << 0.0f << 1e-10f
                                      << QVariantList{event(double(1e30f), "IL")};
}

// Calls newMeasurementData directly with small vectors instead of processing a frame, so the index
// of each event can be worked out by hand.
void tst_ZefuiProcessing::eventList()
{
    QFETCH(int, type);
    QFETCH(QVector<float>, locations);
    QFETCH(QVector<int>, types);
    QFETCH(float, xStart);
    QFETCH(float, xInc);
    QFETCH(QVariantList, want);
    ZEFUI ui;
    // With ns on both sides of the conversion, the only factor left is the halving of a
    // reflection's round trip.
    ui.setDisplayUnits(StringCodes::Unit_ns);
    ITYPE_MeasurementSettings s;
    s.setAcquisitionType(type);
    s.setGroupIndex(1.4682f);
    SignalRecorder recorder(&ui);
    ui.newMeasurementData(0, {1, 2, 3}, {}, {}, {10, 11, 12, 13}, {20, 21, 22}, locations, types, xStart,
                          xInc, s);
    // One-way display: a reflection's round trip is halved.
    const double f = ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_ns);
    // The acquisition type reaches the converter through the settings passed to
    // newMeasurementData, so the factor is read after that call. For the reflection row, the event
    // at 1.5 ns is listed at 0.75.
    QCOMPARE(f, type == 0 ? 0.5 : 1.0);
    // The rows are built before a converter exists, so the factor is applied here. toMap returns a
    // copy, which has to be written back into the list.
    for (QVariant& e : want) {
        QVariantMap m = e.toMap();
        m["location"] = m["location"].toDouble() * f;
        e = m;
    }
    QCOMPARE(ui.eventList(), want);
    QCOMPARE(recorder.named("sig_eventListChanged").first().arguments[0].toList(), want);
}

void tst_ZefuiProcessing::eventsOfAProcessedTrace()
{
    // The list follows the trace's own events, in the display unit.
    ZEFUI ui;
    process(ui, 0, makeFrame());
    const TraceSnapshot t = snapshot(ui, 0);
    // Without this check an empty result would pass, since the loop below would compare nothing.
    QVERIFY(!t.locations.isEmpty());
    QCOMPARE(ui.eventList().size(), t.locations.size());
    const double f = ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    for (int i = 0; i < t.locations.size(); ++i) {
        const QVariantMap e = ui.eventList()[i].toMap();
        QCOMPARE(e["location"].toDouble(), double(t.locations[i]) * f);
        QCOMPARE(e["type"].toString(), QString(t.types[i] == 0 ? "RL" : "IL"));
        // The rule of the rows in eventList_data: truncate to the sample at or before the event,
        // and use the first sample for events before the start. With start 1.0 and step 0.25, 1.5
        // gives index 2.
        const int k = std::max(0, int((double(t.locations[i]) - t.xStart) / t.xInc));
        QCOMPARE(e["RL"].toDouble(), double(t.rl[k]));
        QCOMPARE(e["IL"].toDouble(), double(t.il[k]));
    }
}

void tst_ZefuiProcessing::invalidFrames_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("fault"); // 0 none, 1 no points, 2 short vectors
    QTest::addColumn<QString>("line");
    // Each fault runs on both paths. Malformed data is reported by the path it came in on.
    for (bool continuous : {false, true}) {
        const QString path = continuous ? "continuous, " : "full, ";
        const QString own = continuous ? C_InvalidContinuous : C_InvalidFull;
        QTest::newRow(qPrintable(path + "no points")) << continuous << 0 << 1 << own;
        QTest::newRow(qPrintable(path + "short vectors")) << continuous << 0 << 2 << own;
        // Valid slots are 0 to 3, so 4 is the first one past the end. Such a frame is reported
        // with the full path's text in both modes.
        QTest::newRow(qPrintable(path + "slot 4")) << continuous << 4 << 0 << QString(C_InvalidFull);
        QTest::newRow(qPrintable(path + "slot -1")) << continuous << -1 << 0 << QString(C_InvalidFull);
    }
}

void tst_ZefuiProcessing::invalidFrames()
{
    QFETCH(bool, continuous);
    QFETCH(int, slot);
    QFETCH(int, fault);
    QFETCH(QString, line);
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    // A good frame first, so that slot 0 has data, a name and options that the rejected frame
    // could damage.
    process(ui, 0, makeFrame());
    const TraceSnapshot before = snapshot(ui, 0);
    const QVector<bool> hasData = ui.traceHasData();
    const QStringList names = ui.traceNameList();
    const TraceOptions options = ui.traceOptions()[0];
    // Either call makes the system busy. Otherwise the return to ready after the rejected frame
    // would be no change and send no signal.
    if (continuous)
        ui.setMeasuringContinuous(true);
    else
        ui.setSystemReady(false);

    // Name, mode, type and seed all differ from the good frame, so anything taken over from this
    // one shows up in the comparisons below.
    zeftest::SyntheticFrame bad = makeFrame("later.000", 400, 1, 5);
    if (fault == 1)
        bad.spData.setNumPtsToProcess(0);
    // One sample is removed from a single vector, so its length no longer matches the rest of the
    // frame. The vector is copied out, shortened and put back.
    if (fault == 2) {
        FloatVector s = bad.spData.sData();
        s.resize(s.size() - 1);
        bad.spData.setSData(s);
    }
    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    process(ui, slot, bad);

    ZEF_EXPECT_LOG(log, {LogLine{QtInfoMsg, line}});
    // A rejected frame must still release the busy state, or the UI would wait forever. It must
    // send nothing else.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_systemReadyChanged"});
    QCOMPARE(recorder.all().first().arguments, QVariantList{true});
    QVERIFY(snapshot(ui, 0) == before);
    QVERIFY(ui.trace(0)->hasData());
    QCOMPARE(ui.traceHasData(), hasData);
    QCOMPARE(ui.traceNameList(), names);
    QCOMPARE(ui.traceOptions()[0].acquisitionType, options.acquisitionType);
    QCOMPARE(ui.traceOptions()[0].acquisitionLength_ns, options.acquisitionLength_ns);
    QCOMPARE(ui.traceOptions()[0].isFromInstrument, options.isFromInstrument);

    // The next good frame is processed as usual.
    recorder.clear();
    // In the continuous rows this frame takes the lean path and in the others the full one. Both
    // send the time domain plot once.
    process(ui, 0, makeFrame());
    QVERIFY(recorder.count("sig_newTimeDomainPlotData") == 1);
}

void tst_ZefuiProcessing::liveFrameTakesTheFullPath_data()
{
    QTest::addColumn<int>("fileSlot");
    QTest::addColumn<int>("liveSlot");
    QTest::newRow("into the slot holding a file") << 1 << 1;
    QTest::newRow("into an empty slot while another holds a file") << 0 << 2;
}

// While measuring continuously, a slot that does not yet show an instrument trace needs one full
// pass. The lean path leaves the options alone, so it would not mark the trace as coming from the
// instrument.
void tst_ZefuiProcessing::liveFrameTakesTheFullPath()
{
    QFETCH(int, fileSlot);
    QFETCH(int, liveSlot);
    ZEFUI ui;
    const zeftest::SyntheticFrame f = makeFrame("file.000");
    ui.trace(fileSlot)->setFileName(m_dir.filePath("stored.ofdr"));
    ui.processData(fileSlot, f.spData, f.settings, f.ofdrData, false);
    QCOMPARE(ui.traceNameList()[fileSlot], QStringLiteral("stored"));
    ui.setMeasuringContinuous(true);

    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    process(ui, liveSlot, makeFrame("live.000"));
    // Only the full path writes this line, so finding it once shows which path the frame took.
    QCOMPARE(zeftest::infoLinesStartingWith(log.take(), "[PROFILE UI processData]").size(), 1);
    QVERIFY(ui.traceHasData()[liveSlot]);
    QVERIFY(ui.traceOptions()[liveSlot].isFromInstrument);
    QCOMPARE(ui.traceNameList()[liveSlot], QStringLiteral("live"));
    QVERIFY(recorder.count("sig_traceOptionsChanged") > 0);
    QVERIFY(ui.systemReady());

    // From now on the slot shows the instrument's trace: the lean path.
    log.take();
    process(ui, liveSlot, makeFrame("next.000"));
    // The shorter prefix, without the closing bracket, matches all the profile lines of the full
    // path. None may appear now.
    QVERIFY(zeftest::infoLinesStartingWith(log.take(), "[PROFILE UI").isEmpty());
    QCOMPARE(ui.traceNameList()[liveSlot], QStringLiteral("next"));
}

void tst_ZefuiProcessing::reemitAndRefresh()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    // On an empty slot these three calls must send nothing at all, not even an empty plot.
    ui.reemitTraceData(0);
    ui.refreshTrace(0);
    ui.refreshPlot();
    QCOMPARE(recorder.all().size(), 0);

    process(ui, 0, makeFrame());
    process(ui, 2, makeFrame());
    recorder.clear();
    ui.reemitTraceData(2);
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 1);
    QCOMPARE(recorder.named("sig_newTimeDomainPlotData").first().arguments[3].toInt(), 2);
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 0); // read, not recomputed

    recorder.clear();
    ui.refreshPlot();
    QList<int> fed;
    for (RecordedSignal const& r : recorder.named("sig_newTimeDomainPlotData"))
        fed << r.arguments[3].toInt();
    // Slots that hold data are fed in ascending order, and the empty slots 1 and 3 are skipped.
    QCOMPARE(fed, (QList<int>{0, 2}));
}

void tst_ZefuiProcessing::vmRssParser_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("want"); // null: nothing logged
    QTest::newRow("kernel layout")
        << QByteArray("Name:\tx\nVmHWM:\t   900 kB\nVmRSS:\t     812 kB\nRssAnon:\t1 kB\n") << QString("812");
    QTest::newRow("first line of two") << QByteArray("VmRSS: 1 kB\nVmRSS: 2 kB\n") << QString("1");
    QTest::newRow("no such line") << QByteArray("Name:\tx\nVmHWM:\t 900 kB\n") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
    // The key has to stand at the start of a line. A plain search for the text would wrongly find
    // 5 here.
    QTest::newRow("key inside a line") << QByteArray("XVmRSS: 5 kB\n") << QString();
}

void tst_ZefuiProcessing::vmRssParser()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, want);
    const QString path = m_dir.filePath(QString("status_%1").arg(QTest::currentDataTag()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closed before parsing, because the parser opens the file by its path and would not see text
    // still in the write buffer.
    f.close();
    QCOMPARE(ZEFUI::vmRssField(path), want);
    // In Qt a null string equals an empty one, so the comparison above cannot tell them apart.
    // Null is what means that there is no value to log.
    QCOMPARE(ZEFUI::vmRssField(path).isNull(), want.isNull());
    QVERIFY(ZEFUI::vmRssField(m_dir.filePath("missing")).isNull());
}

// Expands to main with a core application, so the tests run without a display. The test functions
// defined below it are still run, since the class is declared above.
QTEST_GUILESS_MAIN(tst_ZefuiProcessing)
void tst_ZefuiProcessing::resultBuffersTravel()
{
    // The slot processed next works in the result buffers the last pass
    // touched, with the results a slot of its own gives.
    using T = zeftest::TraceInternals;
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    process(ui, 0, makeFrame());
    // Kept only as an address to compare with. It must not be read through, as the next pass may
    // hand the buffer to another slot.
    float* const touched = T::of(*ui.trace(0), &T::m_linearAmplitude).get();
    const zeftest::SyntheticFrame second = makeFrame("01/02/2024 03:04:06.000", 200, 0, 2);
    process(ui, 1, second);
    QCOMPARE(T::of(*ui.trace(1), &T::m_linearAmplitude).get(), touched);

    // A second ZEFUI works on the same frame in buffers without earlier contents. Bitwise equal
    // results show that leftovers of the first frame do not leak into the second.
    ZEFUI alone;
    alone.setProcStatusPath(m_status);
    process(alone, 1, second);
    QVERIFY(snapshot(ui, 1) == snapshot(alone, 1));
}

void tst_ZefuiProcessing::readOutsReused_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::newRow("full path") << false;
    QTest::newRow("continuous path") << true;
}

void tst_ZefuiProcessing::readOutsReused()
{
    // A frame is read out into the vectors of an earlier frame once the plot
    // has let go of them, never into those it holds, and they hold the new
    // frame's values.
    QFETCH(bool, continuous);
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    QVector<float> shown; // as a plot holds its channel
    QVector<float const*> storage;
    QObject::connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, [&](double, double, QVector<float> y, int) {
        shown = y;
        storage.append(y.constData());
    });
    process(ui, 0, makeFrame());
    // A deep copy on purpose. Copying the QVector would share its storage and keep it in use, and
    // then it could never be reused for the third frame.
    const std::vector<float> first(shown.cbegin(), shown.cend());
    ui.setMeasuringContinuous(continuous);
    // The plot still holds the first frame's vector during this read-out, so another one must be
    // used. The handler then assigns the new vector to shown, which releases the first.
    process(ui, 0, makeFrame("01/02/2024 03:04:06.000", 200, 0, 2));
    // Where a new vector of that size would go once the first is freed.
    const QVector<float> elsewhere(int(first.size()), 1.0f);
    process(ui, 0, makeFrame("01/02/2024 03:04:07.000", 200, 0, 3));
    QCOMPARE(storage.size(), 3);
    QVERIFY(storage[1] != storage[0]);
    QCOMPARE(storage[2], storage[0]);
    // If the first vector had been freed, this one of equal size could have landed on its address.
    // The different address supports that storage[0] was kept and reused, not freed and allocated
    // anew.
    QVERIFY(elsewhere.constData() != storage[0]);
    const TraceSnapshot now = snapshot(ui, 0);
    QVERIFY(std::memcmp(now.amplitude.constData(), shown.constData(), size_t(shown.size()) * 4) == 0);
    QCOMPARE(now.amplitude.size(), shown.size());
    // Guards against a reused vector that still holds the first frame's values.
    QVERIFY(!std::equal(first.cbegin(), first.cend(), shown.cbegin()));
}

void tst_ZefuiProcessing::readOutIsTheResult_data()
{
    readOutsReused_data();
}

void tst_ZefuiProcessing::readOutIsTheResult()
{
    // The plot holds the slot's result itself, no copy of it; a steady stream
    // of frames then works in two sets of vectors, never in the one the plot
    // holds.
    using T = zeftest::TraceInternals;
    QFETCH(bool, continuous);
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    ui.setMeasuringContinuous(continuous);
    QVector<float> shown; // as a plot holds its channel
    QVector<float const*> storage;
    QObject::connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, [&](double, double, QVector<float> y, int) {
        shown = y;
        storage.append(y.constData());
    });
    // A display range from the first point to well within every result.
    auto frame = [](uint32_t seed) {
        // Only the seed differs between the frames, so each pass asks for the same layout with
        // other values.
        zeftest::SyntheticFibre f;
        f.n = 4096;
        f.scanRange_GHz = 100.0f;
        f.beforeFrontPanel_pts = 100;
        f.displayEndIndex = 3000;
        f.spikes = {{2.0, -40.0}, {8.0, -45.0}};
        f.losses = {{5.0, 2.0}};
        f.fibreEnd_ns = 15.0;
        f.seed = seed;
        return zeftest::makeSyntheticFrame(f);
    };
    process(ui, 0, frame(1));
    for (uint32_t seed = 2; seed <= 6; ++seed) {
        process(ui, 0, frame(seed));
        // Equal addresses mean that plot and trace share one vector. constData is used because it
        // does not detach, whereas data() on a shared QVector would make a copy and change the
        // address.
        QCOMPARE(shown.constData(), T::of(*ui.trace(0), &T::m_results).amplitude.constData());
    }
    QCOMPARE(storage.size(), 6);
    // The addresses must alternate as A, B, A, B, A, B: the same as two frames ago, and different
    // from the one the plot still holds. The check starts at 2, the first frame with a vector to
    // return to.
    for (int k = 2; k < storage.size(); ++k) {
        QCOMPARE(storage[k], storage[k - 2]);
        QVERIFY(storage[k] != storage[k - 1]);
    }
    QVERIFY(std::memcmp(snapshot(ui, 0).amplitude.constData(), shown.constData(), size_t(shown.size()) * 4) ==
            0);
}

#include "tst_zefuiprocessing.moc"
