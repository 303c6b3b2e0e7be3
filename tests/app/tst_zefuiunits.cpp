// Display units, cursor widths, the filter width lists, the conversions the
// scene calls, the two cursor-option overloads and the trace colours.

#include "AppTestSupport.h"
#include "Dictionary.h"
#include "SignalRecorder.h"
#include "TraceInternals.h"
#include "ZEFUI.h"

#include <QtTest>

#include <cmath>

using zeftest::SignalRecorder;

namespace {

zeftest::SyntheticFrame makeFrame()
{
    return zeftest::smallFrame();
}

} // namespace

// Each test builds its own ZEFUI, so nothing carries over between tests or data rows. QtTest pairs
// a test with its table by name: a slot called X gets its rows from X_data, and a renamed test
// loses its rows if the table is not renamed with it. Expected numbers come either from a separate
// UnitConversion or from a first pass through the same scene object.
class tst_ZefuiUnits : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test, so the argument types are registered before a
    // SignalRecorder is attached.
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void unitChange();
    void ignoredUnitsAndWidths_data();
    void ignoredUnitsAndWidths();
    void widthsAreFuzzy();
    void matchingFilterWidth_data();
    void matchingFilterWidth();
    void conversions();
    void cursorOptionOverloads();
    void resultsInEveryUnit_data();
    void resultsInEveryUnit();
    void defaultSecondaryColor_data();
    void defaultSecondaryColor();
    void dimmedColor_data();
    void dimmedColor();
    void colourChangesAndCustomFlags();
};

// Switches a scene with data in slots 0 and 2 from metres to millimetres and back, then repeats a
// switch on a scene without data. The values must be rescaled, the traces told, and the signals
// sent in a usable order.
void tst_ZefuiUnits::unitChange()
{
    ZEFUI ui;
    const zeftest::SyntheticFrame f = makeFrame();
    // Slots 1 and 3 stay empty on purpose: the signals below must name the filled slots alone,
    // while the settings must reach the empty ones too.
    ui.processFrame(0, f.spData, f.settings, f.ofdrData);
    ui.processFrame(2, f.spData, f.settings, f.ofdrData);
    // Set before the recorder is attached, so that the recorder holds just what the unit change
    // itself causes.
    ui.slot_setSpectralCursorLocation(0.25);
    QCOMPARE(ui.spectralCursorLocation(), 0.25);
    SignalRecorder recorder(&ui);

    ui.setDisplayUnits(StringCodes::Unit_mm);
    // 260 is the millimetre unit. One metre is 1000 mm, so the starting widths 0.05, 0.2 and 0.5
    // become 50, 200 and 500, and the cursor at 0.25 moves to 250. The physical lengths stay the
    // same.
    QCOMPARE(ui.displayUnits(), 260);
    QCOMPARE(ui.rlWidth(), 50.0);
    QCOMPARE(ui.ilWidth(), 200.0);
    QCOMPARE(ui.spectralCursorWidth(), 500.0);
    QCOMPARE(ui.spectralCursorLocation(), 250.0);
    // The filter widths are kept as texts, so the exact digits count: "0.01024" in metres must
    // read "10.24" here, without trailing zeros.
    QCOMPARE(ui.gaussianFilterWidths_display(),
             (QStringList{"10.24", "5.12", "2.56", "1.28", "0.64", "0.32", "0.16"}));
    // Slots 1 and 3 hold no data but still take the unit and the width, so a frame that arrives
    // later is processed with the current settings.
    QCOMPARE(ui.trace(1)->getDisplayUnit(), StringCodes::Unit_mm);
    QCOMPARE(ui.trace(3)->getRlWidth(), 50.0);

    QCOMPARE(recorder.count("sig_displayUnitsChanged"), 1);
    QCOMPARE(recorder.named("sig_displayUnitsChanged").first().arguments, QVariantList{260});
    QCOMPARE(recorder.named("sig_displayPlotUnitsChanged").first().arguments, QVariantList{"mm"});
    QCOMPARE(recorder.count("sig_rlWidthChanged"), 1);
    QCOMPARE(recorder.count("sig_gaussianFitlerWidths_displayChanged"), 1);
    QCOMPARE(recorder.count("sig_rescalePlot"), 1);
    // The rescale has to come after the new plot data; sent earlier, it would fit the axes to the
    // points of the old unit.
    QCOMPARE(recorder.names().last(), QByteArray("sig_rescalePlot"));
    // Argument 3 of this signal is the slot number. One signal per filled slot is expected, in
    // slot order.
    QList<int> fed;
    for (auto const& r : recorder.named("sig_newTimeDomainPlotData"))
        fed << r.arguments[3].toInt();
    QCOMPARE(fed, (QList<int>{0, 2}));
    // The delay axis follows the unit.
    const double f_mm = ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_mm);
    // getData() fills all of these, but only xInc, the sample spacing in ns, is used here.
    float xStart, xInc;
    QVector<float> a, rl, il, loc;
    QVector<int> types;
    ITYPE_MeasurementSettings ms;
    ui.trace(0)->getData(a, rl, il, loc, types, xStart, xInc, ms);
    // Argument 1 is the spacing the plot gets. It must be the spacing in ns times the slot's own
    // ns to mm factor.
    QCOMPARE(recorder.named("sig_newTimeDomainPlotData").first().arguments[1].toDouble(),
             double(xInc) * f_mm);

    // And back: the metre texts return.
    ui.setDisplayUnits(StringCodes::Unit_m);
    QCOMPARE(ui.gaussianFilterWidths_display(),
             (QStringList{"0.01024", "0.00512", "0.00256", "0.00128", "0.00064", "0.00032", "0.00016"}));
    // The way back divides what was multiplied before, so the last bits may differ; qFuzzyCompare
    // allows a relative difference of about 1e-12.
    QVERIFY(qFuzzyCompare(ui.rlWidth(), 0.05));
    QVERIFY(qFuzzyCompare(ui.spectralCursorLocation(), 0.25));

    // Without data: nothing reprocessed, no rescale.
    ZEFUI empty;
    SignalRecorder quiet(&empty);
    empty.setDisplayUnits(StringCodes::Unit_ft);
    QCOMPARE(quiet.count("sig_rescalePlot"), 0);
    QCOMPARE(quiet.count("sig_newTimeDomainPlotData"), 0);
    // The unit is still announced once, because the texts and widths on screen depend on it even
    // with no curve to redraw.
    QCOMPARE(quiet.count("sig_displayUnitsChanged"), 1);
}

// Each row pairs a unit that must change nothing with a width that must change nothing, and the
// test applies both to the same fresh scene.
void tst_ZefuiUnits::ignoredUnitsAndWidths_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("width");
    QTest::newRow("unit 0, width 0") << 0 << 0.0;
    QTest::newRow("unit 256, width -1") << 256 << -1.0;
    QTest::newRow("unit 262, width NaN") << 262 << std::nan("");
    // 259 is the metre, which a new scene already shows. This row is therefore about a value that
    // is no change, unlike 0, 256 and 262, which are not taken as units at all.
    QTest::newRow("unit already set, width -inf") << 259 << -std::numeric_limits<double>::infinity();
}

void tst_ZefuiUnits::ignoredUnitsAndWidths()
{
    QFETCH(int, units);
    QFETCH(double, width);
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    ui.setDisplayUnits(units);
    ui.setRlWidth(width);
    ui.setIlWidth(width);
    ui.setSpectralCursorWidth(width);
    // Refused values are dropped without any signal, so a binding on these properties is not woken
    // up. The checks below then show that the starting values survived, in the scene and in a
    // trace.
    QCOMPARE(recorder.all().size(), 0);
    QCOMPARE(ui.displayUnits(), 259);
    QCOMPARE(ui.rlWidth(), 0.05);
    QCOMPARE(ui.ilWidth(), 0.2);
    QCOMPARE(ui.spectralCursorWidth(), 0.5);
    QCOMPARE(ui.trace(0)->getRlWidth(), 0.05);
}

// The setters compare with a tolerance, so rounding noise from unit conversions does not count as
// a new width, while real changes reach the scene and its traces.
void tst_ZefuiUnits::widthsAreFuzzy()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    // A relative change of 1e-13 lies below the 1e-12 tolerance of qFuzzyCompare, so it passes as
    // the same width and nothing is sent.
    ui.setRlWidth(0.05 * (1 + 1e-13));
    QCOMPARE(recorder.all().size(), 0);
    ui.setRlWidth(0.06);
    ui.setIlWidth(0.3);
    ui.setSpectralCursorWidth(0.7);
    // Each setter sends its own signal and no other, in the order of the calls.
    QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_rlWidthChanged", "sig_ilWidthChanged",
                                                  "sig_spectralCursorWidthChanged"}));
    QCOMPARE(recorder.all()[0].arguments, QVariantList{0.06});
    // All four slots are empty here, so this shows that widths are handed to the traces whether or
    // not they hold data.
    for (int slot = 0; slot < 4; ++slot) {
        QCOMPARE(ui.trace(slot)->getIlWidth(), 0.3);
        QCOMPARE(ui.trace(slot)->getSpectralCursorWidth(), 0.7);
    }
}

void tst_ZefuiUnits::matchingFilterWidth_data()
{
    QTest::addColumn<QStringList>("widths_m");
    QTest::addColumn<double>("filter_display"); // the slot's width, in metres
    QTest::addColumn<int>("want");
    // The empty list in this row means that the scene's own list is left alone; the test
    // recognises the row by its name. The row "empty list" below really sets an empty one.
    QTest::newRow("default list, default width") << QStringList() << 0.01024 << 0;
    // 0.00512 stands at 1 and again at 3. The search has to pass over 0.00016 at the front and
    // settle on the earlier of the two matches.
    QTest::newRow("exact match after a closer miss")
        << QStringList{"0.00016", "0.00512", "0.00256", "0.00512"} << 0.00512 << 1;
    // Both entries are 0.001 away from 0.003. A tie keeps the earlier index, so the answer is 0.
    QTest::newRow("first of equals") << QStringList{"0.002", "0.002"} << 0.003 << 0;
    // The distances to 0.003 are 0.002, 0.001 and 0.0002, so each entry beats the one before and
    // the last, index 2, wins.
    QTest::newRow("strictly closer later") << QStringList{"0.001", "0.004", "0.0032"} << 0.003 << 2;
    // With nothing to choose from, the answer is -1, and callers must not use it as an index.
    QTest::newRow("empty list") << QStringList{} << 0.003 << -1;
}

void tst_ZefuiUnits::matchingFilterWidth()
{
    QFETCH(QStringList, widths_m);
    QFETCH(double, filter_display);
    QFETCH(int, want);
    ZEFUI ui;
    // The row name is part of the logic: renamed in the table alone, the default row would set an
    // empty list and get -1 instead of 0.
    if (QByteArray(QTest::currentDataTag()) != "default list, default width")
        ui.setGaussianFilterWidths_display(widths_m);
    // The width is given in the unit on display, which is still the metre here.
    ui.applyGaussianFilter(2, true, filter_display);
    QCOMPARE(ui.getMatchingFilterWidthIndex(2), want);
    // Only the default row has an empty list together with index 0, as the "empty list" row wants
    // -1.
    if (widths_m.isEmpty() && want == 0) {
        // The same in millimetres ("10.24", ...).
        ui.setDisplayUnits(StringCodes::Unit_mm);
        QCOMPARE(ui.getMatchingFilterWidthIndex(2), want);
    }
}

// The first argument of the conversion calls is a slot. A separate UnitConversion left in its
// starting state provides the expected factors.
void tst_ZefuiUnits::conversions()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    UnitConversion reference;
    // From 259 (m) to 260 (mm), 2.0 becomes 2000. The call below goes from millimetres to the unit
    // on display, so 2.0 becomes 0.002.
    QCOMPARE(ui.convertUnits(1, 2.0, 259, 260),
             2.0 * reference.convertDisplayUnits(StringCodes::Unit_m, StringCodes::Unit_mm));
    QCOMPARE(ui.convertToDisplayUnits(1, 2.0, 260),
             2.0 * reference.convertDisplayUnits(StringCodes::Unit_mm, StringCodes::Unit_m));
    // Unit 257 is the foot. The two calls below are inverses of each other: to ns divides by this
    // factor and from ns multiplies by it.
    const double perNs = reference.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_ft);
    QCOMPARE(ui.displayToInternalNs(1, 3.0, 257), 3.0 / perNs);
    QCOMPARE(ui.internalNsToDisplay(1, 3.0, 257), 3.0 * perNs);

    // A transmission converter no longer halves.
    ui.setIsReflection(1, false);
    // The list also shows that the four conversions above sent no signals. The argument is the new
    // flag alone, without the slot.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_setIsReflection"});
    QCOMPARE(recorder.all()[0].arguments, QVariantList{false});
    // In a reflection the light travels the distance twice, so a time stands for half the length
    // it has in transmission. Slot 1 now gives double, and slot 0 still halves, since each slot
    // has its own converter.
    QCOMPARE(ui.internalNsToDisplay(1, 3.0, 257), 2 * 3.0 * perNs);
    QCOMPARE(ui.internalNsToDisplay(0, 3.0, 257), 3.0 * perNs);
}

void tst_ZefuiUnits::cursorOptionOverloads()
{
    // The controller's widths are internal ns (a reflection halves them);
    // the dialog's are the scene's own conversion, undone without halving.
    ZEFUI fromController;
    ZEFUI fromDialog;
    fromController.setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(1.0f, 2.0f, 4.0f, "mm"));
    fromDialog.setMeasurementCursorOptions(1.0, 2.0, 4.0, "mm");
    QCOMPARE(fromController.displayUnits(), 260);
    QCOMPARE(fromDialog.displayUnits(), 260);
    // Both scenes got the same numbers, 1, 2 and 4, but the controller's are halved on the way to
    // a length and the dialog's are not, hence the factor 2.
    QVERIFY(qFuzzyCompare(fromDialog.rlWidth(), 2 * fromController.rlWidth()));
    QVERIFY(qFuzzyCompare(fromDialog.ilWidth(), 2 * fromController.ilWidth()));
    QVERIFY(qFuzzyCompare(fromDialog.spectralCursorWidth(), 2 * fromController.spectralCursorWidth()));
    UnitConversion reference;
    // The controller's RL width was 1 ns, so the width on display equals the conversion factor
    // itself.
    QVERIFY(qFuzzyCompare(fromController.rlWidth(),
                          reference.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_mm)));

    // An unknown unit text changes no unit; the widths still follow.
    fromDialog.setMeasurementCursorOptions(1.0, 2.0, 4.0, "furlong");
    QCOMPARE(fromDialog.displayUnits(), 260);
}

namespace {

// What one pass over slot 0 gives, as the plot and the events table get it.
struct Results {
    QVector<float> rl, il, locations_ns, power;
    QVector<int> types;
    QVariantList events;
};

// The slot selects the trace only: eventList() takes no slot, so r.events is the same whichever
// slot is asked for. Amplitude and wavelength are read because the calls return them and are then
// dropped.
Results resultsOf(ZEFUI& ui, int slot = 0)
{
    Results r;
    QVector<float> amplitude, wavelength;
    float xStart = 0.0f;
    float xInc = 0.0f;
    ITYPE_MeasurementSettings ms;
    ui.trace(slot)->getData(amplitude, r.rl, r.il, r.locations_ns, r.types, xStart, xInc, ms);
    ui.trace(slot)->getSpectralData(r.power, wavelength);
    r.events = ui.eventList();
    return r;
}

// Comparing bytes is stricter than comparing floats: 0 and -0 differ, and a NaN equals a NaN of
// the same bits, where == would call it different. The bytes are copied, so the result outlives
// the vector.
QByteArray bytesOf(QVector<float> const& v)
{
    return QByteArray(reinterpret_cast<char const*>(v.constData()), int(v.size() * sizeof(float)));
}

} // namespace

// Each row gives a unit and the three widths in samples.
void tst_ZefuiUnits::resultsInEveryUnit_data()
{
    // Widths typed as whole numbers of samples in one unit; the counts must
    // stay those numbers whatever unit shows them.
    QTest::addColumn<int>("typedIn");
    QTest::addColumn<int>("rl_pts");
    QTest::addColumn<int>("il_pts");
    QTest::addColumn<int>("spectral_pts");
    QTest::newRow("m 20/40/64") << int(StringCodes::Unit_m) << 20 << 40 << 64;
    QTest::newRow("ft 7/29/100") << int(StringCodes::Unit_ft) << 7 << 29 << 100;
    QTest::newRow("mm 3/6/48") << int(StringCodes::Unit_mm) << 3 << 6 << 48;
    QTest::newRow("in 11/23/70") << int(StringCodes::Unit_in) << 11 << 23 << 70;
    QTest::newRow("ns 5/41/90") << int(StringCodes::Unit_ns) << 5 << 41 << 90;
}

// Sets widths that are whole numbers of samples, keeps the results of one pass as the reference,
// and then sends the same widths through every route and unit. Each time the results must match
// the reference, although the texts carry only a limited number of decimals.
void tst_ZefuiUnits::resultsInEveryUnit()
{
    QFETCH(int, typedIn);
    QFETCH(int, rl_pts);
    QFETCH(int, il_pts);
    QFETCH(int, spectral_pts);
    ZEFUI ui;
    const zeftest::SyntheticFrame f = zeftest::reflectionsFrame(3);
    ui.processFrame(0, f.spData, f.settings, f.ofdrData);
    QVERIFY(ui.trace(0)->hasData());
    // The sample spacing turns a wanted count into a width: 20 points are 20 * xInc_ns, which
    // display() then expresses in the typed unit.
    const double xInc_ns =
        zeftest::TraceInternals::of(*ui.trace(0), &zeftest::TraceInternals::m_acquisition).xInc_ns;

    // The unit has to come first, because the width setters take numbers in the unit on display.
    ui.setDisplayUnits(typedIn);
    const auto display = [&](double ns) { return ui.internalNsToDisplay(0, ns, typedIn); };
    ui.setRlWidth(display(rl_pts * xInc_ns));
    ui.setIlWidth(display(il_pts * xInc_ns));
    ui.setSpectralCursorWidth(display(spectral_pts * xInc_ns));
    // The spectral window starting on sample 300 after the front panel.
    ui.slot_setSpectralCursorLocation(display((300 + spectral_pts / 2) * xInc_ns));
    // Runs the frame again with the final widths in place; this pass is the reference for
    // everything below.
    ui.processFrame(0, f.spData, f.settings, f.ofdrData);
    const Results want = resultsOf(ui);
    // Two empty results would count as equal, so the reference must hold events and a spectrum for
    // the comparisons to mean something.
    QVERIFY(!want.types.isEmpty());
    QVERIFY(!want.power.isEmpty());
    QCOMPARE(want.events.size(), want.types.size());

    // Empty when the results are those wanted, else which differ.
    const auto differs = [&](int slot = 0) {
        const Results got = resultsOf(ui, slot);
        QStringList out;
        if (bytesOf(got.rl) != bytesOf(want.rl))
            out << "RL";
        if (bytesOf(got.il) != bytesOf(want.il))
            out << "IL";
        if (bytesOf(got.power) != bytesOf(want.power))
            out << "spectrum";
        if (got.locations_ns != want.locations_ns || got.types != want.types)
            out << "events";
        // The event list is left out for other slots, since it does not follow the slot argument.
        if (slot == 0) {
            bool same = got.events.size() == want.events.size();
            // The test of same comes first, so lists of different length never reach the indexing,
            // and the loop ends at the first difference.
            for (int i = 0; same && i < got.events.size(); ++i) {
                const QVariantMap g = got.events[i].toMap();
                const QVariantMap w = want.events[i].toMap();
                same = g.value("type") == w.value("type") && g.value("RL") == w.value("RL") &&
                       g.value("IL") == w.value("IL") &&
                       qFuzzyCompare(
                           ui.convertUnits(0, g.value("location").toDouble(), ui.displayUnits(), typedIn),
                           w.value("location").toDouble());
            }
            if (!same)
                out << "event list";
        }
        return out.join(' ');
    };
    const auto unitText = [](int unit) { return Dictionary().getString(unit); };
    // The widths as the measurement dialog shows them in a unit.
    const auto shownTexts = [&](int unit) {
        QStringList texts;
        for (double width : {ui.rlWidth(), ui.ilWidth(), ui.spectralCursorWidth()})
            texts << QString::number(ui.convertUnits(0, width, ui.displayUnits(), unit), 'f',
                                     ui.lengthPrecision());
        return texts;
    };
    // OK in the dialog with these texts, in the unit chosen there.
    const auto dialogOk = [&](QStringList const& texts, int unit) {
        const auto ns = [&](QString const& t) {
            return ui.convertUnits(0, t.toDouble(), unit, StringCodes::Unit_ns);
        };
        ui.setMeasurementCursorOptions(ns(texts[0]), ns(texts[1]), ns(texts[2]), unitText(unit));
    };
    // The controller holds the texts a dialog sent in a unit and sends them
    // back, as floats of internal ns, with that unit (as on a reconnect).
    const auto controllerSends = [&](QStringList const& texts, int unit) {
        // This factor comes from the slot's converter and includes the halving of a reflection,
        // which matches what the overload for the controller expects.
        const double f =
            ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::E_STRING(unit));
        ui.setMeasurementCursorOptions(
            ITYPE_MeasurementCursorOptions(float(texts[0].toDouble() / f), float(texts[1].toDouble() / f),
                                           float(texts[2].toDouble() / f), unitText(unit)));
    };
    // The texts of the widths first set, as typed in a unit.
    const double exact[3] = {ui.rlWidth(), ui.ilWidth(), ui.spectralCursorWidth()};
    const auto typedTexts = [&](int unit) {
        QStringList texts;
        for (double width : exact)
            texts << QString::number(ui.convertUnits(0, width, typedIn, unit), 'f', ui.lengthPrecision());
        return texts;
    };
    // The widths moved away, so that the texts that follow are typed anew.
    const auto moveWidths = [&] {
        ui.setRlWidth(ui.rlWidth() * 1.37);
        ui.setIlWidth(ui.ilWidth() * 0.71);
        ui.setSpectralCursorWidth(ui.spectralCursorWidth() * 1.13);
    };

    // The order mixes the units so that different changes follow each other, and ends on the typed
    // one. In the millimetre row the last two entries are equal, which covers a step to the same
    // unit.
    const QList<int> units{
        StringCodes::Unit_m,  StringCodes::Unit_ft, StringCodes::Unit_in, StringCodes::Unit_mm,
        StringCodes::Unit_ns, StringCodes::Unit_m,  StringCodes::Unit_ft, StringCodes::Unit_mm,
        StringCodes::Unit_in, StringCodes::Unit_ns, StringCodes::Unit_ft, StringCodes::Unit_m,
        StringCodes::Unit_in, StringCodes::Unit_m,  StringCodes::Unit_mm, typedIn};
    for (int i = 0; i < units.size(); ++i) {
        const int unit = units[i];
        // The index wraps, so the last round goes on to the first unit of the list.
        const int next = units[(i + 1) % units.size()];
        const QString in =
            QStringLiteral(" in ") + unitText(unit) + QStringLiteral(", then ") + unitText(next);
        // From the second round on this unit is already shown, because the round before ended by
        // sending its own next unit.
        ui.setDisplayUnits(unit);
        QCOMPARE(differs(), QString());
        // Both sets of texts are taken before anything is sent, since every call below may replace
        // the widths they are made from.
        const QStringList here = shownTexts(unit);
        const QStringList there = shownTexts(next);

        // The texts sent back as shown, and the controller sending back
        // what the dialog sent it while the other unit is shown.
        dialogOk(here, unit);
        QVERIFY2(differs().isEmpty(), qPrintable("dialog" + in));
        dialogOk(there, next);
        QVERIFY2(differs().isEmpty(), qPrintable("dialog" + in));
        controllerSends(here, unit);
        QVERIFY2(differs().isEmpty(), qPrintable("controller" + in));
        controllerSends(there, next);
        QVERIFY2(differs().isEmpty(), qPrintable("controller" + in));

        // The widths typed anew, and sent anew by the controller.
        moveWidths();
        // The widths were just moved, so matching results here prove that the texts alone bring
        // the counts back.
        dialogOk(typedTexts(unit), unit);
        QVERIFY2(differs().isEmpty(), qPrintable("typed" + in));
        moveWidths();
        controllerSends(typedTexts(next), next);
        QVERIFY2(differs().isEmpty(), qPrintable("controller anew" + in));
    }

    // A reopened file: the same results in the slot it comes to.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("units.ofdr"));
    // Zero means that the file was written. The folder and the file in it go away with dir at the
    // end of the test.
    QCOMPARE(ui.trace(0)->writeToFile(path), 0);
    ui.readOFDRFile(path, false);
    // Slot 0 is in use, so the file lands in slot 1. value() gives false for a missing entry
    // instead of failing on the index.
    QVERIFY(ui.traceHasData().value(1));
    QCOMPARE(differs(1), QString());
}

void tst_ZefuiUnits::defaultSecondaryColor_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("want");
    QTest::newRow("blue") << "blue"
                          << "#6a3d9a";
    // The same colour as "red" in another spelling: colourChangesAndCustomFlags() expects #17becf
    // for the name too, so the colour value decides and not the text.
    QTest::newRow("red by hex") << "#FF0000"
                                << "#17becf";
    QTest::newRow("darkgreen") << "darkgreen"
                               << "#e377c2";
    QTest::newRow("darkorange") << "darkorange"
                                << "#bcbd22";
    // The complement of black is white, which comes out as #999999: 153 of 255 in each channel, or
    // six tenths.
    QTest::newRow("black: scaled complement") << "black"
                                              << "#999999";
    // Gray is #808080, and 255 - 128 = 127 gives #7f in each channel, used without scaling.
    QTest::newRow("gray: dark complement kept") << "gray"
                                                << "#7f7f7f";
    QTest::newRow("magenta") << "magenta"
                             << "#00ff00";
    // A text that is no colour comes back unchanged.
    QTest::newRow("no colour") << "not a colour"
                               << "not a colour";
}

void tst_ZefuiUnits::defaultSecondaryColor()
{
    QFETCH(QString, primary);
    QFETCH(QString, want);
    ZEFUI ui;
    QCOMPARE(ui.defaultSecondaryColor(primary), want);
}

void tst_ZefuiUnits::dimmedColor_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("want");
    // Each channel is scaled to 65 percent: 255 * 0.65 = 165.75, rounded to 166, which is a6 in
    // hex. Channels at 0 stay at 0.
    QTest::newRow("blue") << "blue"
                          << "#0000a6";
    QTest::newRow("white") << "#ffffff"
                           << "#a6a6a6";
    // Two hex digits do not form a colour, so the text is returned as it came.
    QTest::newRow("no colour") << "#12"
                               << "#12";
}

void tst_ZefuiUnits::dimmedColor()
{
    QFETCH(QString, color);
    QFETCH(QString, want);
    ZEFUI ui;
    QCOMPARE(ui.dimmedColor(color), want);
}

// Follows slot 1 through a derived secondary colour, a custom one, and back to a derived one. The
// third argument of setSecondaryTraceColor() is the custom flag that decides whether a new primary
// colour may replace the secondary.
void tst_ZefuiUnits::colourChangesAndCustomFlags()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    ui.setTraceColor(1, "black");
    QCOMPARE(ui.traceColors()[1], QStringLiteral("black"));
    QCOMPARE(ui.secondaryTraceColors()[1], QStringLiteral("#999999"));
    // The primary signal comes first, and the secondary one follows because its default was
    // derived anew from black.
    QCOMPARE(recorder.names(),
             (QList<QByteArray>{"sig_traceColorsChanged", "sig_secondaryTraceColorsChanged"}));

    recorder.clear();
    ui.setTraceColor(1, "black");
    QCOMPARE(recorder.all().size(), 0);

    ui.setSecondaryTraceColor(1, "#123456", true);
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_secondaryTraceColorsChanged"});
    recorder.clear();
    ui.setSecondaryTraceColor(1, "#123456", true);
    QCOMPARE(recorder.all().size(), 0);

    // A custom secondary colour stays through primary changes.
    ui.setTraceColor(1, "blue");
    // No secondary signal this time: the custom colour did not change, so nobody has to read it
    // again.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_traceColorsChanged"});
    QCOMPARE(ui.secondaryTraceColors()[1], QStringLiteral("#123456"));
    ui.setTraceColors({"red", "red", "red", "red"});
    QCOMPARE(ui.secondaryTraceColors()[1], QStringLiteral("#123456"));
    // Slot 0 has no custom colour, so it takes the default for red while slot 1 keeps its own.
    QCOMPARE(ui.secondaryTraceColors()[0], QStringLiteral("#17becf"));
    // The lists stay as long as the longest primary list.
    QCOMPARE(ui.secondaryTraceColors().size(), 8);

    // Clearing the custom flag lets the default take over again.
    ui.setSecondaryTraceColor(1, "#123456", false);
    // Dropping the flag may send signals of its own; they are cleared so that the count below
    // belongs to the new primary colour.
    recorder.clear();
    ui.setTraceColor(1, "gray");
    QCOMPARE(ui.secondaryTraceColors()[1], QStringLiteral("#7f7f7f"));
    QCOMPARE(recorder.count("sig_secondaryTraceColorsChanged"), 1);

    // Longer primary lists extend the secondary list and its flags.
    ui.setTraceColors({"a", "b", "c", "d", "e", "f", "g", "h", "black"});
    QCOMPARE(ui.secondaryTraceColors().size(), 9);
    QCOMPARE(ui.secondaryTraceColors()[8], QStringLiteral("#999999"));
    QCOMPARE(ui.secondaryTraceColors()[0], QStringLiteral("a"));
}

// Runs with a core application and no GUI platform, so no display is needed. The moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ZefuiUnits)
#include "tst_zefuiunits.moc"
