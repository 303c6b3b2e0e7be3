#pragma once

// Registers the scene's QML types, each in its own module at version 1.0
// (the link's types, the file browser's two, the UI model), and the scene
// and documentation resource trees. Start-up calls it once before the
// application object exists; the scene tests call it too, so they run on
// exactly what the program registers. Further calls do nothing.
void registerUserInterfaceQmlTypes();
