// Qt Quick plot host: what a scene paint costs against a replot of the
// widget it shows. A 1600 x 900 item holds four traces of 1M points; paint
// (called directly with a painter on an image, as the scene graph does on
// its render thread) only draws the image composed after the last replot.
// The replot is timed as the program runs it, composition included; the
// composition alone, and a full render of the widget per paint, are printed
// against it as well. A delay-domain data slot is timed against the replot
// it requests.

#include "BenchTiming.h"
#include "TarnCustomPlotItem.h"
#include "TarnCustomPlotTouch.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>

namespace {

constexpr int C_Points = 1 << 20;
constexpr int C_Traces = 4;
constexpr int C_Runs = 20;
constexpr int C_WarmUp = 3;

// A delay-domain-like trace: a slow decay with reflections and noise, in dB.
QVector<float> trace(int seed)
{
    QVector<float> v(C_Points);
    quint32 state = 0x9e3779b9u * quint32(seed + 1);
    for (int i = 0; i < C_Points; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(state >> 8) / float(1u << 24) - 0.5f;
        const float reflection = (i % 131072) < 40 ? 30.0f : 0.0f;
        v[i] = -20.0f - 40.0f * float(i) / C_Points + reflection + 3.0f * noise - 5.0f * float(seed);
    }
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    // Run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto* plot = new TarnCustomPlotTouch();
    TarnCustomPlotItem item(nullptr, plot);
    item.setSize(QSizeF(1600, 900));
    item.setVisible(true);
    for (int g = 0; g < C_Traces; ++g)
        plot->setData(g, 0.0, 0.01, trace(g), false);
    plot->rescale();

    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    QImage composed;
    // The scene graph clears the item's image before each paint; untimed here.
    const auto paintMs = [&] {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        return zefbench::elapsedMs([&] { item.paint(&painter); });
    };
    const auto paint = [&] { paintMs(); };
    for (int i = 0; i < C_WarmUp; ++i) {
        plot->replot();
        paint();
        plot->composeBuffers(composed);
    }
    if (target.pixel(800, 450) == 0 || composed.size() != QSize(1600, 900)) {
        std::fprintf(stderr, "the item painted nothing\n");
        return 1;
    }

    zefbench::printLegend(C_Runs);
    // For comparison: rendering the whole widget into a pixmap at every paint
    // (the library's render-to-painter), which a paint would cost otherwise.
    QPixmap rendered(1600, 900);
    const auto renderMs = [&] {
        return zefbench::elapsedMs([&] {
            QCPPainter painter(&rendered);
            plot->toPainter(&painter);
        });
    };
    const std::vector<zefbench::Stats> s = zefbench::interleaveTimed(
        C_Runs, {[&] { return zefbench::elapsedMs([&] { plot->replot(); }); }, paintMs,
                 [&] { return zefbench::elapsedMs([&] { plot->composeBuffers(composed); }); }, renderMs});
    const zefbench::Comparison painted{s[0], s[1]};
    const zefbench::Comparison composition{s[0], s[2]};
    const zefbench::Comparison render{s[0], s[3]};
    zefbench::printComparison("paint 1600x900 vs replot (4 x 1M points)", painted);
    zefbench::printComparison("composition after a replot vs replot", composition);
    zefbench::printComparison("render to a pixmap per paint vs replot", render);
    zefbench::report("plotitem_paint_vs_replot", painted.ratio(), 0.2, 0.5);
    zefbench::report("plotitem_compose_vs_replot", composition.ratio());
    zefbench::report("plotitem_render_per_paint_vs_replot", render.ratio());

    // A delay-domain data slot: the item shares the new trace with its channel
    // store and the graph's store, so it costs the replot it requests and no
    // copy of the 1M points. Two traces alternate so each call hands in a new
    // vector.
    const QVector<float> next[2] = {trace(0), trace(5)};
    int turn = 0;
    const auto dataSlot = [&] { item.newPlotData(0.0, 0.01, next[turn++ % 2], 0); };
    for (int i = 0; i < C_WarmUp; ++i)
        dataSlot();
    if (item.channelData(0).constData() != next[(turn - 1) % 2].constData()) {
        std::fprintf(stderr, "the channel store copied the trace\n");
        return 1;
    }
    const zefbench::Comparison slot = zefbench::compare(
        "newPlotData 1M points vs replot", [&] { plot->replot(); }, dataSlot, C_Runs);
    zefbench::report("plotitem_newplotdata_vs_replot", slot.ratio(), 1.1, 1.5);
    return zefbench::benchExitCode();
}
