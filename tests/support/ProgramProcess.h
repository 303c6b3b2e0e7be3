#pragma once
// The real program as a child process for end-to-end tests: a temporary
// home with a settings file that starts no local controller and connects
// nowhere, a private runtime directory, discovery sent to loopback targets
// only, and the automation switch. Ready once its service name is on the
// session bus and owned by this child; the child's log is kept in the test's
// output folder when a test fails. Use it under the private display and bus
// of an ISOLATED test.

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

struct xcb_connection_t;

namespace zeftest {

class ProgramProcess {
public:
    // How long a child may take to end once it is told to. Beside three
    // times the cores in load, its leak check and the kernel's release of
    // its memory took up to 40 s (under a second on a quiet machine).
    static constexpr int C_ExitWait_ms = 120000;

    // program: path of the executable; appName: the service's application name.
    explicit ProgramProcess(const QString& program,
                            const QString& appName = QStringLiteral("ZEF_UserInterface"));
    // Ends the child if it still runs (by its process id), keeping its log
    // when the current test failed.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Loopback "address:port" entries for ZEF_DISCOVERY_TARGETS; the default
    // is one loopback port where nothing answers.
    void setDiscoveryTargets(const QString& targets) { m_discoveryTargets = targets; }
    // The one line of the settings file the child starts with; the default
    // starts no local controller and connects nowhere.
    void setSettings(const QByteArray& line) { m_settings = line; }

    // Starts with "--qtlib-bellis" plus the arguments; with waitForService,
    // true once the service name is registered, owned by the child and
    // answered by it.
    bool start(const QStringList& arguments = QStringList(), bool waitForService = true,
               int timeoutMs = 60000);
    // Starts with exactly the arguments given (no automation switch).
    bool startPlain(const QStringList& arguments, int timeoutMs = 60000);

    qint64 processId() const { return m_pid; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString serviceName() const;
    bool serviceOwnedByChild() const;
    QString homePath() const { return m_home.path(); }

    // Sends the main window the delete request a window manager sends on
    // its close button (Xvfb runs no window manager). False when the
    // child has no top-level window on the display.
    bool closeWindow();
    // Closes as a user would, one window after the other: Qt drops a close
    // request for the main window while a modal dialog blocks it. False
    // when the child has not ended within timeoutMs.
    bool closeAndWaitForExit(int timeoutMs = C_ExitWait_ms);
    // Sends a press and a release of the key with that X keysym (0xff0d
    // Return, 0xff8d keypad Enter, 0xff08 BackSpace) to the child's window
    // that holds the X input focus, as the server sends typed keys; the
    // child hands them to its own focus window, so wait until it reports the
    // intended one first. Events of one call reach the child in order. False
    // when the key is unknown or the focus is on none of the child's windows.
    bool sendKey(quint32 keysym);
    // The size of the child's top-level window on the display (empty when
    // it has none).
    QSize windowSize() const;
    // Waits for the child's end; false on time-out. exitCode() then holds
    // its status (the low byte, as a shell sees it).
    bool waitForExit(int timeoutMs = C_ExitWait_ms);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // Everything the child wrote so far (standard output and error merged).
    QString log();
    // Writes the log into the test's output folder.
    void saveLog(const QString& name);

private:
    bool launch(const QStringList& arguments, int timeoutMs);
    // Runs the action on each viewable top-level window of the child; false
    // when there is none.
    bool forEachWindow(const std::function<void(xcb_connection_t*, quint32)>& action) const;
    int viewableWindowCount() const;
    bool noteStall(const QString& where);
    void stop();

    QString m_program;
    QString m_appName;
    QString m_discoveryTargets = QStringLiteral("127.0.0.1:9");
    QByteArray m_settings = "{\"autoconnect\": false, \"controller ip\": \"\", \"localController\": false}";
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QProcess m_process;
    QString m_log;
    qint64 m_pid = 0;
};

} // namespace zeftest
