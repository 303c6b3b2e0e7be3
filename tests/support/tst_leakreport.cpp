// Not a test of our code but of the leak checker's set-up: under the
// suppressions of tests/lsan.supp, Qt started as our suites start it (on the
// X server with a Qt Quick window, fonts and OpenGL as the GUI suites; on the
// offscreen platform as the others), then one QVector dropped on purpose by
// our own code. CTest passes it only when the leak report names that vector
// and nothing else, so the suppressions cover Qt's one-time allocations
// without hiding ours.
#include "GlDriverPin.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVector>

#include <cstdio>

namespace {

// Two blocks: the vector and its elements.
Q_NEVER_INLINE void leakOneQVectorOnPurpose()
{
    QVector<float>* volatile vector = new QVector<float>(1000, 1.0f);
    std::printf("leaking a vector of %d floats on purpose\n", int(vector->size()));
    vector = nullptr;
}

// A small scene until its first frame is on screen.
bool showScene(QGuiApplication& app)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "Rectangle { width: 200; height: 100; color: \"steelblue\"\n"
                      "  Text { anchors.centerIn: parent; text: \"leak check\"; font.pixelSize: 20 } }",
                      QUrl());
    QScopedPointer<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    if (!item) {
        std::fprintf(stderr, "scene failed: %s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(200, 100);
    item->setParentItem(window.contentItem());
    bool shown = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&] {
        shown = true;
        app.quit();
    });
    QTimer::singleShot(20000, &app, &QGuiApplication::quit);
    window.show();
    app.exec();
    zeftest::pinGlDriver();
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool ready = app.primaryScreen() != nullptr &&
                       (QGuiApplication::platformName() == QLatin1String("offscreen") || showScene(app));
    leakOneQVectorOnPurpose();
    std::printf("platform %s %s\n", qPrintable(QGuiApplication::platformName()), ready ? "ready" : "failed");
    // The leak report ends the process without flushing.
    std::fflush(stdout);
    return ready ? 0 : 1;
}
