// The frame cycle end to end: a 1M-point frame pushed into the UI model with
// both plot items wired by connectPlot and shown at 1600 x 900, from the push
// to the end of the delay item's paint, against the bare trace pass of the
// same frame, timed interleaved; with 1 and with 4 visible traces (the other
// three slots loaded beforehand). The paint is called with a painter on an
// image, as the scene graph does on its render thread, on the offscreen
// platform so that the program runs without a display. The spectral display
// switch stays off, as the program starts: the spectral pass is not part of
// the bare trace pass. Prints the replots and paints of each plot per frame
// (at most one replot of each) and the item's PERF lines.

#include "BenchPlottedUi.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "CustomPlotItem.h"
#include "SyntheticFrame.h"
#include "UiOfdrMeasurement.h"
#include "ZEFUI.h"
#include "ZEFUIPlotModel.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>

namespace {

const int C_Reps = 11;
bool s_printPerf = false;

void perfOnly(QtMsgType, QMessageLogContext const&, QString const& message)
{
    if (s_printPerf && message.startsWith(QLatin1String("PERF|")))
        std::printf("%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(perfOnly);
    ZEFUIPlotModel::install();

    zefbench::PlottedUi plotted;
    ZEFUI& ui = plotted.ui;
    CustomPlotItem* delay = plotted.delay.get();
    CustomPlotItem* spectral = plotted.spectral.get();

    const zeftest::SyntheticFrame frames[2] = {zefbench::makeUiFrame(1), zefbench::makeUiFrame(2)};
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    int delayReplots = 0;
    int spectralReplots = 0;
    QObject::connect(delay->plot(), &TarnCustomPlot::sig_replotComplete, [&] { ++delayReplots; });
    QObject::connect(spectral->plot(), &TarnCustomPlot::sig_replotComplete, [&] { ++spectralReplots; });
    int delayPaints = 0;
    int spectralPaints = 0;
    int r = 0;
    const auto cycle = [&] {
        const zeftest::SyntheticFrame& f = frames[++r % 2];
        ui.processFrame(0, f.spData, f.settings, f.ofdrData);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        delay->paint(&painter);
        ++delayPaints;
    };
    UiOfdrMeasurement bare;
    const auto bareRun = [&] { zefbench::barePass(bare, frames[++r % 2]); };

    zefbench::printLegend(C_Reps);
    for (int visible : {1, 4}) {
        for (int slot = 1; slot < visible; ++slot)
            ui.processFrame(slot, frames[slot % 2].spData, frames[slot % 2].settings,
                            frames[slot % 2].ofdrData);
        cycle();
        bareRun();
        delayReplots = spectralReplots = delayPaints = spectralPaints = 0;
        s_printPerf = true;
        cycle();
        s_printPerf = false;
        std::printf("%d visible: per frame %d delay replots, %d delay paints, %d spectral replots, %d "
                    "spectral paints\n",
                    visible, delayReplots, delayPaints, spectralReplots, spectralPaints);
        // Exactly the one the replot batch allows: none would show a stale trace.
        zefbench::reportExactly(visible == 1 ? "zefui_frame_delay_replots_1" : "zefui_frame_delay_replots_4",
                                double(delayReplots), 1);
        zefbench::report(visible == 1 ? "zefui_frame_spectral_replots_1" : "zefui_frame_spectral_replots_4",
                         double(spectralReplots), 1, 1);
        const std::string name =
            "push to delay paint, " + std::to_string(visible) + " visible x 1M points vs bare trace pass";
        const zefbench::Comparison c = zefbench::compare(name.c_str(), bareRun, cycle, C_Reps);
        if (visible == 1)
            zefbench::report("zefui_frame_cycle_1_ratio", c.ratio(), 1.3, 2.0);
        else
            zefbench::report("zefui_frame_cycle_4_ratio", c.ratio());
    }
    return zefbench::benchExitCode();
}
