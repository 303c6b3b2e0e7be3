#pragma once
// A test scene loaded in the test process with the automation service
// installed on its root window, as start-up installs it.

#include "TarnQtGuiService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace zeftest {

class SceneFixture {
public:
    SceneFixture() = default;
    ~SceneFixture();

    // Loads a file of the test scenes folder and installs the service; false
    // with the reason in the log when the scene gives no window.
    bool load(const QString& fileName);
    void unload();

    QQuickWindow* window() const { return m_window; }
    qtlib::bellis::TarnQtGuiService* service() const { return m_service; }
    QQmlApplicationEngine* engine() const { return m_engine.get(); }

    // Any object of any window of the scene, by object name (its own walk,
    // independent of the service's).
    QObject* object(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const
    {
        return qobject_cast<QQuickItem*>(object(objectName));
    }
    QQuickWindow* quickWindow(const QString& objectName) const;

    // Shows the window, gives it the focus and waits until it has it.
    static bool activate(QQuickWindow* window);

    static QJsonObject parseObject(const QString& reply, bool* ok = nullptr);
    static QJsonArray parseArray(const QString& reply, bool* ok = nullptr);

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<qtlib::bellis::TarnQtGuiService> m_service;
};

} // namespace zeftest
