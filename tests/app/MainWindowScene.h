#pragma once
// The real main window loaded in process, as the program loads it, and the
// commands the fake controller received from it.

#include "FakeController.h"
#include "StartUp.h"
#include "UIConfig.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSaveFile>
#include <QUrl>

namespace zeftest {

inline int countOf(const FakeController& controller, const QString& method)
{
    int count = 0;
    for (const FakeCommand& command : controller.commands())
        count += command.method == method ? 1 : 0;
    return count;
}

inline QList<FakeCommand> commandsOf(const FakeController& controller, const QString& method)
{
    QList<FakeCommand> found;
    for (const FakeCommand& command : controller.commands())
        if (command.method == method)
            found << command;
    return found;
}

// The scene's window, or null when the scene did not load.
inline QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine)
{
    if (!startup::loadScene(engine, QUrl(QStringLiteral("qrc:/main.qml")),
                            {QStringLiteral("ZEF_UserInterface")}))
        return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

// Settings in HOME that keep the scene from a local controller: the suites
// of one folder share the place where the scene looks for the controller
// program, and a suite that puts one there for a while must be the only one
// that starts it.
inline bool writeSettingsWithoutLocalController()
{
    QSaveFile file(QDir::homePath() + QLatin1Char('/') + C_INIFILE);
    const QJsonObject settings{{C_JSON_LOCAL_CONTROLLER, false}};
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) > 0 && file.commit();
}

// Points the window's nodes at the fake controller, as the connection
// dialog does.
inline bool connectMainWindow(QObject* window, const FakeController& controller, bool instrument,
                              bool connection)
{
    auto connectNode = [window](const char* node, const QUrl& url) {
        QObject* object = window->findChild<QObject*>(QString::fromLatin1(node));
        return object && QMetaObject::invokeMethod(object, "connectToNode", Q_ARG(QUrl, url));
    };
    return (!instrument || connectNode("remoteNodeId", controller.instrumentUrl())) &&
           (!connection || connectNode("remoteNodeConnectionManagerId", controller.connectionUrl()));
}

// A named object of the scene; a missing one ends the test program.
inline QObject* sceneObject(const QObject* root, const char* name)
{
    QObject* object = root->findChild<QObject*>(QString::fromLatin1(name));
    if (!object)
        qFatal("no object %s in the scene", name);
    return object;
}

} // namespace zeftest
