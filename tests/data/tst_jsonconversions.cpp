// Reading nodes as values: the conversion matrix, the keyed and defaulted
// forms with their asymmetric results, and the tolerant float comparison.
#include "FuzzyCompare.h"
#include "Json.h"
#include "LogCapture.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using datalib::Any;
using datalib::AnyT;
using datalib::Error;
using datalib::Json;
using datalib::makeShared;
using datalib::keys::String;
using JsonPtr = std::shared_ptr<Json>;

namespace {

// NaN is unequal to itself, so expected NaN results are checked through same() and not with a
// plain ==.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const float NaNf = std::numeric_limits<float>::quiet_NaN();
const float Inff = std::numeric_limits<float>::infinity();
// Marks a failed string conversion in the matrix. It has to be a null pointer and not "", because
// an empty string can also be a successful result, as in the row "string empty".
const char* const FAIL = nullptr;

// The held C++ type is the template argument, and that type picks the rule under test. A literal
// deduces it, so holding(0) holds int and holding(2.9f) float. Small types must be spelled out:
// holding(-1) would hold int where holding<char>(-1) holds char.
template <typename T> JsonPtr holding(T const& value)
{
    return makeShared<Json>(std::shared_ptr<Any>(std::make_shared<AnyT<T>>(value)));
}

// String rows hold a datalib String, since holding(t) on its own would deduce a char pointer.
JsonPtr text(const char* t)
{
    return holding(String(t));
}

// Same value: NaN equals NaN, and the bits of finite values must agree.
template <typename T> bool same(T a, T b)
{
    // NaN is settled before the bit comparison, because two NaNs may differ in sign or payload
    // bits and would then fail memcmp.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Comparing bits keeps 0.0 and -0.0 apart, which == would call equal. The row "double -0"
    // depends on it to show that the sign survives.
    return std::memcmp(&a, &b, sizeof a) == 0 || (a == 0 && b == 0 && std::signbit(a) == std::signbit(b));
}

// One row of the conversion matrix: what each node rule gives for one held value.
struct Row {
    // Rows are filled by position, so the member order here is also the value order in matrix()
    // and in NOVALUE, and the three must change together.
    const char* name;
    std::function<JsonPtr()> node;
    double d;
    bool dOk;
    float f;
    bool fOk;
    // Failure gives -1, which is also a valid result: "int -1" and "double 1e10" both expect -1
    // and are told apart by iOk.
    int i;
    bool iOk;
    // In the rows that convert, this is the low 16 bits of the int column: 70000 gives 70000 -
    // 65536 = 4464, and -1 gives 65535. Where a floating value is outside the int range, this rule
    // fails too and gives 0.
    unsigned short u;
    bool uOk;
    // Numbers lose their fraction first, so 0.5 and -0.7 are false, but there is no int range
    // limit: 1e10 and infinity are true while i and u fail. NaN is false and still counts as
    // converted. Strings need a known word, matched without regard to letter case, such as "YES"
    // or "Off"; "2" and " true" fail.
    bool b;
    bool bOk;
    const char* s; // FAIL: empty string, failure
};

// Failure values of every rule.
#define NOVALUE NaN, false, NaNf, false, -1, false, 0, false, false, false, FAIL

// Built once on first use and kept for the whole run, so Row references stay valid and an index
// means the same row in nodeRules_data() and nodeRules().
std::vector<Row> const& matrix()
{
    // Integers and floating values leave the int range differently. An integer is cut to its low
    // bits, so 2^40+5 gives 5 with success. A floating value is truncated toward zero and then has
    // to fit: 2147483647.9 becomes 2147483647 and passes, while 2147483648 gives -1 and failure.
    // For float the nearest value counts: 16777217 is 2^24 + 1 and becomes 16777216, and 1e300
    // becomes infinity, still with success.
    static const std::vector<Row> rows = {
        {"null node", [] { return makeShared<Json>(); }, NOVALUE},
        {"array node", [] { return makeShared<Json>(QJsonArray{1}); }, NOVALUE},
        {"object node",
         [] {
             return makeShared<Json>(QJsonObject{{"a", 1}});
         },
         NOVALUE},
        {"typed holder without value", [] { return makeShared<Json>(std::make_shared<AnyT<double>>()); },
         NOVALUE},
        {"plain holder with value",
         [] { return makeShared<Json>(std::make_shared<Any>(*std::make_shared<AnyT<double>>(1.0))); },
         NOVALUE},
        {"long double (no rule for it)", [] { return holding<long double>(1.0L); }, NOVALUE},
        {"bool true", [] { return holding(true); }, 1.0, true, 1.0f, true, 1, true, 1, true, true, true,
         FAIL},
        {"bool false", [] { return holding(false); }, 0.0, true, 0.0f, true, 0, true, 0, true, false, true,
         FAIL},
        {"char -1", [] { return holding<char>(-1); }, -1.0, true, -1.0f, true, -1, true, 65535, true, true,
         true, FAIL},
        {"signed char 5", [] { return holding<signed char>(5); }, 5.0, true, 5.0f, true, 5, true, 5, true,
         true, true, FAIL},
        {"short -2", [] { return holding<short>(-2); }, -2.0, true, -2.0f, true, -2, true, 65534, true, true,
         true, FAIL},
        {"int 0", [] { return holding(0); }, 0.0, true, 0.0f, true, 0, true, 0, true, false, true, FAIL},
        {"int -1", [] { return holding(-1); }, -1.0, true, -1.0f, true, -1, true, 65535, true, true, true,
         FAIL},
        {"int 70000", [] { return holding(70000); }, 70000.0, true, 70000.0f, true, 70000, true, 4464, true,
         true, true, FAIL},
        {"int 16777217 (nearest float)", [] { return holding(16777217); }, 16777217.0, true, 16777216.0f,
         true, 16777217, true, 1, true, true, true, FAIL},
        {"long 2^40+5", [] { return holding((1L << 40) + 5); }, 1099511627781.0, true, 1099511627776.0f, true,
         5, true, 5, true, true, true, FAIL},
        {"unsigned char 200", [] { return holding<unsigned char>(200); }, 200.0, true, 200.0f, true, 200,
         true, 200, true, true, true, FAIL},
        {"unsigned short 65535", [] { return holding<unsigned short>(65535); }, 65535.0, true, 65535.0f, true,
         65535, true, 65535, true, true, true, FAIL},
        {"unsigned int max", [] { return holding(4294967295u); }, 4294967295.0, true, 4294967296.0f, true, -1,
         true, 65535, true, true, true, FAIL},
        {"unsigned long max", [] { return holding(18446744073709551615ul); }, 18446744073709551616.0, true,
         18446744073709551616.0f, true, -1, true, 65535, true, true, true, FAIL},
        {"float 2.9", [] { return holding(2.9f); }, 2.9000000953674316, true, 2.9f, true, 2, true, 2, true,
         true, true, FAIL},
        {"float -0.7", [] { return holding(-0.7f); }, double(-0.7f), true, -0.7f, true, 0, true, 0, true,
         false, true, FAIL},
        {"float NaN", [] { return holding(NaNf); }, NaN, true, NaNf, true, -1, false, 0, false, false, true,
         FAIL},
        {"float -inf", [] { return holding(-Inff); }, -Inf, true, -Inff, true, -1, false, 0, false, true,
         true, FAIL},
        {"double 3", [] { return holding(3.0); }, 3.0, true, 3.0f, true, 3, true, 3, true, true, true, FAIL},
        {"double 2.9", [] { return holding(2.9); }, 2.9, true, 2.9f, true, 2, true, 2, true, true, true,
         FAIL},
        {"double -2.9", [] { return holding(-2.9); }, -2.9, true, -2.9f, true, -2, true, 65534, true, true,
         true, FAIL},
        {"double 0.5", [] { return holding(0.5); }, 0.5, true, 0.5f, true, 0, true, 0, true, false, true,
         FAIL},
        {"double -1.0", [] { return holding(-1.0); }, -1.0, true, -1.0f, true, -1, true, 65535, true, true,
         true, FAIL},
        {"double 70000.7", [] { return holding(70000.7); }, 70000.7, true, 70000.7f, true, 70000, true, 4464,
         true, true, true, FAIL},
        {"double 65536", [] { return holding(65536.0); }, 65536.0, true, 65536.0f, true, 65536, true, 0, true,
         true, true, FAIL},
        {"double 1e10", [] { return holding(1e10); }, 1e10, true, 1e10f, true, -1, false, 0, false, true,
         true, FAIL},
        {"double -1e10", [] { return holding(-1e10); }, -1e10, true, -1e10f, true, -1, false, 0, false, true,
         true, FAIL},
        {"double 2147483647.9", [] { return holding(2147483647.9); }, 2147483647.9, true, 2147483648.0f, true,
         2147483647, true, 65535, true, true, true, FAIL},
        {"double 2147483648", [] { return holding(2147483648.0); }, 2147483648.0, true, 2147483648.0f, true,
         -1, false, 0, false, true, true, FAIL},
        {"double -2147483648.9", [] { return holding(-2147483648.9); }, -2147483648.9, true, -2147483648.0f,
         true, std::numeric_limits<int>::min(), true, 0, true, true, true, FAIL},
        {"double -2147483649", [] { return holding(-2147483649.0); }, -2147483649.0, true, -2147483648.0f,
         true, -1, false, 0, false, true, true, FAIL},
        {"double 1e300 (float overflow)", [] { return holding(1e300); }, 1e300, true, Inff, true, -1, false,
         0, false, true, true, FAIL},
        {"double -1e300", [] { return holding(-1e300); }, -1e300, true, -Inff, true, -1, false, 0, false,
         true, true, FAIL},
        {"double 1e999 (+inf)", [] { return holding(Inf); }, Inf, true, Inff, true, -1, false, 0, false, true,
         true, FAIL},
        {"double -1e999 (-inf)", [] { return holding(-Inf); }, -Inf, true, -Inff, true, -1, false, 0, false,
         true, true, FAIL},
        {"double NaN", [] { return holding(NaN); }, NaN, true, NaNf, true, -1, false, 0, false, false, true,
         FAIL},
        {"double -0", [] { return holding(-0.0); }, -0.0, true, -0.0f, true, 0, true, 0, true, false, true,
         FAIL},
        {"string NaN", [] { return text("NaN"); }, NaN, true, NaNf, true, -1, false, 0, false, false, true,
         "NaN"},
        {"string nan", [] { return text("nan"); }, NaN, false, NaNf, false, -1, false, 0, false, false, true,
         "nan"},
        {"string 1.5", [] { return text("1.5"); }, NaN, false, NaNf, false, -1, false, 0, false, false, false,
         "1.5"},
        {"string empty", [] { return text(""); }, NaN, false, NaNf, false, -1, false, 0, false, false, false,
         ""},
        {"string on", [] { return text("on"); }, NaN, false, NaNf, false, -1, false, 0, false, true, true,
         "on"},
        {"string Off", [] { return text("Off"); }, NaN, false, NaNf, false, -1, false, 0, false, false, true,
         "Off"},
        {"string YES", [] { return text("YES"); }, NaN, false, NaNf, false, -1, false, 0, false, true, true,
         "YES"},
        {"string 0", [] { return text("0"); }, NaN, false, NaNf, false, -1, false, 0, false, false, true,
         "0"},
        {"string 1", [] { return text("1"); }, NaN, false, NaNf, false, -1, false, 0, false, true, true, "1"},
        {"string 2", [] { return text("2"); }, NaN, false, NaNf, false, -1, false, 0, false, false, false,
         "2"},
        {"string TrUe", [] { return text("TrUe"); }, NaN, false, NaNf, false, -1, false, 0, false, true, true,
         "TrUe"},
        {"string f", [] { return text("f"); }, NaN, false, NaNf, false, -1, false, 0, false, false, true,
         "f"},
        {"string y", [] { return text("y"); }, NaN, false, NaNf, false, -1, false, 0, false, true, true, "y"},
        {"string no", [] { return text("no"); }, NaN, false, NaNf, false, -1, false, 0, false, false, true,
         "no"},
        {"string ' true' (not trimmed)", [] { return text(" true"); }, NaN, false, NaNf, false, -1, false, 0,
         false, false, false, " true"},
        {"string e-acute", [] { return text("\xc3\xa9"); }, NaN, false, NaNf, false, -1, false, 0, false,
         false, false, "\xc3\xa9"},
    };
    return rows;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a matching _data() function once per
// table row. The ways of reading differ for missing values, so an expectation cannot be carried
// from one test to another: for int, a null node and the const proxy give -1, while the keyed flag
// form gives 0.
class TstJsonConversions : public QObject {
    Q_OBJECT
private slots:
    void nodeRules_data()
    {
        QTest::addColumn<int>("row");
        // The cast matters: Qt Test checks a streamed value against the column type, and size_t
        // does not match the int column.
        for (std::size_t i = 0; i < matrix().size(); ++i)
            QTest::newRow(matrix()[i].name) << int(i);
    }

    void nodeRules()
    {
        QFETCH(int, row);
        Row const& r = matrix()[std::size_t(row)];
        // Capture starts before r.node(), so a warning from building the node would also fail the
        // check at the end.
        zeftest::LogCapture cap;
        const JsonPtr n = r.node();
        Json const& node = *n;
        // The flag starts as the opposite of the expected result before the checked calls, so a
        // rule that forgets to write it fails. For "int -1" iOk is true, and ok therefore starts
        // false before that rule.
        bool ok = !r.dOk;

        const double d = node.toValue<double>(&ok);
        // QCOMPARE allows a small relative difference between doubles, so the exact check uses
        // same(). 17 significant digits are enough to identify a double in the failure text.
        QVERIFY2(same(d, r.d), qPrintable(QString::number(d, 'g', 17)));
        QCOMPARE(ok, r.dOk);

        ok = !r.fOk;
        const float f = node.toValue<float>(&ok);
        QVERIFY2(same(f, r.f), qPrintable(QString::number(double(f), 'g', 17)));
        QCOMPARE(ok, r.fOk);

        ok = !r.iOk;
        QCOMPARE(node.toValue<int>(&ok), r.i);
        QCOMPARE(ok, r.iOk);

        ok = !r.uOk;
        QCOMPARE(node.toValue<unsigned short>(&ok), r.u);
        QCOMPARE(ok, r.uOk);

        ok = !r.bOk;
        QCOMPARE(node.toValue<bool>(&ok), r.b);
        QCOMPARE(ok, r.bOk);

        ok = r.s == FAIL;
        const String s = node.toValue<String>(&ok);
        QCOMPARE(ok, r.s != FAIL);
        // A failed conversion returns an empty string, so FAIL and "" expect the same text and the
        // flag tells them apart.
        QCOMPARE(s, String(r.s ? r.s : ""));
        QCOMPARE(node.toValue<std::string>(&ok), std::string(r.s ? r.s : ""));
        const QString q = node.toValue<QString>(&ok);
        QCOMPARE(q, QString::fromUtf8(r.s ? r.s : ""));
        // A null QString compares equal to an empty one, so nullness needs its own check. A node
        // gives a non-null string even on failure, unlike the keyed form with a missing key.
        QVERIFY(!q.isNull());

        // Null flags are allowed everywhere, and the rules never log.
        node.toValue<double>();
        node.toValue<int>(nullptr);
        node.toValue<bool>(nullptr);
        node.toValue<String>(nullptr);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void keyedForms()
    {
        zeftest::LogCapture cap;
        // {"d": 2.5, "t": "x", "b": "N", "arr": [gap, 7]}
        Json root;
        root.set("d", holding(2.5));
        root.set("t", text("x"));
        root.set("b", text("N"));
        root.set("arr", makeShared<Json>());
        // Setting index 1 turns the null node into an array and leaves index 0 as a hole, a
        // position that exists without a value. The hole cases below rest on this.
        root.get("arr")->set(1, holding(7.0));
        Json const& arr = *root.get("arr");

        // Error form: 133 and out unchanged when missing or not converting; a hole gives 0 and 0.
        double d = 42;
        // 42 is a marker that no conversion here produces, so an unchanged d proves that out was
        // not written.
        QCOMPARE(root.toValue<double>("missing", d), Error(133));
        QCOMPARE(d, 42.0);
        QCOMPARE(root.toValue<double>("t", d), Error(133));
        QCOMPARE(d, 42.0);
        QCOMPARE(root.toValue<double>("d", d), Error(0));
        QCOMPARE(d, 2.5);
        // A hole counts as present: the 2.5 from the previous read is overwritten with 0.
        QCOMPARE(arr.toValue<double>(0, d), Error(0));
        QCOMPARE(d, 0.0);
        // Past the end, negative, a text key on an array, an index on an object: these wrong
        // lookups share the code of a missing key.
        QCOMPARE(arr.toValue<double>(5, d), Error(133));
        QCOMPARE(arr.toValue<double>(-1, d), Error(133));
        QCOMPARE(arr.toValue<double>("d", d), Error(133));
        QCOMPARE(root.toValue<double>(0, d), Error(133));
        float f = 1;
        QCOMPARE(root.toValue<float>("d", f), Error(0));
        QCOMPARE(f, 2.5f);
        int i = 9;
        QCOMPARE(root.toValue<int>("t", i), Error(133));
        QCOMPARE(i, 9);
        QCOMPARE(arr.toValue<int>(1, i), Error(0));
        QCOMPARE(i, 7);
        unsigned short u = 9;
        QCOMPARE(root.toValue<unsigned short>("d", u), Error(0));
        QCOMPARE(u, static_cast<unsigned short>(2));
        QCOMPARE(arr.toValue<unsigned short>(0, u), Error(0));
        QCOMPARE(u, static_cast<unsigned short>(0));

        // Flag form for int: 0 when missing, -1 when present but not converting.
        bool ok = true;
        QCOMPARE(root.toValue<int>("missing", &ok), 0);
        QVERIFY(!ok);
        QCOMPARE(root.toValue<int>("t", &ok), -1);
        QVERIFY(!ok);
        QCOMPARE(arr.toValue<int>(0, &ok), 0);
        QVERIFY(ok);
        QCOMPARE(root.toValue<int>("d", &ok), 2);
        QVERIFY(ok);

        // Flag form for QString: null when missing or a hole, empty when not converting.
        QString q = root.toValue<QString>("missing", &ok);
        // Null and empty compare equal, so isNull() is tested beside the flag. Null with ok set
        // means a hole, null without it a missing key, and non-null empty without it a value such
        // as 2.5 that is no string.
        QVERIFY(q.isNull() && !ok);
        q = arr.toValue<QString>(0, &ok);
        QVERIFY(q.isNull() && ok);
        q = root.toValue<QString>("d", &ok);
        QVERIFY(!q.isNull() && q.isEmpty() && !ok);
        QCOMPARE(root.toValue<QString>("t", &ok), QStringLiteral("x"));
        QVERIFY(ok);

        // Defaulted flag form.
        QCOMPARE(root.toValueWithDefault<bool>("missing", true, &ok), true);
        QVERIFY(!ok);
        // "N" reads as false, which differs from the default true, so the stored value is shown to
        // win.
        QCOMPARE(root.toValueWithDefault<bool>("b", true, &ok), false);
        QVERIFY(ok);
        QCOMPARE(root.toValueWithDefault<bool>("t", true, &ok), true);
        QVERIFY(!ok);
        // A hole takes the default yet reports success, where the plain form above gives 0. A true
        // flag thus does not prove that the value came from the tree.
        QCOMPARE(arr.toValueWithDefault<double>(0, 5.5, &ok), 5.5);
        QVERIFY(ok);
        QCOMPARE(root.toValueWithDefault<int>("d", -7, &ok), 2);
        QVERIFY(ok);
        QCOMPARE(root.toValueWithDefault<int>("t", -7, nullptr), -7);

        // Defaulted error form: out always set.
        double out = 0;
        // Unlike the plain error form, a failing read writes out here: the 133 comes with the
        // default in it.
        QCOMPARE(root.toValueWithDefault<double>("missing", 1.25, out), Error(133));
        QCOMPARE(out, 1.25);
        QCOMPARE(arr.toValueWithDefault<double>(0, 1.5, out), Error(0));
        QCOMPARE(out, 1.5);
        QCOMPARE(root.toValueWithDefault<double>("d", 1.5, out), Error(0));
        QCOMPARE(out, 2.5);
        bool b = true;
        QCOMPARE(root.toValueWithDefault<bool>("t", true, b), Error(133));
        QVERIFY(b);
        unsigned short us = 0;
        QCOMPARE(root.toValueWithDefault<unsigned short>("d", static_cast<unsigned short>(4), us), Error(0));
        QCOMPARE(us, static_cast<unsigned short>(2));
        float fl = 0;
        QCOMPARE(root.toValueWithDefault<float>("t", 0.5f, fl), Error(133));
        QCOMPARE(fl, 0.5f);
        int in = 0;
        QCOMPARE(root.toValueWithDefault<int>("t", 3, in), Error(133));
        QCOMPARE(in, 3);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void readsThroughTheConstProxy()
    {
        zeftest::LogCapture cap;
        Json root;
        root["a"] = Json(2.9);
        Json const& c = root;
        bool ok = true;
        QCOMPARE(c["a"]->toValue<int>(&ok), 2);
        QVERIFY(ok);
        // The proxy answers a missing key like a null node, with -1, where toValue<int>("missing")
        // gives 0.
        QCOMPARE(c["missing"]->toValue<int>(&ok), -1);
        QVERIFY(!ok);
        QCOMPARE(cap.take().size(), 1); // the proxy's warning only
        // Still one member: the failed lookup added nothing to root.
        QCOMPARE(root.size(), std::size_t(1));
    }

    void fuzzyCompare_data()
    {
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::addColumn<bool>("nanEqual");
        QTest::addColumn<bool>("infEqual");
        QTest::addColumn<bool>("equal");
        const float maxf = std::numeric_limits<float>::max();
        // For scale, qFuzzyCompare on floats asks that the difference times 100000 be at most the
        // smaller magnitude. For 1 and 1.000001 that is about 0.1 against 1, for 1 and 1.001 about
        // 100 against 1.
        QTest::newRow("1 vs 1.000001") << 1.0f << 1.000001f << false << false << true;
        QTest::newRow("1 vs 1.001") << 1.0f << 1.001f << false << false << false;
        // Against 0 a purely relative test fails for a nonzero value, since the smaller magnitude
        // is 0, so accepting 1e-6 here needs a different treatment near zero.
        QTest::newRow("0 vs 1e-6 (shifted)") << 0.0f << 1e-6f << false << false << true;
        QTest::newRow("0.05 vs 0.0500001 (shifted)") << 0.05f << 0.0500001f << false << false << true;
        QTest::newRow("0.5 vs 0.5001") << 0.5f << 0.5001f << false << false << false;
        QTest::newRow("0 vs 0") << 0.0f << 0.0f << false << false << true;
        QTest::newRow("-1 vs 1") << -1.0f << 1.0f << false << false << false;
        QTest::newRow("1e30 close") << 1e30f << 1.0000001e30f << false << false << true;
        QTest::newRow("NaN NaN") << NaNf << NaNf << false << false << false;
        QTest::newRow("NaN NaN, nanEqual") << NaNf << NaNf << true << false << true;
        QTest::newRow("NaN 1, both flags") << NaNf << 1.0f << true << true << false;
        QTest::newRow("inf inf") << Inff << Inff << false << false << false;
        QTest::newRow("inf inf, infEqual") << Inff << Inff << false << true << true;
        QTest::newRow("inf -inf, infEqual") << Inff << -Inff << false << true << true;
        // Setting both flags does not let infinity match a finite number. The flags pair NaN with
        // NaN and infinity with infinity, the latter whatever the signs.
        QTest::newRow("inf 1, both flags") << Inff << 1.0f << true << true << false;
        QTest::newRow("max inf, infEqual") << maxf << Inff << false << true << false;
        QTest::newRow("max max") << maxf << maxf << false << false << true;
    }

    void fuzzyCompare()
    {
        QFETCH(float, a);
        QFETCH(float, b);
        QFETCH(bool, nanEqual);
        QFETCH(bool, infEqual);
        QFETCH(bool, equal);
        // Run in both argument orders, since the result must not depend on which side holds the
        // NaN, the infinity or the zero.
        QCOMPARE(datalib::comparisons::qFuzzyCompareEx<float>(a, b, nanEqual, infEqual), equal);
        QCOMPARE(datalib::comparisons::qFuzzyCompareEx<float>(b, a, nanEqual, infEqual), equal);
    }
};

// Builds a main() with QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TstJsonConversions)
#include "tst_jsonconversions.moc"
