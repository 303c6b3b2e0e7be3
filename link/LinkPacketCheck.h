#pragma once
// The check of every remote-object packet a controller sends, before Qt
// Remote Objects decodes it: Qt's own decoding trusts every count, every
// type and the number of arguments, so one malformed packet can crash the
// client. The check walks the packet's stream form without building any
// value; the records are walked from their meta-objects, so the same walker
// serves every type of both remote definitions.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVector>

class LinkPacketCheck {
public:
    enum class Action {
        Forward, // the packet decodes as its receiver expects
        Drop,    // a signal or reply that cannot be trusted: skip it, the link goes on
        Close,   // state that cannot be trusted: close the link as a network loss would
    };

    // A FloatVector value of at least FloatVector::C_PooledCount floats: where
    // its count lies in the packet (its floats follow) and the count.
    struct LargeVector {
        qint64 offset = 0;
        qint32 count = 0;
    };

    struct Verdict {
        Action action = Action::Forward;
        QString objectName; // the remote object the packet names, when it could be read
        QString member;     // packet kind and member: one log line per kind
        QString reason;
        qint32 serialId = -1; // of an invoke reply, when it could be read
        // Of a packet that decodes, in the order they lie; the relay hands
        // them over instead of streaming them again.
        QVector<LargeVector> largeVectors;
    };

    // The largest frame the instrument sends: 2^26 points, two channels of
    // interleaved re/im floats (16 bytes a point), plus 1 MiB for the records
    // and names around them.
    static constexpr qint64 C_MaxFramePoints = qint64(1) << 26;
    static constexpr qint64 C_PacketHeadroomBytes = qint64(1) << 20;
    static constexpr qint64 C_MaxPacketBytes = C_MaxFramePoints * 16 + C_PacketHeadroomBytes;

    // The replicas the node may hold, found by the remote type named in
    // their class info.
    explicit LinkPacketCheck(const QList<const QMetaObject*>& replicas);

    // The replicas of this client's two remote definitions.
    static LinkPacketCheck forLink();

    // A length prefix a packet may carry: room for its type, at most the cap.
    static bool lengthTrusted(quint32 length) { return length >= 2 && length <= C_MaxPacketBytes; }

    // An invoke reply without a value: what the node gets in place of a reply
    // that failed, so that the call it waits for still ends.
    static QByteArray emptyReply(const QString& objectName, qint32 serialId);

    // One packet as it follows its 4-byte length: the 16-bit type, then the
    // body. Reads only [data, data + size).
    Verdict check(const char* data, qint64 size) const;

private:
    QHash<QString, const QMetaObject*> m_replicas;
};
