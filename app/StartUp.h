#pragma once
// The program's start-up: what main does, parameterised by the scene so the
// tests run the same sequence on their own scenes, in process or as a
// separate program.

#include <QStringList>
#include <QUrl>

class QQmlApplicationEngine;

namespace startup {

// The switches, matched exactly and case-sensitively against whole arguments.
extern const char* const C_ShowGasCellLinesSwitch; // "--show-gas-cell-lines"
extern const char* const C_AutomationSwitch;       // "--qtlib-bellis"
extern const char* const C_ApplicationName;        // "ZEF_UserInterface"
extern const char* const C_SceneUrl;               // "qrc:/main.qml"

// The window icon and the 14-point application font, once the application
// object exists.
void setUpApplication();

// Loads the scene into the engine after the application object exists: the
// gas-cell context property, the handler that ends the event loop with -1
// when the scene's root cannot be created, the automation service on a
// window root when asked for, and the measurement delivery from the
// replica "zefIntfId" to the UI model "zefId". Returns false when loading
// gave no root object.
bool loadScene(QQmlApplicationEngine& engine, const QUrl& sceneUrl, const QStringList& arguments);

// Lets the event loop run for a short, bounded time once the window is
// closed: remote calls made while closing (the unregistration) are written
// by the event loop, so without this they never leave the process.
void letPendingCallsLeave(int duration_ms = 300);

// The whole program on the given scene: registrations, application,
// setUpApplication, loadScene and the event loop. Returns the exit status.
int run(int& argc, char** argv, const QUrl& sceneUrl);

} // namespace startup
