// JSON text writer: both layouts byte for byte, the root rule, key order,
// escapes, number texts (Qt's shortest form), non-finite numbers, gaps, deep
// indentation, and the Qt JSON value entry point.

#include "Any.h"
#include "Json.h"
#include "Serializer.h"
#include "keys.h"

#include "LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using datalib::Any;
using datalib::AnyT;
using datalib::Json;
using datalib::_Json::serialize;
using datalib::_Json::serializeQJson;
namespace keys = datalib::keys;

namespace {

// One array element for the data-driven holder table.
struct Element {
    std::shared_ptr<Json> node;
};

} // namespace

// The macro specializes a Qt template, so it must stand at global scope; that is why the unnamed
// namespace closes before it and opens again after it.
Q_DECLARE_METATYPE(Element)

namespace {

std::shared_ptr<Json> node(std::shared_ptr<Any> holder)
{
    auto result = std::make_shared<Json>();
    result->setValue(holder);
    return result;
}

// The argument's type picks the holder: -3 gives an int holder and 0.1f a float holder. An
// unsigned short has to be named as the template argument, since the literal 65535 alone would
// give an int.
template <typename T> std::shared_ptr<Json> valueNode(T const& value)
{
    return node(std::make_shared<AnyT<T>>(value));
}

// Keeps the array's full length, NUL bytes included. A literal passed straight in still ends at
// its first NUL, because QByteArray measures it as a C string.
std::shared_ptr<Json> stringNode(QByteArray const& utf8)
{
    return valueNode(keys::String(utf8.toStdString()));
}

// An array root holding one node, written compact: "[<text>]".
QByteArray writtenInArray(std::shared_ptr<Json> const& element)
{
    // push_back turns the null root into an array. The wrapper is needed because a lone value as
    // root is written as empty text.
    Json root;
    root.push_back(element);
    return serialize(root, true);
}

// The example tree: key "b" holds [1, 2] and key "a" an empty object.
Json exampleTree()
{
    // "b" goes in before "a", while the expected texts have "a" first, so the order can't come
    // from insertion.
    Json tree;
    auto b = std::make_shared<Json>();
    b->push_back(valueNode(1.0));
    b->push_back(valueNode(2.0));
    tree.set(keys::IntOrString("b"), b);
    auto a = std::make_shared<Json>();
    a->setObject();
    tree.set(keys::IntOrString("a"), a);
    return tree;
}

// Shows the indented layout: four spaces a level, one member or element a line, no comma after the
// last, and a newline at the very end. An empty container still takes two lines, with its closing
// bracket at the indentation of its opening line.
QByteArray const kExampleIndented = "{\n"
                                    "    \"a\": {\n"
                                    "    },\n"
                                    "    \"b\": [\n"
                                    "        1,\n"
                                    "        2\n"
                                    "    ]\n"
                                    "}\n";

} // namespace

class TestJsonSerializer : public QObject {
    Q_OBJECT

private slots:
    void example();
    void rootRule();
    void emptyContainers();
    void keyOrder();
    void escapes();
    void holders_data();
    void holders();
    void numbersLikeQt();
    void gapsAreNull();
    void deepIndentation();
    void qtValues();
    void qtObjectOrderDiffersFromTreeOrder();
    void hexEscape();
    void qstringSurvivalMatchesQt();
};

void TestJsonSerializer::example()
{
    zeftest::LogCapture log;
    Json const tree = exampleTree();
    QCOMPARE(serialize(tree, true), QByteArray(R"({"a":{},"b":[1,2]})"));
    QCOMPARE(serialize(tree, false), kExampleIndented);
    QCOMPARE(tree.toJsonQByteArray(true), QByteArray(R"({"a":{},"b":[1,2]})"));
    QCOMPARE(tree.toJsonQByteArray(false), kExampleIndented);
    ZEF_EXPECT_NO_LOG(log);
}

void TestJsonSerializer::rootRule()
{
    for (bool compact : {true, false}) {
        QVERIFY(serialize(Json(), compact).isEmpty());
        QVERIFY(serialize(Json(5.0), compact).isEmpty());
        QVERIFY(serialize(Json(QStringLiteral("text")), compact).isEmpty());
        QVERIFY(serializeQJson(QJsonValue(), compact).isEmpty());
        QVERIFY(serializeQJson(QJsonValue(QJsonValue::Undefined), compact).isEmpty());
        QVERIFY(serializeQJson(QJsonValue(true), compact).isEmpty());
        QVERIFY(serializeQJson(QJsonValue(1.5), compact).isEmpty());
        QVERIFY(serializeQJson(QJsonValue(QStringLiteral("s")), compact).isEmpty());
    }
}

void TestJsonSerializer::emptyContainers()
{
    Json object;
    object.setObject();
    QCOMPARE(serialize(object, false), QByteArray("{\n}\n"));
    QCOMPARE(serialize(object, true), QByteArray("{}"));
    Json array;
    array.setArray();
    QCOMPARE(serialize(array, false), QByteArray("[\n]\n"));
    QCOMPARE(serialize(array, true), QByteArray("[]"));

    Json tree;
    auto empty = std::make_shared<Json>();
    empty->setArray();
    tree.set(keys::IntOrString("a"), empty);
    QCOMPARE(serialize(tree, false), QByteArray("{\n    \"a\": [\n    ]\n}\n"));
    QCOMPARE(serialize(tree, true), QByteArray(R"({"a":[]})"));
}

void TestJsonSerializer::keyOrder()
{
    Json tree;
    // Keys sort by unsigned bytes. The expected order follows from "_" (5F) lying between "B" (42)
    // and "a" (61), from 62 coming before 7F in the keys that start with "a", and from C3 ranking
    // above all ASCII, where a comparison of signed chars would put it ahead of the letters.
    for (char const* key : {"b", "B", "_", "a", "ab", "\xC3\xA9", "", "a\x7F"})
        tree.set(keys::IntOrString(key), valueNode(true));
    // A key with a NUL byte sorts after its prefix.
    tree.set(keys::IntOrString(keys::String("a\0z", 3)), valueNode(false));
    QCOMPARE(serialize(tree, true),
             QByteArray("{\"\":true,\"B\":true,\"_\":true,\"a\":true,\"a\\u0000z\":false,\"ab\":true,"
                        "\"a\x7F\":true,\"b\":true,\"\xC3\xA9\":true}"));
}

void TestJsonSerializer::escapes()
{
    QByteArray raw;
    for (int c = 0; c < 0x20; ++c)
        raw.append(char(c));
    raw.append("\"\\/\x7F\xC3\xA9");
    QByteArray const expected =
        "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
        "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
        "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\\\"\\\\/\x7F\xC3\xA9\"";
    // String values (through the holder's Qt value) and keys (their bytes)
    // use the same escapes.
    QCOMPARE(writtenInArray(stringNode(raw)), "[" + expected + "]");
    Json tree;
    tree.set(keys::IntOrString(keys::String(raw.toStdString())), valueNode(1.0));
    QCOMPARE(serialize(tree, true), "{" + expected + ":1}");
    // raw begins with a NUL, so the size has to be passed; measured as a C string it would be
    // empty.
    QCOMPARE(serializeQJson(QJsonArray{QString::fromUtf8(raw.constData(), raw.size())}, true),
             "[" + expected + "]");
}

void TestJsonSerializer::holders_data()
{
    QTest::addColumn<Element>("element");
    QTest::addColumn<QByteArray>("text");
    double const inf = std::numeric_limits<double>::infinity();
    QTest::newRow("true") << Element{valueNode(true)} << QByteArray("true");
    QTest::newRow("false") << Element{valueNode(false)} << QByteArray("false");
    QTest::newRow("int") << Element{valueNode(-3)} << QByteArray("-3");
    QTest::newRow("int min") << Element{valueNode(std::numeric_limits<int>::min())}
                             << QByteArray("-2147483648");
    QTest::newRow("ushort") << Element{valueNode<unsigned short>(65535)} << QByteArray("65535");
    // The float is widened to double before it is formatted, so the text has the digits of the
    // float nearest to 0.1, not 0.1.
    QTest::newRow("float widened") << Element{valueNode(0.1f)} << QByteArray("0.10000000149011612");
    QTest::newRow("float NaN") << Element{valueNode(std::numeric_limits<float>::quiet_NaN())}
                               << QByteArray("\"NaN\"");
    // JSON has no infinity, so the writer uses 1e999, a number beyond the range of double. NaN has
    // no such number and becomes a string.
    QTest::newRow("float inf") << Element{valueNode(std::numeric_limits<float>::infinity())}
                               << QByteArray("1e999");
    QTest::newRow("double") << Element{valueNode(0.5)} << QByteArray("0.5");
    QTest::newRow("double NaN") << Element{valueNode(std::numeric_limits<double>::quiet_NaN())}
                                << QByteArray("\"NaN\"");
    QTest::newRow("double +inf") << Element{valueNode(inf)} << QByteArray("1e999");
    QTest::newRow("double -inf") << Element{valueNode(-inf)} << QByteArray("-1e999");
    QTest::newRow("string") << Element{stringNode("x y")} << QByteArray("\"x y\"");
    QTest::newRow("empty string") << Element{stringNode("")} << QByteArray("\"\"");
    // Malformed UTF-8 in a value passes through QString: U+FFFD.
    QTest::newRow("latin-1 string") << Element{stringNode("caf\xE9")} << QByteArray("\"caf\xEF\xBF\xBD\"");
    // The literal is split because a hex escape takes as many hex digits as follow, and "a" is
    // one: in one piece the last byte would read \xBFa.
    QTest::newRow("leading byte-order mark") << Element{stringNode("\xEF\xBB\xBF"
                                                                   "a")}
                                             << QByteArray("\"a\"");
    // The last three rows are different ways to have no value: a holder without a type, a typed
    // holder without a value, and a node without a holder. They end up as the same text.
    QTest::newRow("null holder") << Element{node(std::make_shared<Any>())} << QByteArray("null");
    QTest::newRow("typed holder without value")
        << Element{node(std::make_shared<AnyT<double>>())} << QByteArray("null");
    QTest::newRow("null node") << Element{std::make_shared<Json>()} << QByteArray("null");
}

void TestJsonSerializer::holders()
{
    QFETCH(Element, element);
    QFETCH(QByteArray, text);
    zeftest::LogCapture log;
    QCOMPARE(writtenInArray(element.node), "[" + text + "]");
    ZEF_EXPECT_NO_LOG(log);
}

// Numbers are written as QByteArray::number(v, 'g', QLocale::FloatingPointShortest).
void TestJsonSerializer::numbersLikeQt()
{
    struct Case {
        double value;
        char const* text;
    };
    // The rows fix where plain digits give way to an exponent: 100000 stays plain and 1e6 becomes
    // 1e+06, yet 123456789012 is written in full. Exponents have at least two digits, minus zero
    // loses its sign, and 12345678901234567168 keeps 17 digits and is filled up with zeros.
    Case const cases[] = {
        {5, "5"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {100000, "100000"},
        {1e6, "1e+06"},
        {123456789012.0, "123456789012"},
        {1e21, "1e+21"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {1.5e300, "1.5e+300"},
        {-1.5e-7, "-1.5e-07"},
        {12345678901234567168.0, "12345678901234567000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (Case const& c : cases) {
        QCOMPARE(writtenInArray(valueNode(c.value)), "[" + QByteArray(c.text) + "]");
        // Checks the table itself against Qt, so a wrong row fails even where the writer happens
        // to agree with it.
        QCOMPARE(QByteArray::number(c.value, 'g', QLocale::FloatingPointShortest), QByteArray(c.text));
    }

    // Random bit patterns, integers and decimal magnitudes against Qt itself.
    QRandomGenerator random(20240517);
    QJsonArray values;
    QByteArray expected = "[";
    for (int i = 0; i < 30000; ++i) {
        double value;
        switch (i % 3) {
        case 0: {
            quint64 const bits = random.generate64();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1:
            // The shift by 0 to 63 bits spreads the integers over all magnitudes; without it
            // nearly all would be close to the 64-bit limits. A shift of 63 leaves 0 or -1.
            value = double(qint64(random.generate64()) >> random.bounded(64));
            break;
        default:
            // The exponent runs from -330 to 309, past both ends of double. Small products can
            // underflow to 0; 10 to the 309th is infinite, and 0 times that is NaN, which the next
            // check drops.
            value = int(random.bounded(1000)) * std::pow(10.0, int(random.bounded(640)) - 330);
            break;
        }
        if (!std::isfinite(value))
            continue;
        // Uses the number of stored values, not i, because skipped values leave i ahead; testing i
        // would give a leading comma if the first draw were not finite.
        if (values.size())
            expected += ',';
        values.append(value);
        // Formats the value as the array gives it back, so a change made by QJsonValue when
        // storing it would count on both sides.
        expected += QByteArray::number(values.last().toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    expected += ']';
    QCOMPARE(serializeQJson(values, true), expected);
}

void TestJsonSerializer::gapsAreNull()
{
    Json array;
    // Setting index 2 on a null node makes an array of three slots, so 0 and 1 are gaps. They must
    // still be written, or 7 would move to index 0.
    array.set(2, valueNode(7.0));
    QCOMPARE(serialize(array, true), QByteArray("[null,null,7]"));
    Json object;
    object.set(keys::IntOrString("k"), std::shared_ptr<Json>());
    object.set(keys::IntOrString("n"), std::make_shared<Json>());
    QCOMPARE(serialize(object, true), QByteArray(R"({"k":null,"n":null})"));
    QCOMPARE(serialize(object, false), QByteArray("{\n    \"k\": null,\n    \"n\": null\n}\n"));
}

// Beyond 128 levels the indentation takes more than one block of spaces.
void TestJsonSerializer::deepIndentation()
{
    int const depth = 300;
    Json root;
    // A raw pointer is enough to walk down, because each new node is owned by the one above it and
    // root outlives the walk.
    Json* level = &root;
    for (int i = 1; i < depth; ++i) {
        auto next = std::make_shared<Json>();
        level->push_back(next);
        level = next.get();
    }
    level->push_back(valueNode(1.0));

    QByteArray expected;
    // Builds the expected text without the writer: opening brackets at 0, 4 and so on up to 1196
    // spaces, the value at 1200, then the closing brackets back down.
    for (int i = 0; i < depth; ++i)
        expected += QByteArray(4 * i, ' ') + "[\n";
    expected += QByteArray(4 * depth, ' ') + "1\n";
    for (int i = depth - 1; i >= 0; --i)
        expected += QByteArray(4 * i, ' ') + "]\n";
    QByteArray const written = serialize(root, false);
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written, expected);
    QCOMPARE(serialize(root, true), QByteArray(depth, '[') + "1" + QByteArray(depth, ']'));

    // Empty containers deep down close at their own indentation.
    auto emptyObject = std::make_shared<Json>();
    emptyObject->setObject();
    level->push_back(emptyObject);
    QVERIFY(serialize(root, false)
                .contains("1,\n" + QByteArray(4 * depth, ' ') + "{\n" + QByteArray(4 * depth, ' ') + "}\n"));
}

void TestJsonSerializer::qtValues()
{
    QJsonObject object;
    object.insert("b", QJsonArray{1, 2});
    object.insert("a", QJsonObject());
    QCOMPARE(serializeQJson(object, true), QByteArray(R"({"a":{},"b":[1,2]})"));
    QCOMPARE(serializeQJson(object, false), kExampleIndented);

    double const inf = std::numeric_limits<double>::infinity();
    QJsonArray array{QJsonValue(), true,          false,
                     -3,           2.5,           "s",
                     QJsonArray(), QJsonObject(), std::numeric_limits<double>::quiet_NaN(),
                     inf,          -inf};
    QCOMPARE(serializeQJson(array, true),
             QByteArray(R"([null,true,false,-3,2.5,"s",[],{},"NaN",1e999,-1e999])"));

    // A finite document reads the same in Qt whatever the layout.
    QJsonObject rich{{"x", QJsonArray{1.25, QJsonObject{{"k\"\n", "v\t\xC3\xA9"}}, QJsonArray{}}},
                     {"y", QJsonObject{{"z", false}}}};
    QCOMPARE(QJsonDocument::fromJson(serializeQJson(rich, true)).object(), rich);
    QCOMPARE(QJsonDocument::fromJson(serializeQJson(rich, false)).object(), rich);
}

void TestJsonSerializer::qtObjectOrderDiffersFromTreeOrder()
{
    // U+1F600 against U+FFFD: UTF-16 puts the surrogate D83D first, UTF-8
    // bytes put EF (U+FFFD) before F0.
    QByteArray const smile = "\xF0\x9F\x98\x80";
    QByteArray const replacement = "\xEF\xBF\xBD";
    QJsonObject object;
    object.insert(QString::fromUtf8(replacement), 1);
    object.insert(QString::fromUtf8(smile), 2);
    QCOMPARE(serializeQJson(object, true), "{\"" + smile + "\":2,\"" + replacement + "\":1}");

    Json tree;
    tree.set(keys::IntOrString(QString::fromUtf8(replacement)), valueNode(1.0));
    tree.set(keys::IntOrString(QString::fromUtf8(smile)), valueNode(2.0));
    QCOMPARE(serialize(tree, true), "{\"" + replacement + "\":1,\"" + smile + "\":2}");
}

void TestJsonSerializer::hexEscape()
{
    QByteArray out = "x";
    // Appends and leaves the "x" in place. The digits are lower case and padded to four, so 0x1F
    // gives 001f.
    datalib::_Json::unicode::appendHexEscape(out, 0x1F);
    datalib::_Json::unicode::appendHexEscape(out, 0xABCD);
    datalib::_Json::unicode::appendHexEscape(out, 0);
    QCOMPARE(out, QByteArray("x\\u001f\\uabcd\\u0000"));
}

// The writer and the reader copy text as it is only where Qt would not
// change it; random byte strings check that promise against Qt itself.
void TestJsonSerializer::qstringSurvivalMatchesQt()
{
    static unsigned char const interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                                0xBB, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                                0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    QRandomGenerator random(7);
    int survived = 0;
    for (int i = 0; i < 200000; ++i) {
        char bytes[12];
        int const length = int(random.bounded(12));
        // Two bytes in three come from the table and the rest from the full range. Uniform bytes
        // alone would rarely form a longer valid sequence.
        for (int k = 0; k < length; ++k)
            bytes[k] = char(random.bounded(3) ? interesting[random.bounded(int(sizeof interesting))]
                                              : random.bounded(256));
        bool const qt = QString::fromUtf8(bytes, length).toUtf8() == QByteArray(bytes, length);
        bool const ours = datalib::_Json::unicode::survivesQString(bytes, std::size_t(length));
        if (qt != ours)
            QFAIL(qPrintable("disagree on " + QByteArray(bytes, length).toHex(' ')));
        survived += ours;
    }
    // Agreement proves little if nearly all random strings fail in both, so a good number of them
    // has to survive.
    QVERIFY(survived > 1000);
    // Every code point, as Qt encodes it.
    for (char32_t cp = 0; cp < 0x110000; cp += (cp < 0x800 ? 1 : 7)) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        QString const text =
            QChar::requiresSurrogates(uint(cp)) ? QString::fromUcs4(&cp, 1) : QString(QChar(ushort(cp)));
        QByteArray const utf8 = text.toUtf8();
        // The step is 1 below 0x800 and 7 from there on, and it still meets the byte-order mark:
        // 0x800 + 7 * 9033 = 0xFEFF. That is the one value expected not to survive, as QString
        // drops it at the start of a text.
        QVERIFY2(datalib::_Json::unicode::survivesQString(utf8.constData(), std::size_t(utf8.size())) ==
                     (cp != 0xFEFF),
                 qPrintable(QString::number(uint(cp), 16)));
    }
}

QTEST_GUILESS_MAIN(TestJsonSerializer)
#include "tst_jsonserializer.moc"
