// The real main window in process, against the fake controller: link
// supervision (registration, liveness, watchdog, error status, connect
// time-out), the messages it shows and the address field of the
// connection manager. Link intervals are shortened through the objects'
// own properties.

#include "AppConstants.h"
#include "ControllerDiscoveryClient.h"
#include "ControllerText.h"
#include "Dictionary.h"
#include "FakeController.h"
#include "FakeDiscoveryResponder.h"
#include "FileSizeLimit.h"
#include "GlDriverPin.h"
#include "LogCapture.h"
#include "MainWindowScene.h"
#include "MismatchZEFInterface.h"
#include "QmlTypeRegistration.h"
#include "SceneItem.h"
#include "SignalRecorder.h"
#include "SmallMeasurementFile.h"
#include "StartUp.h"
#include "StringCodes.h"
#include "UIConfig.h"
#include "UIConfigSandbox.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QRemoteObjectHost>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using zeftest::commandsOf;
using zeftest::countOf;

namespace {

// Discovery of every case goes to one loopback port where nothing answers,
// unless the case names its own responders.
const QByteArray C_QuietDiscovery = QByteArrayLiteral("127.0.0.1:9");

// The source of a control's icon (a value type: read through its meta-object).
QUrl iconSource(QObject* control)
{
    // A QML icon group is a value type, not a QObject, so the variant holds a copy and the read
    // goes through the meta-object registered for that type. A type without a meta-object, or one
    // that has no "source" property, gives index -1 and an empty URL, which then fails the
    // caller's comparison with a real image path.
    const QVariant icon = control->property("icon");
    const QMetaObject* meta = QMetaType::metaObjectForType(icon.userType());
    const int index = meta ? meta->indexOfProperty("source") : -1;
    return index < 0 ? QUrl() : meta->property(index).readOnGadget(icon.constData()).toUrl();
}

// The items of the popup layer whose text is the given one.
QList<QQuickItem*> overlayItemsShowing(QQuickItem* item, const QString& text, bool inOverlay)
{
    // The flag is handed down the recursion: it turns true at the overlay item and stays true for
    // everything below it. Text of the ordinary scene is therefore passed over even when it equals
    // the text sought.
    inOverlay = inOverlay || qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0;
    QList<QQuickItem*> found;
    // Visibility in Qt Quick includes that of the parents, so a hidden item has no visible
    // descendants and its whole subtree can be skipped.
    if (!item->isVisible())
        return found;
    // A control such as a tool tip also has a "text" property; requiring "textFormat" picks the
    // item that draws the text, which is the one whose format the caller wants to examine.
    if (inOverlay && item->property("text").toString() == text && item->property("textFormat").isValid())
        found << item;
    for (QQuickItem* child : item->childItems())
        found += overlayItemsShowing(child, text, inOverlay);
    return found;
}

// Empty when the item shows exactly the text, as plain text at the width
// that text takes in its font (markup would change both); else why not.
QString plainTextProblem(QObject* object, const QString& text, bool checkWidth = true)
{
    // The cast of a null pointer is null, so a label or header that a search did not find is
    // reported as a readable failure instead of being dereferenced.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return QStringLiteral("no item");
    if (item->property("textFormat").toInt() != 0) // Text.PlainText
        return QStringLiteral("%1: text format %2")
            .arg(item->objectName())
            .arg(item->property("textFormat").toInt());
    if (item->property("text").toString() != text)
        return QStringLiteral("%1: shows \"%2\"").arg(item->objectName(), item->property("text").toString());
    // Tool tips are checked without their width; format and text have been compared by this point
    // in either case.
    if (!checkWidth)
        return QString();
    // The implicit width includes the padding, so it is taken off before the comparison. An item
    // without padding properties yields invalid variants, which count as zero.
    const double padding =
        item->property("leftPadding").toDouble() + item->property("rightPadding").toDouble();
    const double width = item->implicitWidth() - padding;
    // Why the width tells: "<b>bold<i> x" drawn literally takes 12 characters, while the same
    // string taken as markup would draw the 6 of "bold x" and come out far narrower, although the
    // text property reads the same in both cases.
    const double want = QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
    // Two pixels of slack absorb rounding between the item's layout and the font metrics;
    // interpreted markup changes the width by much more.
    if (qAbs(width - want) > 2)
        return QStringLiteral("%1: %2 px wide, the text takes %3 px")
            .arg(item->objectName())
            .arg(width)
            .arg(want);
    return QString();
}

} // namespace

// Stands in for the desktop's viewer.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival, so a case can check both how many requests came and what they
    // were.
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this by its name as a string, so it has to remain a slot called
    // "open" that takes one QUrl; renaming it would still compile.
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs the private slots in the order declared here, with init() and cleanup() around each
// data row. Sandbox, environment and controller are fresh for a row, but the scene is not loaded
// by init(): a case first adjusts settings, host names or discovery targets and then calls
// loadScene() itself. Functions ending in _data run before init(), so they can use the dictionary
// but not the window or the controller.
class tst_MainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsDisconnected();
    void connectedToolTip_data();
    void connectedToolTip();
    void registersOnceBothInterfacesAreUp();
    void answersEveryLivenessCheck();
    void watchdog();
    void watchdogNotBeforeFirstHeartbeat();
    void watchdogNotWhileDisconnected();
    void errorStatus_data();
    void errorStatus();
    void connectTimeoutThenLateConnectionInterface();
    void eventsBecomeMessages();
    void settingsFailureIsShown();
    void jumperDialogAnswersOnce();
    void addressField_data();
    void addressField();
    void closingUnregisters();
    void busyIndicator_data();
    void busyIndicator();
    void currentConnection_data();
    void currentConnection();
    void shutdownOnlyWhileEnabled();
    void clientsFollowTheController();
    void autoConnectAtStart();
    void acquisitionRanges();
    void helpOpensUserGuide();
    void lostLinkStartsLocalController();
    void signatureMismatchOpensDrawer();
    void settingsWriteFailureIsShown();
    void systemInfoReachesModel();
    void discoveredControllers_data();
    void discoveredControllers();
    void outsideNamesShownAsText_data();
    void outsideNamesShownAsText();

private:
    QObject* find(const char* name) const;
    void loadScene();
    void connectNodes(bool instrument, bool connection);
    // Reads the stored text whether or not the dialog is on screen; a case that cares about the
    // display checks messageShown() as well.
    QString messageText() const { return find("messageDialogId")->property("text").toString(); }
    bool messageShown() const { return find("messageDialogId")->property("visible").toBool(); }
    // Expected texts come from a dictionary by code rather than from literals, so a reworded
    // message does not break the cases that compare it.
    QString text(int code) const { return m_dictionary.getString(code); }
    QString shownToolTip(QQuickItem* control);
    // Waits for the watchdog's next n checks: a loss they would declare is
    // declared by then.
    static bool watchdogChecked(QObject* monitor, int n);
    static QObject* watchdogTimer(QObject* monitor);

    // A plain member rather than part of the per-case state, because the _data functions look up
    // texts in it before init() has run.
    Dictionary m_dictionary;
    // The scene's settings, lock file and controller program live here.
    std::unique_ptr<zeftest::UIConfigSandbox> m_sandbox;
    // Built from the sandbox and so declared after it: members are destroyed in reverse order,
    // which matches the order in cleanup().
    std::unique_ptr<zeftest::DefaultEnvironment> m_environment;
    std::unique_ptr<FakeController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Points into the scene that m_engine loaded and does not own it; it is null until loadScene()
    // and cleared again before the engine goes.
    QQuickWindow* m_window = nullptr;
};

void tst_MainWindow::initTestCase()
{
    zeftest::pinGlDriver();
    // The scene names these types, so they have to be registered before the first engine loads it.
    // Once per process is enough, which is why it is not done in init().
    registerUserInterfaceQmlTypes();
    startup::setUpApplication();
}

void tst_MainWindow::init()
{
    // Set anew for each case, since the discovery cases overwrite the variable with their own
    // responders and the process environment outlives them.
    qputenv("ZEF_DISCOVERY_TARGETS", C_QuietDiscovery);
    m_sandbox.reset(new zeftest::UIConfigSandbox);
    // A failed check here keeps the test function from running, so no case goes on without a
    // directory of its own.
    QVERIFY(m_sandbox->root.isValid());
    // The environment is made from the sandbox as it stands now. A case that changes the sandbox's
    // host name or addresses afterwards builds a new environment before it loads the scene.
    m_environment.reset(new zeftest::DefaultEnvironment(*m_sandbox));
    m_controller.reset(new FakeController);
    // Cases that need the controller at the ports the program itself uses replace this one with
    // their own.
    QVERIFY(m_controller->start(QStringLiteral("127.0.0.1")));
    m_controller->instrument()->setReadyInstrument();
}

void tst_MainWindow::cleanup()
{
    // The teardown runs against the order of construction: rendering stops first, then the scene
    // goes, then the controller it was linked to, then the environment and the directory beneath
    // it. Qt Test also calls this after a failed case, so a scene may be in any state here, or may
    // not have been loaded at all.
    zeftest::stopRendering();
    m_window = nullptr;
    m_engine.reset();
    m_controller.reset();
    m_environment.reset();
    m_sandbox.reset();
}

QObject* tst_MainWindow::find(const char* name) const
{
    // The search starts at the window, so loadScene() has to come first.
    return zeftest::sceneObject(m_window, name);
}

// Gives the first timer among the monitor's direct children. A second Timer in the monitor would
// need something more than the class name to tell the two apart.
QObject* tst_MainWindow::watchdogTimer(QObject* monitor)
{
    for (QObject* child : monitor->children()) {
        // A prefix is compared because the QML engine may append a suffix to the class name of an
        // object declared in QML.
        if (QByteArray(child->metaObject()->className()).startsWith("QQmlTimer"))
            return child;
    }
    return nullptr;
}

bool tst_MainWindow::watchdogChecked(QObject* monitor, int n)
{
    QObject* timer = watchdogTimer(monitor);
    if (!timer)
        return false;
    // The timer's class is private to Qt, so there is no signal pointer to connect to and the
    // string form is used. The spy counts from here on; earlier ticks do not contribute.
    QSignalSpy checks(timer, SIGNAL(triggered()));
    // False after ten seconds without n ticks. A stopped timer ends that way too, so this cannot
    // be used to wait while the watchdog is switched off.
    return QTest::qWaitFor([&] { return checks.count() >= n; }, 10000);
}

void tst_MainWindow::loadScene()
{
    // The scene takes up settings file, environment and discovery targets as it starts, so
    // whatever a case wants it to find has to be in place before this call.
    m_engine.reset(new QQmlApplicationEngine);
    m_window = zeftest::loadMainWindow(*m_engine);
    QVERIFY(m_window);
    // Pointer moves and visibility checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// The two flags choose which of the two interfaces is linked. The calls may be split, as where the
// instrument comes up first and the connection interface follows later.
void tst_MainWindow::connectNodes(bool instrument, bool connection)
{
    QVERIFY(zeftest::connectMainWindow(m_window, *m_controller, instrument, connection));
}

void tst_MainWindow::startsDisconnected()
{
    loadScene();
    // Without a controller there is no system type, so the title ends in the blank that separates
    // the two; the product text beside it falls back to a built-in type instead.
    QCOMPARE(m_window->title(), QStringLiteral("Tarn "));
    QCOMPARE(find("toolBarProductText")->property("text").toString(), QStringLiteral("4810"));
    auto* button = qobject_cast<QQuickItem*>(find("toolBarConnectionButton"));
    QVERIFY(button);
    QCOMPARE(iconSource(button), QUrl(QStringLiteral("qrc:/images/remoteDisconnected.png")));
    QCOMPARE(shownToolTip(button), text(StringCodes::ManageConnectionToController));
    QVERIFY(!m_window->property("serverConnected").toBool());
    // An unconnected node reports no state: no drawer at start.
    QCOMPARE(find("zefIntfId")->property("state").toInt(), int(QRemoteObjectReplica::Default));
    QVERIFY(!find("drawerId")->property("opened").toBool());
    QVERIFY(!find("controllerConnectionId")->property("visible").toBool());

    // Connected, the product text follows the controller's system type.
    ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
    // Differs from the built-in type by intent: with the same value the texts below would match
    // even if nothing had come from the controller.
    info.setSystemType(QStringLiteral("4811"));
    m_controller->instrument()->setSystemInfo(info);
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QTRY_COMPARE(m_window->title(), QStringLiteral("Tarn 4811"));
    QCOMPARE(find("toolBarProductText")->property("text").toString(), QStringLiteral("4811"));
    QCOMPARE(iconSource(button), QUrl(QStringLiteral("qrc:/images/remoteConnected.png")));
}

void tst_MainWindow::connectedToolTip_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("localController");
    QTest::addColumn<QString>("named");
    // The controller is called "Bench 7" in each row. What the tool tip names depends on the
    // client's surroundings: the controller's name when the host has a name, otherwise the second
    // address of the list, and the local server's text when the local controller is in use.
    QTest::newRow("host name") << "bench-host" << QStringList{"127.0.0.1", "127.0.0.2"} << false << "Bench 7";
    QTest::newRow("address") << "" << QStringList{"127.0.0.1", "127.0.0.2"} << false << "127.0.0.2";
    QTest::newRow("local server") << "" << QStringList{"127.0.0.1", "127.0.0.2"} << true
                                  << text(StringCodes::LocalServer);
}

void tst_MainWindow::connectedToolTip()
{
    QFETCH(QString, hostName);
    QFETCH(QStringList, addresses);
    QFETCH(bool, localController);
    QFETCH(QString, named);
    m_sandbox->hostName = hostName;
    // The addresses the sandbox starts with are dropped, so that the row alone decides what can be
    // shown.
    m_sandbox->hostAddresses.clear();
    for (const QString& address : addresses)
        m_sandbox->hostAddresses << QHostAddress(address);
    if (localController) {
        // The program is put in place as well as the setting, because a local controller is used
        // where its program is found beside the client.
        QVERIFY(m_sandbox->installProgram());
        QFile settings(m_sandbox->settings());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of this block, which closes the file and
        // writes it out before the scene reads it.
        settings.write(R"({"localController":true})");
    }
    // Destroyed before the new one is made. A single reset(new ...) would construct the second
    // environment while the first still exists and then run the first one's destructor last.
    m_environment.reset();
    m_environment.reset(new zeftest::DefaultEnvironment(*m_sandbox));
    ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
    info.setControllerName(QStringLiteral("Bench 7"));
    m_controller->instrument()->setSystemInfo(info);
    zeftest::LogCapture capture;
    loadScene();
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    auto* button = qobject_cast<QQuickItem*>(find("toolBarConnectionButton"));
    // Each try hovers the button afresh, so a tool tip that still shows an earlier state just
    // after the link came up is read again. In the "address" row, for example, the text wanted is
    // the connected text, a colon and a blank, and the second address.
    QTRY_COMPARE(shownToolTip(button), text(StringCodes::ControllerConnected) + QStringLiteral(": ") + named);
    // The lines logged along the way are taken and dropped; this case claims nothing about them.
    capture.take();
}

// Rests the pointer on the control and gives the tool tip that appears
// (empty when none does); the pointer then leaves it again (the text says
// so when the control stays hovered).
QString tst_MainWindow::shownToolTip(QQuickItem* control)
{
    // Mouse events are sent in window coordinates, while the control knows its size only in its
    // own.
    const QPoint centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();
    QTest::mouseMove(m_window, centre);
    QStringList texts;
    // Timed out, texts is left empty: no tool tip.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            texts.clear();
            zeftest::overlayTexts(m_window->contentItem(), false, texts);
            return !texts.isEmpty();
        },
        10000));
    QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
    // Still hovered, the control would keep its tool tip for the next look.
    if (!QTest::qWaitFor([control] { return !control->property("hovered").toBool(); }, 10000))
        return QStringLiteral("%1 still hovered with the pointer away").arg(control->objectName());
    // Several texts are joined with a bar rather than reduced to the first, so an unexpected
    // second popup makes the comparison fail.
    return texts.join(QLatin1Char('|'));
}

void tst_MainWindow::registersOnceBothInterfacesAreUp()
{
    loadScene();
    connectNodes(true, false);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // A round trip over the link arrives after whatever the window sent before it. The zero
    // counted below therefore means that no registration was sent, not that one is still on its
    // way.
    QVERIFY(zeftest::instrumentRoundTrip(m_window));
    QVERIFY(!m_window->property("registered").toBool());
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 0);
    connectNodes(false, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    const QString id = find("uiConfigId")->property("connectionId").toString();
    const FakeCommand add = commandsOf(*m_controller, QStringLiteral("slot_addConnection")).constFirst();
    // The call carries the connection id, the user's name and the client's address, in that order;
    // they are compared with what the settings object holds at this moment.
    QCOMPARE(add.arguments.value(0).toString(), id);
    QCOMPARE(add.arguments.value(1).toString(), find("uiConfigId")->property("userName").toString());
    QCOMPARE(add.arguments.value(2).toString(), find("uiConfigId")->property("clientIPAddress").toString());
    QCOMPARE(add.arguments.value(3).toBool(), false);
    // The same kind of barrier, now on the connection link: a second registration sent by the
    // window would have arrived before the count is taken again.
    QVERIFY(zeftest::connectionCommandsArrived(m_window, *m_controller));
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
}

void tst_MainWindow::answersEveryLivenessCheck()
{
    loadScene();
    connectNodes(true, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    const QString id = find("uiConfigId")->property("connectionId").toString();
    // The last time is lower than the one before it, so the answers cannot hinge on the time
    // growing; a change is what calls for one.
    const QList<qint64> checks{1000, 2000, 500};
    // Linking may already have produced an answer, so the count starts from what is there instead
    // of from zero.
    int expected = countOf(*m_controller, QStringLiteral("slot_clientIsAlive"));
    for (qint64 check : checks) {
        m_controller->connection()->setClientCheckHeartbeatTime(check);
        ++expected;
        // Waiting before the next time is set ties one answer to one check; set in a burst, the
        // times could not be told apart by the count.
        QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_clientIsAlive")), expected);
    }
    QVERIFY(zeftest::connectionCommandsArrived(m_window, *m_controller));
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_clientIsAlive")), expected);
    for (const FakeCommand& command : m_controller->commands())
        if (command.method == QLatin1String("slot_clientIsAlive"))
            QCOMPARE(command.arguments.value(0).toString(), id);
}

// One scene goes through four phases: steady heartbeats, a loss, the return of the heartbeats, and
// debug mode. Each phase starts from the state the one before it left, and the limit moves between
// 2000 ms while heartbeats are due and 200 ms once they have been stopped.
void tst_MainWindow::watchdog()
{
    loadScene();
    QObject* monitor = find("connectionMonitorId");
    // The limit is short only while no heartbeat is expected: one that comes
    // late on a crowded machine must not count as a loss.
    const int longLimit_ms = 2000;
    monitor->setProperty("watchdogInterval_ms", 20);
    monitor->setProperty("heartbeatLimit_ms", longLimit_ms);
    connectNodes(true, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);

    // Heartbeats closer than the limit: no loss.
    m_controller->connection()->startHeartbeats(50, 100000);
    // The watchdog does not judge before a first heartbeat has come, so the quiet stretch below
    // would prove nothing without this wait.
    QTRY_VERIFY(monitor->property("lastHeartbeatTimeLocal").toDouble() > 0);
    // 2000 / 20 + 3 gives 103 ticks of 20 ms, a little over two seconds. That is longer than the
    // limit, so a watchdog that ignored the heartbeats would have declared a loss by then.
    QVERIFY(watchdogChecked(monitor, longLimit_ms / 20 + 3));
    QVERIFY(!messageShown());
    QVERIFY(m_window->property("serverConnected").toBool());

    // Stopped: exactly one loss, not before the limit, at the first tick
    // after it. Timed as the loss is declared, against the last heartbeat
    // then (one may still have been on its way): a poll would add its own
    // delay. Late is counted in ticks, which come late on a crowded machine.
    double last = 0;
    // Zero stands for "no loss yet". Both recorders read it: the first keeps just the first loss,
    // the second stops counting ticks once there is one.
    double declared = 0;
    zeftest::SignalRecorder lossRecorder(monitor);
    lossRecorder.onSignal = [&](zeftest::RecordedSignal const& signal) {
        // The change signal also comes when the flag is cleared, so the new value is checked along
        // with the name.
        if (signal.name == "connectionLostChanged" && monitor->property("connectionLost").toBool() &&
            declared == 0) {
            declared = double(QDateTime::currentMSecsSinceEpoch());
            last = monitor->property("lastHeartbeatTimeLocal").toDouble();
        }
    };
    // Ticks (recorded just after each has looked) well past the limit that
    // declared nothing.
    int ticksPastTheLimit = 0;
    zeftest::SignalRecorder tickRecorder(watchdogTimer(monitor));
    tickRecorder.onSignal = [&](zeftest::RecordedSignal const& signal) {
        const double since = double(QDateTime::currentMSecsSinceEpoch()) -
                             monitor->property("lastHeartbeatTimeLocal").toDouble();
        // One tick of grace is added to the limit. With the limit at 200 ms a tick 215 ms after
        // the last heartbeat is not held against the watchdog, but one at 225 ms that left the
        // link standing is. The limit is read on each tick, so the recorder follows the change
        // made below.
        if (signal.name == "triggered" && declared == 0 &&
            since > monitor->property("heartbeatLimit_ms").toDouble() + 20)
            ++ticksPastTheLimit;
    };
    // Heartbeats stop before the limit drops. The other way round, a heartbeat held up for more
    // than 200 ms would be declared a loss while the controller was still sending.
    m_controller->connection()->stopHeartbeats();
    monitor->setProperty("heartbeatLimit_ms", 200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->property("connectionLost").toBool(), 5000);
    QVERIFY(declared > 0);
    // The lower bound of the timing; the upper bound is the count of late ticks below.
    QVERIFY(declared - last >= 200);
    // Shows that the recorder was attached and heard ticks; otherwise the zero in the next check
    // would hold without meaning anything.
    QVERIFY(tickRecorder.count("triggered") > 0);
    QCOMPARE(ticksPastTheLimit, 0);
    QVERIFY(messageShown());
    QCOMPARE(messageText(), text(StringCodes::ConnectionLost));
    QCOMPARE(find("messageDialogId")->property("title").toString(), text(StringCodes::Error));
    QVERIFY(!find("busyIndicatorId")->property("visible").toBool());
    QVERIFY(!m_window->property("serverConnected").toBool());

    // The next heartbeat reconnects and registers anew with the same id.
    monitor->setProperty("heartbeatLimit_ms", longLimit_ms);
    // The long limit is back before the heartbeats are, so the new link is not lost again to a
    // single late one.
    m_controller->connection()->startHeartbeats(50, 100000);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // The fake keeps its commands for the whole case, so the first registration still counts and
    // the new one makes two.
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 2);
    const QString id = find("uiConfigId")->property("connectionId").toString();
    for (const FakeCommand& command : m_controller->commands())
        if (command.method == QLatin1String("slot_addConnection"))
            QCOMPARE(command.arguments.value(0).toString(), id);

    // A controller in debug mode is never declared lost: its heartbeats stop
    // only once the program has seen the mode, and a limit later there is
    // still no loss. Turned back with an old heartbeat, the first tick
    // declares the loss.
    m_controller->connection()->setServerIsDebug(true);
    QTRY_VERIFY(!watchdogTimer(monitor)->property("running").toBool());
    m_controller->connection()->stopHeartbeats();
    monitor->setProperty("heartbeatLimit_ms", 200);
    // Time is taken from the clock here because the timer is stopped and gives no ticks to count.
    // 200 + 3 * 20 is 260 ms since the last heartbeat, past the point at which a running watchdog
    // would have declared the loss.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() - monitor->property("lastHeartbeatTimeLocal").toDouble() >
                200 + 3 * 20);
    QVERIFY(!monitor->property("connectionLost").toBool());
    m_controller->connection()->setServerIsDebug(false);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->property("connectionLost").toBool(), 5000);
}

void tst_MainWindow::watchdogNotBeforeFirstHeartbeat()
{
    loadScene();
    QObject* monitor = find("connectionMonitorId");
    monitor->setProperty("watchdogInterval_ms", 20);
    monitor->setProperty("heartbeatLimit_ms", 50);
    // Integer division makes this 2 + 3 = 5 ticks, about 100 ms, which is twice the limit.
    QVERIFY(watchdogChecked(monitor, 50 / 20 + 3));
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // Repeated with the link up. Before it, being disconnected would be enough to keep the
    // watchdog quiet; now the absence of a first heartbeat is the remaining reason.
    QVERIFY(watchdogChecked(monitor, 50 / 20 + 3));
    QVERIFY(!monitor->property("connectionLost").toBool());
    QVERIFY(!messageShown());
}

void tst_MainWindow::watchdogNotWhileDisconnected()
{
    // Heartbeats over the connection interface alone, then none: the
    // client never counted as connected, so nothing is lost.
    loadScene();
    QObject* monitor = find("connectionMonitorId");
    monitor->setProperty("watchdogInterval_ms", 20);
    monitor->setProperty("heartbeatLimit_ms", 50);
    // Just the connection interface: heartbeats can arrive, yet the window does not count as
    // connected without the instrument.
    connectNodes(false, true);
    m_controller->connection()->startHeartbeats(20, 100000);
    QTRY_VERIFY(monitor->property("lastHeartbeatTimeLocal").toDouble() > 0);
    m_controller->connection()->stopHeartbeats();
    // Five ticks of 20 ms pass the 50 ms limit, so the old heartbeat alone would be ground for a
    // loss.
    QVERIFY(watchdogChecked(monitor, 50 / 20 + 3));
    QVERIFY(!m_window->property("serverConnected").toBool());
    QVERIFY(!monitor->property("connectionLost").toBool());
    QVERIFY(!messageShown());
}

void tst_MainWindow::errorStatus_data()
{
    // The codes are set on the controller one after the other; an empty expected text means that
    // no message may appear.
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("instrumentBack");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing instrument lasting") << QList<int>{StringCodes::NoInstrumentConnected} << false
                                                << text(StringCodes::NoInstrumentConnected);
    // The second code withdraws the first while the debounce is still pending, so the missing
    // instrument goes unmentioned.
    QTest::newRow("missing instrument cleared")
        << QList<int>{StringCodes::NoInstrumentConnected, StringCodes::NULL_String} << false << QString();
    // Here the code itself stays, and it is the returning instrument that makes the message
    // needless.
    QTest::newRow("instrument back within the debounce")
        << QList<int>{StringCodes::NoInstrumentConnected} << true << QString();
    QTest::newRow("any other code") << QList<int>{StringCodes::ConnectionLost} << false
                                    << text(StringCodes::ConnectionLost);
}

void tst_MainWindow::errorStatus()
{
    QFETCH(QList<int>, codes);
    QFETCH(bool, instrumentBack);
    QFETCH(QString, expected);
    loadScene();
    // However slow the link, each code and a returning instrument must be
    // seen before the debounce ends: it is only shortened once they are.
    QObject* debounce = find("instrumentDisconnectedTimer");
    // Ten minutes, which is to say not during this case, until the interval is shortened further
    // down.
    debounce->setProperty("interval", 600000);
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // The window acknowledges a code as soon as it sees it (or its debounce
    // does): a poll may miss it, so each value is taken as the link changes.
    QList<int> seen;
    auto* link = qobject_cast<ZEFInterfaceReplica*>(find("zefIntfId"));
    QVERIFY(link);
    // The window's own value is recorded, not the link's, since it is the window that has to have
    // noticed the code. The context object outlives this function, so it would not end the
    // connection by itself.
    const QMetaObject::Connection recording =
        connect(link, &ZEFInterfaceReplica::errorStatusChanged, this,
                [this, &seen] { seen << m_window->property("errorStatus").toInt(); });
    // The lambda writes to a local list. The guard is declared after that list and therefore runs
    // before it is destroyed, also when a check leaves the function early.
    const auto stopRecording = qScopeGuard([recording] { disconnect(recording); });
    m_controller->instrument()->setInstrumentConnected(false);
    for (int code : codes) {
        // Looking just at what was recorded after this point keeps an earlier value from passing
        // for the present code. In the "cleared" row the list may already hold several entries
        // when the second code is set, and none of those may satisfy the wait.
        const int before = seen.size();
        m_controller->instrument()->setControllerErrorStatus(code);
        QTRY_VERIFY(seen.mid(before).contains(code));
    }
    if (instrumentBack) {
        m_controller->instrument()->setInstrumentConnected(true);
        QTRY_VERIFY(link->property("instrumentConnected").toBool());
    }
    debounce->setProperty("interval", 150);
    // Changing the interval of a running Timer starts its time again, so the full 150 ms pass from
    // here. Once it has stopped the outcome is settled, which is why the message is compared below
    // without further waiting.
    QTRY_VERIFY(!debounce->property("running").toBool());
    QCOMPARE(messageShown(), !expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(messageText(), expected);
        QCOMPARE(find("messageDialogId")->property("title").toString(), text(StringCodes::Error));
    }
    // Every code is acknowledged on the controller.
    QTRY_COMPARE(m_controller->instrument()->errorStatus(), int(StringCodes::NULL_String));
}

void tst_MainWindow::connectTimeoutThenLateConnectionInterface()
{
    // Only the instrument interface answers at the program's ports; the
    // connection interface is elsewhere until the test connects it.
    const QString address = QStringLiteral("127.0.0.134");
    m_controller.reset(new FakeController);
    // The instrument interface sits at the port the program dials, while the 0 keeps the
    // connection interface away from the other one, so half of the connection succeeds.
    QVERIFY(m_controller->start(address, quint16(UIConfig::C_PortId), 0));
    m_controller->instrument()->setReadyInstrument();
    loadScene();
    auto* dialog = qobject_cast<QWindow*>(find("controllerConnectionId"));
    // The time-out is only shortened once the instrument interface is seen
    // up, however slow the link.
    dialog->setProperty("connectTimeout_ms", 600000);
    dialog->setVisible(true);
    // Key events go to the active window's focus item, so both the window and the field are waited
    // for before anything is typed.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QMetaObject::invokeMethod(find("connectionSwitchButton"), "clicked");
    QTRY_VERIFY(find("connectionAddressField")->property("activeFocus").toBool());
    for (QChar c : address)
        QTest::keyClick(dialog, c.toLatin1());
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(find("uiConfigId")->property("ipAddress").toString(), address);

    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // The window already counts as connected at this point, yet the time-out goes on running: the
    // instrument interface alone does not end the attempt.
    QVERIFY(find("connectTimeoutTimer")->property("running").toBool());
    dialog->setProperty("connectTimeout_ms", 150);
    QTRY_VERIFY_WITH_TIMEOUT(messageShown(), 5000);
    QCOMPARE(messageText(), text(StringCodes::ConnectionTimedOut));
    QCOMPARE(find("messageDialogId")->property("title").toString(), text(StringCodes::Error));
    // The instrument link was up a moment ago; the time-out takes the window back to disconnected
    // all the same.
    QVERIFY(!m_window->property("serverConnected").toBool());
    QVERIFY(!find("busyIndicatorId")->property("visible").toBool());
    // The address stays stored.
    QCOMPARE(find("uiConfigId")->property("ipAddress").toString(), address);

    // The connection interface comes up late: connected and registered.
    connectNodes(false, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
}

void tst_MainWindow::eventsBecomeMessages()
{
    loadScene();
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    FakeZEFInterface* instrument = m_controller->instrument();

    // Emitted on the controller's side, so the signal has to cross the link first; the texts that
    // follow from such signals are waited for.
    emit instrument->sig_ui_failedDeletedConfigFiles(QStringLiteral("a.cfg, b.cfg"));
    QTRY_COMPARE(messageText(), text(StringCodes::FailedToRemoveConfig).arg(QStringLiteral("a.cfg, b.cfg")));

    emit instrument->sig_ui_spDcCalibrationCompleted(false, 42);
    QTRY_COMPARE(messageText(), text(StringCodes::PolarizationCalibrationFailed).arg(42));

    // The busy indicator is switched on by hand to tell two kinds of message apart: the notice
    // below leaves it showing, while the errors further down end with it hidden. The argument is
    // wrapped in a QVariant because functions written in QML take that type.
    QMetaObject::invokeMethod(m_window, "showBusy", Q_ARG(QVariant, true));
    emit instrument->sig_ui_factoryPolarizationBootstrapped();
    QTRY_COMPARE(messageText(), text(StringCodes::FactoryPolarizationBootstrapped));
    QCOMPARE(find("messageDialogId")->property("title").toString(),
             text(StringCodes::PolarizationBalanceCalibration));
    QVERIFY(find("busyIndicatorId")->property("visible").toBool());

    // Raised on the model inside this process, so the message is there when the call returns and
    // is compared at once.
    QVERIFY(QMetaObject::invokeMethod(find("zefId"), "sig_error", Q_ARG(int, StringCodes::ConnectionLost),
                                      Q_ARG(QString, QString())));
    QCOMPARE(messageText(), text(StringCodes::ConnectionLost));
    // A text without "%1" names the file on a line of its own.
    QVERIFY(QMetaObject::invokeMethod(find("zefId"), "sig_error",
                                      Q_ARG(int, StringCodes::ErrorReadingOFDRFile),
                                      Q_ARG(QString, "/x/cut.ofdr")));
    QCOMPARE(messageText(), text(StringCodes::ErrorReadingOFDRFile) + "\n/x/cut.ofdr");
    QVERIFY(!find("busyIndicatorId")->property("visible").toBool());
}

void tst_MainWindow::settingsFailureIsShown()
{
    loadScene();
    QObject* config = find("uiConfigId");
    // The signal is raised on the settings object directly; no file has to fail for this, and the
    // path given takes the place of "%1" in the text.
    QVERIFY(QMetaObject::invokeMethod(config, "sig_error", Q_ARG(int, StringCodes::FailedOpenFile),
                                      Q_ARG(QString, "/x/.zef.ini")));
    QVERIFY(messageShown());
    QCOMPARE(messageText(), text(StringCodes::FailedOpenFile).arg(QStringLiteral("/x/.zef.ini")));
    QCOMPARE(find("messageDialogId")->property("title").toString(), text(StringCodes::Error));
}

void tst_MainWindow::jumperDialogAnswersOnce()
{
    loadScene();
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    emit m_controller->instrument()->sig_ui_readyForConnectTransmissionJumper();
    QObject* dialog = find("transmissionJumperDialogId");
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Without a close button the dialog cannot be dismissed from its frame, which would leave the
    // controller waiting for its answer.
    QVERIFY(!dialog->property("closeButtonVisible").toBool());
    auto* window = qobject_cast<QWindow*>(dialog);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_userAckTransmissionJumper")), 1);
    // A second answer sent by the same key press would have arrived before this round trip ends,
    // so the repeated count shows that there was just one.
    QVERIFY(zeftest::instrumentRoundTrip(m_window));
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_userAckTransmissionJumper")), 1);
}

void tst_MainWindow::addressField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("connectEnabled");
    // The field judges each key as it comes: "2" and "25" stand, the "6" would make 256 and is
    // refused, and the rest follows, leaving 25.1.1.1.
    QTest::newRow("above 255") << "256.1.1.1"
                               << "25.1.1.1" << true;
    // After "0" the digit "1" is refused, since a number may not go on after a leading zero; the
    // dot is then accepted as usual.
    QTest::newRow("leading zero") << "01.2.3.4"
                                  << "0.2.3.4" << true;
    // An incomplete address may stand in the field, as it has to while one is being typed, but it
    // does not enable the button.
    QTest::newRow("three numbers") << "1.2.3"
                                   << "1.2.3" << false;
    QTest::newRow("full address") << "192.168.0.10"
                                  << "192.168.0.10" << true;
}

void tst_MainWindow::addressField()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, connectEnabled);
    loadScene();
    auto* dialog = qobject_cast<QWindow*>(find("controllerConnectionId"));
    dialog->setVisible(true);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QObject* connect = find("connectionConnectButton");
    QMetaObject::invokeMethod(find("connectionSwitchButton"), "clicked");
    QObject* field = find("connectionAddressField");
    QTRY_VERIFY(field->property("activeFocus").toBool());
    QVERIFY(!connect->property("enabled").toBool());
    // Typed key by key, because setting the text as a whole would pass by the refusal of single
    // characters that the rows describe.
    for (QChar c : typed)
        QTest::keyClick(dialog, c.toLatin1());
    QCOMPARE(field->property("text").toString(), kept);
    QCOMPARE(connect->property("enabled").toBool(), connectEnabled);
    QVERIFY(dialog->isVisible());
    // Typing an address does not connect by itself; that is left to the button or the Return key.
    QCOMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 0);
}

void tst_MainWindow::closingUnregisters()
{
    loadScene();
    connectNodes(true, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    m_window->close();
    // The scene goes only once the removal has crossed the link: the
    // program's short grace at exit would race it on a crowded machine.
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_removeConnection")), 1);
    // The window pointer is stale from here until cleanup() clears it, so what follows reads the
    // controller's record alone.
    m_engine.reset();
    // The first argument of both calls is the connection id: what is removed has to be what was
    // registered.
    QCOMPARE(
        commandsOf(*m_controller, QStringLiteral("slot_removeConnection")).constFirst().arguments.value(0),
        commandsOf(*m_controller, QStringLiteral("slot_addConnection")).constFirst().arguments.value(0));
}

void tst_MainWindow::busyIndicator_data()
{
    // The order in which the three busy sources clear.
    QTest::addColumn<QStringList>("order");
    QTest::newRow("model, server, capture") << QStringList{"model", "server", "capture"};
    QTest::newRow("capture, server, model") << QStringList{"capture", "server", "model"};
    QTest::newRow("server, model, capture") << QStringList{"server", "model", "capture"};
}

void tst_MainWindow::busyIndicator()
{
    QFETCH(QStringList, order);
    loadScene();
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QObject* busy = find("busyIndicatorId");
    QObject* model = find("zefId");
    FakeZEFInterface* instrument = m_controller->instrument();
    // This source is set in the model directly and takes effect at once; the two below are
    // properties of the controller and reach the window over the link.
    model->setProperty("systemReady", false);
    instrument->setServerBusy(true);
    instrument->setSpDcCalibrationInProgress(true);
    // The model alone already shows it: wait until the link brought the others.
    QObject* link = find("zefIntfId");
    QTRY_VERIFY(link->property("serverBusy").toBool() &&
                link->property("spDcCalibrationInProgress").toBool());
    // On entering each pass at least one source is still busy, so the indicator has to be visible.
    // With "model, server, capture" the passes see three, then two, then one source left.
    for (int i = 0; i < order.size(); ++i) {
        QVERIFY(busy->property("visible").toBool());
        if (order[i] == QLatin1String("model"))
            model->setProperty("systemReady", true);
        else if (order[i] == QLatin1String("server"))
            instrument->setServerBusy(false);
        else
            instrument->setSpDcCalibrationInProgress(false);
        // Makes sure that the cleared value has reached the window before the next pass looks;
        // without it the indicator could still be showing from before the change. After the last
        // source the wait below does that job.
        if (i + 1 < order.size())
            QVERIFY(zeftest::instrumentRoundTrip(m_window));
    }
    QTRY_VERIFY(!busy->property("visible").toBool());
    // Hidden is not enough: an indicator left running would go on animating unseen.
    QVERIFY(!busy->property("running").toBool());
}

void tst_MainWindow::currentConnection_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("sent");
    // The rows differ in what reaches the controller: a name of nothing but blanks is not sent,
    // blanks around a name are kept, and Cancel sends nothing.
    QTest::newRow("blanks only") << "   " << true << QStringList{};
    QTest::newRow("kept as typed") << " Bench 2 " << true << QStringList{" Bench 2 "};
    QTest::newRow("cancelled") << "Bench 3" << false << QStringList{};
}

void tst_MainWindow::currentConnection()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QStringList, sent);
    loadScene();
    connectNodes(true, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    auto* dialog = qobject_cast<QWindow*>(find("currentConnectionWindowId"));
    QObject* config = find("uiConfigId");
    // The check box is set to the opposite of this value, so that taking it over and leaving it
    // alone give different results whatever the setting was.
    const bool autoConnectBefore = config->property("autoConnect").toBool();
    dialog->setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The client list follows the controller's while shown.
    QTRY_COMPARE(find("currentConnectionClientList")->property("count").toInt(), 1);
    find("currentConnectionNameField")->setProperty("text", typed);
    find("currentConnectionAutoConnectBox")->setProperty("checked", !autoConnectBefore);
    QVERIFY(QMetaObject::invokeMethod(
        find(accept ? "currentConnectionOkButton" : "currentConnectionCancelButton"), "clicked"));
    QVERIFY(!dialog->isVisible());
    // Two of the rows expect no command, and that can be claimed only after a round trip that a
    // command would have preceded.
    QVERIFY(zeftest::instrumentRoundTrip(m_window));
    QStringList names;
    for (const FakeCommand& command : commandsOf(*m_controller, QStringLiteral("slot_setControllerName")))
        names << command.arguments.value(0).toString();
    // Comparing whole lists covers the number of commands and their text together.
    QCOMPARE(names, sent);
    QCOMPARE(config->property("autoConnect").toBool(), accept ? !autoConnectBefore : autoConnectBefore);
    config->setProperty("autoConnect", autoConnectBefore);
}

void tst_MainWindow::shutdownOnlyWhileEnabled()
{
    loadScene();
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    QObject* button = find("currentConnectionShutdownButton");
    m_controller->instrument()->setEnableShutdown(false);
    // The disabled state has to have arrived before the dialog opens, because the button is then
    // checked without waiting.
    QTRY_VERIFY(!find("zefIntfId")->property("enableShutdown").toBool());
    auto* dialog = qobject_cast<QWindow*>(find("currentConnectionWindowId"));
    dialog->setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!button->property("visible").toBool());
    // Enabled while the dialog is open: the button appears without the dialog being shown again.
    m_controller->instrument()->setEnableShutdown(true);
    QTRY_VERIFY(button->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_shutdown")), 1);
}

void tst_MainWindow::clientsFollowTheController()
{
    loadScene();
    connectNodes(true, true);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    QObject* count = find("toolBarClientCount");
    QObject* label = find("toolBarClientCountLabel");
    QObject* list = find("currentConnectionClientList");
    auto* dialog = qobject_cast<QWindow*>(find("currentConnectionWindowId"));
    dialog->setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_COMPARE(list->property("count").toInt(), 1);
    // The tool bar gives the number of users from two upwards. A single client is this program
    // itself, so neither the count nor its label is shown.
    QVERIFY(!count->property("visible").toBool());
    QVERIFY(!label->property("visible").toBool());

    // A second client: listed while the dialog is shown, and counted.
    m_controller->connection()->slot_addConnection(QStringLiteral("other"), QStringLiteral("bob"),
                                                   QStringLiteral("127.0.0.9"), false);
    QTRY_COMPARE(list->property("count").toInt(), 2);
    QTRY_VERIFY(count->property("visible").toBool());
    QVERIFY(label->property("visible").toBool());
    QCOMPARE(count->property("text").toString(), QStringLiteral("2"));
    QCOMPARE(label->property("text").toString(), text(StringCodes::UsersConnected) + QLatin1Char(':'));

    m_controller->connection()->slot_removeConnection(QStringLiteral("other"));
    QTRY_COMPARE(list->property("count").toInt(), 1);
    QTRY_VERIFY(!count->property("visible").toBool());
}

void tst_MainWindow::autoConnectAtStart()
{
    // The controller at the program's own ports, on an address no other
    // test uses; discovery answered from another address.
    m_controller.reset(new FakeController);
    QVERIFY(m_controller->start(QStringLiteral("127.0.0.126"), quint16(UIConfig::C_PortId),
                                quint16(UIConfig::C_PortIdConnectionManager)));
    m_controller->instrument()->setReadyInstrument();
    FakeDiscoveryResponder responder;
    // With port 0 the system picks a free one, which is why the target list is written after the
    // start, from the port the responder reports.
    QVERIFY(responder.start(QHostAddress(QStringLiteral("127.0.0.127")), 0));
    qputenv("ZEF_DISCOVERY_TARGETS", QStringLiteral("127.0.0.127:%1").arg(responder.port()).toLatin1());
    {
        // The inner block closes the file, and so writes it out, before the scene is loaded and
        // reads it.
        QFile settings(m_sandbox->settings());
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(R"({"autoconnect":true,"controller ip":"127.0.0.126"})");
    }
    loadScene();

    // Nothing in this case links the nodes, so a connection can come only from the program acting
    // on the stored settings.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->property("serverConnected").toBool(), 10000);
    QTRY_COMPARE(countOf(*m_controller, QStringLiteral("slot_addConnection")), 1);
    QObject* dialog = find("controllerConnectionId");
    // Settings and discovery offer different addresses; the strings show that the stored one was
    // dialled and that the two interfaces use neighbouring ports.
    QCOMPARE(dialog->property("connectionString").toString(), QStringLiteral("tcp://127.0.0.126:50010"));
    QCOMPARE(dialog->property("connectionStringConnectionManager").toString(),
             QStringLiteral("tcp://127.0.0.126:50011"));
    QVERIFY(!dialog->property("visible").toBool());
    // Discovery stopped at the first reply: no further pass is due.
    auto* discovery = qobject_cast<ControllerDiscoveryClient*>(find("controllerDiscoveryClient"));
    QVERIFY(discovery);
    QVERIFY(!discovery->isRunning());
}

void tst_MainWindow::acquisitionRanges()
{
    loadScene();
    QObject* model = find("zefId");
    // Calls the QML function by name with its arguments wrapped as variants. A call that fails
    // leaves the result invalid, which reads as 0 and matches none of the values expected below.
    auto range = [this](int delay_ns, int type) {
        QVariant result;
        QMetaObject::invokeMethod(m_window, "getAcquisitionRangeInDisplayUnits",
                                  Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, delay_ns),
                                  Q_ARG(QVariant, type));
        return result.toDouble();
    };
    // The 20 m mode: in ns 100 for reflection, 200 for transmission.
    model->setProperty("displayUnits", int(StringCodes::Unit_ns));
    QCOMPARE(range(200, 0), 100.0);
    QCOMPARE(range(200, 1), 200.0);
    model->setProperty("displayUnits", int(StringCodes::Unit_m));
    // With 0.2 m to the nanosecond, 200 ns are 40 m of travel. Light goes there and back in
    // reflection, so half of it, 20 m, is the range; transmission keeps the 40 m.
    QCOMPARE(range(200, 0), 20.0);
    QCOMPARE(range(200, 1), 40.0);

    // The list follows the controller's modes, in their order.
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
    // The controller names its modes by their delay in ns, as strings. The list shows them as
    // reflection ranges in the current unit: 200 becomes 20 m and 1000 becomes 100 m.
    info.setMeasurementLengths({QStringLiteral("200"), QStringLiteral("1000")});
    m_controller->instrument()->setSystemInfo(info);
    QTRY_COMPARE(m_window->property("acquisitionRangeList").toList().size(), 2);
    QCOMPARE(m_window->property("acquisitionRangeList").toList().value(0).toDouble(), 20.0);
    QCOMPARE(m_window->property("acquisitionRangeList").toList().value(1).toDouble(), 100.0);
}

void tst_MainWindow::helpOpensUserGuide()
{
    UrlRecorder viewer;
    // Registered for the "file" scheme, so that the guide's URL comes to the recorder and no
    // viewer opens on the machine running the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    // Declared after the recorder, so the handler is withdrawn before the recorder is destroyed.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    loadScene();
    QVERIFY(QMetaObject::invokeMethod(find("toolBarHelpButton"), "clicked"));
    QCOMPARE(viewer.urls.size(), 1);
    QCOMPARE(viewer.urls.first().fileName(), QStringLiteral("Tarn 4810 User Guide.pdf"));
    // A missing file has size 0, so this tells that the guide is there and not empty, beyond the
    // name being right.
    QVERIFY(QFileInfo(viewer.urls.first().toLocalFile()).size() > 0);
}

void tst_MainWindow::lostLinkStartsLocalController()
{
    // Installed before the scene is loaded, so that the program is there to be found when the
    // settings object turns to the local controller.
    QVERIFY(m_sandbox->installProgram());
    zeftest::LogCapture capture;
    loadScene();
    auto* config = qobject_cast<UIConfig*>(find("uiConfigId"));
    QVERIFY(config);
    QVERIFY(!config->controllerAlreadyRunningAtStart());
    config->setUseLocalController(true);
    // Found beside the client, it is used and started with the window.
    QTRY_COMPARE(m_sandbox->argLines().size(), 1);
    QObject* drawer = find("drawerId");

    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    // Coming up does not start the program again; the second start below therefore belongs to the
    // dropped link.
    QCOMPARE(m_sandbox->argLines().size(), 1);
    m_controller->dropLink();
    QTRY_VERIFY(!m_window->property("serverConnected").toBool());
    QTRY_COMPARE(m_sandbox->argLines().size(), 2);
    QCOMPARE(m_sandbox->argLines().value(1), QStringLiteral("-l|"));
    // Falling back to the local controller rewrites the settings: the address becomes the loopback
    // one and connecting automatically is on.
    QCOMPARE(config->ipAddress(), QStringLiteral("127.0.0.1"));
    QVERIFY(config->autoConnect());
    // Waited for rather than checked at once, since the drawer may be open for a moment while the
    // link changes hands.
    QTRY_VERIFY(!drawer->property("visible").toBool());
    capture.take();
}

void tst_MainWindow::signatureMismatchOpensDrawer()
{
    QVERIFY(m_sandbox->installProgram());
    zeftest::LogCapture capture;
    loadScene();
    auto* config = qobject_cast<UIConfig*>(find("uiConfigId"));
    config->setUseLocalController(true);
    // Found beside the client, it is used and started with the window.
    QTRY_COMPARE(m_sandbox->argLines().size(), 1);
    QObject* drawer = find("drawerId");
    QVERIFY(!drawer->property("visible").toBool());

    // Port 0 lets the system choose; hostUrl() then gives the address that was really taken, and
    // the node is connected to that.
    QRemoteObjectHost host(QUrl(QStringLiteral("tcp://127.0.0.1:0")));
    // Offered in place of the fake controller's interface, which this case leaves unlinked: the
    // window's replica meets a source whose signature differs from its own.
    MismatchZEFInterface other;
    QVERIFY(host.enableRemoting(&other));
    QVERIFY(QMetaObject::invokeMethod(find("remoteNodeId"), "connectToNode", Q_ARG(QUrl, host.hostUrl())));
    QTRY_VERIFY(drawer->property("visible").toBool());
    // A replica acquired now on the same node is answered after everything
    // the host sent before.
    FakeConnectionInterface barrierSource;
    QVERIFY(host.enableRemoting(&barrierSource));
    ConnectionInterfaceReplica barrier;
    // The barrier has to be on the window's own node. On another one it would travel by a separate
    // connection and say nothing about what the window has received.
    barrier.setNode(qobject_cast<QRemoteObjectNode*>(find("remoteNodeId")));
    QTRY_COMPARE(barrier.state(), QRemoteObjectReplica::Valid);
    QVERIFY(drawer->property("visible").toBool());
    // Unlike a lost link, a mismatch does not start the local controller a second time: the one
    // start is that from the beginning of the case.
    QCOMPARE(m_sandbox->startsBeforeNow().size(), 1);
    QVERIFY(!m_window->property("serverConnected").toBool());
    // Both kinds of line belong to this case; a line of another kind is shown in full as the
    // reason for the failure.
    for (const zeftest::LogLine& line : capture.take())
        QVERIFY2(line.text.contains(QLatin1String("Signature mismatch")) ||
                     line.text.contains(QLatin1String("Found local ZEF_Server")),
                 qPrintable(line.text));
}

void tst_MainWindow::settingsWriteFailureIsShown()
{
    loadScene();
    QObject* config = find("uiConfigId");
    const QString path = m_sandbox->settings();
    {
        // With a limit of zero bytes the settings cannot be written. The limit ends with the inner
        // block, so it covers the change of address and nothing of the checks that follow.
        zeftest::FileSizeLimit limit(0);
        QVERIFY(limit.ok());
        // Changing the property is what makes the settings object write its file.
        config->setProperty("ipAddress", QStringLiteral("127.0.0.42"));
    }
    QTRY_VERIFY(messageShown());
    QCOMPARE(messageText(), text(StringCodes::FailedOpenFile).arg(path));
    QCOMPARE(find("messageDialogId")->property("title").toString(), text(StringCodes::Error));
}

// Offline the built-in filter widths stand, in the model and in a trace's
// settings; a controller's list replaces them.
void tst_MainWindow::systemInfoReachesModel()
{
    loadScene();
    QObject* widths = nullptr;
    // The trace settings are windows of their own, so the search goes through the application's
    // windows. If none of them has the name, the pointer stays null and the check below stops the
    // case.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->objectName() == QLatin1String("traceSettingsDialog0"))
            widths = window->findChild<QObject*>(QStringLiteral("traceSettings0FilterWidth"));
    QVERIFY(widths);
    QCOMPARE(find("zefId")->property("gaussianFilterWidths_display").toStringList(), C_FilterWidths_m);
    QCOMPARE(widths->property("count").toInt(), C_FilterWidths_m.size());

    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
    info.setFilterWidths({QStringLiteral("0.25"), QStringLiteral("0.75")});
    m_controller->instrument()->setSystemInfo(info);
    QTRY_COMPARE(find("zefId")->property("gaussianFilterWidths_display").toStringList(),
                 (QStringList{QStringLiteral("0.25"), QStringLiteral("0.75")}));
    // The combo takes its entries from the model's list, so it has the new count as soon as the
    // list has changed.
    QCOMPARE(widths->property("count").toInt(), 2);
}

void tst_MainWindow::discoveredControllers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    // Index 0 is the controller called First and index 1 the one called Second. A stored address
    // that answers is selected; one that does not answer, or none at all, leaves the first entry.
    QTest::newRow("stored listed") << "127.0.0.132" << 1;
    QTest::newRow("stored not listed") << "127.0.0.133" << 0;
    QTest::newRow("none stored") << "" << 0;
}

void tst_MainWindow::discoveredControllers()
{
    QFETCH(QString, stored);
    QFETCH(int, selected);
    FakeDiscoveryResponder first;
    FakeDiscoveryResponder second;
    first.setIdentity(QStringLiteral("First"), QStringLiteral("1.0"), QStringLiteral("1"));
    second.setIdentity(QStringLiteral("Second"), QStringLiteral("1.0"), QStringLiteral("2"));
    QVERIFY(first.start(QHostAddress(QStringLiteral("127.0.0.131")), 0));
    QVERIFY(second.start(QHostAddress(QStringLiteral("127.0.0.132")), 0));
    // Both responders are listed as address and port with a comma between them, after their start,
    // since each port is known only then.
    qputenv("ZEF_DISCOVERY_TARGETS",
            QStringLiteral("127.0.0.131:%1,127.0.0.132:%2").arg(first.port()).arg(second.port()).toLatin1());
    loadScene();
    auto* config = qobject_cast<UIConfig*>(find("uiConfigId"));
    if (!stored.isEmpty())
        config->setIpAddress(stored);
    // Confirms the starting point, including the last row, where nothing may have been stored by
    // an earlier step.
    QCOMPARE(config->ipAddress(), stored);

    auto* dialog = qobject_cast<QWindow*>(find("controllerConnectionId"));
    QObject* combo = find("connectionControllerCombo");
    dialog->setVisible(true);
    QTRY_COMPARE(combo->property("count").toInt(), 2);
    QCOMPARE(combo->property("currentIndex").toInt(), selected);

    // The user's choice holds against later rounds until the dialog reopens.
    const int other = 1 - selected;
    combo->setProperty("currentIndex", other);
    // A ComboBox sends this signal when the user picks an entry, not when the index is set from
    // code, so it is raised by hand to make the change count as a choice.
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, other)));
    const int answered = first.answered();
    // Two further answers are needed: the first may belong to a round that was under way when the
    // choice was made, the second comes from a later one.
    QTRY_VERIFY_WITH_TIMEOUT(first.answered() > answered + 1, 5000);
    QCOMPARE(combo->property("currentIndex").toInt(), other);
    // Closing and reopening gives up the user's choice. With the stored address listed, the index
    // goes from 1 to 0 by the choice and back to 1 here.
    dialog->setVisible(false);
    dialog->setVisible(true);
    QTRY_COMPARE(combo->property("currentIndex").toInt(), selected);
    QCOMPARE(combo->property("count").toInt(), 2);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

void tst_MainWindow::outsideNamesShownAsText_data()
{
    // What a file, a trace or a controller may be called, and how a
    // controller's name shows (bidirectional controls from the network are
    // not applied).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("controllerShown");
    // The names also serve as file names later on, so a new row must not contain a slash; the tags
    // here are left unclosed for that reason.
    const QString heading = QStringLiteral("<h1>BIG<font color=red size=7>RED");
    const QString image = QStringLiteral("<img src=\"x\">");
    // Read as markup this would show as "a < b & c", so a wrong format changes the text as seen
    // while the property stays the same.
    const QString entity = QStringLiteral("a &lt; b &amp; c");
    const QString bold = QStringLiteral("<b>bold<i> x");
    QTest::newRow("heading and font") << heading << heading;
    QTest::newRow("image") << image << image;
    QTest::newRow("entities") << entity << entity;
    QTest::newRow("bold and italic") << bold << bold;
    // The three control characters are dropped and the blanks around them stay, so the name shows
    // as a blank, "live", a blank and "x".
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202e live \u2066x\u2069") << QStringLiteral(" live x");
}

void tst_MainWindow::outsideNamesShownAsText()
{
    QFETCH(QString, name);
    QFETCH(QString, controllerShown);
    FakeDiscoveryResponder responder;
    // One string serves as name, version and serial number, so the three fields of the connection
    // manager are tried together.
    responder.setIdentity(name, name, name);
    QVERIFY(responder.start(QHostAddress(QStringLiteral("127.0.0.141")), 0));
    qputenv("ZEF_DISCOVERY_TARGETS", QStringLiteral("127.0.0.141:%1").arg(responder.port()).toLatin1());
    // The connection button's tool tip names the controller when the host has a name; without one
    // it would show an address and the name would go untested.
    m_sandbox->hostName = QStringLiteral("bench-host");
    m_environment.reset();
    m_environment.reset(new zeftest::DefaultEnvironment(*m_sandbox));
    ITYPE_SystemInfo info = m_controller->instrument()->systemInfo();
    info.setControllerName(name);
    m_controller->instrument()->setSystemInfo(info);
    loadScene();

    // The connection manager: discovered name and version, and the list.
    auto* manager = qobject_cast<QWindow*>(find("controllerConnectionId"));
    QObject* combo = find("connectionControllerCombo");
    manager->setVisible(true);
    // Hidden before it was shown and focused, X refuses the focus change.
    QVERIFY(QTest::qWaitForWindowActive(manager));
    QTRY_COMPARE(combo->property("count").toInt(), 1);
    QTRY_COMPARE(find("connectionNameValue")->property("text").toString(), controllerShown);
    QCOMPARE(plainTextProblem(find("connectionNameValue"), controllerShown), QString());
    QCOMPARE(plainTextProblem(find("connectionVersionValue"), controllerShown), QString());
    QCOMPARE(plainTextProblem(find("connectionSerialValue"), controllerShown), QString());
    // The combo draws its current entry through its content item, where the address is added to
    // the name in brackets.
    QCOMPARE(plainTextProblem(combo->property("contentItem").value<QObject*>(),
                              controllerShown + QStringLiteral(" (127.0.0.141)")),
             QString());
    manager->setVisible(false);
    // The main window has to be active again before the pointer is rested on its button.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    // The controller's name from the link, in the connection button's tool tip.
    connectNodes(true, true);
    QTRY_VERIFY(m_window->property("serverConnected").toBool());
    auto* button = qobject_cast<QQuickItem*>(find("toolBarConnectionButton"));
    const QString tip = text(StringCodes::ControllerConnected) + QStringLiteral(": ") + controllerShown;
    QTRY_COMPARE(shownToolTip(button), tip);
    // shownToolTip() has moved the pointer away again, so it is put back on the button to keep the
    // tool tip open while its items are examined.
    QTest::mouseMove(m_window,
                     button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QList<QQuickItem*> shown;
    // The list is assigned inside the condition, so each try searches the scene again and the last
    // result is kept for the loop below.
    QTRY_VERIFY((shown = overlayItemsShowing(m_window->contentItem(), tip, false)).size() > 0);
    for (QQuickItem* item : qAsConst(shown))
        QCOMPARE(plainTextProblem(item, tip, false), QString());
    QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));

    // A file of that name: the trace's name in the legend.
    const QString path = m_sandbox->root.path() + QLatin1Char('/') + name + QStringLiteral(".ofdr");
    QVERIFY(zeftest::writeSmallMeasurementFile(path));
    QObject* model = find("zefId");
    QVERIFY(QMetaObject::invokeMethod(model, "readOFDRFile", Q_ARG(QString, path), Q_ARG(bool, false)));
    int slot = -1;
    // The model may put other text around the name, which the pattern allows for; the name itself
    // is escaped so that its special characters are taken literally. The index found is the
    // trace's slot and forms part of the object names used below.
    QTRY_VERIFY((slot = model->property("traceNameList")
                            .toStringList()
                            .indexOf(QRegularExpression(
                                QStringLiteral(".*%1.*").arg(QRegularExpression::escape(name))))) >= 0);
    const QString traceName = model->property("traceNameList").toStringList().value(slot);
    // Repeated items are children of their parent in the visual tree only.
    const QString labelName = QStringLiteral("legendTraceName%1").arg(slot);
    // A breadth-first walk over childItems() finds the label that a search through QObject
    // children would miss. Without a match the label stays null, which the comparison below
    // reports as "no item".
    QList<QQuickItem*> pending{m_window->contentItem()};
    QQuickItem* label = nullptr;
    while (!pending.isEmpty() && !label) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == labelName)
            label = next;
        pending += next->childItems();
    }
    // Shown without its bidirectional controls, which would reorder it.
    const QString traceShown = ControllerText::withoutBidiControls(traceName);
    QCOMPARE(plainTextProblem(label, traceShown), QString());

    // The header of the slot's trace settings.
    QObject* header = nullptr;
    // The header is in a window of its own, chosen by the slot's number, so it is looked for among
    // the application's windows and not below the main one.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->objectName() == QStringLiteral("traceSettingsDialog%1").arg(slot))
            header = window->findChild<QObject*>(QStringLiteral("traceSettings%1Name").arg(slot));
    QCOMPARE(plainTextProblem(header, traceShown), QString());

    // The events combo on the slot, too narrow for the name: its tool tip.
    QVERIFY(model->setProperty("showEvents", true));
    auto* events = qobject_cast<QQuickItem*>(find("eventTraceCombo"));
    QVERIFY(events);
    events->setProperty("currentIndex", slot);
    events->setWidth(50);
    // The tool tip is there for a name that does not fit, so the elision has to have taken effect
    // before the pointer is rested on the combo.
    QTRY_VERIFY(events->isVisible() && events->property("textElided").toBool());
    QCOMPARE(shownToolTip(events), traceShown);

    // Messages quoting the name, from the model and from the settings.
    QVERIFY(QMetaObject::invokeMethod(model, "sig_error", Q_ARG(int, StringCodes::FailedWriteFile),
                                      Q_ARG(QString, name)));
    QVERIFY(messageShown());
    // The width is compared for the whole message, so markup in the quoted name would show even
    // though the text around it is plain.
    QCOMPARE(
        plainTextProblem(find("messageDialogText"),
                         text(StringCodes::FailedWriteFile).arg(ControllerText::withoutBidiControls(name))),
        QString());
    // The settings object reports through the same dialog, so this message takes the place of the
    // model's and is checked in the same way.
    QVERIFY(QMetaObject::invokeMethod(find("uiConfigId"), "sig_error",
                                      Q_ARG(int, StringCodes::FailedOpenFile), Q_ARG(QString, name)));
    QVERIFY(messageShown());
    QCOMPARE(
        plainTextProblem(find("messageDialogText"),
                         text(StringCodes::FailedOpenFile).arg(ControllerText::withoutBidiControls(name))),
        QString());
}
