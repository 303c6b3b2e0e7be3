// The acquisition, measurement and calibration dialogs in the real main
// window, in process against the fake controller: what each shows, what it
// sends and what it sets in the UI model. The acquisition and measurement
// dialogs are made in the window's own context, as any screen of the scene
// makes them.

#include "AppTestSupport.h"
#include "Dictionary.h"
#include "MainWindowScene.h"
#include "StringCodes.h"
#include "TraceOptions.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

#include <memory>
#include <vector>

using zeftest::commandsOf;
using zeftest::countOf;

namespace {

// 20 ns of round-trip delay shown one way in metres at group index 1.4682.
const double C_Metres_per_ns = 0.299792458 / 1.4682;

// Writing currentIndex from code moves the selection, but a Qt Quick combo box emits activated
// only for a choice made by the user. The helper therefore emits it itself, after the index is
// set, so that handlers reading currentIndex see the new row.
void choose(QObject* combo, int index)
{
    combo->setProperty("currentIndex", index);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
}

// Emitting clicked directly would reach the handler even of a hidden or disabled button, so both
// states are checked first. A failed check leaves this helper before the signal is emitted.
void click(QObject* button)
{
    QVERIFY(button->property("visible").toBool());
    QVERIFY(button->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
}

// Turns a list property from QML into plain doubles, so that it can be compared with a
// QList<double> in one step. A value that is not a list gives an empty result.
QList<double> numbers(const QVariant& list)
{
    QList<double> out;
    for (const QVariant& value : list.toList())
        out << value.toDouble();
    return out;
}

} // namespace

// Each test gets its window from init(), makes the dialogs it needs with createDialog(), links up
// through connectToFake() where it needs the controller, and then compares three places: the
// dialog's properties, the model, and the commands recorded by the fake controller. Some tests
// leave the link out on purpose, to show what works without it.
class tst_SettingsDialogs : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void focusRule_data();
    void focusRule();
    void closingWithoutSubmitKeepsRangesOfSlotType_data();
    void closingWithoutSubmitKeepsRangesOfSlotType();
    void acquisitionSubmit_data();
    void acquisitionSubmit();
    void controllerSettingsReachModel();

    void unitChangeConvertsWidths_data();
    void unitChangeConvertsWidths();
    void measurementCancelRestores_data();
    void measurementCancelRestores();
    void measurementSubmit_data();
    void measurementSubmit();
    void measurementWidthsArePositive_data();
    void measurementWidthsArePositive();
    void unitTextKeepsLayout();

    void captureModeHint_data();
    void captureModeHint();
    void calibrationButtons_data();
    void calibrationButtons();
    void confirmations_data();
    void confirmations();
    void restoresWithoutConfirmation_data();
    void restoresWithoutConfirmation();
    void busyRightAfterPolarizationOk();
    void controllerRequestOpensCalibration();
    void everyInstanceSendsOnce();

private:
    // Objects are looked up by name on every call, so no helper holds a pointer into a window that
    // an earlier test has used.
    QObject* find(const char* name) const { return zeftest::sceneObject(m_window, name); }
    QObject* model() const { return find("zefId"); }
    QObject* replica() const { return find("zefIntfId"); }
    void connectToFake();
    QWindow* createDialog(const char* file);
    // Pass activate when the test goes on to send keys or needs a field with active focus. Tests
    // that go through signals and properties alone leave it out.
    QWindow* showDialog(QWindow* dialog, bool activate = false);
    void makeSlotTransmission();
    void syncWithController();
    QStringList calibrationCommands() const;
    // value() returns a default TraceOptions when the slot is not in the vector yet, so polling
    // with this before the data arrives compares defaults instead of reading out of bounds.
    TraceOptions slotOptions(int slot) const
    {
        return model()->property("traceOptions").value<QVector<TraceOptions>>().value(slot);
    }
    QString text(int code) const { return m_dictionary.getString(code); }

    Dictionary m_dictionary;
    // Owns what createDialog() returns; the tests get bare pointers that are valid until
    // cleanup().
    std::vector<std::unique_ptr<QObject>> m_dialogs;
};

void tst_SettingsDialogs::initTestCase()
{
    setUpSuite();
}

void tst_SettingsDialogs::init()
{
    QVERIFY(startTest());
    QVERIFY(loadWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_SettingsDialogs::cleanup()
{
    // The dialogs were created in the window's QML context and have the window as transient
    // parent, so they are destroyed before endTest() ends the test.
    m_dialogs.clear();
    endTest();
}

void tst_SettingsDialogs::connectToFake()
{
    // Returns once the link is up and the three measurement ranges are in the window. Waiting for
    // serverConnected alone would not do, because the tests choose ranges by index 0 to 2. These
    // checks leave this helper, not the calling test.
    QVERIFY(zeftest::connectMainWindow(m_window, *m_controller, true, true));
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QTRY_COMPARE(m_window->property("acquisitionRangeList").toList().size(), 3);
}

QWindow* tst_SettingsDialogs::createDialog(const char* file)
{
    // The component is loaded synchronously from the program's resources, so the object can be
    // created on the next line. The file's root must be a window, since the result is cast to
    // QWindow and used without another check.
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/") + QLatin1String(file)));
    QObject* object = component.create(qmlContext(m_window));
    // A dialog that cannot be created ends the whole run with the QML errors. The tests use the
    // returned pointer straight away and have no path for a null one.
    if (!object)
        qFatal("%s: %s", file, qPrintable(component.errorString()));
    m_dialogs.emplace_back(object);
    auto* dialog = qobject_cast<QWindow*>(object);
    dialog->setTransientParent(m_window);
    return dialog;
}

QWindow* tst_SettingsDialogs::showDialog(QWindow* dialog, bool activate)
{
    dialog->show();
    if (activate) {
        dialog->requestActivate();
        // A dialog that does not become active gives a warning here and not a failure, so this
        // line in the log explains a key or focus check that fails later in the same test.
        if (!QTest::qWaitForWindowActive(dialog))
            qWarning("dialog not active");
    }
    return dialog;
}

// A measurement of the transmission type in slot 0, as the controller
// sends one after the type was changed.
void tst_SettingsDialogs::makeSlotTransmission()
{
    const zeftest::SyntheticFrame frame =
        zeftest::smallFrame(QStringLiteral("01/02/2024 03:04:05.678"), 2048, 200, 1);
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                         frame.ofdrData);
    // The model takes the type from the frame's settings: first the wait for type 1 in slot 0,
    // then for the model to be ready again, so that the caller starts from a settled state.
    QTRY_COMPARE(slotOptions(0).acquisitionType, 1);
    QTRY_VERIFY(model()->property("systemReady").toBool());
}

// Commands arrive in order: once a later one has arrived, nothing sent
// before it is still on the way.
void tst_SettingsDialogs::syncWithController()
{
    // The count is taken relative to what has arrived so far, so this can be called several times
    // in one test and also after clearCommands(). slot_stopMeasuring serves as the marker because
    // no test here checks for that command itself.
    const int before = countOf(*m_controller, QStringLiteral("slot_stopMeasuring"));
    QVERIFY(QMetaObject::invokeMethod(replica(), "slot_stopMeasuring"));
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_stopMeasuring")), before + 1);
}

QStringList tst_SettingsDialogs::calibrationCommands() const
{
    // Keeps the order of arrival and any repeats, so comparing the result with a list of one text
    // also proves that no second calibration command was sent. The marker of syncWithController()
    // is not among these methods and does not show up here.
    static const QStringList methods = {QStringLiteral("slot_calibrate"),
                                        QStringLiteral("slot_calibrateSPDc"),
                                        QStringLiteral("slot_restoreFactorySPDc")};
    QStringList sent;
    for (const FakeCommand& command : m_controller->commands())
        if (methods.contains(command.method))
            sent << command.text();
    return sent;
}

void tst_SettingsDialogs::focusRule_data()
{
    // The lengths come from 0.299792458 / 1.4682 = 0.20419 m per ns. 20 ns are 4.0838 m in
    // transmission, where light passes once, and half of that, 2.0419 m, in reflection. The
    // maximum is the chosen entry of the range list: 20, 40 or 100 for reflection, 40, 80 or 200
    // for transmission.
    QTest::addColumn<int>("slotType");
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<int>("chosenRange");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<double>("max");

    // The controller is in the 40 m mode, the second of three, and reports
    // 20 ns: 2.0419 m one way. -1: the range is left as opened.
    QTest::newRow("reflection as reported") << 0 << 0 << -1 << "2.0419" << 40.0;
    // The same 20 ns, no longer halved: the focus goes from 2.0419 to 4.0838 and the 40 m mode
    // becomes 80.
    QTest::newRow("to transmission doubles") << 0 << 1 << -1 << "4.0838" << 80.0;
    // The reverse: the slot holds transmission data, so the dialog opens with 4.0838 and the
    // choice of reflection halves it.
    QTest::newRow("to reflection halves") << 1 << 0 << -1 << "2.0419" << 40.0;
    QTest::newRow("transmission as reported") << 1 << 1 << -1 << "4.0838" << 80.0;
    // Choosing a range drops the reported focus and proposes two thirds of the range: 20 * 2 / 3 =
    // 13.3333.
    QTest::newRow("new range, two thirds") << 0 << 0 << 0 << "13.3333" << 20.0;
    // Both are changed, type first. Index 2 is then 200 m in the transmission list, and 200 * 2 /
    // 3 = 133.3333 replaces the converted 4.0838.
    QTest::newRow("new range beats the type") << 0 << 1 << 2 << "133.3333" << 200.0;
}

void tst_SettingsDialogs::focusRule()
{
    QFETCH(int, slotType);
    QFETCH(int, chosenType);
    QFETCH(int, chosenRange);
    QFETCH(QString, focus);
    QFETCH(double, max);

    QWindow* dialog = createDialog("AcquisitionSettings.qml");
    connectToFake();
    // A nominal delay of 400 ns is the 40 m mode, ten ns for each metre. It must have reached the
    // replica before the dialog is shown, because opening is what selects the mode in the range
    // list.
    m_controller->instrument()->setNominalDelay_ns(400);
    QTRY_COMPARE(replica()->property("nominalDelay_ns").toInt(), 400);
    // Has to happen before the dialog opens, since the dialog takes its type from the slot at that
    // moment.
    if (slotType == 1)
        makeSlotTransmission();
    showDialog(dialog);
    QObject* typeCombo = zeftest::sceneObject(dialog, "acquisitionTypeCombo");
    QObject* rangeCombo = zeftest::sceneObject(dialog, "acquisitionRangeCombo");
    // The field works with four decimals. The 5 ns minimum is 1.02095 m, shown as 1.021 for
    // transmission, and half of it, 0.51048, is shown as 0.5105 for reflection.
    QObject* field = zeftest::sceneObject(dialog, "acquisitionFocusField");
    // Opening shows the slot's type and the controller's mode.
    QCOMPARE(typeCombo->property("currentIndex").toInt(), slotType);
    QCOMPARE(rangeCombo->property("currentIndex").toInt(), 1);
    // The minimum is the laser monitor's delay less 25 ns (5 ns), shown
    // in metres by the slot's type.
    QCOMPARE(field->property("min").toDouble(), slotType == 0 ? 0.5105 : 1.021);

    // When the type stays, nothing is chosen at all, so those rows check the values exactly as the
    // dialog opened with them.
    if (chosenType != slotType)
        choose(typeCombo, chosenType);
    // A type change selects the controller's mode again in the new list.
    QCOMPARE(rangeCombo->property("currentIndex").toInt(), 1);
    // Chosen after the type, because the index refers to the list that belongs to the new type.
    if (chosenRange >= 0)
        choose(rangeCombo, chosenRange);
    QCOMPARE(field->property("text").toString(), focus);
    QCOMPARE(field->property("max").toDouble(), max);
}

void tst_SettingsDialogs::closingWithoutSubmitKeepsRangesOfSlotType_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void tst_SettingsDialogs::closingWithoutSubmitKeepsRangesOfSlotType()
{
    QFETCH(bool, escape);
    QWindow* dialog = createDialog("AcquisitionSettings.qml");
    connectToFake();
    // Only the Escape row sends a key and needs the dialog active; the Cancel row works through
    // the button's signal.
    showDialog(dialog, escape);
    // The choice changes the main window's own range list at once, before any submit: 20, 40, 100
    // become 40, 80, 200. That is why closing has to put the list back.
    choose(zeftest::sceneObject(dialog, "acquisitionTypeCombo"), 1);
    QCOMPARE(numbers(m_window->property("acquisitionRangeList")), (QList<double>{40, 80, 200}));

    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(zeftest::sceneObject(dialog, "acquisitionCancelButton"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(numbers(m_window->property("acquisitionRangeList")), (QList<double>{20, 40, 100}));
    // A count of zero proves something only after the marker has arrived; without it, a command
    // still on its way would go unnoticed.
    syncWithController();
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_setAcquisitionSettings")), 0);
}

void tst_SettingsDialogs::acquisitionSubmit_data()
{
    // sent_m is in metres of transmission, while the command carries ns. 5 m are 5 / 0.20419 =
    // 24.487 ns; 500 is cut to the 40 m limit and goes out as 195.896 ns.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("sent_m");
    QTest::newRow("within the range") << "5" << 5.0;
    // Enter submits before the field finishes editing: still held to the
    // transmission range of the 20 m mode.
    QTest::newRow("beyond the range") << "500" << 40.0;
}

void tst_SettingsDialogs::acquisitionSubmit()
{
    QFETCH(QString, typed);
    QFETCH(double, sent_m);
    QWindow* dialog = createDialog("AcquisitionSettings.qml");
    connectToFake();
    // Installed before the first cycle so that its log line is captured too.
    zeftest::LogCapture capture;
    QObject* zef = model();
    // Plays one measurement cycle: the timer starts, the system goes busy and then ready. Writing
    // false first matters, because setting true on a property that is already true would be no
    // change and would not end the cycle.
    auto cycle = [zef] {
        QVERIFY(QMetaObject::invokeMethod(zef, "startMeasurementTimer"));
        zef->setProperty("systemReady", false);
        zef->setProperty("systemReady", true);
    };
    auto averageLines = [&capture] {
        return zeftest::infoLinesStartingWith(capture.lines(), QStringLiteral("Average measurement time:"));
    };
    // One cycle is counted before the submit. Without it, the later check for "over 1
    // measurements" would hold even if submitting did not reset the statistics.
    cycle();
    QTRY_COMPARE(averageLines().size(), 1);

    showDialog(dialog, true);
    choose(zeftest::sceneObject(dialog, "acquisitionTypeCombo"), 1);
    QObject* field = zeftest::sceneObject(dialog, "acquisitionFocusField");
    // Return must arrive at the focus field itself, since the row beyond the range is about a key
    // pressed while that field is still being edited.
    QVERIFY(QMetaObject::invokeMethod(field, "forceActiveFocus"));
    field->setProperty("text", typed);
    QTest::keyClick(dialog, Qt::Key_Return);
    // Checked without waiting: the key is delivered synchronously, and the dialog has to be hidden
    // by the time keyClick() returns.
    QVERIFY(!dialog->isVisible());

    // Type and mode from the lists; metres of transmission are one way.
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_setAcquisitionSettings")), 1);
    const FakeCommand sent = commandsOf(*m_controller, QStringLiteral("slot_setAcquisitionSettings")).first();
    // 1 is transmission, the index chosen in the type list.
    QCOMPARE(sent.arguments.value(0).toInt(), 1);
    // The mode goes out as its nominal delay: the list shows 40 m for transmission, but the mode
    // is still the 20 m one, so 200 ns.
    QCOMPARE(sent.arguments.value(1).toInt(), 200);
    QVERIFY2(qAbs(sent.arguments.value(2).toDouble() - sent_m / C_Metres_per_ns) < 1e-3,
             qPrintable(sent.text()));
    // Until a measurement of the new type arrives the list stays the slot's.
    QCOMPARE(numbers(m_window->property("acquisitionRangeList")), (QList<double>{20, 40, 100}));

    // The cycle statistics start again.
    cycle();
    // Two lines in all, one for each cycle. The last one must count a single measurement; if the
    // statistics had been carried over, it would count two.
    QTRY_COMPARE(averageLines().size(), 2);
    QVERIFY2(averageLines().last().endsWith(QLatin1String("over 1 measurements")),
             qPrintable(averageLines().last()));
}

void tst_SettingsDialogs::controllerSettingsReachModel()
{
    // Both dialogs exist before the link comes up, as in the drawer.
    createDialog("AcquisitionSettings.qml");
    // Neither dialog is shown in this test: the settings must reach the model through dialogs that
    // merely exist.
    createDialog("MeasurementSettings.qml");
    connectToFake();
    FakeZEFInterface* instrument = m_controller->instrument();

    // The width is a float on the controller's side and a double in the model. 0.2f widened to
    // double is not 0.2, so the expected value is written as double(0.2f).
    instrument->setGaussianFilter(ITYPE_GaussianFilter(true, 0.2f));
    QTRY_VERIFY(slotOptions(0).applyGaussianFilter);
    QCOMPARE(slotOptions(0).gaussianFilterWidth_ns, double(0.2f));

    // The four values travel in one object, so waiting for the second is enough and the others can
    // be compared directly.
    instrument->setEventOptions(ITYPE_EventOptions(1.0f, 150.0f, 3.0f, -1.0f));
    QTRY_COMPARE(slotOptions(0).maxEventLocation_ns, 150.0);
    QCOMPARE(slotOptions(0).minEventLocation_ns, 1.0);
    QCOMPARE(slotOptions(0).rlThreshold_db, 3.0);
    QCOMPARE(slotOptions(0).ilThreshold_db, -1.0);

    // Cursor widths in internal ns, shown one way in the pushed unit.
    instrument->setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(0.4f, 2.0f, 1.0f, "mm"));
    // The unit arrives as the text "mm" and is held in the model as a string code.
    QTRY_COMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_mm));
    // 0.20419 m per ns, halved for one way and taken in mm, gives 102.095 mm for each ns. A width
    // of 0.4 ns is therefore shown as 40.838 mm, 2 ns as 204.19 mm.
    const double mm_per_ns = C_Metres_per_ns / 2 * 1000;
    QTRY_VERIFY(qAbs(model()->property("rlWidth").toDouble() - double(0.4f) * mm_per_ns) < 1e-6);
    QVERIFY(qAbs(model()->property("ilWidth").toDouble() - 2.0 * mm_per_ns) < 1e-6);
    QVERIFY(qAbs(model()->property("spectralCursorWidth").toDouble() - 1.0 * mm_per_ns) < 1e-6);
    // The ranges follow the unit.
    QCOMPARE(numbers(m_window->property("acquisitionRangeList")), (QList<double>{20000, 40000, 100000}));
}

void tst_SettingsDialogs::unitChangeConvertsWidths_data()
{
    // index is the row in the units list, where 0 is metres, the unit the dialog starts with.
    // factor is what a width in metres is multiplied by; for ns it is 1 / 0.20419 = 4.8974.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("factor");
    QTest::newRow("ft") << 1 << int(StringCodes::Unit_ft) << 3.28084;
    QTest::newRow("in") << 2 << int(StringCodes::Unit_in) << 39.37008;
    QTest::newRow("mm") << 3 << int(StringCodes::Unit_mm) << 1000.0;
    // One-way metres to one-way ns.
    QTest::newRow("ns") << 4 << int(StringCodes::Unit_ns) << 1.0 / C_Metres_per_ns;
}

void tst_SettingsDialogs::unitChangeConvertsWidths()
{
    QFETCH(int, index);
    QFETCH(int, unit);
    QFETCH(double, factor);
    // No controller is connected here: the widths come from the model's starting values, 0.05 m
    // for the first field.
    QWindow* dialog = showDialog(createDialog("MeasurementSettings.qml"));
    QObject* combo = zeftest::sceneObject(dialog, "measurementUnitsCombo");
    QCOMPARE(combo->property("currentText").toString(), text(StringCodes::Unit_m));
    QCOMPARE(zeftest::sceneObject(dialog, "measurementRlWidthField")->property("text").toString(),
             QStringLiteral("0.050000"));

    choose(combo, index);
    // newUnits holds the choice until it is confirmed; displayUnits in the model must still be
    // metres at the end of this test.
    QCOMPARE(dialog->property("newUnits").toInt(), unit);
    const struct {
        const char* field;
        const char* width;
    } widths[] = {{"measurementRlWidthField", "rlWidth"},
                  {"measurementIlWidthField", "ilWidth"},
                  {"measurementSpectralWidthField", "spectralCursorWidth"}};
    // The expected text is computed from the model, which the choice leaves alone, and written
    // with six decimals. In feet the first width is 0.05 * 3.28084 = 0.164042.
    for (const auto& w : widths)
        QCOMPARE(zeftest::sceneObject(dialog, w.field)->property("text").toString(),
                 QString::number(model()->property(w.width).toDouble() * factor, 'f', 6));
    // Nothing applies before OK.
    QCOMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_m));
}

void tst_SettingsDialogs::measurementCancelRestores_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void tst_SettingsDialogs::measurementCancelRestores()
{
    QFETCH(bool, escape);
    QWindow* dialog = showDialog(createDialog("MeasurementSettings.qml"), escape);
    QObject* combo = zeftest::sceneObject(dialog, "measurementUnitsCombo");
    QObject* rlField = zeftest::sceneObject(dialog, "measurementRlWidthField");
    // Two changes are made so that both have to be undone: the unit, which turns 0.05 m into
    // 50.000000 mm, and then a width typed over the converted one.
    choose(combo, 3);
    QCOMPARE(rlField->property("text").toString(), QStringLiteral("50.000000"));
    rlField->setProperty("text", QStringLiteral("70"));

    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(zeftest::sceneObject(dialog, "measurementCancelButton"));
    QTRY_VERIFY(!dialog->isVisible());
    // The hidden dialog is read on purpose. Combo, pending unit and field text must be back at the
    // model's values, so that no discarded input is left in the dialog.
    QCOMPARE(combo->property("currentText").toString(), text(StringCodes::Unit_m));
    QCOMPARE(dialog->property("newUnits").toInt(), int(StringCodes::Unit_m));
    QCOMPARE(rlField->property("text").toString(), QStringLiteral("0.050000"));
    QCOMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_m));
    QCOMPARE(model()->property("rlWidth").toDouble(), 0.05);
}

void tst_SettingsDialogs::measurementSubmit_data()
{
    // Without a connection OK still applies the widths to the model; the one difference is that no
    // command goes out.
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("returnFromCombo");
    QTest::newRow("connected") << true << false;
    QTest::newRow("not connected") << false << false;
    QTest::newRow("Return from the units combo") << true << true;
}

void tst_SettingsDialogs::measurementSubmit()
{
    QFETCH(bool, connected);
    QFETCH(bool, returnFromCombo);
    QWindow* dialog = createDialog("MeasurementSettings.qml");
    if (connected)
        connectToFake();
    showDialog(dialog, returnFromCombo);
    QObject* combo = zeftest::sceneObject(dialog, "measurementUnitsCombo");
    // Remembered before the choice, to show at the end that the combo kept the new unit after OK.
    const QString unitText = combo->property("currentText").toString();
    // The unit comes first and the widths after it: choosing a unit rewrites the fields with
    // converted values and would overwrite anything entered before.
    choose(combo, 3);
    zeftest::sceneObject(dialog, "measurementRlWidthField")->setProperty("text", QStringLiteral("30"));
    zeftest::sceneObject(dialog, "measurementIlWidthField")->setProperty("text", QStringLiteral("100.5"));
    zeftest::sceneObject(dialog, "measurementSpectralWidthField")->setProperty("text", QStringLiteral("400"));
    if (returnFromCombo) {
        // With the focus on the combo, Return could be taken by the combo itself. This row checks
        // that it still confirms the whole dialog.
        QVERIFY(QMetaObject::invokeMethod(combo, "forceActiveFocus"));
        QTest::keyClick(dialog, Qt::Key_Return);
    } else {
        click(zeftest::sceneObject(dialog, "measurementOkButton"));
    }
    QVERIFY(!dialog->isVisible());

    // The model took the widths in ns and shows them in the new unit.
    QCOMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_mm));
    // The widths go from mm to ns and back, so they are compared with a small tolerance and not
    // for equality.
    QVERIFY(qAbs(model()->property("rlWidth").toDouble() - 30.0) < 1e-9);
    QVERIFY(qAbs(model()->property("ilWidth").toDouble() - 100.5) < 1e-9);
    QVERIFY(qAbs(model()->property("spectralCursorWidth").toDouble() - 400.0) < 1e-9);
    // After OK the new unit is also the dialog's current one, the unit a later conversion starts
    // from.
    QCOMPARE(dialog->property("currentUnits").toInt(), int(StringCodes::Unit_mm));
    QVERIFY(unitText != combo->property("currentText").toString());

    if (!connected) {
        // The whole list of recorded commands has to be empty here, not just the one for the
        // measurement options.
        QCOMPARE(m_controller->commands().size(), 0);
        return;
    }
    // The controller stores the texts as typed, in the new unit.
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_updateMeasurementOptions")), 1);
    QCOMPARE(commandsOf(*m_controller, QStringLiteral("slot_updateMeasurementOptions")).first().text(),
             QStringLiteral("slot_updateMeasurementOptions(30, 100.5, 400, mm)"));
}

void tst_SettingsDialogs::measurementWidthsArePositive_data()
{
    // field is the edited input, text what is entered, and shown what the field holds afterwards.
    // The two texts differ where the validator drops keys: "-5" typed leaves "5", which is
    // accepted, while "-5" written whole stays and is refused.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed"); // key by key, else written whole past the validator
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("accepted");

    // Every field gets three basic rows and one of them the full set. Among those, "1e3" and " 5"
    // are refused although common number parsers accept them, so the rule concerns the form of the
    // text and not just its value.
    for (const char* field :
         {"measurementRlWidthField", "measurementIlWidthField", "measurementSpectralWidthField"}) {
        // Skipping the 11 letters of "measurement" gives row names such as "RlWidthField: zero
        // typed". The lambda returns a pointer because a plain auto return type would drop the
        // reference and try to copy the row, which QTestData does not allow.
        const auto row = [field](const char* what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(field + 11), what)));
        };
        *row("zero typed") << field << "0" << true << "0" << false;
        *row("negative written") << field << "-5" << false << "-5" << false;
        *row("decimal typed") << field << "2.5" << true << "2.5" << true;
        // The three fields share one rule: the other forms on one of them.
        if (qstrcmp(field, "measurementRlWidthField") != 0)
            continue;
        *row("empty") << field << "" << false << "" << false;
        *row("zero with decimals typed") << field << "0.000" << true << "0.000" << false;
        *row("sign cannot be typed") << field << "-5" << true << "5" << true;
        *row("letters cannot be typed") << field << "abc" << true << "" << false;
        *row("letters written") << field << "12abc" << false << "12abc" << false;
        *row("exponent written") << field << "1e3" << false << "1e3" << false;
        *row("blank written") << field << " 5" << false << " 5" << false;
        *row("small typed") << field << "0.001" << true << "0.001" << true;
    }
}

// Only positive numbers reach the controller; OK and the keys do nothing
// while a width holds none. What is sent stays the text in the new unit.
void tst_SettingsDialogs::measurementWidthsArePositive()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, shown);
    QFETCH(bool, accepted);
    QWindow* dialog = createDialog("MeasurementSettings.qml");
    connectToFake();
    showDialog(dialog, true);
    // Choosing mm leaves a change pending, so a refused Return can be told from an accepted one by
    // the model's unit: still metres, or mm.
    choose(zeftest::sceneObject(dialog, "measurementUnitsCombo"), 3);
    QObject* ok = zeftest::sceneObject(dialog, "measurementOkButton");
    // All three widths are valid at this point, so a disabled button later is due to the edited
    // field alone.
    QVERIFY(ok->property("enabled").toBool());

    QObject* edited = zeftest::sceneObject(dialog, qPrintable(field));
    if (typed) {
        // The field is emptied before typing, as the keys would otherwise be added to the
        // converted width. The keys are sent to the window and land in the item with active focus,
        // hence the wait.
        edited->setProperty("text", QString());
        QVERIFY(QMetaObject::invokeMethod(edited, "forceActiveFocus"));
        QTRY_VERIFY(edited->property("activeFocus").toBool());
        for (const QChar c : text)
            QTest::keyClick(dialog, c.toLatin1());
    } else {
        edited->setProperty("text", text);
    }
    QCOMPARE(edited->property("text").toString(), shown);
    QCOMPARE(ok->property("enabled").toBool(), accepted);

    // Read before Return, so that a refused submit can be shown to have left the model's width
    // alone.
    const double rlWidth = model()->property("rlWidth").toDouble();
    // The texts are gathered before the dialog closes, in the order of the command's first three
    // arguments, because the sent values are compared with what the fields held at the moment of
    // submitting.
    QStringList texts;
    for (const char* name :
         {"measurementRlWidthField", "measurementIlWidthField", "measurementSpectralWidthField"})
        texts << zeftest::sceneObject(dialog, name)->property("text").toString();
    // Return is used instead of the button for refused widths too: a disabled button does not by
    // itself stop the key from submitting.
    QTest::keyClick(dialog, Qt::Key_Return);
    // For the refused rows this makes the zero count below conclusive, and for the accepted ones
    // it would reveal a second command.
    syncWithController();
    if (!accepted) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(countOf(*m_controller, QStringLiteral("slot_updateMeasurementOptions")), 0);
        QCOMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_m));
        QCOMPARE(model()->property("rlWidth").toDouble(), rlWidth);
        return;
    }
    QTRY_VERIFY(!dialog->isVisible());
    const QList<FakeCommand> sent =
        commandsOf(*m_controller, QStringLiteral("slot_updateMeasurementOptions"));
    QCOMPARE(sent.size(), 1);
    const QVariantList arguments = sent.first().arguments;
    // Compared as numbers, since only the edited field was entered by hand; the other two hold
    // converted texts with six decimals.
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(arguments.value(i).toFloat(), texts.at(i).toFloat());
    QCOMPARE(arguments.value(3).toString(), QStringLiteral("mm"));
    QCOMPARE(model()->property("displayUnits").toInt(), int(StringCodes::Unit_mm));
}

// The unit's text differs in length between units; the dialogs keep their
// width and their fields keep their place.
void tst_SettingsDialogs::unitTextKeepsLayout()
{
    // Positions are taken in scene coordinates, inside the window, so they do not depend on where
    // the window system puts the dialog on the screen.
    const auto placeOf = [](QWindow* dialog, const char* name) {
        auto* item = qobject_cast<QQuickItem*>(zeftest::sceneObject(dialog, name));
        return item ? item->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    };

    QWindow* measurement = showDialog(createDialog("MeasurementSettings.qml"));
    QObject* combo = zeftest::sceneObject(measurement, "measurementUnitsCombo");
    // Width and position in metres are the reference for the other units.
    const int width = measurement->width();
    const QPointF field = placeOf(measurement, "measurementSpectralWidthField");
    // Goes through the four other units and then back to metres, so a shift that builds up over
    // several changes would show as well.
    for (int index : {1, 2, 3, 4, 0}) {
        choose(combo, index);
        QVERIFY(QTest::qWaitForWindowExposed(measurement));
        QCOMPARE(measurement->width(), width);
        QCOMPARE(placeOf(measurement, "measurementSpectralWidthField"), field);
        // The fields and the combo start at the same left edge, whatever the length of the unit
        // text.
        QCOMPARE(placeOf(measurement, "measurementRlWidthField").x(),
                 placeOf(measurement, "measurementUnitsCombo").x());
    }
    measurement->close();

    QWindow* acquisition = createDialog("AcquisitionSettings.qml");
    int acquisitionWidth = -1;
    QPointF focus;
    // This dialog has no unit list of its own, so the unit is set in the model, and the dialog is
    // closed and shown again for each one.
    for (const char* unit : {"m", "mm", "ft", "in", "ns"}) {
        QVERIFY(QMetaObject::invokeMethod(model(), "setMeasurementCursorOptions", Q_ARG(double, 1.0),
                                          Q_ARG(double, 1.0), Q_ARG(double, 1.0), Q_ARG(QString, unit)));
        showDialog(acquisition);
        QVERIFY(QTest::qWaitForWindowExposed(acquisition));
        // -1 means nothing has been measured yet: the first pass, in metres, sets the reference
        // that the other four units are compared with.
        if (acquisitionWidth < 0) {
            acquisitionWidth = acquisition->width();
            focus = placeOf(acquisition, "acquisitionFocusField");
        }
        QCOMPARE(acquisition->width(), acquisitionWidth);
        QCOMPARE(placeOf(acquisition, "acquisitionFocusField"), focus);
        acquisition->close();
    }
}

void tst_SettingsDialogs::captureModeHint_data()
{
    // The mode in metres is the nominal delay divided by ten: 500 ns is the 50 m mode, which does
    // not match a capture mode of 20, so the hint appears and the button is off. 200 ns is 20 m
    // and matches. With zero or a negative capture mode there is no mode to ask for, so the hint
    // stays away, but calibration is off too.
    QTest::addColumn<float>("captureMode_m");
    QTest::addColumn<int>("nominalDelay_ns");
    QTest::addColumn<bool>("hintShown");
    QTest::addColumn<bool>("calibrateEnabled");
    QTest::newRow("other mode") << 20.0f << 500 << true << false;
    QTest::newRow("capture mode") << 20.0f << 200 << false << true;
    QTest::newRow("none named") << 0.0f << 200 << false << false;
    QTest::newRow("none named, negative") << -1.0f << 500 << false << false;
}

void tst_SettingsDialogs::captureModeHint()
{
    QFETCH(float, captureMode_m);
    QFETCH(int, nominalDelay_ns);
    QFETCH(bool, hintShown);
    QFETCH(bool, calibrateEnabled);
    connectToFake();
    m_controller->instrument()->setSpDcCaptureMode_m(captureMode_m);
    m_controller->instrument()->setNominalDelay_ns(nominalDelay_ns);
    QObject* dialog = find("calibrationSettingsWindowId");
    // Both values are waited for, as they are separate properties and the results below depend on
    // the two together.
    QTRY_COMPARE(dialog->property("lengthMode_m").toString(), QString::number(nominalDelay_ns / 10));
    QTRY_COMPARE(replica()->property("spDcCaptureMode_m").toFloat(), captureMode_m);

    // The dialog follows the replica's values as their notifications reach it.
    QObject* hint = zeftest::sceneObject(dialog, "calibrationSpDcModeHint");
    // The hint's text is filled in even in the rows where it stays hidden, so text and visibility
    // are checked separately.
    QTRY_COMPARE(hint->property("text").toString(),
                 text(StringCodes::PolarizationCalRequiresMode).arg(QString::number(captureMode_m)));
    QTRY_COMPARE(hint->property("visible").toBool(), hintShown);
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationSpDcCalibrateButton")->property("enabled").toBool(),
             calibrateEnabled);
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationModeLength")->property("text").toString(),
             QLatin1Char(' ') + QString::number(nominalDelay_ns / 10) + text(StringCodes::Unit_m));
}

void tst_SettingsDialogs::calibrationButtons_data()
{
    // Three rules are spread over the rows. Calibrating the range needs a polarization record,
    // from the user or the factory. Its restore button is shown only when the mode is marked as
    // calibrated. The polarization restore button is shown only for a user record, since there is
    // nothing to go back from otherwise.
    QTest::addColumn<bool>("userRecord");
    QTest::addColumn<QString>("factoryDate");
    QTest::addColumn<QVariant>("modeCalibrated");
    QTest::addColumn<bool>("calibrateEnabled");
    QTest::addColumn<bool>("restoreShown");
    QTest::addColumn<bool>("polarizationRestoreShown");

    QTest::newRow("no polarization record") << false << "" << QVariant(true) << false << true << false;
    QTest::newRow("factory record only") << false << "01/01/2024" << QVariant(true) << true << true << false;
    QTest::newRow("user record only") << true << "" << QVariant(true) << true << true << true;
    QTest::newRow("mode not calibrated") << true << "01/01/2024" << QVariant(false) << true << false << true;
    QTest::newRow("mode without entry") << true << "01/01/2024" << QVariant() << true << false << true;
}

void tst_SettingsDialogs::calibrationButtons()
{
    QFETCH(bool, userRecord);
    QFETCH(QString, factoryDate);
    QFETCH(QVariant, modeCalibrated);
    QFETCH(bool, calibrateEnabled);
    QFETCH(bool, restoreShown);
    QFETCH(bool, polarizationRestoreShown);
    connectToFake();
    FakeZEFInterface* instrument = m_controller->instrument();
    // Starts from the map the controller already has and replaces the entry for the 20 m mode
    // alone. An invalid QVariant in the row means that the key is left out, which must count as
    // not calibrated.
    QVariantMap calibrated = instrument->isCalibrated();
    calibrated.remove(QStringLiteral("20"));
    if (modeCalibrated.isValid())
        calibrated.insert(QStringLiteral("20"), modeCalibrated);
    instrument->setIsCalibrated(calibrated);
    instrument->setIsSPDcCalibrated(userRecord);
    instrument->setFactorySPDcCalibrationDate(factoryDate);
    // Written last: once it is shown, the values above have arrived.
    instrument->setCurrentSPDcCalibrationDate(QTest::currentDataTag());

    QObject* dialog = find("calibrationSettingsWindowId");
    // The row's name stands in for the date: it differs from row to row, so the wait cannot be
    // satisfied by a value that was there before.
    QTRY_COMPARE(zeftest::sceneObject(dialog, "calibrationSpDcCurrentDate")->property("text").toString(),
                 QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationSpDcFactoryDate")->property("text").toString(),
             factoryDate);
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationModeCurrentDate")->property("text").toString(),
             QStringLiteral("02/01/2024"));
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationModeFactoryDate")->property("text").toString(),
             QStringLiteral("01/01/2024"));

    QObject* calibrate = zeftest::sceneObject(dialog, "calibrationModeCalibrateButton");
    QObject* restore = zeftest::sceneObject(dialog, "calibrationModeRestoreButton");
    QCOMPARE(calibrate->property("enabled").toBool(), calibrateEnabled);
    QCOMPARE(restore->property("visible").toBool(), restoreShown);
    // The restore button follows the same enabling rule as the calibrate button, even while it is
    // hidden.
    QCOMPARE(restore->property("enabled").toBool(), calibrateEnabled);
    QCOMPARE(zeftest::sceneObject(dialog, "calibrationSpDcRestoreButton")->property("visible").toBool(),
             polarizationRestoreShown);
}

void tst_SettingsDialogs::confirmations_data()
{
    // question is the code of the text the confirmation has to show. An empty command means that
    // nothing may be sent.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("question");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("command");

    QTest::newRow("polarization, OK")
        << "calibrationSpDcCalibrateButton"
        << "spDcConfirmDialogId" << int(StringCodes::DisconnectFrontPanelForSPDc) << true
        << "slot_calibrateSPDc()";
    QTest::newRow("polarization, Cancel")
        << "calibrationSpDcCalibrateButton"
        << "spDcConfirmDialogId" << int(StringCodes::DisconnectFrontPanelForSPDc) << false << "";
    QTest::newRow("range, OK") << "calibrationModeCalibrateButton"
                               << "calibrateMessageBoxId" << int(StringCodes::ConnectCalibrationJumper)
                               << true << "slot_calibrate(0)";
    QTest::newRow("range, Cancel") << "calibrationModeCalibrateButton"
                                   << "calibrateMessageBoxId" << int(StringCodes::ConnectCalibrationJumper)
                                   << false << "";
}

void tst_SettingsDialogs::confirmations()
{
    QFETCH(QString, button);
    QFETCH(QString, confirmation);
    QFETCH(int, question);
    QFETCH(bool, confirmed);
    QFETCH(QString, command);
    connectToFake();
    // The capture mode is set to the 20 m mode the fake controller is in; the polarization button
    // stays disabled without that match.
    m_controller->instrument()->setSpDcCaptureMode_m(20.0f);
    QObject* dialog = find("calibrationSettingsWindowId");
    QObject* calibrate = zeftest::sceneObject(dialog, qPrintable(button));
    QTRY_VERIFY(calibrate->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(m_window, "slot_calibrate"));
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(dialog)));

    click(calibrate);
    QObject* confirm = zeftest::sceneObject(dialog, qPrintable(confirmation));
    QVERIFY(confirm->property("visible").toBool());
    QCOMPARE(confirm->property("title").toString(), text(StringCodes::Calibrate));
    QCOMPARE(confirm->property("text").toString(), text(question));
    QCOMPARE(confirm->property("closeButtonText").toString(), text(StringCodes::Cancel));
    // Before the question is answered no calibration command may have gone out, and the marker
    // makes sure that none is still on its way.
    syncWithController();
    QCOMPARE(calibrationCommands(), QStringList());

    // Looked up inside this confirmation, because both confirmations name their buttons alike.
    click(zeftest::sceneObject(confirm, confirmed ? "messageDialogOkButton" : "messageDialogCloseButton"));
    QVERIFY(!confirm->property("visible").toBool());
    // OK closes the calibration dialog along with the question, while Cancel closes the question
    // and returns to the dialog.
    QCOMPARE(dialog->property("visible").toBool(), !confirmed);
    syncWithController();
    QCOMPARE(calibrationCommands(), command.isEmpty() ? QStringList() : QStringList{command});
}

void tst_SettingsDialogs::restoresWithoutConfirmation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::newRow("polarization") << "calibrationSpDcRestoreButton"
                                  << "slot_restoreFactorySPDc()";
    // Restoring a range uses the same command as calibrating it; the argument 1 instead of 0 tells
    // the two apart.
    QTest::newRow("range") << "calibrationModeRestoreButton"
                           << "slot_calibrate(1)";
}

void tst_SettingsDialogs::restoresWithoutConfirmation()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    connectToFake();
    // The polarization restore button is visible only with a user record, so one is set before the
    // dialog opens.
    m_controller->instrument()->setIsSPDcCalibrated(true);
    QObject* dialog = find("calibrationSettingsWindowId");
    QObject* restore = zeftest::sceneObject(dialog, qPrintable(button));
    QTRY_VERIFY(restore->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(m_window, "slot_calibrate"));
    QTRY_VERIFY(dialog->property("visible").toBool());

    click(restore);
    QVERIFY(!dialog->property("visible").toBool());
    // The single command has to follow from the one click, with neither of the two questions
    // opened in between.
    QTRY_COMPARE(calibrationCommands(), QStringList{command});
    QVERIFY(!zeftest::sceneObject(dialog, "spDcConfirmDialogId")->property("visible").toBool());
    QVERIFY(!zeftest::sceneObject(dialog, "calibrateMessageBoxId")->property("visible").toBool());
}

void tst_SettingsDialogs::busyRightAfterPolarizationOk()
{
    connectToFake();
    FakeZEFInterface* instrument = m_controller->instrument();
    instrument->setSpDcCaptureMode_m(20.0f);
    QObject* dialog = find("calibrationSettingsWindowId");
    QObject* busy = find("busyIndicatorId");
    QObject* calibrate = zeftest::sceneObject(dialog, "calibrationSpDcCalibrateButton");
    QTRY_VERIFY(calibrate->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(m_window, "slot_calibrate"));
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(dialog)));
    click(calibrate);
    // Asking the question is not yet work in progress, so the indicator has to stay off until OK.
    QVERIFY(!busy->property("visible").toBool());

    click(zeftest::sceneObject(zeftest::sceneObject(dialog, "spDcConfirmDialogId"), "messageDialogOkButton"));
    // Read right after the click without any waiting, so the indicator must come from the window
    // itself and not from an answer of the controller.
    QVERIFY(busy->property("visible").toBool());
    // The controller's flag is still false here, which shows that the indicator does not depend on
    // it yet.
    QVERIFY(!replica()->property("spDcCalibrationInProgress").toBool());
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_calibrateSPDc")), 1);
    // The indicator has to bridge the time between the arrival of the command and the controller
    // raising its flag; otherwise it would go out in between.
    QVERIFY(busy->property("visible").toBool());

    // The controller's capture flag keeps it until the capture ends.
    instrument->setSpDcCalibrationInProgress(true);
    QTRY_VERIFY(replica()->property("spDcCalibrationInProgress").toBool());
    QVERIFY(busy->property("visible").toBool());
    // From here the flag decides: when it falls, the indicator goes out, including the part that
    // OK switched on.
    instrument->setSpDcCalibrationInProgress(false);
    QTRY_VERIFY(!busy->property("visible").toBool());
}

void tst_SettingsDialogs::controllerRequestOpensCalibration()
{
    connectToFake();
    QObject* dialog = find("calibrationSettingsWindowId");
    QVERIFY(!dialog->property("visible").toBool());
    // The controller's signal has to open the same dialog that the window's own slot_calibrate
    // opens in the other tests.
    emit m_controller->instrument()->sig_ui_calibrate();
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), text(StringCodes::CalibrationSettings));
}

// Each dialog connects its own commands: whoever owns an instance must not
// connect them again. Every instance in the scene sends one command a call.
void tst_SettingsDialogs::everyInstanceSendsOnce()
{
    connectToFake();
    // Finds dialogs by type at any depth below the main window. QML gives the class of a component
    // a name with a running number after _QMLTYPE, so only the beginning is compared.
    auto instances = [this](const char* type) {
        QList<QObject*> found;
        for (QWindow* window : m_window->findChildren<QWindow*>())
            if (QLatin1String(window->metaObject()->className()).startsWith(QLatin1String(type)))
                found << window;
        return found;
    };
    // The measurement dialog fills its width fields when shown; empty, they
    // would hold no width to send.
    const struct {
        // prepare names a function to call before the command and is null where none is needed;
        // call is the signal or function that makes the dialog send command.
        const char* type;
        const char* prepare;
        const char* call;
        const char* command;
    } dialogs[] = {
        {"CalibrateSettings_QMLTYPE", nullptr, "sig_restoreFactorySPDc", "slot_restoreFactorySPDc"},
        {"AcquisitionSettings_QMLTYPE", nullptr, "submit", "slot_setAcquisitionSettings"},
        {"MeasurementSettings_QMLTYPE", "resetToCurrent", "submit", "slot_updateMeasurementOptions"}};
    // At least the main window's own calibration dialog.
    QVERIFY(!instances(dialogs[0].type).isEmpty());
    for (const auto& dialog : dialogs) {
        for (QObject* instance : instances(dialog.type)) {
            if (dialog.prepare)
                QVERIFY(QMetaObject::invokeMethod(instance, dialog.prepare));
            QVERIFY(QMetaObject::invokeMethod(instance, dialog.call));
            // With a doubled connection the second command could arrive just after the first; the
            // marker holds the count back until both would be in.
            syncWithController();
            QCOMPARE(countOf(*m_controller, QLatin1String(dialog.command)), 1);
            // Cleared after every instance, so each one is counted from zero and a count of 1
            // belongs to that instance alone.
            m_controller->clearCommands();
        }
    }
}

// The dialogs are real windows in this process, so the test needs an application object with GUI
// support, which QTEST_MAIN creates.
QTEST_MAIN(tst_SettingsDialogs)
#include "tst_settingsdialogs.moc"
