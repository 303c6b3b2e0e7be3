// Large frames in the real scene ("qrc:/main.qml" loaded as the program
// loads it, on a display: run it under xvfb-run) over the real link, from a
// source of the instrument interface in a process of its own through a relay
// that holds each large packet whole (BenchLinkFrames.h).
//
// Measure to paint: Measure (the cycle timer started and the source's
// slot_measure called through the replica, which pushes the frame) until the
// delay plot item painted the frame, against the sum of its parts timed in
// the same run: the frame's transfer to a plain loopback socket, the UI
// model's processData for the frame (its "[PROFILE UI processData]" total)
// and one replot of the delay plot; at 1M and 4M points. The figure is the
// client's side: the time the source takes to serialise the frame and hand
// it to the relay (the stand-in's own cost, printed) is taken out.
//
// The first Measure after connecting, at 4M, against the warm median of
// the same run: on connecting the scene asks for the controller's last
// measurement, which the source pushes and the delay plot paints (the frame's
// size is known from then on); a second later, as an operator would, Measure.
//
// Continuous: the source announces a new frame every C_AnnounceEvery_ms on
// its own (pull delivery) while the UI model measures continuously. The
// source answers the first pull itself; the relay records that reply and
// answers every later pull with its bytes (serial id and frame number those
// a source would send), without passing the call on: a source faster than
// the processing, whose own time (printed) is out of the figure, while the
// client's side is the real path (the program's relay and check, the
// hand-over, Qt's decode, the UI model's pulls, processing and plots).
// The figure is therefore the client's ceiling, named so in its line:
// paints of the delay plot a second times the median time the UI model
// took for each of the same frames (the lean path of continuous measuring,
// from the pulled frame's event to the plots fed and replotted), where 1
// means the processing is the only limit (higher is better).

#include "BenchLinkFrames.h"
#include "BenchScene.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "LinkNode.h"
#include "StartUp.h"
#include "SyntheticFrame.h"
#include "TarnCustomPlot.h"
#include "TarnCustomPlotItem.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

const int C_Reps = 5;
const int C_Timeout_ms = 120000;
const int C_AnnounceEvery_ms = 10;
const int C_ContinuousWarmUp_ms = 3000;
const int C_ContinuousWindow_ms = 10000;
const int C_OperatorPause_ms = 1000;

std::vector<double> s_processData_ms;
// The delay plot's paints when the last processData ended: its frame is
// replotted after that, so a later paint is the frame's.
TarnCustomPlotItem const* s_delay = nullptr;
int s_paintsAtProcessData = 0;
std::vector<double> s_getData_ms;

void takeLogLine(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    static const QRegularExpression processData(
        QStringLiteral("^\\[PROFILE UI processData\\].*total=\\s*(\\d+)\\s*ms"));
    static const QRegularExpression getData(QStringLiteral("^\\[PROFILE UI\\].*getData=\\s*(\\d+)\\s*ms"));
    QRegularExpressionMatch m = processData.match(message);
    if (m.hasMatch()) {
        s_processData_ms.push_back(m.captured(1).toDouble());
        s_paintsAtProcessData = s_delay ? s_delay->paintCount() : 0;
        return;
    }
    m = getData.match(message);
    if (m.hasMatch()) {
        s_getData_ms.push_back(m.captured(1).toDouble());
        return;
    }
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double median(std::vector<double> const& v)
{
    return zefbench::statsOf(v).median;
}

// Times each pulled frame's processing on the UI model: the frame comes as
// an event of its own type (a user type; queued calls and deferred deletes
// are not), which this handles by the model's own handler, timed.
class FrameTimer : public QObject {
public:
    std::vector<double> times_ms;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() < QEvent::User)
            return false;
        times_ms.push_back(zefbench::elapsedMs([&] { watched->event(event); }));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // First, before any thread or Qt object.
    zefbench::SourceProcess source(&zefbench::makeBenchFrame);
    QTemporaryDir home;
    if (!zefbench::prepareScene(home, "bench_scenemeasure"))
        return 1;
    QApplication app(argc, argv);
    startup::setUpApplication();
    qInstallMessageHandler(takeLogLine);

    QQmlApplicationEngine engine;
    const zefbench::SceneWindow scene = zefbench::showScene(engine, "bench_scenemeasure");
    if (!scene.ui)
        return 1;
    QQuickWindow* window = scene.window;
    ZEFUI* ui = scene.ui;
    TarnCustomPlotItem* delay = nullptr;
    for (TarnCustomPlotItem* item : window->findChildren<TarnCustomPlotItem*>())
        if (item->plot() && item->domain() == TarnCustomPlotItem::TimeDomain && item->isVisible())
            delay = item;
    if (!delay) {
        std::fprintf(stderr, "bench_scenemeasure: no delay plot shown\n");
        return 1;
    }
    s_delay = delay;

    zefbench::PacketRelay relay(source.port());
    LinkNode node;
    const std::unique_ptr<ZEFInterfaceReplica> replica =
        zefbench::acquireDelivering(node, relay.url(), ui, "bench_scenemeasure: ", C_Timeout_ms);
    if (!replica)
        return 2;
    source.setPushOnMeasure(true);

    // Painted once more after the call; false when it never was.
    const auto paintedAfter = [&](auto&& call) {
        const int paints = delay->paintCount();
        const size_t processed = s_processData_ms.size();
        call();
        return zefbench::runEventsUntil(
            [&] { return s_processData_ms.size() > processed && delay->paintCount() > paints; },
            C_Timeout_ms);
    };

    QTcpSocket reader;
    QByteArray buffer;
    const auto transfer = [&]() -> double {
        if (buffer.size() != relay.heldSize())
            buffer = QByteArray(int(relay.heldSize()), Qt::Uninitialized);
        qint64 got = 0;
        relay.replay();
        zefbench::runEventsUntil(
            [&] {
                while (reader.bytesAvailable() > 0 && got < buffer.size())
                    got += reader.read(buffer.data() + got, buffer.size() - got);
                return got >= buffer.size();
            },
            C_Timeout_ms);
        return zefbench::msBetween(relay.lastLargeStart(), zefbench::Clock::now());
    };

    // Measure until the delay plot painted the frame; the client's side, and
    // the whole span in wholeSpans.
    std::vector<double> wholeSpans;
    const auto measure = [&]() -> double {
        const int packets = relay.largePackets();
        const size_t processed = s_processData_ms.size();
        const zefbench::Clock::time_point start = zefbench::Clock::now();
        ui->startMeasurementTimer();
        ui->setProperty("systemReady", false);
        replica->slot_measure(false);
        int paints = -1;
        const bool done = zefbench::runEventsUntil(
            [&] {
                // Read when the frame's processData ended: within one pass of
                // the event loop the frame may be processed and painted both.
                if (paints < 0 && relay.largePackets() > packets && s_processData_ms.size() > processed)
                    paints = s_paintsAtProcessData;
                return paints >= 0 && delay->paintCount() > paints;
            },
            C_Timeout_ms);
        if (!done) {
            std::fprintf(stderr,
                         "bench_scenemeasure: the frame was never painted (large packets %d after %d, "
                         "frames processed %zu after %zu, paints %d after %d)\n",
                         relay.largePackets(), packets, s_processData_ms.size(), processed,
                         delay->paintCount(), paints);
            std::exit(2);
        }
        const zefbench::Clock::time_point painted = zefbench::Clock::now();
        wholeSpans.push_back(zefbench::msBetween(start, painted));
        const double sourceSide = zefbench::msBetween(start, relay.lastLargeStart());
        const double span = zefbench::msBetween(start, painted) - sourceSide;
        // Quiet again before anything else is timed.
        zefbench::runEventsUntil([] { return false; }, 200);
        return span;
    };
    const auto replot = [&]() -> double { return zefbench::elapsedMs([&] { delay->plot()->replot(); }); };

    zefbench::printLegend(C_Reps);
    source.setFrame(1 << 22);
    if (!paintedAfter([&] { replica->slot_getLastMeasurement(); })) {
        std::fprintf(stderr, "bench_scenemeasure: the last measurement was never painted\n");
        return 2;
    }
    const double lastMeasurement_ms = s_processData_ms.back();
    zefbench::runEventsUntil([] { return false; }, C_OperatorPause_ms);
    const double firstMeasure = measure();
    const double firstProcessData_ms = s_processData_ms.back();
    double warmMeasure = 0.0;
    for (int n : {1 << 20, 1 << 22}) {
        source.setFrame(n);
        measure();
        if (!reader.isOpen()) {
            reader.connectToHost(QHostAddress::LocalHost, relay.port());
            if (!reader.waitForConnected(C_Timeout_ms) ||
                !zefbench::runEventsUntil([&] { return relay.readerConnected(); }, C_Timeout_ms)) {
                std::fprintf(stderr, "bench_scenemeasure: the plain reader cannot connect\n");
                return 2;
            }
        }
        transfer();
        s_processData_ms.clear();
        s_getData_ms.clear();
        wholeSpans.clear();
        const std::vector<zefbench::Stats> s = zefbench::interleaveTimed(C_Reps, {measure, transfer, replot});
        const zefbench::Stats processData = zefbench::statsOf(s_processData_ms);
        const double parts = s[1].median + processData.median + s[2].median;
        const char* size = n == (1 << 20) ? "1M" : "4M";
        const zefbench::Stats whole = zefbench::statsOf(wholeSpans);
        std::printf("%s points: Measure to delay plot painted %.1f / %.1f ms, of which the client's side "
                    "%.1f / %.1f ms\n",
                    size, whole.minimum, whole.median, s[0].minimum, s[0].median);
        std::printf("%s points: client's side %.1f / %.1f ms; parts: transfer %.1f / %.1f, "
                    "processData %.1f / %.1f, replot %.1f / %.1f ms (getData median %.1f ms)\n",
                    size, s[0].minimum, s[0].median, s[1].minimum, s[1].median, processData.minimum,
                    processData.median, s[2].minimum, s[2].median, median(s_getData_ms));
        std::printf("%s points: source serialising the frame %.1f ms (last), not among the parts\n", size,
                    source.lastEmit_ms());
        if (n == (1 << 22))
            warmMeasure = s[0].median;
        const double ratio = s[0].median / parts;
        std::printf("%s points: measure to paint vs sum of the parts: %.3f (of minima %.3f)\n", size, ratio,
                    s[0].minimum / (s[1].minimum + processData.minimum + s[2].minimum));
        zefbench::report(n == (1 << 20) ? "measure_to_paint_1M_vs_parts" : "measure_to_paint_4M_vs_parts",
                         ratio, n == (1 << 20) ? zefbench::C_None : 1.3, 2.0);
    }

    std::printf("4M points, first after connecting: the last measurement's processData %.0f ms; the first "
                "Measure's client's side %.1f ms (processData %.0f ms) against the warm median %.1f ms\n",
                lastMeasurement_ms, firstMeasure, firstProcessData_ms, warmMeasure);
    zefbench::report("first_measure_4M_vs_warm", firstMeasure / warmMeasure, 1.2, 2.0);

    // Continuous measuring at 4M with pull delivery and a fast source.
    source.setPushOnMeasure(false);
    relay.setAnswerRepeatedCalls(true);
    ui->setMeasuringContinuous(true);
    int shown = 0;
    QObject::connect(ui, &ZEFUI::sig_newTimeDomainPlotData, [&] { ++shown; });
    FrameTimer frameTimer;
    ui->installEventFilter(&frameTimer);
    source.announce(1000);
    source.announceEvery(C_AnnounceEvery_ms);
    // The warm-up starts once the relay answers from the recorded reply: the
    // source's own first answer is no part of the client's ceiling.
    if (!zefbench::runEventsUntil([&] { return relay.callsAnswered() > 0; }, C_Timeout_ms)) {
        std::fprintf(stderr, "bench_scenemeasure: no pull was answered from the recorded reply\n");
        return 2;
    }
    zefbench::runEventsUntil([] { return false; }, C_ContinuousWarmUp_ms);
    const int shown0 = shown;
    const int paints0 = delay->paintCount();
    frameTimer.times_ms.clear();
    const zefbench::Clock::time_point t0 = zefbench::Clock::now();
    zefbench::runEventsUntil([] { return false; }, C_ContinuousWindow_ms);
    const double seconds = zefbench::msBetween(t0, zefbench::Clock::now()) / 1000.0;
    const int frames = shown - shown0;
    const int paints = delay->paintCount() - paints0;
    const zefbench::Stats perFrame = zefbench::statsOf(frameTimer.times_ms);
    const size_t timed = frameTimer.times_ms.size();
    source.announceEvery(0);
    ui->setMeasuringContinuous(false);
    zefbench::runEventsUntil([&] { return !ui->isPulling(); }, C_Timeout_ms);
    ui->removeEventFilter(&frameTimer);
    const double figure = paints / seconds * perFrame.median / 1000.0;
    std::printf("continuous 4M: %d frames handed to the plots, %d paints of the delay plot in %.1f s (%.2f "
                "painted a second)\n",
                frames, paints, seconds, paints / seconds);
    std::printf("continuous 4M: the same frames' processing (%zu timed) %.1f / %.1f ms\n", timed,
                perFrame.minimum, perFrame.median);
    std::printf("continuous 4M: source answering the first pull %.1f ms to its first byte, %.1f ms more to "
                "the whole reply (the stand-in's, not in the figure); %d later pulls answered by the relay "
                "from the recorded reply\n",
                relay.recordedAnswer_ms(), relay.lastSourceSpan_ms(), relay.callsAnswered());
    zefbench::reportAtLeast("continuous_4M_recorded_reply_painted_x_processing", figure, 1.0, 0.8);
    return zefbench::benchExitCode();
}
