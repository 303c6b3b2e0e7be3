/*
 * Hosts the two fake interfaces on a node each and gathers the commands from both into one list.
 * start() checks the address, drops any former link and builds the URLs, and host() opens the
 * nodes and stores the URLs they really got. dropLink() destroys the nodes but keeps the URLs and
 * the fakes with their state, which is what lets restoreLink() come back on the same ports.
 */
#include "FakeController.h"

#include <QAbstractSocket>
#include <QHostAddress>

FakeController::FakeController(QObject* parent) : QObject(parent)
{
    connect(&m_instrument, &FakeZEFInterface::sig_commandReceived, this, &FakeController::onCommand);
    connect(&m_connection, &FakeConnectionInterface::sig_commandReceived, this, &FakeController::onCommand);
}

FakeController::~FakeController()
{
    dropLink();
}

bool FakeController::isLoopbackAddress(const QString& address)
{
    QHostAddress parsed;
    return parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol &&
           parsed.isLoopback();
}

bool FakeController::start(const QString& address, quint16 instrumentPort, quint16 connectionPort)
{
    if (!isLoopbackAddress(address)) {
        qWarning().noquote() << "FakeController: refusing non-loopback address" << address;
        return false;
    }
    dropLink();
    m_instrumentUrl = QUrl(QStringLiteral("tcp://%1:%2").arg(address).arg(instrumentPort));
    m_connectionUrl = QUrl(QStringLiteral("tcp://%1:%2").arg(address).arg(connectionPort));
    return host();
}

QStringList FakeController::commandTexts() const
{
    QStringList texts;
    for (const FakeCommand& command : m_commands)
        texts << command.text();
    return texts;
}

void FakeController::dropLink()
{
    if (m_instrumentHost)
        m_instrumentHost->disableRemoting(&m_instrument);
    if (m_connectionHost)
        m_connectionHost->disableRemoting(&m_connection);
    m_instrumentHost.reset();
    m_connectionHost.reset();
}

void FakeController::flushLink()
{
    for (QRemoteObjectHost* host : {m_instrumentHost.data(), m_connectionHost.data()}) {
        if (!host)
            continue;
        // One wait may write only part of the buffer, so it repeats until nothing is left or a
        // wait fails or exceeds 5 seconds.
        for (QAbstractSocket* socket : host->findChildren<QAbstractSocket*>())
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
            }
    }
}

int FakeController::openConnections() const
{
    int open = 0;
    for (QRemoteObjectHost* host : {m_instrumentHost.data(), m_connectionHost.data()}) {
        if (!host)
            continue;
        for (QAbstractSocket* socket : host->findChildren<QAbstractSocket*>())
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return open;
}

void FakeController::setInstrumentOffered(bool offered)
{
    // A call acts only if it changes something: offering needs a withdrawn interface, withdrawing
    // an offered one. Without a node it does nothing.
    if (!m_instrumentHost || offered != m_instrumentWithdrawn)
        return;
    m_instrumentWithdrawn = !offered;
    if (offered)
        m_instrumentHost->enableRemoting(&m_instrument);
    else
        m_instrumentHost->disableRemoting(&m_instrument);
}

bool FakeController::restoreLink()
{
    if (isLinkUp() || m_instrumentUrl.isEmpty())
        return isLinkUp();
    return host();
}

bool FakeController::host()
{
    m_instrumentHost.reset(new QRemoteObjectHost(m_instrumentUrl));
    m_connectionHost.reset(new QRemoteObjectHost(m_connectionUrl));
    // The link is up with both nodes or not at all: if either fails, both are dropped.
    if (m_instrumentHost->lastError() != QRemoteObjectNode::NoError ||
        m_connectionHost->lastError() != QRemoteObjectNode::NoError ||
        !m_instrumentHost->enableRemoting(&m_instrument) ||
        !m_connectionHost->enableRemoting(&m_connection)) {
        qWarning() << "FakeController: cannot host on" << m_instrumentUrl << m_connectionUrl;
        dropLink();
        return false;
    }
    // New nodes offer the instrument even if it was withdrawn before the link dropped.
    m_instrumentWithdrawn = false;
    // Keep the ports the system chose, so a restored link is found again.
    m_instrumentUrl = m_instrumentHost->hostUrl();
    m_connectionUrl = m_connectionHost->hostUrl();
    return true;
}

void FakeController::onCommand(const QString& method, const QVariantList& arguments)
{
    const FakeCommand command{method, arguments};
    // Stored before the signal, so a slot finds the command in commands() already.
    m_commands << command;
    emit sig_commandReceived(command);
}
