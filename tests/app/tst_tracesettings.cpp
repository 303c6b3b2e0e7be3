// The trace settings dialog in process: inside the real main window against
// the fake controller (one dialog of the slot under test, created in the
// window's context as the legend creates it), and in a stand-in window whose
// UI model records the calls a file or copied trace makes of it.

#include "AppConstants.h"
#include "AppTestSupport.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "MainWindowScene.h"
#include "SmallMeasurementFile.h"
#include "StartUp.h"
#include "StringCodes.h"
#include "ZEFUI.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRemoteObjectReplica>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Internal ns of a location field's text in metres on a reflection trace
// with the default group index.
double metresToNs(double metres)
{
    // Light covers 0.299792458 m in a ns in vacuum; it is slower by the group index, and a
    // reflection travels the distance twice. One metre is therefore about 9.7948 ns and 15 m about
    // 146.92 ns.
    return metres / (0.299792458 / 1.4682 / 2.0);
}

bool closeTo(double actual, double expected, double tolerance = 1e-4)
{
    // The tolerance is relative above 1 and absolute below it: 146.92 may be off by about 0.0147,
    // while 0.0256 may be off by 0.0001, which still tells it from the other filter widths used
    // here.
    return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

template <typename T> QByteArray bytesOf(QVector<T> const& values)
{
    // Copies the raw memory, so T must be a plain type such as float, int or double. Comparing
    // bytes is stricter than comparing values: 0.0 and -0.0 differ, while a NaN equals the same
    // NaN. An empty vector gives an empty array.
    return QByteArray(reinterpret_cast<const char*>(values.constData()), int(values.size() * sizeof(T)));
}

// A slot's read-out as its bits.
QByteArray resultBits(UiOfdrMeasurement& trace)
{
    QVector<float> amplitude, rl, il, eventLocations;
    QVector<int> eventTypes;
    float xStart = 0;
    float xInc = 0;
    ITYPE_MeasurementSettings settings;
    // The settings are received only because the call asks for them; they are left out of the
    // bytes, which cover the curves, the events and the x scale.
    trace.getData(amplitude, rl, il, eventLocations, eventTypes, xStart, xInc, settings);
    return bytesOf(amplitude) + bytesOf(rl) + bytesOf(il) + bytesOf(eventLocations) + bytesOf(eventTypes) +
           bytesOf(QVector<float>{xStart, xInc});
}

// A trace's spectrum and group delay at the cursor as their bits.
QByteArray spectrumOf(UiOfdrMeasurement& trace)
{
    QVector<float> level, wavelength, groupDelay, groupDelayWavelength;
    trace.getSpectralData(level, wavelength);
    trace.getSpectralGroupDelay(groupDelay, groupDelayWavelength);
    return bytesOf(level) + bytesOf(wavelength) + bytesOf(groupDelay) + bytesOf(groupDelayWavelength);
}

// A slot's spectral read-outs: its own, and those of the copy a save writes
// from.
QByteArray spectralBits(UiOfdrMeasurement& trace)
{
    return spectrumOf(trace) + spectrumOf(*trace.detachedCopy());
}

// The options an OK may set, as stored, as their bits.
QByteArray optionBits(TraceOptions const& o)
{
    // The filter's on/off flag is a bool and not part of these six numbers, so a test that needs
    // it compares it separately.
    return bytesOf(QVector<double>{o.groupIndex, o.minEventLocation_ns, o.maxEventLocation_ns,
                                   o.rlThreshold_db, o.ilThreshold_db, o.gaussianFilterWidth_ns});
}

} // namespace

// Window, engine and controller come from the fixture. A row usually loads a scene, fills a slot,
// creates its dialog, opens it, types and presses OK, then looks at the slot's options in the
// model and at the commands the fake controller received. control() and text() work on m_dialog
// and m_slot, so both must be set before either is used.
class tst_TraceSettings : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void fieldsAsLoaded_data();
    void fieldsAsLoaded();
    void groupIndexClamp_data();
    void groupIndexClamp();
    void signRules_data();
    void signRules();
    void acquisitionEarlyExits_data();
    void acquisitionEarlyExits();
    void liveSubmit_data();
    void liveSubmit();
    void localSubmit_data();
    void localSubmit();
    void pushesChangeSlotZero_data();
    void pushesChangeSlotZero();
    void unitChangeWhileOpen_data();
    void unitChangeWhileOpen();
    void untouchedOkKeepsResults_data();
    void untouchedOkKeepsResults();

private:
    QObject* find(const char* name) const { return zeftest::sceneObject(m_window, name); }
    QObject* control(const QString& name) const;
    void loadScene();
    void sharedScene();
    void measureSlotZero();
    void traceIn(int slot);
    QQuickWindow* createDialog(int slot);
    void open();
    void typeInto(const QString& field, const QString& keys);
    void pressKeys(const QString& name, const QList<Qt::Key>& keys);
    void clickOk();
    // Returns a copy, so an options value taken before an action is a snapshot that the action
    // cannot change. value() gives default options for a slot outside the list.
    TraceOptions options(int slot) const { return m_ui->traceOptions().value(slot); }
    QString text(const QString& name) const { return control(name)->property("text").toString(); }
    // Returns what has arrived so far without waiting. Commands cross the link to the controller,
    // so a test that expects one has to poll.
    QList<FakeCommand> commandsOf(const QString& method) const
    {
        return zeftest::commandsOf(*m_controller, method);
    }

    ZEFUI* m_ui = nullptr;
    // Owned by the window or its scene. cleanup() deletes it by hand only when the window is kept
    // for the next row.
    QQuickWindow* m_dialog = nullptr;
    // The slot of the dialog under test. It is part of the object names of the dialog's controls.
    int m_slot = 0;
    // The scene outlives the row: the next row that only needs a dialog of
    // its own takes it.
    bool m_sceneShared = false;
};

void tst_TraceSettings::initTestCase()
{
    setUpSuite();
}

// QTest calls this after each row. A shared scene loses just its dialog, so the next row starts
// with a window that has none. After a failure the scene is torn down even if it was shared, so
// one row's trouble does not spread to the next.
void tst_TraceSettings::cleanup()
{
    if (m_sceneShared && !QTest::currentTestFailed()) {
        delete m_dialog;
        m_dialog = nullptr;
        return;
    }
    m_sceneShared = false;
    // The pointers are cleared together with the scene, because endTest() takes down the objects
    // they refer to.
    m_dialog = nullptr;
    m_ui = nullptr;
    endTest();
}

void tst_TraceSettings::cleanupTestCase()
{
    // The last row that used the shared scene leaves it standing. With the flag off, cleanup()
    // takes the branch that ends the test fully.
    m_sceneShared = false;
    cleanup();
}

// A control of the dialog under test, by its name without the slot prefix.
QObject* tst_TraceSettings::control(const QString& name) const
{
    // With slot 1 and the name Ok this gives traceSettings1Ok.
    const QString full = QStringLiteral("traceSettings%1%2").arg(m_slot).arg(name);
    QObject* object = m_dialog->findChild<QObject*>(full);
    // Callers use the result without checking it, so a wrong name stops the program here with a
    // message instead of handing on a null pointer.
    if (!object)
        qFatal("no control %s in the dialog", qPrintable(full));
    return object;
}

// A fresh main window, connected to a fresh fake. The controller's cursor
// options reach the model as the measurement settings dialog hands them on.
void tst_TraceSettings::loadScene()
{
    // Cleared before the old scene goes, so that a load failing halfway does not leave the flag
    // set for a window that no longer exists.
    m_sceneShared = false;
    endTest();
    QVERIFY(startTest());
    QVERIFY(loadWindow());
    m_ui = qobject_cast<ZEFUI*>(find("zefId"));
    QVERIFY(m_ui);
    auto* replica = qobject_cast<ZEFInterfaceReplica*>(find("zefIntfId"));
    QVERIFY(replica);
    // The model is the connection's context object, so the connection ends when either the replica
    // or the model is destroyed. The lambda reads the flag at the time of each change, so options
    // arriving while the window is not connected are not handed on.
    connect(replica, &ZEFInterfaceReplica::measurementCursorOptionsChanged, m_ui, [this, replica] {
        if (m_window->property("serverConnected").toBool())
            m_ui->setMeasurementCursorOptions(replica->measurementCursorOptions());
    });
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(zeftest::connectMainWindow(m_window, *m_controller, true, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->property("serverConnected").toBool(), 15000);
    // The connection link's replica comes up on its own and declares the
    // link working again: a row that declares it lost must come after it.
    QTRY_COMPARE_WITH_TIMEOUT(find("connectionIntfId")->property("state").toInt(),
                              int(QRemoteObjectReplica::Valid), 15000);
    // The controller's three measurement lengths arrive after the connection itself. Waiting for
    // them here lets the rows rely on the list being complete.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->property("measurementLengths").toStringList().size(), 3, 15000);
}

// The scene a row left when it only typed into a dialog of its own that is
// gone now, else a fresh one.
void tst_TraceSettings::sharedScene()
{
    // Reusing the scene spares a new window and a new connection for each row. It suits only rows
    // that leave the model and the controller as they found them.
    if (m_sceneShared)
        return;
    loadScene();
    // A failing check inside loadScene() returns from loadScene() alone and execution goes on
    // here. The test's state is therefore asked for, and a scene that loaded only in part is not
    // shared.
    m_sceneShared = !QTest::currentTestFailed();
}

// A measurement of the 20 m mode in slot 0, from the controller.
void tst_TraceSettings::measureSlotZero()
{
    zeftest::SyntheticFrame frame = zeftest::smallFrame();
    frame.settings.setMaxLength_ns(400);
    frame.settings.setFocusLength_ns(20.0f);
    // Emitted on the controller's side, so the frame takes the real way over the link and through
    // the queued delivery into the model. That is why the next check polls.
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                         frame.ofdrData);
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->traceHasData().value(0), 15000);
    // The mark of a live trace. It decides where an OK sends the values: to the controller for
    // this slot, to the model for a file or copied trace.
    QVERIFY(options(0).isFromInstrument);
}

// Slot 0 measured; slot 1 a copy of it.
void tst_TraceSettings::traceIn(int slot)
{
    measureSlotZero();
    // Any other slot number leaves just the measurement in slot 0.
    if (slot == 1) {
        m_ui->copyOFDR(0);
        QTRY_VERIFY(m_ui->traceHasData().value(1));
        QVERIFY(options(1).isCopied);
    }
}

QQuickWindow* tst_TraceSettings::createDialog(int slot)
{
    QQmlComponent component(m_engine.get());
    component.setData(QStringLiteral("import \"qrc:/\"\n"
                                     "TraceSettings { traceIndex: %1; "
                                     "acquistionRangeList: applicationWindowId.acquisitionRangeList }")
                          .arg(slot)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/TestTraceSettings.qml")));
    // Created in the context of the main window, so names such as applicationWindowId resolve as
    // they do for the scene's own objects. The qrc URL given above makes relative paths start at
    // the resource root as well.
    QObject* object = component.create(qmlContext(m_window));
    if (!object)
        qFatal("dialog not created: %s", qPrintable(component.errorString()));
    // create() hands the object to the caller without a parent. As a child of the window, the
    // dialog is destroyed with it at the latest.
    object->setParent(m_window);
    m_dialog = qobject_cast<QQuickWindow*>(object);
    m_slot = slot;
    return m_dialog;
}

void tst_TraceSettings::open()
{
    m_dialog->show();
    m_dialog->requestActivate();
    // Key events and active focus need an active window, so a visible one is not enough for the
    // typing that follows.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog, 15000));
}

void tst_TraceSettings::typeInto(const QString& field, const QString& keys)
{
    QObject* input = control(field);
    // The old text is removed through the property; the new text arrives as single key events. The
    // field's own rules thus act on each key: typing -5 into a field that refuses a minus leaves
    // 5.
    input->setProperty("text", QString());
    QVERIFY(QMetaObject::invokeMethod(input, "forceActiveFocus"));
    QTRY_VERIFY(input->property("activeFocus").toBool());
    // Each character is sent as its Latin-1 code, which covers the digits, signs and letters used
    // in the tests.
    for (const QChar key : keys)
        QTest::keyClick(m_dialog, key.toLatin1());
}

void tst_TraceSettings::pressKeys(const QString& name, const QList<Qt::Key>& keys)
{
    QObject* item = control(name);
    QVERIFY(QMetaObject::invokeMethod(item, "forceActiveFocus"));
    QTRY_VERIFY(item->property("activeFocus").toBool());
    for (const Qt::Key key : keys)
        QTest::keyClick(m_dialog, key);
}

void tst_TraceSettings::clickOk()
{
    auto* button = qobject_cast<QQuickItem*>(control(QStringLiteral("Ok")));
    QVERIFY(button);
    // A mouse event needs window coordinates, and the button's own position is relative to its
    // parent item. Mapping the centre to the scene gives the point wherever the layout has put the
    // button.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // OK closes the dialog, so waiting for it to disappear also waits for the click to be handled.
    QTRY_VERIFY(!m_dialog->isVisible());
}

void tst_TraceSettings::fieldsAsLoaded_data()
{
    QTest::addColumn<double>("groupIndex");
    QTest::addColumn<double>("rl");
    QTest::addColumn<double>("il");
    QTest::addColumn<QString>("shownGroupIndex");
    QTest::addColumn<QString>("shownRl");
    QTest::addColumn<QString>("shownIl");

    // The thresholds are shown with at most five decimals: 4.123456789 becomes 4.12346, and
    // -2.000004 becomes -2 because only zeros are left after rounding.
    QTest::newRow("rounded to 5 decimals") << 1.4682 << 4.123456789 << -2.000004 << "1.4682"
                                           << "4.12346"
                                           << "-2";
    // The group index keeps four decimals, so 1.5 reads 1.5000, while the thresholds drop their
    // trailing zeros.
    QTest::newRow("no trailing zeros") << 1.5 << 4.0 << -2.5 << "1.5000"
                                       << "4"
                                       << "-2.5";
}

void tst_TraceSettings::fieldsAsLoaded()
{
    QFETCH(double, groupIndex);
    QFETCH(double, rl);
    QFETCH(double, il);

    loadScene();
    measureSlotZero();
    // The order matters. A dialog created while connected hands the controller's settings to slot
    // 0, so the row's own values are set after that and before the dialog opens.
    createDialog(0);
    m_ui->updateGroupIndex(0, groupIndex);
    m_ui->setEventLocations(0, -5.0, 150.0);
    m_ui->setRlIlThreshold(0, rl, il);
    m_ui->applyGaussianFilter(0, true, 0.00256);
    open();

    QTEST(text(QStringLiteral("GroupIndex")), "shownGroupIndex");
    QTEST(text(QStringLiteral("RlThreshold")), "shownRl");
    QTEST(text(QStringLiteral("IlThreshold")), "shownIl");
    // The expected text goes through the model's own conversion for slot 0 rather than a fixed
    // factor, because the group index changes from row to row. The fields show four decimals.
    const auto shown = [this](double ns) {
        return QString::number(m_ui->internalNsToDisplay(0, ns, StringCodes::Unit_m), 'f', 4);
    };
    QCOMPARE(text(QStringLiteral("MinLocation")), shown(-5.0));
    QCOMPARE(text(QStringLiteral("MaxLocation")), shown(150.0));
    QVERIFY(control(QStringLiteral("GaussianFilter"))->property("checked").toBool());
    QCOMPARE(control(QStringLiteral("FilterWidth"))->property("currentText").toString(),
             QStringLiteral("0.00256"));

    // The acquisition summary of the live trace: the controller's mode and focus.
    QCOMPARE(text(QStringLiteral("Type")), QStringLiteral("Reflection"));
    QCOMPARE(text(QStringLiteral("Range")), QStringLiteral("20 m"));
    // The property holds a value already rounded to four decimals, so the expected number takes
    // the same way through text before the comparison.
    QCOMPARE(m_dialog->property("acquisitionFocusInDisplayUnits").toDouble(),
             QString::number(m_ui->internalNsToDisplay(0, 20.0, StringCodes::Unit_m), 'f', 4).toDouble());
    QCOMPARE(m_dialog->title(), QStringLiteral("Trace Settings"));
}

void tst_TraceSettings::groupIndexClamp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // The limits are 1 and 4: typing 5 gives 4, typing 0.9 gives 1, and 2.5 stays as typed.
    QTest::newRow("above the range") << "5"
                                     << "4";
    QTest::newRow("below the range") << "0.9"
                                     << "1";
    QTest::newRow("inside the range") << "2.5"
                                      << "2.5";
}

void tst_TraceSettings::groupIndexClamp()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    sharedScene();
    // Slot 2 holds no trace in this scene, since the field's rule can be tested without one. OK is
    // not pressed, so the scene can be handed to the next row.
    createDialog(2);
    open();
    typeInto(QStringLiteral("GroupIndex"), typed);
    // While the field has focus the typed value stands, even outside the range. The limit applies
    // once the edit is finished, which the next step brings about by moving the focus.
    QCOMPARE(text(QStringLiteral("GroupIndex")), typed);
    // Leaving the field finishes the edit.
    QVERIFY(QMetaObject::invokeMethod(control(QStringLiteral("MinLocation")), "forceActiveFocus"));
    QTRY_COMPARE(text(QStringLiteral("GroupIndex")), shown);
}

void tst_TraceSettings::signRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // A refused sign is dropped on its own and the keys after it still count, so -5 ends up as 5
    // and not as an empty field.
    QTest::newRow("RL refuses a minus") << "RlThreshold"
                                        << "-5"
                                        << "5";
    QTest::newRow("RL takes a plus") << "RlThreshold"
                                     << "+5"
                                     << "+5";
    // Signs are judged key by key, but the size of the number is not: 25 stays as typed.
    QTest::newRow("RL takes out of range") << "RlThreshold"
                                           << "25"
                                           << "25";
    QTest::newRow("IL refuses a plus") << "IlThreshold"
                                       << "+3"
                                       << "3";
    QTest::newRow("IL takes -0.5") << "IlThreshold"
                                   << "-0.5"
                                   << "-0.5";
    QTest::newRow("max refuses a minus") << "MaxLocation"
                                         << "-1"
                                         << "1";
    QTest::newRow("min takes a minus") << "MinLocation"
                                       << "-1.5"
                                       << "-1.5";
    // The exponent form is accepted as typed and not rewritten as 20.
    QTest::newRow("scientific notation") << "MaxLocation"
                                         << "2e1"
                                         << "2e1";
}

// The text is read while the field still has focus, so the row shows what typing alone does.
// Nothing is submitted and the scene stays fit for sharing.
void tst_TraceSettings::signRules()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);

    sharedScene();
    createDialog(1);
    open();
    typeInto(field, typed);
    QTEST(text(field), "shown");
}

void tst_TraceSettings::acquisitionEarlyExits_data()
{
    QTest::addColumn<int>("slot");

    // Slot 0 is live: a controller mode outside its list changes nothing.
    // Slot 1 holds a copy, then is cleared: a trace without acquisition
    // length changes nothing.
    QTest::newRow("live trace, mode not offered") << 0;
    QTest::newRow("file trace, no acquisition length") << 1;
}

void tst_TraceSettings::acquisitionEarlyExits()
{
    QFETCH(int, slot);

    loadScene();
    traceIn(slot);
    createDialog(slot);
    QTRY_COMPARE(m_dialog->property("acquisitionRange").toDouble(), 20.0);
    const double focus = m_dialog->property("acquisitionFocusInDisplayUnits").toDouble();
    // A focus of 0 would make the later check for an unchanged focus meaningless.
    QVERIFY(focus > 0);

    if (slot == 0) {
        m_controller->instrument()->setNominalDelay_ns(300);
        // The raw value must have reached the dialog first. Otherwise the unchanged range below
        // might only mean that the change had not arrived yet.
        QTRY_COMPARE(m_dialog->property("nominalDelayNs").toInt(), 300);
        m_controller->instrument()->setFocusLength_ns(35.0f);
        QTRY_COMPARE(m_dialog->property("focusLengthFromInstrument").toDouble(), 35.0);
    } else {
        // Clearing the slot takes away its settings while the dialog exists: the trace now counts
        // as one from a file, and its delay reads 0.
        m_ui->clearOfdrData(1);
        QTRY_VERIFY(m_dialog->property("isFromFile").toBool());
        QCOMPARE(m_dialog->property("nominalDelayNs").toInt(), 0);
    }
    QCOMPARE(m_dialog->property("acquisitionRange").toDouble(), 20.0);
    QCOMPARE(m_dialog->property("acquisitionFocusInDisplayUnits").toDouble(), focus);

    // A mode that is offered is shown again.
    if (slot == 0) {
        // Shows that the dialog still follows the controller: 300 was passed over because the list
        // does not offer it, and 400 selects the 40 m mode.
        m_controller->instrument()->setNominalDelay_ns(400);
        QTRY_COMPARE(m_dialog->property("acquisitionRange").toDouble(), 40.0);
    }
}

void tst_TraceSettings::liveSubmit_data()
{
    QTest::addColumn<bool>("filterOn");

    QTest::newRow("filter on") << true;
    QTest::newRow("filter off: the disabled width still goes") << false;
}

// The filter is the only local change; the rest goes to the controller,
// the width in ns and an IL threshold outside its range unchanged.
void tst_TraceSettings::liveSubmit()
{
    QFETCH(bool, filterOn);

    loadScene();
    measureSlotZero();
    createDialog(0);
    // Set after the dialog was created, because creation copies the controller's filter to slot 0.
    // This width is the first preset, which the index check below relies on.
    m_ui->applyGaussianFilter(0, true, 0.01024);
    // Taken after the filter was set, so that the comparison after OK shows the effect of the
    // submit alone.
    const TraceOptions before = options(0);
    open();

    // The third preset, chosen while the box is still enabled.
    QObject* combo = control(QStringLiteral("FilterWidth"));
    QCOMPARE(combo->property("currentIndex").toInt(), 0);
    // Two steps down lead from index 0 to index 2, the width 0.0256. This happens before the
    // filter is switched off, because the box is disabled then and takes no keys.
    pressKeys(QStringLiteral("FilterWidth"), {Qt::Key_Down, Qt::Key_Down});
    QCOMPARE(combo->property("currentIndex").toInt(), 2);
    control(QStringLiteral("GaussianFilter"))->setProperty("checked", filterOn);
    QCOMPARE(combo->property("enabled").toBool(), filterOn);
    typeInto(QStringLiteral("GroupIndex"), QStringLiteral("1.5"));
    typeInto(QStringLiteral("MinLocation"), QStringLiteral("1"));
    typeInto(QStringLiteral("MaxLocation"), QStringLiteral("15"));
    typeInto(QStringLiteral("RlThreshold"), QStringLiteral("6"));
    typeInto(QStringLiteral("IlThreshold"), QStringLiteral("-0.5"));
    clickOk();

    const TraceOptions after = options(0);
    QCOMPARE(after.applyGaussianFilter, filterOn);
    QVERIFY(closeTo(after.gaussianFilterWidth_ns, 0.0256));
    // The values below were typed too but must not change the model here: for a live trace they
    // are sent to the controller.
    QCOMPARE(after.groupIndex, before.groupIndex);
    QCOMPARE(after.minEventLocation_ns, before.minEventLocation_ns);
    QCOMPARE(after.maxEventLocation_ns, before.maxEventLocation_ns);
    QCOMPARE(after.rlThreshold_db, before.rlThreshold_db);
    QCOMPARE(after.ilThreshold_db, before.ilThreshold_db);

    QTRY_COMPARE(commandsOf(QStringLiteral("slot_setPortandEventSettings")).size(), 1);
    const QVariantList sent =
        commandsOf(QStringLiteral("slot_setPortandEventSettings")).constFirst().arguments;
    // The order is group index, filter on, filter width, minimum, maximum, RL threshold, IL
    // threshold. The numbers are compared as floats or with a tolerance, since they do not keep
    // the full precision of a double.
    QCOMPARE(sent.size(), 7);
    QCOMPARE(sent[0].toFloat(), 1.5f);
    QCOMPARE(sent[1].toBool(), filterOn);
    QCOMPARE(sent[2].toFloat(), float(after.gaussianFilterWidth_ns));
    // The typed metres are converted with the index the trace still has, 1.4682, and not with the
    // 1.5 typed in the same dialog: 1 m is sent as about 9.7948 ns, where 1.5 would give about
    // 10.007 ns.
    QVERIFY(closeTo(sent[3].toDouble(), metresToNs(1)));
    QVERIFY(closeTo(sent[4].toDouble(), metresToNs(15)));
    QCOMPARE(sent[5].toFloat(), 6.0f);
    QCOMPARE(sent[6].toFloat(), -0.5f);
}

void tst_TraceSettings::localSubmit_data()
{
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("groupIndex");
    QTest::addColumn<int>("key"); // 0: the OK button
    QTest::addColumn<QStringList>("calls");

    const auto fiveCalls = [](const QString& groupIndex) {
        return QStringList{"applyGaussianFilter(1,true,0.00512)", "setEventLocations(1,1.5,45)",
                           "setRlIlThreshold(1,6,-0.5)", "updateGroupIndex(1," + groupIndex + ")",
                           "refreshTrace(1)"};
    };
    QTest::newRow("copied trace, OK") << true << "1.5" << 0 << fiveCalls("1.5");
    QTest::newRow("file trace, Return") << false << "1.5" << int(Qt::Key_Return) << fiveCalls("1.5");
    // The field still has focus when Enter is pressed, so the edit has to be finished by the key
    // itself: the typed 5 must reach the model as 4.
    QTest::newRow("Enter clamps the group index first")
        << true << "5" << int(Qt::Key_Enter) << fiveCalls("4");
    // An empty list: leaving with Escape makes none of the calls, although all the fields were
    // changed.
    QTest::newRow("Escape") << true << "1.5" << int(Qt::Key_Escape) << QStringList();
}

// The five calls in order, in the stand-in window; nothing goes to the
// controller.
void tst_TraceSettings::localSubmit()
{
    QFETCH(bool, copied);
    QFETCH(int, key);

    m_sceneShared = false;
    endTest();
    QVERIFY(startTest());
    // This scene is built by hand and not by loadWindow(), so the fixture's engine and window are
    // set here for find() and for the teardown.
    m_engine.reset(new QQmlApplicationEngine);
    m_engine->load(QUrl::fromLocalFile(QStringLiteral(ZEF_TRACESETTINGS_SCENES "/TraceSettingsScene.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QObject* model = find("zefId");
    // Set before the dialog opens. The dialog follows the flag and shows itself as holding either
    // a copied trace or one from a file.
    model->setProperty("copied", copied);
    m_dialog = qobject_cast<QQuickWindow*>(find("traceSettings"));
    // The dialog comes with the scene and not from createDialog(), so the slot that control() puts
    // into the names is set by hand.
    m_slot = 1;
    QCOMPARE(m_dialog->property("isCopied").toBool(), copied);
    QCOMPARE(m_dialog->property("isFromFile").toBool(), !copied);
    QCOMPARE(m_dialog->property("acquisitionRange").toDouble(), 40.0);
    QCOMPARE(m_dialog->property("acquisitionFocusInDisplayUnits").toDouble(), 20.0);
    open();
    QCOMPARE(text(QStringLiteral("MinLocation")), QStringLiteral("-20.0000"));
    QCOMPARE(text(QStringLiteral("MaxLocation")), QStringLiteral("400.0000"));

    typeInto(QStringLiteral("MinLocation"), QStringLiteral("3"));
    typeInto(QStringLiteral("MaxLocation"), QStringLiteral("90"));
    typeInto(QStringLiteral("RlThreshold"), QStringLiteral("6"));
    typeInto(QStringLiteral("IlThreshold"), QStringLiteral("-0.5"));
    QFETCH(QString, groupIndex);
    // Typed last on purpose: the field must keep the focus until the key is pressed, so that the
    // Enter row tests an edit that is not finished yet.
    typeInto(QStringLiteral("GroupIndex"), groupIndex);
    if (key == 0) {
        clickOk();
    } else {
        QTest::keyClick(m_dialog, Qt::Key(key));
        QTRY_VERIFY(!m_dialog->isVisible());
    }

    // Compares the whole list, so a missing call, an extra one or another order fails.
    QTEST(model->property("calls").toStringList(), "calls");
    QCOMPARE(find("zefIntfId")->property("commands").toStringList(), QStringList());
}

void tst_TraceSettings::pushesChangeSlotZero_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("connected");

    // In none of the rows does the dialog belong to slot 0. The controller's values are meant for
    // that slot whichever dialog is open, and the dialog's own slot must keep its values.
    QTest::newRow("dialog of slot 1") << 1 << true;
    QTest::newRow("dialog of slot 3") << 3 << true;
    QTest::newRow("link declared lost") << 2 << false;
}

void tst_TraceSettings::pushesChangeSlotZero()
{
    QFETCH(int, slot);
    QFETCH(bool, connected);

    loadScene();
    createDialog(slot);
    open();
    const TraceOptions zeroBefore = options(0);
    const TraceOptions slotBefore = options(slot);
    // Only the window's flag changes and the link itself stays up. The controller's new values
    // still reach the replica, so the row shows that the flag alone keeps them out of the model.
    if (!connected)
        m_window->setProperty("serverConnected", false);

    auto* replica = qobject_cast<ZEFInterfaceReplica*>(find("zefIntfId"));
    m_controller->instrument()->setGaussianFilter(ITYPE_GaussianFilter(true, 0.0512f));
    m_controller->instrument()->setEventOptions(ITYPE_EventOptions(-3.0f, 120.0f, 5.0f, -4.0f));
    // Both waits are needed before the model is looked at. Without them, the row with the lost
    // link could pass simply because nothing had arrived.
    QTRY_COMPARE(replica->eventOptions().maxEventLocation_ns(), 120.0f);
    QTRY_COMPARE(replica->gaussianFilter().gaussianFilterWidth_ns(), 0.0512f);

    const TraceOptions zero = options(0);
    if (connected) {
        QCOMPARE(zero.applyGaussianFilter, true);
        // The width travels as a float and is widened afterwards, so it is compared with
        // double(0.0512f); the double 0.0512 is a slightly different number.
        QCOMPARE(zero.gaussianFilterWidth_ns, double(0.0512f));
        QCOMPARE(zero.minEventLocation_ns, -3.0);
        QCOMPARE(zero.maxEventLocation_ns, 120.0);
        QCOMPARE(zero.rlThreshold_db, 5.0);
        QCOMPARE(zero.ilThreshold_db, -4.0);
    } else {
        QCOMPARE(zero.gaussianFilterWidth_ns, zeroBefore.gaussianFilterWidth_ns);
        QCOMPARE(zero.maxEventLocation_ns, zeroBefore.maxEventLocation_ns);
    }
    // The values of the open dialog's slot are compared with the snapshot taken before the push.
    QCOMPARE(options(slot).gaussianFilterWidth_ns, slotBefore.gaussianFilterWidth_ns);
    QCOMPARE(options(slot).maxEventLocation_ns, slotBefore.maxEventLocation_ns);
}

void tst_TraceSettings::unitChangeWhileOpen_data()
{
    QTest::addColumn<int>("slot");

    QTest::newRow("live trace") << 0;
    QTest::newRow("copied trace") << 1;
}

// The controller's cursor options switch the unit to ft while the dialog is
// open: the summary follows, the location fields keep their metres and are
// read back as metres.
void tst_TraceSettings::unitChangeWhileOpen()
{
    QFETCH(int, slot);

    loadScene();
    traceIn(slot);
    // Created while connected, the dialog hands the controller's settings
    // to slot 0 at once: the slot's own values come after.
    createDialog(slot);
    m_ui->setEventLocations(slot, -5.0, 150.0);
    m_ui->applyGaussianFilter(slot, true, 0.00512);
    open();
    // The texts are kept as they stand in metres. They serve twice: to show that the change of
    // unit leaves the fields alone, and to work out the values expected after OK.
    const QString minimum = text(QStringLiteral("MinLocation"));
    const QString maximum = text(QStringLiteral("MaxLocation"));
    const double focus_m = m_dialog->property("acquisitionFocusInDisplayUnits").toDouble();

    m_controller->instrument()->setMeasurementCursorOptions(
        ITYPE_MeasurementCursorOptions(0.2f, 1.0f, 0.5f, "ft"));
    QTRY_COMPARE(m_ui->displayUnits(), int(StringCodes::Unit_ft));
    QTRY_VERIFY(text(QStringLiteral("Focus")).endsWith(QStringLiteral(" ft")));
    // One metre is 3.28084 ft. The length in the trace has not changed, only the number shown for
    // it.
    QVERIFY(closeTo(m_dialog->property("acquisitionFocusInDisplayUnits").toDouble(), focus_m * 3.28084));
    // The 20 m mode is 65.6 ft, shown rounded as 66 ft.
    if (slot == 1)
        QCOMPARE(text(QStringLiteral("Range")), QStringLiteral("66 ft"));
    QCOMPARE(text(QStringLiteral("MinLocation")), minimum);
    QCOMPARE(text(QStringLiteral("MaxLocation")), maximum);
    // Read before OK, since the submit writes the width again.
    const double width_ns = options(slot).gaussianFilterWidth_ns;
    clickOk();

    // Worked out from the four decimals shown, not from the ns set above: -5 ns is about -0.51048
    // m, shown as -0.5105, which gives back about -5.0002 ns. Read as feet, the same text would
    // give about -1.52 ns, far outside the tolerance.
    const double minimum_ns = metresToNs(minimum.toDouble());
    const double maximum_ns = metresToNs(maximum.toDouble());
    if (slot == 0) {
        QTRY_COMPARE(commandsOf(QStringLiteral("slot_setPortandEventSettings")).size(), 1);
        const QVariantList sent =
            commandsOf(QStringLiteral("slot_setPortandEventSettings")).constFirst().arguments;
        QVERIFY2(closeTo(sent[3].toDouble(), minimum_ns), qPrintable(sent[3].toString()));
        QVERIFY2(closeTo(sent[4].toDouble(), maximum_ns), qPrintable(sent[4].toString()));
    } else {
        // A copied trace takes the values in the model itself, so the options can be checked
        // without waiting, and no command may have gone to the controller.
        QVERIFY2(closeTo(options(1).minEventLocation_ns, minimum_ns),
                 qPrintable(QString::number(options(1).minEventLocation_ns)));
        QVERIFY(closeTo(options(1).maxEventLocation_ns, maximum_ns));
        QCOMPARE(commandsOf(QStringLiteral("slot_setPortandEventSettings")).size(), 0);
    }
    // The width preset is the one loaded, whatever the unit of its text.
    QVERIFY2(closeTo(options(slot).gaussianFilterWidth_ns, width_ns),
             qPrintable(QStringLiteral("%1 %2").arg(options(slot).gaussianFilterWidth_ns).arg(width_ns)));
}

void tst_TraceSettings::untouchedOkKeepsResults_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("widths");

    // Connected, the file goes to slot 1: the controller's filter is slot 0's.
    QTest::newRow("file, offline") << false << false << C_FilterWidths_m;
    QTest::newRow("copy of a file, offline") << false << true << C_FilterWidths_m;
    QTest::newRow("file, connected") << true << false << C_FilterWidths_m;
    // With an empty list the box has nothing to select, and an OK must not turn that into a width
    // of 0 or anything else.
    QTest::newRow("file, a controller offering no widths") << true << false << QStringList();
}

// OK on a file or copied trace, nothing touched: the slot's results stay as
// they were, to the bit. Offline the filter widths are the built-in ones;
// with no width to show, the slot keeps its own.
void tst_TraceSettings::untouchedOkKeepsResults()
{
    QFETCH(bool, connected);
    QFETCH(bool, copy);

    QFETCH(QStringList, widths);

    if (connected) {
        loadScene();
        // The property is one value holding many fields. It is read, changed in one field and set
        // again as a whole, so the other fields keep what the fake started with.
        ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
        info.setFilterWidths(widths);
        m_controller->instrument()->setSystemInfo(info);
        QTRY_COMPARE(m_ui->gaussianFilterWidths_display(), widths);
    } else {
        // The same start as loadScene() but without connecting, so slot 0 is free for the file and
        // no controller settings reach it.
        m_sceneShared = false;
        endTest();
        QVERIFY(startTest());
        QVERIFY(loadWindow());
        m_ui = qobject_cast<ZEFUI*>(find("zefId"));
        QVERIFY(m_ui);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    QCOMPARE(m_ui->gaussianFilterWidths_display(), widths);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("untouched.ofdr"));
    QVERIFY(zeftest::writeSmallMeasurementFile(path));
    // When connected, this first read fills slot 0 and the same file is read once more below to
    // fill slot 1, the slot under test.
    m_ui->readOFDRFile(path, connected);
    QTRY_VERIFY(m_ui->traceHasData().value(0));
    if (copy)
        m_ui->copyOFDR(0);
    else if (connected)
        m_ui->readOFDRFile(path, connected);
    // The condition covers both flags: a copied trace or a connected window means slot 1, and only
    // the plain offline file stays in slot 0.
    const int slot = copy || connected ? 1 : 0;
    QTRY_VERIFY(m_ui->traceHasData().value(slot));
    QVERIFY(!options(slot).isFromInstrument);
    // A group index and thresholds as a controller's floats hold them,
    // between the dialog's decimals.
    m_ui->updateGroupIndex(slot, double(1.46823f));
    // Widened floats differ from the decimals that show them: double(4.1f) is about 4.0999999, the
    // field shows 4.1, and reading that text back gives another number.
    m_ui->setRlIlThreshold(slot, double(4.1f), double(-1.3f));
    // Brings the results in line with the values just set, so that the snapshot below belongs to
    // the same options as the results after OK.
    m_ui->refreshTrace(slot);
    const TraceOptions before = options(slot);
    const QByteArray results = resultBits(*m_ui->trace(slot));
    const QByteArray spectrum = spectralBits(*m_ui->trace(slot));
    QVERIFY(!results.isEmpty());
    // Two empty spectra would be equal, so there has to be data for the comparison at the end to
    // mean something.
    QVERIFY(!spectrum.isEmpty());
    // The stored locations fall between the dialog's four decimals.
    const double shownMin = m_ui->internalNsToDisplay(slot, before.minEventLocation_ns, StringCodes::Unit_m);
    // If the location already had four decimals or fewer, the field would hold it exactly and
    // writing it back would do no harm. A value such as 0.510476, shown as 0.5105, makes such a
    // change visible.
    QVERIFY(std::round(shownMin * 10000.0) / 10000.0 != shownMin);

    createDialog(slot);
    open();
    QObject* combo = control(QStringLiteral("FilterWidth"));
    QCOMPARE(combo->property("count").toInt(), widths.size());
    // With widths on offer, the slot's own width is the first entry. With an empty list a combo
    // box has no current entry, which Qt gives as -1.
    QCOMPARE(combo->property("currentIndex").toInt(), widths.isEmpty() ? -1 : 0);
    clickOk();

    // The on/off flag is compared here because optionBits() does not contain it.
    QCOMPARE(options(slot).applyGaussianFilter, before.applyGaussianFilter);
    QCOMPARE(options(slot).gaussianFilterWidth_ns, before.gaussianFilterWidth_ns);
    // Bit for bit, since QCOMPARE on doubles allows a small relative difference and a value that
    // had passed through text might slip by.
    QCOMPARE(optionBits(options(slot)), optionBits(before));
    QVERIFY(resultBits(*m_ui->trace(slot)) == results);
    // Covers the slot's own spectrum and that of the detached copy used for saving, so a change in
    // just one of them is found as well.
    QVERIFY(spectralBits(*m_ui->trace(slot)) == spectrum);
}

// Creates the application object and runs the slots of the class. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_TraceSettings)

#include "tst_tracesettings.moc"
