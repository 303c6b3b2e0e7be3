#pragma once
// The scene's remote-object node: connectToNode() reaches the controller
// through a LinkRelay of its own, so every packet the controller sends is
// checked before Qt Remote Objects decodes it. Everything else (replicas,
// heartbeats, reconnection) is the base node's.

#include <QHash>
#include <QRemoteObjectNode>
#include <QThread>
#include <QUrl>

class LinkRelay;

class LinkNode : public QRemoteObjectNode {
    Q_OBJECT

public:
    explicit LinkNode(QObject* parent = nullptr);
    ~LinkNode() override;

    // Shadows the base in QML and in invokeMethod: starts the relay for the
    // URL's host and port (tcp only) and connects the base node to it. False
    // when the URL is not tcp, the relay cannot listen, or the base refuses.
    Q_INVOKABLE bool connectToNode(const QUrl& address);

    // The relay serving that controller URL, null when there is none.
    LinkRelay* relayFor(const QUrl& address) const { return m_relays.value(address); }

    static void registerQmlType();

private:
    QHash<QUrl, LinkRelay*> m_relays;
    // The relays receive, check and forward off the GUI thread: a large
    // frame's bytes no longer pass through its event loop twice.
    QThread m_relayThread;
};
