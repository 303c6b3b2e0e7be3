// Writer and reader together on random trees: the text of a tree reads back
// into a tree that writes the same text, in both layouts and across them; and
// trees made only of what the reader creates read back equal.

#include "Any.h"
#include "Json.h"
#include "Parser.h"
#include "Serializer.h"
#include "keys.h"

#include "LogCapture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using datalib::Any;
using datalib::AnyT;
using datalib::Json;
namespace keys = datalib::keys;

namespace {

// Limits container nesting, with the root counted as depth 1. Both recursive paths test depth <
// kMaxDepth before going to depth + 1, so a container at depth 1024 gets no container child.
constexpr int kMaxDepth = 1024;

// Grows a random tree from a seed. fillContainer and element call each other until the shared node
// budget is spent or the depth limit is met. The same seed gives the same tree, so a failing row
// can be repeated from its name.
class TreeMaker {
public:
    // readerKinds: only what the reader creates (double without NaN, bool,
    // valid UTF-8 strings, null nodes), no gaps and no empty holders.
    TreeMaker(quint32 seed, bool readerKinds) : m_random(seed), m_readerKinds(readerKinds) {}

    // nodeBudget caps the children drawn for the whole tree, apart from the containers that
    // deepSpine adds. The root is always an array or object, because the writer gives no text for
    // other roots.
    std::shared_ptr<Json> tree(int nodeBudget, bool deepSpine)
    {
        m_budget = nodeBudget;
        auto root = std::make_shared<Json>();
        fillContainer(*root, 1, deepSpine);
        return root;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return int(m_random.bounded(n)); }

    void fillContainer(Json& node, int depth, bool deepSpine)
    {
        bool const isArray = pick(2) == 0;
        if (isArray)
            node.setArray();
        else
            node.setObject();
        // At most 8 children a container, and never more than the budget has left: a budget of 5
        // allows pick(6), which is 0 to 5. The count is taken off before the children are made,
        // since they draw from the same budget.
        int const count = m_budget > 0 ? pick(std::min(m_budget, 8) + 1) : 0;
        m_budget -= count;
        // The spine child sits at a random place, or after the last element when spineAt equals
        // count. It doesn't depend on the budget: with count 0, pick(1) is 0 and the spine still
        // goes one level deeper, until depth reaches kMaxDepth and -1 switches it off.
        int const spineAt = deepSpine && depth < kMaxDepth ? pick(count + 1) : -1;
        int index = 0;
        // Runs one round beyond count to make room for a spine at the end. With count 3, spineAt 1
        // gives element, spine, element; spineAt 3 gives three elements and the spine; -1 gives
        // three elements, and the last round is skipped.
        for (int i = 0; i <= count; ++i) {
            std::shared_ptr<Json> child;
            if (i == spineAt) {
                child = std::make_shared<Json>();
                fillContainer(*child, depth + 1, true);
            } else if (i == count) {
                continue;
            } else {
                child = element(depth);
            }
            if (isArray) {
                if (!m_readerKinds && pick(10) == 0)
                    index += 1 + pick(2); // leaves gaps
                node.set(index++, child);
            } else {
                // Random keys can repeat, and the empty key has a chance of one in twelve, so a
                // later child may replace an earlier one and leave the object with fewer members
                // than were made.
                node.set(keys::IntOrString(keys::String(key())), child);
            }
        }
    }

    std::shared_ptr<Json> element(int depth)
    {
        auto node = std::make_shared<Json>();
        // The range decides the kinds: 0 to 5 for what the reader creates, while 6 to 10 add gaps,
        // int, unsigned short, float and holders without a value.
        int const kind = pick(m_readerKinds ? 6 : 11);
        if (kind == 0 && depth < kMaxDepth) {
            fillContainer(*node, depth + 1, false);
            return node;
        }
        switch (kind) {
        case 1:
            node->setValue(holder<double>(number()));
            break;
        case 2:
            node->setValue(holder<bool>(pick(2) == 0));
            break;
        case 3:
        case 4:
            node->setValue(holder<keys::String>(keys::String(m_readerKinds ? validText() : anyBytes())));
            break;
        case 5:
            break; // null node
        case 6:
            if (m_readerKinds)
                break;
            return nullptr; // gap
        case 7:
            node->setValue(holder<int>(int(m_random.generate())));
            break;
        case 8:
            node->setValue(holder<unsigned short>(static_cast<unsigned short>(m_random.generate())));
            break;
        case 9: {
            float value;
            quint32 const bits = m_random.generate();
            std::memcpy(&value, &bits, sizeof value);
            node->setValue(holder<float>(value));
            break;
        }
        default:
            node->setValue(pick(2) ? std::make_shared<Any>()
                                   : std::shared_ptr<Any>(std::make_shared<AnyT<double>>()));
            break;
        }
        return node;
    }

    template <typename T> static std::shared_ptr<Any> holder(T const& value)
    {
        return std::make_shared<AnyT<T>>(value);
    }

    double number()
    {
        double const inf = std::numeric_limits<double>::infinity();
        switch (pick(6)) {
        case 0:
            return double(qint32(m_random.generate()));
        case 1:
            return m_random.generateDouble() * std::pow(10.0, pick(40) - 20);
        case 2: {
            static double const specials[] = {0.0, -0.0, 1e300, 5e-324, 1.7976931348623157e308, 1e-7};
            double const value = specials[pick(6)];
            return pick(2) ? value : -value;
        }
        case 3:
            // NaN is left out for readerKinds: the writer turns it into the string "NaN", which
            // can't come back equal to a double.
            if (m_readerKinds)
                return pick(2) ? inf : -inf;
            return pick(3) == 0 ? std::numeric_limits<double>::quiet_NaN() : (pick(2) ? inf : -inf);
        default: {
            double value;
            quint64 const bits = m_random.generate64();
            std::memcpy(&value, &bits, sizeof value);
            if (m_readerKinds && std::isnan(value))
                value = 0.25;
            return value;
        }
        }
    }

    // Valid UTF-8: ASCII (quotes, backslashes, control bytes and NUL
    // included) and characters from every encoded length.
    std::string validText()
    {
        std::string text;
        int const length = pick(12);
        for (int i = 0; i < length; ++i) {
            char32_t cp;
            switch (pick(5)) {
            case 0:
                cp = char32_t(pick(0x20));
                break;
            case 1:
                cp = U"\"\\/\x7F"[pick(4)];
                break;
            case 2:
                cp = char32_t(0x80 + pick(0x10000 - 0x80));
                break;
            case 3:
                cp = char32_t(0x10000 + pick(0x100000));
                break;
            default:
                cp = char32_t(0x20 + pick(0x5F));
                break;
            }
            // QString drops a byte-order mark at the very start.
            if ((cp >= 0xD800 && cp < 0xE000) || (i == 0 && cp == 0xFEFF))
                cp = 'x';
            QString const character =
                QChar::requiresSurrogates(uint(cp)) ? QString::fromUcs4(&cp, 1) : QString(QChar(ushort(cp)));
            QByteArray const utf8 = character.toUtf8();
            // The length is passed because the character may be NUL, which would end a plain C
            // string and append nothing.
            text.append(utf8.constData(), std::size_t(utf8.size()));
        }
        return text;
    }

    // Any bytes for string values, which pass through QString on writing.
    std::string anyBytes()
    {
        if (pick(2))
            return validText();
        std::string text;
        int const length = pick(10);
        for (int i = 0; i < length; ++i)
            text += char(m_random.bounded(256));
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text[0] = 'x';
        return text;
    }

    // Keys stay valid UTF-8 in both modes, because the writer takes them from their bytes and not
    // through QString.
    std::string key() { return validText(); }

    QRandomGenerator m_random;
    bool m_readerKinds;
    int m_budget = 0;
};

// The failure text starts with neither a brace nor a bracket, so it can't equal written JSON, and
// a QCOMPARE on the result shows that the parse failed.
QByteArray reparsed(QByteArray const& text, bool compact)
{
    Json tree;
    if (datalib::_Json::parse(text, tree) != 0)
        return "<parse failed>";
    return datalib::_Json::serialize(tree, compact);
}

} // namespace

class TestJsonRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void textIsStable_data();
    void textIsStable();
    void readerKindsComeBackEqual_data();
    void readerKindsComeBackEqual();
};

void TestJsonRoundTrip::textIsStable_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("budget");
    QTest::addColumn<bool>("deep");
    for (quint32 seed = 1; seed <= 150; ++seed)
        QTest::addRow("seed %u", seed) << seed << int(seed % 7 == 0 ? 3000 : 200) << false;
    for (quint32 seed = 1000; seed < 1004; ++seed)
        QTest::addRow("deep seed %u", seed) << seed << 400 << true;
}

void TestJsonRoundTrip::textIsStable()
{
    QFETCH(quint32, seed);
    QFETCH(int, budget);
    QFETCH(bool, deep);
    zeftest::LogCapture log;
    std::shared_ptr<Json> const tree = TreeMaker(seed, false).tree(budget, deep);
    // The comparisons start from this first text, not from the tree, because writing already
    // changes what the reader can't give back: a gap becomes null, and an int is read as a double.
    QByteArray const compact = datalib::_Json::serialize(*tree, true);
    QByteArray const indented = datalib::_Json::serialize(*tree, false);
    QVERIFY(!compact.isEmpty());
    QCOMPARE(reparsed(compact, true), compact);
    QCOMPARE(reparsed(indented, false), indented);
    // Either layout reads as the same tree.
    QCOMPARE(reparsed(indented, true), compact);
    QCOMPARE(reparsed(compact, false), indented);
    // Holders without a type may warn; nothing comes from the reader.
    for (zeftest::LogLine const& line : log.take())
        QVERIFY2(!line.text.contains("while parsing"), qPrintable(line.text));
}

void TestJsonRoundTrip::readerKindsComeBackEqual_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("deep");
    for (quint32 seed = 1; seed <= 100; ++seed)
        QTest::addRow("seed %u", seed) << seed << (seed % 25 == 0);
}

void TestJsonRoundTrip::readerKindsComeBackEqual()
{
    QFETCH(quint32, seed);
    QFETCH(bool, deep);
    zeftest::LogCapture log;
    std::shared_ptr<Json> const tree = TreeMaker(seed, true).tree(300, deep);
    for (bool compact : {true, false}) {
        Json back;
        QCOMPARE(datalib::_Json::parse(datalib::_Json::serialize(*tree, compact), back), datalib::Error(0));
        // Equality tells a gap from a null node and never matches separate NaNs, which is why
        // TreeMaker is limited to readerKinds here.
        QVERIFY(back == *tree);
    }
    ZEF_EXPECT_NO_LOG(log);
}

QTEST_GUILESS_MAIN(TestJsonRoundTrip)
#include "tst_jsonroundtrip.moc"
