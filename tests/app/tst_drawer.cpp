// The drawer in process on the real main window against the fake
// controller: what needs the scene's own objects (the model's busy state,
// trace glyphs, display units, the list view's rows, the desktop's viewer).

#include "FakeController.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "MainWindowScene.h"
#include "SceneItem.h"
#include "SmallMeasurementFile.h"
#include "StartUp.h"
#include "StringCodes.h"
#include "TestFiles.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Stands in for the desktop's viewer.
class ViewerRecorder : public QObject {
    Q_OBJECT

public:
    // In the order the calls arrive, so a test can compare the whole list and notice a missing,
    // doubled or misplaced call.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, here "open". It has to stay
    // a slot taking one QUrl, and renaming it means changing that string too, which the compiler
    // does not check.
    void open(const QUrl& url) { urls << url; }
};

// The fixture supplies m_window and m_controller. Each test calls loadScene first and
// connectController after it if it needs the link. QObject has to stay the first base, as moc
// requires.
class tst_Drawer : public QObject, zeftest::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void disabledWhileModelBusy();
    void menuButtonClosesAndOpens();
    void openedTraceShowsFileGlyph();
    void segmentSavedInDisplayUnits();
    void saveBrowserFollowsTraces();
    void manageConfigurationKeepsTicks();
    void manualsOpenByName();
    void menusFitTheirEntries();
    void configurationKeys();
    void longNamesStayInside_data();
    void longNamesStayInside();

private:
    // Searches below the given object. Dialogs are passed as the root where the wanted object
    // belongs to them, such as the save browser's traceCombo.
    QObject* find(QObject* root, const char* name) const { return zeftest::sceneObject(root, name); }
    QObject* find(const char* name) const { return find(m_window, name); }
    void loadScene();
    void connectController();
    void openTrace(const QString& path);
    // Saves slot 0 through the save browser as the given TSV export with a
    // delay segment typed in the current display units.
    void saveSegment(const QString& name, double start, double end);
    QString tsvSamples(const QString& path) const;

    // One folder for the whole run, not one per test. Files of earlier tests are still there, so a
    // new test should choose its own file names or expect an overwrite question.
    QTemporaryDir m_dir;
};

// A failure here makes QtTest skip the test functions, so none of them runs without a usable
// folder.
void tst_Drawer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setUpSuite();
}

void tst_Drawer::init()
{
    // The manuals are copied into the cache before they are shown.
    QVERIFY(startTest(m_dir.filePath(QStringLiteral("cache/manuals"))));
}

void tst_Drawer::cleanup()
{
    endTest();
}

void tst_Drawer::loadScene()
{
    QVERIFY(loadWindow());
    // The tests click at scene positions and compare window geometry, and both need a window that
    // is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Needs the window from loadScene. Anything the fake instrument should report from the start, such
// as a list of configurations, is set before this call.
void tst_Drawer::connectController()
{
    QVERIFY(zeftest::connectMainWindow(m_window, *m_controller, true, true));
    // The property follows from messages handled in the event loop, so it is polled rather than
    // read once.
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
}

// Drives the open browser without its file list: the chosen path is put in place and the accepted
// signal raised by hand. The trace may not be there yet on return, so callers poll systemReady,
// traceHasData or the list of names.
void tst_Drawer::openTrace(const QString& path)
{
    QObject* browser = find("openTraceDialogId");
    browser->setProperty("fileUrls", QStringList{path});
    QVERIFY(QMetaObject::invokeMethod(browser, "accepted"));
}

// The name is given without an extension; the browser adds it, so "metres" becomes metres.tsv in
// m_dir. If that file exists already, the overwrite question opens and nothing is written until it
// is accepted.
void tst_Drawer::saveSegment(const QString& name, double start, double end)
{
    QObject* browser = find("saveTraceDialogId");
    browser->setProperty("currentDirectory", m_dir.path());
    browser->setProperty("fileUrls", QStringList{name});
    // The switches are all set on each call, so the result does not depend on what the browser
    // held before. With just the TSV export on, one file is written.
    browser->setProperty("writeMeasurements", false);
    browser->setProperty("writeTSVDataFile", true);
    browser->setProperty("writeSpectralDomainPlot", false);
    browser->setProperty("writeEvents", false);
    browser->setProperty("saveDelaySegment", true);
    // Seventeen significant digits are enough for a double to survive the way through text
    // unchanged, so the segment's bounds are not shifted by the typing.
    browser->setProperty("delaySegmentStart", QString::number(start, 'g', 17));
    browser->setProperty("delaySegmentEnd", QString::number(end, 'g', 17));
    QVERIFY(QMetaObject::invokeMethod(browser, "accepted"));
}

// The delay plot's value rows: the samples, whatever the length unit.
QString tst_Drawer::tsvSamples(const QString& path) const
{
    QStringList rows;
    // Rows with other labels are dropped, since a row of positions would differ between metres and
    // feet even when the same samples were saved.
    for (const QString& line : QString::fromUtf8(zeftest::readFile(path)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Amplitude (dB)")) || line.contains(QLatin1String("loss (dB)")))
            rows << line;
    return rows.join(QLatin1Char('\n'));
}

// The busy state is set on the model directly instead of being caused by a long task. The drawer
// follows by a property binding, which updates at once, so plain checks are enough and no waiting
// is needed.
void tst_Drawer::disabledWhileModelBusy()
{
    loadScene();
    QObject* drawer = find("drawerId");
    QObject* model = find("zefId");
    QVERIFY(drawer->property("enabled").toBool());
    model->setProperty("systemReady", false);
    QVERIFY(!drawer->property("enabled").toBool());
    model->setProperty("systemReady", true);
    QVERIFY(drawer->property("enabled").toBool());
}

// The open drawer takes the menu button's press as one beside it and
// closes: the click that follows leaves it closed rather than opening it
// again, whether the main window opened it (as when the link is lost) or
// the button did. A drawer that slides out after an entry opens again.
void tst_Drawer::menuButtonClosesAndOpens()
{
    loadScene();
    QObject* drawer = find("drawerId");
    auto* button = qobject_cast<QQuickItem*>(find("toolBarMenuButton"));
    QVERIFY(button);
    // Mouse events are sent to the window, so the button's middle is translated from its own
    // coordinates into the scene's. It is taken once, as the button does not move during the test.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
    QTRY_VERIFY(drawer->property("opened").toBool());
    // The drawer starts open here, as the main window would leave it. The first click closes it,
    // the second opens it by the button, and the third closes what the button opened.
    for (const bool open : {false, true, false}) {
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        // The property differs with the direction: opened becomes true at the end of the slide in,
        // while visible becomes false at the end of the slide out. Each marks the finished
        // movement.
        QTRY_COMPARE(drawer->property(open ? "opened" : "visible").toBool(), open);
        // Settled: nothing opens or closes it afterwards.
        QTRY_COMPARE(drawer->property("position").toReal(), open ? 1.0 : 0.0);
        // Checked again after the position has come to rest, which would catch a click that first
        // closed the drawer and then opened it again.
        QCOMPARE(drawer->property("visible").toBool(), open);
    }
    // Clicked while it slides out after an entry, it opens again.
    QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
    QTRY_VERIFY(drawer->property("opened").toBool());
    QVERIFY(QMetaObject::invokeMethod(drawer, "close"));
    // The click below has to fall between closingNow going false and the drawer disappearing. The
    // check on visible confirms that the drawer is still sliding; otherwise the test would merely
    // repeat an ordinary opening.
    QTRY_VERIFY(!drawer->property("closingNow").toBool());
    QVERIFY(drawer->property("visible").toBool());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTRY_VERIFY(drawer->property("opened").toBool());
}

void tst_Drawer::openedTraceShowsFileGlyph()
{
    loadScene();
    const QString path = m_dir.filePath(QStringLiteral("glyph.ofdr"));
    QVERIFY(zeftest::writeSmallMeasurementFile(path));
    openTrace(path);
    QObject* model = find("zefId");
    QTRY_VERIFY(model->property("systemReady").toBool());
    // The trace takes the file's name without its extension: glyph.ofdr becomes "glyph" in slot 0.
    QCOMPARE(model->property("traceNameList").toStringList().value(0), QStringLiteral("glyph"));
    QObject* combo = find(find("saveTraceDialogId"), "traceCombo");
    QVariant glyph;
    // A QML function without declared types takes and returns QVariant, so both arguments have to
    // be wrapped as QVariant or the call is not found.
    QVERIFY(
        QMetaObject::invokeMethod(combo, "glyphImage", Q_RETURN_ARG(QVariant, glyph), Q_ARG(QVariant, 0)));
    QCOMPARE(glyph.toString(), QStringLiteral("images/file.png"));
}

// The save browser opens on the first slot holding a trace, keeps the slot
// the operator chose while the names change, and saves no empty slot.
void tst_Drawer::saveBrowserFollowsTraces()
{
    loadScene();
    QObject* model = find("zefId");
    const QString path = m_dir.filePath(QStringLiteral("slots.ofdr"));
    QVERIFY(zeftest::writeSmallMeasurementFile(path));
    // The same file is opened twice to fill slots 0 and 1. The wait inside the loop matters,
    // because the second opening has to find slot 0 taken.
    for (int slot = 0; slot < 2; ++slot) {
        openTrace(path);
        QTRY_COMPARE(model->property("traceHasData").value<QVector<bool>>().value(slot), true);
    }
    // Leaves slot 1 as the one slot with a trace, so opening on index 1 cannot be mistaken for a
    // plain default of 0.
    QVERIFY(QMetaObject::invokeMethod(model, "clearOfdrData", Q_ARG(int, 0)));

    QObject* browser = find("saveTraceDialogId");
    QObject* combo = find(browser, "traceCombo");
    QObject* save = find(browser, "actionButton");
    // With a file name in place, the slot is what changes between the checks of the save button.
    browser->setProperty("fileName", QStringLiteral("kept"));
    browser->setProperty("visible", true);
    // A failed check returns from the test early; the guard closes the browser on that way out as
    // well.
    const auto closeBrowser = qScopeGuard([browser] { browser->setProperty("visible", false); });
    QCOMPARE(combo->property("currentIndex").toInt(), 1);
    QVERIFY(save->property("enabled").toBool());

    // An empty slot chosen: nothing to save.
    combo->setProperty("currentIndex", 3);
    // Setting currentIndex from code does not emit activated, which a combo box keeps for choices
    // made by the user. The signal is raised by hand so that the browser takes the index as the
    // operator's choice.
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 3)));
    QVERIFY(!save->property("enabled").toBool());

    // Chosen again while a file opens into slot 0: the names change, the
    // choice stays.
    combo->setProperty("currentIndex", 1);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1)));
    // Kept to prove that the list really changed. Without that wait the index check could pass
    // before the new trace had arrived.
    const QStringList names = model->property("traceNameList").toStringList();
    openTrace(path);
    QTRY_VERIFY(model->property("traceNameList").toStringList() != names);
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 1);
    QVERIFY(save->property("enabled").toBool());
}

// Saves one stretch three times: in metres, in feet, and in feet over an existing file. The sample
// rows have to be the same each time, which they are only if the typed bounds are converted from
// the display unit.
void tst_Drawer::segmentSavedInDisplayUnits()
{
    loadScene();
    const QString path = m_dir.filePath(QStringLiteral("segment.ofdr"));
    QVERIFY(zeftest::writeSmallMeasurementFile(path));
    openTrace(path);
    QObject* model = find("zefId");
    QTRY_VERIFY(model->property("systemReady").toBool());

    // The same stretch of fibre typed in metres, then in feet.
    const double start_m = 0.5;
    const double end_m = 1.2;
    model->setProperty("displayUnits", int(StringCodes::Unit_m));
    saveSegment(QStringLiteral("metres"), start_m, end_m);
    // Read without waiting, so the export has to be complete when the accepted signal returns.
    const QString metres = tsvSamples(m_dir.filePath(QStringLiteral("metres.tsv")));
    // Guards the comparisons below: two exports without any sample rows would also be equal.
    QVERIFY(metres.count(QLatin1Char('\t')) > 100);

    model->setProperty("displayUnits", int(StringCodes::Unit_ft));
    double start_ft = 0;
    double end_ft = 0;
    // The model's own conversion supplies the feet, so typed bounds and program agree on the
    // factor. The method is typed in C++, hence the double return argument instead of a QVariant.
    QVERIFY(QMetaObject::invokeMethod(model, "convertUnits", Q_RETURN_ARG(double, start_ft), Q_ARG(int, 0),
                                      Q_ARG(double, start_m), Q_ARG(int, StringCodes::Unit_m),
                                      Q_ARG(int, StringCodes::Unit_ft)));
    QVERIFY(QMetaObject::invokeMethod(model, "convertUnits", Q_RETURN_ARG(double, end_ft), Q_ARG(int, 0),
                                      Q_ARG(double, end_m), Q_ARG(int, StringCodes::Unit_m),
                                      Q_ARG(int, StringCodes::Unit_ft)));
    // 1.2 m is about 3.94 ft, above the limit of 3.6. A conversion that returned its input
    // unchanged, or left the 0 in place, would fail here.
    QVERIFY(end_ft > 3 * end_m);
    saveSegment(QStringLiteral("feet"), start_ft, end_ft);
    const QString feetPath = m_dir.filePath(QStringLiteral("feet.tsv"));
    QCOMPARE(tsvSamples(feetPath), metres);

    // The repeated call after the overwrite question converts as well.
    QVERIFY(zeftest::writeFile(feetPath, "old export"));
    saveSegment(QStringLiteral("feet"), start_ft, end_ft);
    QObject* question = find("overWriteFileDialogId");
    QTRY_VERIFY(question->property("visible").toBool());
    // While the question is open the old file has to be untouched.
    QCOMPARE(zeftest::readFile(feetPath), QByteArray("old export"));
    QVERIFY(QMetaObject::invokeMethod(question, "accept"));
    // This time the save runs after the question is accepted, so the file is polled until its
    // samples match.
    QTRY_COMPARE(tsvSamples(feetPath), metres);
}

// Ticks belong to the dialog's list of filenames, not to the row items, which the list view
// destroys and builds again while scrolling. The test follows that list through scrolling, select
// all, a delete and a change on the controller's side.
void tst_Drawer::manageConfigurationKeepsTicks()
{
    QStringList names;
    // cfg00 to cfg39, more rows than the view shows at once, so that some are not built. The
    // two-digit numbers keep the names in the same order if they are sorted.
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("cfg%1").arg(i, 2, 10, QLatin1Char('0'));
    m_controller->instrument()->setConfigFiles(names);
    loadScene();
    connectController();
    auto* dialog = qobject_cast<QQuickWindow*>(find("manageConfigurationId"));
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->property("listedNames").toStringList(), names);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* list = qobject_cast<QQuickItem*>(find(dialog, "configurationList"));
    QVERIFY(list);

    // Rows are items of the view only, not children of the window.
    auto tick = [&](const QString& name) {
        // Null when the row is not built at the moment, which the test uses to tell whether a row
        // has left the view.
        return zeftest::findItem(list, QStringLiteral("configurationTick_") + name);
    };
    // The position is mapped into the dialog's scene because the dialog is a window of its own,
    // and the click goes to it rather than to the main window.
    auto click = [dialog](QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    };

    // A ticked row scrolled out of the view and back keeps its tick.
    QTRY_VERIFY(tick(QStringLiteral("cfg01")));
    click(tick(QStringLiteral("cfg01")));
    QCOMPARE(dialog->property("filenames").toStringList(), QStringList{QStringLiteral("cfg01")});
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    // Waits until the row is really gone. Otherwise the check after scrolling back could look at
    // the same item, which would keep its tick in any case.
    QTRY_VERIFY(!tick(QStringLiteral("cfg01")));
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtBeginning"));
    QTRY_VERIFY(tick(QStringLiteral("cfg01")));
    QVERIFY(tick(QStringLiteral("cfg01"))->property("checked").toBool());
    // The neighbouring row shows that the tick came back by name and that the rebuilt rows are not
    // simply all ticked.
    QVERIFY(!tick(QStringLiteral("cfg00"))->property("checked").toBool());

    // Select all takes the rows never built too; a delete sends them all.
    click(qobject_cast<QQuickItem*>(find(dialog, "selectAllBox")));
    QCOMPARE(dialog->property("filenames").toStringList(), names);
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    QTRY_VERIFY(tick(QStringLiteral("cfg39")));
    QVERIFY(tick(QStringLiteral("cfg39"))->property("checked").toBool());
    // Unticking one row leaves the others.
    click(tick(QStringLiteral("cfg39")));
    // cfg00 to cfg38, in the order listed: 39 names.
    QCOMPARE(dialog->property("filenames").toStringList(), names.mid(0, 39));
    QObject* confirm = find(dialog, "okToDeleteDialogId");
    click(qobject_cast<QQuickItem*>(find(dialog, "deleteConfigurationButton")));
    QTRY_VERIFY(confirm->property("visible").toBool());
    QCOMPARE(confirm->property("promptList").toStringList(), names.mid(0, 39));
    QVERIFY(QMetaObject::invokeMethod(confirm, "accept"));
    QTRY_COMPARE(zeftest::countOf(*m_controller, QStringLiteral("slot_deleteConfig")), 1);
    // The names travel as one list in the first argument of a single call, not as one call for
    // each name.
    QCOMPARE(
        zeftest::lastOf(*m_controller, QStringLiteral("slot_deleteConfig")).arguments.value(0).toStringList(),
        names.mid(0, 39));

    // A ticked name the controller no longer lists leaves filenames.
    QStringList remaining = names;
    remaining.removeAll(QStringLiteral("cfg05"));
    m_controller->instrument()->setConfigFiles(remaining);
    // 39 names were still ticked after cfg39 was unticked, and losing cfg05 leaves 38.
    QTRY_COMPARE(dialog->property("filenames").toStringList().size(), 38);
    QVERIFY(!dialog->property("filenames").toStringList().contains(QStringLiteral("cfg05")));
}

void tst_Drawer::manualsOpenByName()
{
    ViewerRecorder viewer;
    // The handler is registered for the whole process, and it replaces the desktop's viewer for
    // file URLs. Without it the test would start a real viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    // Declared after the recorder, so it runs before the recorder is destroyed, on a failed check
    // too. Later tests do not meet a handler whose object is gone.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    loadScene();
    QObject* drawer = find("drawerId");
    QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
    QTRY_VERIFY(drawer->property("opened").toBool());
    for (const char* entry : {"drawerWhatsNewEntry", "drawerUserGuideEntry", "drawerSetupGuideEntry"})
        QVERIFY(QMetaObject::invokeMethod(find(entry), "triggered"));
    // Triggering an entry also closes the drawer.
    QTRY_VERIFY(!drawer->property("visible").toBool());
    QStringList opened;
    for (const QUrl& url : viewer.urls) {
        opened << url.fileName();
        // The URLs point at the copies in this test's cache folder. The size check beside it rules
        // out a copy that was created but left empty.
        QVERIFY(url.toLocalFile().startsWith(m_dir.filePath(QStringLiteral("cache"))));
        QVERIFY(QFileInfo(url.toLocalFile()).size() > 0);
    }
    // The full list is compared, so the order of the three entries counts and each may open its
    // manual just once.
    QCOMPARE(opened, (QStringList{QStringLiteral("Tarn 4810 Whats New.pdf"),
                                  QStringLiteral("Tarn 4810 User Guide.pdf"),
                                  QStringLiteral("Tarn 4810 Setup Guide.pdf")}));
}

// Needs the link, because some of the entries are hidden while disconnected. An entry narrower
// than its implicit width would cut its own text.
void tst_Drawer::menusFitTheirEntries()
{
    loadScene();
    connectController();
    QObject* drawer = find("drawerId");
    QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
    QTRY_VERIFY(drawer->property("opened").toBool());
    // Each row of the drawer with the entries its menu has to show. A new entry should be added
    // here, or its width goes unchecked.
    const QList<QPair<const char*, QList<const char*>>> rows = {
        {"drawerFileRow", {"drawerOpenEntry", "drawerSaveEntry"}},
        {"drawerSettingsRow",
         {"drawerAcquisitionSettingsEntry", "drawerMeasurementSettingsEntry",
          "drawerCalibrationSettingsEntry"}},
        {"drawerConfigurationRow",
         {"drawerLoadConfigurationEntry", "drawerSaveConfigurationEntry", "drawerDefaultConfigurationEntry",
          "drawerDeleteConfigurationEntry"}},
    };
    for (const auto& [rowName, entries] : rows) {
        auto* row = qobject_cast<QQuickItem*>(find(rowName));
        QVERIFY(row);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        for (const char* entryName : entries) {
            auto* entry = qobject_cast<QQuickItem*>(find(entryName));
            QTRY_VERIFY2(entry->isVisible(), entryName);
            QVERIFY2(entry->width() >= entry->implicitWidth(), entryName);
        }
        // Closed before the next row is clicked, as a press beside an open menu would close that
        // menu instead of opening the next one.
        QVERIFY(QMetaObject::invokeMethod(row->property("menu").value<QObject*>(), "close"));
    }
}

void tst_Drawer::configurationKeys()
{
    loadScene();
    connectController();
    // The fake controller lists two configurations of its own. Waiting for them means the combo
    // box has something to submit.
    QTRY_COMPARE(find("zefIntfId")->property("configFiles").toStringList().size(), 2);

    // Return submits while the combo box holds the focus.
    auto* load = qobject_cast<QQuickWindow*>(find("loadConfigurationDialogId"));
    load->show();
    // Key presses go to the active window, so being visible is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(load));
    auto* combo = qobject_cast<QQuickItem*>(find(load, "configurationCombo"));
    QTRY_VERIFY(combo->hasActiveFocus());
    QTest::keyClick(load, Qt::Key_Return);
    QTRY_VERIFY(!load->isVisible());
    // The combo box was left as it was, so its first entry is submitted. The compared text is the
    // method with its argument in brackets, and the one-element list also rules out a second call.
    QTRY_COMPARE(m_controller->commandTexts().filter(QStringLiteral("slot_setConfig")),
                 QStringList{QStringLiteral("slot_setConfig(default)")});

    // Escape closes the default dialog without a word to the controller.
    auto* chooseDefault = qobject_cast<QQuickWindow*>(find("defaultConfigurationDialogId"));
    chooseDefault->show();
    QVERIFY(QTest::qWaitForWindowActive(chooseDefault));
    QTest::keyClick(chooseDefault, Qt::Key_Escape);
    QTRY_VERIFY(!chooseDefault->isVisible());
    // A command that must not come cannot be waited for. After a full exchange with the
    // instrument, anything sent by the Escape key would have arrived as well.
    QVERIFY(zeftest::instrumentRoundTrip(m_window));
    QVERIFY(m_controller->commandTexts().filter(QStringLiteral("slot_setDefaultConfig")).isEmpty());
}

namespace {

// A name of n characters, in words of at most ten.
QString longName(int n)
{
    // Characters 0 to 9 are letters, character 10 is a space, and so on in steps of 11. A length
    // of 12 gives "abcdefghij l". The spaces let a text wrap; a length that is a multiple of 11
    // ends in one.
    QString name;
    while (name.size() < n)
        name += name.size() % 11 == 10 ? QLatin1Char(' ') : QChar(QLatin1Char('a' + name.size() % 26));
    return name;
}

// Empty when the item lies wholly inside its window; else where it lies.
QString outsideItsWindow(QQuickItem* item)
{
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The item is mapped to scene coordinates, so the window is taken from 0,0 and not from its
    // place on the desktop. An item that touches an edge still counts as inside.
    const QRectF window(QPointF(0, 0), item->window()->size());
    if (window.contains(shown))
        return QString();
    return QStringLiteral("%1 at %2,%3 %4x%5 in a window of %6x%7")
        .arg(item->objectName())
        .arg(shown.x())
        .arg(shown.y())
        .arg(shown.width())
        .arg(shown.height())
        .arg(window.width())
        .arg(window.height());
}

} // namespace

void tst_Drawer::longNamesStayInside_data()
{
    QTest::addColumn<QString>("dialog");
    // The value is the dialog's object name, and it also selects the branch in the test that
    // brings this dialog up.
    QTest::newRow("failed save, a 300-character path") << "messageDialogId";
    QTest::newRow("overwrite prompt, a 200-character name") << "overWriteFileDialogId";
    QTest::newRow("trace settings, a 140-character name") << "traceSettingsDialog0";
}

// A long path or name neither widens a dialog past the main window nor
// hides its text or its OK.
void tst_Drawer::longNamesStayInside()
{
    QFETCH(QString, dialog);
    loadScene();
    const bool settings = dialog == QLatin1String("traceSettingsDialog0");
    // Just the settings dialog shows the trace's own name, so it gets the long one. The other two
    // cases test a long name given to the file being saved.
    const QString traceName = settings ? longName(140) : QStringLiteral("trace");
    QVERIFY(zeftest::writeSmallMeasurementFile(m_dir.filePath(traceName + QStringLiteral(".ofdr"))));
    openTrace(m_dir.filePath(traceName + QStringLiteral(".ofdr")));
    QObject* model = find("zefId");
    QTRY_COMPARE(model->property("traceNameList").toStringList().value(0), traceName);

    QObject* browser = find("saveTraceDialogId");
    browser->setProperty("writeMeasurements", true);
    browser->setProperty("writeTSVDataFile", false);
    browser->setProperty("saveDelaySegment", false);
    QString shownText;
    QQuickWindow* window = nullptr;
    if (dialog == QLatin1String("messageDialogId")) {
        // Fills the path up to exactly 240 characters in parts of at most 100, since file systems
        // limit a single name to about 255. From a folder of 30 characters it grows to 131, 232
        // and, with a last part of 7, to 240.
        QString folder = m_dir.path();
        while (folder.size() < 240)
            folder += QLatin1Char('/') + longName(qMin(100, 240 - folder.size() - 1));
        QVERIFY(QDir().mkpath(folder));
        // What remains of 300 after the folder, the slash and the five characters of ".ofdr": 300
        // - 240 - 1 - 5 = 54.
        const QString name = longName(300 - folder.size() - 1 - 5);
        QCOMPARE(QString(folder + QLatin1Char('/') + name + QStringLiteral(".ofdr")).size(), 300);
        browser->setProperty("currentDirectory", folder);
        browser->setProperty("fileUrls", QStringList{name});
        zeftest::LogCapture log;
        {
            // The folder exists, so the limit is what makes the write fail. It is kept to this
            // inner block, which means the write must be tried before accepted returns, and later
            // output is not affected.
            zeftest::FileSizeLimit limit(0);
            QVERIFY(limit.ok());
            QVERIFY(QMetaObject::invokeMethod(browser, "accepted"));
        }
        const QList<zeftest::LogLine> lines = log.take();
        // The log has to name the full path, which shows that the dialog opened for this failure
        // and not for some other one.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const zeftest::LogLine& line) {
            return line.text.endsWith(QStringLiteral("Unable to write file: ") + folder + QLatin1Char('/') +
                                      name + QStringLiteral(".ofdr"));
        }));
        shownText = folder + QLatin1Char('/') + name + QStringLiteral(".ofdr");
    } else if (dialog == QLatin1String("overWriteFileDialogId")) {
        // With its extension the name has 205 characters, still allowed for a single file. Writing
        // the file first is what brings up the overwrite question.
        const QString name = longName(200);
        QVERIFY(zeftest::writeFile(m_dir.filePath(name + QStringLiteral(".ofdr")), "old"));
        browser->setProperty("currentDirectory", m_dir.path());
        browser->setProperty("fileUrls", QStringList{name});
        QVERIFY(QMetaObject::invokeMethod(browser, "accepted"));
        shownText = name + QStringLiteral(".ofdr");
    } else {
        // The settings dialog is looked up among the application's windows by its object name, not
        // through the main window. It is shown directly instead of through the plot's controls.
        for (QWindow* each : QGuiApplication::allWindows())
            if (each->objectName() == dialog)
                window = qobject_cast<QQuickWindow*>(each);
        QVERIFY(window);
        window->show();
    }
    if (!window)
        window = qobject_cast<QQuickWindow*>(find(qPrintable(dialog)));
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The window system reports a new size only once the window is shown.
    const auto shown = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QTRY_VERIFY2(m_window->geometry().contains(window->geometry()),
                 qPrintable(shown(window->geometry()) + QStringLiteral(" outside the main window at ") +
                            shown(m_window->geometry())));
    QQuickItem* ok = nullptr;
    if (settings) {
        // The name is cut at the right and shown whole on hover.
        auto* name = window->findChild<QQuickItem*>(QStringLiteral("traceSettings0Name"));
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), traceName);
        // Makes sure the name is long enough to be cut; otherwise the tip below would prove
        // nothing.
        QVERIFY(name->property("truncated").toBool());
        QCOMPARE(outsideItsWindow(name), QString());
        QTest::mouseMove(window, name->mapToScene(QPointF(10, name->height() / 2)).toPoint());
        // Collects the texts on the window's overlay, where tips are drawn. The comparison expects
        // exactly one, the uncut name.
        const auto tips = [window] {
            QStringList texts;
            zeftest::overlayTexts(window->contentItem(), false, texts);
            return texts;
        };
        QTRY_COMPARE(tips(), QStringList{traceName});
        ok = window->findChild<QQuickItem*>(QStringLiteral("traceSettings0Ok"));
    } else {
        // Every line of the message inside the window.
        auto* text = window->findChild<QQuickItem*>(QStringLiteral("messageDialogText"));
        QVERIFY(text);
        QVERIFY(text->property("text").toString().contains(shownText));
        QCOMPARE(outsideItsWindow(text), QString());
        // A text can paint beyond its item's box, so the item lying inside the window is not
        // enough. The painted width and height have to fit the box too.
        QVERIFY(text->property("contentWidth").toDouble() <= text->width());
        QVERIFY(text->property("contentHeight").toDouble() <= text->height());
        ok = window->findChild<QQuickItem*>(QStringLiteral("messageDialogOkButton"));
    }
    QVERIFY(ok);
    QCOMPARE(outsideItsWindow(ok), QString());
    // A real click instead of a call to accept, so a button that is covered or out of reach fails
    // the test.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    QTRY_VERIFY(!window->isVisible());
}

// Windows are created in this process, so the main function has to set up a GUI application.
QTEST_MAIN(tst_Drawer)
#include "tst_drawer.moc"
