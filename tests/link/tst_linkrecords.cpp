// Remote value records and FloatVector: equality, stream forms, and the
// FloatVector reader against malformed input.
#include "FloatVector.h"
#include "LinkRecords.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <limits>

// Sends remote value records and float vectors through a QDataStream and back, then feeds the
// vector reader damaged input. The helpers in the unnamed namespace fix the stream settings, build
// expected bytes by hand and supply filled sample records. initTestCase has to come first: it
// constructs the replicas that register the types and adds the equality functions the variant
// comparisons rely on. Large vectors use storage and a hand-over table that outlive a single test,
// so the two hand-over tests check that the table is empty when they end.
Q_DECLARE_METATYPE(QDataStream::Status)

namespace {

// The stream set up by the remote-object link.
void prepare(QDataStream& stream)
{
    // The version decides how QVariant and float values are laid out, so writer and reader must
    // both pass through here.
    stream.setVersion(QDataStream::Qt_5_12);
    stream.setByteOrder(QDataStream::BigEndian);
}

QByteArray streamVariant(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    out << value;
    return bytes;
}

// The type of T picks the stream operator and so the width: be32(2) gives 00 00 00 02, be64(2) the
// same number in eight bytes.
template <typename T> QByteArray bigEndian(T value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    out << value;
    return bytes;
}

QByteArray be32(qint32 value)
{
    return bigEndian(value);
}

QByteArray be64(quint64 value)
{
    return bigEndian(value);
}

// What a handed-over vector's stream form names.
enum class Handle { Kept, TakenBefore, Unknown, CutShort };

QByteArray rawFloats(std::initializer_list<float> values)
{
    QByteArray bytes;
    // Copies the floats in the machine's memory order, unlike the big-endian count in front of
    // them. On a little-endian machine 1.0f gives 00 00 80 3f.
    for (float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

// The QVariant header of a user type in the link's stream: type id User,
// null flag, then the registered name.
QByteArray userVariantHeader(const char* typeName)
{
    // For "FloatVector" this makes 21 bytes: 1024 as 00 00 04 00, a zero null flag, the length 12,
    // then 11 letters and the terminating zero, which the length includes.
    QByteArray bytes = be32(QMetaType::User);
    bytes.append('\0');
    bytes.append(be32(qint32(qstrlen(typeName) + 1)));
    bytes.append(typeName, int(qstrlen(typeName)) + 1);
    return bytes;
}

FloatVector floats(std::initializer_list<float> values)
{
    FloatVector v;
    for (float f : values)
        v.append(f);
    return v;
}

ITYPE_GainSettings gain(int base)
{
    // gain(10) gives 10, 11, 12, 13, true, true and gain(31) ends in false, so the three gains
    // inside ofdrData() differ and a mix-up between them shows.
    return ITYPE_GainSettings(base, base + 1, base + 2, base + 3, true, base % 2 == 0);
}

ITYPE_OfdrData ofdrData()
{
    return ITYPE_OfdrData("06/01/2024 10:11:12", 120, 1234.5f, 0.25f, 1.5f, -0.75f, 1.4682f, -3.5f, -1.25f,
                          0.0125f, -2.5f, 10, 4000, 96, 24, gain(10), gain(20), gain(31), 200, 193414.5f,
                          true, 0.54, 1.852);
}

ITYPE_MeasurementSettings measurementSettings()
{
    return ITYPE_MeasurementSettings(200, 400, 12.5f, 1.4682f, 1, "2024-06-01 10:11:12", true);
}

ITYPE_spData spData()
{
    return ITYPE_spData(2, floats({1.0f, -2.0f, 3.5f, 0.0f}), floats({-0.0f, 1e-30f, 3e30f, -7.25f}));
}

ITYPE_MeasurementFrame frame()
{
    return ITYPE_MeasurementFrame(3, 4711, true, spData(), measurementSettings(), ofdrData());
}

ITYPE_SystemInfo systemInfo()
{
    return ITYPE_SystemInfo({"200", "400", "1000"}, 37.5f, "OFDR-100", "SN0042", "3.2.2", "F1.7", "E2.0",
                            "default", "Lab", {"0.01", "0.05", "0.1"});
}

QVector<ITYPE_clientConnection> clients()
{
    return {ITYPE_clientConnection("alice", "127.0.0.1", false, Q_INT64_C(1717236672000)),
            ITYPE_clientConnection("bob", "127.0.0.2", true, Q_INT64_C(-1))};
}

// Without an equality function QVariant compares user types by address, and a value read back
// would not equal the one sent. The check comes first because Qt warns about and refuses a second
// registration for the same type.
template <typename T> void registerEquals()
{
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

Q_DECLARE_METATYPE(Handle)

class tst_LinkRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void defaultsAreValueInitialised();
    void nanFieldMakesRecordUnequal();
    void registeringTwiceChangesNothing();

    void floatVectorBytes_data();
    void floatVectorBytes();
    void floatVectorInsideRecordIsCompact();
    void floatVectorMalformed_data();
    void floatVectorMalformed();
    void floatVectorMalformedInsideVariant();
    void largeFloatVectorStorage_data();
    void largeFloatVectorStorage();
    void handedOverFloatVector_data();
    void handedOverFloatVector();
    void handOverTableIsBounded();
    void clientListStopsAtFirstBadElement();

private:
    // Real replicas, so the registrations checked are those the program makes.
    QScopedPointer<ZEFInterfaceReplica> m_zef;
    QScopedPointer<ConnectionInterfaceReplica> m_connection;
};

void tst_LinkRecords::initTestCase()
{
    // The comparators below add equality alone. The test registers no stream operators itself, so
    // streaming has to work with what constructing the replicas sets up.
    m_zef.reset(new ZEFInterfaceReplica);
    m_connection.reset(new ConnectionInterfaceReplica);

    registerEquals<FloatVector>();
    registerEquals<ITYPE_file>();
    registerEquals<ITYPE_MeasurementSettings>();
    registerEquals<ITYPE_GainSettings>();
    registerEquals<ITYPE_OfdrData>();
    registerEquals<ITYPE_spData>();
    registerEquals<ITYPE_MeasurementFrame>();
    registerEquals<ITYPE_SystemInfo>();
    registerEquals<ITYPE_GaussianFilter>();
    registerEquals<ITYPE_EventOptions>();
    registerEquals<ITYPE_MeasurementCursorOptions>();
    registerEquals<ITYPE_clientConnection>();
    registerEquals<QVector<ITYPE_clientConnection>>();
}

void tst_LinkRecords::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("typeName");

    auto row = [](const char* name, const QVariant& v) {
        QTest::newRow(name) << v << QByteArray(v.typeName());
    };
    row("file default", QVariant::fromValue(ITYPE_file()));
    // The size 5000000000 needs more than 32 bits; cut to 32 it would come back as 705032704.
    row("file", QVariant::fromValue(ITYPE_file(7, "Trace 1", "t1.ofdr", "06/01/2024", Q_INT64_C(5000000000),
                                               "notes\nmore", "run7")));
    row("settings default", QVariant::fromValue(ITYPE_MeasurementSettings()));
    row("settings", QVariant::fromValue(measurementSettings()));
    row("gain default", QVariant::fromValue(ITYPE_GainSettings()));
    row("gain", QVariant::fromValue(gain(65530)));
    row("ofdr default", QVariant::fromValue(ITYPE_OfdrData()));
    row("ofdr", QVariant::fromValue(ofdrData()));
    row("spData default", QVariant::fromValue(ITYPE_spData()));
    row("spData", QVariant::fromValue(spData()));
    row("frame default", QVariant::fromValue(ITYPE_MeasurementFrame()));
    row("frame", QVariant::fromValue(frame()));
    row("systemInfo default", QVariant::fromValue(ITYPE_SystemInfo()));
    row("systemInfo", QVariant::fromValue(systemInfo()));
    row("gaussian default", QVariant::fromValue(ITYPE_GaussianFilter()));
    row("gaussian", QVariant::fromValue(ITYPE_GaussianFilter(true, 0.05f)));
    row("events default", QVariant::fromValue(ITYPE_EventOptions()));
    row("events", QVariant::fromValue(ITYPE_EventOptions(-1.5f, 250.25f, -60.0f, 0.3f)));
    row("cursors default", QVariant::fromValue(ITYPE_MeasurementCursorOptions()));
    row("cursors", QVariant::fromValue(ITYPE_MeasurementCursorOptions(0.5f, 1.0f, 2.5f, "ft")));
    row("client default", QVariant::fromValue(ITYPE_clientConnection()));
    row("client", QVariant::fromValue(clients().first()));
    row("client list empty", QVariant::fromValue(QVector<ITYPE_clientConnection>()));
    row("client list", QVariant::fromValue(clients()));
    row("float vector empty", QVariant::fromValue(FloatVector()));
    // Infinity equals itself and can be tested with ==. NaN does not, so floatVectorBytes()
    // compares its bytes instead.
    row("float vector", QVariant::fromValue(floats({1.0f, -2.0f, std::numeric_limits<float>::infinity()})));
}

void tst_LinkRecords::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, typeName);

    const QByteArray bytes = streamVariant(value);
    QDataStream in(bytes);
    prepare(in);
    QVariant back;
    in >> back;

    QCOMPARE(in.status(), QDataStream::Ok);
    // A reader that skips a field at the end would still report Ok; left-over bytes give it away.
    QVERIFY(in.atEnd());
    QCOMPARE(QByteArray(back.typeName()), typeName);
    QVERIFY2(back == value, typeName.constData());
}

void tst_LinkRecords::defaultsAreValueInitialised()
{
    const ITYPE_OfdrData d;
    QCOMPARE(d.frontPanelIndex(), 0);
    // QCOMPARE is fuzzy for floating point, but its tolerance scales with the values, so against 0
    // nothing but zero passes.
    QCOMPARE(d.scanRange_GHz(), 0.0f);
    QCOMPARE(d.hammingA0(), 0.0);
    QCOMPARE(d.hammingWindowApplied(), false);
    QVERIFY(d.lastMeasurementTimeStamp().isEmpty());
    QCOMPARE(d.gain(), ITYPE_GainSettings(0, 0, 0, 0, false, false));

    const ITYPE_MeasurementFrame f;
    QCOMPARE(f.valid(), false);
    QCOMPARE(f.spData().numPtsToProcess(), 0);
    QVERIFY(f.spData().sData().isEmpty());
    QCOMPARE(ITYPE_file().fileSize(), 0L);
    QCOMPARE(ITYPE_clientConnection().heartBeatTime(), Q_INT64_C(0));
    QVERIFY(ITYPE_SystemInfo().measurementLengths().isEmpty());
}

// NaN is unequal to itself, so even an exact copy of the record must differ. A shortcut that takes
// copies as equal because they share data would fail here. Both operators are tested, since they
// are separate functions.
void tst_LinkRecords::nanFieldMakesRecordUnequal()
{
    ITYPE_EventOptions events(1.0f, 2.0f, 3.0f, 4.0f);
    events.setRlThreshold(std::numeric_limits<float>::quiet_NaN());
    const ITYPE_EventOptions copy = events;
    QVERIFY(!(events == copy));
    QVERIFY(events != copy);

    ITYPE_OfdrData data = ofdrData();
    data.setHammingCorrection(std::nan(""));
    QVERIFY(data != ITYPE_OfdrData(data));

    // A nested difference makes the outer record differ.
    ITYPE_MeasurementFrame a = frame();
    ITYPE_MeasurementFrame b = frame();
    // sp and p are local copies, so the new value reaches b only by setting each one back into the
    // level above. Element 3 goes from -7.25 to 7.
    ITYPE_spData sp = b.spData();
    FloatVector p = sp.pData();
    p[3] = 7.0f;
    sp.setPData(p);
    b.setSpData(sp);
    QVERIFY(a != b);
}

void tst_LinkRecords::registeringTwiceChangesNothing()
{
    const int frameId = QMetaType::type("ITYPE_MeasurementFrame");
    const int floatsId = QMetaType::type("FloatVector");
    QVERIFY(frameId >= QMetaType::User);
    QVERIFY(floatsId >= QMetaType::User);
    QVERIFY(QMetaType::type("QVector<ITYPE_clientConnection>") >= QMetaType::User);
    // The second pair of parentheses keeps the comma between the template arguments from splitting
    // the macro's argument.
    QVERIFY((QMetaType::hasRegisteredConverterFunction<QRemoteObjectPendingReply<ITYPE_MeasurementFrame>,
                                                       QRemoteObjectPendingCall>()));

    ZEFInterfaceReplica second;
    ConnectionInterfaceReplica secondConnection;
    QCOMPARE(QMetaType::type("ITYPE_MeasurementFrame"), frameId);
    QCOMPARE(QMetaType::type("FloatVector"), floatsId);
    QCOMPARE(FloatVector::registerMetaType(), floatsId);
}

void tst_LinkRecords::floatVectorBytes_data()
{
    QTest::addColumn<FloatVector>("vector");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty") << FloatVector() << QByteArray(4, '\0');
    // Two byte orders meet here: the count 2 is big-endian, while 1.0f (3f800000) appears as
    // 0000803f and -2.0f (c0000000) as 000000c0.
    QTest::newRow("1 and -2") << floats({1.0f, -2.0f})
                              << QByteArray::fromHex("00000002"
                                                     "0000803f"
                                                     "000000c0");
    QTest::newRow("nan and inf") << floats({std::numeric_limits<float>::quiet_NaN(),
                                            -std::numeric_limits<float>::infinity(), 1e-45f})
                                 << be32(3) + rawFloats({std::numeric_limits<float>::quiet_NaN(),
                                                         -std::numeric_limits<float>::infinity(), 1e-45f});
}

void tst_LinkRecords::floatVectorBytes()
{
    QFETCH(FloatVector, vector);
    QFETCH(QByteArray, payload);

    // Directly, and through a QVariant as the link streams it.
    QByteArray direct;
    {
        QDataStream out(&direct, QIODevice::WriteOnly);
        prepare(out);
        out << vector;
    }
    QCOMPARE(direct.toHex(), payload.toHex());

    const QByteArray viaVariant = streamVariant(QVariant::fromValue(vector));
    QCOMPARE(viaVariant.toHex(), (userVariantHeader("FloatVector") + payload).toHex());

    QDataStream in(viaVariant);
    prepare(in);
    QVariant back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    const FloatVector read = back.value<FloatVector>();
    QCOMPARE(read.size(), vector.size());
    // Comparing raw memory keeps the NaN row meaningful, because NaN would fail an == comparison
    // even when its bits came back unchanged.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.constData()), read.size() * 4),
             QByteArray(reinterpret_cast<const char*>(vector.constData()), vector.size() * 4));
}

void tst_LinkRecords::floatVectorInsideRecordIsCompact()
{
    // 1000 complex samples a channel: 4 bytes a float, not 8.
    FloatVector s(2000, 0.5f);
    FloatVector p(2000, -0.5f);
    // QDataStream writes a float as an eight-byte double by default at this version, which would
    // take 16000 bytes a channel instead of 8000.
    const QByteArray bytes = streamVariant(QVariant::fromValue(ITYPE_spData(1000, s, p)));
    const QByteArray vectorPart = userVariantHeader("FloatVector") + be32(2000);
    QVERIFY(bytes.contains(vectorPart + QByteArray(reinterpret_cast<const char*>(s.constData()), 8000)));
    // The limit is 16208 bytes: two vectors with their counts, and 200 for names, headers and the
    // other field. A single channel written as doubles would already break it.
    QVERIFY(bytes.size() < 2 * (4 + 8000) + 200);
}

void tst_LinkRecords::floatVectorMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDataStream::Status>("status");

    QTest::newRow("negative count") << be32(-1) + rawFloats({1, 2}) << QDataStream::ReadCorruptData;
    QTest::newRow("most negative count")
        << be32(std::numeric_limits<qint32>::min()) << QDataStream::ReadCorruptData;
    QTest::newRow("count over limit")
        << be32(FloatVector::C_MaxCount + 1) + rawFloats({1, 2}) << QDataStream::ReadCorruptData;
    // The count itself is allowed here. What rules it out is that only eight bytes follow, so the
    // reader must weigh the count against what is left before it allocates.
    QTest::newRow("count at limit, few bytes")
        << be32(FloatVector::C_MaxCount) + rawFloats({1, 2}) << QDataStream::ReadCorruptData;
    QTest::newRow("count beyond bytes left") << be32(1000000) << QDataStream::ReadCorruptData;
    QTest::newRow("truncated floats") << be32(4) + rawFloats({1, 2}) << QDataStream::ReadCorruptData;
    QTest::newRow("one byte short") << be32(2) + rawFloats({1, 2}).left(7) << QDataStream::ReadCorruptData;
    // Here the four-byte count itself cannot be read, so the status is the stream's own
    // ReadPastEnd rather than a verdict of corrupt data.
    QTest::newRow("truncated count") << QByteArray::fromHex("000000") << QDataStream::ReadPastEnd;
    QTest::newRow("nothing") << QByteArray() << QDataStream::ReadPastEnd;
}

void tst_LinkRecords::floatVectorMalformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDataStream::Status, status);

    QDataStream in(bytes);
    prepare(in);
    // Starts with three floats so that the checks below also show that a failed read clears the
    // old content.
    FloatVector v = floats({9.0f, 9.0f, 9.0f});
    in >> v;
    QCOMPARE(in.status(), status);
    QVERIFY(v.isEmpty());
    QCOMPARE(v.capacity(), 0); // nothing was allocated for the announced count
}

void tst_LinkRecords::floatVectorMalformedInsideVariant()
{
    // A frame whose spectrum announces more floats than follow.
    QByteArray bytes = streamVariant(QVariant::fromValue(floats({1.0f, 2.0f})));
    // Removes the whole last float: the count still says 2, which needs eight bytes, and four are
    // left.
    bytes.chop(4);
    QDataStream in(bytes);
    prepare(in);
    QVariant back;
    in >> back;
    QVERIFY(in.status() != QDataStream::Ok);
    QVERIFY(back.value<FloatVector>().isEmpty());
}

void tst_LinkRecords::largeFloatVectorStorage_data()
{
    QTest::addColumn<bool>("keepFirst");
    QTest::newRow("first frame released: its block is read into again") << false;
    QTest::newRow("first frame still held: a block of its own") << true;
}

void tst_LinkRecords::largeFloatVectorStorage()
{
    QFETCH(bool, keepFirst);
    const int count = FloatVector::C_PooledCount + 7;
    FloatVector a(count);
    FloatVector b(count);
    for (int i = 0; i < count; ++i) {
        // Values in a are zero or more and those in b below zero (0 and -0.5 at index 0), so
        // anything left over from the first read in a reused block would show in the second.
        a[i] = float(i);
        b[i] = -float(i) - 0.5f;
    }
    const auto read = [](FloatVector const& sent) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        out << sent;
        QDataStream in(bytes);
        prepare(in);
        FloatVector v;
        in >> v;
        return v;
    };

    FloatVector first = read(a);
    QCOMPARE(first, a);
    float const* firstData = first.constData();
    if (!keepFirst)
        first = FloatVector();
    const FloatVector second = read(b);
    QCOMPARE(second, b);
    // The reader keeps the block for the frames after this one.
    QVERIFY(!second.isDetached());
    // The addresses match exactly when first was released. A block still in use must not be filled
    // again, or first would change under its holder, which the last check would catch.
    QCOMPARE(second.constData() == firstData, !keepFirst);
    if (keepFirst)
        QCOMPARE(first, a);
}

void tst_LinkRecords::handedOverFloatVector_data()
{
    QTest::addColumn<Handle>("handle");
    QTest::addColumn<QDataStream::Status>("status");
    QTest::newRow("kept: the vector itself") << Handle::Kept << QDataStream::Ok;
    QTest::newRow("taken before") << Handle::TakenBefore << QDataStream::ReadCorruptData;
    QTest::newRow("never handed over") << Handle::Unknown << QDataStream::ReadCorruptData;
    QTest::newRow("handle cut short") << Handle::CutShort << QDataStream::ReadPastEnd;
}

// The node's side of the relay's hand-over: the handle in place of the
// floats gives back the very vector, once.
void tst_LinkRecords::handedOverFloatVector()
{
    QFETCH(Handle, handle);
    QFETCH(QDataStream::Status, status);

    FloatVector sent(FloatVector::C_PooledCount);
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = float(i) * 0.25f;
    const float* storage = sent.constData();
    const int owner = 0;
    // The owner is identified by address; its value plays no part. Clearing sent afterwards leaves
    // the table to keep the floats alive until a reader takes them.
    const quint64 kept = FloatVector::handOver(sent, &owner);
    sent = FloatVector();
    const auto read = [](const QByteArray& bytes, FloatVector& v) {
        QDataStream in(bytes);
        prepare(in);
        in >> v;
        return in.status();
    };

    // Twelve bytes stand in for the whole vector: the special count, then the eight-byte handle.
    QByteArray bytes = be32(FloatVector::C_HandedOverCount) + be64(kept);
    if (handle == Handle::TakenBefore) {
        // This read uses the handle up, so the common one below must fail.
        FloatVector first;
        QCOMPARE(read(bytes, first), QDataStream::Ok);
    } else if (handle == Handle::Unknown) {
        // Flipping the lowest bit gives a number the table does not hold: earlier rows have
        // emptied it and this row added only kept.
        bytes = be32(FloatVector::C_HandedOverCount) + be64(kept ^ 1);
    } else if (handle == Handle::CutShort) {
        // The stream runs out inside the handle, with seven of its eight bytes left.
        bytes.chop(1);
    }
    FloatVector received = floats({9.0f});
    QCOMPARE(read(bytes, received), status);
    if (status == QDataStream::Ok) {
        QCOMPARE(received.size(), FloatVector::C_PooledCount);
        QCOMPARE(received.constData(), storage); // not copied
        QCOMPARE(received.at(12345), 12345 * 0.25f);
    } else {
        QVERIFY(received.isEmpty());
    }
    // The rows with an unknown or cut handle leave the vector in the table. Dropping by owner
    // removes it, and in the other two rows finds nothing.
    FloatVector::dropHandedOver(&owner);
    QCOMPARE(FloatVector::handedOverCount(), 0);
}

// Vectors no one takes (their packet never read) do not pile up: the oldest
// go first, and an owner's go when it drops them.
void tst_LinkRecords::handOverTableIsBounded()
{
    // Two variables are needed for their distinct addresses; that both hold 0 does not matter.
    const int a = 0;
    const int b = 0;
    const quint64 ofB = FloatVector::handOver(floats({3.0f}), &b);
    QVector<quint64> ofA;
    for (int i = 0; i < FloatVector::C_HandOverEntries + 5; ++i)
        ofA << FloatVector::handOver(floats({float(i)}), &a);
    // With N entries allowed, N + 6 were handed over, so the six oldest are gone whoever owns
    // them: b's one and a's 0 to 4. That makes index 4 the last one lost and index 5, holding
    // 5.0f, the oldest kept.
    QCOMPARE(FloatVector::handedOverCount(), FloatVector::C_HandOverEntries);
    FloatVector v;
    QVERIFY(!FloatVector::takeHandedOver(ofB, v));
    QVERIFY(!FloatVector::takeHandedOver(ofA.at(4), v));
    QVERIFY(FloatVector::takeHandedOver(ofA.at(5), v));
    QCOMPARE(v, floats({5.0f}));
    const quint64 ofBAgain = FloatVector::handOver(floats({4.0f}), &b);
    FloatVector::dropHandedOver(&a);
    // Taking index 5 left N - 1 of a's entries, and b's new one brought the table back to N.
    // Dropping a's leaves b's alone.
    QCOMPARE(FloatVector::handedOverCount(), 1);
    QVERIFY(FloatVector::takeHandedOver(ofBAgain, v));
    QCOMPARE(v, floats({4.0f}));
    QCOMPARE(FloatVector::handedOverCount(), 0);
}

void tst_LinkRecords::clientListStopsAtFirstBadElement()
{
    QByteArray bytes = streamVariant(QVariant::fromValue(clients()));
    // Cuts into the last element only. The first one is complete in the bytes, yet the list has to
    // come back empty rather than with one entry.
    bytes.chop(3);
    QDataStream in(bytes);
    prepare(in);
    QVariant back;
    in >> back;
    QVERIFY(in.status() != QDataStream::Ok);
    QVERIFY(back.value<QVector<ITYPE_clientConnection>>().isEmpty());
}

QTEST_GUILESS_MAIN(tst_LinkRecords)
#include "tst_linkrecords.moc"
