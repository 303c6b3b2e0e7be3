#pragma once
// The real main window loaded in process, as the program loads it, and the
// commands the fake controller received from it.

#include "FakeController.h"
#include "GlDriverPin.h"
#include "LogCapture.h"
#include "QmlTypeRegistration.h"
#include "StartUp.h"
#include "UIConfig.h"
#include "UIConfigSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTest>
#include <QUrl>

#include <memory>

namespace zeftest {

// The scene's window, or null when the scene did not load; arguments follow
// the program name.
inline QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, const QStringList& arguments = {})
{
    if (!startup::loadScene(engine, QUrl(QStringLiteral("qrc:/main.qml")),
                            QStringList{QStringLiteral("ZEF_UserInterface")} + arguments))
        return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

// Settings that keep the scene from a local controller.
inline bool writeSettingsWithoutLocalController(const QString& path)
{
    QSaveFile file(path);
    const QJsonObject settings{{C_JSON_LOCAL_CONTROLLER, false}};
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) > 0 && file.commit();
}

// The surroundings of one test's scene: a private home and program folder
// and settings without a local controller, so that the scene can start
// neither a controller program another suite placed in the shared folder nor
// one left by an earlier test.
class SceneSettings {
public:
    // The manuals go to the sandbox's cache unless a folder is named.
    explicit SceneSettings(const QString& manualsDirPath = {})
        : m_valid(m_sandbox.root.isValid() && writeSettingsWithoutLocalController(m_sandbox.settings()))
    {
        UIConfig::Environment environment = m_sandbox.env();
        if (!manualsDirPath.isEmpty())
            environment.manualsDirPath = manualsDirPath;
        UIConfig::setDefaultEnvironment(environment);
    }
    ~SceneSettings() { UIConfig::setDefaultEnvironment(std::nullopt); }
    SceneSettings(const SceneSettings&) = delete;
    SceneSettings& operator=(const SceneSettings&) = delete;
    bool isValid() const { return m_valid; }

private:
    UIConfigSandbox m_sandbox;
    bool m_valid;
};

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

// A round trip through the stand-in controller on the scene's instrument
// link: the request reaches the controller after every command the scene
// sent before it, and the answer comes back after everything the controller
// sent before answering.
inline bool instrumentRoundTrip(const QObject* window)
{
    auto* link = qobject_cast<ZEFInterfaceReplica*>(sceneObject(window, "zefIntfId"));
    if (!link)
        return false;
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = link->requestLatestMeasurement();
    return QTest::qWaitFor([&reply] { return reply.isFinished(); }, 10000);
}

// The same one way on the connection link: the withdrawal of a client that
// never was reaches the controller after every command the scene sent
// before it.
inline bool connectionCommandsArrived(const QObject* window, const FakeController& controller)
{
    const QString method = QStringLiteral("slot_removeConnection");
    const int before = countOf(controller, method);
    return QMetaObject::invokeMethod(sceneObject(window, "connectionIntfId"), "slot_removeConnection",
                                     Q_ARG(QString, QStringLiteral("barrier"))) &&
           QTest::qWaitFor([&] { return countOf(controller, method) > before; }, 10000);
}

// Hides every Qt Quick window and hands on what their render threads
// signalled before: a QML object's signal from another thread reaches it
// through a helper object that is never freed once the object is gone.
inline void stopRendering()
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (qobject_cast<QQuickWindow*>(window))
            window->hide();
    QCoreApplication::sendPostedEvents();
}

// What each main window suite runs with: the scene's types and the
// program's look once, and per test a settings sandbox and a ready fake
// controller on loopback. A suite derives from it next to
// QObject and calls these from its own initTestCase, init and cleanup.
class MainWindowFixture {
protected:
    static void setUpSuite()
    {
        pinGlDriver();
        registerUserInterfaceQmlTypes();
        startup::setUpApplication();
    }
    // The manuals go to the sandbox's cache unless a folder is named.
    bool startTest(const QString& manualsDirPath = {})
    {
        m_settings.reset(new SceneSettings(manualsDirPath));
        m_controller.reset(new FakeController);
        if (!m_settings->isValid() || !m_controller->start(QStringLiteral("127.0.0.1")))
            return false;
        m_controller->instrument()->setReadyInstrument();
        return true;
    }
    // A fresh engine with the main window; false when it did not load.
    bool loadWindow(const QStringList& arguments = {})
    {
        m_engine.reset(new QQmlApplicationEngine);
        m_window = loadMainWindow(*m_engine, arguments);
        return m_window != nullptr;
    }
    void endTest()
    {
        stopRendering();
        m_window = nullptr;
        m_engine.reset();
        m_controller.reset();
        m_settings.reset();
    }

    std::unique_ptr<SceneSettings> m_settings;
    std::unique_ptr<FakeController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace zeftest
