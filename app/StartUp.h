#pragma once
// The program's start-up: what main does, parameterised by the scene so the
// tests run the same sequence on their own scenes, in process or as a
// separate program.

#include <QStringList>
#include <QUrl>

class QObject;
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

// Lets the event loop run once the window is closed until what the scene's
// link nodes wrote toward the controller has left the process: remote calls
// made while closing (the unregistration) are written by the event loop and
// the relays' threads, so without this they never leave. At most bound_ms,
// so a controller that takes nothing does not hold the exit.
void letPendingCallsLeave(const QObject* scene, int bound_ms = 2000);

// The whole program on the given scene: registrations, application,
// setUpApplication, loadScene and the event loop. Returns the exit status.
int run(int& argc, char** argv, const QUrl& sceneUrl);

} // namespace startup
