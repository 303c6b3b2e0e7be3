// Trees to and from Qt JSON values: the plain family, the binary family with
// its blob-map merge, conflict code and key hand-out, and trees built from Qt values.
#include "Json.h"
#include "LogCapture.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>

using datalib::Any;
using datalib::AnyT;
using datalib::BinMap;
using datalib::Error;
using datalib::Json;
using datalib::makeShared;
using datalib::conversions::json::Format;
using datalib::keys::String;
using JsonPtr = std::shared_ptr<Json>;

namespace {

// A value whose holder moves its payload into the blob map, as a vector
// record does: with an empty key it takes a fresh one.
struct Blob {
    QByteArray payload;
    bool operator==(Blob const& o) const { return payload == o.payload; }
};

} // namespace

// Must be declared before anything instantiates this member for Blob, which blobNode below may do.
// A null holder still counts as success: the result is JSON null with ok set to true. Otherwise
// the bytes come back as Latin-1 text, one character for each byte.
template <> QJsonValue datalib::AnyT<Blob const>::toQJsonValue(bool* ok) const
{
    if (ok)
        *ok = true;
    return isNull() ? QJsonValue() : QJsonValue(QString::fromLatin1(getValueConst()->payload));
}

// Puts the payload in the map and returns a small reference object in its place. Unlike the plain
// conversion above, it dereferences the holder's value without a null check, so it needs a holder
// that has a value.
template <>
QJsonValue datalib::AnyT<Blob const>::toQJsonValueWithBinary(BinMap& map, Format format, std::string key,
                                                             bool* ok) const
{
    if (ok)
        *ok = true;
    // With an empty key, add() supplies the id by storing an empty placeholder, and the set() that
    // follows replaces it with the payload. A non-empty key is used as it stands, so the caller
    // must have made sure that it is free.
    const String id = key.empty() ? map.add(QByteArray()) : String(key);
    map.set(id, getValueConst()->payload);
    // collectIds recognises a reference by these two member names, so a change here has to be made
    // there too.
    return QJsonObject{{"id", id.toQString()}, {"format", int(format)}};
}

namespace {

const char* const C_Unknown = "ERROR The data type is unknown in this context.";
const char* const C_Unsupported = "Given `QJsonValue` contains unsupported data.";

JsonPtr blobNode(const char* payload)
{
    return makeShared<Json>(Blob{QByteArray(payload)});
}

// The holder is created as a plain Any from an AnyT<double>, so the typed conversion of the
// derived class is not available to it. Converting the node gives JSON null, a false flag and the
// C_Unknown warning.
JsonPtr failingNode()
{
    return makeShared<Json>(std::make_shared<Any>(*std::make_shared<AnyT<double>>(1.0)));
}

// Stores the entries under exactly the given keys, without asking the map for fresh ones. Payloads
// are C strings, so each ends at its first NUL byte.
BinMap mapOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    BinMap map;
    for (auto const& e : entries)
        map.set(String(e.first), QByteArray(e.second));
    return map;
}

// Every reference in the converted value points at the payload its holder stored.
void collectIds(QJsonValue const& v, QStringList& ids)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // An object with both members is taken as a reference and not searched further, so test
        // trees must not use this pair of keys for ordinary data. QJsonObject iterates in key
        // order, so the ids under "a" come before those under "z".
        if (o.contains("id") && o.contains("format"))
            ids << o.value("id").toString();
        else
            for (auto it = o.begin(); it != o.end(); ++it)
                collectIds(it.value(), ids);
    } else if (v.isArray()) {
        for (QJsonValue const& e : v.toArray())
            collectIds(e, ids);
    }
}

// An absent key gives a visible marker rather than an empty string, so a failed comparison tells a
// missing entry from an empty payload.
QString blobText(BinMap const& map, QString const& key)
{
    const auto it = map.m_blobs.find(String(key));
    return it == map.m_blobs.end() ? QStringLiteral("<missing>") : QString::fromLatin1(*it->second);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without that ending.
class TstJsonQt : public QObject {
    Q_OBJECT
private slots:
    void plainFamily()
    {
        zeftest::LogCapture cap;
        Json obj;
        obj.set("b", makeShared<Json>(2));
        obj.set("a", makeShared<Json>(std::nan("")));
        obj.set(String("\xc3\xa9"), makeShared<Json>("text"));
        // A null pointer still creates the entry. It converts to JSON null, just like the empty
        // node stored under "n".
        obj.set("gap", JsonPtr());
        obj.set("n", makeShared<Json>());
        obj.set("arr", makeShared<Json>(QJsonArray{true, 1.5}));
        // The array has two elements, so setting index 3 leaves a gap at index 2. The result is
        // [true, 1.5, null, 1.5]; 1.5f is exact in binary, so widening it to double changes
        // nothing.
        obj.get("arr")->set(3, makeShared<Json>(1.5f));
        // Flags in these tests mostly start at the opposite of the expected result, so a
        // conversion that forgets to write the flag is caught.
        bool ok = false;
        const QJsonObject q = obj.toQJsonObject(&ok);
        QVERIFY(ok);
        // Keys come out sorted, not in insertion order. The two-byte UTF-8 key must arrive as one
        // character, which sorts after the ASCII names.
        QCOMPARE(q.keys(), (QStringList{"a", "arr", "b", "gap", "n", QString::fromUtf8("\xc3\xa9")}));
        // JSON has no number for NaN, so the value travels as the string "NaN".
        QCOMPARE(q.value("a"), QJsonValue("NaN"));
        QCOMPARE(q.value("b"), QJsonValue(2.0));
        QCOMPARE(q.value("gap"), QJsonValue());
        QCOMPARE(q.value("n"), QJsonValue());
        QCOMPARE(q.value("arr"), QJsonValue(QJsonArray{true, 1.5, QJsonValue(), 1.5}));
        QCOMPARE(obj.toQJsonValue(&ok), QJsonValue(q));
        ZEF_EXPECT_NO_LOG(cap);

        // Wrong kinds.
        ok = true;
        // Asking for the wrong container kind gives an empty result and a false flag, not a
        // one-element wrapper.
        QVERIFY(obj.toQJsonArray(&ok).isEmpty());
        QVERIFY(!ok);
        ok = true;
        QVERIFY(Json(QJsonArray{1}).toQJsonObject(&ok).isEmpty());
        QVERIFY(!ok);
        ok = false;
        QCOMPARE(Json().toQJsonValue(&ok), QJsonValue());
        QVERIFY(ok);
        QCOMPARE(Json(3).toQJsonValue(&ok), QJsonValue(3.0));

        // A failing holder anywhere below makes the plain flag false.
        Json withFailure;
        withFailure["x"]["y"] = failingNode();
        ok = true;
        // The failing leaf becomes null in its place and the structure around it is kept, so only
        // the flag tells the caller that data was lost.
        QCOMPARE(withFailure.toQJsonObject(&ok), (QJsonObject{{"x", QJsonObject{{"y", QJsonValue()}}}}));
        QVERIFY(!ok);
        Json arr;
        arr.push_back(makeShared<Json>(1));
        arr.push_back(failingNode());
        ok = true;
        QCOMPARE(arr.toQJsonArray(&ok), (QJsonArray{1, QJsonValue()}));
        QVERIFY(!ok);
        ok = true;
        arr.toQJsonValue(&ok);
        QVERIFY(!ok);
        // One warning comes from each of the three conversions above: the object, the array, and
        // the array again through toQJsonValue.
        ZEF_EXPECT_LOG(cap,
                       {{QtWarningMsg, C_Unknown}, {QtWarningMsg, C_Unknown}, {QtWarningMsg, C_Unknown}});

        // ...while the binary family reports only the kind.
        BinMap map;
        ok = false;
        withFailure.toQJsonObjectWithBinary(map, Format::Auto, std::string(), &ok);
        QVERIFY(ok);
        ok = false;
        arr.toQJsonArrayWithBinary(map, Format::Auto, std::string(), &ok);
        QVERIFY(ok);
        ok = true;
        // When the node is itself a value, there is no container kind to report, so the holder's
        // failure does reach the flag.
        failingNode()->toQJsonValueWithBinary(map, Format::Auto, std::string(), &ok);
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(cap,
                       {{QtWarningMsg, C_Unknown}, {QtWarningMsg, C_Unknown}, {QtWarningMsg, C_Unknown}});
        ok = true;
        QVERIFY(arr.toQJsonObjectWithBinary(map, Format::Auto, std::string(), &ok).isEmpty());
        QVERIFY(!ok);
        ok = true;
        QVERIFY(withFailure.toQJsonArrayWithBinary(map, Format::Auto, std::string(), &ok).isEmpty());
        QVERIFY(!ok);
        // Neither the failed holders nor the calls on the wrong kind may leave entries behind in
        // the caller's map.
        QVERIFY(map.m_blobs.empty());
        // Drops whatever was captured after the last log check; the output of the wrong-kind calls
        // is not asserted here.
        cap.clear();
    }

    void documentsAndText()
    {
        BinMap map;
        bool ok = true;
        // A QJsonDocument holds only an array or an object at its root, so a scalar or null node
        // gives an empty document, and empty text below, instead of "1.5" or "null".
        QVERIFY(Json(1.5).toQJsonDocumentWithBinary(map, Format::Auto, std::string(), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(Json().toQJsonDocumentWithBinary(map, Format::Auto, std::string(), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(Json(1.5).toJsonQByteArrayWithBinary(map, Format::Auto, std::string(), true).isEmpty());
        QVERIFY(Json().toJsonQByteArrayWithBinary(map, Format::Auto, std::string(), false).isEmpty());

        Json tree;
        // Indexing a fresh node with 2 turns it into an array whose slots 0 and 1 are gaps,
        // written as null.
        tree["b"][2] = Json(-3);
        tree["a"] = Json(std::numeric_limits<double>::infinity());
        tree["c"] = Json("x\ty");
        tree["d"] = Json(0.1f);
        const QJsonDocument doc = tree.toQJsonDocumentWithBinary(map, Format::Auto, std::string(), &ok);
        QVERIFY(ok);
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value("b"), QJsonValue(QJsonArray{QJsonValue(), QJsonValue(), -3}));
        QVERIFY(
            Json(QJsonArray{}).toQJsonDocumentWithBinary(map, Format::Auto, std::string(), &ok).isArray());
        QVERIFY(ok);

        // A tree of scalars gives the same text under every format value, 8 and above too.
        for (bool compact : {true, false}) {
            // The plain text is the reference: with no blobs in the tree, the binary family has to
            // produce the same bytes.
            const QByteArray plain = tree.toJsonQByteArray(compact);
            QVERIFY(!plain.isEmpty());
            for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 8, 200}) {
                Error error = 1;
                // The key "k" is offered but no holder takes it, so there is no conflict and the
                // map stays empty.
                QCOMPARE(
                    tree.toJsonQByteArrayWithBinary(map, static_cast<Format>(format), "k", compact, &error),
                    plain);
                QCOMPARE(error, Error(0));
            }
        }
        QVERIFY(map.m_blobs.empty());
        // Infinity is written as 1e999, which is a valid JSON number but lies beyond the largest
        // double, about 1.8e308. 0.1f is widened to double before printing, which exposes its
        // rounding as 0.10000000149011612.
        QCOMPARE(tree.toJsonQByteArrayWithBinary(map, Format::Auto, std::string(), true),
                 QByteArray("{\"a\":1e999,\"b\":[null,null,-3],\"c\":\"x\\ty\",\"d\":0.10000000149011612}"));
    }

    void nodeBlobMapsAreMergedFirst()
    {
        // {"a": blob, "z": {"inner": blob}} where "z" carries a map that already holds
        // BINMAPID_0: the holder met first must not take that key.
        Json tree;
        // "a" is converted before "z". If the map on "z" were merged only on reaching that node,
        // "first" would already have been given BINMAPID_0, and the stored "old" would collide
        // with it.
        tree["a"] = blobNode("first");
        tree["z"]["inner"] = blobNode("second");
        tree.get("z")->binMapSet(mapOf({{"BINMAPID_0", "old"}, {"named", "kept"}}));

        BinMap out;
        out.set(String("caller"), QByteArray("mine"));
        Error error = 1;
        bool ok = false;
        const QJsonValue value =
            tree.toQJsonValueWithBinary(out, Format::BinMapZlib7, std::string(), &ok, &error);
        QCOMPARE(error, Error(0));
        QVERIFY(ok);
        QStringList ids;
        collectIds(value, ids);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(std::set<QString>(ids.begin(), ids.end()).size(), std::size_t(2));
        QCOMPARE(blobText(out, ids[0]), QStringLiteral("first"));
        QCOMPARE(blobText(out, ids[1]), QStringLiteral("second"));
        QVERIFY(!ids.contains("BINMAPID_0"));
        QCOMPARE(blobText(out, "BINMAPID_0"), QStringLiteral("old"));
        QCOMPARE(blobText(out, "named"), QStringLiteral("kept"));
        QCOMPARE(blobText(out, "caller"), QStringLiteral("mine"));
        // The five entries are "caller", BINMAPID_0, "named" and the two blobs under fresh keys.
        QCOMPARE(out.m_blobs.size(), std::size_t(5));
        // The format reaches every holder unchanged.
        QCOMPARE(value.toObject().value("a").toObject().value("format").toInt(), int(Format::BinMapZlib7));
    }

    void mergeConflicts_data()
    {
        // inCallerMap chooses where the second entry for "k" lives: in the map passed in, or on
        // the sibling node "y". sameBytes decides whether the two entries agree; only differing
        // bytes give code 131.
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<bool>("inCallerMap");
        QTest::addColumn<Error>("code");
        QTest::newRow("same key, same bytes in two node maps") << true << false << Error(0);
        QTest::newRow("same key, other bytes in two node maps") << false << false << Error(131);
        QTest::newRow("node map against the caller's map, same bytes") << true << true << Error(0);
        QTest::newRow("node map against the caller's map, other bytes") << false << true << Error(131);
    }

    // A conflict is reported but does not stop the conversion: the text is complete in all rows,
    // and "k" remains a single entry. Which of the two payloads survives is not checked.
    void mergeConflicts()
    {
        QFETCH(bool, sameBytes);
        QFETCH(bool, inCallerMap);
        QFETCH(Error, code);
        Json tree;
        tree["x"] = Json(1.0);
        tree["y"] = Json(2.0);
        tree.get("x")->binMapSet(mapOf({{"k", "bytes"}}));
        BinMap out;
        if (inCallerMap)
            out.set(String("k"), QByteArray(sameBytes ? "bytes" : "other"));
        else
            tree.get("y")->binMapSet(mapOf({{"k", sameBytes ? "bytes" : "other"}}));

        // A start value that no row expects shows that the call writes the code on success as
        // well.
        Error error = 12345;
        const QByteArray text =
            tree.toJsonQByteArrayWithBinary(out, Format::Auto, std::string(), true, &error);
        QCOMPARE(error, code);
        QCOMPARE(text, QByteArray("{\"x\":1,\"y\":2}"));
        QCOMPARE(out.m_blobs.size(), std::size_t(1));
        // The value, object and document conversions must report the same code as the text
        // conversion above.
        for (auto convert : std::vector<std::function<void(BinMap&, Error*)>>{
                 [&](BinMap&m, Error*e) {
                     tree.toQJsonValueWithBinary(m, Format::Auto, std::string(), nullptr, e);
                 },
                 [&](BinMap&m, Error*e) {
                     tree.toQJsonObjectWithBinary(m, Format::Auto, std::string(), nullptr, e);
                 },
                 [&](BinMap&m, Error*e) {
                     tree.toQJsonDocumentWithBinary(m, Format::Auto, std::string(), nullptr, e);
                 },
             }) {
            // Each conversion gets a new map, because merging fills the one it is given and an
            // earlier run would change the starting state of the next.
            BinMap again;
            if (inCallerMap)
                again.set(String("k"), QByteArray(sameBytes ? "bytes" : "other"));
            error = 12345;
            convert(again, &error);
            QCOMPARE(error, code);
        }
    }

    void counterIsCarriedOver()
    {
        Json tree;
        tree["v"] = Json(1.0);
        BinMap nodeMap;
        // The merge must bring the counter along with the entries. A map that starts from scratch
        // hands out BINMAPID_0 first, whereas here the next key has to be BINMAPID_41.
        nodeMap.m_keyCounter = 41;
        nodeMap.set(String("x"), QByteArray("1"));
        tree.binMapSet(nodeMap);
        tree["b"] = blobNode("p");
        BinMap out;
        const QJsonValue value = tree.toQJsonValueWithBinary(out, Format::Auto, std::string());
        QCOMPARE(value.toObject().value("b").toObject().value("id").toString(),
                 QStringLiteral("BINMAPID_41"));
    }

    void nonEmptyKeyIsUsedOnce()
    {
        // Three blobs compete for one key, with a plain number between them that needs none. The
        // first blob gets "given", and the other two take BINMAPID_0 and BINMAPID_1.
        Json tree;
        tree.push_back(blobNode("one"));
        tree.push_back(blobNode("two"));
        tree.push_back(makeShared<Json>(5));
        tree.push_back(blobNode("three"));

        BinMap out;
        Error error = 12345;
        const QJsonValue value =
            tree.toQJsonValueWithBinary(out, Format::BinMapZlib0, "given", nullptr, &error);
        // Later vectors keep their data under fresh keys, but the caller hears of them.
        QCOMPARE(error, Error(131));
        QStringList ids;
        collectIds(value, ids);
        QCOMPARE(ids, (QStringList{"given", "BINMAPID_0", "BINMAPID_1"}));
        QCOMPARE(blobText(out, "given"), QStringLiteral("one"));
        QCOMPARE(blobText(out, "BINMAPID_0"), QStringLiteral("two"));
        QCOMPARE(blobText(out, "BINMAPID_1"), QStringLiteral("three"));

        // A key the map already holds is never handed out.
        BinMap taken = mapOf({{"given", "caller's"}});
        // collectIds appends, so the list has to be emptied first. As "given" is occupied this
        // time, all three blobs take fresh keys, 0 to 2, and the caller's bytes stay as they were.
        ids.clear();
        collectIds(tree.toQJsonValueWithBinary(taken, Format::BinMapZlib0, "given"), ids);
        QCOMPARE(ids, (QStringList{"BINMAPID_0", "BINMAPID_1", "BINMAPID_2"}));
        QCOMPARE(blobText(taken, "given"), QStringLiteral("caller's"));

        // A value node on its own takes the key.
        BinMap single;
        error = 12345;
        QCOMPARE(blobNode("s")
                     ->toQJsonValueWithBinary(single, Format::Auto, "only", nullptr, &error)
                     .toObject()
                     .value("id"),
                 QJsonValue("only"));
        QCOMPARE(error, Error(0));

        // One vector beside plain values is no conflict.
        Json one;
        // The number comes first on purpose: a plain value must not use up the key before the blob
        // at index 1 asks for it.
        one.push_back(makeShared<Json>(5));
        one.push_back(blobNode("x"));
        BinMap oneOut;
        error = 12345;
        one.toQJsonValueWithBinary(oneOut, Format::BinMapZlib0, "given", nullptr, &error);
        QCOMPARE(error, Error(0));
        QCOMPARE(blobText(oneOut, "given"), QStringLiteral("x"));
    }

    void fromQtValues()
    {
        zeftest::LogCapture cap;
        const QJsonObject source{{"n", 3},
                                 {"s", "NaN"},
                                 {"b", true},
                                 {"z", QJsonValue()},
                                 {"arr", QJsonArray{1, QJsonValue(), QJsonArray{}}},
                                 {"o", QJsonObject{{"k", "v"}}}};
        Json tree(source);
        QVERIFY(tree.isObject());
        QCOMPARE(tree.size(), std::size_t(6));
        // QJsonValue reports numbers as double, so the integer 3 gets a double holder.
        QCOMPARE(tree.get("n")->getValue()->type(), QStringLiteral("double"));
        QCOMPARE(tree.get("s")->getValue()->type(), QStringLiteral("datalib::keys::String"));
        bool ok = false;
        // Loading keeps "NaN" as a string holder; it becomes a number only when a double is
        // requested. This is the way back for the NaN written as text in plainFamily.
        QVERIFY(std::isnan(tree.get("s")->toValue<double>(&ok)));
        QVERIFY(ok);
        QCOMPARE(tree.get("b")->getValue()->type(), QStringLiteral("bool"));
        QVERIFY(tree.contains("z"));
        QVERIFY(tree.get("z")->isNull());
        QVERIFY(tree.get("arr")->contains(1)); // a null element is a node, not a gap
        QVERIFY(tree.get("arr")->get(1)->isNull());
        QVERIFY(tree.get("arr")->get(2)->isArray());
        QCOMPARE(tree.toQJsonObject(), source);
        ZEF_EXPECT_NO_LOG(cap);

        // Round trip: only bool, double and string holders come back.
        Json typed;
        typed["i"] = Json(3);
        typed["u"] = Json(static_cast<unsigned short>(4));
        typed["f"] = Json(0.5f);
        const Json back(typed.toQJsonValue());
        for (const char* key : {"i", "u", "f"})
            QCOMPARE(back.get(key)->getValue()->type(), QStringLiteral("double"));
        // The trees differ because their holder types differ (int, unsigned short and float
        // against double), although 3, 4 and 0.5 give identical JSON, as the next check shows.
        QVERIFY(back != typed);
        QCOMPARE(back.toQJsonValue(), typed.toQJsonValue());

        // Every loader drops the node's blob map and returns 0.
        const BinMap map = mapOf({{"k", "v"}});
        const std::vector<std::function<Error(Json&)>> loaders = {
            [&](Json& j) { return j.loadQJsonValue(source); },
            [&](Json& j) { return j.setObject(source); },
            [&](Json& j) { return j._setArray(QJsonArray{1}); },
            [&](Json& j) { return j.setValue(QJsonValue(source)); },
            [&](Json& j) { return j.setValue(QJsonValue(2.0)); },
            [&](Json& j) { return j.loadQJsonValue(QJsonValue()); },
        };
        for (auto const& load : loaders) {
            // Starts with both a value and a blob map, so a loader that replaced the content but
            // kept the old map would be noticed.
            Json j(1.0);
            j.binMapSet(map);
            QCOMPARE(load(j), Error(0));
            QVERIFY(j.binMap().m_blobs.empty());
        }
        Json j;
        // setValue with an array turns the node into an array instead of wrapping the array in a
        // value holder.
        j.setValue(QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(j.toQJsonValue(), QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(*makeShared<Json>(QJsonValue(2.5)), Json(2.5));
        ZEF_EXPECT_NO_LOG(cap);

        // Undefined values.
        const QJsonValue undefined(QJsonValue::Undefined);
        // An undefined value is loaded as null. The warning is the only sign of it, since the
        // loaders and converters below still report code 0.
        QVERIFY(Json(undefined).isNull());
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Unsupported}});
        j = Json(1.0);
        QCOMPARE(j.setValue(undefined), Error(0));
        QVERIFY(j.isNull());
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Unsupported}});
        // Undefined gives no node at all, while JSON null gives a node that is null;
        // convertQJsonValue2Any checks the latter.
        QVERIFY(!Json::_convertQJsonValue2JsonValue(undefined));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Unsupported}});
        Error error = 7;
        QVERIFY(!Json::_convertQJsonValue2Any(undefined, &error));
        QCOMPARE(error, Error(0));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Unsupported}});
    }

    void convertQJsonValue2Any_data()
    {
        // An empty type stands for a null holder pointer. JSON null gives one with code 0 and no
        // log, while arrays and objects give one with code 129 and a warning, since a holder
        // carries only a single value.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<Error>("code");
        QTest::addColumn<bool>("logs");
        QTest::newRow("bool") << QJsonValue(false) << "bool" << Error(0) << false;
        QTest::newRow("double") << QJsonValue(3) << "double" << Error(0) << false;
        QTest::newRow("string") << QJsonValue("s") << "datalib::keys::String" << Error(0) << false;
        QTest::newRow("null") << QJsonValue() << "" << Error(0) << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{}) << "" << Error(129) << true;
        QTest::newRow("object") << QJsonValue(QJsonObject{}) << "" << Error(129) << true;
    }

    void convertQJsonValue2Any()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, type);
        QFETCH(Error, code);
        QFETCH(bool, logs);
        zeftest::LogCapture cap;
        Error error = 12345;
        const std::shared_ptr<Any> holder = Json::_convertQJsonValue2Any(value, &error);
        QCOMPARE(error, code);
        QCOMPARE(holder ? holder->type() : QString(), type);
        // The expected message contains the function's full signature, so renaming it or changing
        // its parameters means updating this text.
        if (logs)
            ZEF_EXPECT_LOG(
                cap, {{QtWarningMsg, "static std::shared_ptr<datalib::Any> "
                                     "datalib::Json::_convertQJsonValue2Any(const QJsonValue&, "
                                     "datalib::Error*) ERROR Given `QJsonValue` is an unsupported type."}});
        ZEF_EXPECT_NO_LOG(cap);
        // The node converter accepts all rows, including the array and object that the holder
        // converter rejects, and each value must survive the round trip.
        const JsonPtr node = Json::_convertQJsonValue2JsonValue(value);
        QVERIFY(node);
        QCOMPARE(node->toQJsonValue(), value);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstJsonQt)
#include "tst_jsonqt.moc"
