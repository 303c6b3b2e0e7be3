// Typed value holders: type names, Qt JSON values, equality, copies and the
// exact-type and converting reads of the holders themselves.
#include "Any.h"
#include "BinMap.h"
#include "LogCapture.h"

#include <QVector>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using datalib::Any;
using datalib::AnyT;
using datalib::keys::String;
using AnyPtr = std::shared_ptr<Any>;

namespace {

// NaN compares unequal to itself, so it separates equality by identity from equality by value: two
// holders can match here only by being, or sharing, the same value object.
const double C_NaN = std::numeric_limits<double>::quiet_NaN();
const double C_Inf = std::numeric_limits<double>::infinity();
// The two null messages differ in punctuation as well as source: this one comes from the typed
// holder's own toValue, the next from the exact-type read on Any. The comparisons are literal, so
// the semicolon and the double space matter.
const char* const C_HolderNull = "ERROR Cannot convert `NULL` to `T`; returning default value.";
const char* const C_ExactNull = "ERROR Cannot convert `NULL` to `T`.  Returning default value.";

// T is deduced from the argument, so the literal's suffix picks the holder type: 5L makes a long
// holder and 7u an unsigned int one. There is no literal for unsigned short, so those calls name
// the type.
template <typename T> AnyPtr holder(T const& v)
{
    return std::make_shared<AnyT<T>>(v);
}

// Nothing can be deduced without an argument, so callers must name T. The result knows its type
// but holds no value, unlike a default-constructed Any, which has neither.
template <typename T> AnyPtr nullHolder()
{
    return std::make_shared<AnyT<T>>();
}

// A plain holder sharing the value of a typed one.
AnyPtr plainCopyOf(AnyPtr const& typed)
{
    // Constructing an Any from the dereferenced holder slices off the AnyT part. The value pointer
    // is kept but the static type is lost, which is why such a holder reports its type as void*
    // and cannot give JSON.
    return std::make_shared<Any>(*typed);
}

// Every instance equals every other, so two separate holders of this type must compare equal
// through this operator and not through a shared pointer.
struct Unregistered {
    bool operator==(Unregistered const&) const { return true; }
};

} // namespace

// A holder type of its own gives its JSON by specialising the view's member.
template <> QJsonValue datalib::AnyT<Unregistered const>::toQJsonValue(bool* ok) const
{
    // The specialisation must be visible before anything would instantiate the general member for
    // this type, and it cannot be declared inside the unnamed namespace because that does not
    // enclose datalib. That is why the unnamed namespace is closed above and reopened below.
    if (ok)
        *ok = true;
    // A holder without a value gives a null JSON value but still counts as a success, the same
    // rule the built-in types follow in the table.
    return isNull() ? QJsonValue() : QJsonValue(QStringLiteral("unregistered"));
}

namespace {

struct HolderCase {
    const char* name;
    // A factory rather than a finished holder, so that the holder is made inside the test, after
    // log capture has begun, and no state carries over between rows.
    std::function<AnyPtr()> make;
    QString type;
    QJsonValue json;
    // False only for a plain holder that has a value of unknown type. Null holders convert
    // successfully, to a null JSON value.
    bool jsonOk;
    bool logsUnknown;
};

// The data function and the test both index this table, so a row number has to mean the same entry
// in both. The function-local static builds it once and keeps the name pointers valid for QTest.
std::vector<HolderCase> const& holderCases()
{
    // The float row spells out 0.1f widened to double, 0.100000001490116119384765625, because the
    // literal 0.1 would be a different double. NaN turns into the string "NaN", while the
    // infinities stay numbers.
    static const std::vector<HolderCase> cases = {
        {"bool", [] { return holder(true); }, "bool", QJsonValue(true), true, false},
        {"int", [] { return holder(3); }, "int", QJsonValue(3.0), true, false},
        {"ushort", [] { return holder<unsigned short>(3); }, "ushort", QJsonValue(3.0), true, false},
        {"float 0.1 widens exactly", [] { return holder(0.1f); }, "float",
         QJsonValue(0.100000001490116119384765625), true, false},
        {"float NaN", [] { return holder(std::numeric_limits<float>::quiet_NaN()); }, "float",
         QJsonValue(QStringLiteral("NaN")), true, false},
        {"double", [] { return holder(2.5); }, "double", QJsonValue(2.5), true, false},
        {"double NaN", [] { return holder(C_NaN); }, "double", QJsonValue(QStringLiteral("NaN")), true,
         false},
        {"double +inf", [] { return holder(C_Inf); }, "double", QJsonValue(C_Inf), true, false},
        {"double -inf", [] { return holder(-C_Inf); }, "double", QJsonValue(-C_Inf), true, false},
        {"key string", [] { return holder(String(QString::fromUtf8("h\xc3\xa9llo"))); },
         "datalib::keys::String", QJsonValue(QString::fromUtf8("h\xc3\xa9llo")), true, false},
        {"long", [] { return holder(5L); }, "long", QJsonValue(5.0), true, false},
        {"unsigned int", [] { return holder(7u); }, "uint", QJsonValue(7.0), true, false},
        {"char", [] { return holder('A'); }, "char", QJsonValue(65.0), true, false},
        {"typed without value", [] { return nullHolder<double>(); }, "nullptr", QJsonValue(), true, false},
        {"key string without value", [] { return nullHolder<String>(); }, "nullptr", QJsonValue(), true,
         false},
        {"plain null", [] { return std::make_shared<Any>(); }, "nullptr", QJsonValue(), true, false},
        {"plain with value", [] { return plainCopyOf(holder(1.0)); }, "void*", QJsonValue(), false, true},
        {"own type", [] { return holder(Unregistered()); }, "(anonymous namespace)::Unregistered",
         QJsonValue(QStringLiteral("unregistered")), true, false},
    };
    return cases;
}

struct PairCase {
    const char* name;
    // Both holders come from one call, so a row can return the same pointer twice or a holder
    // together with a plain copy of it.
    std::function<std::pair<AnyPtr, AnyPtr>()> make;
    bool equal;
};

std::vector<PairCase> const& pairCases()
{
    // Numbers of different types are unequal here even when their values agree, as with int 3 and
    // double 3.0. The comparison through Any requires matching types and does not convert.
    static const std::vector<PairCase> cases = {
        {"int 3 vs ushort 3", [] { return std::make_pair(holder(3), holder<unsigned short>(3)); }, false},
        {"int 3 vs double 3", [] { return std::make_pair(holder(3), holder(3.0)); }, false},
        {"ushort 3 vs double 3", [] { return std::make_pair(holder<unsigned short>(3), holder(3.0)); },
         false},
        {"float 1 vs double 1", [] { return std::make_pair(holder(1.0f), holder(1.0)); }, false},
        {"double 3 vs double 3", [] { return std::make_pair(holder(3.0), holder(3.0)); }, true},
        {"double 1 vs double 2", [] { return std::make_pair(holder(1.0), holder(2.0)); }, false},
        {"+0 vs -0", [] { return std::make_pair(holder(0.0), holder(-0.0)); }, true},
        {"separate NaNs", [] { return std::make_pair(holder(C_NaN), holder(C_NaN)); }, false},
        {"NaN holder vs itself",
         [] {
             AnyPtr a = holder(C_NaN);
             // Both halves of the pair are one object, so equality has to be settled before the
             // NaN values are compared.
             return std::make_pair(a, a);
         },
         true},
        {"NaN holder vs plain copy sharing it",
         [] {
             // The plain copy has lost its type but still points at the same value, and that
             // shared pointer is enough to make the two equal. The next row swaps the sides to
             // show that the rule is symmetric.
             AnyPtr a = holder(C_NaN);
             return std::make_pair(a, plainCopyOf(a));
         },
         true},
        {"plain copy vs the NaN holder it shares",
         [] {
             AnyPtr a = holder(C_NaN);
             return std::make_pair(plainCopyOf(a), a);
         },
         true},
        {"string a vs a", [] { return std::make_pair(holder(String("a")), holder(String("a"))); }, true},
        {"string a vs A", [] { return std::make_pair(holder(String("a")), holder(String("A"))); }, false},
        {"string vs double", [] { return std::make_pair(holder(String("1")), holder(1.0)); }, false},
        {"two typed without value", [] { return std::make_pair(nullHolder<double>(), nullHolder<double>()); },
         true},
        {"typed without value vs with", [] { return std::make_pair(nullHolder<double>(), holder(0.0)); },
         false},
        {"with value vs typed without", [] { return std::make_pair(holder(0.0), nullHolder<double>()); },
         false},
        {"plain null vs double", [] { return std::make_pair(std::make_shared<Any>(), holder(1.0)); }, false},
        {"double vs plain null", [] { return std::make_pair(holder(1.0), std::make_shared<Any>()); }, false},
        {"two plain nulls", [] { return std::make_pair(std::make_shared<Any>(), std::make_shared<Any>()); },
         true},
        {"bool true vs int 1", [] { return std::make_pair(holder(true), holder(1)); }, false},
        {"unregistered type", [] { return std::make_pair(holder(Unregistered()), holder(Unregistered())); },
         true},
    };
    return cases;
}

} // namespace

// QtTest runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the slot it is named after.
class TstAnyHolders : public QObject {
    Q_OBJECT
private slots:
    void qtJsonAndTypeName_data()
    {
        // The column carries a row index instead of the case itself, so HolderCase needs no
        // meta-type declaration.
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < holderCases().size(); ++i)
            QTest::newRow(holderCases()[i].name) << int(i);
    }

    void qtJsonAndTypeName()
    {
        QFETCH(int, row);
        HolderCase const& c = holderCases()[std::size_t(row)];
        zeftest::LogCapture cap;
        const AnyPtr h = c.make();
        QCOMPARE(h->type(), c.type);

        // The flag starts out opposite to the expected result, so the check passes only if the
        // call really writes it.
        bool ok = !c.jsonOk;
        const QJsonValue json = h->toQJsonValue(&ok);
        QCOMPARE(ok, c.jsonOk);
        QCOMPARE(json, c.json);
        if (c.json.isDouble()) // exact bits, not just ==
            QCOMPARE(json.toDouble(), c.json.toDouble());
        // The row that logs goes through both checks, so a matched ZEF_EXPECT_LOG has to consume
        // the lines it compared; otherwise the check for an empty log right after it would fail.
        if (c.logsUnknown)
            ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "ERROR The data type is unknown in this context."}});
        ZEF_EXPECT_NO_LOG(cap);
        h->toQJsonValue(nullptr); // a null flag is allowed
        // The unknown-type row warns again on the call with a null flag, and that line is of no
        // interest here.
        cap.clear();

        // Scalars ignore map, format and key, whatever the format value.
        for (int format : {0, 6, 7, 8, 100}) {
            // The map starts with one entry set by hand. If a scalar were stored as a blob, the
            // size would no longer be 1, so the two checks at the end of the loop body show that
            // the map was left alone.
            datalib::BinMap map;
            map.set(String("keep"), QByteArray("x"));
            bool binOk = !c.jsonOk;
            const QJsonValue binJson = h->toQJsonValueWithBinary(
                map, static_cast<datalib::conversions::json::Format>(format), std::string(), &binOk);
            QCOMPARE(binJson, json);
            QCOMPARE(binOk, c.jsonOk);
            QCOMPARE(map.m_blobs.size(), std::size_t(1));
            QCOMPARE(map.m_keyCounter, 0u);
        }
    }

    void typeNameHelper()
    {
        using datalib::antiambiguity::Priority;
        // Priority<1> finds the name of a type that is not a declared meta-type. The Priority<0>
        // form further down gives "unsigned short", whereas type() on such a holder gives
        // "ushort", so the two spellings are not interchangeable.
        QCOMPARE(datalib::_QelHeader_makeRecordType(Unregistered(), Priority<1>()),
                 QStringLiteral("(anonymous namespace)::Unregistered"));
        QCOMPARE(datalib::_QelHeader_makeRecordType(QVector<double>(), Priority<1>()),
                 QStringLiteral("QVector<double>"));
        QCOMPARE(datalib::_QelHeader_makeRecordType(QVector<Unregistered>(), Priority<1>()),
                 QStringLiteral("QVector<(anonymous namespace)::Unregistered>"));
        // The key type is a declared meta-type, so it can also travel in a QVariant.
        static_assert(QMetaTypeId2<String>::Defined, "keys are declared to the meta-type system");
        // qMetaTypeId registers the type on first use, so the name can be looked up straight
        // afterwards.
        QCOMPARE(QString::fromUtf8(QMetaType::typeName(qMetaTypeId<String>())),
                 QStringLiteral("datalib::keys::String"));
        QCOMPARE(QVariant::fromValue(String("k")).value<String>(), String("k"));
        QCOMPARE(datalib::_QelHeader_makeRecordType(1.0, Priority<0>()), QStringLiteral("double"));
        QCOMPARE(datalib::_QelHeader_makeRecordType(static_cast<unsigned short>(1), Priority<0>()),
                 QStringLiteral("unsigned short"));
    }

    void equality_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < pairCases().size(); ++i)
            QTest::newRow(pairCases()[i].name) << int(i);
    }

    void equality()
    {
        QFETCH(int, row);
        PairCase const& c = pairCases()[std::size_t(row)];
        // The pair owns both holders and has to outlive the references taken from it below.
        const auto p = c.make();
        Any const& a = *p.first;
        Any const& b = *p.second;
        QCOMPARE(a == b, c.equal);
        // Checked separately so that operator!= cannot drift away from being the negation of
        // operator==.
        QCOMPARE(a != b, !c.equal);
    }

    void typedEquality()
    {
        const AnyT<double> three(3.0);
        const AnyT<double> otherThree(3.0);
        const AnyT<double> nan(C_NaN);
        const AnyT<double> empty;
        QVERIFY(three == otherThree);
        QVERIFY(!(three != otherThree));
        QVERIFY(three == 3.0);
        QVERIFY(!(three == 4.0));
        // No value is different from the default value: an empty double holder does not equal 0.0,
        // although reading it returns 0.0.
        QVERIFY(!(empty == 0.0));
        QVERIFY(nan == nan);
        // The temporary holds its own NaN, so neither identity nor value can match. The line above
        // compares a holder with itself and succeeds by identity.
        QVERIFY(!(nan == AnyT<double>(C_NaN)));
        QVERIFY(!(nan == C_NaN));
        QVERIFY(!(three == empty));
        QVERIFY(!(empty == three));
        QVERIFY(empty == AnyT<double>());
        // A holder of a different type: read as this type, then compared.
        QVERIFY(three == AnyT<int>(3));
        QVERIFY(!(three == AnyT<int>(4)));
        // The left side's type decides. The right holder is converted to int, 3.5 becomes 3, and
        // the two are equal. Comparison between typed holders therefore converts, unlike
        // comparison through Any.
        QVERIFY(AnyT<int>(3) == AnyT<double>(3.5)); // 3.5 read as int is 3
    }

    // Typed holders copy deeply on clone, construction and assignment, while a plain holder passes
    // on the same pointer because it does not know the type it would have to copy.
    void copiesNeverShareTypedValues()
    {
        const AnyT<double> source(1.5);
        const AnyPtr clone = source.clone();
        QVERIFY(clone);
        QVERIFY(*clone == source);
        // Equal values behind different pointers: the clone owns its own double, so the assignment
        // of 9.0 through it must leave the source at 1.5.
        QVERIFY(clone->getValue() != source.getValue());
        *std::static_pointer_cast<AnyT<double>>(clone) = AnyT<double>(9.0);
        QCOMPARE(*source.getValue(), 1.5);

        AnyT<double> copied(source);
        QVERIFY(copied.getValue() != source.getValue());
        QCOMPARE(*copied.getValue(), 1.5);
        AnyT<double> assigned(7.0);
        assigned = source;
        QVERIFY(assigned.getValue() != source.getValue());
        QCOMPARE(*assigned.getValue(), 1.5);
        assigned = assigned; // self-assignment keeps the value
        QCOMPARE(*assigned.getValue(), 1.5);

        // Copying from a typed holder without a value copies a null.
        assigned = AnyT<double>();
        QVERIFY(assigned.isNull());
        QVERIFY(AnyT<double>(AnyT<double>()).isNull());
        // Cloning a typed holder without a value returns a null pointer, not an empty holder, so
        // callers have to test the result before dereferencing it.
        QVERIFY(!AnyT<double>().clone());

        // A plain holder shares.
        const AnyPtr typed = holder(2.0);
        const AnyPtr plain = plainCopyOf(typed);
        const AnyPtr plainClone = plain->clone();
        QCOMPARE(plainClone->getValue(), typed->getValue());
        QVERIFY(*plainClone == *plain);
        QVERIFY(!plain->isConst());
        QVERIFY(!typed->isConst());
        QCOMPARE(plain->getValueConst(), std::shared_ptr<void const>(typed->getValue()));
    }

    void holderReads()
    {
        zeftest::LogCapture cap;
        bool ok = true;
        QCOMPARE(AnyT<double>().toValue(&ok), 0.0);
        QVERIFY(!ok);
        // The flag is not checked after this read; the String read that follows leaves it false as
        // well. Each of the three reads logs one line.
        QCOMPARE(AnyT<bool>().toValue(&ok), false);
        QCOMPARE(AnyT<String>().toValue(&ok), String());
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, C_HolderNull}, {QtWarningMsg, C_HolderNull}, {QtWarningMsg, C_HolderNull}});

        QCOMPARE(AnyT<double>(2.5).toValue(&ok), 2.5);
        QVERIFY(ok);
        // Reset so that the true below must come from the next read and not from the previous one.
        ok = false;
        QCOMPARE(AnyT<int>(4).toValue<int>(&ok), 4);
        QVERIFY(ok);
        QCOMPARE(AnyT<int>(4).toValue(nullptr), 4);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void exactTypeReads()
    {
        zeftest::LogCapture cap;
        const AnyPtr i = holder(3);
        bool ok = true;
        // No number conversion at this layer.
        QCOMPARE(i->toValue<double>(&ok), 0.0);
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_ExactNull}});
        // The last argument silences the warning only. The default value and the false flag stay
        // the same.
        QCOMPARE(i->toValue<double>(&ok, true), 0.0);
        QVERIFY(!ok);
        ZEF_EXPECT_NO_LOG(cap);
        QCOMPARE(i->toValue<int>(&ok), 3);
        QVERIFY(ok);
        QCOMPARE(nullHolder<int>()->toValue<int>(&ok), 0);
        QVERIFY(!ok);
        QCOMPARE(std::make_shared<Any>()->toValue<int>(&ok), 0);
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_ExactNull}, {QtWarningMsg, C_ExactNull}});

        // Two-type read: a bool holder read as int.
        QCOMPARE((holder(true)->toValue<bool, int>(&ok, false)), 1);
        QVERIFY(ok);
        QCOMPARE((holder(false)->toValue<bool, int>(&ok, false)), 0);
        QVERIFY(ok);
        // An int holder does not match bool, so the read fails instead of converting 3, and the
        // message names U, the result type.
        QCOMPARE((i->toValue<bool, int>(&ok, false)), 0);
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(cap,
                       {{QtWarningMsg, "ERROR Cannot convert `NULL` to `U`.  Returning default value."}});
        QCOMPARE((i->toValue<bool, int>(&ok, true)), 0);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void viewsAndConvertingReads()
    {
        zeftest::LogCapture cap;
        const AnyPtr i = holder(-1);
        bool found = false;
        auto view = i->_thisAsTConst<int>(found);
        QVERIFY(found);
        // The view is the holder itself seen as its typed form, not a copy, so it is valid only as
        // long as the holder is.
        QCOMPARE(static_cast<Any const*>(view), i.get());
        // A wrong type gives a null view and clears the flag. Asking for int const on an int
        // holder succeeds, so constness plays no part in the match.
        QVERIFY(!i->_thisAsTConst<double>(found));
        QVERIFY(!found);
        QVERIFY(i->_thisAsTConst<int const>(found));

        bool ok = false;
        QCOMPARE(view->toValue<double>(&ok), -1.0);
        QVERIFY(ok);
        // Narrowing to an unsigned type wraps modulo 65536: -1 becomes 65535, and the read still
        // reports success.
        QCOMPARE(view->toValue<unsigned short>(&ok), static_cast<unsigned short>(65535));
        QVERIFY(ok);
        QCOMPARE(view->toValue<int>(&ok), -1);
        // 70000.7 is first cut to 70000 and then reduced by 65536 to 4464. The temporary holder
        // lives until the end of the full expression, which keeps the view usable here.
        QCOMPARE(holder(70000.7)->_thisAsTConst<double>(found)->toValue<unsigned short>(&ok),
                 static_cast<unsigned short>(4464));
        QVERIFY(ok);
        QCOMPARE(holder(1e300)->_thisAsTConst<double>(found)->toValue<float>(&ok),
                 std::numeric_limits<float>::infinity());
        QCOMPARE(holder(true)->_thisAsTConst<bool>(found)->toValue<double>(&ok), 1.0);
        // 300 - 256 = 44, the same wrapping for an 8-bit target.
        QCOMPARE(holder(300)->_thisAsTConst<int>(found)->toValue<unsigned char>(&ok),
                 static_cast<unsigned char>(44));
        // Floating values that no int can hold fail instead of overflowing.
        QCOMPARE(holder(C_NaN)->_thisAsTConst<double>(found)->toValue<int>(&ok), 0);
        QVERIFY(!ok);
        // 3e9 is above the largest int, 2147483647. Failure is reported through the flag and the
        // value 0, without a log line.
        QCOMPARE(holder(3e9)->_thisAsTConst<double>(found)->toValue<int>(&ok), 0);
        QVERIFY(!ok);
        QCOMPARE(holder(String("a"))->_thisAsTConst<String>(found)->toValue<QString>(&ok),
                 QStringLiteral("a"));
        QVERIFY(ok);
        ZEF_EXPECT_NO_LOG(cap);

        const AnyPtr empty = nullHolder<int>();
        // The view is found even though the holder has no value, because the match goes by type.
        // It is the read through the view that fails and logs the holder's message.
        QCOMPARE(empty->_thisAsTConst<int>(found)->toValue<double>(&ok), 0.0);
        QVERIFY(!ok);
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_HolderNull}});
    }
};

QTEST_GUILESS_MAIN(TstAnyHolders)
#include "tst_anyholders.moc"
