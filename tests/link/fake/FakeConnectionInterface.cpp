/*
 * Plays the controller's side of client registration. Each remote call is first reported through
 * sig_commandReceived and then applied to a map of clients by id. Adding or removing a client
 * publishes the whole list again as a property. Two timers, idle until startHeartbeats(), write
 * the current time into the heartbeat properties.
 */
#include "FakeConnectionInterface.h"

#include <QDateTime>

FakeConnectionInterface::FakeConnectionInterface(QObject* parent) : ConnectionInterfaceSimpleSource(parent)
{
    connect(&m_heartbeat, &QTimer::timeout, this,
            [this] { setHeartbeatTime(QDateTime::currentMSecsSinceEpoch()); });
    connect(&m_clientCheck, &QTimer::timeout, this,
            [this] { setClientCheckHeartbeatTime(QDateTime::currentMSecsSinceEpoch()); });
}

void FakeConnectionInterface::startHeartbeats(int interval_ms, int checkInterval_ms)
{
    m_heartbeat.start(interval_ms);
    m_clientCheck.start(checkInterval_ms);
}

void FakeConnectionInterface::stopHeartbeats()
{
    m_heartbeat.stop();
    m_clientCheck.stop();
}

void FakeConnectionInterface::slot_addConnection(QString id, QString userName, QString ipAddress,
                                                 bool fullFunctionality)
{
    emit sig_commandReceived(QStringLiteral("slot_addConnection"),
                             {id, userName, ipAddress, fullFunctionality});
    // An id that registers again replaces its former entry, so a reconnecting client is listed
    // once.
    m_clients.insert(id, ITYPE_clientConnection(userName, ipAddress, fullFunctionality,
                                                QDateTime::currentMSecsSinceEpoch()));
    publishClients();
}

void FakeConnectionInterface::slot_removeConnection(QString connectionId)
{
    emit sig_commandReceived(QStringLiteral("slot_removeConnection"), {connectionId});
    if (m_clients.remove(connectionId) > 0)
        publishClients();
}

// Only the map gets the new time; clients see it with the next published list. An unknown id is
// recorded but adds no entry.
void FakeConnectionInterface::slot_clientIsAlive(QString connectionId)
{
    emit sig_commandReceived(QStringLiteral("slot_clientIsAlive"), {connectionId});
    auto it = m_clients.find(connectionId);
    if (it != m_clients.end())
        it->setHeartBeatTime(QDateTime::currentMSecsSinceEpoch());
}

void FakeConnectionInterface::publishClients()
{
    setClientConnections(m_clients.values().toVector());
}
