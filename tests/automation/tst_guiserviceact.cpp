// Acting on a Qt Quick scene: deferred clicks, clickAt's target window,
// property writes of setWidgetValue (refused writes reported), and the
// registration of a second service object in one process.
#include "LogCapture.h"
#include "SceneFixture.h"

#include <QQmlComponent>
#include <QQmlProperty>
#include <QTimer>
#include <QtTest>

using qtlib::bellis::TarnQtGuiService;
using zeftest::SceneFixture;

// All tests share one loaded scene, so its state carries over from test to test: counters are
// compared with a value read just before, and changed controls are set anew or put back. QtTest
// runs the slots in the order they are declared, which some of the tests rely on.
class tst_GuiServiceAct : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void setWidgetValue_data();
    void setWidgetValue();
    void refusedWriteCreatesNoProperty();
    void realsInShortestForm();
    void setWidgetValueAtHasNoWindow();
    void clickRunsAfterTheReply();
    void clickPointRoundsHalvesUp();
    void clickOpeningModalDialogDoesNotDelayReply();
    void clickFailures_data();
    void clickFailures();
    void clickAtTarget_data();
    void clickAtTarget();
    void clickAtReportsPointOutsideWindow();
    void clickOnDestroyedWindowIsDropped();
    void noRegisteredWindow();
    void secondObjectInProcessFailsOnThePath(); // last: its destructor releases the name

private:
    // The counters are properties of the root window, also those for buttons in other windows. An
    // unknown name reads as 0 without any warning.
    int sceneInt(const char* name) const { return m_scene.window()->property(name).toInt(); }
    // Clicks are queued as zero-time calls: one queued now runs after them.
    static bool queuedClicksRan()
    {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        // The wait runs the event loop, and that is what gives the clicks queued before it their
        // turn.
        return QTest::qWaitFor([&ran] { return ran; });
    }

    SceneFixture m_scene;
};

void tst_GuiServiceAct::initTestCase()
{
    QVERIFY(m_scene.load(QStringLiteral("AutomationScene.qml")));
    // Later tests click in the second window as well, so it has to be on screen too.
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.quickWindow(QStringLiteral("secondWindow"))));
}

void tst_GuiServiceAct::cleanupTestCase()
{
    m_scene.unload();
}

void tst_GuiServiceAct::init()
{
    // Runs before every test and every data row, and gives the focus back to the main window in
    // case the previous one left it elsewhere.
    QVERIFY(SceneFixture::activate(m_scene.window()));
}

// An invalid "before" leaves the property as it is, and an empty "reply" means that the expected
// text is built in the test. Rows that expect no change start from a value where a change would
// show.
void tst_GuiServiceAct::setWidgetValue_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QVariant>("after"); // invalid: not compared

    // Replies are compared as whole texts. QJsonObject writes its keys in alphabetical order, so
    // the expected texts have to list them that way.
    const QString checked = "{\"action\":\"setChecked\",\"success\":true,\"widget\":\"%1\"}";
    QTest::newRow("check box 1") << "autoCheck"
                                 << "1"
                                 << "checked" << QVariant(false) << checked.arg("autoCheck")
                                 << QVariant(true);
    QTest::newRow("check box true") << "autoCheck"
                                    << "true"
                                    << "checked" << QVariant(false) << checked.arg("autoCheck")
                                    << QVariant(true);
    QTest::newRow("switch ON") << "powerSwitch"
                               << "ON"
                               << "checked" << QVariant(false) << checked.arg("powerSwitch")
                               << QVariant(true);
    QTest::newRow("switch On") << "powerSwitch"
                               << "On"
                               << "checked" << QVariant(false) << checked.arg("powerSwitch")
                               << QVariant(true);
    // "yes" does not count as on, and neither does "TRUE" below: both switch the control off and
    // still report success. These two rows start from true so that the switching off is visible.
    QTest::newRow("switch yes") << "powerSwitch"
                                << "yes"
                                << "checked" << QVariant(true) << checked.arg("powerSwitch")
                                << QVariant(false);
    QTest::newRow("switch TRUE") << "powerSwitch"
                                 << "TRUE"
                                 << "checked" << QVariant(true) << checked.arg("powerSwitch")
                                 << QVariant(false);
    // A delegate with a switch role is driven through checked, like the switch itself.
    QTest::newRow("switch delegate") << "switchRow"
                                     << "on"
                                     << "checked" << QVariant(false) << checked.arg("switchRow")
                                     << QVariant(true);

    const QString index = "{\"action\":\"setCurrentIndex\",\"success\":true,\"widget\":\"%1\"}";
    QTest::newRow("combo box index") << "modeCombo"
                                     << "2"
                                     << "currentIndex" << QVariant(0) << index.arg("modeCombo")
                                     << QVariant(2);
    // Starts at 1, not 0, so that a word wrongly read as the number 0 would show up as a changed
    // index.
    QTest::newRow("combo box word")
        << "modeCombo"
        << "two"
        << "currentIndex" << QVariant(1)
        << "{\"error\":\"Invalid index: two\",\"success\":false,\"widget\":\"modeCombo\"}" << QVariant(1);
    // Only the reply is fixed here. The invalid last column leaves the resulting index unchecked,
    // since that is up to the control.
    QTest::newRow("combo box out of range")
        << "modeCombo"
        << "7"
        << "currentIndex" << QVariant(0) << index.arg("modeCombo") << QVariant();
    QTest::newRow("tab bar") << "tabs"
                             << "1"
                             << "currentIndex" << QVariant(0) << index.arg("tabs") << QVariant(1);

    const QString number = "{\"action\":\"setValue\",\"success\":true,\"widget\":\"%1\"}";
    QTest::newRow("slider") << "levelSlider"
                            << "3.5"
                            << "value" << QVariant(2.0) << number.arg("levelSlider") << QVariant(3.5);
    QTest::newRow("slider word")
        << "levelSlider"
        << "high"
        << "value" << QVariant(2.0)
        << "{\"error\":\"Invalid number: high\",\"success\":false,\"widget\":\"levelSlider\"}"
        << QVariant(2.0);
    // As with the combo box, success says that the write was accepted; the value the slider ends
    // up with is not compared.
    QTest::newRow("slider beyond range")
        << "levelSlider"
        << "25"
        << "value" << QVariant(2.0) << number.arg("levelSlider") << QVariant();
    QTest::newRow("spin box") << "countSpin"
                              << "7"
                              << "value" << QVariant(4) << number.arg("countSpin") << QVariant(7);

    const QString text = "{\"action\":\"setText\",\"success\":true,\"widget\":\"%1\"}";
    QTest::newRow("text field") << "nameField"
                                << "Fibre A"
                                << "text" << QVariant("") << text.arg("nameField") << QVariant("Fibre A");
    // A tab button is handled by its text and not by its checked state, so the value becomes the
    // new label.
    QTest::newRow("tab button falls to text")
        << "firstTab"
        << "Renamed"
        << "text" << QVariant("First") << text.arg("firstTab") << QVariant("Renamed");
    QTest::newRow("plain text item") << "heading"
                                     << "New heading"
                                     << "text" << QVariant("Measurement Overview") << text.arg("heading")
                                     << QVariant("New heading");
    QTest::newRow("rectangle") << "plainRect"
                               << "x"
                               << "" << QVariant() << QString()
                               << QVariant(); // reply built from the class name
    QTest::newRow("timer") << "pollTimer"
                           << "x"
                           << "" << QVariant()
                           << "{\"error\":\"Unsupported QML type: QQmlTimer\",\"success\":false,"
                              "\"widget\":\"pollTimer\"}"
                           << QVariant();

    // Refused writes: read-only, missing and incompatible properties.
    QTest::newRow("read-only text")
        << "badge"
        << "x"
        << "text" << QVariant()
        << "{\"error\":\"Cannot set property: text\",\"success\":false,\"widget\":\"badge\"}"
        << QVariant("Badge");
    // A range slider has no single value property. refusedWriteCreatesNoProperty() later looks at
    // what this row left behind on the object.
    QTest::newRow("missing value") << "rangeSlider"
                                   << "3"
                                   << "" << QVariant()
                                   << "{\"error\":\"Cannot set property: value\",\"success\":false,"
                                      "\"widget\":\"rangeSlider\"}"
                                   << QVariant();
    QTest::newRow("incompatible checked") << "rectSwitch"
                                          << "on"
                                          << "" << QVariant()
                                          << "{\"error\":\"Cannot set property: checked\",\"success\":false,"
                                             "\"widget\":\"rectSwitch\"}"
                                          << QVariant();
    QTest::newRow("not found") << "no such control"
                               << "1"
                               << "" << QVariant()
                               << "{\"error\":\"QML item not found: no such control\",\"success\":false}"
                               << QVariant();
}

void tst_GuiServiceAct::setWidgetValue()
{
    QFETCH(QString, identifier);
    QFETCH(QString, value);
    QFETCH(QString, property);
    QFETCH(QVariant, before);
    QFETCH(QString, reply);
    QFETCH(QVariant, after);

    // Null in the "not found" row. That row has a reply and neither a before nor an after value,
    // so the pointer is not used there.
    QObject* object = m_scene.object(identifier);
    // setProperty() returns false for a property the class does not declare, so a misspelt name in
    // the table fails here and not further down.
    if (before.isValid())
        QVERIFY(object->setProperty(qPrintable(property), before));
    // The class name is read from the object because QML can give a type a generated name with a
    // changing suffix, which a fixed text could not match.
    if (reply.isEmpty())
        reply = QStringLiteral("{\"error\":\"Unsupported QML type: %1\",\"success\":false,\"widget\":\"%2\"}")
                    .arg(QString::fromLatin1(object->metaObject()->className()), identifier);

    QCOMPARE(m_scene.service()->setWidgetValue(identifier, value), reply);
    if (after.isValid())
        QCOMPARE(object->property(qPrintable(property)), after);
    // These indexes would otherwise stay changed for the tests that follow, as the scene is
    // shared.
    if (identifier == QLatin1String("modeCombo") || identifier == QLatin1String("tabs"))
        object->setProperty("currentIndex", 0);
}

// The write itself happened in the "missing value" row of setWidgetValue(), so this test has to
// stay after it. QObject::setProperty() with an undeclared name adds a dynamic property, and the
// object would then seem to have a value; neither trace of that may be left.
void tst_GuiServiceAct::refusedWriteCreatesNoProperty()
{
    QObject* range = m_scene.object(QStringLiteral("rangeSlider"));
    QVERIFY(range->dynamicPropertyNames().isEmpty());
    QVERIFY(!range->property("value").isValid());
}

void tst_GuiServiceAct::realsInShortestForm()
{
    QObject* slider = m_scene.object(QStringLiteral("levelSlider"));
    // 0.1 has no exact binary form and must still read 0.1, not 0.10000000000000001, and 7 must
    // appear without a fraction.
    for (const char* value : {"0.1", "3.5", "7"}) {
        QVERIFY(m_scene.service()
                    ->setWidgetValue(QStringLiteral("levelSlider"), QString::fromLatin1(value))
                    .contains(QLatin1String("\"success\":true")));
        const QString info = m_scene.service()->getWidgetInfo(QStringLiteral("levelSlider"));
        // The comma after the number closes the match: without it, "value":0.1 would also be found
        // in a longer number that starts the same way.
        QVERIFY2(info.contains(QStringLiteral("\"minimum\":0,\"objectName\":\"levelSlider\",\"text\":\"\","
                                              "\"value\":%1,")
                                   .arg(QLatin1String(value))),
                 qPrintable(info));
    }
    // Puts the slider back to 2.0 for whatever uses it next.
    slider->setProperty("value", 2.0);
}

void tst_GuiServiceAct::setWidgetValueAtHasNoWindow()
{
    // clickAt() takes an empty title for the registered window, but here neither that nor the
    // window's own title leads to one, and both calls get the same error reply.
    for (const QString& title : {QString(), QStringLiteral("Automation Scene")}) {
        QCOMPARE(m_scene.service()->setWidgetValueAt(20, 20, QStringLiteral("1"), title),
                 QStringLiteral("{\"error\":\"No window available\",\"success\":false}"));
    }
}

// A click is only queued when the reply is given. A caller over the bus therefore gets its answer
// first, even if the click then starts something long.
void tst_GuiServiceAct::clickRunsAfterTheReply()
{
    const int before = sceneInt("pressCount");
    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("pressButton")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"pressButton\","
                            "\"window\":\"Automation Scene\"}"));
    // Nothing has run the event loop since the call, so the count must be unchanged. QTRY_COMPARE
    // below runs the loop, and the click arrives.
    QCOMPARE(sceneInt("pressCount"), before);
    QTRY_COMPARE(sceneInt("pressCount"), before + 1);

    // A header control and a control of another window, by text.
    const int header = sceneInt("headerCount");
    // The identifier here is the visible text; the reply names the object that was found,
    // "headerButton", so a caller can see which control was hit.
    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("Menu")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"headerButton\","
                            "\"window\":\"Automation Scene\"}"));
    QTRY_COMPARE(sceneInt("headerCount"), header + 1);
    const int second = sceneInt("secondCount");
    // The search reaches other windows of the program too, and the reply carries the title of the
    // window that holds the control.
    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("Second Action")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"secondButton\","
                            "\"window\":\"Second Window\"}"));
    QTRY_COMPARE(sceneInt("secondCount"), second + 1);
}

// A click goes to whole pixels, so the centre of an item has to be rounded. The probe is placed so
// that x lies at a three-quarter and y exactly at a half.
void tst_GuiServiceAct::clickPointRoundsHalvesUp()
{
    QQmlComponent component(m_scene.engine());
    // The handler stores the local point of the press, and the starting value (-1, -1) shows that
    // none has arrived yet.
    component.setData("import QtQuick 2.15\n"
                      "MouseArea { objectName: \"probe\"; x: 300.25; y: 400; width: 3; height: 5\n"
                      "  property point last: Qt.point(-1, -1)\n"
                      "  onPressed: last = Qt.point(mouse.x, mouse.y) }",
                      QUrl());
    // The scoped pointer owns the probe, since the visual parent set below does not. The probe
    // thus leaves the shared scene at the end of the test.
    QScopedPointer<QQuickItem> probe(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY(probe);
    probe->setParentItem(m_scene.window()->contentItem());
    const QPointF topLeft = probe->mapToScene(QPointF(0, 0));
    // The y check below works only if the probe starts on a whole pixel, so that half its height
    // of 5 really ends in .5.
    QCOMPARE(topLeft.y(), std::floor(topLeft.y())); // the header keeps whole pixels

    QVERIFY(
        m_scene.service()->clickWidget(QStringLiteral("probe")).contains(QLatin1String("\"success\":true")));
    // Centre (301.75, y + 2.5) rounds to (302, y + 3).
    QTRY_COMPARE(probe->property("last").toPointF(), QPointF(302 - 300.25, 3));
}

void tst_GuiServiceAct::clickOpeningModalDialogDoesNotDelayReply()
{
    QQuickWindow* dialog = m_scene.quickWindow(QStringLiteral("modalDialog"));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("openDialogButton")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"openDialogButton\","
                            "\"window\":\"Automation Scene\"}"));
    // Still hidden after the reply: the click that opens the dialog waits in the event queue.
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // The main window is blocked: Qt drops the click, the reply still says success.
    const int before = sceneInt("pressCount");
    // This click and the next are both queued before either runs. They run in order, so once the
    // dialog has closed, the blocked one has been handled as well and the final count can be
    // trusted to show its effect.
    QVERIFY(m_scene.service()
                ->clickWidget(QStringLiteral("pressButton"))
                .contains(QLatin1String("\"success\":true")));
    QCOMPARE(m_scene.service()->clickWidget(QStringLiteral("Close Dialog")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"closeDialogButton\","
                            "\"window\":\"Modal Dialog\"}"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(sceneInt("pressCount"), before);
}

// Failures are known at the time of the call, so they are reported in the reply and no click is
// queued. An object that exists but has no place on screen gets a different error from one that
// was not found.
void tst_GuiServiceAct::clickFailures_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("reply");

    QTest::newRow("non-visual") << "pollTimer"
                                << "{\"error\":\"Cannot click non-visual item\",\"success\":false}";
    // A button group only ties buttons together and is not an item, so it has no centre to click,
    // just like the timer.
    QTest::newRow("button group") << "choiceGroup"
                                  << "{\"error\":\"Cannot click non-visual item\",\"success\":false}";
    QTest::newRow("not found") << "Nowhere"
                               << "{\"error\":\"QML item not found: Nowhere\",\"success\":false}";
}

void tst_GuiServiceAct::clickFailures()
{
    QFETCH(QString, identifier);
    QFETCH(QString, reply);
    QCOMPARE(m_scene.service()->clickWidget(identifier), reply);
}

// "title" is what the caller asks for and "window" is the title the reply must give, which shows
// where the click really went.
void tst_GuiServiceAct::clickAtTarget_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button"); // clicked at its centre in that window
    QTest::addColumn<QString>("counter");

    QTest::newRow("empty title: registered window") << ""
                                                    << "Automation Scene"
                                                    << "pressButton"
                                                    << "pressCount";
    // Letter case does not matter when titles are matched, and the reply uses the window's own
    // spelling.
    QTest::newRow("other window, other letter case") << "SECOND window"
                                                     << "Second Window"
                                                     << "secondButton"
                                                     << "secondCount";
    QTest::newRow("unknown title falls back") << "No Such Window"
                                              << "Automation Scene"
                                              << "pressButton"
                                              << "pressCount";
    // A hidden window is passed over even though its title matches, and the click goes to the
    // registered window as for an unknown title.
    QTest::newRow("hidden window falls back") << "Hidden Window"
                                              << "Automation Scene"
                                              << "pressButton"
                                              << "pressCount";
}

void tst_GuiServiceAct::clickAtTarget()
{
    QFETCH(QString, title);
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, counter);

    const QQuickItem* item = m_scene.item(button);
    // Scene coordinates are those of the item's own window, which is what clickAt() expects; they
    // are not screen positions.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    const int before = sceneInt(qPrintable(counter));
    QCOMPARE(m_scene.service()->clickAt(centre.x(), centre.y(), title),
             QStringLiteral("{\"action\":\"clickAt\",\"success\":true,\"window\":\"%1\",\"x\":%2,\"y\":%3}")
                 .arg(window)
                 .arg(centre.x())
                 .arg(centre.y()));
    // As with clickWidget(), the reply comes before the click, so the count moves only once the
    // event loop runs.
    QCOMPARE(sceneInt(qPrintable(counter)), before);
    QTRY_COMPARE(sceneInt(qPrintable(counter)), before + 1);
}

void tst_GuiServiceAct::clickAtReportsPointOutsideWindow()
{
    // The point is neither checked nor moved into the window: the reply repeats it as given, and
    // success means just that the click was queued.
    QCOMPARE(m_scene.service()->clickAt(5000, -20, QString()),
             QStringLiteral("{\"action\":\"clickAt\",\"success\":true,\"window\":\"Automation Scene\","
                            "\"x\":5000,\"y\":-20}"));
    // Lets the stray click run inside this test, so that it cannot fall into the next one.
    QVERIFY(queuedClicksRan());
}

void tst_GuiServiceAct::clickOnDestroyedWindowIsDropped()
{
    QQmlComponent component(m_scene.engine());
    component.setData("import QtQuick 2.15\nimport QtQuick.Controls 2.15\nimport QtQuick.Window 2.15\n"
                      "Window { title: \"Doomed\"; width: 120; height: 80; visible: true\n"
                      "  Button { objectName: \"doomedButton\"; text: \"Doomed\" } }",
                      QUrl());
    // Owned here and not by the scene, so the test can destroy the window at a chosen moment.
    QScopedPointer<QObject> doomed(component.create());
    auto* window = qobject_cast<QQuickWindow*>(doomed.data());
    QVERIFY(window);
    // The window must be visible before it is named in clickAt(), as a hidden one would send the
    // click to the main window instead.
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QCOMPARE(
        m_scene.service()->clickAt(10, 10, QStringLiteral("doomed")),
        QStringLiteral("{\"action\":\"clickAt\",\"success\":true,\"window\":\"Doomed\",\"x\":10,\"y\":10}"));
    QVERIFY(m_scene.service()
                ->clickWidget(QStringLiteral("doomedButton"))
                .contains(QLatin1String("\"success\":true")));
    // No event loop has run since the two calls, so both clicks are still waiting when their
    // window goes.
    doomed.reset();
    // Both queued clicks had the window as context: nothing runs, nothing faults.
    QVERIFY(queuedClicksRan());
}

void tst_GuiServiceAct::noRegisteredWindow()
{
    zeftest::LogCapture log;
    // Made directly and not through install(), so this object has no window registered, although
    // the scene's windows are open in the same process.
    TarnQtGuiService bare(QStringLiteral("ZEF_BareTest"));
    // Its own name, but the path is taken on this connection.
    ZEF_EXPECT_LOG(
        log,
        {{QtWarningMsg, QStringLiteral("TarnQtGuiService: failed to register object \"/GuiService\" \"\"")}});
    // The empty title means the registered window and the unknown one falls back to it; with none
    // registered, both end in an error and not in a click on some other window.
    QCOMPARE(bare.clickAt(1, 1, QString()),
             QStringLiteral("{\"error\":\"No window available\",\"success\":false}"));
    QCOMPARE(bare.clickAt(1, 1, QStringLiteral("Unknown")),
             QStringLiteral("{\"error\":\"No window available\",\"success\":false}"));
    QCOMPARE(bare.appName(), QStringLiteral("ZEF_BareTest"));
    // The bus name is a fixed prefix followed by the application name, so objects with different
    // names do not compete for it.
    QCOMPARE(bare.serviceName(), QStringLiteral("local.zef.bellis.GuiService.ZEF_BareTest"));
}

void tst_GuiServiceAct::secondObjectInProcessFailsOnThePath()
{
    zeftest::LogCapture log;
    {
        // The connection owns the name already, so only the path fails.
        TarnQtGuiService second(QStringLiteral("ZEF_UserInterface"));
        ZEF_EXPECT_LOG(
            log, {{QtWarningMsg,
                   QStringLiteral("TarnQtGuiService: failed to register object \"/GuiService\" \"\"")}});
    }
    // Checked after the inner block, so it covers the destructor as well: beyond the expected
    // warning, nothing may be logged.
    ZEF_EXPECT_NO_LOG(log);
}

// Creates a GUI application, which the test needs because it shows real windows, moves the focus
// and sends mouse events.
QTEST_MAIN(tst_GuiServiceAct)
#include "tst_guiserviceact.moc"
