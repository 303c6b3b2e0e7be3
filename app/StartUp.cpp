/*
 * Runs the program from type registration to exit status. run() fixes the order: registrations,
 * application object, font and icon, FFT tuning, scene, event loop, and at the end a bounded wait
 * for the link's last writes. loadScene() takes the scene and the arguments as parameters and
 * depends on the application object, which it uses as the context of its failure handler.
 */
#include "StartUp.h"

#include "FftWisdom.h"
#include "LinkNode.h"
#include "MeasurementDelivery.h"
#include "QmlTypeRegistration.h"
#include "TarnQtGuiService.h"
#include "ZEFUIPlotModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace startup {

const char* const C_ShowGasCellLinesSwitch = "--show-gas-cell-lines";
const char* const C_AutomationSwitch = "--qtlib-bellis";
const char* const C_ApplicationName = "ZEF_UserInterface";
const char* const C_SceneUrl = "qrc:/main.qml";

bool loadScene(QQmlApplicationEngine& engine, const QUrl& sceneUrl, const QStringList& arguments)
{
    // Set before load(), so the scene's bindings find the property when they are first evaluated.
    engine.rootContext()->setContextProperty(
        QStringLiteral("showGasCellLinesEnabled"),
        arguments.contains(QLatin1String(C_ShowGasCellLinesSwitch), Qt::CaseSensitive));

    // Connected before load() in order to catch its signal. Being queued, exit() is called from
    // the event loop and not from inside load(). The URL test ignores failures of other documents.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [sceneUrl](QObject* object, const QUrl& url) {
            if (!object && url == sceneUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);

    engine.load(sceneUrl);
    if (engine.rootObjects().isEmpty())
        return false;

    QObject* root = engine.rootObjects().constFirst();
    if (auto* window = qobject_cast<QWindow*>(root)) {
        if (arguments.contains(QLatin1String(C_AutomationSwitch), Qt::CaseSensitive))
            qtlib::bellis::TarnQtGuiService::install(QLatin1String(C_ApplicationName), window);
    }

    // The result is not passed on: a scene without these two objects still counts as loaded.
    connectMeasurementDelivery(root->findChild<QObject*>(QStringLiteral("zefIntfId")),
                               root->findChild<QObject*>(QStringLiteral("zefId")));
    return true;
}

void setUpApplication()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/TarnGlintIcon.ico")));
    QFont font = QApplication::font();
    font.setPointSize(14);
    QApplication::setFont(font);
}

void letPendingCallsLeave(const QObject* scene, int bound_ms)
{
    // Without a scene the list is empty, nothing is pending and the function returns at once. The
    // nodes are collected once, so they must outlive the loop.
    const QList<LinkNode*> nodes = scene ? scene->findChildren<LinkNode*>() : QList<LinkNode*>();
    const auto pending = [&nodes] {
        return std::any_of(nodes.cbegin(), nodes.cend(),
                           [](const LinkNode* node) { return node->writesPending(); });
    };
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // The time is tested between turns of about 5 ms, so the wait can run slightly past bound_ms.
    while (pending() && !clock.hasExpired(bound_ms)) {
        // The relays forward on threads of their own, which do not wake this one.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

int run(int& argc, char** argv, const QUrl& sceneUrl)
{
    registerUserInterfaceQmlTypes();
    ZEFUIPlotModel::install();
    // Qt reads this attribute when the application object is created, so it has to be set before
    // that.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    setUpApplication();

    // Tuned FFT plans from earlier runs; new ones are tuned next to the
    // frames by the tuner beside the program.
    const QString tuner = QCoreApplication::applicationDirPath() + QStringLiteral("/zef_fft_tuner");
    mathlib::FftWisdom::start(mathlib::FftWisdom::defaultPath(),
                              QFileInfo(tuner).isExecutable() ? tuner : QString());
    // Stops the tuning on both return paths. Locals are destroyed in reverse order: the engine
    // with its scene first, then this, then the application.
    struct StopTuning {
        ~StopTuning() { mathlib::FftWisdom::stop(); }
    } stopTuning;

    QQmlApplicationEngine engine;
    if (!loadScene(engine, sceneUrl, QCoreApplication::arguments()))
        return -1;
    const int status = app.exec();
    // The engine is still alive here, and with it the link nodes that are waited for.
    letPendingCallsLeave(engine.rootObjects().constFirst());
    return status;
}

} // namespace startup
