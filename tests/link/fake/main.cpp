// A stand-in controller for whole-program runs on one machine: hosts both
// remote interfaces on a loopback address at the program's ports, answers
// discovery there and produces synthetic measurements.
//
//   zef_fake_controller [127.0.0.N] [--instrument-port P] [--connection-port P]
//                       [--discovery-port P|0] [--measured] [--points N]
// The address defaults to 127.0.0.1, the ports to the program's own (50010,
// 50011, discovery 55555); --measured holds one measurement from the start;
// --points sets the complex samples a channel of its measurements (32768),
// each then made ahead, while the client processes the one before, so that
// making a large frame stays out of the time a Measure takes.
//
// Tests steer it through standard input, one command a line:
//   hold                  hold requestLatestMeasurement calls ("held" is logged)
//   release               answer the held calls ("answered" is logged once each answer is sent)
//   frame <seq> <valid>   queue a small synthetic frame (valid 1 or 0) for the pull
//   announce <seq>        announce frame number seq ("announced <seq>" is logged once it is sent)
//   simulate <on>         measure commands produce frames (1, the start) or nothing (0)
#include "FakeController.h"
#include "FakeDiscoveryResponder.h"
#include "LinkPacketCheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

namespace {

void runControlCommand(FakeController& controller, QByteArray const& line)
{
    FakeZEFInterface* instrument = controller.instrument();
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray command = words.value(0);
    if (command == "hold") {
        instrument->setHoldRequests(true);
    } else if (command == "release") {
        instrument->releaseRequests();
    } else if (command == "frame" && words.size() == 3) {
        ITYPE_MeasurementFrame frame = FakeZEFInterface::syntheticFrame(words[1].toInt(), 2048);
        frame.setValid(words[2] == "1");
        instrument->queueFrame(frame);
    } else if (command == "simulate" && words.size() == 2) {
        instrument->setSimulating(words[1] == "1");
    } else if (command == "announce" && words.size() == 2) {
        emit instrument->sig_ui_measurementFrameReady(words[1].toInt());
        controller.flushLink();
        qInfo().noquote() << "zef_fake_controller: announced" << words[1].toInt();
    } else if (!command.isEmpty()) {
        qWarning().noquote() << "zef_fake_controller: unknown control line" << QString::fromUtf8(line);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zef_fake_controller"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test controller, loopback addresses only."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("Loopback address, 127.0.0.N."));
    const QCommandLineOption instrumentPort(QStringLiteral("instrument-port"),
                                            QStringLiteral("Instrument port."), QStringLiteral("port"),
                                            QStringLiteral("50010"));
    const QCommandLineOption connectionPort(QStringLiteral("connection-port"),
                                            QStringLiteral("Connection port."), QStringLiteral("port"),
                                            QStringLiteral("50011"));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           QStringLiteral("Discovery port, 0 for none."),
                                           QStringLiteral("port"), QStringLiteral("55555"));
    const QCommandLineOption measured(QStringLiteral("measured"),
                                      QStringLiteral("Hold one measurement from the start: a client "
                                                     "fetches it as it connects."));
    const QCommandLineOption points(QStringLiteral("points"),
                                    QStringLiteral("Complex samples a channel of each measurement."),
                                    QStringLiteral("count"), QStringLiteral("32768"));
    parser.addOptions({instrumentPort, connectionPort, discoveryPort, measured, points});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString address = positional.value(0, QStringLiteral("127.0.0.1"));
    if (positional.size() > 1 || !FakeController::isLoopbackAddress(address)) {
        qCritical().noquote() << "zef_fake_controller: only a loopback address (127.0.0.N) is accepted";
        return 2;
    }
    bool pointsRead = false;
    const int framePoints = parser.value(points).toInt(&pointsRead);
    if (!pointsRead || framePoints < 2048 || framePoints > LinkPacketCheck::C_MaxFramePoints) {
        qCritical().noquote() << "zef_fake_controller: --points takes 2048 to"
                              << LinkPacketCheck::C_MaxFramePoints;
        return 2;
    }

    FakeController controller;
    QObject::connect(&controller, &FakeController::sig_commandReceived,
                     [](const FakeCommand& command) { qInfo().noquote() << "command:" << command.text(); });
    controller.instrument()->setReadyInstrument();
    controller.instrument()->setSimulating(true);
    controller.instrument()->setFramePoints(framePoints, parser.isSet(points));
    if (!controller.start(address, quint16(parser.value(instrumentPort).toUInt()),
                          quint16(parser.value(connectionPort).toUInt())))
        return 1;
    controller.connection()->startHeartbeats();
    if (parser.isSet(measured))
        controller.instrument()->produceFrame();

    FakeDiscoveryResponder discovery;
    const quint16 udpPort = quint16(parser.value(discoveryPort).toUInt());
    if (udpPort != 0 && !discovery.start(QHostAddress(address), udpPort)) {
        qCritical().noquote() << "zef_fake_controller: cannot answer discovery on" << address << udpPort;
        return 1;
    }

    QObject::connect(controller.instrument(), &FakeZEFInterface::sig_requestHeld,
                     [] { qInfo().noquote() << "zef_fake_controller: held"; });
    QObject::connect(controller.instrument(), &FakeZEFInterface::sig_heldRequestAnswered, [&controller] {
        controller.flushLink();
        qInfo().noquote() << "zef_fake_controller: answered";
    });
    QByteArray control;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // end of the test's input
            return;
        }
        control.append(buffer, int(n));
        int end;
        while ((end = control.indexOf('\n')) >= 0) {
            const QByteArray line = control.left(end);
            control.remove(0, end + 1);
            runControlCommand(controller, line);
        }
    });

    qInfo().noquote() << "zef_fake_controller: instrument" << controller.instrumentUrl().toString()
                      << "connection" << controller.connectionUrl().toString();
    return app.exec();
}
