#pragma once
// Automation service for test harnesses on the D-Bus session bus: lists,
// inspects, clicks, sets and captures the windows and controls of the
// running interface. Only the ten public slots below are exported; every
// reply is a string and failures are reported inside it, never as D-Bus
// errors.
//
// Clicks are deferred: the reply leaves first and the click runs afterwards
// from the event loop, through Qt Test's window-system input path. Qt Test
// replaces the point (0, 0) by the centre of the target, so clickAt(0, 0, ...)
// clicks the window centre while replying "x" 0 and "y" 0: harnesses keep
// away from that point. A click on a window blocked by an application-modal
// window is dropped by Qt while the reply still says success.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

class QImage;
class QQuickWindow;

namespace qtlib {
namespace bellis {

class TarnQtGuiService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.zef.bellis.GuiService")

public:
    static const char* const C_InterfaceName;
    static const char* const C_ObjectPath;

    // Registers the service name and the object on the session bus; a
    // failure is logged and leaves the object alive but unreachable.
    explicit TarnQtGuiService(const QString& appName, QObject* parent = nullptr);
    // Releases the service name.
    ~TarnQtGuiService() override;

    // The service as a child of the window, with the window registered.
    static TarnQtGuiService* install(const QString& appName, QWindow* window);
    void registerWindow(QWindow* window);
    // Widget host mode: with a main widget set every method takes its
    // widget path.
    void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const { return m_mainWidget; }
    QWindow* registeredWindow() const { return m_window; }
    QString serviceName() const;

    // Title, else object name, else class name.
    static QString windowTitle(const QWindow* window);
    // Every Qt Quick window of the application, hidden ones included.
    static QList<QQuickWindow*> allQuickWindows();

    static bool isInteractiveQuickItem(const QObject* object);
    static QString quickItemText(const QObject* object);
    // The objects of a window's scene that a harness can reach, in pre-order:
    // the descendants of the content item, then those of the window object
    // (child windows excluded) and of the content item's visual tree that
    // are not yet listed. Controls declared in an ApplicationWindow, its
    // header, delegates and popup contents are reachable only the latter ways.
    static QList<QObject*> windowCandidates(QQuickWindow* window);
    QObject* resolveQuickItem(const QString& identifier, const QString& windowTitle) const;

    static bool isBlackImage(const QImage& image);
    static QString encodeImage(const QImage& image);
    static QString grabQuickWindow(QQuickWindow* window);
    static QString grabWindow(QWindow* window);

    // Widget host mode.
    static QList<QWidget*> allTopLevelWidgets();
    static bool isInteractiveType(const QWidget* widget);
    static QString widgetText(const QWidget* widget);
    QWidget* resolveWidget(const QString& identifier) const;
    QWidget* resolveWidgetAt(int x, int y, const QString& windowTitle) const;
    static QJsonObject applyValueToWidget(QWidget* widget, const QString& value);
    static QString grabWidget(QWidget* widget);

public slots:
    QString capture();
    QString captureNamed(const QString& objectName);
    QString appName();
    QString listPopupWindows();
    QString listWidgets(const QString& filter);
    QString getWidgetInfo(const QString& identifier);
    QString clickWidget(const QString& identifier);
    QString clickAt(int x, int y, const QString& windowTitle);
    QString setWidgetValue(const QString& identifier, const QString& value);
    QString setWidgetValueAt(int x, int y, const QString& value, const QString& windowTitle);

private:
    QList<QQuickWindow*> searchWindows(const QString& windowTitle) const;
    QString captureRegistered() const;

    QString quickListPopupWindows() const;
    QString quickListWidgets(const QString& filter) const;
    QString quickGetWidgetInfo(const QString& identifier) const;
    QString quickClickWidget(const QString& identifier) const;
    QString quickClickAt(int x, int y, const QString& windowTitle) const;
    QString quickSetWidgetValue(const QString& identifier, const QString& value) const;
    QString quickCapture() const;
    QString quickCaptureNamed(const QString& objectName) const;

    QWidget* mainTopLevel() const;
    QString widgetListPopupWindows() const;
    QString widgetListWidgets(const QString& filter) const;
    QString widgetGetWidgetInfo(const QString& identifier) const;
    QString widgetClickWidget(const QString& identifier) const;
    QString widgetClickAt(int x, int y, const QString& windowTitle) const;
    QString widgetSetWidgetValue(const QString& identifier, const QString& value) const;
    QString widgetSetWidgetValueAt(int x, int y, const QString& value, const QString& windowTitle) const;
    QString widgetCapture() const;
    QString widgetCaptureNamed(const QString& objectName) const;

    QString m_appName;
    // Neither is owned; both are cleared when their object goes away.
    QPointer<QWidget> m_mainWidget;
    QPointer<QWindow> m_window;
};

} // namespace bellis
} // namespace qtlib
