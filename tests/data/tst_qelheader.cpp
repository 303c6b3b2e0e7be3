// Record header: stamping, exact type and revision checks with their warnings,
// the JSON form, and reading a header from tree nodes and holders.
#include "LogCapture.h"
#include "QelHeader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <ctime>

using datalib::Any;
using datalib::AnyT;
using datalib::Json;
using datalib::QelHeader;

namespace {

// Sets the fields one by one on a default header instead of using the stamping constructor, so
// date and time are fixed and whole headers can be compared.
QelHeader header(QString type, QString rev, QString date = "01/02/2024", QString time = "03:04:05")
{
    QelHeader h;
    h.recordType = type;
    h.recordRev = rev;
    h.date = date;
    h.time = time;
    return h;
}

// Wraps plain JSON in a tree node, the shared form that Json::set is given in getValueRules.
std::shared_ptr<Json> nodeOf(QJsonValue const& v)
{
    return datalib::makeShared<Json>(v);
}

// Builds a node whose holder exists but carries no header. This differs from a null node, and
// toValue and getValue report it differently.
std::shared_ptr<Json> emptyHeaderHolderNode()
{
    return datalib::makeShared<Json>(std::shared_ptr<Any>(std::make_shared<AnyT<QelHeader>>()));
}

} // namespace

class TstQelHeader : public QObject {
    Q_OBJECT
private slots:
    void constants()
    {
        // The literals are spelled out because these names form the JSON layout; a renamed key
        // would no longer match the objects used in loadJson_data.
        QCOMPARE(datalib::QelHeaderJsonKeys::recordTypeStr, QString("record_type"));
        QCOMPARE(datalib::QelHeaderJsonKeys::recordRevStr, QString("record_rev"));
        QCOMPARE(datalib::QelHeaderJsonKeys::dateStr, QString("date"));
        QCOMPARE(datalib::QelHeaderJsonKeys::timeStr, QString("time"));
        QCOMPARE(datalib::jsonHeaderStringKey, QString("_header"));
    }

    void defaultIsEmpty()
    {
        const QelHeader h;
        QVERIFY(h.recordType.isEmpty() && h.recordRev.isEmpty() && h.date.isEmpty() && h.time.isEmpty());
    }

    void stampsUtcDateAndTime()
    {
        // A zone 14 hours ahead of UTC, so a local-time stamp cannot pass for UTC.
        const QByteArray oldZone = qgetenv("TZ");
        // Kept apart from the value so that the guard can tell a TZ that was empty from one that
        // was not set.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        // POSIX offsets count from local time to UTC, so -14 means ahead: 20:00 UTC reads as 10:00
        // on the next day. tzset() then makes the C library take up the new value.
        qputenv("TZ", "ZEF-14");
        tzset();
        // A failing QCOMPARE or QVERIFY returns from the test early. The guard restores the zone
        // on that path too, so later tests do not run in the changed one.
        const auto restoreZone = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", oldZone);
            else
                qunsetenv("TZ");
            tzset();
        });
        // The two readings, widened by a second on each side, bracket the moment at which the
        // constructor takes its stamp.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const QelHeader h("QVector<Ipp32fcCpp>", "1XL");
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        QCOMPARE(h.recordType, QString("QVector<Ipp32fcCpp>"));
        QCOMPARE(h.recordRev, QString("1XL"));
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d\\d\\d$").match(h.date).hasMatch(),
                 qPrintable(h.date));
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(h.time).hasMatch(), qPrintable(h.time));
        // Month comes first: 01/02/2024 is the second of January.
        QDateTime stamped = QDateTime::fromString(h.date + " " + h.time, "MM/dd/yyyy hh:mm:ss");
        // The parsed value counts as local time. This relabels it as UTC without shifting the
        // clock fields, which the comparison below needs.
        stamped.setTimeSpec(Qt::UTC);
        QVERIFY(stamped.isValid());
        // The stamp has whole seconds only, so the lower bound loses its milliseconds as well:
        // 12:00:04.700 becomes 12:00:04.000, and a stamp of 12:00:05 lies inside.
        QVERIFY(stamped >= before.addMSecs(-before.time().msec()) && stamped <= after);
        // Copies keep the stamp.
        const QelHeader copy = h;
        QCOMPARE(copy, h);
    }

    void equalityComparesAllFields_data()
    {
        // After the "same" row, each row changes a single field, so an equality operator that
        // skips one field fails in exactly that row.
        QTest::addColumn<QelHeader>("other");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << header("T", "1") << true;
        QTest::newRow("type") << header("t", "1") << false;
        QTest::newRow("rev") << header("T", "2") << false;
        QTest::newRow("date") << header("T", "1", "01/02/2025") << false;
        QTest::newRow("time") << header("T", "1", "01/02/2024", "03:04:06") << false;
    }
    void equalityComparesAllFields()
    {
        QFETCH(QelHeader, other);
        QFETCH(bool, equal);
        QCOMPARE(header("T", "1") == other, equal);
        QCOMPARE(header("T", "1") != other, !equal);
    }

    void typeAndRevisionChecks()
    {
        zeftest::LogCapture cap;
        const QelHeader h = header("QVector<Ipp32fcCpp>", "1");
        // With the warning flag on, a match must still stay silent.
        QVERIFY(h.testRecordType("QVector<Ipp32fcCpp>", true));
        QVERIFY(h.testRecordRev("1", true));
        ZEF_EXPECT_NO_LOG(cap);
        // The comparison is exact: a change of case and a trailing space both count as a mismatch.
        // With the flag off, only the return value tells.
        QVERIFY(!h.testRecordType("qvector<ipp32fccpp>", false));
        QVERIFY(!h.testRecordType("QVector<Ipp32fcCpp> ", false));
        QVERIFY(!h.testRecordRev("2", false));
        ZEF_EXPECT_NO_LOG(cap);
        // The flag adds the warning and does not alter the result. The revision is tested first,
        // so its message is expected first.
        QVERIFY(!h.testRecordRev("2", true));
        QVERIFY(!h.testRecordType("Ipp32fcCpp", true));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "Unexpected record rev!  expected=2; actual=1"},
                             {QtWarningMsg,
                              "Unexpected record type!  expected=Ipp32fcCpp; actual=QVector<Ipp32fcCpp>"}});
    }

    void fileTextCannotForgeLines()
    {
        zeftest::LogCapture cap;
        const QelHeader h = header("A\nWARNING fake %2\t\x1b", "%1\r\x7f");
        h.warnUnexpectedRecordType("T");
        h.warnUnexpectedRecordRev("%2");
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, "Unexpected record type!  expected=T; actual=A\\nWARNING fake %2\\t\\u001b"},
                  {QtWarningMsg, "Unexpected record rev!  expected=%2; actual=%1\\r\\u007f"}});
    }

    void loadJson_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<uint>("code");
        // The header expected after loading, in failing rows too: members that can be read are
        // kept and the others end up empty.
        QTest::addColumn<QelHeader>("want");
        const QJsonObject full{
            {"record_type", "T"}, {"record_rev", "1"}, {"date", "01/02/2024"}, {"time", "03:04:05"}};
        QTest::newRow("full") << QJsonValue(full) << 0u << header("T", "1");
        QJsonObject extra = full;
        extra.insert("other", 5);
        QTest::newRow("extra members ignored") << QJsonValue(extra) << 0u << header("T", "1");
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << 129u << header("", "", "", "");
        QJsonObject numberRev = full;
        numberRev.insert("record_rev", 1);
        // The number 1 is not converted to "1". The revision becomes empty and the code is 129,
        // while type, date and time are still loaded.
        QTest::newRow("number revision") << QJsonValue(numberRev) << 129u << header("T", "");
        QJsonObject nullDate = full;
        nullDate.insert("date", QJsonValue());
        QTest::newRow("null date") << QJsonValue(nullDate) << 129u << header("T", "1", "");
        QTest::newRow("only type") << QJsonValue(QJsonObject{{"record_type", "T"}}) << 129u
                                   << header("T", "", "", "");
        // Values that are not objects have no members to read, so four empty fields and 129 are
        // expected.
        QTest::newRow("array") << QJsonValue(QJsonArray{"T", "1"}) << 129u << header("", "", "", "");
        QTest::newRow("string") << QJsonValue("T") << 129u << header("", "", "", "");
    }
    void loadJson()
    {
        QFETCH(QJsonValue, json);
        QFETCH(uint, code);
        QFETCH(QelHeader, want);
        zeftest::LogCapture cap;
        // Starts with "old" in the four fields, so a field that loadJson neither fills nor clears
        // is noticed.
        QelHeader h = header("old", "old", "old", "old");
        QCOMPARE(h.loadJson(Json(json)), datalib::Error(code));
        QCOMPARE(h, want);
        // Set to the opposite of the expected flag, so fromJson has to write it. On failure it
        // still returns the partly filled header.
        bool ok = code != 0;
        QCOMPARE(QelHeader::fromJson(Json(json), &ok), want);
        QCOMPARE(ok, code == 0);
        ZEF_EXPECT_NO_LOG(cap); // missing members resolve quietly
    }

    void jsonForm()
    {
        const QelHeader h = header("QVector<Ipp32fcCpp>", "1L");
        datalib::Error e = 99;
        const QJsonValue v = h.toQJsonValue(&e);
        QCOMPARE(e, datalib::Error(0));
        QVERIFY(v.isObject());
        // QJsonObject keeps its keys sorted, so the order is alphabetical and not that of the
        // fields. This also makes the byte string below predictable.
        QCOMPARE(v.toObject().keys(), (QStringList{"date", "record_rev", "record_type", "time"}));
        QCOMPARE(v.toObject(), (QJsonObject{{"record_type", "QVector<Ipp32fcCpp>"},
                                            {"record_rev", "1L"},
                                            {"date", "01/02/2024"},
                                            {"time", "03:04:05"}}));
        QCOMPARE(h.toJson().toJsonQByteArray(true),
                 QByteArray("{\"date\":\"01/02/2024\",\"record_rev\":\"1L\",\"record_type\":"
                            "\"QVector<Ipp32fcCpp>\",\"time\":\"03:04:05\"}"));
        // toJson() gives an object node with four children, unlike Json(h) in the holder test,
        // which keeps the header itself as one value.
        const Json tree = h.toJson();
        QVERIFY(tree.isObject());
        QCOMPARE(tree.size(), std::size_t(4));
        QCOMPARE(QelHeader::fromJson(tree), h);
    }

    void holder()
    {
        const QelHeader h = header("T", "1");
        const Json node(h);
        QVERIFY(node.isValue());
        QCOMPARE(node.getValue()->type(), QString("datalib::QelHeader"));
        bool ok = false;
        QCOMPARE(node.getValue()->toQJsonValue(&ok), h.toQJsonValue());
        QVERIFY(ok);
        // A header has no binary parts, so the binary-aware conversion must give the plain JSON
        // and leave the map without blobs.
        datalib::BinMap map;
        ok = false;
        QCOMPARE(
            node.getValue()->toQJsonValueWithBinary(map, datalib::conversions::json::BinMapZlib7, "", &ok),
            h.toQJsonValue());
        QVERIFY(ok);
        QVERIFY(map.m_blobs.empty());
        QCOMPARE(node.toQJsonValue(), h.toQJsonValue());

        const AnyT<QelHeader> empty;
        // An empty holder is a valid state: its type name is "nullptr", and it converts to JSON
        // null with the flag set to true.
        QCOMPARE(empty.type(), QString("nullptr"));
        ok = false;
        QVERIFY(empty.toQJsonValue(&ok).isNull());
        QVERIFY(ok);

        // Holders compare the headers they carry, not the pointers: two separately built ones with
        // equal fields are equal.
        QVERIFY(AnyT<QelHeader>(h) == AnyT<QelHeader>(header("T", "1")));
        QVERIFY(!(AnyT<QelHeader>(h) == AnyT<QelHeader>(header("T", "2"))));
        // The registered name must include the namespace, and the QVariant round trip below relies
        // on the same registration.
        QCOMPARE(QMetaType::typeName(qMetaTypeId<QelHeader>()), "datalib::QelHeader");
        QCOMPARE(QVariant::fromValue(h).value<QelHeader>(), h);
    }

    void toValueNodeRules()
    {
        zeftest::LogCapture cap;
        const QelHeader h = header("T", "1");
        bool ok = false;
        QCOMPARE(Json(h).toValue<QelHeader>(&ok), h);
        QVERIFY(ok);
        // An empty holder has no header to return by value, so toValue reports failure with a
        // default header. getValue treats the same node as a success.
        QCOMPARE(emptyHeaderHolderNode()->toValue<QelHeader>(&ok), QelHeader());
        QVERIFY(!ok);
        // Raised again before a call that should fail, since a false left from the previous one
        // would hide a flag that was not written.
        ok = true;
        QCOMPARE(Json(1.5).toValue<QelHeader>(&ok), QelHeader());
        QVERIFY(!ok);
        ok = false;
        // This node holds plain JSON rather than a header, so the result has to be built from the
        // four members.
        QCOMPARE(Json(h.toQJsonValue()).toValue<QelHeader>(&ok), h);
        QVERIFY(ok);
        ok = true;
        QCOMPARE(Json(QJsonValue(QJsonArray{1})).toValue<QelHeader>(&ok), QelHeader());
        QVERIFY(!ok);
        ok = true;
        QCOMPARE(Json().toValue<QelHeader>(&ok), QelHeader());
        QVERIFY(!ok);
        QCOMPARE(datalib::conversions::json::fromJson<QelHeader>(Json(h), &ok), h);
        QVERIFY(ok);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void getValueRules()
    {
        const QelHeader h = header("T", "1");
        Json root;
        root.set("holder", datalib::makeShared<Json>(h));
        root.set("empty", emptyHeaderHolderNode());
        root.set("number", datalib::makeShared<Json>(2.0));
        root.set("object", nodeOf(QJsonObject{{"record_type", "X"}}));
        root.set("array", nodeOf(QJsonArray{1}));
        // This key exists but holds null, whereas "missing" in the loop below was not set at all.
        // Both must fail.
        root.set("null", datalib::makeShared<Json>());
        zeftest::LogCapture cap;

        bool ok = false;
        std::shared_ptr<QelHeader const> got = root.getValue<QelHeader>("holder", &ok);
        QVERIFY(ok);
        QVERIFY(got);
        QCOMPARE(*got, h);
        // The holder's own header, not a copy.
        const auto view = dynamic_cast<AnyT<QelHeader const> const*>(root.get("holder")->getValue().get());
        QVERIFY(view);
        QCOMPARE(got.get(), view->getValueConst().get());

        // A null pointer with the flag true means "holder found, nothing in it", so callers must
        // test the pointer even after success.
        got = root.getValue<QelHeader>("empty", &ok);
        QVERIFY(!got);
        QVERIFY(ok);

        for (const char* key : {"number", "array", "null", "missing"}) {
            ok = true;
            QVERIFY2(!root.getValue<QelHeader>(key, &ok), key);
            QVERIFY2(!ok, key);
        }

        // The opposite mix: a usable pointer with the flag false. The object has only record_type,
        // so the header is "X" with three empty fields, and the flag alone shows that it is
        // incomplete.
        got = root.getValue<QelHeader>("object", &ok);
        QVERIFY(got);
        QVERIFY(!ok);
        QCOMPARE(*got, header("X", "", "", ""));
        // Covers the lookups above, including the missing key and the incomplete object: failures
        // are reported through the flag and not the log.
        ZEF_EXPECT_NO_LOG(cap);
    }
};

QTEST_GUILESS_MAIN(TstQelHeader)
#include "tst_qelheader.moc"
