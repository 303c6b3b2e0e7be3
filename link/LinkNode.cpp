#include "LinkNode.h"

#include "LinkPacketCheck.h"
#include "LinkRelay.h"

#include <QtQml>

LinkNode::LinkNode(QObject* parent) : QRemoteObjectNode(parent)
{
    m_relayThread.setObjectName(QStringLiteral("LinkRelay"));
}

// The relays go first, each on its own thread: the base node then finds its
// connections closed.
LinkNode::~LinkNode()
{
    for (LinkRelay* relay : qAsConst(m_relays))
        QMetaObject::invokeMethod(
            relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
    m_relayThread.quit();
    m_relayThread.wait();
}

bool LinkNode::connectToNode(const QUrl& address)
{
    if (address.scheme() != QLatin1String("tcp") || address.host().isEmpty() || address.port() <= 0) {
        qWarning().noquote() << QStringLiteral("bool LinkNode::connectToNode(const QUrl&) : WARNING not a "
                                               "controller address: %1")
                                    .arg(address.toString());
        return false;
    }
    LinkRelay* relay = m_relays.value(address);
    if (!relay) {
        relay = new LinkRelay(address, LinkPacketCheck::forLink());
        if (!relay->listen()) {
            qWarning().noquote() << QStringLiteral("bool LinkNode::connectToNode(const QUrl&) : WARNING no "
                                                   "local port for the link to %1")
                                        .arg(address.toString());
            delete relay;
            return false;
        }
        if (!m_relayThread.isRunning())
            m_relayThread.start();
        relay->moveToThread(&m_relayThread);
        m_relays.insert(address, relay);
    }
    return QRemoteObjectNode::connectToNode(relay->localUrl());
}

void LinkNode::registerQmlType()
{
    qmlRegisterType<LinkNode>("LinkNode", 1, 0, "LinkNode");
}
