/*
 * Runs the program as a child with its own home and runtime directories, and handles its windows
 * from outside over X11. start() and startPlain() both go through launch(), which stores the
 * process id; start() can then also wait until the child answers on D-Bus. That id is what ties
 * windows and the bus service to this child, so window calls make sense only after a launch. Each
 * window operation opens a fresh X connection in forEachWindow(). Output is gathered piecewise
 * into m_log, and the destructor saves it for a failed test before it stops the child.
 */
#include "ProgramProcess.h"

#include "GuiServiceClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <functional>
#include <memory>

namespace zeftest {

namespace {

// The second argument of 0 makes the server create an unknown atom instead of answering none. XCB
// replies are allocated with malloc, hence free as the deleter here and below.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

quint32 cardinalProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    // The length is in bytes, so 4 is one 32-bit value. A window without the property gives 0 and
    // so does not match a real process id.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &free);
    // Viewable means that the window and its ancestors are mapped; hidden dialogs are thereby left
    // out of the counts that closeAndWaitForExit() relies on.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The viewable top-level windows of the process (Qt marks its windows with
// _NET_WM_PID).
QList<xcb_window_t> windowsOf(xcb_connection_t* connection, xcb_window_t root, quint32 pid)
{
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    QList<xcb_window_t> found;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    if (!tree)
        return found;
    // Only direct children of the root are examined, so a window that a window manager has placed
    // inside a frame is not found.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (cardinalProperty(connection, children[i], pidAtom) == pid && isViewable(connection, children[i]))
            found.append(children[i]);
    }
    return found;
}

} // namespace

ProgramProcess::ProgramProcess(const QString& program, const QString& appName)
    : m_program(program), m_appName(appName)
{
    // Standard output and error share one stream, so a single readAll() in log() fetches both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ProgramProcess::~ProgramProcess()
{
    if (QTest::currentTestFailed())
        saveLog(QStringLiteral("program"));
    stop();
}

// The time limit applies to each stage separately: starting, registering and answering. With 10000
// ms a slow start may therefore take about 30 seconds before it gives up.
bool ProgramProcess::start(const QStringList& arguments, bool waitForService, int timeoutMs)
{
    if (!launch(QStringList{QStringLiteral("--qtlib-bellis")} + arguments, timeoutMs))
        return false;
    if (!waitForService)
        return true;
    GuiServiceClient client(m_appName);
    // The wait also ends when the child dies, to avoid sitting out the full time; the second check
    // then tells registration from death.
    const bool registered =
        QTest::qWaitFor([&]() { return client.isRegistered() || !isRunning(); }, timeoutMs) &&
        client.isRegistered();
    // A program left over from elsewhere may hold the same service name, and the test would then
    // drive the wrong process.
    if (!registered || !serviceOwnedByChild())
        return false;
    // Registered before its event loop runs, and a loaded machine can keep
    // the first frames busy for long: ready once the program answers.
    return QTest::qWaitFor([&]() { return client.appName() == m_appName || !isRunning(); }, timeoutMs) &&
           isRunning();
}

// Starts the program without the option that start() puts first, and returns once the process
// exists, with no wait for the service or a window.
bool ProgramProcess::startPlain(const QStringList& arguments, int timeoutMs)
{
    return launch(arguments, timeoutMs);
}

bool ProgramProcess::launch(const QStringList& arguments, int timeoutMs)
{
    if (!m_home.isValid() || !m_runtime.isValid())
        return false;
    // The settings file has to be complete before the child starts; closing it flushes the
    // buffered text to disk.
    QFile settings(QDir(m_home.path()).filePath(QStringLiteral(".zef.ini")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(m_settings + '\n') < 0)
        return false;
    settings.close();
    // A runtime directory is expected to be accessible to its owner alone, and Qt warns about
    // other permissions.
    QFile::setPermissions(m_runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("ZEF_DISCOVERY_TARGETS"), m_discoveryTargets);
    // A platform chosen for the test process itself, such as offscreen, would otherwise be
    // inherited, and the child would have no X11 windows to find.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // Kept as a copy because QProcess reports 0 once the child has ended.
    m_pid = m_process.processId();
    return true;
}

QString ProgramProcess::serviceName() const
{
    return GuiServiceClient(m_appName).serviceName();
}

bool ProgramProcess::serviceOwnedByChild() const
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus || m_pid <= 0)
        return false;
    const QDBusReply<uint> owner = bus->servicePid(serviceName());
    return owner.isValid() && qint64(owner.value()) == m_pid;
}

// Calls the action for each viewable window of the child. The result is true only if there was at
// least one window and the server confirmed the final round trip; it says nothing about what the
// action achieved.
bool ProgramProcess::forEachWindow(const std::function<void(xcb_connection_t*, quint32)>& action) const
{
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    // xcb_connect() returns an object even on failure, so the error must be asked for rather than
    // a null pointer.
    if (xcb_connection_has_error(connection.get()))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The display name selects the screen, and XCB offers no direct index, so the iterator is
    // stepped forward: screen 0 needs no step, screen 1 needs one.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const QList<xcb_window_t> windows = windowsOf(connection.get(), screens.data->root, quint32(m_pid));
    for (xcb_window_t window : windows)
        action(connection.get(), window);
    // A round trip before the connection closes: the server drops the
    // requests of a client that has hung up before it read them, and on a
    // busy machine it reads late.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> processed(
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr), &free);
    return !windows.isEmpty() && processed;
}

bool ProgramProcess::closeWindow()
{
    // Sends the message a window manager sends when the user closes a window, so the program runs
    // its normal close handling and may refuse. An empty event mask delivers it to the client that
    // created the window.
    return forEachWindow([](xcb_connection_t* connection, quint32 window) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(connection, "WM_PROTOCOLS");
        event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    });
}

bool ProgramProcess::closeAndWaitForExit(int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // All the waits below share one budget: after 12000 of 30000 ms, 18000 remain. An overrun is
    // clamped to 0.
    const auto left = [&] { return int(qMax<qint64>(0, timeoutMs - elapsed.elapsed())); };
    // Each request closes the window in front: a dialog, and only then the
    // main window it blocked. The next goes once the child shows one window
    // less, or it has ended.
    for (int shown = viewableWindowCount(); shown > 0 && closeWindow();) {
        if (!QTest::qWaitFor([&] { return !isRunning() || viewableWindowCount() < shown; }, left()))
            return noteStall(QStringLiteral("%1 windows still shown after a close request").arg(shown));
        // With a dialog over the main window the count goes 2, 1, 0. An ended child counts as 0
        // without asking the server again.
        shown = isRunning() ? viewableWindowCount() : 0;
    }
    // noteStall() returns false, so it both records the stall and supplies the failing result.
    return waitForExit(left()) || noteStall(QStringLiteral("no window left, and still running"));
}

// A child that does not end: where it stalled and, when gdb is at hand,
// where each of its threads stands go into its log. Always false.
bool ProgramProcess::noteStall(const QString& where)
{
    m_log += QStringLiteral("\n[harness] ") + where + QLatin1Char('\n');
    if (m_pid <= 0 || QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return false;
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    // In batch mode gdb attaches, prints up to 12 frames for each thread and detaches again, so
    // the child goes on running and is still there for stop() to end.
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(m_pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 12")});
    // This wait comes on top of the caller's time limit. After the kill, the second wait collects
    // the ended gdb so that its partial output can be read.
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    m_log += QString::fromLocal8Bit(gdb.readAll());
    return false;
}

int ProgramProcess::viewableWindowCount() const
{
    int count = 0;
    // The return value is not needed: a failed connection leaves the count at 0, the same as no
    // windows.
    forEachWindow([&count](xcb_connection_t*, quint32) { ++count; });
    return count;
}

// Works in two passes, first finding the focused window and then sending a press and a release to
// it. False means that the child has no focused window, the key is not on the keyboard map, or the
// map could not be read.
bool ProgramProcess::sendKey(quint32 keysym)
{
    // The window that holds the server's focus, and only when it is the
    // child's: a key sent anywhere else is not a typed key.
    quint32 target = 0;
    forEachWindow([&target](xcb_connection_t* connection, quint32 window) {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &free);
        if (focus && focus->focus == window)
            target = window;
    });
    if (target == 0)
        return false;
    bool sent = false;
    forEachWindow([&](xcb_connection_t* connection, quint32 window) {
        if (window != target)
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // Both ends are included: key codes 8 to 255 make 248 entries.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> mapping(
            xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr),
            &free);
        if (!mapping)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        xcb_keycode_t code = 0;
        for (int i = 0; i < count && code == 0; ++i) {
            // The table holds perCode symbols for each key code, and only the first, the one
            // without modifiers, is compared. With 7 per code, entry 30 starts at index 210 and
            // stands for key code 38 if the lowest is 8. A symbol that needs Shift is not found
            // this way.
            if (perCode > 0 && syms[i * perCode] == keysym)
                code = xcb_keycode_t(setup->min_keycode + i);
        }
        if (code == 0)
            return;
        // Distinct, rising times: equal ones make a release and the next
        // press of a key read as auto-repeat.
        static xcb_timestamp_t time = 1;
        for (const quint8 type : {quint8(XCB_KEY_PRESS), quint8(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event = {};
            event.response_type = type;
            event.detail = code;
            // The counter is static and so carries on across calls: the first key gets 101 and
            // 201, the next 301 and 401.
            time += 100;
            event.time = time;
            event.root = xcb_setup_roots_iterator(setup).data->root;
            event.event = window;
            event.child = XCB_WINDOW_NONE;
            event.same_screen = 1;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
        }
        sent = true;
    });
    return sent;
}

QSize ProgramProcess::windowSize() const
{
    QSize size;
    forEachWindow([&size](xcb_connection_t* connection, quint32 window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
        // The first window with a usable size wins, and later ones are ignored. Without one the
        // result stays an invalid QSize.
        if (geometry && size.isEmpty())
            size = QSize(geometry->width, geometry->height);
    });
    return size;
}

bool ProgramProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first. The log() call after it collects the child's last output.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    log();
    return ended;
}

QString ProgramProcess::log()
{
    // Reading consumes the process buffer, so the text is appended to m_log; each call returns
    // everything gathered so far, including the notes from noteStall().
    m_log += QString::fromLocal8Bit(m_process.readAll());
    return m_log;
}

void ProgramProcess::saveLog(const QString& name)
{
    const QString dir = GuiServiceClient::outputDir();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QString tag = QString::fromLatin1(QTest::currentTestFunction());
    // A run of other characters becomes one underscore: function "closes", row "two - dialogs" and
    // name "program" give "closes_two_dialogs_program.log".
    if (const char* row = QTest::currentDataTag())
        tag += QLatin1Char('_') + QString::fromLatin1(row).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                   QStringLiteral("_"));
    QFile file(QDir(dir).filePath(tag + QLatin1Char('_') + name + QStringLiteral(".log")));
    if (file.open(QIODevice::WriteOnly))
        file.write(log().toLocal8Bit());
}

void ProgramProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Only this child, by its own process id. It ends at the signal; what
    // is waited for is the kernel tearing down its memory, which no later
    // signal hastens (20 s beside three times the cores in load).
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGTERM);
    // The id check matters because kill() with 0 would signal the test's whole process group.
    // SIGKILL follows only after 10 seconds without an exit, and the last wait lets QProcess
    // collect the ended child.
    if (!m_process.waitForFinished(10000) && m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        m_process.waitForFinished(C_ExitWait_ms);
    }
}

} // namespace zeftest
