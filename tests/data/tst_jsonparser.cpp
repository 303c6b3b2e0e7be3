// Strict JSON text reader: what each JSON value becomes, every error with its
// exact warning and offset, the depth limit, string escapes and UTF-8, the NUL
// rule, and numbers under a locale whose decimal separator is a comma.

#include "Any.h"
#include "BinMap.h"
#include "Json.h"
#include "Parser.h"
#include "Serializer.h"
#include "keys.h"

#include "LogCapture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

using datalib::Any;
using datalib::AnyT;
using datalib::Json;
namespace keys = datalib::keys;

namespace {

// Builds the expected warning in full, so a test fails on a wrong offset as well as on a wrong
// message. With offset 3 and "trailing comma in array" it gives "ERROR while parsing `QByteArray`
// offset 3: trailing comma in array".
QString parseWarning(int offset, char const* message)
{
    return QStringLiteral("ERROR while parsing `QByteArray` offset %1: %2")
        .arg(offset)
        .arg(QLatin1String(message));
}

// Looks up a direct child by key or index. The result is null when the lookup reports nothing
// found, and also when the stored pointer is itself null. Several tests dereference the result at
// once, so they rely on the child being there.
std::shared_ptr<Json> child(Json const& node, keys::IntOrString const& key)
{
    // Starts as false, so a lookup that leaves the flag alone counts as not found.
    bool found = false;
    std::shared_ptr<Json> result = node.get(key, &found);
    return found ? result : nullptr;
}

// The holder of a value node, which must be exactly an AnyT<T>.
template <typename T> std::shared_ptr<T const> heldValue(Json const& node)
{
    std::shared_ptr<Any> const holder = node.getValue();
    // The dynamic types are compared for equality, so a class derived from AnyT<T> would not match
    // either. This test is also what makes the static cast below valid.
    if (!holder || typeid(*holder) != typeid(AnyT<T>))
        return nullptr;
    return std::static_pointer_cast<AnyT<T>>(holder)->getValueConst();
}

// Gives NaN when the node does not hold a double. No expected value in these tests is NaN, so a
// wrong kind of node makes the comparison fail instead of being read as some number.
double numberOf(Json const& node)
{
    std::shared_ptr<double const> const value = heldValue<double>(node);
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

// Returns the held bytes with their full length, embedded NULs included. For a node that is no
// string it returns a marker text that no test expects, so the failure message shows what went
// wrong.
QByteArray stringOf(Json const& node)
{
    std::shared_ptr<keys::String const> const value = heldValue<keys::String>(node);
    return value ? QByteArray::fromStdString(value->bytes()) : QByteArray("<not a string>");
}

// A tree with a value, children and a blob map, to see that a failed read
// leaves nothing of it.
void fillWithSomething(Json& target)
{
    // Setting a string key turns the target into an object with one child. A parse that only added
    // to its target would leave this child behind and the null checks of the callers would fail.
    target.set(keys::IntOrString("old"), std::make_shared<Json>(1.0));
    datalib::BinMap map;
    map.set(keys::String("blob"), QByteArray("xyz"));
    target.binMapSet(map);
}

// Looks at the blob storage itself, since a node can be null as a value and still carry blobs.
bool blobMapEmpty(Json const& node)
{
    return node.binMap().m_blobs.empty();
}

} // namespace

// Qt Test runs each private slot as a test. A slot named like another with _data added supplies
// its rows, and the test then runs once per row, so such a pair must keep matching names and
// matching column names and types.
class TestJsonParser : public QObject {
    Q_OBJECT

private slots:
    void nullDocuments_data();
    void nullDocuments();
    void valueKinds();
    void numbers_data();
    void numbers();
    void duplicateKeysLaterWins();
    void stopsAtNul();
    void whitespaceEverywhere();
    void errors_data();
    void errors();
    void depthLimit_data();
    void depthLimit();
    void strings_data();
    void strings();
    void loadJsonMember();
    void germanLocale();
};

// Inputs that hold no value before the text ends, plus the literal null. All of them must give the
// same result: success and a null tree.
void TestJsonParser::nullDocuments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("whitespace") << QByteArray(" \t\r\n ");
    // The length is passed because the constructor would otherwise stop at the first NUL and this
    // row would become the same as "empty". The six bytes are the NUL and "[1,2]", which must not
    // be read.
    QTest::newRow("nul first") << QByteArray("\0[1,2]", 6);
    QTest::newRow("blank then nul") << QByteArray("  \0garbage", 10);
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("null padded") << QByteArray("\n null \t");
}

// The target is filled beforehand, so a null result proves that the parser cleared it. With an
// empty target, a parser that returned early without touching it would pass too.
void TestJsonParser::nullDocuments()
{
    QFETCH(QByteArray, text);
    zeftest::LogCapture log;
    Json target;
    fillWithSomething(target);
    QCOMPARE(datalib::_Json::parse(text, target), datalib::Error(0));
    QVERIFY(target.isNull());
    QVERIFY(blobMapEmpty(target));
    ZEF_EXPECT_NO_LOG(log);
}

// Reads one document with each kind of JSON value in it and checks the node type that comes out,
// then does the same for a short top-level array.
void TestJsonParser::valueKinds()
{
    zeftest::LogCapture log;
    Json tree;
    QCOMPARE(datalib::_Json::parse(
                 R"({"s":"x","n":7,"f":-0.5,"t":true,"b":false,"z":null,"a":[],"o":{},"1":[null]})", tree),
             datalib::Error(0));
    ZEF_EXPECT_NO_LOG(log);
    QVERIFY(tree.isObject());
    // The nine members include the null, the empty array and the empty object, so none of these
    // may be dropped as having no content.
    QCOMPARE(tree.size(), 9);

    QCOMPARE(stringOf(*child(tree, "s")), QByteArray("x"));
    // Every number is a double holder, integral or not.
    QCOMPARE(numberOf(*child(tree, "n")), 7.0);
    QCOMPARE(numberOf(*child(tree, "f")), -0.5);
    // The pointer is tested before it is dereferenced, so a member of another type fails the check
    // instead of crashing the test.
    QVERIFY(heldValue<bool>(*child(tree, "t")) && *heldValue<bool>(*child(tree, "t")) == true);
    QVERIFY(heldValue<bool>(*child(tree, "b")) && *heldValue<bool>(*child(tree, "b")) == false);
    // A null member is present and null.
    QVERIFY(tree.contains("z"));
    QVERIFY(child(tree, "z")->isNull());
    QVERIFY(child(tree, "a")->isArray());
    QCOMPARE(child(tree, "a")->size(), 0);
    QVERIFY(child(tree, "o")->isObject());
    QCOMPARE(child(tree, "o")->size(), 0);
    // A key that looks like a number is still an object key.
    std::shared_ptr<Json> const one = child(tree, keys::IntOrString("1"));
    QVERIFY(one && one->isArray());
    QCOMPARE(one->size(), 1);
    QVERIFY(child(*one, 0) && child(*one, 0)->isNull());

    Json array;
    // The blank after the bracket must be accepted as trailing whitespace and not reported as
    // trailing characters.
    QCOMPARE(datalib::_Json::parse("[1,2] ", array), datalib::Error(0));
    QVERIFY(array.isArray());
    QCOMPARE(array.size(), 2);
    QCOMPARE(numberOf(*child(array, 0)), 1.0);
    QCOMPARE(numberOf(*child(array, 1)), 2.0);
}

// Covers each part of the number grammar, then rounding and both ends of the double range. Numbers
// out of range are no errors: too large becomes infinity and too small becomes zero, each with its
// sign kept.
void TestJsonParser::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    double const inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero") << QByteArray("0") << 0.0;
    // This row depends on the sign comparison in numbers(), because -0.0 and 0.0 compare equal.
    QTest::newRow("minus zero") << QByteArray("-0") << -0.0;
    QTest::newRow("integer") << QByteArray("12345") << 12345.0;
    QTest::newRow("negative") << QByteArray("-3") << -3.0;
    QTest::newRow("fraction") << QByteArray("1.5") << 1.5;
    QTest::newRow("exponent") << QByteArray("2e3") << 2000.0;
    QTest::newRow("exponent plus") << QByteArray("2E+3") << 2000.0;
    QTest::newRow("exponent minus") << QByteArray("25e-1") << 2.5;
    QTest::newRow("all parts") << QByteArray("-1.25e2") << -125.0;
    QTest::newRow("nearest double") << QByteArray("0.1") << 0.1;
    QTest::newRow("shortest round trip") << QByteArray("0.30000000000000004") << 0.1 + 0.2;
    QTest::newRow("max") << QByteArray("1.7976931348623157e308") << std::numeric_limits<double>::max();
    QTest::newRow("long mantissa") << QByteArray("123456789012345678901234567890.123456789e-10")
                                   << 12345678901234567890.123456789;
    QTest::newRow("+inf") << QByteArray("1e999") << inf;
    QTest::newRow("-inf") << QByteArray("-1e999") << -inf;
    // The last digit differs from the "max" row by two, which is more than half the gap between
    // the largest double and the next step, so the nearest result is infinity.
    QTest::newRow("just past max") << QByteArray("1.7976931348623159e308") << inf;
    QTest::newRow("underflow") << QByteArray("1e-999") << 0.0;
    QTest::newRow("negative underflow") << QByteArray("-1e-999") << -0.0;
    QTest::newRow("min subnormal") << QByteArray("4.9406564584124654e-324")
                                   << std::numeric_limits<double>::denorm_min();
    // The smallest subnormal is about 4.94e-324 and half of it about 2.47e-324. So 3e-324 rounds
    // up to the subnormal, while 2e-324 in the next row rounds down to zero.
    QTest::newRow("rounds up to subnormal")
        << QByteArray("3e-324") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("rounds down to zero") << QByteArray("2e-324") << 0.0;
    // Longer than the 63 bytes converted on the stack.
    QTest::newRow("long beyond range") << (QByteArray("1") + QByteArray(70, '0') + "e999") << inf;
    // The text has 88 bytes: two for "0.", 80 zeros and six for "1e-999". It takes the path for
    // long numbers and must underflow to zero there without a warning, as the short row
    // "underflow" does.
    QTest::newRow("long tiny") << (QByteArray("0.") + QByteArray(80, '0') + "1e-999") << 0.0;
}

// Puts the number into a one-element array, so that it is followed by another token and read
// through a child node. The size check shows that the text was taken as a single number.
void TestJsonParser::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    zeftest::LogCapture log;
    Json tree;
    QCOMPARE(datalib::_Json::parse("[" + text + "]", tree), datalib::Error(0));
    ZEF_EXPECT_NO_LOG(log);
    QCOMPARE(tree.size(), 1);
    double const got = numberOf(*child(tree, 0));
    QCOMPARE(got, expected);
    // Checked apart from the value because a lost minus sign on a zero would pass the comparison
    // above.
    QCOMPARE(std::signbit(got), std::signbit(expected));
}

void TestJsonParser::duplicateKeysLaterWins()
{
    Json tree;
    // The second value replaces the first under the same key, so the object ends with one member
    // holding 2, and the repetition is not treated as an error.
    QCOMPARE(datalib::_Json::parse(R"({"a":1,"a":2})", tree), datalib::Error(0));
    QCOMPARE(tree.size(), 1);
    QCOMPARE(numberOf(*child(tree, "a")), 2.0);
}

void TestJsonParser::stopsAtNul()
{
    zeftest::LogCapture log;
    Json tree;
    // The 20 bytes are six for "[1,2] ", one NUL, two that are not valid UTF-8 and eleven of
    // garbage. Anything read past the NUL would give an error, so success shows that the reader
    // stops there.
    QByteArray const text("[1,2] \0\xff\xfe{{{ garbage", 20);
    QCOMPARE(datalib::_Json::parse(text, tree), datalib::Error(0));
    QVERIFY(tree.isArray());
    QCOMPARE(tree.size(), 2);
    QCOMPARE(numberOf(*child(tree, 1)), 2.0);
    ZEF_EXPECT_NO_LOG(log);
}

// Puts blanks, tabs, carriage returns and newlines around brackets, colons and commas, before the
// first token and after the last. The empty object with a blank inside must still be an object.
void TestJsonParser::whitespaceEverywhere()
{
    Json tree;
    QCOMPARE(datalib::_Json::parse(" \r\n\t{ \"a\" \t:\r\n[ 1 ,\t2 ] , \"b\" : { } }\n ", tree),
             datalib::Error(0));
    QCOMPARE(tree.size(), 2);
    QCOMPARE(child(tree, "a")->size(), 2);
    QVERIFY(child(tree, "b")->isObject());
}

// Each row is a malformed text with the one warning it must give. Offsets count bytes from zero,
// and an error caused by the end of the text has the text's length as its offset, such as 4 for
// "[1, ".
void TestJsonParser::errors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("message");
    // Texts given as plain literals end at their first NUL. The two rows with a NUL inside
    // therefore build the byte array with an explicit length.
    auto row = [](char const* name, QByteArray const& text, int offset, char const* message) {
        QTest::newRow(name) << text << offset << QString::fromLatin1(message);
    };
    row("end in array", "[", 1, "unexpected end of input");
    row("end after comma", "[1, ", 4, "unexpected end of input");
    row("end after colon", "{\"a\": ", 6, "unexpected end of input");
    row("plus", "+1", 0, "unexpected character");
    row("leading point", ".5", 0, "unexpected character");
    row("capital True", "True", 0, "unexpected character");
    // A byte-order mark in front of the document is not skipped, so its first byte already fails
    // at offset 0. Inside a string the same bytes are accepted, as strings_data shows.
    row("byte-order mark", "\xEF\xBB\xBF{}", 0, "unexpected character");
    row("comment", "// c\n{}", 0, "unexpected character");
    row("single quotes", "['a']", 1, "unexpected character");
    row("closing as value", "{\"a\":}", 5, "unexpected character");
    row("key without quotes", "{a:1}", 1, "expected string key in object");
    row("number as key", "{ 1:2}", 2, "expected string key in object");
    // After an opening brace a key is expected, so the end of the text gives the message about the
    // key. An opening bracket expects a value, which is why the row "end in array" has another
    // message.
    row("object at end", "{", 1, "expected string key in object");
    row("second key missing", "{\"a\":1, 2}", 8, "expected string key in object");
    row("no colon", "{\"a\" 1}", 5, "expected ':' after object key");
    row("end after key", "{\"a\"  ", 6, "expected ':' after object key");
    // The offset is that of the closing brace, not of the comma: in {"a":1,} the comma is byte 6
    // and the brace byte 7. With blanks between them, as in the next row, it moves along to the
    // brace.
    row("trailing comma in object", "{\"a\":1,}", 7, "trailing comma in object");
    row("trailing comma in object, spaced", "{\"a\":1 ,  }", 10, "trailing comma in object");
    row("trailing comma in array", "[1,]", 3, "trailing comma in array");
    row("trailing comma in array, spaced", "[1, \n]", 5, "trailing comma in array");
    row("leading comma in array", "[,1]", 1, "unexpected character");
    row("missing comma in array", "[1 2]", 3, "expected ',' or ']' in array");
    row("array not closed", "[1", 2, "expected ',' or ']' in array");
    row("array closed by brace", "[1}", 2, "expected ',' or ']' in array");
    row("literal followed in array", "[nullx]", 5, "expected ',' or ']' in array");
    row("missing comma in object", "{\"a\":1 \"b\":2}", 7, "expected ',' or '}' in object");
    row("object not closed", "{\"a\":1", 6, "expected ',' or '}' in object");
    row("object closed by bracket", "{\"a\":1]", 6, "expected ',' or '}' in object");
    // A bad literal is reported at its first letter, wherever the mismatch is. When the literal is
    // complete and more letters follow, as in "[nullx]", the error is about the byte after it.
    row("short literal", "nul", 0, "invalid literal");
    row("wrong literal", "[tru]", 1, "invalid literal");
    row("false misspelt", "{\"a\":falze}", 5, "invalid literal");
    // Number errors point at the place where a digit was needed. For "-.5" this is byte 1, the
    // point, and for "1e+" it is byte 3, the end of the text.
    row("minus alone", "-", 1, "invalid number");
    row("minus letter", "[-a]", 2, "invalid number");
    row("minus point", "-.5", 1, "invalid number");
    row("point at end", "1.", 2, "invalid number fraction");
    row("point then exponent", "[1.e5]", 3, "invalid number fraction");
    row("exponent sign at end", "1e+", 3, "invalid number exponent");
    row("exponent at end", "1e", 2, "invalid number exponent");
    row("exponent letter", "[1.5E-x]", 6, "invalid number exponent");
    // A leading zero is a complete number by itself, so "01" reads as 0 followed by a stray "1" at
    // offset 1. There is no separate message for leading zeros.
    row("leading zero", "01", 1, "trailing characters after JSON value");
    row("literal followed", "nullx", 4, "trailing characters after JSON value");
    row("two values", " 1 2", 3, "trailing characters after JSON value");
    row("extra bracket", "[1]]", 3, "trailing characters after JSON value");
    row("extra brace", "{} }", 3, "trailing characters after JSON value");
    row("raw tab", "[\"a\tb\"]", 3, "control character in string");
    row("raw newline in key", "{\"a\nb\":1}", 3, "control character in string");
    row("raw 0x1f", "\"\x1f\"", 1, "control character in string");
    // The offset is one past the letter of the escape: the backslash is byte 3, the letter byte 4,
    // and 5 is reported.
    row("unknown escape", "[\"a\\x\"]", 5, "invalid escape");
    row("escape of quote char", "\"\\'\"", 3, "invalid escape");
    // The offset is that of the first hex digit, whichever of the four is missing or wrong. The
    // next row has its bad digit third and still reports 3.
    row("u with three digits", "\"\\u12\"", 3, "invalid \\u escape");
    row("u with bad digit", "\"\\u12G4\"", 3, "invalid \\u escape");
    row("u at end", "\"\\u", 3, "invalid \\u escape");
    row("high then letter", "\"\\uD83Dx\"", 7, "lone high surrogate");
    row("high then other escape", "\"\\uD83D\\n\"", 7, "lone high surrogate");
    row("high at end", "\"\\uDBFF", 7, "lone high surrogate");
    // Too few digits in the second escape are reported at its first digit, byte 9. In the row
    // below all four digits are read and form no low surrogate, so the offset is after them, at
    // 13.
    row("high then short escape", "\"\\uD83D\\u12\"", 9, "invalid low surrogate");
    row("high then non-low", "\"\\uD83D\\u0041\"", 13, "invalid low surrogate");
    row("high then high", "\"\\uD83D\\uD83D\"", 13, "invalid low surrogate");
    row("low alone", "\"\\uDE00\"", 7, "lone low surrogate");
    row("low alone, lower case", "[\"\\udc00x\"]", 8, "lone low surrogate");
    row("unterminated", "\"abc", 4, "unterminated string");
    row("unterminated after backslash", "\"abc\\", 5, "unterminated string");
    row("unterminated key", "{\"ab", 4, "unterminated string");
    // The NUL counts as the end of the input, not as a control character, so the string is
    // unterminated at byte 4 and the rest is not looked at.
    row("nul ends string", QByteArray("[\"ab\0cd\"]", 9), 4, "unterminated string");
    row("nul ends array", QByteArray("[1,2\0]", 6), 4, "expected ',' or ']' in array");
}

void TestJsonParser::errors()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    QFETCH(QString, message);
    zeftest::LogCapture log;
    Json target;
    fillWithSomething(target);
    // All syntax errors share the code 129, so the kind of error and its place are known from the
    // warning alone.
    QCOMPARE(datalib::_Json::parse(text, target), datalib::Error(129));
    ZEF_EXPECT_LOG(log, {{QtWarningMsg, parseWarning(offset, message.toLatin1().constData())}});
    // A failed parse must leave neither the old content nor the part read before the error. "[1
    // 2]" fails after a first element was read, and the target must still be null.
    QVERIFY(target.isNull());
    QVERIFY(blobMapEmpty(target));
    QCOMPARE(target.size(), 0);
}

// Gives the opening and closing text of one repeated unit. The mixed unit opens two levels, so its
// closing text has the brackets in reverse order, and its key is empty.
void TestJsonParser::depthLimit_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::newRow("arrays") << QByteArray("[") << QByteArray("]");
    QTest::newRow("objects") << QByteArray("{\"k\":") << QByteArray("}");
    QTest::newRow("mixed") << QByteArray("[{\"\":") << QByteArray("}]");
}

void TestJsonParser::depthLimit()
{
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    // Counts how many levels one unit opens: 1 for arrays and objects, 2 for mixed. That makes
    // 1024 or 512 units, and both reach exactly 1024 levels.
    int const levelsPerUnit = open.count('[') + open.count('{');
    int const units = 1024 / levelsPerUnit;
    zeftest::LogCapture log;

    Json tree;
    QCOMPARE(datalib::_Json::parse(open.repeated(units) + "0" + close.repeated(units), tree),
             datalib::Error(0));
    ZEF_EXPECT_NO_LOG(log);
    int depth = 0;
    // Walks down through the first child until it meets the innermost number, counting containers.
    // The raw pointers stay valid although child() returns a temporary, because the tree owns the
    // nodes.
    for (Json const* node = &tree; node->isArray() || node->isObject(); ++depth) {
        node = node->isArray() ? child(*node, 0).get() : child(*node, node->keys().first()).get();
        QVERIFY(node);
    }
    QCOMPARE(depth, 1024);

    // One level more fails at the byte after the bracket that is too many.
    QByteArray const tooDeep = open.repeated(units) + "[0]" + close.repeated(units);
    QCOMPARE(datalib::_Json::parse(tooDeep, tree), datalib::Error(129));
    // The surplus bracket follows all the units, and the offset is one past it: 1 * 1024 + 1 =
    // 1025 for arrays, 5 * 1024 + 1 = 5121 for objects and 5 * 512 + 1 = 2561 for mixed.
    ZEF_EXPECT_LOG(log,
                   {{QtWarningMsg, parseWarning(open.size() * units + 1, "maximum nesting depth exceeded")}});
    QVERIFY(tree.isNull());
}

// Pairs the text of a JSON string with the bytes that must be stored. Escapes come first, then raw
// bytes; malformed UTF-8 is replaced by U+FFFD, which is EF BF BD, and is not an error.
void TestJsonParser::strings_data()
{
    QTest::addColumn<QByteArray>("literal"); // JSON string with its quotes
    QTest::addColumn<QByteArray>("bytes");   // UTF-8 held afterwards
    QTest::newRow("empty") << QByteArray(R"("")") << QByteArray();
    QTest::newRow("short escapes") << QByteArray(R"("\"\\\/\b\f\n\r\t")") << QByteArray("\"\\/\b\f\n\r\t");
    QTest::newRow("u ascii") << QByteArray(R"("\u0041\u007a")") << QByteArray("Az");
    QTest::newRow("u two bytes") << QByteArray(R"("\u00e9\u00E9")") << QByteArray("\xC3\xA9\xC3\xA9");
    QTest::newRow("u three bytes") << QByteArray(R"("\u20AC")") << QByteArray("\xE2\x82\xAC");
    QTest::newRow("u last of BMP") << QByteArray(R"("\uFFFF")") << QByteArray("\xEF\xBF\xBF");
    // The two halves form one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, stored as four
    // bytes. Encoding each half by itself would give six bytes that are not valid UTF-8.
    QTest::newRow("surrogate pair") << QByteArray(R"("\uD83D\uDE00")") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("last code point") << QByteArray(R"("\uDBFF\uDFFF")") << QByteArray("\xF4\x8F\xBF\xBF");
    // An escaped NUL is an ordinary character of the string, unlike a raw NUL, which ends the
    // input. The length 3 keeps the expected bytes from being cut after the "a".
    QTest::newRow("u0000 keeps the rest") << QByteArray(R"("a\u0000b")") << QByteArray("a\0b", 3);
    QTest::newRow("raw 0x7f") << QByteArray("\"a\x7F\"") << QByteArray("a\x7F");
    QTest::newRow("raw slash") << QByteArray("\"a/b\"") << QByteArray("a/b");
    QTest::newRow("raw utf-8") << QByteArray("\"\xC3\xA9\xF0\x9F\x98\x80\"")
                               << QByteArray("\xC3\xA9\xF0\x9F\x98\x80");
    QTest::newRow("latin-1 byte") << QByteArray("\"caf\xE9\"") << QByteArray("caf\xEF\xBF\xBD");
    // The two bytes begin a three-byte sequence that the quote cuts short. Each of them gets its
    // own replacement character, so two are expected and not one.
    QTest::newRow("truncated sequence")
        << QByteArray("\"a\xE2\x82\"") << QByteArray("a\xEF\xBF\xBD\xEF\xBF\xBD");
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. It must not turn into a slash.
    QTest::newRow("overlong slash") << QByteArray("\"\xC0\xAF\"") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD");
    QTest::newRow("encoded surrogate")
        << QByteArray("\"\xED\xA0\x80\"") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // QString::fromUtf8 drops a byte-order mark at the start, and only there.
    QTest::newRow("leading byte-order mark") << QByteArray("\"\xEF\xBB\xBF"
                                                           "a\xEF\xBB\xBF\"")
                                             << QByteArray("a\xEF\xBB\xBF");
    // The escape names the code point U+00FF, which takes two bytes in UTF-8. It must not be
    // mistaken for a raw FF byte, which would be replaced.
    QTest::newRow("escaped bad byte stays text") << QByteArray(R"("\u00ff")") << QByteArray("\xC3\xBF");
}

void TestJsonParser::strings()
{
    QFETCH(QByteArray, literal);
    QFETCH(QByteArray, bytes);
    zeftest::LogCapture log;

    Json tree;
    QCOMPARE(datalib::_Json::parse("[" + literal + "]", tree), datalib::Error(0));
    ZEF_EXPECT_NO_LOG(log);
    QCOMPARE(stringOf(*child(tree, 0)), bytes);

    // Keys are decoded the same way.
    QCOMPARE(datalib::_Json::parse("{" + literal + ":true}", tree), datalib::Error(0));
    QCOMPARE(tree.size(), 1);
    // The key is made from a std::string with its length, which keeps the NUL in the row "u0000
    // keeps the rest".
    QVERIFY(tree.contains(keys::IntOrString(keys::String(bytes.toStdString()))));
}

// The member must behave like the free parse function: the same codes, the same warning text, and
// a null tree after a failure even though the read before it succeeded.
void TestJsonParser::loadJsonMember()
{
    zeftest::LogCapture log;
    Json tree;
    QCOMPARE(tree.loadJson(R"({"a":[true]})"), datalib::Error(0));
    QVERIFY(child(tree, "a")->isArray());
    QCOMPARE(tree.loadJson("[1,]"), datalib::Error(129));
    ZEF_EXPECT_LOG(log, {{QtWarningMsg, parseWarning(3, "trailing comma in array")}});
    QVERIFY(tree.isNull());

    // An owned node reads into itself as well.
    std::shared_ptr<Json> const owned = datalib::makeShared<Json>();
    QCOMPARE(owned->loadJson("[\"x\"]"), datalib::Error(0));
    QCOMPARE(stringOf(*child(*owned, 0)), QByteArray("x"));
}

// QCoreApplication calls setlocale(LC_ALL, ""); under a German locale the C
// library reads "1.5" as 1. The reader and the writer must not care.
void TestJsonParser::germanLocale()
{
    // The compiled locale goes into a temporary directory, so the test needs no German locale
    // installed and leaves none behind. It does need the localedef tool and the locale sources;
    // without them the test fails and is not skipped.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    QVERIFY2(localedef.waitForFinished(60000), "localedef did not finish");
    QVERIFY2(localedef.exitCode() == 0, localedef.readAllStandardError().constData());
    // The C library looks for locales in this directory, so it must be set before the setlocale
    // call that asks for the new one.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // The name is copied at once, because a later setlocale call may overwrite the string that was
    // returned.
    QByteArray const previous = std::setlocale(LC_ALL, nullptr);
    QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    // The locale is really in force.
    QCOMPARE(std::strtod("1.5", nullptr), 1.0);

    Json tree;
    datalib::Error const code =
        datalib::_Json::parse("[1.5,-2.25e1,1e999,1e-999,1.5e-320,"
                              "1.00000000000000000000000000000000000000000000000000000000000000005]",
                              tree);
    // The writer does not consult the locale either.
    QByteArray const written = datalib::_Json::serialize(tree, true);
    // The old locale is put back before the results are checked. A failing QCOMPARE leaves the
    // function at once, and later code would then run under the German locale.
    std::setlocale(LC_ALL, previous.constData());
    qunsetenv("LOCPATH");

    QCOMPARE(code, datalib::Error(0));
    QCOMPARE(tree.size(), 6);
    QCOMPARE(numberOf(*child(tree, 0)), 1.5);
    QCOMPARE(numberOf(*child(tree, 1)), -22.5);
    QCOMPARE(numberOf(*child(tree, 2)), std::numeric_limits<double>::infinity());
    QCOMPARE(numberOf(*child(tree, 3)), 0.0);
    QCOMPARE(numberOf(*child(tree, 4)), 1.5e-320);
    QCOMPARE(numberOf(*child(tree, 5)), 1.0);
    // Infinity is written as 1e999, which the reader turns into infinity again. The underflowed
    // number comes out as 0, and the last one as 1 because its tail is far below the precision of
    // a double.
    QCOMPARE(written, QByteArray("[1.5,-22.5,1e999,0,1.5e-320,1]"));
}

// Supplies main() with a QCoreApplication. The generated file included after it is needed because
// a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
