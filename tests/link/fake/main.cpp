// A stand-in controller for whole-program runs on one machine: hosts both
// remote interfaces on a loopback address at the program's ports, answers
// discovery there and produces synthetic measurements.
#include "FakeController.h"
#include "FakeDiscoveryResponder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    parser.addOptions({instrumentPort, connectionPort, discoveryPort});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString address = positional.value(0, QStringLiteral("127.0.0.1"));
    if (positional.size() > 1 || !FakeController::isLoopbackAddress(address)) {
        qCritical().noquote() << "zef_fake_controller: only a loopback address (127.0.0.N) is accepted";
        return 2;
    }

    FakeController controller;
    QObject::connect(&controller, &FakeController::sig_commandReceived,
                     [](const FakeCommand& command) { qInfo().noquote() << "command:" << command.text(); });
    controller.instrument()->setReadyInstrument();
    controller.instrument()->setSimulating(true);
    if (!controller.start(address, quint16(parser.value(instrumentPort).toUInt()),
                          quint16(parser.value(connectionPort).toUInt())))
        return 1;
    controller.connection()->startHeartbeats();

    FakeDiscoveryResponder discovery;
    const quint16 udpPort = quint16(parser.value(discoveryPort).toUInt());
    if (udpPort != 0 && !discovery.start(QHostAddress(address), udpPort)) {
        qCritical().noquote() << "zef_fake_controller: cannot answer discovery on" << address << udpPort;
        return 1;
    }

    qInfo().noquote() << "zef_fake_controller: instrument" << controller.instrumentUrl().toString()
                      << "connection" << controller.connectionUrl().toString();
    return app.exec();
}
