// The drawer end to end: the program driven over the session bus, once on
// its own and once against the fake controller at the program's own ports
// on a loopback address of this test's own. The connected program is
// started by the first test that needs it and left by the drawer's Exit in
// the last one.

#include "Dictionary.h"
#include "FakeController.h"
#include "FakeDiscoveryResponder.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"
#include "SmallMeasurementFile.h"
#include "StringCodes.h"
#include "TestFiles.h"
#include "UIConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The controller listens here on the program's fixed ports. Discovery is answered at a separate
// address, on a port chosen at run time.
const QString C_ControllerAddress = QStringLiteral("127.0.0.147");
const QString C_DiscoveryAddress = QStringLiteral("127.0.0.148");

} // namespace

// QtTest runs the slots in the order declared, and that order matters here. disconnectedDrawer
// uses a program of its own and closes it before the shared one starts, savingTraces needs the
// trace from openingTraces, and exitWhileConnected ends the shared program, so new tests belong
// before it.
class tst_DrawerProgram : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void disconnectedDrawer();
    void openingTraces();
    void savingTraces();
    void configurations();
    void aboutConnected();
    void exitWhileConnected();

private:
    QString program() const { return QStringLiteral(ZEF_USER_INTERFACE_PROGRAM); }
    // Expected texts come from the same dictionary codes as the program's, so a reworded message
    // does not break the tests.
    QString text(int code) const { return m_dictionary.getString(code); }
    bool startConnected();
    // Opens the drawer, the row's menu and clicks the entry; empty on
    // success, else what went wrong. Waits until the drawer has closed.
    QString choose(const QString& row, const QString& entry);
    QString openDrawer(const QString& row);
    QString waitStill(const QString& identifier);
    QString press(const QString& identifier);
    // Asks the program anew on each call. Nothing is cached, so a condition built on it can be
    // polled.
    QJsonObject info(const QString& identifier) { return m_client.getWidgetInfo(identifier); }
    bool shown(const QString& identifier)
    {
        // A widget that does not exist gives an empty reply and counts as not shown, just like a
        // hidden one. A misspelt identifier therefore passes a check that something is hidden.
        return info(identifier).value(QStringLiteral("visible")).toBool();
    }
    QString shownText(const QString& identifier)
    {
        return info(identifier).value(QStringLiteral("text")).toString();
    }
    // The text of the one message dialog open, after it appears.
    QString messageText();
    // Needs the fake controller, so startConnected has to come first.
    int countOf(const QString& method) const { return zeftest::countOf(*m_controller, method); }
    // A liveness check the program answers: by then it has handled every
    // click before it and sent what they asked for.
    bool programCaughtUp()
    {
        // The count is taken before the heartbeat time changes, so an earlier answer cannot be
        // mistaken for this one. Tests use this before checking that a command was not sent, since
        // its absence cannot be waited for.
        const int answers = countOf(QStringLiteral("slot_clientIsAlive"));
        m_controller->connection()->setClientCheckHeartbeatTime(QDateTime::currentMSecsSinceEpoch());
        return m_client.waitFor([&] { return countOf(QStringLiteral("slot_clientIsAlive")) > answers; });
    }
    QStringList argumentsOf(const QString& method) const;
    QString openFile(const QString& fileName);
    QString saveAs(const QString& name);

    Dictionary m_dictionary;
    zeftest::GuiServiceClient m_client;
    // Members are destroyed in reverse order, so the program's object goes before the responder
    // and the controller it talks to.
    std::unique_ptr<FakeController> m_controller;
    std::unique_ptr<FakeDiscoveryResponder> m_responder;
    std::unique_ptr<zeftest::ProgramProcess> m_program;
};

void tst_DrawerProgram::cleanup()
{
    m_client.saveCaptureIfFailed();
}

// Starts the fakes first and the program last, so that both are listening when the program looks
// for them. Returns true once the controller has recorded the program's connection.
bool tst_DrawerProgram::startConnected()
{
    // A later call just reports whether the program still runs. It is not started a second time,
    // so a crash in one test fails the following ones here.
    if (m_program)
        return m_program->isRunning();
    m_controller.reset(new FakeController);
    if (!m_controller->start(C_ControllerAddress, quint16(UIConfig::C_PortId),
                             quint16(UIConfig::C_PortIdConnectionManager)))
        return false;
    // Set before the program connects, so the first state it receives is that of a ready
    // instrument.
    m_controller->instrument()->setReadyInstrument();
    m_responder.reset(new FakeDiscoveryResponder);
    // Port 0 lets the system pick a free one, and the responder's actual port is then handed to
    // the program.
    if (!m_responder->start(QHostAddress(C_DiscoveryAddress), 0))
        return false;
    m_program.reset(new zeftest::ProgramProcess(program()));
    m_program->setDiscoveryTargets(QStringLiteral("%1:%2").arg(C_DiscoveryAddress).arg(m_responder->port()));
    // With these settings the program connects by itself at start, and no test has to go through a
    // connection dialog.
    m_program->setSettings(
        QStringLiteral(R"({"autoconnect": true, "controller ip": "%1", "localController": false})")
            .arg(C_ControllerAddress)
            .toUtf8());
    if (!m_program->start())
        return false;
    // Exactly one connection is expected; a program that connected twice before this check would
    // not satisfy it.
    return m_client.waitFor([this] { return countOf(QStringLiteral("slot_addConnection")) == 1; }, 30000);
}

// Returns text instead of checking itself, as the other helpers do. The caller compares it with an
// empty string, so the failure ends the test at the caller's line and shows the reason.
QString tst_DrawerProgram::press(const QString& identifier)
{
    const QJsonObject reply = m_client.clickWidget(identifier);
    // A reply without a success value counts as a failure. The message joins the error from the
    // reply with the one the client noted for the call.
    if (!reply.value(QStringLiteral("success")).toBool())
        return identifier + QStringLiteral(": ") + reply.value(QStringLiteral("error")).toString() +
               m_client.lastCallError();
    return QString();
}

// Leaves an open drawer alone, as another press on the menu button would close it. Otherwise it
// waits for the button to be enabled, which it is not while the model is busy.
QString tst_DrawerProgram::openDrawer(const QString& row)
{
    if (!shown(row)) {
        if (!m_client.waitFor([this] {
                return info(QStringLiteral("toolBarMenuButton")).value(QStringLiteral("enabled")).toBool();
            }))
            return QStringLiteral("menu button stays disabled");
        const QString failed = press(QStringLiteral("toolBarMenuButton"));
        if (!failed.isEmpty())
            return failed;
        if (!m_client.waitFor([&] { return shown(row); }))
            return QStringLiteral("drawer row %1 not shown").arg(row);
    }
    // The drawer slides in: click the row once it stands still.
    return waitStill(row);
}

// Compares the geometry of two readings in a row and returns once they are equal. A click aimed at
// a moving item would land where the item was.
QString tst_DrawerProgram::waitStill(const QString& identifier)
{
    // Empty at first, so the first reading can never count as still.
    QJsonObject before;
    // Beside three times the cores in load, a slide outlasted 5 s.
    if (!m_client.waitFor(
            [&] {
                const QJsonObject now = info(identifier).value(QStringLiteral("geometry")).toObject();
                // A missing item has an empty geometry, and two of those would be equal. The check
                // for empty keeps that from passing as standing still.
                const bool still = !now.isEmpty() && now == before;
                before = now;
                // Leaves time between two readings, so that a moving item has changed its place by
                // the next one.
                QTest::qWait(50);
                return still;
            },
            20000))
        return identifier + QStringLiteral(" keeps moving");
    return QString();
}

QString tst_DrawerProgram::choose(const QString& row, const QString& entry)
{
    // From here on the first failure is kept and the remaining steps are skipped, because each one
    // tests that the text is still empty.
    QString failed = openDrawer(row);
    // A press while another menu is open only closes that one: close it
    // first, then open the row's own menu with one press.
    static const QStringList firstEntries{
        QStringLiteral("drawerOpenEntry"), QStringLiteral("drawerAcquisitionSettingsEntry"),
        QStringLiteral("drawerLoadConfigurationEntry"), QStringLiteral("drawerWhatsNewEntry"),
        QStringLiteral("drawerAboutEntry")};
    // An open menu is recognised by its first entry. If one is shown while the wanted entry is
    // not, another row's menu is open. With the Configuration menu open and drawerSaveEntry
    // wanted, drawerLoadConfigurationEntry gives it away, and pressing the row closes that menu.
    for (const QString& other : firstEntries) {
        if (!failed.isEmpty() || !shown(other) || shown(entry))
            continue;
        failed = press(row);
        if (failed.isEmpty() && !m_client.waitFor([&] { return !shown(other); }))
            failed = QStringLiteral("the menu of %1 stays open").arg(other);
    }
    // Skipped when the row's own menu was open already, since a press on the row would then close
    // it.
    if (failed.isEmpty() && !shown(entry)) {
        failed = press(row);
        if (failed.isEmpty() && !m_client.waitFor([&] { return shown(entry); }))
            failed = QStringLiteral("entry %1 not shown").arg(entry);
    }
    if (failed.isEmpty())
        failed = waitStill(entry);
    if (failed.isEmpty())
        failed = press(entry);
    // Also needed for the next call: openDrawer would take a row that is still sliding out for an
    // open drawer.
    if (failed.isEmpty() && !m_client.waitFor([&] { return !shown(row); }))
        failed = QStringLiteral("the drawer stays open after %1").arg(entry);
    return failed;
}

// The wait is for the dialog to be visible, not for a certain text. Where a new message replaces
// one in a dialog already shown, the text itself has to be polled, as savingTraces does.
QString tst_DrawerProgram::messageText()
{
    m_client.waitFor([this] { return shown(QStringLiteral("messageDialogText")); });
    return shownText(QStringLiteral("messageDialogText"));
}

// One string per call, made from the call's first argument. A list is joined with "|", so deleting
// two names gives "default|long fibre"; a single name stays as it is, and an empty name gives an
// empty string.
QStringList tst_DrawerProgram::argumentsOf(const QString& method) const
{
    QStringList found;
    for (const FakeCommand& command : zeftest::commandsOf(*m_controller, method))
        found << command.arguments.value(0).toStringList().join(QLatin1Char('|'));
    return found;
}

// The file has to lie in the program's home, where the tests write it and the browser lists it.
// Success means that the browser has closed, not that the file could be read; a corrupt file gives
// an empty result as well.
QString tst_DrawerProgram::openFile(const QString& fileName)
{
    QString failed = choose(QStringLiteral("drawerFileRow"), QStringLiteral("drawerOpenEntry"));
    const QString row = QStringLiteral("fileRow_") + fileName;
    if (failed.isEmpty() && !m_client.waitFor([&] { return shown(row); }))
        failed = QStringLiteral("no row for ") + fileName;
    if (failed.isEmpty())
        failed = press(row);
    // The button is enabled after the program has taken in the selected row, so pressing it at
    // once could be too early.
    if (failed.isEmpty() &&
        !m_client.waitForInfo(QStringLiteral("actionButton"), QStringLiteral("enabled"), true))
        failed = QStringLiteral("Open stays disabled");
    if (failed.isEmpty())
        failed = press(QStringLiteral("actionButton"));
    if (failed.isEmpty() && !m_client.waitFor([this] { return !shown(QStringLiteral("actionButton")); }))
        failed = QStringLiteral("the open browser stays open");
    return failed;
}

// Returns right after the press and does not wait for the result, since either the files or an
// overwrite question may follow. The caller knows which to expect.
QString tst_DrawerProgram::saveAs(const QString& name)
{
    QString failed = choose(QStringLiteral("drawerFileRow"), QStringLiteral("drawerSaveEntry"));
    if (failed.isEmpty() && !m_client.waitFor([this] { return shown(QStringLiteral("fileNameField")); }))
        failed = QStringLiteral("no save browser");
    if (failed.isEmpty())
        failed = m_client.set(QStringLiteral("fileNameField"), name);
    if (failed.isEmpty())
        failed = press(QStringLiteral("actionButton"));
    return failed;
}

void tst_DrawerProgram::disconnectedDrawer()
{
    // Local to this test and without the fakes, so the shared program does not exist yet and
    // m_client talks to this one.
    zeftest::ProgramProcess alone(program());
    QVERIFY2(alone.start(), qPrintable(alone.log()));

    // Settings: the measurement entry only; no Configuration row.
    QCOMPARE(openDrawer(QStringLiteral("drawerSettingsRow")), QString());
    QVERIFY(!shown(QStringLiteral("drawerConfigurationRow")));
    QCOMPARE(press(QStringLiteral("drawerSettingsRow")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("drawerMeasurementSettingsEntry")); }));
    QVERIFY(!shown(QStringLiteral("drawerAcquisitionSettingsEntry")));
    QVERIFY(!shown(QStringLiteral("drawerCalibrationSettingsEntry")));
    QCOMPARE(shownText(QStringLiteral("drawerMeasurementSettingsEntry")),
             text(StringCodes::MeasurementSettings) + QStringLiteral("..."));

    // A press beside the drawer closes the menu (and the drawer).
    const auto pressBeside = [this](const QString& entry) {
        // The point lies to the right of the drawer. The Exit row stands for the drawer here: once
        // it is hidden too, the next openDrawer starts from a closed drawer.
        m_client.clickAt(900, 600);
        return m_client.waitFor([&] { return !shown(entry) && !shown(QStringLiteral("drawerExitRow")); });
    };
    QVERIFY(pressBeside(QStringLiteral("drawerMeasurementSettingsEntry")));

    // No trace: Save disabled, Open not.
    QCOMPARE(openDrawer(QStringLiteral("drawerFileRow")), QString());
    QCOMPARE(press(QStringLiteral("drawerFileRow")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("drawerSaveEntry")); }));
    // Both states are compared with a literal, and the row was waited for first, so a missing
    // entry cannot pass as a disabled one.
    QCOMPARE(info(QStringLiteral("drawerSaveEntry")).value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(info(QStringLiteral("drawerOpenEntry")).value(QStringLiteral("enabled")).toBool(), true);
    QVERIFY(pressBeside(QStringLiteral("drawerSaveEntry")));

    // About while disconnected, twice: the same texts, the Hardware tab off.
    QStringList texts;
    // The second showing would reveal texts that are appended to or lost when the dialog opens
    // again.
    for (int showing = 0; showing < 2; ++showing) {
        QCOMPARE(choose(QStringLiteral("drawerHelpRow"), QStringLiteral("drawerAboutEntry")), QString());
        QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("aboutText")); }));
        QCOMPARE(info(QStringLiteral("hardwareTab")).value(QStringLiteral("enabled")).toBool(), false);
        texts << shownText(QStringLiteral("aboutText"));
        QCOMPARE(press(QStringLiteral("aboutOkButton")), QString());
        QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("aboutText")); }));
    }
    QCOMPARE(texts.value(1), texts.value(0));
    const QStringList lines = texts.value(0).split(QLatin1Char('\n'));
    // While disconnected the first line is the program's own model number; aboutConnected expects
    // the instrument's name in the same place.
    QCOMPARE(lines.value(0), QStringLiteral("4810"));
    QCOMPARE(lines.value(1), QString());
    QCOMPARE(lines.value(2), text(StringCodes::ClientVersion) + QStringLiteral(": ") +
                                 UIConfig::C_ClientVersion + QLatin1Char(' ') + UIConfig::C_ClientRC);
    QCOMPARE(lines.value(3),
             text(StringCodes::ControllerVersion) + QStringLiteral(": ") + text(StringCodes::Disconnected));
    // The contact lines: no web or support address.
    QVERIFY(texts.value(0).contains(text(StringCodes::Phone)));
    QVERIFY(texts.value(0).contains(text(StringCodes::AllRightsReserved)));
    QVERIFY(!texts.value(0).contains(QStringLiteral("http")));
    QVERIFY(!texts.value(0).contains(QStringLiteral("www")));

    QVERIFY2(alone.closeAndWaitForExit(), qPrintable(alone.log()));
}

void tst_DrawerProgram::openingTraces()
{
    QVERIFY(startConnected());
    const QDir home(m_program->homePath());
    // Written while the program is already running, so the browser has to read the folder when it
    // is opened.
    QVERIFY(zeftest::writeSmallMeasurementFile(home.filePath(QStringLiteral("span.ofdr"))));
    QVERIFY(zeftest::writeFile(home.filePath(QStringLiteral("broken.ofdr")), QByteArray("{\"not\": ")));

    // A corrupt file: code 81's text naming it, and the slot stays free for
    // the next.
    QCOMPARE(openFile(QStringLiteral("broken.ofdr")), QString());
    // The message is the dictionary's text, a line break and the full path, not just the file's
    // name.
    QCOMPARE(messageText(),
             text(StringCodes::ErrorReadingOFDRFile) + "\n" + home.filePath(QStringLiteral("broken.ofdr")));
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("messageDialogText")); }));

    QCOMPARE(openFile(QStringLiteral("span.ofdr")), QString());
    // The save browser lists the slots: the first one is the file's.
    QCOMPARE(choose(QStringLiteral("drawerFileRow"), QStringLiteral("drawerSaveEntry")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("traceCombo")); }));
    const QJsonObject combo = info(QStringLiteral("traceCombo"));
    // Index 0 holds the second file although another was opened first: the failed one has taken no
    // slot.
    QCOMPARE(combo.value(QStringLiteral("currentIndex")).toInt(), 0);
    QCOMPARE(combo.value(QStringLiteral("text")).toString(), QStringLiteral("span"));
    QCOMPARE(press(QStringLiteral("closeButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("traceCombo")); }));
}

void tst_DrawerProgram::savingTraces()
{
    QVERIFY(startConnected());
    const QDir home(m_program->homePath());
    // The shared program still has to hold the trace that openingTraces loaded. When this test is
    // run alone there is nothing to save, so it is skipped instead of failing.
    if (!QFileInfo::exists(home.filePath(QStringLiteral("span.ofdr"))))
        QSKIP("needs the trace opened before");

    QCOMPARE(saveAs(QStringLiteral("kept")), QString());
    const QString ofdr = home.filePath(QStringLiteral("kept.ofdr"));
    const QString tsv = home.filePath(QStringLiteral("kept.tsv"));
    // One save writes both files with the browser's own choices. Both have to exist before the
    // test overwrites them with known contents.
    QVERIFY(m_client.waitFor([&] { return QFileInfo::exists(ofdr) && QFileInfo::exists(tsv); }, 20000));
    QVERIFY(
        m_client.waitForInfo(QStringLiteral("toolBarMenuButton"), QStringLiteral("enabled"), true, 20000));

    // Again: the question; No writes nothing and leaves the model ready.
    QVERIFY(zeftest::writeFile(ofdr, "old measurement"));
    // Known contents in both files make any write visible, whichever of the two it touches.
    QVERIFY(zeftest::writeFile(tsv, "old export"));
    QCOMPARE(saveAs(QStringLiteral("kept")), QString());
    QCOMPARE(messageText(), text(StringCodes::OkayToOverwriteFile).arg(QStringLiteral("kept")));
    // The question uses the general message dialog: its OK button is labelled Yes, and its close
    // button stands for No.
    QCOMPARE(shownText(QStringLiteral("messageDialogOkButton")), text(StringCodes::Yes));
    QCOMPARE(press(QStringLiteral("messageDialogCloseButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("messageDialogText")); }));
    // Unchanged files prove something only after the program has handled the click. The answered
    // liveness check marks that point.
    QVERIFY(programCaughtUp());
    QCOMPARE(zeftest::readFile(ofdr), QByteArray("old measurement"));
    QCOMPARE(zeftest::readFile(tsv), QByteArray("old export"));
    QCOMPARE(info(QStringLiteral("toolBarMenuButton")).value(QStringLiteral("enabled")).toBool(), true);

    // Yes overwrites both.
    QCOMPARE(saveAs(QStringLiteral("kept")), QString());
    QCOMPARE(messageText(), text(StringCodes::OkayToOverwriteFile).arg(QStringLiteral("kept")));
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    QVERIFY(m_client.waitFor([&] { return zeftest::readFile(tsv) != "old export"; }, 20000));
    // Waited for separately, as the two files need not be finished together. A measurement file
    // starts with "{", which the old contents do not.
    QVERIFY(m_client.waitFor([&] { return zeftest::readFile(ofdr).startsWith("{"); }, 20000));
    QVERIFY(
        m_client.waitForInfo(QStringLiteral("toolBarMenuButton"), QStringLiteral("enabled"), true, 20000));

    // A folder where the measurement file goes: confirmed, it cannot be
    // written, and the user is told which file that is and why.
    QVERIFY(home.mkdir(QStringLiteral("blocked.ofdr")));
    // Tries the same impossible write in the test, so the expected reason comes from the system's
    // own wording and is not fixed here.
    QSaveFile probe(home.filePath(QStringLiteral("blocked.ofdr")));
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    QCOMPARE(saveAs(QStringLiteral("blocked")), QString());
    QCOMPARE(messageText(), text(StringCodes::OkayToOverwriteFile).arg(QStringLiteral("blocked")));
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    const QString halfFailed =
        text(StringCodes::FailedWriteFile)
            .arg(home.filePath(QStringLiteral("blocked.ofdr")) + ": " + probe.errorString());
    // The question and the error share one identifier, and the dialog may still show the old text.
    // It is therefore polled until the whole new text is there.
    QVERIFY2(
        m_client.waitFor([&] { return shownText(QStringLiteral("messageDialogText")) == halfFailed; }, 20000),
        qPrintable(shownText(QStringLiteral("messageDialogText"))));
    // The dialog shown again lays its new text out when it is exposed; a
    // click asked for before goes where the button stood. In front and
    // active, it has been.
    QVERIFY(m_client.waitFor([this] { return m_client.frontProblem(text(StringCodes::Error)).isEmpty(); }));
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("messageDialogText")); }));
}

void tst_DrawerProgram::configurations()
{
    QVERIFY(startConnected());
    const QString row = QStringLiteral("drawerConfigurationRow");
    const QString prompt = QStringLiteral("messageDialogPromptField");

    // A new name goes straight to the controller.
    QCOMPARE(choose(row, QStringLiteral("drawerSaveConfigurationEntry")), QString());
    QVERIFY(m_client.waitFor([&] { return shown(prompt); }));
    QCOMPARE(m_client.set(prompt, QStringLiteral("night shift")), QString());
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    // The press returns before the command has reached the controller, so the count is waited for
    // and the argument read after that.
    QVERIFY(m_client.waitFor([this] { return countOf(QStringLiteral("slot_saveConfig")) == 1; }));
    QCOMPARE(argumentsOf(QStringLiteral("slot_saveConfig")), QStringList{QStringLiteral("night shift")});

    // An existing one asks first; Cancel sends nothing, OK sends it.
    for (const bool confirm : {false, true}) {
        QCOMPARE(choose(row, QStringLiteral("drawerSaveConfigurationEntry")), QString());
        QVERIFY(m_client.waitFor([&] { return shown(prompt); }));
        QCOMPARE(m_client.set(prompt, QStringLiteral("long fibre")), QString());
        QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
        // The prompt and the question use the same button identifiers. Without this wait the next
        // press could still meet the prompt.
        QVERIFY(m_client.waitFor([&] { return !shown(prompt); }));
        QCOMPARE(messageText(),
                 text(StringCodes::OkayToOverwriteConfiguration).arg(QStringLiteral("long fibre")));
        QCOMPARE(press(confirm ? QStringLiteral("messageDialogOkButton")
                               : QStringLiteral("messageDialogCloseButton")),
                 QString());
        QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("messageDialogText")); }));
        QVERIFY(programCaughtUp());
        // The new name above was the first call. Cancel has to leave the count at 1, and OK raises
        // it to 2.
        QVERIFY(m_client.waitFor(
            [&] { return countOf(QStringLiteral("slot_saveConfig")) == (confirm ? 2 : 1); }));
    }
    QCOMPARE(argumentsOf(QStringLiteral("slot_saveConfig")).value(1), QStringLiteral("long fibre"));

    // Load: the chosen name.
    QCOMPARE(choose(row, QStringLiteral("drawerLoadConfigurationEntry")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("configurationCombo")); }));
    // The load and the default dialog share the combo box and its identifier; this button tells
    // them apart.
    QVERIFY(!shown(QStringLiteral("noDefaultButton")));
    // The value is an index given as text. Entry 1 is "long fibre", the second of the fake's two
    // names; the fake records saved names but does not add them to its list.
    QCOMPARE(m_client.set(QStringLiteral("configurationCombo"), QStringLiteral("1")), QString());
    QCOMPARE(press(QStringLiteral("configurationOkButton")), QString());
    QVERIFY(m_client.waitFor([this] { return countOf(QStringLiteral("slot_setConfig")) == 1; }));
    QCOMPARE(argumentsOf(QStringLiteral("slot_setConfig")), QStringList{QStringLiteral("long fibre")});

    // Default: the current default shown; a name, No Default (an empty
    // name), and Cancel, which sends nothing.
    ITYPE_SystemInfo systemInfo = m_controller->instrument()->systemInfo();
    systemInfo.setDefaultConfigName(QStringLiteral("default"));
    // The name is changed in a copy, so the copy has to be handed back for the program to hear of
    // it.
    m_controller->instrument()->setSystemInfo(systemInfo);
    struct DefaultCase {
        bool noDefault;
        bool cancel;
    };
    // In turn: choose a name and confirm, choose No Default and confirm, choose a name and cancel.
    for (const DefaultCase c :
         {DefaultCase{false, false}, DefaultCase{true, false}, DefaultCase{false, true}}) {
        QCOMPARE(choose(row, QStringLiteral("drawerDefaultConfigurationEntry")), QString());
        QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("noDefaultButton")); }));
        QVERIFY(m_client.waitFor(
            [this] { return shownText(QStringLiteral("currentDefaultConfigurationText")) == "default"; }));
        // The dialog opens on the current default each time, not on the choice made in the round
        // before.
        QCOMPARE(info(QStringLiteral("configurationCombo")).value(QStringLiteral("currentIndex")).toInt(), 0);
        // Entry 1 is chosen in all three rounds. So the second shows that No Default outweighs a
        // chosen name, and the third that Cancel drops it.
        QCOMPARE(m_client.set(QStringLiteral("configurationCombo"), QStringLiteral("1")), QString());
        if (c.noDefault)
            QCOMPARE(press(QStringLiteral("noDefaultButton")), QString());
        QCOMPARE(press(c.cancel ? QStringLiteral("configurationCancelButton")
                                : QStringLiteral("configurationOkButton")),
                 QString());
        QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("configurationCombo")); }));
    }
    // The last round was cancelled, so there is no command to wait for before the list is
    // compared.
    QVERIFY(programCaughtUp());
    // Two calls for three rounds: the chosen name, then the empty name of No Default. A third
    // entry would come from the cancelled round.
    QCOMPARE(argumentsOf(QStringLiteral("slot_setDefaultConfig")),
             (QStringList{QStringLiteral("long fibre"), QString()}));

    // Delete: select all, confirm; exactly the listed names.
    QCOMPARE(choose(row, QStringLiteral("drawerDeleteConfigurationEntry")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("selectAllBox")); }));
    // With nothing ticked there is nothing to delete.
    QCOMPARE(info(QStringLiteral("deleteConfigurationButton")).value(QStringLiteral("enabled")).toBool(),
             false);
    QCOMPARE(press(QStringLiteral("selectAllBox")), QString());
    QVERIFY(
        m_client.waitForInfo(QStringLiteral("deleteConfigurationButton"), QStringLiteral("enabled"), true));
    QCOMPARE(info(QStringLiteral("configurationTick_default")).value(QStringLiteral("checked")).toBool(),
             true);
    QCOMPARE(press(QStringLiteral("deleteConfigurationButton")), QString());
    QCOMPARE(messageText(), text(StringCodes::OkayToDeleteConfigurations));
    QCOMPARE(press(QStringLiteral("messageDialogOkButton")), QString());
    QVERIFY(m_client.waitFor([this] { return countOf(QStringLiteral("slot_deleteConfig")) == 1; }));
    // One call with both names; the "|" comes from argumentsOf.
    QCOMPARE(argumentsOf(QStringLiteral("slot_deleteConfig")),
             QStringList{QStringLiteral("default|long fibre")});
    // The dialog stays open after a delete and is closed here, so that it does not stand in the
    // way of the next test.
    QCOMPARE(press(QStringLiteral("manageConfigurationCloseButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("selectAllBox")); }));
}

void tst_DrawerProgram::aboutConnected()
{
    QVERIFY(startConnected());
    QCOMPARE(choose(QStringLiteral("drawerHelpRow"), QStringLiteral("drawerAboutEntry")), QString());
    QVERIFY(m_client.waitFor([this] { return shown(QStringLiteral("aboutText")); }));
    const QStringList lines = shownText(QStringLiteral("aboutText")).split(QLatin1Char('\n'));
    // The name comes from the connected instrument and replaces the number shown while
    // disconnected.
    QCOMPARE(lines.value(0), QStringLiteral("Test OFDR"));
    QCOMPARE(lines.value(3), text(StringCodes::ControllerVersion) + QStringLiteral(": 0.0.1"));
    QCOMPARE(info(QStringLiteral("hardwareTab")).value(QStringLiteral("enabled")).toBool(), true);
    // The three values are those of the fake instrument. Comparing all lines at once also rules
    // out extra ones.
    QCOMPARE(shownText(QStringLiteral("hardwareText")).split(QLatin1Char('\n')),
             (QStringList{text(StringCodes::SystemSerialNumber) + QStringLiteral(": FAKE-0001"),
                          text(StringCodes::FPGAVersion) + QStringLiteral(": 0.1"),
                          text(StringCodes::FirmwareVersion) + QStringLiteral(": 0.2")}));
    QCOMPARE(press(QStringLiteral("aboutOkButton")), QString());
    QVERIFY(m_client.waitFor([this] { return !shown(QStringLiteral("aboutText")); }));
}

void tst_DrawerProgram::exitWhileConnected()
{
    QVERIFY(startConnected());
    QCOMPARE(openDrawer(QStringLiteral("drawerExitRow")), QString());
    // Exit is a row of the drawer without a menu, so it is pressed directly and choose is not
    // used.
    QCOMPARE(press(QStringLiteral("drawerExitRow")), QString());
    QVERIFY2(m_program->waitForExit(), qPrintable(m_program->log()));
    // A crash can also end the process, so the kind of exit is checked as well as its code.
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QVERIFY(!m_client.isRegistered());
    // The controller runs in this process and may read the last command after the program has
    // gone. The polling keeps its event loop going until then.
    QTRY_COMPARE(countOf(QStringLiteral("slot_removeConnection")), 1);
    // Finds the call that announced the connection, or an empty command if there was none. The
    // removal has to carry the same first argument, so the program signs off the connection it
    // opened.
    const FakeCommand added = [this] {
        for (const FakeCommand& command : m_controller->commands())
            if (command.method == QLatin1String("slot_addConnection"))
                return command;
        return FakeCommand();
    }();
    QCOMPARE(argumentsOf(QStringLiteral("slot_removeConnection")),
             QStringList{added.arguments.value(0).toString()});
}

// The windows belong to the program under test, which is a process of its own. This one needs just
// an event loop for the bus and the fakes.
QTEST_GUILESS_MAIN(tst_DrawerProgram)
#include "tst_drawerprogram.moc"
