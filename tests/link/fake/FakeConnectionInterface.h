#pragma once

#include "LinkRecords.h"

#include <QMap>
#include <QTimer>

// The connection interface as a test controller hosts it: records every
// remote method and keeps the client list from the registrations. Heartbeats
// run only when started.
class FakeConnectionInterface : public ConnectionInterfaceSimpleSource {
    Q_OBJECT

public:
    explicit FakeConnectionInterface(QObject* parent = nullptr);

    // Own heartbeat every interval; a liveness check of the clients every
    // checkInterval.
    void startHeartbeats(int interval_ms = 1000, int checkInterval_ms = 5000);
    void stopHeartbeats();

    void slot_addConnection(QString id, QString userName, QString ipAddress, bool fullFunctionality) override;
    void slot_removeConnection(QString connectionId) override;
    void slot_clientIsAlive(QString connectionId) override;

signals:
    void sig_commandReceived(const QString& method, const QVariantList& arguments);

private:
    void publishClients();

    QMap<QString, ITYPE_clientConnection> m_clients;
    QTimer m_heartbeat;
    QTimer m_clientCheck;
};
