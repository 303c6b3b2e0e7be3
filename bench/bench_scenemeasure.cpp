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
// The first 4M frame after a program start, each start a process of its own
// (this program started again with --first-frame), against the warm median
// of the same start: a controller that holds no measurement, where the
// first Measure, a second after the link came up (as an operator would),
// is the first frame; and one that holds a measurement, which the scene
// fetches as it connects (the frame fetched on connecting), and a second
// after it was painted, the first Measure. The first start of each case
// finds an empty cache and is printed; the later ones find the sizes the
// program kept (KeptFrameSizes) and are judged: the median over those
// starts of the first frame over the start's warm median.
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
#include "KeptFrameSizes.h"
#include "LinkNode.h"
#include "MeasurementDelivery.h"
#include "StartUp.h"
#include "SyntheticFrame.h"
#include "TarnCustomPlot.h"
#include "TarnCustomPlotItem.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int C_Reps = 21;
const int C_Timeout_ms = 120000;
const int C_AnnounceEvery_ms = 10;
const int C_ContinuousWarmUp_ms = 3000;
const int C_ContinuousWindow_ms = 10000;
const int C_OperatorPause_ms = 1000;
// Program starts a case judges (with kept sizes), and warm Measures a start.
// A held frame fetched before the link-up's preparation is done comes cold
// (3 starts of 15 in one quiet run, none in the next): the median needs
// more starts than 15 to repeat.
const int C_JudgedStarts = 25;
const int C_WarmMeasures = 5;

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

TarnCustomPlotItem* shownDelayPlot(QQuickWindow* window)
{
    TarnCustomPlotItem* delay = nullptr;
    for (TarnCustomPlotItem* item : window->findChildren<TarnCustomPlotItem*>())
        if (item->plot() && item->domain() == TarnCustomPlotItem::TimeDomain && item->isVisible())
            delay = item;
    if (!delay)
        std::fprintf(stderr, "bench_scenemeasure: no delay plot shown\n");
    return delay;
}

// From the call until the delay plot painted the frame it brings, the
// client's side (the source's serialising taken out); exits when the frame
// never comes.
template <class Call>
double timedFrame(ZEFUI* ui, TarnCustomPlotItem* delay, zefbench::PacketRelay& relay, Call&& call,
                  std::vector<double>* wholeSpans = nullptr)
{
    const int packets = relay.largePackets();
    const size_t processed = s_processData_ms.size();
    const zefbench::Clock::time_point start = zefbench::Clock::now();
    call();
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
                     relay.largePackets(), packets, s_processData_ms.size(), processed, delay->paintCount(),
                     paints);
        std::exit(2);
    }
    (void)ui;
    const zefbench::Clock::time_point painted = zefbench::Clock::now();
    if (wholeSpans)
        wholeSpans->push_back(zefbench::msBetween(start, painted));
    const double sourceSide = zefbench::msBetween(start, relay.lastLargeStart());
    const double span = zefbench::msBetween(start, painted) - sourceSide;
    // Quiet again before anything else is timed.
    zefbench::runEventsUntil([] { return false; }, 200);
    return span;
}

// One program start of a first-frame case ("none": the controller holds no
// measurement; "held": it holds one, fetched on connecting) with home as
// its home folder. Prints "FIRSTFRAME <kept> <first> <first Measure after
// it, or -1> <warm median> <the first frame's processData>" (kept 1 when
// the cache held kept sizes), in ms.
int firstFrameStart(int argc, char** argv, std::string const& which, char const* home)
{
    // First, before any thread or Qt object.
    zefbench::SourceProcess source(&zefbench::makeBenchFrame);
    source.setFrame(1 << 22);
    source.setPushOnMeasure(true);
    if (!zefbench::prepareScene(QString::fromLocal8Bit(home), "bench_scenemeasure"))
        return 1;
    QApplication app(argc, argv);
    startup::setUpApplication();
    qInstallMessageHandler(takeLogLine);
    const bool kept = QFileInfo::exists(KeptFrameSizes::defaultPath());
    QQmlApplicationEngine engine;
    const zefbench::SceneWindow scene = zefbench::showScene(engine, "bench_scenemeasure");
    if (!scene.ui)
        return 1;
    ZEFUI* ui = scene.ui;
    TarnCustomPlotItem* delay = shownDelayPlot(scene.window);
    if (!delay)
        return 1;
    s_delay = delay;
    zefbench::PacketRelay relay(source.port());
    LinkNode node;
    // Delivery connected before the link is up, as the scene's is: the UI
    // model sees the link come up.
    node.connectToNode(relay.url());
    const std::unique_ptr<ZEFInterfaceReplica> replica(node.acquire<ZEFInterfaceReplica>());
    connectMeasurementDelivery(replica.get(), ui);
    if (!replica->waitForSource(C_Timeout_ms)) {
        std::fprintf(stderr, "bench_scenemeasure: the source never came\n");
        return 2;
    }
    const auto measure = [&] {
        ui->startMeasurementTimer();
        ui->setProperty("systemReady", false);
        replica->slot_measure(false);
    };
    double first = 0.0;
    double firstProcessData = 0.0;
    double afterFetched = -1.0;
    if (which == "held") {
        first = timedFrame(ui, delay, relay, [&] { replica->slot_getLastMeasurement(); });
        firstProcessData = s_processData_ms.back();
        zefbench::runEventsUntil([] { return false; }, C_OperatorPause_ms);
        afterFetched = timedFrame(ui, delay, relay, measure);
    } else {
        zefbench::runEventsUntil([] { return false; }, C_OperatorPause_ms);
        first = timedFrame(ui, delay, relay, measure);
        firstProcessData = s_processData_ms.back();
    }
    timedFrame(ui, delay, relay, measure);
    std::vector<double> warm;
    for (int i = 0; i < C_WarmMeasures; ++i)
        warm.push_back(timedFrame(ui, delay, relay, measure));
    std::printf("FIRSTFRAME %d %.3f %.3f %.3f %.3f\n", kept ? 1 : 0, first, afterFetched, median(warm),
                firstProcessData);
    std::fflush(stdout);
    return 0;
}

struct FirstFrameStart {
    bool kept = false;
    double first = 0.0;
    double afterFetched = 0.0;
    double warm = 0.0;
    double processData = 0.0;
};

// Starts this program again for each start of the case, all in one home
// folder: the first start finds its cache empty, the later ones find what
// the ones before kept.
std::vector<FirstFrameStart> runStarts(char const* program, char const* which, int starts)
{
    std::vector<FirstFrameStart> out;
    QTemporaryDir home;
    if (!home.isValid())
        return out;
    for (int i = 0; i < starts; ++i) {
        const std::string command =
            std::string("'") + program + "' --first-frame " + which + " '" + home.path().toStdString() + "'";
        FILE* child = ::popen(command.c_str(), "r");
        if (!child)
            return out;
        char line[512];
        bool got = false;
        while (std::fgets(line, sizeof line, child)) {
            FirstFrameStart s;
            int kept = 0;
            if (std::sscanf(line, "FIRSTFRAME %d %lf %lf %lf %lf", &kept, &s.first, &s.afterFetched, &s.warm,
                            &s.processData) == 5) {
                s.kept = kept != 0;
                out.push_back(s);
                got = true;
            }
        }
        if (::pclose(child) != 0 || !got) {
            std::fprintf(stderr, "bench_scenemeasure: start %d of the case %s failed\n", i + 1, which);
            std::exit(2);
        }
    }
    return out;
}

// The first frames of both cases: the empty cache's start printed, the
// starts with kept sizes judged.
void firstFrames(char const* program)
{
    struct Case {
        char const* which;
        char const* what;
        char const* name;
    };
    const Case cases[] = {{"none", "controller holds no measurement, the first Measure",
                           "first_frame_4M_first_measure_vs_warm"},
                          {"held", "controller holds a measurement, the frame fetched on connecting",
                           "first_frame_4M_fetched_on_connect_vs_warm"}};
    std::printf("4M points, first frame after a program start (client's side, against the warm median of %d "
                "Measures in the same start; a second's pause after the link came up):\n",
                C_WarmMeasures);
    for (Case const& c : cases) {
        const std::vector<FirstFrameStart> starts = runStarts(program, c.which, 1 + C_JudgedStarts);
        std::vector<double> ratios, after;
        for (size_t i = 0; i < starts.size(); ++i) {
            FirstFrameStart const& s = starts[i];
            std::printf("  %s, start %zu (%s): %.1f ms (processData %.0f ms) against warm %.1f ms: %.3f",
                        c.what, i + 1, s.kept ? "kept sizes in the cache" : "empty cache", s.first,
                        s.processData, s.warm, s.first / s.warm);
            if (s.afterFetched >= 0.0)
                std::printf("; the first Measure after it %.1f ms: %.3f", s.afterFetched,
                            s.afterFetched / s.warm);
            std::printf("\n");
            if (i == 0) {
                zefbench::report((std::string(c.name) + "_empty_cache").c_str(), s.first / s.warm);
                continue;
            }
            if (!s.kept)
                std::printf("  start %zu found no kept sizes\n", i + 1);
            ratios.push_back(s.first / s.warm);
            if (s.afterFetched >= 0.0)
                after.push_back(s.afterFetched / s.warm);
        }
        const double figure = ratios.size() == size_t(C_JudgedStarts) ? median(ratios) : zefbench::C_None;
        zefbench::report(c.name, figure, 1.2, 2.0);
        if (!after.empty())
            zefbench::report("first_measure_4M_vs_warm", median(after), 1.2, 2.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--first-frame") == 0)
        return firstFrameStart(argc, argv, argv[2], argv[3]);
    // Each start a process of its own, before this one starts anything.
    firstFrames(argv[0]);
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
    ZEFUI* ui = scene.ui;
    TarnCustomPlotItem* delay = shownDelayPlot(scene.window);
    if (!delay)
        return 1;
    s_delay = delay;

    zefbench::PacketRelay relay(source.port());
    LinkNode node;
    const std::unique_ptr<ZEFInterfaceReplica> replica =
        zefbench::acquireDelivering(node, relay.url(), ui, "bench_scenemeasure: ", C_Timeout_ms);
    if (!replica)
        return 2;
    source.setPushOnMeasure(true);

    QTcpSocket reader;
    QByteArray buffer;
    const auto transfer = [&]() -> double {
        if (buffer.size() != relay.heldSize())
            buffer = QByteArray(int(relay.heldSize()), Qt::Uninitialized);
        qint64 got = 0;
        relay.replay();
        // Outside the event loop: a repaint of the scene that would land in
        // it is no part of a plain socket's transfer.
        const QDeadlineTimer deadline(C_Timeout_ms);
        while (got < buffer.size() && !deadline.hasExpired()) {
            if (reader.bytesAvailable() == 0 && !reader.waitForReadyRead(int(deadline.remainingTime())))
                break;
            got += reader.read(buffer.data() + got, buffer.size() - got);
        }
        return zefbench::msBetween(relay.lastLargeStart(), zefbench::Clock::now());
    };

    // Measure until the delay plot painted the frame; the client's side, and
    // the whole span in wholeSpans.
    std::vector<double> wholeSpans;
    const auto measure = [&]() -> double {
        return timedFrame(
            ui, delay, relay,
            [&] {
                ui->startMeasurementTimer();
                ui->setProperty("systemReady", false);
                replica->slot_measure(false);
            },
            &wholeSpans);
    };
    const auto replot = [&]() -> double { return zefbench::elapsedMs([&] { delay->plot()->replot(); }); };

    zefbench::printLegend(C_Reps);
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
        const double ratio = s[0].median / parts;
        std::printf("%s points: measure to paint vs sum of the parts: %.3f (of minima %.3f)\n", size, ratio,
                    s[0].minimum / (s[1].minimum + processData.minimum + s[2].minimum));
        zefbench::report(n == (1 << 20) ? "measure_to_paint_1M_vs_parts" : "measure_to_paint_4M_vs_parts",
                         ratio, n == (1 << 20) ? zefbench::C_None : 1.3, 2.0);
    }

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
