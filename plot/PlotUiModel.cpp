/*
 * Keeps one program-wide resolver, built on first use whatever the static initialisation order,
 * and asks it for the interface of a non-null object.
 */
#include "PlotUiModel.h"

namespace {

PlotUiModel::Resolver& installedResolver()
{
    static PlotUiModel::Resolver resolver;
    return resolver;
}

} // namespace

PlotUiModel::~PlotUiModel() = default;

void PlotUiModel::installResolver(Resolver resolver)
{
    installedResolver() = std::move(resolver);
}

std::unique_ptr<PlotUiModel> PlotUiModel::resolve(QObject* object)
{
    Resolver const& resolver = installedResolver();
    if (!object || !resolver)
        return nullptr;
    return resolver(object);
}
