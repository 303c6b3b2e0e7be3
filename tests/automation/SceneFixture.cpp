/*
 * Loads a QML scene into the test process, installs the automation service on its root window and
 * finds objects for the tests to check. load() drops the previous scene first, so a fixture can be
 * used again. Lookups go through the windows of the whole application, not just the root window,
 * and give null when nothing matches.
 */
#include "SceneFixture.h"

#include "GlDriverPin.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

namespace zeftest {

namespace {

// Searches depth first, through QObject children and then visual children, because an item can be
// shown under a parent that does not own it. Of several objects with one name, the first met is
// returned.
QObject* findIn(QObject* object, const QString& name)
{
    if (object->objectName() == name)
        return object;
    for (QObject* child : object->children()) {
        if (QObject* found = findIn(child, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findIn(child, name))
                return found;
        }
    }
    return nullptr;
}

} // namespace

SceneFixture::~SceneFixture()
{
    unload();
}

bool SceneFixture::load(const QString& fileName)
{
    unload();
    pinGlDriver();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl::fromLocalFile(QStringLiteral(ZEF_AUTOMATION_SCENES "/") + fileName));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    if (!m_window)
        return false;
    m_service = qtlib::bellis::TarnQtGuiService::install(QStringLiteral("ZEF_UserInterface"), m_window);
    // False here means that the window was not exposed in time; the scene stays loaded until
    // unload().
    return QTest::qWaitForWindowExposed(m_window);
}

void SceneFixture::unload()
{
    m_engine.reset();
    // Runs the pending deleteLater() calls now, so no object of the old scene lingers into the
    // next load.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QObject* SceneFixture::object(const QString& objectName) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        if (QObject* found = findIn(window, objectName))
            return found;
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            if (QObject* found = findIn(quick->contentItem(), objectName))
                return found;
        }
    }
    return nullptr;
}

QQuickWindow* SceneFixture::quickWindow(const QString& objectName) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        if (window->objectName() == objectName)
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

bool SceneFixture::activate(QQuickWindow* window)
{
    window->show();
    // The offscreen platform has no stacking and warns on raise().
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
    window->requestActivate();
    // isActive() also holds for a window whose transient child has the
    // focus, so wait for the focus window itself.
    return QTest::qWaitFor([window]() { return QGuiApplication::focusWindow() == window; }, 5000);
}

// A reply that is broken or not an object gives an empty object; ok tells that apart from a
// genuine empty one.
QJsonObject SceneFixture::parseObject(const QString& reply, bool* ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

QJsonArray SceneFixture::parseArray(const QString& reply, bool* ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && document.isArray();
    return document.array();
}

} // namespace zeftest
