/*
 * Publishes an object on the D-Bus session bus through which another process can inspect and
 * operate the program's windows. The constructor claims a bus name that ends in the application's
 * name and exports the object's slots. Most slots only choose between a widget and a Qt Quick
 * implementation, testing m_mainWidget on each call, so setMainWidget takes effect from the next
 * request.
 */
#include "TarnQtGuiService.h"

#include "GuiServiceReply.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWidget>

namespace qtlib {
namespace bellis {

const char* const TarnQtGuiService::C_InterfaceName = "local.zef.bellis.GuiService";
const char* const TarnQtGuiService::C_ObjectPath = "/GuiService";

// A failure is only logged and the object lives on without being reachable. If the name is
// refused, the object is not exported either.
TarnQtGuiService::TarnQtGuiService(const QString& appName, QObject* parent)
    : QObject(parent), m_appName(appName)
{
    const QString service = serviceName();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Neither queued nor replacing: a second instance must not take over.
    if (!bus.registerService(service)) {
        qWarning() << "TarnQtGuiService: failed to register" << service << bus.lastError().message();
        return;
    }
    const QString path = QString::fromLatin1(C_ObjectPath);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAllSlots))
        qWarning() << "TarnQtGuiService: failed to register object" << path << bus.lastError().message();
}

// Rebuilds the name from m_appName, which must therefore stay as it was at registration. The
// object path needs no call, since QtDBus drops an object when it is destroyed.
TarnQtGuiService::~TarnQtGuiService()
{
    QDBusConnection::sessionBus().unregisterService(serviceName());
}

// The window becomes the QObject parent and deletes the service, so callers must not delete the
// returned pointer.
TarnQtGuiService* TarnQtGuiService::install(const QString& appName, QWindow* window)
{
    auto* service = new TarnQtGuiService(appName, window);
    service->registerWindow(window);
    return service;
}

void TarnQtGuiService::registerWindow(QWindow* window)
{
    m_window = window;
}

// A non-null widget switches the slots to the widget implementations; null returns them to Qt
// Quick.
void TarnQtGuiService::setMainWidget(QWidget* widget)
{
    m_mainWidget = widget;
}

QString TarnQtGuiService::serviceName() const
{
    return QString::fromLatin1(C_InterfaceName) + QLatin1Char('.') + m_appName;
}

// Falls back from title to object name to class name, so a window without the first two can still
// be named. The window must not be null.
QString TarnQtGuiService::windowTitle(const QWindow* window)
{
    if (!window->title().isEmpty())
        return window->title();
    if (!window->objectName().isEmpty())
        return window->objectName();
    return QString::fromLatin1(window->metaObject()->className());
}

// Hidden windows are included, since visibility is not tested. Windows of other kinds fail the
// cast and are left out.
QList<QQuickWindow*> TarnQtGuiService::allQuickWindows()
{
    QList<QQuickWindow*> windows;
    const QWindowList all = QGuiApplication::allWindows();
    for (QWindow* window : all) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            windows.append(quick);
    }
    return windows;
}

QString TarnQtGuiService::appName()
{
    return m_appName;
}

QString TarnQtGuiService::capture()
{
    return m_mainWidget ? widgetCapture() : quickCapture();
}

QString TarnQtGuiService::captureNamed(const QString& objectName)
{
    return m_mainWidget ? widgetCaptureNamed(objectName) : quickCaptureNamed(objectName);
}

QString TarnQtGuiService::listPopupWindows()
{
    return m_mainWidget ? widgetListPopupWindows() : quickListPopupWindows();
}

QString TarnQtGuiService::listWidgets(const QString& filter)
{
    return m_mainWidget ? widgetListWidgets(filter) : quickListWidgets(filter);
}

QString TarnQtGuiService::getWidgetInfo(const QString& identifier)
{
    return m_mainWidget ? widgetGetWidgetInfo(identifier) : quickGetWidgetInfo(identifier);
}

QString TarnQtGuiService::clickWidget(const QString& identifier)
{
    return m_mainWidget ? widgetClickWidget(identifier) : quickClickWidget(identifier);
}

QString TarnQtGuiService::clickAt(int x, int y, const QString& windowTitle)
{
    return m_mainWidget ? widgetClickAt(x, y, windowTitle) : quickClickAt(x, y, windowTitle);
}

QString TarnQtGuiService::setWidgetValue(const QString& identifier, const QString& value)
{
    return m_mainWidget ? widgetSetWidgetValue(identifier, value) : quickSetWidgetValue(identifier, value);
}

// Without a main widget this changes nothing and replies with a failure; unlike the slots above,
// it has no Qt Quick branch.
QString TarnQtGuiService::setWidgetValueAt(int x, int y, const QString& value, const QString& windowTitle)
{
    if (m_mainWidget)
        return widgetSetWidgetValueAt(x, y, value, windowTitle);
    return jsonReply(failureJson(QStringLiteral("No window available")));
}

} // namespace bellis
} // namespace qtlib
