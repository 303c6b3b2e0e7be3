// Finding and describing the controls of a Qt Quick scene: the candidate
// walk, the six resolution passes, listWidgets, listPopupWindows and
// getWidgetInfo with their exact replies.
#include "SceneFixture.h"

#include <QQmlComponent>
#include <QQmlProperty>
#include <QRasterWindow>
#include <QtTest>

#include <cmath>

using qtlib::bellis::TarnQtGuiService;
using zeftest::SceneFixture;

// Runs the service against one loaded scene and compares its answers with what the scene's own
// objects report, often down to the exact reply text. QtTest calls initTestCase first, then the
// slots in declared order, each _data slot supplying rows to the test of the same name, and
// cleanupTestCase last. The slots share the scene, its windows and the keyboard focus, so a test
// that opens a popup, selects a row or moves the focus puts that back for the tests after it.
// Helper functions build the expected geometry text and pull object names out of a reply. The test
// of the entry limit comes last and loads a second engine beside the shared one.
class tst_GuiServiceFind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowNamingRule_data();
    void windowNamingRule();
    void allQuickWindowsKeepsHiddenOnes();
    void interactiveTest_data();
    void interactiveTest();
    void candidatesReachEveryPartOfTheWindow();
    void resolution_data();
    void resolution();
    void listWidgetsLists();
    void listWidgetsEntryForms();
    void listWidgetsFilterIgnoresCase();
    void comboPopupRowsListedAndClickable();
    void listPopupWindowsForms();
    void getWidgetInfoKeys_data();
    void getWidgetInfoKeys();
    void getWidgetInfoNotFound();
    void listRowFoundByName();
    void unboundGeometryIsClamped();
    void listWidgetsStopsAt500();

private:
    QString geometryText(const QQuickItem* item) const;
    static QStringList namesOf(const QJsonArray& entries);

    SceneFixture m_scene;
    // Looked up once in initTestCase and null before that. The pointer is borrowed from the scene
    // and is not deleted here.
    QQuickWindow* m_second = nullptr;
};

// Builds the geometry object as the replies spell it: compact, with its keys in alphabetical
// order. A button 100 wide and 40 high at scene position 12, 8 gives
// {"h":40,"w":100,"x":12,"y":8}.
QString tst_GuiServiceFind::geometryText(const QQuickItem* item) const
{
    // Scene coordinates include the offsets of all visual parents. The item's own x and y are
    // relative to its direct parent and would differ for a nested control.
    const QPointF p = item->mapToScene(QPointF(0, 0));
    // The int conversion cuts toward zero, so 39.9 becomes 39. Rounding here instead would make
    // the text differ from the reply whenever a size or position is fractional.
    return QStringLiteral("{\"h\":%1,\"w\":%2,\"x\":%3,\"y\":%4}")
        .arg(int(item->height()))
        .arg(int(item->width()))
        .arg(int(p.x()))
        .arg(int(p.y()));
}

// Gives one name per entry in the same order. An entry without a name yields an empty string
// rather than being dropped, so callers that count or compare names must allow for that.
QStringList tst_GuiServiceFind::namesOf(const QJsonArray& entries)
{
    QStringList names;
    for (const QJsonValue& entry : entries)
        names.append(entry.toObject().value(QStringLiteral("objectName")).toString());
    return names;
}

// A failed check here makes QtTest skip the test slots, so they can rely on both windows being
// present.
void tst_GuiServiceFind::initTestCase()
{
    QVERIFY(m_scene.load(QStringLiteral("AutomationScene.qml")));
    m_second = m_scene.quickWindow(QStringLiteral("secondWindow"));
    QVERIFY(m_second);
    QVERIFY(QTest::qWaitForWindowExposed(m_second));
    // Showing another window can move the focus, so the main window is activated last to give the
    // tests a known start.
    QVERIFY(SceneFixture::activate(m_scene.window()));
}

void tst_GuiServiceFind::cleanupTestCase()
{
    m_scene.unload();
}

// The rows remove one source of the name at a time, so each shows which source comes next when the
// one before it is empty.
void tst_GuiServiceFind::windowNamingRule_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title first") << "Settings"
                                 << "settingsWindow"
                                 << "Settings";
    QTest::newRow("object name") << ""
                                 << "settingsWindow"
                                 << "settingsWindow";
    QTest::newRow("class name") << ""
                                << ""
                                << "QQuickWindow";
}

void tst_GuiServiceFind::windowNamingRule()
{
    QFETCH(QString, title);
    QFETCH(QString, objectName);
    QFETCH(QString, expected);
    // The window is never shown, as the rule needs nothing but its properties. It is destroyed at
    // the end of each row and so does not turn up in later window lists.
    QQuickWindow window;
    window.setTitle(title);
    window.setObjectName(objectName);
    QCOMPARE(TarnQtGuiService::windowTitle(&window), expected);
}

void tst_GuiServiceFind::allQuickWindowsKeepsHiddenOnes()
{
    QRasterWindow plain; // not a Qt Quick window
    const QList<QQuickWindow*> windows = TarnQtGuiService::allQuickWindows();
    QStringList names;
    for (QQuickWindow* window : windows)
        names.append(window->objectName());
    // The order of the windows is not under test, so the names are sorted. A list comparison still
    // catches a window that is missing, extra or listed twice.
    names.sort();
    QCOMPARE(names, QStringList({"hiddenWindow", "mainWindow", "modalDialog", "secondWindow"}));
}

// Being visual and being interactive are separate matters: the button group has no geometry yet
// counts as interactive, while the rectangle and the list row are visual and do not.
void tst_GuiServiceFind::interactiveTest_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("interactive");

    QTest::newRow("check box") << "autoCheck" << true;
    QTest::newRow("kit button by component name") << "kitButton" << true;
    QTest::newRow("tab button") << "firstTab" << true;
    QTest::newRow("button group") << "choiceGroup" << true;
    QTest::newRow("text") << "heading" << false;
    QTest::newRow("rectangle") << "plainRect" << false;
    QTest::newRow("list row") << "traceRow0" << false;
}

void tst_GuiServiceFind::interactiveTest()
{
    QFETCH(QString, objectName);
    QFETCH(bool, interactive);
    QObject* object = m_scene.object(objectName);
    QVERIFY(object);
    QCOMPARE(TarnQtGuiService::isInteractiveQuickItem(object), interactive);
    // QML adds a generated suffix to the class name of a type written in QML, in the style of
    // TarnButton_QMLTYPE_12. The number can change between runs, so the check covers the start
    // alone.
    if (objectName == QLatin1String("kitButton"))
        QVERIFY(QByteArray(object->metaObject()->className()).startsWith("TarnButton"));
}

void tst_GuiServiceFind::candidatesReachEveryPartOfTheWindow()
{
    const QList<QObject*> main = TarnQtGuiService::windowCandidates(m_scene.window());
    // A control can be reachable both as a QObject child and as a visual child. Equal sizes of the
    // set and the list prove that the walk returned no object twice.
    QSet<QObject*> unique(main.begin(), main.end());
    QCOMPARE(unique.size(), main.size());
    // These names stand for different places to look: the header, list rows, and objects such as
    // the timer and the button group that are not visual items.
    for (const char* name :
         {"pressButton", "headerButton", "autoCheck", "traceRow2", "pollTimer", "choiceGroup"})
        QVERIFY2(main.contains(m_scene.object(QString::fromLatin1(name))), name);
    // Child windows keep their own controls.
    for (const char* name : {"secondButton", "hiddenWindowButton", "closeDialogButton"})
        QVERIFY2(!main.contains(m_scene.object(QString::fromLatin1(name))), name);
    for (QObject* object : main)
        QVERIFY(!object->isWindowType());

    // The separation is checked from the other side too: the second window yields its own button
    // and none from the main window.
    const QList<QObject*> second = TarnQtGuiService::windowCandidates(m_second);
    QVERIFY(second.contains(m_scene.object(QStringLiteral("secondButton"))));
    QVERIFY(!second.contains(m_scene.object(QStringLiteral("pressButton"))));
}

// Each row pairs an identifier with the one control it must reach, so the rows together fix the
// order of the passes as well as how each pass compares text.
void tst_GuiServiceFind::resolution_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("secondFocused");
    QTest::addColumn<QString>("expected"); // object name; empty: nothing found

    QTest::newRow("hidden control by object name") << "hiddenControl" << false << "hiddenControl";
    QTest::newRow("object name in a header") << "headerButton" << false << "headerButton";
    QTest::newRow("object name in another window") << "secondButton" << false << "secondButton";
    // The button exists and has this exact object name, yet nothing is found, because its window
    // is hidden. A hidden control inside a visible window, as in the first row, is still found.
    QTest::newRow("hidden window is not searched") << "hiddenWindowButton" << false << "";
    // Both halves must match: "CheckBox" is contained in the class name with the same letter case,
    // and "Auto" matches the text "auto" in any case. The next row changes the case of the class
    // half alone and finds nothing.
    QTest::newRow("class part contained, text any case") << "CheckBox::Auto" << false << "autoCheck";
    QTest::newRow("class part is case-sensitive") << "checkbox::Auto" << false << "";
    QTest::newRow("leading :: is not split") << "::Run" << false << "colonButton";
    QTest::newRow("exact text") << "press me" << false << "pressButton";
    QTest::newRow("text of a header control") << "MENU" << false << "headerButton";
    QTest::newRow("text contains") << "further" << false << "goFurther";
    QTest::newRow("kit control by text") << "kit act" << false << "kitButton";
    QTest::newRow("class name contains") << "slider" << false << "levelSlider";
    // The heading is not interactive, so the passes over interactive controls leave it out and it
    // is reached after them.
    QTest::newRow("heading in the last pass") << "measurement overview" << false << "heading";
    QTest::newRow("focus window first: main") << "Apply" << false << "applyMain";
    // Both windows hold a control that answers to "Apply". The same identifier therefore gives
    // applyMain or applySecond depending on which window has the focus.
    QTest::newRow("focus window first: second") << "Apply" << true << "applySecond";
    // With the second window focused, goFurther there contains "go", but goButton in the main
    // window matches in an earlier pass. A pass therefore has to cover all searched windows before
    // the next pass begins; finishing one window first would return goFurther.
    QTest::newRow("earlier pass beats focus window") << "go" << true << "goButton";
    QTest::newRow("nothing") << "no such control" << false << "";
}

void tst_GuiServiceFind::resolution()
{
    QFETCH(QString, identifier);
    QFETCH(bool, secondFocused);
    QFETCH(QString, expected);

    // The focus must be settled before the service is asked, since the search starts with the
    // focus window.
    QVERIFY(SceneFixture::activate(secondFocused ? m_second : m_scene.window()));
    // A null result turns into a null QString, which compares equal to the empty expected text of
    // the rows that find nothing.
    const QObject* found = m_scene.service()->resolveQuickItem(identifier, QString());
    QCOMPARE(found ? found->objectName() : QString(), expected);

    // getWidgetInfo resolves the same way.
    const QString reply = m_scene.service()->getWidgetInfo(identifier);
    // The identifiers of these rows need no JSON escaping, so they can be pasted into the expected
    // text as they are. Quotes are covered by getWidgetInfoNotFound.
    if (expected.isEmpty())
        QCOMPARE(reply, QStringLiteral("{\"error\":\"QML item not found: %1\"}").arg(identifier));
    else
        QCOMPARE(SceneFixture::parseObject(reply).value("objectName").toString(), expected);
    QVERIFY(SceneFixture::activate(m_scene.window()));
}

void tst_GuiServiceFind::listWidgetsLists()
{
    bool ok = false;
    const QJsonArray entries = SceneFixture::parseArray(m_scene.service()->listWidgets(QString()), &ok);
    QVERIFY(ok);
    QStringList names = namesOf(entries);
    names.removeAll(QString()); // unnamed parts of controls (a combo box's field, indicators)
    const QStringList expected{
        "headerButton", "pressButton", "autoCheck",    "powerSwitch", "modeCombo", "levelSlider",
        "nameField",    "kitButton",   "colonButton",  "applyMain",   "goButton",  "openDialogButton",
        "rangeSlider",  "tabs",        "firstTab",     "secondTab",   "switchRow", "countSpin",
        "rectSwitch",   "choiceGroup", "secondButton", "applySecond", "goFurther"};
    for (const QString& name : expected) {
        // The count must be exactly one, so a control that is reached along two paths and listed
        // twice fails as surely as a missing one.
        QVERIFY2(names.count(name) == 1, qPrintable(name + " listed " + QString::number(names.count(name))));
    }
    // These are left out for different reasons: hidden control, not interactive, not visual,
    // inside a hidden window, or inside a popup that is still closed.
    for (const char* name : {"hiddenControl", "heading", "plainRect", "pollTimer", "hiddenWindowButton",
                             "closeDialogButton", "traceRow0", "modeRowLabel0", "badge"})
        QVERIFY2(!names.contains(QString::fromLatin1(name)), name);
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("objectName").toString();
        // Unnamed parts and names outside the list have no known window here, so they are passed
        // over.
        if (!expected.contains(name))
            continue;
        const bool inSecond = name == QLatin1String("secondButton") || name == QLatin1String("applySecond") ||
                              name == QLatin1String("goFurther");
        QCOMPARE(entry.value("window").toString(),
                 inSecond ? QStringLiteral("Second Window") : QStringLiteral("Automation Scene"));
    }
}

void tst_GuiServiceFind::listWidgetsEntryForms()
{
    const QString reply = m_scene.service()->listWidgets(QString());
    const QQuickItem* button = m_scene.item(QStringLiteral("pressButton"));
    const QString buttonEntry =
        QStringLiteral("{\"className\":\"%1\",\"enabled\":true,\"geometry\":%2,"
                       "\"objectName\":\"pressButton\",\"text\":\"Press Me\","
                       "\"window\":\"Automation Scene\"}")
            .arg(QString::fromLatin1(button->metaObject()->className()), geometryText(button));
    // The raw text is searched instead of parsed JSON, because parsing would hide a change in key
    // order or spacing.
    QVERIFY2(reply.contains(buttonEntry), qPrintable(reply));
    // A non-visual object: no geometry, and no "enabled" property of its own.
    const QString groupEntry =
        QStringLiteral("{\"className\":\"%1\",\"enabled\":false,\"objectName\":\"choiceGroup\",\"text\":\"\","
                       "\"window\":\"Automation Scene\"}")
            .arg(QString::fromLatin1(
                m_scene.object(QStringLiteral("choiceGroup"))->metaObject()->className()));
    QVERIFY2(reply.contains(groupEntry), qPrintable(reply));
    QVERIFY(reply.startsWith(QLatin1String("[{")));
    QVERIFY(!reply.contains(QLatin1Char('\n')));
}

void tst_GuiServiceFind::listWidgetsFilterIgnoresCase()
{
    const QJsonArray all = SceneFixture::parseArray(m_scene.service()->listWidgets(QString()));
    const QJsonArray buttons =
        SceneFixture::parseArray(m_scene.service()->listWidgets(QStringLiteral("BUTTON")));
    // The expected list is built from the unfiltered reply, so the filter must keep whole entries
    // and their order, not just the right names.
    QJsonArray expected;
    for (const QJsonValue& value : all) {
        if (value.toObject()
                .value("className")
                .toString()
                .contains(QLatin1String("button"), Qt::CaseInsensitive))
            expected.append(value);
    }
    QCOMPARE(buttons, expected);
    const QStringList names = namesOf(buttons);
    // Named controls are checked as well, because two empty lists would also compare equal above.
    // choiceGroup belongs here because its class name contains "Button", though it is not a button
    // itself.
    for (const char* name :
         {"pressButton", "kitButton", "choiceGroup", "firstTab", "headerButton", "secondButton"})
        QVERIFY2(names.contains(QString::fromLatin1(name)), name);
    QVERIFY(!names.contains(QStringLiteral("autoCheck")));
    QVERIFY(!names.contains(QStringLiteral("levelSlider")));
}

void tst_GuiServiceFind::comboPopupRowsListedAndClickable()
{
    QObject* combo = m_scene.object(QStringLiteral("modeCombo"));
    QVERIFY(combo);
    QObject* popup = combo->property("popup").value<QObject*>();
    QVERIFY(popup);
    // Shows that the rows are absent while the popup is closed, so their presence below is due to
    // opening it.
    QVERIFY(!namesOf(SceneFixture::parseArray(m_scene.service()->listWidgets(QString())))
                 .contains(QStringLiteral("modeRowLabel1")));

    QVERIFY(QMetaObject::invokeMethod(popup, "open"));
    // The opened property turns true after the enter transition has finished. A click sent earlier
    // could aim at rows that are still moving.
    QTRY_VERIFY(popup->property("opened").toBool());
    const QStringList names = namesOf(SceneFixture::parseArray(m_scene.service()->listWidgets(QString())));
    for (const char* name : {"modeRowLabel0", "modeRowLabel1", "modeRowLabel2"})
        QVERIFY2(names.contains(QString::fromLatin1(name)), name);

    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("modeRow2")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"modeRow2\","
                            "\"window\":\"Automation Scene\"}"));
    // The click takes effect through the event loop, so the index and the closing of the popup are
    // waited for. Index 2 is the third row.
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 2);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // getWidgetInfoKeys runs later and expects currentIndex 0 with the text "Alpha" for this combo
    // box.
    combo->setProperty("currentIndex", 0);
}

void tst_GuiServiceFind::listPopupWindowsForms()
{
    QVERIFY(SceneFixture::activate(m_scene.window()));
    const QString reply = m_scene.service()->listPopupWindows();
    // The last arg call fills %7, %8 and %9 in one step. In a chain of single calls, a percent
    // sign followed by a digit in a name or title would be taken for a place marker.
    const auto entry = [](const QWindow* window, bool active, bool isMain, const QString& title) {
        const QRect g = window->geometry();
        return QStringLiteral(
                   "{\"active\":%1,\"geometry\":{\"h\":%2,\"w\":%3,\"x\":%4,\"y\":%5},\"isMain\":%6,"
                   "\"objectName\":\"%7\",\"title\":\"%8\",\"visible\":%9}")
            .arg(active ? "true" : "false")
            .arg(g.height())
            .arg(g.width())
            .arg(g.x())
            .arg(g.y())
            .arg(isMain ? "true" : "false")
            .arg(window->objectName(), title, window->isVisible() ? "true" : "false");
    };
    QStringList entries;
    const QList<QQuickWindow*> windows = TarnQtGuiService::allQuickWindows();
    // The reply must list the windows in the order of allQuickWindows, since the joined text is
    // compared as a whole.
    for (const QQuickWindow* window : windows) {
        const bool isMain = window == m_scene.window();
        // The main window was activated at the start of the test, so it alone is expected to be
        // both active and main.
        entries.append(entry(window, isMain, isMain, window->title()));
    }
    const QString expected = QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    QCOMPARE(reply, expected);
    QVERIFY(reply.contains(QLatin1String("\"title\":\"Hidden Window\",\"visible\":false")));
}

// The keys of a reply depend on the kind of control: a slider has value, minimum and maximum, a
// combo box has currentIndex, and buttons have checkable and checked. Full texts show that no
// foreign key slips in.
void tst_GuiServiceFind::getWidgetInfoKeys_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected"); // %1: geometry, %2: class name

    QTest::newRow("slider") << "levelSlider"
                            << "{\"className\":\"%2\",\"enabled\":true,\"geometry\":%1,\"maximum\":10,"
                               "\"minimum\":0,\"objectName\":\"levelSlider\",\"text\":\"\",\"value\":2,"
                               "\"visible\":true,\"window\":\"Automation Scene\"}";
    QTest::newRow("combo box") << "modeCombo"
                               << "{\"className\":\"%2\",\"currentIndex\":0,\"enabled\":true,"
                                  "\"geometry\":%1,\"objectName\":\"modeCombo\",\"text\":\"Alpha\","
                                  "\"visible\":true,\"window\":\"Automation Scene\"}";
    QTest::newRow("check box")
        << "autoCheck"
        << "{\"checkable\":true,\"checked\":false,\"className\":\"%2\","
           "\"enabled\":true,\"geometry\":%1,\"objectName\":\"autoCheck\",\"text\":\"auto\","
           "\"visible\":true,\"window\":\"Automation Scene\"}";
    QTest::newRow("plain button")
        << "pressButton"
        << "{\"checkable\":false,\"checked\":false,\"className\":\"%2\","
           "\"enabled\":true,\"geometry\":%1,\"objectName\":\"pressButton\","
           "\"text\":\"Press Me\",\"visible\":true,\"window\":\"Automation Scene\"}";
    // getWidgetInfo describes a control that listWidgets leaves out, and visible is the key that
    // tells the caller it is hidden.
    QTest::newRow("hidden control")
        << "hiddenControl"
        << "{\"checkable\":false,\"checked\":false,\"className\":\"%2\","
           "\"enabled\":true,\"geometry\":%1,\"objectName\":\"hiddenControl\","
           "\"text\":\"Secret\",\"visible\":false,\"window\":\"Automation Scene\"}";
    // A timer is no visual item, so geometry, visible and window are absent. The text has no place
    // markers and is compared as written.
    QTest::newRow("non-visual")
        << "pollTimer"
        << "{\"className\":\"QQmlTimer\",\"enabled\":false,\"objectName\":\"pollTimer\","
           "\"text\":\"\"}";
}

void tst_GuiServiceFind::getWidgetInfoKeys()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    const QQuickItem* item = m_scene.item(identifier);
    // The timer gives no item here, so its text stays untouched; QString::arg warns when there is
    // no marker to fill.
    if (item)
        expected = expected.arg(geometryText(item), QString::fromLatin1(item->metaObject()->className()));
    QCOMPARE(m_scene.service()->getWidgetInfo(identifier), expected);
}

void tst_GuiServiceFind::getWidgetInfoNotFound()
{
    // The quotes in the identifier come back escaped, which keeps the error reply valid JSON.
    QCOMPARE(m_scene.service()->getWidgetInfo(QStringLiteral("Nothing \"here\"")),
             QStringLiteral("{\"error\":\"QML item not found: Nothing \\\"here\\\"\"}"));
}

void tst_GuiServiceFind::listRowFoundByName()
{
    // A list row is not interactive and so is missing from listWidgets, but its object name still
    // leads to it.
    const QJsonObject info =
        SceneFixture::parseObject(m_scene.service()->getWidgetInfo(QStringLiteral("traceRow1")));
    QVERIFY(info.value("className").toString().startsWith(QLatin1String("ItemDelegate")));
    QCOMPARE(info.value("text").toString(), QStringLiteral("Trace 1"));
    QCOMPARE(info.value("window").toString(), QStringLiteral("Automation Scene"));
}

void tst_GuiServiceFind::unboundGeometryIsClamped()
{
    QQmlComponent component(m_scene.engine());
    component.setData("import QtQuick.Controls 2.15\nLabel { objectName: \"farLabel\"; text: \"far\" }",
                      QUrl());
    // create() hands ownership to the caller, and setParentItem sets only the visual parent. The
    // scoped pointer therefore deletes the label at the end and takes it out of the shared scene.
    QScopedPointer<QQuickItem> label(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY(label);
    label->setParentItem(m_scene.window()->contentItem());
    // Converting an infinite double to int is undefined in C++, so the expected reply holds the
    // limits of a 32-bit int: 2147483647 for plus infinity and -2147483648 for minus infinity.
    label->setX(qInf());
    label->setY(-qInf());

    const QString reply = m_scene.service()->listWidgets(QStringLiteral("label"));
    // The compared text starts at x because height and width, which come before it, depend on the
    // font in use.
    QVERIFY2(reply.contains(QLatin1String("\"x\":2147483647,\"y\":-2147483648},\"objectName\":\"farLabel\"")),
             qPrintable(reply));
}

void tst_GuiServiceFind::listWidgetsStopsAt500()
{
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(QStringLiteral(ZEF_AUTOMATION_SCENES "/ManyLabels.qml")));
    // load() reports failure through an empty root list, and constFirst() must not be called on an
    // empty list.
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* many = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QVERIFY(QTest::qWaitForWindowExposed(many));

    const QJsonArray all = SceneFixture::parseArray(m_scene.service()->listWidgets(QString()));
    QCOMPARE(all.size(), 500);
    const QJsonArray labels =
        SceneFixture::parseArray(m_scene.service()->listWidgets(QStringLiteral("LABEL")));
    // With a filter the limit counts the entries that pass it. If rejected controls used up places
    // too, the other controls of the shared scene could leave fewer than 500 labels.
    QCOMPARE(labels.size(), 500);
    QCOMPARE(labels.last().toObject().value("window").toString(), QStringLiteral("Many"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that include the program does not link.
QTEST_MAIN(tst_GuiServiceFind)
#include "tst_guiservicefind.moc"
