#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace zeftest {

// Shows a plot widget at a fixed 600 x 400. Showing resizes the plot, which
// replots it from the event loop: that replot has passed on return.
inline void showPlot(QWidget& plot)
{
    plot.setFixedSize(600, 400);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        qFatal("plot window not exposed");
    QCoreApplication::processEvents();
}

// A shown plot with both axes 0..100, replotted.
template <typename Plot> void layOutPlot(Plot& plot)
{
    showPlot(plot);
    plot.xAxis->setRange(0, 100);
    plot.yAxis->setRange(0, 100);
    plot.replot();
}

} // namespace zeftest
