#pragma once
// The scene's remote-object node: connectToNode() reaches the controller
// through a LinkRelay of its own, so every packet the controller sends is
// checked before Qt Remote Objects decodes it. Everything else (replicas,
// heartbeats, reconnection) is the base node's.

#include <QRemoteObjectNode>
#include <QThread>
#include <QUrl>

class LinkRelay;

class LinkNode : public QRemoteObjectNode {
    Q_OBJECT

public:
    explicit LinkNode(QObject* parent = nullptr);
    ~LinkNode() override;

    // Shadows the base in QML and in invokeMethod: points the node's one
    // relay at the URL's host and port (tcp only), closing the link to the
    // controller chosen before, and connects the base node to the relay the
    // first time. The base node is never given a second URL: it would dial
    // every URL it ever had for ever. With dialAgain (a controller chosen
    // while not connected) the link to the same controller is closed too, so
    // that the node dials it afresh: a controller may leave a link waiting
    // for ever. False when the URL is not tcp, the relay cannot listen (with
    // sig_error) or the base refuses.
    Q_INVOKABLE bool connectToNode(const QUrl& address, bool dialAgain = false);

    // The relay while it serves that controller URL, else null.
    LinkRelay* relayFor(const QUrl& address) const { return address == m_controller ? m_relay : nullptr; }

    // True while something written toward the controller has not left this
    // process: still in the node's local socket or in its relay.
    bool writesPending() const;

    static void registerQmlType();

signals:
    // A link that cannot start: FailedCreateDirectory, with the folders
    // tried for the relay's local socket and why each failed.
    void sig_error(int error, QString arg);

private:
    LinkRelay* m_relay = nullptr;
    QUrl m_controller;
    // The relay receives, checks and forwards off the GUI thread: a large
    // frame's bytes no longer pass through its event loop twice.
    QThread m_relayThread;
};
