/*
 * Walks one packet's bytes with a cursor and decides whether it is forwarded, dropped or closes
 * the link. check() reads the packet type and object name, finds the replica's meta-object by that
 * name and hands over to the walker for that packet kind; the walkers compare each value with the
 * type the meta-object declares, through walkVariant() and walkValue(), which call each other for
 * nested values. They all share one Cursor, whose first failure makes every later read return zero
 * or nothing, so a walker may read several fields before it tests ok(). A packet passes only if
 * the walk ends exactly at its last byte.
 */
#include "LinkPacketCheck.h"

#include "FloatVector.h"
#include "LinkRecords.h"

#include <QDataStream>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QRemoteObjectReplica>
#include <QtRemoteObjects>

#include <cstring>

namespace {

using Verdict = LinkPacketCheck::Verdict;
using Action = LinkPacketCheck::Action;

// Records nest a few levels deep; a deeper value is not one of ours.
constexpr int C_MaxDepth = 8;
// No bytes follow this length, so it has to be recognised before the length is used as a size or
// tested for being even.
constexpr quint32 C_NullLength = 0xFFFFFFFFu;
// Qt's method calls carry at most ten arguments.
constexpr int C_MaxArguments = 10;

// A cursor over the big-endian stream form Qt Remote Objects writes; the
// first failure sticks, with its reason.
struct Cursor {
    // Start of the packet, never moved: the offsets of large vectors are measured from it.
    const uchar* base = nullptr;
    const uchar* p = nullptr;
    qint64 left = 0;
    QString failure;
    // Where walkValue() notes large FloatVectors; null when the caller does not want them.
    QVector<LinkPacketCheck::LargeVector>* largeVectors = nullptr;

    bool ok() const { return failure.isEmpty(); }
    bool fail(const QString& why)
    {
        // Reads after a failure return zero, and the checks on those zeros could fail for a
        // misleading reason, so the first reason is kept.
        if (failure.isEmpty())
            failure = why;
        return false;
    }
    bool need(qint64 n)
    {
        if (!ok())
            return false;
        // Lengths come in as 64-bit values, so an unsigned 32-bit length stays positive here and
        // is compared with left without wrapping.
        if (n < 0 || n > left)
            return fail(QStringLiteral("%1 bytes needed, %2 left").arg(n).arg(left));
        return true;
    }
    bool skip(qint64 n)
    {
        if (!need(n))
            return false;
        p += n;
        left -= n;
        return true;
    }
    // Reads up to eight bytes, the most significant first: 00 00 01 02 gives 258. It returns 0 on
    // failure, which is also a valid value, so a caller that acts on the result has to ask ok().
    quint64 uint(int bytes)
    {
        if (!need(bytes))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        p += bytes;
        left -= bytes;
        return v;
    }
    quint32 u32() { return quint32(uint(4)); }
    qint32 i32() { return qint32(quint32(uint(4))); }

    // QString: byte length (all ones for null), UTF-16 code units.
    QString string(bool keep = false)
    {
        const quint32 length = u32();
        if (!ok() || length == C_NullLength)
            return QString();
        // A UTF-16 code unit takes two bytes, so a length such as 5 cannot be a string.
        if (length % 2 != 0) {
            fail(QStringLiteral("string of odd byte length %1").arg(length));
            return QString();
        }
        if (!need(length))
            return QString();
        QString text;
        // The characters are built only on request, as most strings are just stepped over; without
        // keep the result is empty even for a string that has text. The length has already been
        // checked against the packet, so resize() cannot be driven beyond what was received.
        if (keep) {
            text.resize(int(length / 2));
            for (quint32 i = 0; i < length / 2; ++i)
                text[int(i)] = QChar(ushort((p[2 * i] << 8) | p[2 * i + 1]));
        }
        skip(length);
        return text;
    }

    // QByteArray and the type names inside variants: byte length, bytes.
    QByteArray bytes()
    {
        const quint32 length = u32();
        if (!ok() || length == C_NullLength)
            return QByteArray();
        if (!need(length))
            return QByteArray();
        QByteArray data(reinterpret_cast<const char*>(p), int(length));
        skip(length);
        return data;
    }

    // A count of elements, each at least minBytes long, against the bytes left.
    quint32 count(qint64 minBytes, const char* what)
    {
        // The count is tested before anyone loops over it. With minBytes 9, a count of 1000 needs
        // at least 9000 bytes and fails at once when 500 are left. The product is formed in 64
        // bits, since a 32-bit one could wrap to a small number. On failure the result is 0, so
        // the caller's loop does not run.
        const quint32 n = u32();
        if (ok() && qint64(n) * minBytes > left)
            fail(QStringLiteral("%1 count %2 exceeds the %3 bytes left")
                     .arg(QLatin1String(what))
                     .arg(n)
                     .arg(left));
        return ok() ? n : 0;
    }
};

QString typeName(int type)
{
    const char* name = QMetaType::typeName(type);
    return name ? QString::fromLatin1(name) : QStringLiteral("type %1").arg(type);
}

// Element type of a container registered by its template name.
int containerElementType(int type)
{
    const QByteArray name = QMetaType::typeName(type);
    // For "QVector<int>" the prefix has 8 characters and the name 12, so mid(8, 3) yields "int".
    // An element name that is not registered gives UnknownType, the same result as for a type that
    // is no container.
    for (const char* prefix : {"QVector<", "QList<"}) {
        const int len = int(std::strlen(prefix));
        if (name.startsWith(prefix) && name.endsWith('>'))
            return QMetaType::type(name.mid(len, name.size() - len - 1).trimmed().constData());
    }
    return QMetaType::UnknownType;
}

// Declared ahead because walkVariant() calls it and it calls walkVariant() for map values and
// record fields.
bool walkValue(Cursor& c, int type, int depth);

// Whether Qt can read a user type from a stream at all: a type without
// stream operators fails Qt's own decoding. Found once per type.
bool streamable(int type)
{
    // Guards the table, which is shared by every check in the process, whatever thread it runs on.
    static QMutex mutex;
    static QHash<int, bool> known;
    const QMutexLocker lock(&mutex);
    const auto found = known.constFind(type);
    if (found != known.constEnd())
        return found.value();
    // The test saves a default-constructed value into a throwaway buffer: save() returns false for
    // a type that has no stream operators registered.
    void* value = QMetaType::create(type);
    QByteArray sink;
    QDataStream out(&sink, QIODevice::WriteOnly);
    const bool result = value && QMetaType::save(out, type, value);
    QMetaType::destroy(type, value);
    known.insert(type, result);
    return result;
}

// A variant: type id, null flag, for user types the type's name; then the
// value, whose type must be the expected one or, when expected is -1, one of
// the allowed.
bool walkVariant(Cursor& c, int expected, int depth, const QList<int>& allowed = {})
{
    if (depth > C_MaxDepth)
        return c.fail(QStringLiteral("values nest too deep"));
    const quint32 id = c.u32();
    c.uint(1); // null flag: Qt reads the value whatever it says
    if (!c.ok())
        return false;
    int type = int(id);
    // User types get their ids at run time and may differ between processes, so the stream carries
    // exactly the id User and then the name. The branch below therefore refuses any higher id,
    // along with the id of an invalid variant.
    if (id == QMetaType::User) {
        QByteArray name = c.bytes();
        if (!c.ok())
            return false;
        // Written with its terminator; Qt looks it up up to the first zero.
        if (name.isEmpty() || name.endsWith('\0') == false || name.indexOf('\0') != name.size() - 1)
            return c.fail(QStringLiteral("malformed type name"));
        // The terminator is dropped after the check above has made sure it is the only zero, so
        // the name looked up is the whole name received.
        name.chop(1);
        type = QMetaType::type(name.constData());
        if (type == QMetaType::UnknownType || !streamable(type))
            return c.fail(QStringLiteral("unknown type %1").arg(QString::fromLatin1(name)));
    } else if (id == QMetaType::UnknownType || id >= QMetaType::User) {
        return c.fail(QStringLiteral("variant of type id %1").arg(id));
    }
    // Qt would convert or misread a value of another type later on, so the type has to match
    // exactly: an Int where a Double is declared fails.
    if (expected >= 0 && type != expected)
        return c.fail(QStringLiteral("%1 where %2 is expected").arg(typeName(type), typeName(expected)));
    if (expected < 0 && !allowed.contains(type))
        return c.fail(QStringLiteral("%1 is not allowed here").arg(typeName(type)));
    // Each variant adds one level here, and so does each container element in walkValue(). Record
    // fields and map values are passed on with the depth unchanged, because their own variant does
    // the counting.
    return walkValue(c, type, depth + 1);
}

bool walkDateTime(Cursor& c)
{
    // The result needs no test: after a failed skip the next read returns 0 and ok() is false.
    c.skip(8 + 4); // Julian day, milliseconds of the day
    const quint64 spec = c.uint(1);
    if (!c.ok())
        return false;
    switch (spec) {
    case Qt::LocalTime:
    case Qt::UTC:
        return true;
    case Qt::OffsetFromUTC:
        return c.skip(4);
    case Qt::TimeZone:
        // A time zone is normally just its id. This particular id announces a custom zone, whose
        // id, offset, name, abbreviation, country and comment follow, so the text has to be kept
        // for the comparison.
        if (c.string(true) == QLatin1String("OffsetFromUtc")) {
            c.string();
            c.skip(4);
            c.string();
            c.string();
            c.skip(4);
            c.string();
        }
        return c.ok();
    default:
        return c.fail(QStringLiteral("date-time of time spec %1").arg(spec));
    }
}

// Values inside the controller's maps are plain.
const QList<int>& mapValueTypes()
{
    static const QList<int> types{QMetaType::Bool,   QMetaType::Int,     QMetaType::LongLong,
                                  QMetaType::Double, QMetaType::QString, QMetaType::QDateTime};
    return types;
}

// A lower bound on the streamed size of a type, used to test container counts. It may be too
// small, which only makes the count test weaker, but a value above the real size would refuse good
// packets.
qint64 minimumBytes(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return 1;
    case QMetaType::Short:
    case QMetaType::UShort:
        return 2;
    case QMetaType::Int:
    case QMetaType::UInt:
        return 4;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: // written as a double by the link's streams
        return 8;
    default:
        break;
    }
    // Each field is a variant with at least a 4-byte type id and a 1-byte null flag: a record of 6
    // fields takes 30 bytes or more.
    if (QMetaType::typeFlags(type).testFlag(QMetaType::IsGadget)) {
        const QMetaObject* meta = QMetaType::metaObjectForType(type);
        return meta ? qMax(1, meta->propertyCount()) * 5 : 1;
    }
    // Strings, byte arrays, lists and FloatVector all start with a 4-byte length or count.
    return 4;
}

bool walkValue(Cursor& c, int type, int depth)
{
    if (depth > C_MaxDepth)
        return c.fail(QStringLiteral("values nest too deep"));
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return c.skip(minimumBytes(type));
    case QMetaType::QString:
        c.string();
        return c.ok();
    case QMetaType::QByteArray:
        c.bytes();
        return c.ok();
    case QMetaType::QStringList: {
        const quint32 n = c.count(4, "string list");
        for (quint32 i = 0; i < n && c.ok(); ++i)
            c.string();
        return c.ok();
    }
    case QMetaType::QDateTime:
        return walkDateTime(c);
    case QMetaType::QVariantMap: {
        // The smallest entry is a key's 4-byte length and a variant's 5-byte header.
        const quint32 n = c.count(4 + 5, "map");
        for (quint32 i = 0; i < n && c.ok(); ++i) {
            c.string();
            // The result can be ignored, since the loop condition sees a failure through ok().
            walkVariant(c, -1, depth, mapValueTypes());
        }
        return c.ok();
    }
    default:
        break;
    }
    // The id is assigned at run time, so it cannot be a case label in the switch above.
    if (type == qMetaTypeId<FloatVector>()) {
        const qint32 n = c.i32();
        // A negative count is refused, and with it C_HandedOverCount: that form is for vectors
        // passed within this process and must not be accepted from a controller.
        if (c.ok() && (n < 0 || n > FloatVector::C_MaxCount || qint64(n) * 4 > c.left))
            return c.fail(QStringLiteral("FloatVector count %1 with %2 bytes left").arg(n).arg(c.left));
        // The cursor already stands behind the 4-byte count, so 4 is taken off to get the count's
        // own place: with the cursor 44 bytes into the packet, the offset is 40. The test above
        // has shown that the floats lie inside the packet.
        if (c.ok() && n >= FloatVector::C_PooledCount && c.largeVectors)
            c.largeVectors->append({c.p - 4 - c.base, n});
        return c.skip(qint64(n) * 4);
    }
    if (QMetaType::typeFlags(type).testFlag(QMetaType::IsGadget)) {
        // A record travels as its fields, each a variant, in declaration order.
        const QMetaObject* meta = QMetaType::metaObjectForType(type);
        if (!meta)
            return c.fail(QStringLiteral("record %1 without meta-object").arg(typeName(type)));
        for (int i = 0; i < meta->propertyCount() && c.ok(); ++i)
            walkVariant(c, meta->property(i).userType(), depth);
        // Each enclosing record puts its name in front as the recursion returns, so the reason
        // reads from the outermost record to the innermost.
        if (!c.ok())
            c.failure.prepend(typeName(type) + QStringLiteral(": "));
        return c.ok();
    }
    // Container elements follow one another without variant headers, so walkValue() is called
    // directly with the element type.
    const int element = containerElementType(type);
    if (element != QMetaType::UnknownType) {
        const quint32 n = c.count(minimumBytes(element), "container");
        for (quint32 i = 0; i < n && c.ok(); ++i)
            walkValue(c, element, depth + 1);
        return c.ok();
    }
    // Without a known form the value's length is unknown too, and the cursor could not find the
    // next value.
    return c.fail(QStringLiteral("no stream form known for %1").arg(typeName(type)));
}

QString packetName(quint16 type)
{
    switch (type) {
    case QtRemoteObjects::Handshake:
        return QStringLiteral("handshake");
    case QtRemoteObjects::InitPacket:
        return QStringLiteral("init");
    case QtRemoteObjects::InitDynamicPacket:
        return QStringLiteral("dynamic init");
    case QtRemoteObjects::AddObject:
        return QStringLiteral("add-object");
    case QtRemoteObjects::RemoveObject:
        return QStringLiteral("remove-object");
    case QtRemoteObjects::InvokePacket:
        return QStringLiteral("invoke");
    case QtRemoteObjects::InvokeReplyPacket:
        return QStringLiteral("invoke reply");
    case QtRemoteObjects::PropertyChangePacket:
        return QStringLiteral("property change");
    case QtRemoteObjects::ObjectList:
        return QStringLiteral("object list");
    case QtRemoteObjects::Ping:
        return QStringLiteral("ping");
    case QtRemoteObjects::Pong:
        return QStringLiteral("pong");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// The properties a replica declares itself.
int ownProperties(const QMetaObject& replica)
{
    return replica.propertyCount() - replica.propertyOffset();
}

// The index of a replica's first own method.
int replicaMethodOffset()
{
    return QRemoteObjectReplica::staticMetaObject.methodCount();
}

// Each object's name, type name and signature.
void walkObjectList(Cursor& c)
{
    // The smallest entry is three 4-byte lengths: two strings and a byte array, each of them empty
    // or null.
    const quint32 n = c.count(12, "object list");
    for (quint32 i = 0; i < n && c.ok(); ++i) {
        c.string();
        c.string();
        c.bytes();
    }
}

// The value of every property, in declaration order.
void walkInit(Cursor& c, const QMetaObject& replica)
{
    const int properties = ownProperties(replica);
    const quint32 n = c.u32();
    // The count must match exactly, since values are matched to properties by position alone.
    if (c.ok() && n != quint32(properties)) {
        c.fail(QStringLiteral("%1 property values for %2 properties").arg(n).arg(properties));
        return;
    }
    for (int i = 0; i < properties && c.ok(); ++i) {
        const QMetaProperty property = replica.property(replica.propertyOffset() + i);
        if (!walkVariant(c, property.userType(), 0))
            c.failure.prepend(QString::fromLatin1(property.name()) + QStringLiteral(": "));
    }
}

void walkPropertyChange(Cursor& c, const QMetaObject& replica, Verdict& verdict)
{
    // The index counts from the replica's first own property, so the offset is added below. Read
    // as signed, a value of all ones becomes -1 and is refused.
    const qint32 index = c.i32();
    if (c.ok() && (index < 0 || index >= ownProperties(replica))) {
        c.fail(QStringLiteral("no property %1").arg(index));
        return;
    }
    const QMetaProperty property = replica.property(replica.propertyOffset() + index);
    verdict.member += QLatin1Char(' ') + QString::fromLatin1(property.name());
    walkVariant(c, property.userType(), 0);
}

// A signal of the replica with its arguments.
void walkInvoke(Cursor& c, const QMetaObject& replica, Verdict& verdict)
{
    const int offset = replicaMethodOffset();
    const qint32 call = c.i32();
    const qint32 index = c.i32();
    if (!c.ok())
        return;
    // The index first, then the sum: a peer's index may be any int.
    const bool inRange = index >= 0 && index < replica.methodCount() - offset;
    const int method = inRange ? offset + index : -1;
    // method is looked up only after inRange has been tested, as it is -1 otherwise. A replica's
    // slots share the same index range, hence the test for a signal.
    if (call != QMetaObject::InvokeMetaMethod || !inRange ||
        replica.method(method).methodType() != QMetaMethod::Signal) {
        c.fail(QStringLiteral("no signal %1 (call %2)").arg(index).arg(call));
        return;
    }
    const QMetaMethod signal = replica.method(method);
    verdict.member += QLatin1Char(' ') + QString::fromLatin1(signal.name());
    // A source may send stale arguments after the signal's own (Qt
    // shrinks its argument list incompletely); the node decodes them
    // too but passes on only the signal's.
    const quint32 n = c.count(5, "argument");
    if (c.ok() && (n < quint32(signal.parameterCount()) || n > quint32(C_MaxArguments))) {
        c.fail(QStringLiteral("%1 arguments for %2 parameters").arg(n).arg(signal.parameterCount()));
        return;
    }
    // Stale arguments are those of the object's other signals.
    QList<int> signalTypes;
    // With 4 arguments for a signal of 2 parameters, the first two must match the parameters
    // exactly, while the third and fourth may have any parameter type found among the object's
    // signals.
    if (int(n) > signal.parameterCount()) {
        for (int i = offset; i < replica.methodCount(); ++i) {
            const QMetaMethod other = replica.method(i);
            for (int p = 0; other.methodType() == QMetaMethod::Signal && p < other.parameterCount(); ++p)
                signalTypes << other.parameterType(p);
        }
    }
    for (int i = 0; i < int(n) && c.ok(); ++i) {
        if (!walkVariant(c, i < signal.parameterCount() ? signal.parameterType(i) : -1, 0, signalTypes))
            c.failure.prepend(QStringLiteral("argument %1: ").arg(i + 1));
    }
    c.i32(); // serial id, unused for signals
    // -1 is accepted as naming no property; other values must be the index of an own property.
    const qint32 propertyIndex = c.i32();
    if (c.ok() && (propertyIndex < -1 || propertyIndex >= ownProperties(replica)))
        c.fail(QStringLiteral("no property %1").arg(propertyIndex));
}

// The serial id of the call answered and the value, which must be what one
// of the object's slots returns.
void walkInvokeReply(Cursor& c, const QMetaObject& replica, Verdict& verdict)
{
    // Stored before the value is walked, so that a reply whose value fails still carries the id
    // emptyReply() needs to end the waiting call.
    verdict.serialId = c.i32();
    if (!c.ok())
        verdict.serialId = -1;
    // Slots of the replica return pending calls: the source's return
    // type is the pending reply's argument.
    QList<int> returnTypes;
    for (int i = replicaMethodOffset(); i < replica.methodCount(); ++i) {
        const QMetaMethod slot = replica.method(i);
        const QByteArray name = slot.typeName();
        if (slot.methodType() == QMetaMethod::Slot && name.startsWith("QRemoteObjectPendingReply<")) {
            // The prefix with its angle bracket has 26 characters, and 27 also counts the closing
            // one: for a reply of bool the name has 31 characters and mid(26, 4) gives "bool".
            const int t = QMetaType::type(name.mid(26, name.size() - 27).constData());
            if (t != QMetaType::UnknownType)
                returnTypes << t;
        }
    }
    if (returnTypes.isEmpty()) {
        c.fail(QStringLiteral("no slot returns a value"));
        return;
    }
    // The reply names only a serial id and not the slot, so the return type of any slot of this
    // object is accepted.
    walkVariant(c, -1, 0, returnTypes);
}

} // namespace

LinkPacketCheck::LinkPacketCheck(const QList<const QMetaObject*>& replicas)
{
    for (const QMetaObject* meta : replicas) {
        // A class without this info is left out, and packets for it then fail as an unknown remote
        // object. check() looks the packet's object name up among these keys, so an object is
        // found only if it is named like its remote type.
        const int info = meta->indexOfClassInfo(QCLASSINFO_REMOTEOBJECT_TYPE);
        if (info >= 0)
            m_replicas.insert(QString::fromLatin1(meta->classInfo(info).value()), meta);
    }
}

QByteArray LinkPacketCheck::emptyReply(const QString& objectName, qint32 serialId)
{
    QByteArray packet;
    QDataStream out(&packet, QIODevice::WriteOnly);
    // The fields stand in the order walkInvokeReply() reads them. The invalid variant is the
    // missing value, and the packet's length prefix is not included.
    out << quint16(QtRemoteObjects::InvokeReplyPacket) << objectName << serialId << QVariant();
    return packet;
}

LinkPacketCheck LinkPacketCheck::forLink()
{
    // The table keeps plain pointers; static meta-objects last as long as the program, so copies
    // of the check may share them.
    return LinkPacketCheck(
        {&ZEFInterfaceReplica::staticMetaObject, &ConnectionInterfaceReplica::staticMetaObject});
}

LinkPacketCheck::Verdict LinkPacketCheck::check(const char* data, qint64 size) const
{
    Cursor c;
    c.base = reinterpret_cast<const uchar*>(data);
    c.p = c.base;
    c.left = size;
    Verdict verdict;
    c.largeVectors = &verdict.largeVectors;
    // A packet shorter than two bytes fails here; the default branch below cannot replace that
    // reason, and the action stays Close.
    const quint16 type = quint16(c.uint(2));
    verdict.member = packetName(type);
    // What the packet touches decides what a failure does: a lost signal or
    // reply is a lost event, wrong state must not stand.
    Action onFailure = Action::Close;
    if (type == QtRemoteObjects::InvokePacket || type == QtRemoteObjects::InvokeReplyPacket)
        onFailure = Action::Drop;

    const QMetaObject* replica = nullptr;
    // Uses the object name just read, so it must be called after that read. On false the walk has
    // already failed, and the body is left unread.
    auto findReplica = [&] {
        replica = m_replicas.value(verdict.objectName);
        if (!replica && c.ok())
            c.fail(QStringLiteral("unknown remote object"));
        return replica != nullptr;
    };

    switch (type) {
    case QtRemoteObjects::Handshake:
    case QtRemoteObjects::RemoveObject:
    case QtRemoteObjects::Ping:
    case QtRemoteObjects::Pong:
        // These kinds carry nothing but a name, which is not looked up among the replicas.
        verdict.objectName = c.string(true);
        break;
    case QtRemoteObjects::AddObject:
        verdict.objectName = c.string(true);
        c.skip(1);
        break;
    case QtRemoteObjects::ObjectList:
        walkObjectList(c);
        break;
    case QtRemoteObjects::InitPacket:
        verdict.objectName = c.string(true);
        if (findReplica())
            walkInit(c, *replica);
        break;
    case QtRemoteObjects::PropertyChangePacket:
        verdict.objectName = c.string(true);
        if (findReplica())
            walkPropertyChange(c, *replica, verdict);
        break;
    case QtRemoteObjects::InvokePacket:
        verdict.objectName = c.string(true);
        if (findReplica())
            walkInvoke(c, *replica, verdict);
        break;
    case QtRemoteObjects::InvokeReplyPacket:
        verdict.objectName = c.string(true);
        if (findReplica())
            walkInvokeReply(c, *replica, verdict);
        break;
    default:
        c.fail(QStringLiteral("unknown packet type"));
        break;
    }
    // Leftover bytes mean that sender and walker disagree about the layout, even if every value
    // looked right.
    if (c.ok() && c.left != 0)
        c.fail(QStringLiteral("%1 bytes after the values").arg(c.left));
    if (!c.ok()) {
        verdict.action = onFailure;
        verdict.reason = c.failure;
        // Vectors noted before the failure are dropped, so that no one hands over parts of a
        // packet that was refused.
        verdict.largeVectors.clear();
    }
    return verdict;
}
