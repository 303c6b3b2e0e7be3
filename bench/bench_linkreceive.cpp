// Receiving a 4M-point frame over the real link: the client's span from the
// first byte of the frame's signal packet (written whole by the relay) to the
// UI model holding the frame (processData sets the system busy on entry,
// right after processFrame routed it), against a plain loopback QTcpSocket
// reading the same packet bytes into a reused buffer, timed interleaved. The
// source's own serialising is printed on a line of its own. The UI model
// processes each frame after the span; the next one is sent once it is idle.

#include "BenchLinkFrames.h"
#include "BenchTiming.h"
#include "BenchUiFrames.h"
#include "LinkNode.h"
#include "SyntheticFrame.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Over 7 repetitions the ratio read 1.58 to 2.69 in four quiet runs.
const int C_Reps = 21;
const int C_Points = 1 << 22;
const int C_Timeout_ms = 120000;

void quiet(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

template <typename Done> bool waitFor(Done&& done)
{
    QDeadlineTimer deadline(C_Timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    zefbench::SourceThread source;
    const zeftest::SyntheticFrame frame = zefbench::makeBenchFrame(C_Points);
    source.setFrame(frame.spData, frame.settings, frame.ofdrData);
    zefbench::PacketRelay relay(quint16(source.url().port()));

    ZEFUI ui;
    LinkNode node;
    const std::unique_ptr<ZEFInterfaceReplica> replica =
        zefbench::acquireDelivering(node, relay.url(), &ui, "", C_Timeout_ms);
    if (!replica)
        return 2;

    zefbench::Clock::time_point held;
    bool holding = false;
    QObject::connect(&ui, &ZEFUI::sig_systemReadyChanged, [&](bool ready) {
        if (!ready && !holding) {
            held = zefbench::Clock::now();
            holding = true;
        }
    });
    std::vector<double> serialise;
    const auto receive = [&]() -> double {
        holding = false;
        const int before = relay.largePackets();
        source.push(0);
        if (!waitFor([&] { return holding; }) || relay.largePackets() != before + 1) {
            std::fprintf(stderr, "the frame never reached the UI model\n");
            std::exit(2);
        }
        const double span = zefbench::msBetween(relay.lastLargeStart(), held);
        waitFor([&] { return ui.systemReady(); });
        serialise.push_back(source.source().lastEmit_ms.load());
        return span;
    };

    // The baseline reads the held packet, so the first frame goes before it.
    receive();
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, relay.port());
    if (!reader.waitForConnected(C_Timeout_ms) || !waitFor([&] { return relay.readerConnected(); })) {
        std::fprintf(stderr, "the plain reader cannot connect\n");
        return 2;
    }
    QByteArray buffer(int(relay.heldSize()), Qt::Uninitialized);
    const auto plain = [&]() -> double {
        qint64 got = 0;
        relay.replay();
        waitFor([&] {
            while (reader.bytesAvailable() > 0 && got < buffer.size())
                got += reader.read(buffer.data() + got, buffer.size() - got);
            return got >= buffer.size();
        });
        return zefbench::msBetween(relay.lastLargeStart(), zefbench::Clock::now());
    };
    plain();

    std::printf("one 4M-point frame: packet of %lld bytes\n", relay.heldSize());
    zefbench::printLegend(C_Reps);
    serialise.clear();
    const std::vector<zefbench::Stats> s = zefbench::interleaveTimed(C_Reps, {plain, receive});
    const zefbench::Comparison c{s[0], s[1]};
    zefbench::printComparison("link receive 4M frame vs plain socket", c);
    const zefbench::Stats ser = zefbench::statsOf(serialise);
    std::printf("%-48s %10.3f / %10.3f ms  (the source's own time, not in the span)\n",
                "source serialising and writing the frame", ser.minimum, ser.median);
    zefbench::report("link_receive_4M_vs_socket", c.ratio(), 2.0, 4.0);
    return zefbench::benchExitCode();
}
