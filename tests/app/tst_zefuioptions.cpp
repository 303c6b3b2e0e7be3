// Trace options of the UI model: the fuzzy comparison of its doubles, the
// option operations with their emission counts, and the plain setters.

#include "SignalRecorder.h"
#include "ZEFUI.h"

#include <QtTest>

#include <limits>

// Checks how the model takes changes to its trace options and plain properties. Most tests attach
// a SignalRecorder to a fresh model, call a setter, and then compare both the emitted signals and
// the stored values. Where options are copied elsewhere, the trace object or unit converter of the
// same slot is read as well, and a neighbouring slot shows that nothing else moved. Some setters
// stay silent when nothing changes and others emit on each call; the tests keep the two kinds
// apart.
class tst_ZefuiOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void fuzzyEqual_data();
    void fuzzyEqual();
    void updateGroupIndex_data();
    void updateGroupIndex();
    void gaussianFilterOfTheController();
    void gaussianFilterOfASlot_data();
    void gaussianFilterOfASlot();
    void eventLocationsAndThresholds();
    void plainSetters();
    void perSlotListsKeepWhatTheSceneWrites_data();
    void perSlotListsKeepWhatTheSceneWrites();
};

void tst_ZefuiOptions::fuzzyEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("equal zeros") << 0.0 << 0.0 << true;
    QTest::newRow("zero and minus zero") << 0.0 << -0.0 << true;
    // The tolerance is relative, so it shrinks to nothing beside zero: even 1e-300 counts as
    // different, while 0 and -0 differ by nothing and are equal.
    QTest::newRow("zero against tiny") << 0.0 << 1e-300 << false;
    QTest::newRow("tiny against zero") << -1e-300 << 0.0 << false;
    QTest::newRow("same value") << 1.4682 << 1.4682 << true;
    // 1 and 1 + d: equal while d x 1e12 <= 1.
    QTest::newRow("just inside 1e-12") << 1.0 << 1.0 + 0.99e-12 << true;
    // The margin of 0.01e-12 is about 45 steps of a double near 1, enough to survive the rounding
    // of the sum.
    QTest::newRow("just beyond 1e-12") << 1.0 << 1.0 + 1.01e-12 << false;
    // The difference times 1e12 is 0.1, well below 1.4682; the step in the next row gives 1e8.
    QTest::newRow("group index + 1e-13") << 1.4682 << 1.4682 + 1e-13 << true;
    QTest::newRow("group index step") << 1.4682 << 1.4683 << false;
    // Rounding 1.4682 to float moves it by about 3e-8, far beyond the tolerance, so a value that
    // has passed through a float counts as a change.
    QTest::newRow("float widened") << 1.4682 << double(1.4682f) << false;
    QTest::newRow("opposite signs") << 1.0 << -1.0 << false;
    // Comparisons with NaN are false, so a NaN is never equal, not even to another NaN.
    QTest::newRow("NaN") << std::nan("") << std::nan("") << false;
    QTest::newRow("infinity") << inf << 1.0 << false;
}

void tst_ZefuiOptions::fuzzyEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    QCOMPARE(ZEFUI::fuzzyEqual(a, b), equal);
    // Swapping the arguments shows that the tolerance does not depend on which value comes first.
    QCOMPARE(ZEFUI::fuzzyEqual(b, a), equal);
}

void tst_ZefuiOptions::updateGroupIndex_data()
{
    QTest::addColumn<double>("groupIndex");
    QTest::addColumn<bool>("changes");
    // 1e-13 lies inside the relative tolerance, so the setter has to treat it as the value already
    // held.
    QTest::newRow("same within 1e-12") << 1.4682 + 1e-13 << false;
    QTest::newRow("new value") << 1.4683 << true;
}

void tst_ZefuiOptions::updateGroupIndex()
{
    QFETCH(double, groupIndex);
    QFETCH(bool, changes);
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    ui.updateGroupIndex(2, groupIndex);
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), changes ? 1 : 0);
    // The total count rules out any other signal beside the expected one.
    QCOMPARE(recorder.all().size(), changes ? 1 : 0);
    // QCOMPARE on doubles is itself fuzzy and accepts 1.4682 + 1e-13 as 1.4682, so in the
    // unchanged row the emission count is what decides.
    QCOMPARE(ui.traceOptions()[2].groupIndex, changes ? groupIndex : 1.4682);
    // The slot's converter has its own group index, which must follow the option; otherwise
    // lengths would be converted with the old value.
    QCOMPARE(ui.unitConverter(2)->traceGroupIndex(), changes ? groupIndex : 1.4682);
    QCOMPARE(ui.traceOptions()[1].groupIndex, 1.4682);
    QCOMPARE(ui.unitConverter(1)->traceGroupIndex(), 1.4682);
}

void tst_ZefuiOptions::gaussianFilterOfTheController()
{
    // Always the instrument's slot, and it acts even without a change.
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    ui.applyGaussianFilter(ITYPE_GaussianFilter(true, 0.25f));
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_traceOptionsChanged"});
    QCOMPARE(ui.traceOptions()[0].applyGaussianFilter, true);
    // 0.25 is exact in float, so widening it to double adds no error. The trace holds its own
    // options and is checked separately in the next line.
    QCOMPARE(ui.traceOptions()[0].gaussianFilterWidth_ns, double(0.25f));
    QCOMPARE(ui.trace(0)->getTraceOptions().gaussianFilterWidth_ns, double(0.25f));
    ui.applyGaussianFilter(ITYPE_GaussianFilter(true, 0.25f));
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 2);

    // Switching the filter off still stores the new width.
    ui.applyGaussianFilter(ITYPE_GaussianFilter(false, 0.5f));
    QCOMPARE(ui.traceOptions()[0].applyGaussianFilter, false);
    QCOMPARE(ui.traceOptions()[0].gaussianFilterWidth_ns, 0.5);
    QCOMPARE(ui.trace(0)->getTraceOptions().applyGaussianFilter, false);
    for (int slot = 1; slot < 4; ++slot) {
        QCOMPARE(ui.traceOptions()[slot].applyGaussianFilter, true);
        QCOMPARE(ui.traceOptions()[slot].gaussianFilterWidth_ns, 0.1024);
        QCOMPARE(ui.trace(slot)->getTraceOptions().gaussianFilterWidth_ns, 0.1024);
    }
}

void tst_ZefuiOptions::gaussianFilterOfASlot_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("width_display");
    QTest::addColumn<double>("width_ns");
    // Metres times 10 give ns, whatever the trace's type or group index.
    QTest::newRow("m") << 259 << 0.00512 << 0.0512;
    // 5.12 mm is 0.00512 m, and times 10 gives 0.0512 ns, the same result as the row in metres.
    QTest::newRow("mm") << 260 << 5.12 << 0.0512;
    // 0.01024 times 10 is 0.1024, the default width, so this row also expects a signal although
    // the slot already holds these values.
    QTest::newRow("first list entry") << 259 << 0.01024 << 0.1024;
}

void tst_ZefuiOptions::gaussianFilterOfASlot()
{
    QFETCH(int, units);
    QFETCH(double, width_display);
    QFETCH(double, width_ns);
    ZEFUI ui;
    // Set before the recorder is attached, so the unit change does not appear among the recorded
    // signals.
    ui.setDisplayUnits(units);
    zeftest::SignalRecorder recorder(&ui);
    ui.applyGaussianFilter(3, true, width_display);
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_traceOptionsChanged"});
    QVERIFY(qFuzzyCompare(ui.traceOptions()[3].gaussianFilterWidth_ns, width_ns));
    QVERIFY(qFuzzyCompare(ui.trace(3)->getTraceOptions().gaussianFilterWidth_ns, width_ns));
    QCOMPARE(ui.traceOptions()[0].gaussianFilterWidth_ns, 0.1024);
    // Same values again: it still acts and emits.
    ui.applyGaussianFilter(3, true, width_display);
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 2);
}

void tst_ZefuiOptions::eventLocationsAndThresholds()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    // The defaults again: nothing.
    ui.setEventLocations(1, -10.0, 200.0);
    ui.setRlIlThreshold(1, 4.0, -2.0);
    // The order is minimum location, maximum location, return loss threshold, insertion loss
    // threshold. These defaults are exact in float, so widening them does not look like a change.
    ui.setEventOptions(1, ITYPE_EventOptions(-10.0f, 200.0f, 4.0f, -2.0f));
    QCOMPARE(recorder.all().size(), 0);

    ui.setEventLocations(1, 1.0, 150.0);
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 1);
    QCOMPARE(ui.traceOptions()[1].minEventLocation_ns, 1.0);
    QCOMPARE(ui.traceOptions()[1].maxEventLocation_ns, 150.0);
    // The trace's copy has to move together with the model's option.
    QCOMPARE(ui.trace(1)->getTraceOptions().minEventLocation_ns, 1.0);

    ui.setRlIlThreshold(1, 10.0, -0.5);
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 2);
    QCOMPARE(ui.traceOptions()[1].rlThreshold_db, 10.0);
    QCOMPARE(ui.trace(1)->getTraceOptions().ilThreshold_db, -0.5);

    // Both halves change: two emissions; floats widened.
    recorder.clear();
    // Locations and thresholds are announced separately, so one call that changes both yields two
    // signals. The four values are exact in float.
    ui.setEventOptions(1, ITYPE_EventOptions(2.5f, 100.0f, 20.0f, -1.5f));
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 2);
    QCOMPARE(ui.traceOptions()[1].minEventLocation_ns, 2.5);
    QCOMPARE(ui.traceOptions()[1].ilThreshold_db, -1.5);
    // Only one half changes: one emission.
    recorder.clear();
    // Only the return loss threshold moves, from 20 to 21, so the locations stay silent.
    ui.setEventOptions(1, ITYPE_EventOptions(2.5f, 100.0f, 21.0f, -1.5f));
    QCOMPARE(recorder.count("sig_traceOptionsChanged"), 1);
    QCOMPARE(ui.traceOptions()[2].rlThreshold_db, 4.0);
}

void tst_ZefuiOptions::plainSetters()
{
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);

    // Continuous measuring closes the busy gate.
    ui.setMeasuringContinuous(true);
    // The property's own signal comes first, then the ready signal with false as its argument.
    QCOMPARE(recorder.names(),
             (QList<QByteArray>{"sig_measuringContinuousChanged", "sig_systemReadyChanged"}));
    QCOMPARE(recorder.all()[1].arguments, QVariantList{false});
    QCOMPARE(ui.systemReady(), false);
    recorder.clear();
    ui.setMeasuringContinuous(true);
    ui.setMeasuringContinuous(false);
    // The repeated true is ignored. Switching off announces only itself, and the model stays not
    // ready: ending continuous mode does not reopen the gate.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_measuringContinuousChanged"});
    QCOMPARE(ui.systemReady(), false);

    // Writing what is held emits nothing.
    recorder.clear();
    ui.setTraceHasData(QVector<bool>(4, false));
    ui.setTraceNameList({});
    ui.setShowEvents(false);
    ui.setLengthPrecision(6);
    ui.setMeasurementStopping(false);
    ui.setMeasurementSettings(ITYPE_MeasurementSettings());
    QCOMPARE(recorder.all().size(), 0);

    ui.setTraceHasData({false, true, false, false});
    // The loaded state is derived from the flags, so a change of the flags brings both signals.
    QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_traceHasDataChanged", "sig_hasLoadedTracesChanged"}));
    QCOMPARE(ui.hasLoadedTraces(), true);
    recorder.clear();
    // Dropping the last entry counts as a change although the loaded state stays true; both
    // signals are expected again.
    ui.setTraceHasData({false, true, false});
    QCOMPARE(recorder.all().size(), 2);

    // Every one of the seven settings fields counts; floats exactly.
    recorder.clear();
    ITYPE_MeasurementSettings s;
    // Even 1e-30 has to count as a change, since the settings are compared without a tolerance.
    s.setFocusLength_ns(1e-30f);
    ui.setMeasurementSettings(s);
    // The same object is reused, so each step adds one changed field to the previous ones. The
    // fourth call repeats the third and adds no signal, which leaves three.
    s.setFromInstrument(true);
    ui.setMeasurementSettings(s);
    s.setTimestamp("t");
    ui.setMeasurementSettings(s);
    ui.setMeasurementSettings(s);
    QCOMPARE(recorder.count("sig_measurementSettingsChanged"), 3);
    QCOMPARE(ui.measurementSettings().timestamp(), QStringLiteral("t"));

    recorder.clear();
    ui.setMeasurementStopping(true);
    ui.setShowEvents(true);
    ui.setLengthPrecision(3);
    QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_measurementStoppingChanged", "sig_showEventsChanged",
                                                  "sig_lengthPrecisionChanged"}));
    QCOMPARE(recorder.all()[2].arguments, QVariantList{3});
}

void tst_ZefuiOptions::perSlotListsKeepWhatTheSceneWrites_data()
{
    QTest::addColumn<QVector<bool>>("hasData");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("loaded");
    // The scene may write lists of any length. The model has to return them unchanged, neither
    // padded nor cut to four.
    QTest::newRow("empty") << QVector<bool>() << QStringList() << false;
    QTest::newRow("shorter than the slots") << QVector<bool>{false, true} << QStringList{"a"} << true;
    QTest::newRow("one per slot") << QVector<bool>{true, false, false, true} << QStringList{"a", "", "c", "d"}
                                  << true;
    // The only true flag is at index 5, past the four slots, and still makes the loaded state
    // true.
    QTest::newRow("past the slots") << QVector<bool>{false, false, false, false, false, true}
                                    << QStringList{"", "b", "", "", "e", "f"} << true;
}

void tst_ZefuiOptions::perSlotListsKeepWhatTheSceneWrites()
{
    QFETCH(QVector<bool>, hasData);
    QFETCH(QStringList, names);
    QFETCH(bool, loaded);
    ZEFUI ui;
    zeftest::SignalRecorder recorder(&ui);
    ui.setTraceHasData(hasData);
    ui.setTraceNameList(names);
    QCOMPARE(ui.traceHasData(), hasData);
    QCOMPARE(ui.traceNameList(), names);
    QCOMPARE(ui.hasLoadedTraces(), loaded);
    // The count is taken after the first writes, so writing the same lists again must leave it
    // unchanged.
    const int emitted = recorder.all().size();
    ui.setTraceHasData(hasData);
    ui.setTraceNameList(names);
    QCOMPARE(recorder.all().size(), emitted);

    // A slot's own entry changes the list in its place.
    ui.clearOfdrData(1);
    QVector<bool> wantFlags = hasData;
    QStringList wantNames = names;
    // Grows a short list so that index 1 exists and leaves a longer one alone: an empty list
    // becomes {false, false}, while six entries stay six. New entries are false.
    wantFlags.resize(std::max(int(wantFlags.size()), 2));
    wantFlags[1] = false;
    // The names follow the same rule with empty strings: {"a"} becomes {"a", ""}.
    while (wantNames.size() < 2)
        wantNames.append(QString());
    wantNames[1] = QString();
    QCOMPARE(ui.traceHasData(), wantFlags);
    QCOMPARE(ui.traceNameList(), wantNames);
}

// Runs with a plain QCoreApplication, since nothing here needs a window or a display.
QTEST_GUILESS_MAIN(tst_ZefuiOptions)
#include "tst_zefuioptions.moc"
