#pragma once
// The cursor panels and the events table in process: scenes/PlotPanelsScene.qml
// (a window of fixed size with the real UI model, both real plot items wired
// as the plot page wires them, a cursor panel on each and the events table)
// loaded with the program's registration. Frames go straight to the UI model.

#include "CustomPlotItem.h"
#include "GlDriverPin.h"
#include "LogCapture.h"
#include "QmlTypeRegistration.h"
#include "SceneItem.h"
#include "StartUp.h"
#include "ZEFUI.h"
#include "ZEFUIPlotModel.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace zeftest {

inline void preparePlotPanelSuite()
{
    pinGlDriver();
    registerUserInterfaceQmlTypes();
    ZEFUIPlotModel::install();
    startup::setUpApplication();
}

class PlotPanelScene {
public:
    // False when the scene did not load or its window was never exposed.
    bool load()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_errors.clear();
        QObject::connect(m_engine.get(), &QQmlEngine::warnings, [this](QList<QQmlError> const& warnings) {
            for (QQmlError const& warning : warnings)
                m_errors << warning.toString();
        });
        m_engine->load(QUrl::fromLocalFile(QStringLiteral(ZEF_QML_SCENES "/PlotPanelsScene.qml")));
        if (m_engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        ui = window->findChild<ZEFUI*>(QStringLiteral("zefId"));
        delay = window->findChild<CustomPlotItem*>(QStringLiteral("delayPlot"));
        spectral = window->findChild<CustomPlotItem*>(QStringLiteral("spectralPlot"));
        return ui && delay && spectral;
    }

    // What the engine reported while loading, for a failed load.
    QByteArray errors() const { return m_errors.join(QLatin1Char('\n')).toUtf8(); }

    // The scene's object of that name; a missing one ends the test run, since
    // every later step would only repeat the failure.
    // Delegates of views have no QObject parent, so the visual tree is
    // searched as well.
    QObject* find(QString const& name) const
    {
        QObject* object = window->findChild<QObject*>(name);
        if (!object)
            object = zeftest::findItem(window->contentItem(), name);
        if (!object) {
            // The suite's log capture keeps the fatal line to itself.
            std::fprintf(stderr, "no object %s in the scene\n", qPrintable(name));
            qFatal("no object %s in the scene", qPrintable(name));
        }
        return object;
    }
    QQuickItem* item(QString const& name) const { return qobject_cast<QQuickItem*>(find(name)); }
    QString text(QString const& name) const { return find(name)->property("text").toString(); }
    bool shown(QString const& name) const { return item(name)->isVisible(); }

    // What a user's choice in a combo box does: the index, then activation.
    void choose(QString const& combo, int index) const
    {
        QObject* box = find(combo);
        box->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    }
    QStringList comboTexts(QString const& combo) const
    {
        QStringList texts;
        QObject* box = find(combo);
        const int count = box->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QString text;
            QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            texts << text;
        }
        return texts;
    }

    // Lets the window lay its items out (views and positioners place their
    // children when the window polishes, before the next frame).
    void settle() const { waitForFrameSwap(window); }

    // Clicks the centre of an item of the scene, once laid out.
    void click(QString const& name, bool twice = false) const
    {
        settle();
        QQuickItem* target = item(name);
        const QPoint centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        if (twice)
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        else
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    }

    QQuickWindow* window = nullptr;
    ZEFUI* ui = nullptr;
    CustomPlotItem* delay = nullptr;
    CustomPlotItem* spectral = nullptr;

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QStringList m_errors;
};

// A suite over the scene, loaded afresh for each test function; a warning
// that no test expects fails the function that wrote it.
class PlotPanelSuite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { preparePlotPanelSuite(); }
    void init() { QVERIFY2(m_scene.load(), m_scene.errors().constData()); }
    void cleanup() { m_scene = PlotPanelScene(); }

protected:
    PlotPanelScene m_scene;
};

} // namespace zeftest
