// What a filled trace slot keeps resident: 4M-point frames reach the UI model
// over the real link (push) from a source in a process of its own, so that
// only the client's memory is in the figures, with both plot items attached
// and shown at 1600 x 900 and painted as the scene graph paints them, one
// slot after the other. The first figure is VmRSS once the first slot is filled, shown,
// the event loop idle and the preparation for the next frame done, minus the same for the program before
// the link came up, over the raw frame's bytes (16 per point): everything the link and the first frame
// bring (what the link's coming up prepares for the frame sizes kept in the cache, which holds those of
// the source's frames, the trace, its work buffers and plans, the read-out sets, the plots' stores and
// images, the heap's free memory kept). Its process has no scene and no spectral plot.
// The second is VmRSS once slot k + 1 is filled and shown minus the same for slot k, median over k = 1..3,
// over the raw frame. Nothing here trims the heap: what the program keeps, the figures show.

#include "BenchLinkFrames.h"
#include "BenchPlottedUi.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "CustomPlotItem.h"
#include "KeptFrameSizes.h"
#include "LinkNode.h"
#include "MeasurementDelivery.h"
#include "SyntheticFrame.h"
#include "ZEFUI.h"
#include "ZEFUIPlotModel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int C_Points = 1 << 22;
const int C_Timeout_ms = 120000;

void quiet(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

long long vmRss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // First, before any thread or Qt object.
    zefbench::SourceProcess source(&zefbench::makeBenchFrame);
    source.setFrame(C_Points);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    ZEFUIPlotModel::install();

    zefbench::PlottedUi plotted;
    ZEFUI& ui = plotted.ui;
    CustomPlotItem* delay = plotted.delay.get();
    // The cache holds the sizes of the source's frames, as after an earlier
    // start: the link's coming up prepares for them.
    QTemporaryDir cache;
    const QString kept = cache.filePath(QStringLiteral("frame-sizes"));
    ui.setKeptSizesPath(kept);
    if (!KeptFrameSizes::keep(kept, QStringLiteral("BENCH-0001"),
                              zefbench::benchFibre(C_Points).acquisitionMode_ns,
                              {{2 * C_Points, 2 * C_Points}, C_Points})) {
        std::fprintf(stderr, "no kept sizes\n");
        return 2;
    }

    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    const auto idle = [&ui] {
        // Whatever was queued has run, and what the frame set off in the
        // background is done: otherwise it lands in one step or the next.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QDeadlineTimer deadline(C_Timeout_ms);
        while (ui.preparingFrames() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    };
    idle();
    const long long beforeLink = vmRss();
    std::printf("before the link came up: VmRSS %.1f MB\n", double(beforeLink) / 1e6);

    // Delivery connected before the link is up, as the scene's is: the UI
    // model sees the link come up.
    LinkNode node;
    node.connectToNode(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(source.port())));
    const std::unique_ptr<ZEFInterfaceReplica> replica(node.acquire<ZEFInterfaceReplica>());
    connectMeasurementDelivery(replica.get(), &ui);
    if (!replica->waitForSource(C_Timeout_ms))
        return 2;
    idle();
    const long long connected = vmRss();
    std::printf("connected, no frame yet: VmRSS %.1f MB (%.1f MB made as the link came up)\n",
                double(connected) / 1e6, double(connected - beforeLink) / 1e6);
    std::vector<long long> rss;
    for (int slot = 0; slot < 4; ++slot) {
        source.push(slot);
        QDeadlineTimer deadline(C_Timeout_ms);
        while (!ui.traceHasData().value(slot) || !ui.systemReady()) {
            if (deadline.hasExpired()) {
                std::fprintf(stderr, "slot %d was never filled\n", slot);
                return 2;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        target.fill(Qt::transparent);
        {
            QPainter painter(&target);
            delay->paint(&painter);
        }
        idle();
        rss.push_back(vmRss());
        std::printf("slot %d filled and shown: VmRSS %.1f MB\n", slot, double(rss.back()) / 1e6);
    }
    const double frameBytes = 16.0 * C_Points;
    const double first = double(rss[0] - beforeLink);
    std::printf("the first slot of 4M points: %.1f MB, the raw frame %.1f MB\n", first / 1e6,
                frameBytes / 1e6);
    // The link's receive buffer and the frame's blocks (two frames), the
    // blocks prepared for the next frame (one), the trace's work and result
    // buffers (one and a half), the read-out the plots hold and the one
    // prepared for the next frame (three quarters each). The prepared ones
    // are what the second frame would otherwise make on the GUI's time.
    zefbench::report("slot_first_resident_4M_vs_frame", first / frameBytes, 4.0, 7.5);
    std::vector<double> steps;
    for (int k = 1; k <= 3; ++k)
        steps.push_back(double(rss[size_t(k)] - rss[size_t(k) - 1]));
    const zefbench::Stats s = zefbench::statsOf(steps);
    std::printf("one more slot of 4M points: %.1f / %.1f MB (minimum / median of k = 1..3), the raw frame "
                "%.1f MB\n",
                s.minimum / 1e6, s.median / 1e6, frameBytes / 1e6);
    zefbench::report("slot_resident_4M_vs_frame", s.median / frameBytes, 1.5, 2.5);
    return zefbench::benchExitCode();
}
