/*
 * Makes the plot's value types known to the meta-object system, so queued signals can carry them,
 * and CustomPlotItem creatable from QML.
 */
#include "PlotQmlTypes.h"

#include "Annotation.h"
#include "CursorProperties.h"
#include "CustomPlotItem.h"

#include <QtQml>

void registerPlotQmlTypes()
{
    qRegisterMetaType<CursorProperties>("CursorProperties");
    qRegisterMetaType<Annotation>("Annotation");
    qRegisterMetaType<QVector<Annotation>>("QVector<Annotation>");
    qmlRegisterType<CustomPlotItem>("CustomPlot", 1, 0, "CustomPlotItem");
}
