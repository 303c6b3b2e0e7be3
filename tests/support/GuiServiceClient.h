#pragma once
// Test-side client of the automation service: typed wrappers for its ten
// methods (JSON replies parsed), clicks and value settings with a check that
// no other window stands in front, polling for the effect of a deferred
// click, PNG decoding of captures and images kept when a test fails.

#include <QDBusConnection>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace zeftest {

class GuiServiceClient {
public:
    explicit GuiServiceClient(const QString& appName = QStringLiteral("ZEF_UserInterface"),
                              const QDBusConnection& bus = QDBusConnection::sessionBus());

    QString serviceName() const;
    bool isRegistered() const;
    // The error of the last call that failed on the bus (empty otherwise).
    QString lastCallError() const { return m_lastCallError; }

    // The ten methods; a reply that is not JSON gives an empty object/array.
    QString capture();
    QString captureNamed(const QString& name);
    QString appName();
    QJsonArray listPopupWindows();
    QJsonArray listWidgets(const QString& filter = QString());
    QJsonObject getWidgetInfo(const QString& identifier);
    QJsonObject clickWidget(const QString& identifier);
    QJsonObject clickAt(int x, int y, const QString& windowTitle = QString());
    QJsonObject setWidgetValue(const QString& identifier, const QString& value);
    QJsonObject setWidgetValueAt(int x, int y, const QString& value, const QString& windowTitle = QString());

    // Empty when the window named windowTitle is visible and no other
    // visible window stands in front of it (every dialog is application-
    // modal, so the focus window is the one in front); else why not, with
    // the text of a message that stands in front.
    QString frontProblem(const QString& windowTitle);
    // True when the visible window named windowTitle is the program's focus
    // window, the one its keys go to.
    bool isFocusWindow(const QString& windowTitle);
    // Click a control after the front check; empty on success, else why not.
    QString click(const QString& identifier);
    QString set(const QString& identifier, const QString& value);
    // Connect by address through the connection dialog, as an operator does;
    // empty once Connect is clicked, else the step that failed.
    QString connectByAddress(const QString& address);
    // Clicks are deferred: poll until the effect shows or the time runs out.
    static bool waitFor(const std::function<bool()>& effect, int timeoutMs = 5000);
    // Waits until the control's getWidgetInfo member equals the value.
    bool waitForInfo(const QString& identifier, const QString& key, const QJsonValue& value,
                     int timeoutMs = 5000);

    // Base64 PNG text to an image; a null image for an error text.
    static QImage decodeCapture(const QString& reply);
    QImage captureImage(const QString& windowName = QString());
    // Stores a capture in the test's output folder when the current test
    // function has failed; call it from cleanup().
    void saveCaptureIfFailed(const QString& windowName = QString());
    static QString outputDir();

private:
    QString call(const char* method, const QVariantList& args = QVariantList());
    QJsonObject callObject(const char* method, const QVariantList& args);

    QString m_appName;
    QDBusConnection m_bus;
    QString m_lastCallError;
};

} // namespace zeftest
