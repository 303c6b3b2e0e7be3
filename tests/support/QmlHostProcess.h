#pragma once
// The QML test host as a separate process: started on a QML file, ready once
// its service name is on the session bus, ended cleanly by closing its
// standard input.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zeftest {

class QmlHostProcess {
public:
    // program: path of the host executable (zef_qml_test_host).
    explicit QmlHostProcess(const QString& program);
    ~QmlHostProcess();
    QmlHostProcess(const QmlHostProcess&) = delete;
    QmlHostProcess& operator=(const QmlHostProcess&) = delete;

    // Starts the host on the file; true once the service name is registered
    // or, with waitForService false, once the process runs.
    bool start(const QString& qmlFile, const QString& appName = QStringLiteral("ZEF_UserInterface"),
               bool waitForService = true, int timeoutMs = 30000);
    // Closes standard input and waits for a clean exit; true on exit code 0.
    bool quit(int timeoutMs = 30000);
    bool isRunning() const;
    // Everything the host wrote to standard error so far.
    QString standardError();
    // Waits until the standard error holds the text.
    bool waitForError(const QString& text, int timeoutMs = 30000);

private:
    QString m_program;
    QProcess m_process;
    QString m_stderr;
};

} // namespace zeftest
