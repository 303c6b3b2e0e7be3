/*
 * Sends a program's automation calls over D-Bus and turns the answers into strings, JSON or
 * images. The remote methods go through call(), which blocks until the program answers and leaves
 * the reason for a failure in m_lastCallError. On top of these sit the compound steps: click()
 * asks where a control is, lets frontProblem() judge the window order, and only then clicks.
 * Because a click takes effect later, callers follow it with waitFor() or waitForInfo(), as
 * connectByAddress() does. The compound steps report as text, where an empty string means success.
 */
#include "GuiServiceClient.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace zeftest {

namespace {
const char* const C_Interface = "local.zef.bellis.GuiService";
const char* const C_Path = "/GuiService";
// This bounds one blocking call, not a whole wait: a poll with a 5000 ms limit can run longer when
// the program is slow to answer the call inside it.
constexpr int C_CallTimeoutMs = 20000;
} // namespace

GuiServiceClient::GuiServiceClient(const QString& appName, const QDBusConnection& bus)
    : m_appName(appName), m_bus(bus)
{
}

QString GuiServiceClient::serviceName() const
{
    // The application name is the last part, so the default gives
    // local.zef.bellis.GuiService.ZEF_UserInterface.
    return QString::fromLatin1(C_Interface) + QLatin1Char('.') + m_appName;
}

bool GuiServiceClient::isRegistered() const
{
    // The interface is null when the bus connection failed, so that case reads as not registered.
    return m_bus.interface() && m_bus.interface()->isServiceRegistered(serviceName()).value();
}

QString GuiServiceClient::call(const char* method, const QVariantList& args)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName(), QString::fromLatin1(C_Path),
                                       QString::fromLatin1(C_Interface), QString::fromLatin1(method));
    message.setArguments(args);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, C_CallTimeoutMs);
    // A usable reply carries exactly one argument; an error, a timeout, an empty reply or one with
    // several arguments gives an empty string.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        m_lastCallError = reply.errorName() + QLatin1String(": ") + reply.errorMessage();
        return QString();
    }
    // Clearing on success lets click() and set() append the error text without picking up one from
    // an earlier call.
    m_lastCallError.clear();
    return reply.arguments().constFirst().toString();
}

QJsonObject GuiServiceClient::callObject(const char* method, const QVariantList& args)
{
    // A failed call gives an empty string, which parses to a null document and so to an empty
    // object; click() uses this to tell no answer from an answer.
    return QJsonDocument::fromJson(call(method, args).toUtf8()).object();
}

QString GuiServiceClient::capture()
{
    return call("capture");
}

QString GuiServiceClient::captureNamed(const QString& name)
{
    return call("captureNamed", {name});
}

QString GuiServiceClient::appName()
{
    return call("appName");
}

QJsonArray GuiServiceClient::listPopupWindows()
{
    return QJsonDocument::fromJson(call("listPopupWindows").toUtf8()).array();
}

QJsonArray GuiServiceClient::listWidgets(const QString& filter)
{
    return QJsonDocument::fromJson(call("listWidgets", {filter}).toUtf8()).array();
}

QJsonObject GuiServiceClient::getWidgetInfo(const QString& identifier)
{
    return callObject("getWidgetInfo", {identifier});
}

QJsonObject GuiServiceClient::clickWidget(const QString& identifier)
{
    return callObject("clickWidget", {identifier});
}

QJsonObject GuiServiceClient::clickAt(int x, int y, const QString& windowTitle)
{
    return callObject("clickAt", {x, y, windowTitle});
}

QJsonObject GuiServiceClient::setWidgetValue(const QString& identifier, const QString& value)
{
    return callObject("setWidgetValue", {identifier, value});
}

QJsonObject GuiServiceClient::setWidgetValueAt(int x, int y, const QString& value, const QString& windowTitle)
{
    return callObject("setWidgetValueAt", {x, y, value, windowTitle});
}

// Takes one snapshot of the window list and looks in it for the target and for another window that
// is active. When no visible window is active at all, nothing counts as standing in front and the
// result is empty.
QString GuiServiceClient::frontProblem(const QString& windowTitle)
{
    const QJsonArray windows = listPopupWindows();
    bool targetVisible = false;
    bool targetActive = false;
    QString activeOther;
    for (const QJsonValue& value : windows) {
        const QJsonObject window = value.toObject();
        if (!window.value(QStringLiteral("visible")).toBool())
            continue;
        const bool active = window.value(QStringLiteral("active")).toBool();
        if (window.value(QStringLiteral("title")).toString() == windowTitle) {
            targetVisible = true;
            // Several windows may share a title; one active window among them is enough.
            targetActive = targetActive || active;
        } else if (active) {
            activeOther = window.value(QStringLiteral("title")).toString();
        }
    }
    if (!targetVisible)
        return QStringLiteral("window \"%1\" is not visible").arg(windowTitle);
    if (!targetActive && !activeOther.isEmpty()) {
        QString problem =
            QStringLiteral("window \"%1\" stands in front of \"%2\"").arg(activeOther, windowTitle);
        // A message names itself by its text: the focus window is searched first.
        const QJsonObject message = getWidgetInfo(QStringLiteral("messageDialogText"));
        // The message text is added only when the message belongs to the blocking window. A reply
        // without a window member gives an empty title, which cannot match because activeOther is
        // not empty here.
        if (message.value(QStringLiteral("window")).toString() == activeOther)
            problem += QStringLiteral(": \"%1\"").arg(message.value(QStringLiteral("text")).toString());
        return problem;
    }
    return QString();
}

bool GuiServiceClient::isFocusWindow(const QString& windowTitle)
{
    const QJsonArray windows = listPopupWindows();
    for (const QJsonValue& value : windows) {
        const QJsonObject window = value.toObject();
        if (window.value(QStringLiteral("visible")).toBool() &&
            window.value(QStringLiteral("active")).toBool() &&
            window.value(QStringLiteral("title")).toString() == windowTitle)
            return true;
    }
    return false;
}

// Works in three steps: look the control up, check the window it reports as its own, then click.
// The program can change between the steps, since each is a separate call.
QString GuiServiceClient::click(const QString& identifier)
{
    const QJsonObject info = getWidgetInfo(identifier);
    if (info.isEmpty())
        return QStringLiteral("no answer about %1: %2").arg(identifier, m_lastCallError);
    if (info.contains(QStringLiteral("error")))
        return info.value(QStringLiteral("error")).toString();
    const QString problem = frontProblem(info.value(QStringLiteral("window")).toString());
    if (!problem.isEmpty())
        return problem;
    const QJsonObject reply = clickWidget(identifier);
    // One of the two parts holds the reason: a refused click has its own error member and a
    // cleared m_lastCallError, while a failed call has an empty reply and a filled
    // m_lastCallError.
    if (!reply.value(QStringLiteral("success")).toBool())
        return reply.value(QStringLiteral("error")).toString() + m_lastCallError;
    return QString();
}

QString GuiServiceClient::connectByAddress(const QString& address)
{
    const QString field = QStringLiteral("connectionAddressField");
    QString problem = click(QStringLiteral("toolBarConnectionButton"));
    if (!problem.isEmpty())
        return problem;
    // The button becoming visible is the sign that the dialog is open, as the click that opens it
    // is deferred.
    if (!waitForInfo(QStringLiteral("connectionSwitchButton"), QStringLiteral("visible"), true))
        return QStringLiteral("no connection dialog");
    // The dialog opens on the address page once an address was typed.
    if (!getWidgetInfo(field).value(QStringLiteral("visible")).toBool()) {
        problem = click(QStringLiteral("connectionSwitchButton"));
        if (!problem.isEmpty())
            return problem;
        if (!waitForInfo(field, QStringLiteral("visible"), true))
            return QStringLiteral("no address field");
    }
    problem = set(field, address);
    return problem.isEmpty() ? click(QStringLiteral("connectionConnectButton")) : problem;
}

// The success flag in the reply alone decides the result; a missing flag, as after a failed call,
// counts as failure.
QString GuiServiceClient::set(const QString& identifier, const QString& value)
{
    const QJsonObject reply = setWidgetValue(identifier, value);
    if (!reply.value(QStringLiteral("success")).toBool())
        return reply.value(QStringLiteral("error")).toString() + m_lastCallError;
    return QString();
}

bool GuiServiceClient::waitFor(const std::function<bool()>& effect, int timeoutMs)
{
    return QTest::qWaitFor(effect, timeoutMs);
}

bool GuiServiceClient::waitForInfo(const QString& identifier, const QString& key, const QJsonValue& value,
                                   int timeoutMs)
{
    // The comparison includes the JSON type, so the number 1 does not equal the text "1". A
    // missing key or a failed call gives an undefined value, so waiting for false does not end
    // just because the control is absent.
    return waitFor([&]() { return getWidgetInfo(identifier).value(key) == value; }, timeoutMs);
}

QImage GuiServiceClient::decodeCapture(const QString& reply)
{
    if (reply.isEmpty() || reply.startsWith(QLatin1String("ERROR: ")))
        return QImage();
    // Data that is not a PNG also ends as a null image, so callers need to test only for that.
    return QImage::fromData(QByteArray::fromBase64(reply.toLatin1()), "PNG");
}

QImage GuiServiceClient::captureImage(const QString& windowName)
{
    return decodeCapture(windowName.isEmpty() ? capture() : captureNamed(windowName));
}

QString GuiServiceClient::outputDir()
{
    const QString dir = qEnvironmentVariable("ZEF_TEST_OUTPUT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

void GuiServiceClient::saveCaptureIfFailed(const QString& windowName)
{
    // Without a failure no capture is requested, so passing tests pay nothing for this in
    // cleanup().
    if (!QTest::currentTestFailed())
        return;
    const QImage image = captureImage(windowName);
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
    // Data tags may hold characters that do not belong in a file name: function "opens" with tag
    // "a/b c" becomes "opens_a_b_c". Tags that differ only in such characters share one file.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString path = outputDir() + QLatin1Char('/') + name + QLatin1String(".png");
    if (!image.isNull() && image.save(path, "PNG"))
        qInfo("Capture of the failed test kept in %s", qPrintable(path));
}

} // namespace zeftest
