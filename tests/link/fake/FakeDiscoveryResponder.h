#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// Answers controller discovery requests on a loopback address, as a
// controller would, with that address in its reply.
class FakeDiscoveryResponder : public QObject {
    Q_OBJECT

public:
    explicit FakeDiscoveryResponder(QObject* parent = nullptr);

    void setIdentity(const QString& name, const QString& version, const QString& serialNumber);
    void setControlled(bool controlled) { m_controlled = controlled; }

    // Refuses any address outside 127.0.0.0/8.
    bool start(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_socket.localPort(); }
    int answered() const { return m_answered; }

    QByteArray reply() const;

private:
    void onReadyRead();

    QUdpSocket m_socket;
    QHostAddress m_address;
    QString m_name = QStringLiteral("FakeController");
    QString m_version = QStringLiteral("0.0.1");
    QString m_serialNumber = QStringLiteral("FAKE-0001");
    bool m_controlled = false;
    int m_answered = 0;
};
