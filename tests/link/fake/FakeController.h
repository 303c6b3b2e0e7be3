#pragma once

#include "FakeCommand.h"
#include "FakeConnectionInterface.h"
#include "FakeZEFInterface.h"

#include <QObject>
#include <QRemoteObjectHost>
#include <QScopedPointer>
#include <QUrl>

// A controller for tests: hosts the instrument and the connection interface,
// each on its own node, on a loopback address only, and records every
// command it receives in arrival order.
class FakeController : public QObject {
    Q_OBJECT

public:
    explicit FakeController(QObject* parent = nullptr);
    ~FakeController() override;

    // Port 0 takes a free port; instrumentUrl()/connectionUrl() report it.
    // Refuses (returns false) any address outside 127.0.0.0/8.
    bool start(const QString& address = QStringLiteral("127.0.0.1"), quint16 instrumentPort = 0,
               quint16 connectionPort = 0);

    QUrl instrumentUrl() const { return m_instrumentUrl; }
    QUrl connectionUrl() const { return m_connectionUrl; }

    FakeZEFInterface* instrument() { return &m_instrument; }
    FakeConnectionInterface* connection() { return &m_connection; }

    QList<FakeCommand> commands() const { return m_commands; }
    QStringList commandTexts() const;
    void clearCommands() { m_commands.clear(); }

    // Closes both nodes with their connections, as a controller that went
    // away; restoreLink() listens again on the same ports.
    void dropLink();
    bool restoreLink();
    bool isLinkUp() const { return !m_instrumentHost.isNull(); }
    // Withdraws the instrument interface from its open node, and offers it
    // again: a client linked meanwhile gets it after the connection interface.
    void setInstrumentOffered(bool offered);
    // Hands what the hosts' connections hold to the system, without the
    // event loop: once it returns, the packets sent so far are on their way.
    void flushLink();
    // Client connections open now, on both ports.
    int openConnections() const;

    static bool isLoopbackAddress(const QString& address);

signals:
    void sig_commandReceived(const FakeCommand& command);

private:
    bool host();
    void onCommand(const QString& method, const QVariantList& arguments);

    FakeZEFInterface m_instrument;
    FakeConnectionInterface m_connection;
    QScopedPointer<QRemoteObjectHost> m_instrumentHost;
    QScopedPointer<QRemoteObjectHost> m_connectionHost;
    QUrl m_instrumentUrl;
    QUrl m_connectionUrl;
    bool m_instrumentWithdrawn = false;
    QList<FakeCommand> m_commands;
};

namespace zeftest {

// How many commands of that method the controller has received.
inline int countOf(const FakeController& controller, const QString& method)
{
    int count = 0;
    for (const FakeCommand& command : controller.commands())
        count += command.method == method ? 1 : 0;
    return count;
}

inline QList<FakeCommand> commandsOf(const FakeController& controller, const QString& method)
{
    QList<FakeCommand> found;
    for (const FakeCommand& command : controller.commands())
        if (command.method == method)
            found << command;
    return found;
}

// The last command of that method, a default one when none came: another
// replica's command may arrive after it.
inline FakeCommand lastOf(const FakeController& controller, const QString& method)
{
    const QList<FakeCommand> found = commandsOf(controller, method);
    return found.isEmpty() ? FakeCommand() : found.constLast();
}

} // namespace zeftest
