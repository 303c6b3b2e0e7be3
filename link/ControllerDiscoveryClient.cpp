/*
 * Sends a request to each discovery target on every timer tick and keeps a list of the controllers
 * that answered lately. The constructor binds the socket and wires the timer, but nothing is sent
 * before startOngoingDiscovery. Replies come in on the socket that sent the requests;
 * slot_handleSocketReadyRead passes them through parseReply and merge into m_controllers, and
 * slot_invalidateStaleResults removes entries by their lastSeen_ms. Listeners receive the whole
 * list, once per batch of replies or per purge that changed it.
 */
#include "ControllerDiscoveryClient.h"

#include "AppConstants.h"
#include "ControllerText.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtQml/qqml.h>

#include <limits>

namespace {

const char* const C_TargetsEnvVar = "ZEF_DISCOVERY_TARGETS";
const char* const C_CtorSignature = "ControllerDiscoveryClient::ControllerDiscoveryClient(QObject*)";

QString decodeUpToNul(const QByteArray& bytes)
{
    // Cutting the bytes before decoding keeps padding or leftovers behind a NUL out of the text.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

// Qt parses "010.0.0.1", "0x7f.1" or "1.2.3" as IPv4 too; only the text
// that prints back unchanged is an address we connect to.
bool ControllerDiscoveryClient::isCanonicalIPv4(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString() == text;
}

ControllerDiscoveryClient::ControllerDiscoveryClient(QObject* parent)
    : ControllerDiscoveryClient(QHostAddress(QHostAddress::AnyIPv4), 0, parent)
{
}

ControllerDiscoveryClient::ControllerDiscoveryClient(const QHostAddress& bindAddress, quint16 bindPort,
                                                     QObject* parent)
    : QObject(parent), m_socket(new QUdpSocket(this)), m_timer(new QTimer(this)), m_bindAddress(bindAddress),
      m_bindPort(bindPort), m_targets(defaultDiscoveryTargets())
{
    ControllerInfoStruct::registerMetaTypes();
    // now_ms reads this timer when no clock is injected, so it has to run before the first reply
    // is stamped.
    m_monotonic.start();

    // A variable that is set replaces the defaults even when no entry is usable; there is no
    // return to broadcasting.
    if (qEnvironmentVariableIsSet(C_TargetsEnvVar)) {
        QStringList rejected;
        m_targets = parseDiscoveryTargets(qEnvironmentVariable(C_TargetsEnvVar), &rejected);
        for (const QString& entry : qAsConst(rejected))
            qWarning().noquote() << QStringLiteral("%1: WARNING ignoring discovery target \"%2\": only "
                                                   "127.0.0.0/8 with a port 1-65535 is accepted")
                                        .arg(QLatin1String(C_CtorSignature), entry);
        if (m_targets.isEmpty())
            qWarning().noquote() << QStringLiteral("%1: WARNING %2 holds no usable target; discovery sends "
                                                   "nothing")
                                        .arg(QLatin1String(C_CtorSignature), QLatin1String(C_TargetsEnvVar));
    }

    connect(m_socket, &QUdpSocket::readyRead, this, &ControllerDiscoveryClient::slot_handleSocketReadyRead);
    // A failed bind is not final: each send through slot_doDiscoveryBroadcastNow tries again.
    bindSocket();
    m_timer->setSingleShot(false);
    // Each tick sends before it purges.
    connect(m_timer, &QTimer::timeout, this, &ControllerDiscoveryClient::slot_doDiscoveryBroadcastNow);
    connect(m_timer, &QTimer::timeout, this, &ControllerDiscoveryClient::slot_invalidateStaleResults);
}

ControllerDiscoveryClient::~ControllerDiscoveryClient()
{
    m_timer->stop();
    m_socket->close();
}

void ControllerDiscoveryClient::registerQmlType()
{
    ControllerInfoStruct::registerMetaTypes();
    qmlRegisterType<ControllerDiscoveryClient>("ControllerDiscoveryClient", 1, 0,
                                               "ControllerDiscoveryClient");
}

QList<ControllerDiscoveryClient::Target> ControllerDiscoveryClient::defaultDiscoveryTargets()
{
    return {{QHostAddress(QHostAddress::Broadcast), C_DiscoveryPort},
            {QHostAddress(QHostAddress::LocalHost), C_DiscoveryPort}};
}

QList<ControllerDiscoveryClient::Target>
ControllerDiscoveryClient::parseDiscoveryTargets(const QString& text, QStringList* rejected)
{
    QList<Target> targets;
    const QStringList entries = text.split(QLatin1Char(','));
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // An entry without a colon gives -1 here, which the test for colon > 0 below turns away.
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const QString addressText = entry.left(colon);
        const QString portText = entry.mid(colon + 1);
        // toUInt alone would also take forms such as "+80". Five digits reach 99999 at most, so
        // the number cannot overflow and the range test below settles the rest.
        bool digitsOnly = !portText.isEmpty() && portText.size() <= 5;
        for (const QChar c : portText)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const uint port = digitsOnly ? portText.toUInt(&portOk) : 0;
        const QHostAddress address(addressText);
        if (colon > 0 && portOk && port >= 1 && port <= 65535 && isCanonicalIPv4(addressText) &&
            address.isLoopback()) {
            targets.append({address, quint16(port)});
        } else if (rejected) {
            rejected->append(entry);
        }
    }
    return targets;
}

bool ControllerDiscoveryClient::isRunning() const
{
    return m_timer->isActive();
}

bool ControllerDiscoveryClient::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

quint16 ControllerDiscoveryClient::localPort() const
{
    return m_socket->localPort();
}

qint64 ControllerDiscoveryClient::now_ms() const
{
    // Ages are differences between two of these readings, so changing the clock while entries are
    // held would compare values from two time bases.
    return m_clock ? m_clock() : m_monotonic.elapsed();
}

bool ControllerDiscoveryClient::bindSocket()
{
    if (m_socket->bind(m_bindAddress, m_bindPort))
        return true;
    qWarning("Failed to bind UDP socket for discovery");
    return false;
}

bool ControllerDiscoveryClient::startOngoingDiscovery(int timeBetweenDiscoveryBroadcasts_ms)
{
    if (timeBetweenDiscoveryBroadcasts_ms <= 0) {
        m_interval_ms = C_DefaultInterval_ms;
        m_staleLimit_ms = C_MinStaleLimit_ms;
    } else {
        m_interval_ms = timeBetweenDiscoveryBroadcasts_ms;
        // In 64 bits: three times a large int does not fit an int.
        m_staleLimit_ms = qMax<qint64>(3 * qint64(timeBetweenDiscoveryBroadcasts_ms), C_MinStaleLimit_ms);
    }

    // Sending at once spares the first request a full interval of waiting, and also retries a
    // failed bind before isBound is tested.
    slot_doDiscoveryBroadcastNow();
    if (isBound()) {
        m_timer->start(m_interval_ms);
        return true;
    }
    emit sig_startOngoingDiscoveryFailed();
    return false;
}

void ControllerDiscoveryClient::stopOngoingDiscovery()
{
    // The purge hangs on the same timer, so the list keeps its entries from now on. The socket
    // stays open and replies still arriving are merged.
    m_timer->stop();
}

QList<ControllerInfoStruct> ControllerDiscoveryClient::discoveredControllers() const
{
    // A blocking queued call to the own thread would wait for itself forever. From another thread
    // it needs the owner's event loop running, or the caller stays blocked.
    if (QThread::currentThread() == thread())
        return m_controllers;
    QList<ControllerInfoStruct> copy;
    QMetaObject::invokeMethod(
        const_cast<ControllerDiscoveryClient*>(this), [this] { return m_controllers; },
        Qt::BlockingQueuedConnection, &copy);
    return copy;
}

void ControllerDiscoveryClient::slot_doDiscoveryBroadcastNow()
{
    if (!isBound())
        bindSocket();
    if (!isBound())
        return;
    const QByteArray request = C_DISCOVERY_REQUEST.toUtf8();
    for (const Target& target : qAsConst(m_targets))
        m_socket->writeDatagram(request, target.address, target.port);
}

void ControllerDiscoveryClient::slot_invalidateStaleResults()
{
    const qint64 now = now_ms();
    bool removed = false;
    // The index advances only past an entry that stays, since removeAt moves the next one into its
    // place. With a limit of 5000 an age of 5000 stays and 5001 goes.
    for (int i = 0; i < m_controllers.size();) {
        // An injected clock may run backwards; a negative age only keeps the entry.
        if (now - m_controllers.at(i).lastSeen_ms > m_staleLimit_ms) {
            m_controllers.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed)
        emit sig_discoveredControllers(m_controllers);
}

bool ControllerDiscoveryClient::parseReply(const QByteArray& datagram, ControllerInfoStruct* info)
{
    const QByteArray prefix = C_RESPONSE_PREFIX.toUtf8();
    if (!datagram.startsWith(prefix))
        return false;
    const QList<QByteArray> parts = datagram.mid(prefix.size()).split(':');
    if (parts.size() != 5)
        return false;
    // Shown as sent, these must not reorder the address beside them.
    info->name = ControllerText::withoutBidiControls(decodeUpToNul(parts.at(0)));
    info->ip = decodeUpToNul(parts.at(1));
    info->version = ControllerText::withoutBidiControls(decodeUpToNul(parts.at(2)));
    info->serialNumber = ControllerText::withoutBidiControls(decodeUpToNul(parts.at(3)));
    // Anything but the exact text "true" counts as false.
    info->anyControllingUI = decodeUpToNul(parts.at(4)) == QLatin1String("true");
    return isCanonicalIPv4(info->ip);
}

// Keeps one entry per address and per non-empty serial number. Given .5/SN1 and .6/SN2, a reply
// from .6 with SN1 matches both: it takes the first one's place and the second is removed. Empty
// serial numbers never match, or all controllers without one would collapse into a single entry.
bool ControllerDiscoveryClient::merge(const ControllerInfoStruct& info)
{
    int first = -1;
    for (int i = 0; i < m_controllers.size();) {
        const ControllerInfoStruct& entry = m_controllers.at(i);
        const bool matches =
            entry.ip == info.ip || (!entry.serialNumber.isEmpty() && entry.serialNumber == info.serialNumber);
        if (!matches) {
            ++i;
        } else if (first < 0) {
            m_controllers[i] = info;
            first = i++;
        } else {
            m_controllers.removeAt(i);
        }
    }
    // A known controller counts as a change too, because its time of last discovery is new.
    if (first >= 0)
        return true;
    // New controllers are appended. Full: a controller that answers now is
    // likelier to be there than the one heard from longest ago, which may be
    // gone or a flood's leftover.
    if (m_controllers.size() >= C_MaxDiscoveredControllers) {
        int oldest = 0;
        // With equal times the entry nearer the front is the one removed.
        for (int i = 1; i < m_controllers.size(); ++i)
            if (m_controllers.at(i).lastSeen_ms < m_controllers.at(oldest).lastSeen_ms)
                oldest = i;
        m_controllers.removeAt(oldest);
    }
    m_controllers.append(info);
    return true;
}

void ControllerDiscoveryClient::slot_handleSocketReadyRead()
{
    bool changed = false;
    // Reads until nothing is pending, since one readyRead may stand for several datagrams. A
    // refused reply has been taken off the socket by then, so it cannot hold up the next.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(m_socket->pendingDatagramSize());
        ControllerInfoStruct info;
        if (!parseReply(datagram.data(), &info))
            continue;
        // This wall-clock text plays no part in ageing; lastSeen_ms does that, so setting the
        // system time does not expire entries.
        info.timestampOfLastDiscovery =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        info.lastSeen_ms = now_ms();
        // merge stands first on purpose: after the first change, the other order would skip it and
        // lose the remaining replies.
        changed = merge(info) || changed;
    }
    if (changed)
        emit sig_discoveredControllers(m_controllers);
}
