// The measurement cycle in the real scene: "qrc:/main.qml" loaded in process
// as the program loads it, on a display (run it under xvfb-run), with
// 1M-point synthetic frames, each with a time stamp of its own, so that each
// names its slot anew. A cycle starts as Measure starts it
// (startMeasurementTimer(), systemReady false) and the frame reaches the UI
// model as push delivery hands it over, through a queued call. With the
// events table hidden and shown, prints per frame the replots and paints of
// each plot item of the scene beside what the replot batch allows (one
// replot per shown plot, one more with the table shown, its deferred
// re-emission), and the UI model's "Measurement cycle took" as a ratio to
// the "[PROFILE UI processData]" total of the same frame. The replots of
// every frame must be exactly what the batch allows, no fewer and no more
// (a frame that does not close counts as missed); the cycle ratios are
// figures only.

#include "BenchScene.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "StartUp.h"
#include "SyntheticFrame.h"
#include "TarnCustomPlot.h"
#include "TarnCustomPlotItem.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int C_FramesPerCase = 7;
// The scene is quiet once this long passes without a replot or a paint.
const int C_Quiet_ms = 300;
const int C_CycleTimeout_ms = 60000;

// The UI model's two lines of a frame, taken from the log.
struct FrameLog {
    qint64 processDataTotal_ms = -1;
    qint64 cycle_ms = -1;
};
FrameLog s_frameLog;

void takeLogLine(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    static const QRegularExpression processData(
        QStringLiteral("^\\[PROFILE UI processData\\].*total=\\s*(\\d+)\\s*ms"));
    static const QRegularExpression cycle(QStringLiteral("^Measurement cycle took:\\s*(\\d+)\\s*ms"));
    QRegularExpressionMatch m = processData.match(message);
    if (m.hasMatch()) {
        s_frameLog.processDataTotal_ms = m.captured(1).toLongLong();
        return;
    }
    m = cycle.match(message);
    if (m.hasMatch()) {
        s_frameLog.cycle_ms = m.captured(1).toLongLong();
        return;
    }
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct PlotCounts {
    TarnCustomPlotItem* item = nullptr;
    int replots = 0;
    int paintsBefore = 0;
    int replotsBefore = 0;
};

QString plotName(TarnCustomPlotItem const* item)
{
    const QString name = item->objectName();
    if (!name.isEmpty())
        return name;
    return item->domain() == TarnCustomPlotItem::SpectralDomain ? QStringLiteral("spectral plot")
                                                                : QStringLiteral("delay plot");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!zefbench::prepareScene(home, "bench_sceneframe"))
        return 1;
    QApplication app(argc, argv);
    startup::setUpApplication();
    qInstallMessageHandler(takeLogLine);

    QQmlApplicationEngine engine;
    const zefbench::SceneWindow scene = zefbench::showScene(engine, "bench_sceneframe");
    if (!scene.ui)
        return 1;
    QQuickWindow* window = scene.window;
    ZEFUI* ui = scene.ui;

    std::vector<PlotCounts> plots;
    for (TarnCustomPlotItem* item : window->findChildren<TarnCustomPlotItem*>())
        if (item->plot())
            plots.push_back({item});
    for (PlotCounts& p : plots)
        QObject::connect(p.item->plot(), &TarnCustomPlot::sig_replotComplete, [&p] { ++p.replots; });
    std::printf("the scene holds %d plot item(s)\n", int(plots.size()));

    const zeftest::SyntheticFrame frames[2] = {zefbench::makeUiFrame(1), zefbench::makeUiFrame(2)};
    int sequence = 0;
    // Waits until neither a replot nor a paint happened for C_Quiet_ms.
    const auto settle = [&] {
        int last = -1;
        for (;;) {
            int now = 0;
            for (PlotCounts const& p : plots)
                now += p.replots + p.item->paintCount();
            if (now == last)
                return;
            last = now;
            zefbench::runEventsUntil([] { return false; }, C_Quiet_ms);
        }
    };
    // One measurement cycle; false when it did not close in time.
    const auto measure = [&]() -> bool {
        zeftest::SyntheticFrame const& f = frames[sequence % 2];
        ITYPE_MeasurementSettings settings = f.settings;
        settings.setTimestamp(QStringLiteral("17/12/2026 10:%1:%2.000")
                                  .arg(sequence / 60, 2, 10, QLatin1Char('0'))
                                  .arg(sequence % 60, 2, 10, QLatin1Char('0')));
        ++sequence;
        s_frameLog = FrameLog();
        ui->startMeasurementTimer();
        ui->setProperty("systemReady", false);
        QMetaObject::invokeMethod(ui, "slot_newInstrumentMeasurementData", Qt::QueuedConnection,
                                  Q_ARG(int, 0), Q_ARG(ITYPE_spData, f.spData),
                                  Q_ARG(ITYPE_MeasurementSettings, settings),
                                  Q_ARG(ITYPE_OfdrData, f.ofdrData));
        zefbench::runEventsUntil([] { return s_frameLog.cycle_ms >= 0; }, C_CycleTimeout_ms);
        settle();
        return s_frameLog.cycle_ms >= 0 && s_frameLog.processDataTotal_ms >= 0;
    };

    // A first trace, so that the events table has something to show.
    if (!measure()) {
        std::fprintf(stderr, "bench_sceneframe: the first cycle did not close\n");
        return 1;
    }

    std::printf("(replots / paints per frame of each plot item, beside the replots the batch allows)\n");
    for (bool tableShown : {false, true}) {
        ui->setProperty("showEvents", tableShown);
        settle();
        const char* state = tableShown ? "table shown" : "table hidden";
        if (ui->property("showEvents").toBool() != tableShown)
            std::printf("%s: the scene set showEvents back to %d\n", state, int(!tableShown));
        std::vector<double> ratios;
        // The frame whose replots lie furthest from what the batch allows, signed.
        double worstReplots = 0;
        bool everyFrameClosed = true;
        for (int frame = 0; frame < C_FramesPerCase; ++frame) {
            for (PlotCounts& p : plots) {
                p.replotsBefore = p.replots;
                p.paintsBefore = p.item->paintCount();
            }
            if (!measure()) {
                std::printf("%s, frame %d: the cycle did not close within %d ms\n", state, frame,
                            C_CycleTimeout_ms);
                everyFrameClosed = false;
                continue;
            }
            std::printf("%s, frame %d:", state, frame);
            int shown = 0;
            int replots = 0;
            for (PlotCounts const& p : plots) {
                const bool visible = p.item->isVisible();
                shown += visible ? 1 : 0;
                replots += p.replots - p.replotsBefore;
                std::printf(" %s%s %d replots %d paints;", qPrintable(plotName(p.item)),
                            visible ? "" : " (hidden)", p.replots - p.replotsBefore,
                            p.item->paintCount() - p.paintsBefore);
            }
            const int allowed = shown + (tableShown && shown > 0 ? 1 : 0);
            if (std::abs(replots - allowed) > std::abs(worstReplots))
                worstReplots = replots - allowed;
            const double ratio =
                double(s_frameLog.cycle_ms) / double(std::max<qint64>(1, s_frameLog.processDataTotal_ms));
            ratios.push_back(ratio);
            std::printf(" %d replots, batch allows %d; cycle %lld ms / processData %lld ms = %.3f\n", replots,
                        allowed, s_frameLog.cycle_ms, s_frameLog.processDataTotal_ms, ratio);
        }
        const zefbench::Stats s = zefbench::statsOf(ratios);
        std::printf("%s: cycle vs processData, minimum %.3f, median %.3f over %d frames\n", state, s.minimum,
                    s.median, int(ratios.size()));
        zefbench::report(tableShown ? "scene_cycle_vs_processData_table_shown"
                                    : "scene_cycle_vs_processData_table_hidden",
                         s.median);
        // Replots beyond (positive) or short of (negative) what the batch allows.
        zefbench::reportExactly(tableShown ? "scene_replots_vs_batch_table_shown"
                                           : "scene_replots_vs_batch_table_hidden",
                                everyFrameClosed && !ratios.empty() ? worstReplots : zefbench::C_None, 0);
    }
    return zefbench::benchExitCode();
}
