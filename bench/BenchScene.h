#pragma once
// The real scene for the scene benches: "qrc:/main.qml" loaded as the
// program loads it, with a private home folder.

#include "QmlTypeRegistration.h"
#include "StartUp.h"
#include "ZEFUI.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace zefbench {

// The scene's settings object reads and writes its file in the home
// folder: a private one, asking for no local controller and no connection.
inline bool usePrivateHome(QString const& home)
{
    if (home.isEmpty())
        return false;
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    const QString runtime = home + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QFile settings(home + QStringLiteral("/.zef.ini"));
    return settings.open(QIODevice::WriteOnly) &&
           settings.write("{\"autoconnect\": false, \"controller ip\": \"\", \"localController\": false}\n") >
               0;
}

inline bool usePrivateHome(QTemporaryDir const& home)
{
    return home.isValid() && usePrivateHome(home.path());
}

struct SceneWindow {
    QQuickWindow* window = nullptr;
    ZEFUI* ui = nullptr;
};

// Loads the scene into engine; its window and UI model, or no UI model
// after a line on stderr that starts with bench.
inline SceneWindow loadScene(QQmlApplicationEngine& engine, char const* bench)
{
    SceneWindow scene;
    if (!startup::loadScene(engine, QUrl(QString::fromLatin1(startup::C_SceneUrl)),
                            {QString::fromLatin1(startup::C_ApplicationName)})) {
        std::fprintf(stderr, "%s: the scene did not load\n", bench);
        return scene;
    }
    scene.window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    scene.ui = scene.window ? scene.window->findChild<ZEFUI*>(QStringLiteral("zefId")) : nullptr;
    if (!scene.ui)
        std::fprintf(stderr, "%s: no window with the UI model\n", bench);
    return scene;
}

// Runs the event loop until done() or the time-out; whether done.
inline bool runEventsUntil(std::function<bool()> const& done, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
    }
    return true;
}

// Before the application object: the private home and the scene's types.
template <class Home> bool prepareScene(Home const& home, char const* bench)
{
    if (!usePrivateHome(home)) {
        std::fprintf(stderr, "%s: no private home folder\n", bench);
        return false;
    }
    registerUserInterfaceQmlTypes();
    return true;
}

// The scene loaded and its window shown (no UI model if it did not load).
inline SceneWindow showScene(QQmlApplicationEngine& engine, char const* bench)
{
    const SceneWindow scene = loadScene(engine, bench);
    if (scene.ui)
        runEventsUntil([&scene] { return scene.window->isExposed(); }, 10000);
    return scene;
}

} // namespace zefbench
