#pragma once
// The UI model with both plot items wired by connectPlot and shown at
// 1600 x 900, outside a scene; the spectral display switch off, as the
// program starts.

#include "CustomPlotItem.h"
#include "ZEFUI.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

namespace zefbench {

inline std::unique_ptr<CustomPlotItem> makeShownItem(QQmlContext& context,
                                                     TarnCustomPlotItem::PlotDomain domain)
{
    auto item = std::make_unique<CustomPlotItem>();
    QQmlEngine::setContextForObject(item.get(), &context);
    item->setDomain(domain);
    item->setSize(QSizeF(1600, 900));
    item->setVisible(true);
    return item;
}

struct PlottedUi {
    QQmlEngine engine;
    ZEFUI ui;
    QQmlContext context{engine.rootContext()};
    std::unique_ptr<CustomPlotItem> delay;
    std::unique_ptr<CustomPlotItem> spectral;

    PlottedUi()
    {
        context.setContextProperty("zefId", &ui);
        delay = makeShownItem(context, TarnCustomPlotItem::TimeDomain);
        spectral = makeShownItem(context, TarnCustomPlotItem::SpectralDomain);
        ui.connectPlot(delay.get());
        ui.connectPlot(spectral.get());
        ui.setDisplaySpectralPlot(false);
    }
};

} // namespace zefbench
