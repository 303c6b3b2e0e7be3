#pragma once
// A relay between one node of ours and a controller: Qt Remote Objects
// connects to it on a local socket in a folder only this user can enter, and
// only a peer of this process is taken as the node. The node's bytes go
// on unchanged; the controller's packets go on only after LinkPacketCheck
// passed them, each large FloatVector in them handed over by handle (see
// FloatVector::handOver) rather than streamed a second time. Connection, time-out, Suspect/Valid and
// reconnection stay Qt's own: when the controller link drops, a packet cannot be trusted or stops coming in,
// the relay closes the node's side, and the node's reconnection dials again through it. retarget() points it
// at another controller for the node's next dial. It may live on a thread of its own (moveToThread after
// listen()): everything it owns moves with it.

#include "LinkPacketCheck.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVector>

class LinkRelay : public QObject {
    Q_OBJECT

public:
    // A packet that takes in fewer than C_ProgressBytes in any stallWindow_ms
    // while incomplete closes the link.
    static constexpr int C_ProgressBytes = 64 << 10;
    static constexpr int C_StallWindow_ms = 30000;

    LinkRelay(const QUrl& controller, const LinkPacketCheck& check, int stallWindow_ms = C_StallWindow_ms,
              QObject* parent = nullptr);
    ~LinkRelay() override;

    // Listens on a local socket in a new folder of mode 0700 under
    // XDG_RUNTIME_DIR (else the temporary folder), or under a shorter
    // system folder where that socket's path would be too long; false,
    // with listenError(), when no folder serves.
    bool listen();
    // Why the last listen() failed: one line for each folder tried.
    QString listenError() const { return m_listenError; }
    // Where the node connects: local:<path of the socket>.
    QUrl localUrl() const;
    // Read on the relay's thread.
    QUrl controllerUrl() const { return m_controllerUrl; }
    // Closes the node's and the controller's links; the node's next dial
    // reaches this controller. Called on the relay's thread.
    void retarget(const QUrl& controller);
    // The drained buffer kept for the next large packet, in bytes; read on
    // the relay's thread.
    int keptBufferBytes() const { return m_spare.capacity(); }
    // True while bytes the node wrote have not all been handed to the
    // controller's socket, or that socket still holds some. Called on the
    // relay's thread.
    bool forwardPending() const;
    // Makes a receive buffer of bytes, its pages touched, on the calling
    // thread, for the next large packet of a relay that keeps no buffer of
    // that room: the first frame after the link came up is then received
    // into no fresh pages. Thread-safe.
    static void prepareReceiveBuffer(int bytes);

signals:
    // The link was closed after a packet that could not be trusted.
    void sig_linkClosed(const QString& reason);

private:
    void onNewConnection();
    void onStallCheck();
    void onControllerConnected();
    void onControllerData();
    void onNodeData();
    void onNodeWritten();
    void closeLink(bool flush);
    qint64 readController(char* data, qint64 size);
    void forwardPacket(QByteArray packet);
    QByteArray handOverLargeVectors(const QVector<LinkPacketCheck::LargeVector>& vectors);
    void warnOnce(const LinkPacketCheck::Verdict& verdict, const char* what);

    QUrl m_controllerUrl;
    const LinkPacketCheck m_check;
    const int m_stallWindow_ms;
    QScopedPointer<QTemporaryDir> m_socketDir;
    QString m_listenError;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_node;
    QPointer<QTcpSocket> m_controller;

    // The packet being received from the controller: its length prefix, then
    // its body, read straight into the buffer.
    char m_header[4] = {};
    int m_headerFilled = 0;
    QByteArray m_packet;
    qint64 m_packetFilled = 0;
    // The incomplete packet's progress: bytes since the window began.
    QElapsedTimer m_clock;
    qint64 m_windowStart_ms = 0;
    qint64 m_windowBytes = 0;
    QTimer m_stallTimer;
    // Checked packets not yet handed to the node's socket: handed over in
    // slices, so a large frame is never held twice in socket buffers.
    QList<QByteArray> m_outgoing;
    qint64 m_outgoingOffset = 0;
    QByteArray m_spare; // a drained buffer kept for the next packet of its size
    bool m_writing = false;

    QSet<QString> m_warned;
};
