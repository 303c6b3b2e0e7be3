#pragma once
// Large frames over the real link for the link and scene benches: a source
// of the instrument interface on a thread of its own (its host listens on
// loopback), and a relay between it and the client that holds each large
// packet of the source whole before it writes it on, so that the client's
// span starts at a known instant (the first byte written) and the source's
// serialising stays out of it. The relay also replays the last large packet
// to a plain socket, the baseline of the receive figure, and, when asked,
// answers repeated calls itself with the source's recorded large reply
// (setAnswerRepeatedCalls): a source faster than the client.

#include "BenchTiming.h"
#include "LinkRecords.h"
#include "MeasurementDelivery.h"
#include "SyntheticFrame.h"

#include <QCoreApplication>
#include <QRemoteObjectHost>
#include <QRemoteObjectNode>
#include <QRemoteObjectReplica>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zefbench {

// Serves frames: sends the frame it holds as a push when asked, and times
// its own emission (the serialising of the frame).
class BenchSource : public ZEFInterfaceSimpleSource {
public:
    using ZEFInterfaceSimpleSource::ZEFInterfaceSimpleSource;

    ITYPE_spData spData;
    ITYPE_MeasurementSettings settings;
    ITYPE_OfdrData ofdrData;
    std::atomic<double> lastEmit_ms{0.0};
    // Measure pushes the frame; otherwise frames are announced for pulls.
    std::atomic<bool> pushOnMeasure{false};
    int sequence = 0;

    void pushFrame(int port)
    {
        const Clock::time_point a = Clock::now();
        emit sig_ui_newInstrumentMeasurementData(port, spData, settings, ofdrData);
        lastEmit_ms = msBetween(a, Clock::now());
    }

    void slot_calibrate(int) override {}
    void slot_calibrateSPDc() override {}
    void slot_restoreFactorySPDc() override {}
    void slot_userAckTransmissionJumper() override {}
    void slot_shutdown() override {}
    void slot_measure(bool) override
    {
        if (pushOnMeasure)
            pushFrame(0);
    }
    // The controller's last measurement, pushed as Measure pushes a frame.
    void slot_getLastMeasurement() override
    {
        if (pushOnMeasure)
            pushFrame(0);
    }
    void slot_stopMeasuring() override {}
    ITYPE_MeasurementFrame requestLatestMeasurement() override
    {
        const Clock::time_point a = Clock::now();
        ITYPE_MeasurementFrame frame(0, sequence, true, spData, settings, ofdrData);
        lastEmit_ms = msBetween(a, Clock::now());
        return frame;
    }
    void slot_updateMeasurementOptions(float, float, float, QString) override {}
    void slot_setControllerName(QString) override {}
    void slot_setConfig(QString) override {}
    void slot_saveConfig(QString) override {}
    void slot_deleteConfig(QStringList) override {}
    void slot_setDefaultConfig(QString) override {}
    void slot_setAcquisitionSettings(int, int, float) override {}
    void slot_setPortandEventSettings(float, bool, float, float, float, float, float) override {}
};

// The source and its host on a thread of their own.
class SourceThread {
public:
    SourceThread()
    {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                m_source = new BenchSource;
                m_host = new QRemoteObjectHost(QUrl(QStringLiteral("tcp://127.0.0.1:0")));
                m_host->enableRemoting(m_source, QStringLiteral("ZEFInterface"));
                m_url = m_host->hostUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SourceThread()
    {
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                delete m_host;
                delete m_source;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SourceThread(SourceThread const&) = delete;
    SourceThread& operator=(SourceThread const&) = delete;

    QUrl url() const { return m_url; }
    BenchSource& source() { return *m_source; }
    // Sets the frame on the source's thread.
    void setFrame(ITYPE_spData const& sp, ITYPE_MeasurementSettings const& ms, ITYPE_OfdrData const& d)
    {
        QMetaObject::invokeMethod(
            &m_anchor,
            [&] {
                m_source->spData = sp;
                m_source->settings = ms;
                m_source->ofdrData = d;
            },
            Qt::BlockingQueuedConnection);
    }
    void setPushOnMeasure(bool push) { m_source->pushOnMeasure = push; }
    // Announces frame number sequence (pull delivery).
    void announce(int sequence)
    {
        BenchSource* source = m_source;
        QMetaObject::invokeMethod(
            &m_anchor,
            [source, sequence] {
                source->sequence = sequence;
                emit source->sig_ui_measurementFrameReady(sequence);
            },
            Qt::QueuedConnection);
    }
    void push(int port)
    {
        BenchSource* source = m_source;
        QMetaObject::invokeMethod(
            &m_anchor, [source, port] { source->pushFrame(port); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_anchor;
    BenchSource* m_source = nullptr;
    QRemoteObjectHost* m_host = nullptr;
    QUrl m_url;
};

// The source in a process of its own, forked before the caller starts any
// thread or Qt object, so that its allocations and serialising share
// nothing with the client's. Its heap keeps freed blocks (a stand-in's
// choice, not the program's), so that it serialises a large frame faster
// than the client processes one. Steered by lines over a pipe.
class SourceProcess {
public:
    using FrameMaker = zeftest::SyntheticFrame (*)(int n);

    explicit SourceProcess(FrameMaker makeFrame)
    {
        int command[2] = {-1, -1};
        int answer[2] = {-1, -1};
        if (::pipe(command) != 0 || ::pipe(answer) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(command[1]);
            ::close(answer[0]);
            runChild(command[0], answer[1], makeFrame);
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(answer[1]);
        m_command = command[1];
        m_answer = answer[0];
        m_port = quint16(readLine().toInt());
    }
    ~SourceProcess()
    {
        send("quit");
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        ::close(m_command);
        ::close(m_answer);
    }
    SourceProcess(SourceProcess const&) = delete;
    SourceProcess& operator=(SourceProcess const&) = delete;

    quint16 port() const { return m_port; }
    // Makes the frame of n points in the source; returns once it is set.
    void setFrame(int n)
    {
        send("frame " + QByteArray::number(n));
        readLine();
    }
    void setPushOnMeasure(bool push) { send(push ? "pushOnMeasure 1" : "pushOnMeasure 0"); }
    void announce(int sequence) { send("announce " + QByteArray::number(sequence)); }
    // Pushes the frame to the client for trace slot port.
    void push(int port) { send("push " + QByteArray::number(port)); }
    // The source announces a new frame every period_ms on its own (0 stops),
    // whatever the client is doing.
    void announceEvery(int period_ms) { send("announceEvery " + QByteArray::number(period_ms)); }
    // The source's time for its last frame: serialising it (push) or
    // making the reply (pull), in ms.
    double lastEmit_ms()
    {
        send("lastEmit");
        return readLine().toDouble();
    }

private:
    pid_t m_pid = -1;
    int m_command = -1;
    int m_answer = -1;
    quint16 m_port = 0;

    void send(QByteArray const& line)
    {
        const QByteArray l = line + '\n';
        if (::write(m_command, l.constData(), size_t(l.size())) != l.size())
            std::fprintf(stderr, "source: command lost\n");
    }
    QByteArray readLine()
    {
        QByteArray line;
        char c = 0;
        while (::read(m_answer, &c, 1) == 1 && c != '\n')
            line.append(c);
        return line;
    }

    static void runChild(int command, int answer, FrameMaker makeFrame)
    {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        int argc = 1;
        char name[] = "bench_source";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        BenchSource source;
        // A controller the client can tell: it keeps the sizes of its frames.
        ITYPE_SystemInfo info;
        info.setSerialNumber(QStringLiteral("BENCH-0001"));
        source.setSystemInfo(info);
        QRemoteObjectHost host(QUrl(QStringLiteral("tcp://127.0.0.1:0")));
        host.enableRemoting(&source, QStringLiteral("ZEFInterface"));
        const auto reply = [answer](QByteArray const& line) {
            const QByteArray l = line + '\n';
            if (::write(answer, l.constData(), size_t(l.size())) != l.size())
                std::fprintf(stderr, "source: answer lost\n");
        };
        reply(QByteArray::number(host.hostUrl().port()));
        QByteArray pending;
        QTimer announcer;
        QObject::connect(&announcer, &QTimer::timeout, [&source] {
            ++source.sequence;
            emit source.sig_ui_measurementFrameReady(source.sequence);
        });
        QSocketNotifier notifier(command, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char buffer[256];
            const ssize_t r = ::read(command, buffer, sizeof buffer);
            if (r <= 0) {
                app.quit();
                return;
            }
            pending.append(buffer, int(r));
            for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QList<QByteArray> words = pending.left(end).split(' ');
                pending.remove(0, end + 1);
                const QByteArray& verb = words.value(0);
                const int value = words.value(1).toInt();
                if (verb == "frame") {
                    const zeftest::SyntheticFrame f = makeFrame(value);
                    source.spData = f.spData;
                    source.settings = f.settings;
                    source.ofdrData = f.ofdrData;
                    source.setNominalDelay_ns(f.settings.acquisitionMode_ns());
                    reply("ok");
                } else if (verb == "pushOnMeasure") {
                    source.pushOnMeasure = value != 0;
                } else if (verb == "push") {
                    source.pushFrame(value);
                } else if (verb == "announce") {
                    source.sequence = value;
                    emit source.sig_ui_measurementFrameReady(value);
                } else if (verb == "announceEvery") {
                    if (value > 0)
                        announcer.start(value);
                    else
                        announcer.stop();
                } else if (verb == "lastEmit") {
                    reply(QByteArray::number(source.lastEmit_ms.load()));
                } else if (verb == "quit") {
                    app.quit();
                }
            }
        });
        app.exec();
    }
};

// Loopback relay on a thread of its own (blocking sockets, poll): the first
// connection it accepts is the client node's, relayed to the source; later
// ones are plain readers that get the held packet on replay().
class PacketRelay {
public:
    // Packets from this size on are held whole before they are written on.
    static constexpr qint64 C_LargePacket = 1 << 20;

    explicit PacketRelay(quint16 sourcePort) : m_sourcePort(sourcePort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::fprintf(stderr, "relay: cannot listen on loopback\n");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~PacketRelay()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : {m_listen, m_client, m_source, m_reader})
            if (fd >= 0)
                ::close(fd);
    }
    PacketRelay(PacketRelay const&) = delete;
    PacketRelay& operator=(PacketRelay const&) = delete;

    QUrl url() const { return QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(m_port)); }
    quint16 port() const { return m_port; }

    // Large packets relayed so far, and when the last one began to be
    // written on (the client's first byte) or replayed.
    int largePackets() const { return m_largePackets.load(); }
    Clock::time_point lastLargeStart() const
    {
        return Clock::time_point(Clock::duration(m_lastStart.load()));
    }
    // From the first byte of the last large packet read from the source
    // until it was whole, in ms.
    double lastSourceSpan_ms() const { return m_lastSourceSpan_ms.load(); }
    qint64 heldSize() const
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        return qint64(m_held.size());
    }
    // Writes the held packet to the plain reader (once it is connected).
    void replay() { ++m_replayRequests; }
    bool readerConnected() const { return m_readerReady.load(); }
    // Once the source has answered a call with a large reply, the relay
    // answers every later call of the same method itself with that reply's
    // bytes (its serial id the call's, its frame numbered as the source's
    // latest announcement) and the source never sees the call: a source as
    // fast as the client can take frames. The client's side is unchanged.
    void setAnswerRepeatedCalls(bool on) { m_answerRepeated = on; }
    // Calls the relay answered itself so far.
    int callsAnswered() const { return m_callsAnswered.load(); }
    // For the recorded reply: from the call passed to the source until the
    // reply's first byte, in ms (the source making and serialising it).
    double recordedAnswer_ms() const { return m_recordedAnswer_ms.load(); }

private:
    quint16 m_sourcePort = 0;
    quint16 m_port = 0;
    int m_listen = -1;
    int m_client = -1;
    int m_source = -1;
    int m_reader = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readerReady{false};
    std::atomic<int> m_replayRequests{0};
    int m_replaysDone = 0;
    std::atomic<int> m_largePackets{0};
    std::atomic<Clock::rep> m_lastStart{0};
    std::atomic<double> m_lastSourceSpan_ms{0.0};
    std::atomic<bool> m_answerRepeated{false};
    std::atomic<int> m_callsAnswered{0};
    std::atomic<double> m_recordedAnswer_ms{0.0};
    std::thread m_thread;
    mutable std::mutex m_heldMutex;
    std::vector<char> m_held;
    // The source's stream: the bytes of the packet being read.
    std::vector<char> m_pending;
    Clock::time_point m_pendingFirst;
    // The large packet being read, and how much of it has arrived.
    std::vector<char> m_large;
    size_t m_largeHave = 0;
    // The node's stream: the bytes of the packet being read.
    std::vector<char> m_clientPending;
    // The method of each call passed to the source, by serial id.
    std::map<qint32, qint32> m_calls;
    // The large reply recorded, the method it answers and where its serial id
    // and its frame's number sit; the source's latest announcement.
    std::vector<char> m_reply;
    qint32 m_replyMethod = -1;
    size_t m_replySerialAt = 0;
    size_t m_replySequenceAt = 0;
    qint32 m_latestAnnounced = -1;
    Clock::time_point m_lastCallPassed;
    const qint32 m_announceIndex =
        ZEFInterfaceReplica::staticMetaObject.indexOfSignal("sig_ui_measurementFrameReady(int)") -
        QRemoteObjectReplica::staticMetaObject.methodCount();

    static bool sendAll(int fd, char const* data, size_t size)
    {
        while (size > 0) {
            const ssize_t w = ::send(fd, data, size, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            size -= size_t(w);
        }
        return true;
    }

    void stampStart() { m_lastStart = Clock::now().time_since_epoch().count(); }

    // The big-endian stream form of Qt Remote Objects' packets (after the
    // length): a cursor that stops at the end.
    struct Reader {
        char const* p;
        size_t left;
        bool ok = true;
        quint32 u32()
        {
            if (left < 4) {
                ok = false;
                return 0;
            }
            quint32 be = 0;
            std::memcpy(&be, p, 4);
            p += 4;
            left -= 4;
            return ntohl(be);
        }
        quint16 u16()
        {
            if (left < 2) {
                ok = false;
                return 0;
            }
            const quint16 v = quint16((uchar(p[0]) << 8) | uchar(p[1]));
            p += 2;
            left -= 2;
            return v;
        }
        void skip(size_t n)
        {
            if (left < n) {
                ok = false;
                return;
            }
            p += n;
            left -= n;
        }
        // A QString or QByteArray: its byte length (all ones for null), its bytes.
        void skipBlock()
        {
            const quint32 n = u32();
            if (ok && n != 0xFFFFFFFFu)
                skip(n);
        }
    };

    static void putU32(char* at, quint32 value)
    {
        const quint32 be = htonl(value);
        std::memcpy(at, &be, 4);
    }

    // A node's call: type, object name, call kind, method index, arguments,
    // serial id, property index. Answered from the recorded reply when it
    // repeats the recorded method; otherwise passed to the source.
    void takeClientPacket(char const* packet, size_t whole)
    {
        Reader r{packet + 4, whole - 4};
        if (r.u16() == QtRemoteObjects::InvokePacket) {
            r.skipBlock();
            r.u32();
            const qint32 method = qint32(r.u32());
            if (r.ok && whole >= 4 + 2 + 8) {
                quint32 be = 0;
                std::memcpy(&be, packet + whole - 8, 4);
                const qint32 serial = qint32(ntohl(be));
                if (m_answerRepeated && !m_reply.empty() && method == m_replyMethod) {
                    putU32(m_reply.data() + m_replySerialAt, quint32(serial));
                    putU32(m_reply.data() + m_replySequenceAt, quint32(m_latestAnnounced));
                    stampStart();
                    ++m_largePackets;
                    ++m_callsAnswered;
                    sendAll(m_client, m_reply.data(), m_reply.size());
                    return;
                }
                m_calls[serial] = method;
                m_lastCallPassed = Clock::now();
            }
        }
        sendAll(m_source, packet, whole);
    }

    void takeClientBytes(char const* data, size_t size)
    {
        m_clientPending.insert(m_clientPending.end(), data, data + size);
        size_t at = 0;
        while (m_clientPending.size() - at >= 4) {
            quint32 be = 0;
            std::memcpy(&be, m_clientPending.data() + at, 4);
            const size_t whole = 4 + size_t(ntohl(be));
            if (m_clientPending.size() - at < whole)
                break;
            takeClientPacket(m_clientPending.data() + at, whole);
            at += whole;
        }
        m_clientPending.erase(m_clientPending.begin(), m_clientPending.begin() + long(at));
    }

    // The source's announcement of a new frame: its number.
    void noteAnnouncement(char const* packet, size_t whole)
    {
        Reader r{packet + 4, whole - 4};
        if (r.u16() != QtRemoteObjects::InvokePacket)
            return;
        r.skipBlock();
        r.u32();
        if (qint32(r.u32()) != m_announceIndex || r.u32() < 1 || r.u32() != QMetaType::Int)
            return;
        r.skip(1);
        const qint32 sequence = qint32(r.u32());
        if (r.ok)
            m_latestAnnounced = sequence;
    }

    // A large reply of the source to a call: kept with where its serial id
    // and the frame's number sit. The reply's value is a variant (type id,
    // null flag, type name) whose record streams each field as a variant of
    // its own: the port index, then the number.
    void recordReply(std::vector<char> const& packet)
    {
        Reader r{packet.data() + 4, packet.size() - 4};
        if (r.u16() != QtRemoteObjects::InvokeReplyPacket)
            return;
        r.skipBlock();
        const size_t serialAt = packet.size() - r.left;
        const qint32 serial = qint32(r.u32());
        r.u32();
        r.skip(1);
        r.skipBlock();
        const bool portInt = r.u32() == QMetaType::Int;
        r.skip(1 + 4);
        const bool sequenceInt = r.u32() == QMetaType::Int;
        r.skip(1);
        const size_t sequenceAt = packet.size() - r.left;
        r.u32();
        const auto call = m_calls.find(serial);
        if (!r.ok || !portInt || !sequenceInt || call == m_calls.end())
            return;
        m_recordedAnswer_ms = msBetween(m_lastCallPassed, m_pendingFirst);
        m_replyMethod = call->second;
        m_calls.erase(call);
        m_replySerialAt = serialAt;
        m_replySequenceAt = sequenceAt;
        m_reply = packet;
    }

    // Writes on every whole packet of the source's stream; a large one is
    // read into a block of its own (reused), held until whole and kept for
    // replays.
    void takeSourceBytes(char const* data, size_t size)
    {
        if (m_pending.empty() && size > 0)
            m_pendingFirst = Clock::now();
        m_pending.insert(m_pending.end(), data, data + size);
        size_t at = 0;
        while (m_pending.size() - at >= 4) {
            quint32 be = 0;
            std::memcpy(&be, m_pending.data() + at, 4);
            const size_t whole = 4 + size_t(ntohl(be));
            char const* p = m_pending.data() + at;
            if (qint64(whole) >= C_LargePacket) {
                const size_t have = std::min(whole, m_pending.size() - at);
                m_large.resize(whole);
                std::memcpy(m_large.data(), p, have);
                m_largeHave = have;
                at += have;
                if (m_largeHave == whole)
                    finishLarge();
                continue;
            }
            if (m_pending.size() - at < whole)
                break;
            noteAnnouncement(p, whole);
            sendAll(m_client, p, whole);
            at += whole;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(at));
        if (!m_pending.empty())
            m_pendingFirst = Clock::now();
    }

    void finishLarge()
    {
        m_lastSourceSpan_ms = msBetween(m_pendingFirst, Clock::now());
        {
            std::lock_guard<std::mutex> lock(m_heldMutex);
            m_held.swap(m_large);
        }
        if (m_answerRepeated && m_reply.empty())
            recordReply(m_held);
        stampStart();
        ++m_largePackets;
        sendAll(m_client, m_held.data(), m_held.size());
        m_large.clear();
        m_largeHave = 0;
    }

    void run()
    {
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            std::vector<pollfd> fds;
            fds.push_back({m_listen, POLLIN, 0});
            if (m_client >= 0)
                fds.push_back({m_client, POLLIN, 0});
            if (m_source >= 0)
                fds.push_back({m_source, POLLIN, 0});
            if (::poll(fds.data(), nfds_t(fds.size()), 1) < 0)
                break;
            if (m_reader >= 0 && m_replayRequests.load() > m_replaysDone) {
                ++m_replaysDone;
                std::lock_guard<std::mutex> lock(m_heldMutex);
                stampStart();
                sendAll(m_reader, m_held.data(), m_held.size());
            }
            for (pollfd const& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == m_listen) {
                    const int fd = ::accept(m_listen, nullptr, nullptr);
                    if (m_client < 0) {
                        m_client = fd;
                        m_source = ::socket(AF_INET, SOCK_STREAM, 0);
                        sockaddr_in a{};
                        a.sin_family = AF_INET;
                        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                        a.sin_port = htons(m_sourcePort);
                        if (::connect(m_source, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                            std::fprintf(stderr, "relay: cannot reach the source\n");
                    } else {
                        m_reader = fd;
                        m_readerReady = true;
                    }
                    continue;
                }
                if (p.fd == m_source && !m_large.empty()) {
                    const ssize_t r =
                        ::recv(p.fd, m_large.data() + m_largeHave, m_large.size() - m_largeHave, 0);
                    if (r <= 0) {
                        m_stop = true;
                        break;
                    }
                    m_largeHave += size_t(r);
                    if (m_largeHave == m_large.size())
                        finishLarge();
                    continue;
                }
                const ssize_t r = ::recv(p.fd, buffer.data(), buffer.size(), 0);
                if (r <= 0) {
                    m_stop = true;
                    break;
                }
                if (p.fd == m_client)
                    takeClientBytes(buffer.data(), size_t(r));
                else
                    takeSourceBytes(buffer.data(), size_t(r));
            }
        }
    }
};

// A replica of the source behind url, its frames handed to ui as the
// program hands them over; none after "<prefix>the source never came". The
// node is the program's own (LinkNode): its connectToNode shadows the base's,
// so every packet passes the program's relay and check.
template <class Node>
std::unique_ptr<ZEFInterfaceReplica> acquireDelivering(Node& node, QUrl const& url, QObject* ui,
                                                       char const* prefix, int timeout_ms)
{
    node.connectToNode(url);
    std::unique_ptr<ZEFInterfaceReplica> replica(node.template acquire<ZEFInterfaceReplica>());
    if (!replica->waitForSource(timeout_ms)) {
        std::fprintf(stderr, "%sthe source never came\n", prefix);
        return nullptr;
    }
    connectMeasurementDelivery(replica.get(), ui);
    return replica;
}

} // namespace zefbench
