/*
 * Answers UDP discovery requests on a loopback address. start() binds the socket and keeps the
 * address for the reply, and each datagram that holds exactly the request text then gets one
 * answer. The reply is built anew each time, so a changed identity or controlled flag shows in the
 * next answer.
 */
#include "FakeDiscoveryResponder.h"

#include <QNetworkDatagram>

namespace {
// The discovery protocol's own texts, spelled out here so the fake checks the
// client rather than sharing its constants.
const QByteArray C_Request = QByteArrayLiteral("FIND_ZEF_CONTROLLER");
const QByteArray C_ReplyPrefix = QByteArrayLiteral("ZEF_CONTROLLER:");
} // namespace

FakeDiscoveryResponder::FakeDiscoveryResponder(QObject* parent) : QObject(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeDiscoveryResponder::onReadyRead);
}

void FakeDiscoveryResponder::setIdentity(const QString& name, const QString& version,
                                         const QString& serialNumber)
{
    m_name = name;
    m_version = version;
    m_serialNumber = serialNumber;
}

bool FakeDiscoveryResponder::start(const QHostAddress& address, quint16 port)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback()) {
        qWarning().noquote() << "FakeDiscoveryResponder: refusing non-loopback address" << address.toString();
        return false;
    }
    m_address = address;
    return m_socket.bind(address, port);
}

QByteArray FakeDiscoveryResponder::reply() const
{
    const QStringList fields = {m_name, m_address.toString(), m_version, m_serialNumber,
                                m_controlled ? QStringLiteral("true") : QStringLiteral("false")};
    return C_ReplyPrefix + fields.join(QLatin1Char(':')).toUtf8();
}

void FakeDiscoveryResponder::onReadyRead()
{
    // Reads until the socket is empty, since one readyRead may stand for several datagrams.
    // Skipped ones do not count as answered.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket.receiveDatagram();
        if (request.data() != C_Request)
            continue;
        // Answer only on loopback, whatever reached the socket.
        if (!request.senderAddress().isLoopback())
            continue;
        m_socket.writeDatagram(reply(), request.senderAddress(), quint16(request.senderPort()));
        ++m_answered;
    }
}
