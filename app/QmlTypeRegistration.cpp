#include "QmlTypeRegistration.h"

#include "FileDataModel.h"
#include "FileManager.h"
#include "FileSelection.h"
#include "LinkQmlTypes.h"
#include "PlotQmlTypes.h"
#include "ZEFUI.h"

#include <QtGlobal>

// Both trees live in static libraries: naming their initialisers here keeps
// them in every program that registers the types.
static void initResourceTrees()
{
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(documentation);
}

void registerUserInterfaceQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initResourceTrees();
    registerLinkQmlTypes();
    registerPlotQmlTypes();
    FileManager::registerQmlType();
    FileDataModel::registerQmlType();
    FileSelection::registerQmlType();
    ZEFUI::registerQmlType();
}
