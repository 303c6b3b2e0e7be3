// Complex-sample vector records: the sample, its copies to and from plain
// arrays, every record layout written and read back, and the corrupt-record
// rows with their codes and log lines; the older double-vector records.
#include "IppNfcCpp.h"
#include "LogCapture.h"
#include "PeakResident.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

using datalib::BinMap;
using datalib::Ipp32fcCpp;
using datalib::Ipp32fcCppVector;
using datalib::Json;
using datalib::conversions::json::Format;
using Lines = QList<zeftest::LogLine>;

// Rows carry samples as points: declaring the vector itself to the meta-type
// system would change the type name its holder reports.
using Points = QVector<QPointF>;
// Needed for the test columns of type Lines: Qt handles a QList of a declared element type by
// itself, but the element must be declared, and at global scope.
Q_DECLARE_METATYPE(zeftest::LogLine)

namespace {

// Logged when a looked-up key is absent. A key that exists with a value of the wrong kind does not
// produce it, which is how the rows "count missing" and "count a string" differ.
const QString C_Failed =
    "FAILED to resolve key/index from target; returning an empty object not associated with a "
    "parent JSON tree.  Modifications to this object will be lost!";
const QString C_Closing =
    "There was a problem converting the given `datalib::Json` to a `QVector<datalib::Ipp32fcCpp>`.";
const QString C_DoubleClosing =
    "There was a problem converting the given `datalib::Json` to a `QVector<double>`.";
// Written when one element of a bare sample array fails to load. The rows append the element's
// error code, for example "129" or "133".
const QString C_ElementLine =
    "datalib::Error datalib::conversions::json::loadJson(const datalib::Json&, "
    "QVector<datalib::IppNfcCpp<float, Ipp32fc> >&) : ERROR trying to parse value: ";

zeftest::LogLine warn(QString const& text)
{
    return {QtWarningMsg, text};
}

// Compares the bytes, not the values: a NaN matches a NaN with the same bits, which == would deny,
// and 0.0 differs from -0.0, which == would accept.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Ipp32fcCppVector fromPoints(Points const& points)
{
    Ipp32fcCppVector v;
    for (QPointF const& p : points)
        v.append(Ipp32fcCpp(float(p.x()), float(p.y())));
    return v;
}

// Widening a float to a double loses nothing, so fromPoints() gets the same numbers back,
// infinities and NaN included. This lets the rows carry samples in a type that is already known to
// Qt.
Points toPoints(Ipp32fcCppVector const& v)
{
    Points points;
    for (Ipp32fcCpp const& s : v)
        points.append(QPointF(s.re, s.im));
    return points;
}

bool identical(Ipp32fcCppVector const& a, Ipp32fcCppVector const& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameBits(a[i].re, b[i].re) || !sameBits(a[i].im, b[i].im))
            return false;
    return true;
}

// The fixed seed gives the same samples on each run. Real parts span about -1000 to 1000 and
// imaginary parts about -1 to 1, so the bytes are noisy and compress poorly, which the tests of
// the block limit depend on.
Ipp32fcCppVector randomVector(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    Ipp32fcCppVector v;
    v.reserve(n);
    for (int i = 0; i < n; ++i)
        v.append(Ipp32fcCpp(float(rng.generateDouble() * 2e3 - 1e3), float(rng.generateDouble() * 2 - 1)));
    return v;
}

// Builds the shape the records share: a header with type and revision beside the data object. The
// date and time are fixed, so rows differ only in what they pass in.
QJsonObject envelope(QString const& type, QString const& rev, QJsonObject const& data)
{
    return QJsonObject{{"_header", QJsonObject{{"record_type", type},
                                               {"record_rev", rev},
                                               {"date", "01/02/2024"},
                                               {"time", "03:04:05"}}},
                       {"data", data}};
}

QJsonObject vectorRecord(QString const& rev, QJsonObject const& data)
{
    return envelope("QVector<Ipp32fcCpp>", rev, data);
}

// Big-endian whatever the host's order. It serves both as the length prefix that qCompress puts
// before its stream and as the byte order of the stored sample parts.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}

// The float's bits are copied into an integer before the bytes are swapped, so the value itself is
// not converted. 1.5f becomes 3F C0 00 00.
QByteArray floatsBE(std::initializer_list<float> values)
{
    QByteArray out;
    for (float f : values) {
        quint32 bits = 0;
        std::memcpy(&bits, &f, 4);
        out += be32(bits);
    }
    return out;
}

QByteArray doublesBE(std::initializer_list<double> values)
{
    QByteArray out;
    for (double d : values) {
        quint64 bits = 0;
        std::memcpy(&bits, &d, 8);
        QByteArray b(8, '\0');
        qToBigEndian<quint64>(bits, b.data());
        out += b;
    }
    return out;
}

// A qCompress block whose length prefix claims `claimed` bytes.
QByteArray blockClaiming(QByteArray const& payload, quint32 claimed)
{
    // Swaps the true four-byte length for a claimed one and leaves the zlib stream intact.
    // blockClaiming(eight, 15) says 15 bytes while the stream inflates to 8, so a reader's check
    // of the prefix can be tested apart from its check of the stream.
    return be32(claimed) + qCompress(payload, 7).mid(4);
}

QString base64(QByteArray const& block)
{
    return QString::fromLatin1(block.toBase64());
}

// Attaches the blobs to the node itself, because a "1XL" record holds only a key and loadJson()
// gets no map as an argument. Inline and plain records work with the default empty map.
std::shared_ptr<Json> treeOf(QJsonValue const& v, BinMap const& map = BinMap())
{
    auto node = datalib::makeShared<Json>(v);
    node->binMapSet(map);
    return node;
}

} // namespace

class TstVectorRecords : public QObject {
    Q_OBJECT
private slots:
    // ---- the golden example ------------------------------------------------

    void goldenZlib0Example()
    {
        BinMap map;
        const QJsonValue rec = datalib::conversions::json::toQJsonValueWithBinary(
            Ipp32fcCppVector{Ipp32fcCpp(1.5f, -2.25f)}, map, Format::Base64Zlib0, "");
        // An inline format must leave the blob map alone, even though the writer is handed one.
        QVERIFY(map.m_blobs.empty());
        const QJsonObject obj = rec.toObject();
        QCOMPARE(obj.keys(), (QStringList{"_header", "data"}));
        QCOMPARE(obj["_header"].toObject()["record_type"].toString(), QString("QVector<Ipp32fcCpp>"));
        QCOMPARE(obj["_header"].toObject()["record_rev"].toString(), QString("1L"));
        const QJsonObject data = obj["data"].toObject();
        QCOMPARE(data.keys(), (QStringList{"count", "values"}));
        QCOMPARE(data["count"].toInt(), 1);
        const QByteArray block = QByteArray::fromBase64(data["values"].toString().toLatin1());
        // The prefix is the inflated size: one sample of two four-byte floats is 8 bytes.
        QCOMPARE(block.left(4), QByteArray::fromHex("00000008"));
        QCOMPARE(block.at(4), char(0x78)); // a zlib stream follows
        // The real part comes first, then the imaginary: 1.5f is 3FC00000 and -2.25f is C0100000,
        // both big-endian.
        QCOMPARE(qUncompress(block), QByteArray::fromHex("3FC00000C0100000"));
        // Level 0 stores the payload as it is.
        QVERIFY(block.contains(QByteArray::fromHex("3FC00000C0100000")));
    }

    // ---- round trips ---------------------------------------------------------

    void roundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("rev");
        const struct {
            Format f;
            const char* name;
        } formats[] = {{Format::Auto, "Auto"},
                       {Format::Plain, "Plain"},
                       {Format::Base64Zlib0, "Base64Zlib0"},
                       {Format::Base64Zlib7, "Base64Zlib7"},
                       {Format::Base64Zlib9, "Base64Zlib9"},
                       {Format::BinMapZlib0, "BinMapZlib0"},
                       {Format::BinMapZlib7, "BinMapZlib7"},
                       {Format::BinMapZlib9, "BinMapZlib9"}};
        for (auto const& f : formats) {
            // 1000 and 1001 lie on the two sides of the count where Auto stops writing plain
            // arrays. 20000 samples make 160000 payload bytes, enough noise to stay above the
            // 104900-byte block limit after compression.
            for (int size : {0, 1, 1000, 1001, 20000}) {
                QString rev;
                // The range tests below rely on the order of the enumerators: the Base64 formats
                // must be contiguous and the BinMap ones must come after them. Reordering the enum
                // would give rows the wrong expected revision.
                if (f.f == Format::Plain)
                    rev = "1";
                else if (f.f >= Format::Base64Zlib0 && f.f <= Format::Base64Zlib9)
                    rev = "1L";
                else if (f.f >= Format::BinMapZlib0)
                    rev = "1XL";
                else // Auto: plain up to 1000, inline up to 104900 block bytes
                    rev = size <= 1000 ? "1" : size == 1001 ? "1L" : "1XL";
                QTest::newRow(qPrintable(QString("%1 x %2").arg(f.name).arg(size)))
                    << int(f.f) << size << rev;
            }
        }
    }
    void roundTrip()
    {
        QFETCH(int, format);
        QFETCH(int, size);
        QFETCH(QString, rev);
        // The seed mixes size and format, so rows of equal size still use different samples, while
        // a failing row can be repeated exactly.
        const Ipp32fcCppVector v = randomVector(size, quint32(size * 31 + format));
        BinMap map;
        // A blob stored beforehand under a name of its own. It must survive, so a "1XL" record
        // leaves two blobs and the other layouts one, and it must not use up a number: the new key
        // is still BINMAPID_0.
        map.set("other", "x");
        const QJsonValue rec =
            datalib::conversions::json::toQJsonValueWithBinary(v, map, Format(format), std::string());
        const QJsonObject obj = rec.toObject();
        QCOMPARE(obj["_header"].toObject()["record_rev"].toString(), rev);
        const QJsonObject data = obj["data"].toObject();
        QCOMPARE(data["count"].toInt(), size);
        if (rev == "1XL") {
            // QJsonObject returns its keys sorted, so the expected lists are in alphabetical order
            // and not in the order of writing.
            QCOMPARE(data.keys(), (QStringList{"binMapFileId", "binMapFileSize", "count"}));
            QCOMPARE(data["binMapFileId"].toString(), QString("BINMAPID_0"));
            QCOMPARE(map.m_blobs.size(), std::size_t(2));
            // The recorded size is that of the compressed block in the map, not of the samples it
            // holds.
            QCOMPARE(data["binMapFileSize"].toInt(), map.m_blobs.at("BINMAPID_0")->size());
            // Confirms that the row reached the blob map because its block was too large, so the
            // expected revision does not hold by chance.
            if (format == Format::Auto)
                QVERIFY(map.m_blobs.at("BINMAPID_0")->size() > 104900);
        } else {
            QCOMPARE(data.keys(), (QStringList{"count", "values"}));
            QCOMPARE(map.m_blobs.size(), std::size_t(1));
            if (rev == "1L" && format == Format::Auto)
                QVERIFY(QByteArray::fromBase64(data["values"].toString().toLatin1()).size() <= 104900);
        }

        zeftest::LogCapture cap;
        const std::shared_ptr<Json> tree = treeOf(rec, map);
        // Starts with a sample in it so that a load that appended instead of replacing would be
        // noticed, above all in the rows of size 0.
        Ipp32fcCppVector back{Ipp32fcCpp(9, 9)};
        QCOMPARE(datalib::conversions::json::loadJson(*tree, back), datalib::Error(0));
        QVERIFY(identical(back, v));
        Json root;
        // The same node is read again as a child, since the keyed toValue() must find the blobs
        // through the child and report success in its flag.
        root.set("s", tree);
        bool ok = false;
        QVERIFY(identical(root.toValue<Ipp32fcCppVector>("s", &ok), v));
        QVERIFY(ok);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void autoSwitchesAtTheBlockLimit()
    {
        using datalib::conversions::json::toQJsonValueWithBinary;
        const auto revOf = [](QJsonValue const& rec) {
            return rec.toObject()["_header"].toObject()["record_rev"].toString();
        };
        BinMap map;
        // Compressible samples stay inline however many there are.
        QCOMPARE(revOf(toQJsonValueWithBinary(Ipp32fcCppVector(50000), map, Format::Auto, "")),
                 QString("1L"));
        QVERIFY(map.m_blobs.empty());

        // The largest prefix of a noisy vector whose level-7 block still fits 104900 bytes.
        const Ipp32fcCppVector noisy = randomVector(30000, 7);
        // Measures a prefix's compressed size through the public writer. Each call uses a new map,
        // so the key is BINMAPID_0 every time, and level 7 because Auto's limit is measured on a
        // level-7 block.
        const auto blockSize = [&](int n) {
            BinMap m;
            const QJsonValue rec = toQJsonValueWithBinary(noisy.mid(0, n), m, Format::BinMapZlib7, "");
            return m.m_blobs.at("BINMAPID_0")->size();
        };
        // The search starts at 1001 because Auto writes up to 1000 samples as a plain array, where
        // the block size plays no part.
        int lo = 1001, hi = noisy.size();
        // Establishes what the bisection keeps true from here on: the prefix of lo samples fits in
        // 104900 bytes and that of hi samples does not. If the noise compressed too well, the
        // search would have no boundary to find.
        QVERIFY(blockSize(lo) <= 104900 && blockSize(hi) > 104900);
        while (hi - lo > 1) {
            // Moves whichever bound the middle agrees with, so the invariant holds after each
            // step. The first middle is (1001 + 30000) / 2 = 15500; the loop ends when the two
            // bounds are neighbours.
            const int mid = (lo + hi) / 2;
            (blockSize(mid) <= 104900 ? lo : hi) = mid;
        }
        QCOMPARE(hi, lo + 1);
        // One more sample is all that separates the inline record from the one in the blob map, so
        // a limit off by even a few bytes can show here. The map must stay empty until the second
        // call.
        QCOMPARE(revOf(toQJsonValueWithBinary(noisy.mid(0, lo), map, Format::Auto, "")), QString("1L"));
        QVERIFY(map.m_blobs.empty());
        QCOMPARE(revOf(toQJsonValueWithBinary(noisy.mid(0, hi), map, Format::Auto, "")), QString("1XL"));
        QCOMPARE(map.m_blobs.size(), std::size_t(1));
    }

    void emptyVectorInBlobMap()
    {
        BinMap map;
        const QJsonValue rec = datalib::conversions::json::toQJsonValueWithBinary(Ipp32fcCppVector(), map,
                                                                                  Format::BinMapZlib7, "");
        const QJsonObject data = rec.toObject()["data"].toObject();
        QCOMPARE(data["binMapFileId"].toString(), QString("BINMAPID_0"));
        // For empty input qCompress gives just its four-byte zero length with no stream after it,
        // so even an empty vector has a blob, and the reader must accept a block that ends at its
        // prefix.
        QCOMPARE(data["binMapFileSize"].toInt(), 4);
        QCOMPARE(data["count"].toInt(), 0);
        QCOMPARE(*map.m_blobs.at("BINMAPID_0"), QByteArray(4, '\0'));
        Ipp32fcCppVector back{Ipp32fcCpp()};
        QCOMPARE(datalib::conversions::json::loadJson(*treeOf(rec, map), back), datalib::Error(0));
        QVERIFY(back.isEmpty());
    }

    void emptyVectorAuto()
    {
        BinMap map;
        const QJsonValue rec =
            datalib::conversions::json::toQJsonValueWithBinary(Ipp32fcCppVector(), map, Format::Auto, "");
        // Below the count limit Auto uses the plain layout, so an empty vector becomes an empty
        // array and no block is made.
        QCOMPARE(rec.toObject()["data"].toObject(), (QJsonObject{{"count", 0}, {"values", QJsonArray()}}));
        Ipp32fcCppVector back{Ipp32fcCpp()};
        QCOMPARE(datalib::conversions::json::loadJson(*treeOf(rec), back), datalib::Error(0));
        QVERIFY(back.isEmpty());
    }

    // An empty key asks the map for the next free BINMAPID number, so two writes with the same
    // vector make two blobs. A key that is given is the caller's to keep unique.
    void keysOfBlobs()
    {
        BinMap map;
        const Ipp32fcCppVector v = randomVector(3, 1);
        const auto idOf = [](QJsonValue const& rec) {
            return rec.toObject()["data"].toObject()["binMapFileId"].toString();
        };
        QCOMPARE(idOf(datalib::conversions::json::toQJsonValueWithBinary(v, map, Format::BinMapZlib7, "")),
                 QString("BINMAPID_0"));
        QCOMPARE(idOf(datalib::conversions::json::toQJsonValueWithBinary(v, map, Format::BinMapZlib9, "")),
                 QString("BINMAPID_1"));
        // A given key is used unchanged; a second vector under it replaces the blob.
        QCOMPARE(
            idOf(datalib::conversions::json::toQJsonValueWithBinary(v, map, Format::BinMapZlib0, "mine")),
            QString("mine"));
        // Kept as a value of its own, because the next call replaces the blob in the map and the
        // two must still be comparable.
        const QByteArray first = *map.m_blobs.at("mine");
        datalib::conversions::json::toQJsonValueWithBinary(randomVector(5, 2), map, Format::BinMapZlib0,
                                                           "mine");
        QVERIFY(*map.m_blobs.at("mine") != first);
        // BINMAPID_0, BINMAPID_1 and "mine": writing under the same key again did not add a fourth
        // blob.
        QCOMPARE(map.m_blobs.size(), std::size_t(3));
    }

    void badFormatThrows()
    {
        // None of these numbers is a named format. The vector has 2000 samples, more than Auto
        // would write as a plain array, so the format has to be rejected and not just ignored for
        // small input.
        for (int f : {8, -1, 100}) {
            BinMap map;
            map.add("a");
            // Stays empty if nothing is thrown, so the comparison after the catch also fails when
            // the exception is missing.
            QString what;
            try {
                datalib::conversions::json::toQJsonValueWithBinary(randomVector(2000, 1), map, Format(f), "");
            } catch (std::invalid_argument const& e) {
                what = e.what();
            }
            QCOMPARE(what, QString("Unexpected format specified."));
            // The format must be rejected before anything is stored: the one blob added above is
            // still alone, and no key number has been taken for the failed write.
            QCOMPARE(map.m_blobs.size(), std::size_t(1));
            QCOMPARE(map.m_keyCounter, 0u);
        }
    }

    // ---- corrupt records -------------------------------------------------------

    void corruptRecords_data()
    {
        // Each row gives the record, whether the blob "k" is attached, and what a direct load
        // returns: the code, the samples left in the output and the log lines in order.
        // corruptRecords() works out the result of the keyed read from these.
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<bool>("withBlob");
        QTest::addColumn<uint>("code");
        QTest::addColumn<Points>("samples");
        QTest::addColumn<Lines>("lines");

        const QJsonArray two{QJsonArray{1, 2}, QJsonArray{3, 4}};
        const Ipp32fcCppVector twoSamples{Ipp32fcCpp(1, 2), Ipp32fcCpp(3, 4)};
        const float nan = std::numeric_limits<float>::quiet_NaN();

        QTest::newRow("plain ok") << QJsonValue(vectorRecord("1", {{"count", 2}, {"values", two}})) << false
                                  << 0u << toPoints(twoSamples) << Lines{};
        QTest::newRow("count 2.9 truncates")
            << QJsonValue(vectorRecord("1", {{"count", 2.9}, {"values", two}})) << false << 0u
            << toPoints(twoSamples) << Lines{};
        // The mismatch is found after the samples are read, so the direct load returns 136 and
        // still leaves both samples in the output. Callers must go by the code, not by whether the
        // vector has content.
        QTest::newRow("wrong count") << QJsonValue(vectorRecord("1", {{"count", 3}, {"values", two}}))
                                     << false << 136u << toPoints(twoSamples)
                                     << Lines{warn("Data array length 2 does NOT match expected count 3!"),
                                              warn(C_Closing)};
        // A missing count is taken as -1, which no array length can equal, so the record fails
        // even though its samples are readable.
        QTest::newRow("count missing")
            << QJsonValue(vectorRecord("1", {{"values", two}})) << false << 136u << toPoints(twoSamples)
            << Lines{warn(C_Failed), warn("Data array length 2 does NOT match expected count -1!"),
                     warn(C_Closing)};
        QTest::newRow("count a string")
            << QJsonValue(vectorRecord("1", {{"count", "2"}, {"values", two}})) << false << 136u
            << toPoints(twoSamples)
            << Lines{warn("Data array length 2 does NOT match expected count -1!"), warn(C_Closing)};
        // Both header checks report here, but it is the revision that ends the load. A wrong type
        // alone is only a warning, as the next row shows.
        QTest::newRow("missing header")
            << QJsonValue(QJsonObject{{"data", QJsonObject{{"count", 2}, {"values", two}}}}) << false << 129u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn(C_Failed), warn("Unexpected record type!  expected=QVector<Ipp32fcCpp>; actual="),
                     warn("Unexpected record revision: "), warn(C_Closing)};
        // The type name is not binding for complex records: the load warns, goes on by the
        // revision and succeeds with code 0. The double-vector reader below refuses the same kind
        // of mismatch.
        QTest::newRow("wrong type") << QJsonValue(
                                           envelope("QVector<double>", "1", {{"count", 2}, {"values", two}}))
                                    << false << 0u << toPoints(twoSamples)
                                    << Lines{warn("Unexpected record type!  expected=QVector<Ipp32fcCpp>; "
                                                  "actual=QVector<double>")};
        QTest::newRow("unknown revision")
            << QJsonValue(vectorRecord("2", {{"count", 2}, {"values", two}})) << false << 129u
            << toPoints(Ipp32fcCppVector()) << Lines{warn("Unexpected record revision: 2"), warn(C_Closing)};
        // Text taken from the record is escaped before it is logged, so a line break cannot start
        // a second log line. The "%1" must come out unchanged, so it must not be used as a
        // placeholder while the message is built.
        QTest::newRow("revision with a line break")
            << QJsonValue(vectorRecord("1\nX %1", {{"count", 2}})) << false << 129u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn("Unexpected record revision: 1\\nX %1"), warn(C_Closing)};
        QTest::newRow("missing data")
            << QJsonValue(QJsonObject{{"_header", vectorRecord("1", {})["_header"]}}) << false << 136u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn(C_Failed), warn(C_Failed),
                     warn("Data array length 0 does NOT match expected count -1!"), warn(C_Closing)};
        // A value that is no array counts as an array of length 0. That matches the count of 0, so
        // this loads as an empty vector without a warning.
        QTest::newRow("values not an array") << QJsonValue(vectorRecord("1", {{"count", 0}, {"values", 5}}))
                                             << false << 0u << toPoints(Ipp32fcCppVector()) << Lines{};
        // Only the first two entries of an element are used and the 7 is ignored. Text in a plain
        // part becomes NaN and is no error, unlike in a sample object, where the same "x" gives
        // 133.
        QTest::newRow("part not converting is NaN")
            << QJsonValue(vectorRecord("1", {{"count", 1}, {"values", QJsonArray{QJsonArray{"x", 2, 7}}}}))
            << false << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(nan, 2)}) << Lines{};
        // The largest float is about 3.4e38, so 1e300 cannot be held; it becomes infinity with its
        // sign kept, and the load still succeeds.
        QTest::newRow("part beyond float range is infinite")
            << QJsonValue(
                   vectorRecord("1", {{"count", 1}, {"values", QJsonArray{QJsonArray{1e300, -1e300}}}}))
            << false << 0u
            << toPoints(Ipp32fcCppVector{Ipp32fcCpp(std::numeric_limits<float>::infinity(),
                                                    -std::numeric_limits<float>::infinity())})
            << Lines{};
        // An element needs at least two entries. The good sample before the bad one stays in the
        // output, and the load ends at once with 129, so no line about the length follows although
        // only one of two samples was read.
        for (auto const& bad :
             {std::make_pair("one entry", QJsonValue(QJsonArray{1})),
              std::make_pair("empty element", QJsonValue(QJsonArray{})),
              std::make_pair("number element", QJsonValue(5)),
              std::make_pair("object element", QJsonValue(QJsonObject{{"re", 1}, {"im", 2}}))})
            QTest::newRow(qPrintable(QString("malformed plain: %1").arg(bad.first)))
                << QJsonValue(vectorRecord(
                       "1", {{"count", 2}, {"values", QJsonArray{QJsonArray{1, 2}, bad.second}}}))
                << false << 129u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1, 2)}) << Lines{warn(C_Closing)};

        // Three floats are 12 bytes where one sample needs 8. The spare 4 bytes are less than a
        // whole sample and are dropped without a warning.
        const QByteArray twelve = floatsBE({1.5f, -2.25f, 7.0f});
        QTest::newRow("trailing payload bytes")
            << QJsonValue(vectorRecord("1L", {{"count", 1}, {"values", base64(qCompress(twelve))}})) << false
            << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1.5f, -2.25f)}) << Lines{};
        // The line breaks around the text are no Base64 characters and are skipped in decoding, so
        // wrapped text still loads.
        QTest::newRow("base64 with foreign characters")
            << QJsonValue(
                   vectorRecord("1L", {{"count", 1}, {"values", "\n" + base64(qCompress(twelve)) + "\n"}}))
            << false << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1.5f, -2.25f)}) << Lines{};
        // The prefix may exceed the needed bytes by less than one sample. For a count of 1 that is
        // up to 1 x 8 + 7 = 15, and here it is accepted although the stream inflates to only 8
        // bytes.
        const QByteArray eight = floatsBE({1.5f, -2.25f});
        QTest::newRow("prefix at count x 8 + 7")
            << QJsonValue(vectorRecord("1L", {{"count", 1}, {"values", base64(blockClaiming(eight, 15))}}))
            << false << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1.5f, -2.25f)}) << Lines{};
        // 16 is one more than the 15 allowed, so the block is refused as a whole. Refusal yields
        // no samples, and it is the comparison of 0 with the count of 1 that then gives 136.
        QTest::newRow("prefix beyond count x 8 + 7")
            << QJsonValue(vectorRecord("1L", {{"count", 1}, {"values", base64(blockClaiming(eight, 16))}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 1!"), warn(C_Closing)};
        // Would inflate fine into a 1 GiB buffer: refused before anything is allocated.
        QTest::newRow("prefix claiming a gigabyte")
            << QJsonValue(
                   vectorRecord("1L", {{"count", 1}, {"values", base64(blockClaiming(eight, 1u << 30))}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 1!"), warn(C_Closing)};
        // Now the prefix agrees with the count: 2^27 samples x 8 bytes are 2^30. The limit of
        // count x 8 + 7 cannot catch this one, but the stream gives only 8 bytes, and the output
        // must still end up empty.
        QTest::newRow("prefix claiming a gigabyte, count to match")
            << QJsonValue(vectorRecord(
                   "1L", {{"count", 1 << 27}, {"values", base64(blockClaiming(eight, 1u << 30))}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 134217728!"), warn(C_Closing)};
        // The stream holds 24 bytes behind a prefix of 8. Although the first 8 would make the one
        // sample wanted, the block is refused instead of being cut.
        QTest::newRow("stream longer than its prefix")
            << QJsonValue(
                   vectorRecord("1L", {{"count", 1}, {"values", base64(blockClaiming(twelve + twelve, 8))}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 1!"), warn(C_Closing)};
        // The prefix is right for one sample, so the failure comes from the bytes after it, which
        // are no zlib stream.
        QTest::newRow("corrupt stream")
            << QJsonValue(vectorRecord("1L", {{"count", 1}, {"values", base64(be32(8) + "garbage!")}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 1!"), warn(C_Closing)};
        // "0000" is hexadecimal for two bytes, fewer than the four of the prefix, so the reader
        // must check the length before it reads the prefix.
        QTest::newRow("block shorter than its prefix")
            << QJsonValue(vectorRecord("1L", {{"count", 1}, {"values", base64(QByteArray::fromHex("0000"))}}))
            << false << 136u << toPoints(Ipp32fcCppVector())
            << Lines{warn("Data array length 0 does NOT match expected count 1!"), warn(C_Closing)};

        // The record has no binMapFileSize, which the writer does put in; the key and the count
        // are enough for reading.
        QTest::newRow("blob ok") << QJsonValue(vectorRecord("1XL", {{"count", 1}, {"binMapFileId", "k"}}))
                                 << true << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1.5f, -2.25f)})
                                 << Lines{};
        // Without the blob the load stops with 129 before any lengths are compared, so there is no
        // "Data array length" line, unlike for a block that is found but refused.
        QTest::newRow("blob key missing")
            << QJsonValue(vectorRecord("1XL", {{"count", 1}, {"binMapFileId", "BINMAPID_9"}})) << true << 129u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn("Given `BinMap` does not have expected key \"BINMAPID_9\"."), warn(C_Closing)};
        QTest::newRow("blob key with control characters")
            << QJsonValue(vectorRecord("1XL", {{"count", 1}, {"binMapFileId", "a\r\nb"}})) << true << 129u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn("Given `BinMap` does not have expected key \"a\\r\\nb\"."), warn(C_Closing)};
        QTest::newRow("blob key not text")
            << QJsonValue(vectorRecord("1XL", {{"count", 1}, {"binMapFileId", 3}})) << true << 129u
            << toPoints(Ipp32fcCppVector())
            << Lines{warn("Given `BinMap` does not have expected key \"\"."), warn(C_Closing)};

        // An array without an envelope is read as a list of sample objects. No count is needed,
        // and in this form the text "NaN" is a valid part while other text is not.
        QTest::newRow("sample array, bare objects")
            << QJsonValue(
                   QJsonArray{QJsonObject{{"re", 1}, {"im", 2}}, QJsonObject{{"re", "NaN"}, {"im", -1}}})
            << false << 0u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1, 2), Ipp32fcCpp(nan, -1)}) << Lines{};
        // Samples have a revision of their own: "2" is expected, although the surrounding vector
        // layout uses "1". The lines come from the inside out: first the sample's, then the
        // element's with its code, then the closing one. The first sample stays in the output.
        QTest::newRow("sample array, element of revision 1")
            << QJsonValue(QJsonArray{
                   QJsonObject{{"re", 1}, {"im", 2}},
                   envelope("Ipp32fcCpp", "1", {{"re", 3}, {"im", 4}}),
               })
            << false << 129u << toPoints(Ipp32fcCppVector{Ipp32fcCpp(1, 2)})
            << Lines{warn("Unexpected record rev!  expected=2; actual=1"),
                     warn("JSON doesn't appear to be valid for conversion to `datalib::Ipp32fcCpp`."),
                     warn(C_ElementLine + "129"), warn(C_Closing)};
        // The sample loader returns 133 without logging for a bad part, so the element line is the
        // first trace of it. The element's code is passed on as the result of the whole load.
        QTest::newRow("sample array, part not a float")
            << QJsonValue(QJsonArray{QJsonObject{{"re", "x"}, {"im", 2}}}) << false << 133u
            << toPoints(Ipp32fcCppVector()) << Lines{warn(C_ElementLine + "133"), warn(C_Closing)};
        QTest::newRow("a number") << QJsonValue(5) << false << 129u << toPoints(Ipp32fcCppVector())
                                  << Lines{warn(C_Closing)};
        QTest::newRow("null") << QJsonValue() << false << 129u << toPoints(Ipp32fcCppVector())
                              << Lines{warn(C_Closing)};
    }
    void corruptRecords()
    {
        QFETCH(QJsonValue, json);
        QFETCH(bool, withBlob);
        QFETCH(uint, code);
        QFETCH(Points, samples);
        const Ipp32fcCppVector want = fromPoints(samples);
        QFETCH(Lines, lines);
        BinMap map;
        // The blob holds 8 bytes, one sample of 1.5 and -2.25. It is stored as "k" only for the
        // rows that ask for it.
        if (withBlob)
            map.set("k", qCompress(floatsBE({1.5f, -2.25f})));
        const std::shared_ptr<Json> tree = treeOf(json, map);

        zeftest::LogCapture cap;
        // The old sample must be gone after every row, failures included: the output is replaced
        // by what was read, even if that is nothing.
        Ipp32fcCppVector out{Ipp32fcCpp(9, 9)};
        QCOMPARE(datalib::conversions::json::loadJson(*tree, out), datalib::Error(code));
        QVERIFY(identical(out, want));
        ZEF_EXPECT_LOG(cap, lines);

        // The keyed read adds its line and gives nothing on failure.
        Json root;
        root.set("s", tree);
        // Starts as the opposite of the expected result, so the check also fails when the call
        // does not write the flag.
        bool ok = code != 0;
        const Ipp32fcCppVector keyed = root.toValue<Ipp32fcCppVector>("s", &ok);
        QCOMPARE(ok, code == 0);
        if (code == 0) {
            QVERIFY(identical(keyed, want));
        } else {
            // Here the keyed read is stricter than the direct one: samples that loadJson() left in
            // its output before failing are not handed on.
            QVERIFY(keyed.isEmpty());
            // For a child that is a record or an array, the keyed read logs the same lines as the
            // direct load and then one more with the code. The appended line must stay last
            // because the order is compared.
            if (tree->isObject() || tree->isArray())
                lines.append(
                    warn(QString("ERROR (%1) encountered while loading JSON; returning default value.")
                             .arg(code)));
            else
                lines.clear(); // a value or null child is no record: quietly empty
        }
        ZEF_EXPECT_LOG(cap, lines);
    }

    void largeCompressedRecordInflatesIntoTheVector()
    {
        // 64 MiB of zero samples compress to about 64 KB; reading them back
        // needs the vector it produces and a small buffer, not a second copy.
        const int samples = 8 << 20;
        QByteArray block;
        {
            // The payload lives in an inner scope, so its 64 MiB are released before memory use is
            // measured.
            const QByteArray payload(samples * 8, '\0');
            block = qCompress(payload, 7);
        }
        BinMap map;
        map.set("big", block);
        const std::shared_ptr<Json> tree =
            treeOf(vectorRecord("1XL", {{"count", samples}, {"binMapFileId", "big"}}), map);
        block.clear();

        Ipp32fcCppVector out;
        qint64 growth = 0;
        {
            // Created only after the tree is built and gone right after the load, so the growth is
            // that of loadJson() alone.
            zeftest::PeakResident peak;
            QVERIFY(peak.ok());
            QCOMPARE(datalib::conversions::json::loadJson(*tree, out), datalib::Error(0));
            growth = peak.growth();
        }
        // Based on the capacity the vector really took. At 8 bytes a sample this is 64 MiB, so the
        // limit below is about 86 MiB, while a vector plus an inflated copy of the block would
        // need 128 MiB.
        const qint64 vectorBytes = qint64(out.capacity()) * qint64(sizeof(Ipp32fcCpp));
        // A 16 MB allowance: a whole-block buffer beside the vector (64 MiB
        // here) must not fit in it.
        QVERIFY2(growth <= vectorBytes * 11 / 10 + (16 << 20),
                 qPrintable(QString("grew %1 bytes for a vector of %2").arg(growth).arg(vectorBytes)));
        QCOMPARE(out.size(), samples);
        // The vector must be sized once for the count and not grown in steps. An exact capacity
        // also keeps the limit above meaningful, since spare capacity would have raised it.
        QCOMPARE(out.capacity(), samples);
        // Looks at about 2000 samples spread over the vector instead of all 8 million. The stride
        // does not reach the last index, so that one is checked by itself.
        for (int i = 0; i < samples; i += 4099)
            QVERIFY(out[i].re == 0.0f && out[i].im == 0.0f);
        QVERIFY(out.last().re == 0.0f && out.last().im == 0.0f);
    }

    void keyedReadOfOtherChildren()
    {
        Json root;
        const Ipp32fcCppVector v{Ipp32fcCpp(1, 2)};
        // This child holds the vector itself, not a record of it, so the read takes the stored
        // value and nothing is parsed.
        root.set("held", datalib::makeShared<Json>(v));
        root.set("number", datalib::makeShared<Json>(1.0));
        zeftest::LogCapture cap;
        bool ok = false;
        QVERIFY(identical(root.toValue<Ipp32fcCppVector>("held", &ok), v));
        QVERIFY(ok);
        // A child of another kind and a missing child both give an empty vector and a false flag
        // without logging. The flag is the only way to tell them from a child with an empty
        // vector.
        QVERIFY(root.toValue<Ipp32fcCppVector>("number", &ok).isEmpty());
        QVERIFY(!ok);
        // The read before left the flag false, so it is set again to prove that the missing key
        // clears it.
        ok = true;
        QVERIFY(root.toValue<Ipp32fcCppVector>("missing", &ok).isEmpty());
        QVERIFY(!ok);
        ZEF_EXPECT_NO_LOG(cap);
    }

    // ---- single sample -----------------------------------------------------

    void sampleRecord()
    {
        // JSON has no number for NaN, so the writer stores it as the text "NaN", and the reader
        // must turn exactly that text back into a NaN.
        const Ipp32fcCpp s(std::numeric_limits<float>::quiet_NaN(), -0.5f);
        const QJsonObject rec = s.toQJsonValue().toObject();
        QCOMPARE(rec["_header"].toObject()["record_type"].toString(), QString("Ipp32fcCpp"));
        QCOMPARE(rec["_header"].toObject()["record_rev"].toString(), QString("2"));
        QCOMPARE(rec["data"].toObject(), (QJsonObject{{"re", "NaN"}, {"im", -0.5}}));
        Ipp32fcCpp back(1, 1);
        QCOMPARE(back.loadJson(Json(QJsonValue(rec))), datalib::Error(0));
        QVERIFY(std::isnan(back.re));
        QCOMPARE(back.im, -0.5f);
    }

    void sampleFailures_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<uint>("code");
        QTest::addColumn<Lines>("lines");
        const QString invalid = "JSON doesn't appear to be valid for conversion to `datalib::Ipp32fcCpp`.";
        // The revision is tested first and ends the load, so the wrong type "Other" gets no line
        // of its own here. The next row has the right revision, and only then is the type
        // reported.
        QTest::newRow("wrong revision, type not tested")
            << QJsonValue(envelope("Other", "1", {{"re", 1}, {"im", 2}})) << 129u
            << Lines{warn("Unexpected record rev!  expected=2; actual=1"), warn(invalid)};
        QTest::newRow("wrong type") << QJsonValue(envelope("Other", "2", {{"re", 1}, {"im", 2}})) << 129u
                                    << Lines{
                                           warn("Unexpected record type!  expected=Ipp32fcCpp; actual=Other"),
                                           warn(invalid)};
        QTest::newRow("no data") << QJsonValue(
                                        QJsonObject{{"_header", envelope("Ipp32fcCpp", "2", {})["_header"]}})
                                 << 129u << Lines{warn(invalid)};
        QTest::newRow("header not an object")
            << QJsonValue(QJsonObject{{"_header", 5}, {"data", QJsonObject()}}) << 129u
            << Lines{warn(invalid)};
        // A valid envelope with an unreadable part gives 133, not 129, and logs nothing. The
        // report is left to the caller, as the vector loader does with its element line.
        QTest::newRow("re not a float")
            << QJsonValue(envelope("Ipp32fcCpp", "2", {{"re", "x"}, {"im", 2}})) << 133u << Lines{};
        // An object without a header is read as the parts themselves. Its real part is fine, so
        // this row shows that a readable part is not stored when the other one is missing.
        QTest::newRow("im missing") << QJsonValue(QJsonObject{{"re", 1}}) << 133u << Lines{};
        QTest::newRow("an array") << QJsonValue(QJsonArray{1, 2}) << 133u << Lines{};
    }
    void sampleFailures()
    {
        QFETCH(QJsonValue, json);
        QFETCH(uint, code);
        QFETCH(Lines, lines);
        zeftest::LogCapture cap;
        Ipp32fcCpp s(5, 6);
        QCOMPARE(s.loadJson(Json(json)), datalib::Error(code));
        // A failed load must leave the sample as it was, so both parts have to be read before
        // either is assigned. With the row "im missing" an early store would leave 1 here instead
        // of 5.
        QCOMPARE(s.re, 5.0f);
        QCOMPARE(s.im, 6.0f);
        ZEF_EXPECT_LOG(cap, lines);
    }

    // ---- plain arrays ------------------------------------------------------

    void toArray()
    {
        const Ipp32fcCppVector v{Ipp32fcCpp(1, 2), Ipp32fcCpp(3, 4)};
        zeftest::LogCapture cap;
        // A null target is an error even though there are samples to copy, and it is reported in
        // the code as well as in the log.
        QCOMPARE(Ipp32fcCpp::toArray(v, nullptr, 2), datalib::Error(129));
        ZEF_EXPECT_LOG(cap, {warn("ERROR Given `target` is `nullptr`.")});

        // The count is the room in the target, and more room than samples is fine. The last three
        // values would become negative or 0 if cut to a 32-bit int; compared at full width they
        // all mean "copy both samples".
        for (unsigned long n : {0ul, 1ul, 2ul, 5ul, 1ul << 31, 1ul << 32, ULONG_MAX}) {
            // Filled with -1 and one longer than the vector, so a write past the copied samples
            // shows up in the entries that should be unchanged.
            Ipp32fc target[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
            QCOMPARE(Ipp32fcCpp::toArray(v, target, n), datalib::Error(0));
            const unsigned long copied = std::min(n, 2ul);
            for (unsigned long i = 0; i < 3; ++i) {
                const bool written = i < copied;
                QCOMPARE(target[i].re, written ? v[int(i)].re : -1.0f);
                QCOMPARE(target[i].im, written ? v[int(i)].im : -1.0f);
            }
        }
        ZEF_EXPECT_NO_LOG(cap);
    }

    void fromArray()
    {
        const Ipp32fc source[3] = {{1, 2}, {3, 4}, {5, 6}};
        zeftest::LogCapture cap;
        bool ok = false;
        QVERIFY(identical(Ipp32fcCpp::fromArray(source, 3, &ok),
                          Ipp32fcCppVector{Ipp32fcCpp(1, 2), Ipp32fcCpp(3, 4), Ipp32fcCpp(5, 6)}));
        QVERIFY(ok);
        ok = false;
        QVERIFY(Ipp32fcCpp::fromArray(source, 0, &ok).isEmpty());
        QVERIFY(ok);
        ok = false;
        // With a count of 0 the pointer is not needed, so null is accepted here and the result is
        // an empty vector with a true flag.
        QVERIFY(Ipp32fcCpp::fromArray(nullptr, 0, &ok).isEmpty());
        QVERIFY(ok);
        // A 32-bit signed count: 2^32 + 2 is 2, 2^31 is negative.
        QCOMPARE(Ipp32fcCpp::fromArray(source, (1ul << 32) + 2).size(), 2);
        // Cut to 32 bits, 2^31 becomes -2147483648. A negative count is treated like 0: an empty
        // vector, a true flag and no warning.
        ok = false;
        QVERIFY(Ipp32fcCpp::fromArray(source, 1ul << 31, &ok).isEmpty());
        QVERIFY(ok);
        ZEF_EXPECT_NO_LOG(cap);
        ok = true;
        // A null source with a positive count still gives a vector of that length, filled with
        // default samples. Only the flag and the warning tell the caller that nothing was copied.
        QVERIFY(identical(Ipp32fcCpp::fromArray(nullptr, 2, &ok), Ipp32fcCppVector(2)));
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(cap, {warn("ERROR `nullptr` detected while reading source array.")});
    }

    // ---- holder --------------------------------------------------------------

    void holder()
    {
        const Ipp32fcCppVector v{Ipp32fcCpp(1, 2), Ipp32fcCpp(3, 4)};
        const Json node(v);
        // The name is compared letter by letter, including the space in "> >". Registering the
        // vector type with Qt would change it, which is why the test columns carry points instead.
        QCOMPARE(node.getValue()->type(), QString("QVector<datalib::IppNfcCpp<float, Ipp32fc> >"));
        bool ok = false;
        // Without a map the holder writes a bare array in which each sample has its own envelope,
        // not one vector record. loadJson() below reads it by its sample-array path.
        const QJsonValue samples = node.toQJsonValue(&ok);
        QVERIFY(ok);
        QVERIFY(samples.isArray());
        QCOMPARE(samples.toArray().size(), 2);
        QCOMPARE(samples.toArray()[1].toObject()["data"].toObject(), (QJsonObject{{"re", 3}, {"im", 4}}));
        Ipp32fcCppVector back;
        QCOMPARE(datalib::conversions::json::loadJson(Json(samples), back), datalib::Error(0));
        QVERIFY(identical(back, v));

        BinMap map;
        // With a map the same holder writes one vector record and puts the samples into the blob
        // map under the next free key.
        const QJsonValue rec = node.getValue()->toQJsonValueWithBinary(map, Format::BinMapZlib7, "", &ok);
        QVERIFY(ok);
        QCOMPARE(rec.toObject()["data"].toObject()["binMapFileId"].toString(), QString("BINMAPID_0"));

        // Tolerant equality: 1.000001 equals 1; NaN equals NaN.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(datalib::AnyT<Ipp32fcCppVector>(Ipp32fcCppVector{Ipp32fcCpp(1.0f, nan)}) ==
                datalib::AnyT<Ipp32fcCppVector>(Ipp32fcCppVector{Ipp32fcCpp(1.000001f, nan)}));
        // The other side of the tolerance: a difference of one in a thousand must still count as
        // unequal, while one in a million above does not.
        QVERIFY(!(datalib::AnyT<Ipp32fcCppVector>(Ipp32fcCppVector{Ipp32fcCpp(1.0f, 0)}) ==
                  datalib::AnyT<Ipp32fcCppVector>(Ipp32fcCppVector{Ipp32fcCpp(1.001f, 0)})));
        // Vectors of different length are unequal whatever they hold; v.mid(1) has only the second
        // of the two samples.
        QVERIFY(!(datalib::AnyT<Ipp32fcCppVector>(v) == datalib::AnyT<Ipp32fcCppVector>(v.mid(1))));
        QCOMPARE(datalib::AnyT<Ipp32fcCppVector>().type(), QString("nullptr"));
    }

    // ---- double vectors --------------------------------------------------------

    void doubleVectors_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<Lines>("lines");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Only the revision and the data vary in most rows. The row with a wrong type builds its
        // envelope directly, because the type is fixed here.
        const auto rec = [](QString rev, QJsonObject data) {
            return QJsonValue(envelope("QVector<double>", rev, data));
        };
        QTest::newRow("plain") << rec("1", {{"count", 3}, {"values", QJsonArray{1, 2.5, "NaN"}}}) << true
                               << QVector<double>{1, 2.5, nan} << Lines{};
        // Text other than "NaN" is stored as a NaN and ends the reading, so the 3 is not reached.
        // Two values against a count of 3 then make the load fail. A complex record would go on
        // and succeed.
        QTest::newRow("plain stops at a non-number")
            << rec("1", {{"count", 3}, {"values", QJsonArray{1, "x", 3}}}) << false << QVector<double>{1, nan}
            << Lines{warn("ERROR Data array length 2 does NOT match expected count 3!"),
                     warn(C_DoubleClosing)};
        QTest::newRow("inline") << rec("1L",
                                       {{"count", 2}, {"values", base64(qCompress(doublesBE({1.25, -3})))}})
                                << true << QVector<double>{1.25, -3} << Lines{};
        // Two doubles and "abc" make 19 bytes. The limit for a count of 2 is 2 x 8 + 7 = 23, so
        // the three spare bytes are dropped and the record loads.
        QTest::newRow("inline, trailing bytes")
            << rec("1L", {{"count", 2}, {"values", base64(qCompress(doublesBE({1.25, -3}) + "abc"))}}) << true
            << QVector<double>{1.25, -3} << Lines{};
        QTest::newRow("inline, values not text")
            << rec("1L", {{"count", 0}, {"values", 5}}) << true << QVector<double>{} << Lines{};
        // The prefix is true this time: two doubles are 16 bytes. It is still refused, because a
        // count of 1 allows 15 at most, and the first value is not delivered either.
        QTest::newRow("inline, prefix beyond the count")
            << rec("1L", {{"count", 1}, {"values", base64(blockClaiming(doublesBE({1, 2}), 16))}}) << false
            << QVector<double>{}
            << Lines{warn("ERROR Data array length 0 does NOT match expected count 1!"),
                     warn(C_DoubleClosing)};
        QTest::newRow("blob") << rec("1XL", {{"count", 1}, {"binMapFileId", "d"}}) << true
                              << QVector<double>{4.5} << Lines{};
        QTest::newRow("blob key missing")
            << rec("1XL", {{"count", 1}, {"binMapFileId", "e"}}) << false << QVector<double>{}
            << Lines{warn("ERROR Internal `BinMap` does not have expected key \"e\"."),
                     warn(C_DoubleClosing)};
        // A key that is no text leads to the length comparison and not to the line about a missing
        // key, which is what a complex record logs in this case.
        QTest::newRow("blob key not text")
            << rec("1XL", {{"count", 1}, {"binMapFileId", 2}}) << false << QVector<double>{}
            << Lines{warn("ERROR Data array length 0 does NOT match expected count 1!"),
                     warn(C_DoubleClosing)};
        // Here a wrong type ends the load, even though the data would have read as a valid empty
        // vector.
        QTest::newRow("wrong type")
            << QJsonValue(envelope("QVector<Ipp32fcCpp>", "1", {{"count", 0}, {"values", QJsonArray()}}))
            << false << QVector<double>{}
            << Lines{warn("Unexpected record type!  expected=QVector<double>; actual=QVector<Ipp32fcCpp>"),
                     warn(C_DoubleClosing)};
        // The load gives up at the header, so only one failed lookup is logged and neither the
        // type nor the revision gets a line.
        QTest::newRow("header missing")
            << QJsonValue(QJsonObject{{"data", QJsonObject{{"count", 0}}}}) << false << QVector<double>{}
            << Lines{warn(C_Failed), warn(C_DoubleClosing)};
        QTest::newRow("unknown revision")
            << rec("9", {{"count", 0}}) << false << QVector<double>{}
            << Lines{warn("ERROR Unexpected record revision: 9"), warn(C_DoubleClosing)};
        QTest::newRow("revision with a line break")
            << rec("9\n%1", {{"count", 0}}) << false << QVector<double>{}
            << Lines{warn("ERROR Unexpected record revision: 9\\n%1"), warn(C_DoubleClosing)};
        QTest::newRow("blob key with control characters")
            << rec("1XL", {{"count", 1}, {"binMapFileId", "e\x1b%1"}}) << false << QVector<double>{}
            << Lines{warn("ERROR Internal `BinMap` does not have expected key \"e\\u001b%1\"."),
                     warn(C_DoubleClosing)};
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << true << QVector<double>{1, 2} << Lines{};
        // A bare array also stops at the first value that is no number, but here the bad value is
        // not stored: 1 and 2 are kept, and the 4 after it is not read.
        QTest::newRow("array with a string") << QJsonValue(QJsonArray{1, 2, "x", 4}) << false
                                             << QVector<double>{1, 2} << Lines{warn(C_DoubleClosing)};
        QTest::newRow("null") << QJsonValue() << false << QVector<double>{} << Lines{warn(C_DoubleClosing)};
    }
    void doubleVectors()
    {
        QFETCH(QJsonValue, json);
        QFETCH(bool, ok);
        QFETCH(QVector<double>, values);
        QFETCH(Lines, lines);
        BinMap map;
        // Attached for every row; only records of revision "1XL" that name the key "d" make use of
        // it.
        map.set("d", qCompress(doublesBE({4.5})));
        const std::shared_ptr<Json> tree = treeOf(json, map);
        zeftest::LogCapture cap;
        bool got = !ok;
        const QVector<double> read = tree->toValue<QVector<double>>(&got);
        QCOMPARE(got, ok);
        QCOMPARE(read.size(), values.size());
        // NaN does not equal itself, so comparing the two vectors as a whole would fail the rows
        // that expect one. The sizes were compared before, which keeps the index valid in both.
        for (int i = 0; i < read.size(); ++i)
            QVERIFY(read[i] == values[i] || (std::isnan(read[i]) && std::isnan(values[i])));
        ZEF_EXPECT_LOG(cap, lines);

        Json root;
        root.set("x", tree);
        got = !ok;
        // Unlike for complex samples, the keyed read hands on the values read before a failure and
        // adds no line of its own, so the sizes and the log must match the direct read.
        QCOMPARE(root.toValue<QVector<double>>("x", &got).size(), values.size());
        QCOMPARE(got, ok);
        ZEF_EXPECT_LOG(cap, lines);
        // A missing key must clear the flag, give an empty vector and log nothing, whatever the
        // row's own record did.
        got = true;
        QVERIFY(root.toValue<QVector<double>>("missing", &got).isEmpty());
        QVERIFY(!got);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void doubleVectorHolder()
    {
        // The node holds the vector itself, so the read returns the stored value with no record,
        // count or revision involved.
        const Json node(QVector<double>{1, 2});
        bool ok = false;
        QCOMPARE(node.toValue<QVector<double>>(&ok), (QVector<double>{1, 2}));
        QVERIFY(ok);
    }
};

QTEST_GUILESS_MAIN(TstVectorRecords)
#include "tst_vectorrecords.moc"
