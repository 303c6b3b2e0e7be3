/*
 * Shows one QML file in a widget application and puts the automation service on its window, then
 * runs the event loop until something quits it. The QML types are registered before the engine
 * loads the file, and the service is installed only once a window exists. A bad file argument
 * returns 2, a file without a window 1.
 */
#include "QmlTestHost.h"

#include "GlDriverPin.h"

#include "TarnQtGuiService.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace zeftest {

int runQmlTestHost(int argc, char** argv, QmlTypeRegistration registerTypes)
{
    // A widget application, as the program is: a QML colour dialog then
    // opens as a widget window there too.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption appNameOption(QStringLiteral("app-name"),
                                           QStringLiteral("service application name"), QStringLiteral("name"),
                                           QStringLiteral("ZEF_UserInterface"));
    const QCommandLineOption quitOnEof(QStringLiteral("quit-on-eof"),
                                       QStringLiteral("quit when stdin closes"));
    parser.addOption(appNameOption);
    parser.addOption(quitOnEof);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("QML file to load"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1 ||
        !QFile::exists(parser.positionalArguments().constFirst())) {
        std::fprintf(stderr, "zef_qml_test_host: give one existing QML file\n");
        return 2;
    }

    pinGlDriver();
    if (registerTypes)
        registerTypes();
    // Declared after app, so the engine and its window are destroyed while the application still
    // exists.
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(parser.positionalArguments().constFirst()));
    // A failed load leaves no root objects; a root that is no window, such as a plain Item, makes
    // the cast null. Both end in the error below.
    QQuickWindow* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) {
        std::fprintf(stderr, "zef_qml_test_host: the file gave no window\n");
        return 1;
    }
    qtlib::bellis::TarnQtGuiService::install(parser.value(appNameOption), window);

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    // Without the option standard input is ignored; otherwise a host started with it at end of
    // file would quit at once.
    stdinWatch.setEnabled(parser.isSet(quitOnEof));
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&stdinWatch]() {
        char buffer[256];
        // Bytes that arrive are read and dropped; 0 (end of file) or -1 (error) ends the host. The
        // notifier is switched off first because a closed input stays readable and would fire
        // again.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            stdinWatch.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}

} // namespace zeftest
