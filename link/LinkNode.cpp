/*
 * Places a relay on its own thread between the base node and the controller. The base node
 * connects once, to the relay's local URL, and a later address only retargets that relay. Once the
 * relay has moved to its thread, the methods here reach it through blocking queued calls: the
 * caller waits until the lambda has run, so a lambda may capture locals by reference.
 */
#include "LinkNode.h"

#include "LinkPacketCheck.h"
#include "LinkRelay.h"
#include "StringCodes.h"

#include <QLocalSocket>
#include <QtQml>

LinkNode::LinkNode(QObject* parent) : QRemoteObjectNode(parent)
{
    m_relayThread.setObjectName(QStringLiteral("LinkRelay"));
}

// The relay goes first, on its own thread: the base node then finds its
// connection closed.
LinkNode::~LinkNode()
{
    if (LinkRelay* relay = m_relay)
        QMetaObject::invokeMethod(
            relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
    // Destroying a QThread that still runs aborts the program, so its loop is told to end and then
    // waited for. Both calls return at once when the thread was never started.
    m_relayThread.quit();
    m_relayThread.wait();
}

bool LinkNode::connectToNode(const QUrl& address, bool dialAgain)
{
    if (address.scheme() != QLatin1String("tcp") || address.host().isEmpty() || address.port() <= 0) {
        qWarning().noquote() << QStringLiteral(
                                    "bool LinkNode::connectToNode(const QUrl&, bool) : WARNING not a "
                                    "controller address: %1")
                                    .arg(address.toString());
        return false;
    }
    if (m_relay) {
        // The same address without dialAgain leaves the running link alone and still reports
        // success.
        if (address != m_controller || dialAgain) {
            LinkRelay* relay = m_relay;
            QMetaObject::invokeMethod(
                relay, [relay, address] { relay->retarget(address); }, Qt::BlockingQueuedConnection);
            m_controller = address;
        }
        return true;
    }
    auto* relay = new LinkRelay(address, LinkPacketCheck::forLink());
    if (!relay->listen()) {
        const QString reason = relay->listenError();
        qWarning().noquote() << QStringLiteral("bool LinkNode::connectToNode(const QUrl&, bool) : WARNING no "
                                               "local socket for the link to %1: %2")
                                    .arg(address.toString(),
                                         QString(reason).replace(QLatin1Char('\n'), QStringLiteral("; ")));
        delete relay;
        emit sig_error(StringCodes::FailedCreateDirectory, reason);
        return false;
    }
    if (!QRemoteObjectNode::connectToNode(relay->localUrl())) {
        delete relay;
        return false;
    }
    // Until here the relay lived on the calling thread, so the failure paths could delete it
    // directly. m_relay is set after those paths, so a failed attempt leaves it null and the next
    // call builds a new relay.
    m_relayThread.start();
    relay->moveToThread(&m_relayThread);
    m_relay = relay;
    m_controller = address;
    return true;
}

bool LinkNode::writesPending() const
{
    // The base node's connection to the relay is a local socket of its own.
    const QList<QLocalSocket*> sockets = findChildren<QLocalSocket*>();
    for (const QLocalSocket* socket : sockets) {
        if (socket->bytesToWrite() > 0)
            return true;
    }
    if (!m_relay)
        return false;
    LinkRelay* relay = m_relay;
    bool pending = false;
    QMetaObject::invokeMethod(
        relay, [relay, &pending] { pending = relay->forwardPending(); }, Qt::BlockingQueuedConnection);
    return pending;
}

void LinkNode::registerQmlType()
{
    qmlRegisterType<LinkNode>("LinkNode", 1, 0, "LinkNode");
}
