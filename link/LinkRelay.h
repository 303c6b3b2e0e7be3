#pragma once
// A relay between one node of ours and a controller: Qt Remote Objects
// connects to it on 127.0.0.1 instead of the controller. The node's bytes go
// on unchanged; the controller's packets go on only after LinkPacketCheck
// passed them, each large FloatVector in them handed over by handle (see
// FloatVector::handOver) rather than streamed a second time. Connection, time-out, Suspect/Valid and
// reconnection stay Qt's own: when the controller link drops or a packet cannot be trusted, the relay closes
// the node's side, and the node's reconnection dials again through it. It may live on a thread of its own
// (moveToThread after listen()): everything it owns moves with it.

#include "LinkPacketCheck.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QVector>

class LinkRelay : public QObject {
    Q_OBJECT

public:
    LinkRelay(const QUrl& controller, const LinkPacketCheck& check, QObject* parent = nullptr);
    ~LinkRelay() override;

    // Listens on 127.0.0.1 at a free port; false when it cannot.
    bool listen();
    // Where the node connects: tcp://127.0.0.1:<port>.
    QUrl localUrl() const;
    QUrl controllerUrl() const { return m_controllerUrl; }
    // The drained buffer kept for the next large packet, in bytes; read on
    // the relay's thread.
    int keptBufferBytes() const { return m_spare.capacity(); }

signals:
    // The link was closed after a packet that could not be trusted.
    void sig_linkClosed(const QString& reason);

private:
    void onNewConnection();
    void onControllerConnected();
    void onControllerData();
    void onNodeData();
    void onNodeWritten();
    void closeLink(bool flush);
    qint64 readController(char* data, qint64 size);
    void forwardPacket(QByteArray packet);
    QByteArray handOverLargeVectors(const QVector<LinkPacketCheck::LargeVector>& vectors);
    void warnOnce(const LinkPacketCheck::Verdict& verdict, const char* what);

    const QUrl m_controllerUrl;
    const LinkPacketCheck m_check;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_node;
    QPointer<QTcpSocket> m_controller;

    // The packet being received from the controller: its length prefix, then
    // its body, read straight into the buffer.
    char m_header[4] = {};
    int m_headerFilled = 0;
    QByteArray m_packet;
    qint64 m_packetFilled = 0;
    // Checked packets not yet handed to the node's socket: handed over in
    // slices, so a large frame is never held twice in socket buffers.
    QList<QByteArray> m_outgoing;
    qint64 m_outgoingOffset = 0;
    QByteArray m_spare; // a drained buffer kept for the next packet of its size
    bool m_writing = false;

    QSet<QString> m_warned;
};
