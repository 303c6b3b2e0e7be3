// Object keys, child addresses and objects that hand out shared pointers to themselves.
#include "SharedObject.h"
#include "keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <stdexcept>

using datalib::keys::IntOrString;
using datalib::keys::String;

namespace {

// The default argument lets a plain Node and an argument-free makeShared compile, while
// makeShared<Node>(7) shows that constructor arguments reach the object.
struct Node : datalib::SharedObject {
    explicit Node(int v = 0) : value(v) {}
    int value;
};
// Shares only the base class with Node, so a request for a Proxy from a Node has to fail in the
// cast.
struct Proxy : datalib::SharedObject {};

// Turns the outcome of f into one string, so a single QCOMPARE checks both that it threw and the
// exact wording. An exception not derived from std::runtime_error passes through, and the
// placeholder for a normal return matches neither message below.
template <typename F> QString runtimeErrorOf(F f)
{
    try {
        f();
    } catch (std::runtime_error const& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no exception>");
}

// Both messages are compared in full, so a change of wording in the library, even of the
// backticks, fails these tests.
const QString C_NotInt =
    "Cannot cast to `int`; this `datalib::keys::IntOrString` does not hold an `int` value.";
const QString C_NotString =
    "Cannot cast to `std::string`; this `datalib::keys::IntOrString` does not hold a string value.";

} // namespace

class TstKeys : public QObject {
    Q_OBJECT
private slots:
    void lengthRules()
    {
        // The array holds six bytes: a, b, NUL, c, d and the closing NUL.
        const char text[] = "ab\0cd";
        // A length of 0 means "measure up to the first NUL", so this key is "ab" and not an empty
        // one.
        QCOMPARE(String(text, 0), String(std::string("ab")));
        QCOMPARE(String("ab", 2), String("ab", 0));
        // An explicit length wins over the NUL inside: five bytes are kept, and the key differs
        // from the measured "ab".
        const String withNul(text, 5);
        QCOMPARE(withNul.size(), std::size_t(5));
        QCOMPARE(withNul.toStdString(), std::string(text, 5));
        QVERIFY(withNul != String(text, 0));
        QCOMPARE(withNul.toQString(), QString::fromUtf8(text, 5));
        QCOMPARE(withNul.toQString().size(), 5);
        QVERIFY(String().empty());
        QCOMPARE(String(), String(""));
    }

    void hashIsStdStringHash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("BINMAPID_0");
        // The 3 is needed here, as QByteArray would otherwise stop at the NUL and hold only "a".
        QTest::newRow("nul") << QByteArray("a\0b", 3);
        // Five characters but seven bytes in UTF-8, so a hash or length taken per character would
        // not match.
        QTest::newRow("utf8") << QString::fromUtf8("Grüße").toUtf8();
    }
    void hashIsStdStringHash()
    {
        QFETCH(QByteArray, bytes);
        const std::string s(bytes.constData(), std::size_t(bytes.size()));
        // A key and a std::string with the same bytes must hash alike, NUL bytes included.
        QCOMPARE(String::hash()(String(s)), std::hash<std::string>()(s));
        // In the "empty" row the length passed is 0, which asks for measuring. That still works
        // because constData() of an empty QByteArray points at a NUL.
        QCOMPARE(String::hash()(String(s)), String::hash()(String(bytes.constData(), ulong(bytes.size()))));
    }

    void caseMatters()
    {
        QVERIFY(String("Key") != String("key"));
        QVERIFY(!(String("Key") == String("key")));
    }

    void qstringRoundTrip()
    {
        // Mixes characters of one, two and three UTF-8 bytes: 8 QChars become 14 bytes, so a
        // Latin-1 or per-character conversion would show up.
        const QString text = QString::fromUtf8("Ω µm – 光");
        const String key(text);
        QCOMPARE(QByteArray::fromStdString(key.toStdString()), text.toUtf8());
        QCOMPARE(key.toQString(), text);
        QCOMPARE(QString(key), text);
        QCOMPARE(key.toQJsonValue(), QJsonValue(text));
        QCOMPARE(std::string(key), key.bytes());
    }

    void fromJsonValue_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QJsonValue("abc") << true << "abc";
        // Same text as the failing rows below, so only the flag tells a valid empty key from a
        // value that is not a string.
        QTest::newRow("empty string") << QJsonValue("") << true << "";
        QTest::newRow("number") << QJsonValue(1.5) << false << "";
        QTest::newRow("bool") << QJsonValue(true) << false << "";
        QTest::newRow("null") << QJsonValue() << false << "";
        QTest::newRow("array") << QJsonValue(QJsonArray{"a"}) << false << "";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << false << "";
    }
    void fromJsonValue()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // Starts as the opposite of the expected result, so a constructor that leaves the flag
        // untouched fails in either case.
        bool gotOk = !ok;
        const String key(value, &gotOk);
        QCOMPARE(gotOk, ok);
        QCOMPARE(key.toQString(), text);
        QCOMPARE(String(value, nullptr).toQString(), text); // null flag pointer allowed
    }

    void intOrStringIndex()
    {
        const IntOrString i(5);
        QVERIFY(i.isInt());
        QVERIFY(!i.isString());
        QCOMPARE(i.toInt(), 5);
        QCOMPARE(int(i), 5);
        // An index is not formatted as text: asking for a string throws instead of returning "5".
        QCOMPARE(runtimeErrorOf([&] { i.toStdString(); }), C_NotString);
        QCOMPARE(runtimeErrorOf([&] { (void)std::string(i); }), C_NotString);
        QCOMPARE(runtimeErrorOf([&] { i.toString(); }), C_NotString);
        // The conversion wraps modulo 2^32, so -1 becomes 4294967296 - 1 = 4294967295.
        QCOMPARE(static_cast<unsigned int>(IntOrString(-1)), 4294967295u);
        QCOMPARE(IntOrString(-7).toInt(), -7);
    }

    void intOrStringKey_data()
    {
        // Selects the constructor used in the test. The three forms must give keys that behave the
        // same.
        QTest::addColumn<int>("form");
        QTest::newRow("keys::String") << 0;
        QTest::newRow("char const*") << 1;
        QTest::newRow("QString") << 2;
    }
    void intOrStringKey()
    {
        QFETCH(int, form);
        // The 0 in the second form again means a measured length, giving the four bytes of "name".
        const IntOrString k = form == 0   ? IntOrString(String("name"))
                              : form == 1 ? IntOrString("name", 0)
                                          : IntOrString(QStringLiteral("name"));
        QVERIFY(k.isString());
        QVERIFY(!k.isInt());
        QCOMPARE(k.toStdString(), std::string("name"));
        QCOMPARE(std::string(k), std::string("name"));
        // The reverse of the index case: the named accessor and both integer conversions throw the
        // same message for a string key.
        QCOMPARE(runtimeErrorOf([&] { k.toInt(); }), C_NotInt);
        QCOMPARE(runtimeErrorOf([&] { (void)int(k); }), C_NotInt);
        QCOMPARE(runtimeErrorOf([&] { (void)static_cast<unsigned int>(k); }), C_NotInt);

        const IntOrString copy = k;
        QVERIFY(copy.isString());
        QCOMPARE(copy.toStdString(), std::string("name"));
        QCOMPARE(&copy.toString(), &k.toString()); // shared, not copied
        // Starts as an index, so the assignment has to change the kind as well as the content.
        // Both predicates are checked to catch a half-switched object.
        IntOrString assigned(1);
        assigned = k;
        QVERIFY(assigned.isString() && !assigned.isInt());
    }

    void intOrStringExplicitLength()
    {
        // With length 0 the key would end at "a"; the explicit 3 must be passed on to the stored
        // string.
        const IntOrString k("a\0b", 3);
        QCOMPARE(k.toStdString(), std::string("a\0b", 3));
    }

    void stackObjectIsNotOwned()
    {
        // No shared pointer has taken this object, so a request for one must give null and error
        // 133 rather than a second owner for stack memory.
        Node n;
        datalib::Error e = 0;
        QVERIFY(!n.sharedPtr(&e));
        QCOMPARE(e, datalib::Error(133));
        e = 0;
        QVERIFY(!n.sharedPtr<Node>(&e));
        QCOMPARE(e, datalib::Error(133));
        QVERIFY(!n.sharedPtrEnabled());
        QVERIFY(!n.sharedPtr(nullptr)); // null error pointer allowed
        // Repeats the check through a const reference, which selects the const overload.
        Node const& cn = n;
        e = 0;
        QVERIFY(!cn.sharedPtr(&e));
        QCOMPARE(e, datalib::Error(133));
    }

    void makeSharedOwns()
    {
        const std::shared_ptr<Node> p = datalib::SharedObject::makeShared<Node>(7);
        QCOMPARE(p->value, 7);
        // Exactly one owner after creation: the object's link to itself must not count, or it
        // could never be freed.
        QCOMPARE(p.use_count(), 1L);
        QVERIFY(p->sharedPtrEnabled());
        // A nonzero start value shows that success writes 0 and does not merely leave the variable
        // alone.
        datalib::Error e = 99;
        const std::shared_ptr<datalib::SharedObject> base = p->sharedPtr(&e);
        QCOMPARE(e, datalib::Error(0));
        QCOMPARE(base.get(), static_cast<datalib::SharedObject*>(p.get()));
        // The count rises from 1 to 2, so the new pointer joins the existing ownership instead of
        // starting a separate one that would delete the object twice.
        QCOMPARE(p.use_count(), 2L);
        e = 99;
        const std::shared_ptr<Node> typed = p->sharedPtr<Node>(&e);
        QCOMPARE(e, datalib::Error(0));
        QCOMPARE(typed, p);
        // Through a const reference the result points to Node const, yet to the same object.
        const std::shared_ptr<Node const> ctyped = static_cast<Node const&>(*p).sharedPtr<Node>(&e);
        QCOMPARE(e, datalib::Error(0));
        QCOMPARE(ctyped.get(), p.get());

        const auto q = datalib::makeShared<Node>(); // free form
        QVERIFY(q->sharedPtrEnabled());
    }

    void wrongTypeGives129()
    {
        // The object is owned here, so the failure comes from the type alone and reports 129, not
        // the 133 of an unowned object.
        const auto p = datalib::makeShared<Node>();
        datalib::Error e = 0;
        QVERIFY(!p->sharedPtr<Proxy>(&e));
        QCOMPARE(e, datalib::Error(129));
        e = 0;
        QVERIFY(!static_cast<Node const&>(*p).sharedPtr<Proxy>(&e));
        QCOMPARE(e, datalib::Error(129));
    }

    void copyDoesNotInheritOwnership()
    {
        const auto p = datalib::makeShared<Node>(3);
        // Copying takes the value but not the link to the owner. A copied link would make the copy
        // hand out pointers to the source object.
        Node copy(*p);
        QVERIFY(!copy.sharedPtrEnabled());
        Node assigned;
        assigned = *p;
        QVERIFY(!assigned.sharedPtrEnabled());
        // Being the source of a copy and of an assignment must leave the original's own link
        // intact.
        QVERIFY(p->sharedPtrEnabled());
        // A shared pointer taking the copy owns it from then on.
        const std::shared_ptr<Node> owner(new Node(*p));
        QVERIFY(owner->sharedPtrEnabled());
    }
};

QTEST_GUILESS_MAIN(TstKeys)
#include "tst_keys.moc"
