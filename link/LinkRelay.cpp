#include "LinkRelay.h"

#include "FloatVector.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkSession>
QT_WARNING_POP

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Handed to the node's socket at a time: its buffer stays small while a
// large frame goes through.
constexpr qint64 C_SliceBytes = qint64(1) << 20;
// A drained buffer up to this size is kept for the next packet (a 4M-point
// frame is 64 MiB): steady frames then touch no fresh pages.
constexpr int C_KeepBytes = 128 << 20;
// The most the controller's socket buffers itself.
constexpr qint64 C_SocketBufferBytes = 64 << 10;
// Packets up to this size are joined to their length prefix.
constexpr int C_JoinBytes = 64 << 10;

// A receive buffer made ahead of the first large packet, and its mutex.
std::mutex s_preparedMutex;
QByteArray s_prepared;

// Huge pages for the whole huge pages of a block not touched yet, where the
// system gives them on advice: a large packet received into 4 KiB pages
// costs a fault for each.
void adviseHugePages(const char* at, qint64 bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t from = reinterpret_cast<uintptr_t>(at);
    const uintptr_t begin = (from + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (from + uintptr_t(bytes)) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#else
    (void)at;
    (void)bytes;
#endif
}

// The process at the other end of a local socket.
pid_t peerProcess(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.pid;
}

} // namespace

LinkRelay::LinkRelay(const QUrl& controller, const LinkPacketCheck& check, int stallWindow_ms,
                     QObject* parent)
    : QObject(parent), m_controllerUrl(controller), m_check(check), m_stallWindow_ms(stallWindow_ms),
      m_server(this), m_stallTimer(this)
{
    // A socket's first dial registers this type without a lock: two relays
    // dialling at once on their own threads could both register it, and Qt
    // warns. Registered here, on the creating thread, it is settled first.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qMetaTypeId<QSharedPointer<QNetworkSession>>();
    QT_WARNING_POP
    m_server.setMaxPendingConnections(1);
    connect(&m_server, &QLocalServer::newConnection, this, &LinkRelay::onNewConnection);
    m_clock.start();
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &LinkRelay::onStallCheck);
}

LinkRelay::~LinkRelay()
{
    closeLink(false);
    FloatVector::dropHandedOver(this);
}

bool LinkRelay::listen()
{
    if (m_server.isListening())
        return true;
    // A folder of this process's alone, so that no other user may even reach
    // the socket, under the first base whose socket path fits the system's
    // limit: a long runtime or temporary folder must not keep the link from
    // starting.
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        bases << runtime;
    bases << QDir::tempPath() << QStringLiteral("/tmp") << QStringLiteral("/var/tmp")
          << QStringLiteral("/dev/shm");
    QStringList tried;
    QStringList reasons;
    for (const QString& base : qAsConst(bases)) {
        const QString folder = QDir::cleanPath(base) + QStringLiteral("/zef-XXXXXX");
        if (tried.contains(folder))
            continue;
        tried << folder;
        const QString socket = folder + QStringLiteral("/r");
        if (size_t(QFile::encodeName(socket).size()) >= sizeof(sockaddr_un::sun_path)) {
            reasons << QStringLiteral("%1: longer than a local socket's %2 bytes")
                           .arg(socket)
                           .arg(sizeof(sockaddr_un::sun_path) - 1);
            continue;
        }
        QScopedPointer<QTemporaryDir> dir(new QTemporaryDir(folder));
        if (!dir->isValid()) {
            reasons << QStringLiteral("%1: %2").arg(folder, dir->errorString());
            continue;
        }
        if (m_server.listen(dir->filePath(QStringLiteral("r")))) {
            m_socketDir.swap(dir);
            m_listenError.clear();
            return true;
        }
        reasons << QStringLiteral("%1: %2").arg(dir->filePath(QStringLiteral("r")), m_server.errorString());
    }
    m_listenError = reasons.join(QLatin1Char('\n'));
    return false;
}

QUrl LinkRelay::localUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("local"));
    url.setPath(m_server.fullServerName());
    return url;
}

void LinkRelay::retarget(const QUrl& controller)
{
    m_controllerUrl = controller;
    closeLink(false);
}

bool LinkRelay::forwardPending() const
{
    if (!m_node || !m_controller)
        return false;
    // What the kernel holds of the node's bytes is not yet in the socket's
    // buffer while its read notification waits.
    int unread = 0;
    if (::ioctl(int(m_node->socketDescriptor()), FIONREAD, &unread) != 0)
        unread = 0;
    return unread > 0 || m_node->bytesAvailable() > 0 || m_controller->bytesToWrite() > 0;
}

void LinkRelay::onNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // One node, one connection, from this process: anything else is
        // turned away before it sees a byte of the controller's.
        if (m_node || peerProcess(socket->socketDescriptor()) != ::getpid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The node reads an earlier link's packets before it dials again:
        // what it left in the hand-over table no one takes any more.
        FloatVector::dropHandedOver(this);
        m_node = socket;
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &LinkRelay::onNodeData);
        connect(socket, &QLocalSocket::bytesWritten, this, &LinkRelay::onNodeWritten);
        connect(socket, &QLocalSocket::disconnected, this, [this] { closeLink(false); });

        m_controller = new QTcpSocket(this);
        connect(m_controller, &QTcpSocket::connected, this, &LinkRelay::onControllerConnected);
        connect(m_controller, &QTcpSocket::readyRead, this, &LinkRelay::onControllerData);
        // A refused dial or a dropped controller reaches the node as a lost link.
        connect(m_controller, &QTcpSocket::disconnected, this, [this] { closeLink(true); });
        connect(m_controller, &QAbstractSocket::errorOccurred, this, [this] { closeLink(true); });
        m_controller->connectToHost(m_controllerUrl.host(), quint16(m_controllerUrl.port()));
    }
}

void LinkRelay::onControllerConnected()
{
    m_controller->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The socket's own buffer takes only what arrives between two reads:
    // a large packet goes from the kernel straight into the packet's
    // buffer, not through buffers of the socket's made afresh as it comes.
    m_controller->setReadBufferSize(C_SocketBufferBytes);
    onNodeData();
}

void LinkRelay::onNodeData()
{
    // The node's packets go on unchanged once the controller answers.
    // Flushed at once: a command should not wait for another turn of the
    // event loop on its way.
    if (m_node && m_controller && m_controller->state() == QAbstractSocket::ConnectedState) {
        m_controller->write(m_node->readAll());
        m_controller->flush();
    }
}

void LinkRelay::onControllerData()
{
    while (m_controller) {
        if (m_headerFilled < 4) {
            if (m_headerFilled == 0) {
                m_windowStart_ms = m_clock.elapsed();
                m_windowBytes = 0;
            }
            const qint64 got = readController(m_header + m_headerFilled, 4 - m_headerFilled);
            if (got <= 0)
                break;
            m_headerFilled += int(got);
            if (m_headerFilled < 4)
                continue;
            const quint32 length = qFromBigEndian<quint32>(m_header);
            if (!LinkPacketCheck::lengthTrusted(length)) {
                LinkPacketCheck::Verdict verdict;
                verdict.action = LinkPacketCheck::Action::Close;
                verdict.member = QStringLiteral("untrusted length");
                verdict.reason = QStringLiteral("length %1 outside 2..%2")
                                     .arg(length)
                                     .arg(LinkPacketCheck::C_MaxPacketBytes);
                warnOnce(verdict, "closed the link after");
                closeLink(false);
                emit sig_linkClosed(verdict.reason);
                return;
            }
            // Kept for the large packets: a small one in between must not take
            // it along to the node.
            if (int(length) > C_JoinBytes && m_spare.capacity() < int(length)) {
                std::lock_guard<std::mutex> lock(s_preparedMutex);
                if (s_prepared.capacity() >= int(length))
                    m_spare = std::exchange(s_prepared, QByteArray());
            }
            if (int(length) > C_JoinBytes && m_spare.capacity() >= int(length)) {
                m_packet = std::move(m_spare);
                m_spare = QByteArray();
            }
            const bool fresh = m_packet.capacity() < int(length);
            m_packet.resize(int(length));
            if (fresh && int(length) > C_JoinBytes)
                adviseHugePages(m_packet.constData(), length);
            m_packetFilled = 0;
        }
        const qint64 got = readController(m_packet.data() + m_packetFilled, m_packet.size() - m_packetFilled);
        if (got <= 0)
            break;
        m_packetFilled += got;
        if (m_packetFilled < m_packet.size())
            break;
        m_headerFilled = 0;
        const LinkPacketCheck::Verdict verdict = m_check.check(m_packet.constData(), m_packet.size());
        switch (verdict.action) {
        case LinkPacketCheck::Action::Forward:
            if (verdict.largeVectors.isEmpty() || !m_node) {
                forwardPacket(std::move(m_packet));
                m_packet = QByteArray();
            } else {
                forwardPacket(handOverLargeVectors(verdict.largeVectors));
                // Received into again: the next frame touches no fresh pages.
                if (m_packet.size() <= C_KeepBytes)
                    m_spare = std::move(m_packet);
                m_packet = QByteArray();
            }
            break;
        case LinkPacketCheck::Action::Drop:
            warnOnce(verdict, "dropped");
            // Qt's calls have no time-out: a caller must not wait for ever.
            if (verdict.serialId >= 0 && !verdict.objectName.isEmpty()) {
                const QByteArray reply = LinkPacketCheck::emptyReply(verdict.objectName, verdict.serialId);
                qToBigEndian(quint32(reply.size()), m_header);
                forwardPacket(reply);
            }
            break;
        case LinkPacketCheck::Action::Close:
            warnOnce(verdict, "closed the link after");
            closeLink(false);
            emit sig_linkClosed(verdict.reason);
            return;
        }
    }
    // A packet under way must keep coming: the heartbeats reach the other
    // node's link, so nothing else would notice that this one stalled.
    if (m_controller && m_headerFilled > 0 && !m_stallTimer.isActive())
        m_stallTimer.start(m_stallWindow_ms);
}

void LinkRelay::onStallCheck()
{
    if (!m_controller || m_headerFilled == 0)
        return;
    const qint64 waited = m_clock.elapsed() - m_windowStart_ms;
    if (waited < m_stallWindow_ms) {
        m_stallTimer.start(int(m_stallWindow_ms - waited));
        return;
    }
    LinkPacketCheck::Verdict verdict;
    verdict.action = LinkPacketCheck::Action::Close;
    verdict.member = QStringLiteral("stalled");
    verdict.reason =
        QStringLiteral("fewer than %1 bytes in %2 ms of %3 received")
            .arg(C_ProgressBytes)
            .arg(m_stallWindow_ms)
            .arg(m_headerFilled < 4 ? QStringLiteral("a length prefix")
                                    : QStringLiteral("a packet of %1 bytes").arg(m_packet.size()));
    warnOnce(verdict, "closed the link after");
    closeLink(false);
    emit sig_linkClosed(verdict.reason);
}

QByteArray LinkRelay::handOverLargeVectors(const QVector<LinkPacketCheck::LargeVector>& vectors)
{
    // The floats go to the node's thread through the hand-over table; the
    // packet carries only their handles. The copy into a pooled block is
    // the one the node's own read would make.
    const int handOverBytes = 4 + 8;
    qint64 packetBytes = m_packet.size();
    for (const LinkPacketCheck::LargeVector& v : vectors)
        packetBytes -= 4 + qint64(v.count) * 4 - handOverBytes;
    QByteArray packet(int(packetBytes), Qt::Uninitialized);
    const char* from = m_packet.constData();
    char* to = packet.data();
    qint64 done = 0;
    for (const LinkPacketCheck::LargeVector& v : vectors) {
        std::memcpy(to, from + done, size_t(v.offset - done));
        to += v.offset - done;
        float* dst = nullptr;
        const FloatVector vector = FloatVector::pooled(v.count, dst);
        std::memcpy(dst, from + v.offset + 4, size_t(v.count) * sizeof(float));
        qToBigEndian(FloatVector::C_HandedOverCount, to);
        qToBigEndian(FloatVector::handOver(vector, this), to + 4);
        to += handOverBytes;
        done = v.offset + 4 + qint64(v.count) * 4;
    }
    std::memcpy(to, from + done, size_t(m_packet.size() - done));
    qToBigEndian(quint32(packet.size()), m_header);
    return packet;
}

void LinkRelay::prepareReceiveBuffer(int bytes)
{
    {
        std::lock_guard<std::mutex> lock(s_preparedMutex);
        if (bytes <= C_JoinBytes || s_prepared.capacity() >= bytes)
            return;
    }
    QByteArray buffer;
    buffer.reserve(bytes);
    adviseHugePages(buffer.constData(), bytes);
    // Reserved room stays through a resize to 0.
    buffer.resize(bytes);
    char* at = buffer.data();
    for (int i = 0; i < bytes; i += 4096)
        at[i] = 0;
    buffer.resize(0);
    std::lock_guard<std::mutex> lock(s_preparedMutex);
    if (s_prepared.capacity() < bytes)
        s_prepared = std::move(buffer);
}

qint64 LinkRelay::readController(char* data, qint64 size)
{
    qint64 got = 0;
    if (m_controller->bytesAvailable() > 0) {
        got = m_controller->read(data, size);
    } else {
        // Past the socket's buffer, straight from the kernel into the packet:
        // a frame is not copied once more on its way in. The socket still
        // sees the end of the stream and every error itself.
        const ssize_t received =
            ::recv(int(m_controller->socketDescriptor()), data, size_t(size), MSG_DONTWAIT);
        got = received > 0 ? qint64(received) : 0;
    }
    m_windowBytes += qMax<qint64>(got, 0);
    if (m_windowBytes >= C_ProgressBytes) {
        m_windowStart_ms = m_clock.elapsed();
        m_windowBytes = 0;
    }
    return got;
}

void LinkRelay::forwardPacket(QByteArray packet)
{
    if (!m_node)
        return;
    // A small packet goes out with its length in one piece.
    if (packet.size() <= C_JoinBytes)
        m_outgoing << QByteArray(m_header, 4) + packet;
    else
        m_outgoing << QByteArray(m_header, 4) << std::move(packet);
    onNodeWritten();
}

void LinkRelay::onNodeWritten()
{
    // Flushing reports written bytes at once: no second pass from inside.
    if (m_writing)
        return;
    m_writing = true;
    while (m_node && !m_outgoing.isEmpty() && m_node->bytesToWrite() < C_SliceBytes) {
        const QByteArray& front = m_outgoing.constFirst();
        const char* from = front.constData() + m_outgoingOffset;
        const qint64 left = front.size() - m_outgoingOffset;
        // While the socket's own buffer is empty, straight into the kernel
        // (order kept); what the kernel does not take goes through the
        // socket's buffer a slice at a time.
        qint64 slice = 0;
        if (m_node->bytesToWrite() == 0) {
            const ssize_t sent =
                ::send(int(m_node->socketDescriptor()), from, size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
            slice = sent > 0 ? qint64(sent) : 0;
        }
        if (slice == 0) {
            slice = qMin(C_SliceBytes, left);
            m_node->write(from, slice);
        }
        m_outgoingOffset += slice;
        if (m_outgoingOffset == front.size()) {
            if (front.size() > 4 && front.size() <= C_KeepBytes && front.size() > m_spare.capacity())
                m_spare = m_outgoing.takeFirst();
            else
                m_outgoing.removeFirst();
            m_outgoingOffset = 0;
        }
        m_node->flush();
    }
    m_writing = false;
}

void LinkRelay::closeLink(bool flush)
{
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->abort();
        m_controller->deleteLater();
    }
    if (m_node) {
        m_node->disconnect(this);
        // After a controller's loss the node still gets what was checked
        // before it; after an untrusted packet nothing more.
        if (flush && m_node->state() == QLocalSocket::ConnectedState) {
            for (int i = 0; i < m_outgoing.size(); ++i) {
                const qint64 from = i == 0 ? m_outgoingOffset : 0;
                m_node->write(m_outgoing.at(i).constData() + from, m_outgoing.at(i).size() - from);
            }
            // Deleted once the written bytes are out.
            connect(m_node, &QLocalSocket::disconnected, m_node, &QObject::deleteLater);
            m_node->disconnectFromServer();
        } else {
            m_node->abort();
            m_node->deleteLater();
        }
    }
    m_controller = nullptr;
    m_node = nullptr;
    m_outgoing.clear();
    m_outgoingOffset = 0;
    m_headerFilled = 0;
    m_packetFilled = 0;
    m_packet = QByteArray();
    m_stallTimer.stop();
}

void LinkRelay::warnOnce(const LinkPacketCheck::Verdict& verdict, const char* what)
{
    const QString kind = verdict.objectName + QLatin1Char('/') + verdict.member;
    if (m_warned.contains(kind))
        return;
    m_warned.insert(kind);
    const QString object =
        verdict.objectName.isEmpty() ? QString() : QStringLiteral(" of \"%1\"").arg(verdict.objectName);
    qWarning().noquote() << QStringLiteral(
                                "void LinkRelay::onControllerData() : WARNING %1 %2 packet%3 from %4: %5")
                                .arg(QLatin1String(what), verdict.member, object, m_controllerUrl.toString(),
                                     verdict.reason);
}
