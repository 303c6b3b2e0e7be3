#pragma once

// Registers the plot's QML type CustomPlotItem (module CustomPlot 1.0) and
// the value types the plot items hand to the scene (CursorProperties, the
// annotation records). Start-up calls it once, before the scene is loaded.
void registerPlotQmlTypes();
