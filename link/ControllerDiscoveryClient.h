#pragma once
// Finds controllers on the local network and on this machine: a UDP request
// to the broadcast and loopback addresses, replies merged into one list that
// drops controllers which fell silent.

#include "ControllerInfoStruct.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;
class QUdpSocket;

class ControllerDiscoveryClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ControllerInfoStruct> discoveredControllers READ discoveredControllers NOTIFY
                   sig_discoveredControllers)

public:
    struct Target {
        QHostAddress address;
        quint16 port = 0;
        bool operator==(const Target& o) const { return address == o.address && port == o.port; }
    };
    // Monotonic milliseconds; only differences matter.
    using Clock = std::function<qint64()>;

    static constexpr quint16 C_DiscoveryPort = 55555;
    // Replies are outside input: never hold more entries than this. A new
    // controller finding the list full is appended in place of the entry
    // heard from longest ago.
    static constexpr int C_MaxDiscoveredControllers = 256;
    static constexpr int C_DefaultInterval_ms = 1000;
    static constexpr int C_MinStaleLimit_ms = 5000;

    explicit ControllerDiscoveryClient(QObject* parent = nullptr);
    // Binds to the given address and port instead of the any-address and a
    // system-chosen port.
    ControllerDiscoveryClient(const QHostAddress& bindAddress, quint16 bindPort, QObject* parent = nullptr);
    ~ControllerDiscoveryClient() override;

    // True only for four numbers 0-255 written as Qt prints them back
    // ("10.0.0.1"); partial or unusual forms ("10.0.0.", "1.2.3",
    // "010.0.0.1") are not addresses to connect to or keep.
    Q_INVOKABLE static bool isCanonicalIPv4(const QString& text);

    Q_INVOKABLE bool startOngoingDiscovery(int timeBetweenDiscoveryBroadcasts_ms);
    Q_INVOKABLE void stopOngoingDiscovery();

    // A copy of the list; from another thread the copy is made on ours.
    QList<ControllerInfoStruct> discoveredControllers() const;

    // The QML type "ControllerDiscoveryClient" 1.0 in the module of that name.
    static void registerQmlType();

    // Where requests go. Defaults to the broadcast and loopback addresses;
    // ZEF_DISCOVERY_TARGETS (comma-separated IPv4:port, loopback only), when
    // set at construction, replaces them; setDiscoveryTargets replaces either.
    static QList<Target> defaultDiscoveryTargets();
    static QList<Target> parseDiscoveryTargets(const QString& text, QStringList* rejected = nullptr);
    QList<Target> discoveryTargets() const { return m_targets; }
    void setDiscoveryTargets(const QList<Target>& targets) { m_targets = targets; }

    void setClock(Clock clock) { m_clock = std::move(clock); }

    int broadcastInterval_ms() const { return m_interval_ms; }
    qint64 staleLimit_ms() const { return m_staleLimit_ms; }
    bool isRunning() const;
    bool isBound() const;
    quint16 localPort() const;

signals:
    void sig_discoveredControllers(QList<ControllerInfoStruct> controllers);
    void sig_startOngoingDiscoveryFailed();

private:
    void slot_doDiscoveryBroadcastNow();
    void slot_invalidateStaleResults();
    void slot_handleSocketReadyRead();

    bool bindSocket();
    qint64 now_ms() const;
    static bool parseReply(const QByteArray& datagram, ControllerInfoStruct* info);
    bool merge(const ControllerInfoStruct& info);

    QUdpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    QHostAddress m_bindAddress;
    quint16 m_bindPort = 0;
    QList<Target> m_targets;
    int m_interval_ms = C_DefaultInterval_ms;
    qint64 m_staleLimit_ms = C_MinStaleLimit_ms;
    QList<ControllerInfoStruct> m_controllers;
    QElapsedTimer m_monotonic;
    Clock m_clock;
};
