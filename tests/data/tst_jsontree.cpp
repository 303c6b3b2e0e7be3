// The document tree: kinds, children and gaps, array growth, blob-map
// retention, copy rules (also from itself and from a descendant) and equality.
#include "Json.h"
#include "LogCapture.h"

#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

using datalib::Any;
using datalib::AnyT;
using datalib::BinMap;
using datalib::Json;
using datalib::makeShared;
using datalib::keys::String;
using JsonPtr = std::shared_ptr<Json>;

namespace {

// Copies the given Json into a shared node. A plain literal converts on the way and keeps its
// type: node(1) holds an int and node(1.0) a double, which compare unequal.
JsonPtr node(Json const& j)
{
    return makeShared<Json>(j);
}

// setArray comes first so that an empty list gives an array and not a null node. A null pointer in
// the list becomes a gap.
JsonPtr array(std::initializer_list<JsonPtr> elements)
{
    JsonPtr a = makeShared<Json>();
    a->setArray();
    for (JsonPtr const& e : elements)
        a->push_back(e);
    return a;
}

// As in array(), the early setObject keeps an empty list an object. A null pointer stays as a
// member without a node.
JsonPtr object(std::initializer_list<std::pair<const char*, JsonPtr>> members)
{
    JsonPtr o = makeShared<Json>();
    o->setObject();
    for (auto const& m : members)
        o->set(m.first, m.second);
    return o;
}

// Holds one blob under a given key and one under a key the map picks. Tests compare against a
// second call, so both calls have to pick the same key.
BinMap someMap()
{
    BinMap map;
    map.set(String("blob"), QByteArray("payload"));
    map.add(QByteArray("auto"));
    return map;
}

// Compares the key counter, then the blobs by content, not by pointer. Equal sizes make one
// direction enough: if each key of a is in b, b has no room for another.
bool sameMap(BinMap const& a, BinMap const& b)
{
    if (a.m_keyCounter != b.m_keyCounter || a.m_blobs.size() != b.m_blobs.size())
        return false;
    for (auto const& e : a.m_blobs) {
        const auto it = b.m_blobs.find(e.first);
        if (it == b.m_blobs.end() || *it->second != *e.second)
            return false;
    }
    return true;
}

// size counts the direct slots, gaps included. recursiveSize counts one for the node itself and
// for each node below it that is a value or container, and nothing for null nodes and gaps. So an
// empty array has 0 and 1, a value 1 and 1, and a null node 0 and 0.
struct KindCase {
    const char* name;
    std::function<JsonPtr()> make;
    const char* kind; // n, v, a, o
    std::size_t size;
    std::size_t recursiveSize;
};

// Built on the first call and then shared. The test column carries only an index into it, so the
// function objects need no registered type, and make builds fresh nodes when the row runs.
std::vector<KindCase> const& kindCases()
{
    static const std::vector<KindCase> cases = {
        {"new node", [] { return makeShared<Json>(); }, "n", 0, 0},
        {"value", [] { return node(Json(1.5)); }, "v", 1, 1},
        {"empty array", [] { return array({}); }, "a", 0, 1},
        {"empty object", [] { return object({}); }, "o", 0, 1},
        {"object of two values and a null",
         [] {
             return object({{"a", node(1)}, {"b", node(true)}, {"c", makeShared<Json>()}});
         },
         "o", 3, 3},
        {"array with gaps",
         [] {
             // Index 3 makes four slots with three gaps, so size is 4, while recursively only the
             // array and "x" count, giving 2.
             JsonPtr a = makeShared<Json>();
             a->set(3, node(Json("x")));
             return a;
         },
         "a", 4, 2},
        {"object with a gap member",
         [] {
             return object({{"a", JsonPtr()}, {"b", node(2)}});
         },
         "o", 2, 2},
        {"nested",
         [] {
             // Recursively 6: the outer object, its array, the 1, the empty array, the inner
             // object and its x.
             return object({{"a", array({node(1), array({}), object({{"x", node(1)}})})}});
         },
         "o", 1, 6},
    };
    return cases;
}

// Every setter and kind change, with whether the node keeps its blob map.
struct RetentionCase {
    const char* name;
    std::function<JsonPtr()> start;
    // Returns nothing, which lets a row use QCOMPARE, as that leaves the function with a plain
    // return on failure.
    std::function<void(Json&)> op;
    bool keeps;
};

// The map survives edits that add to a node of the matching kind, a refused edit, and setNull. It
// goes when the content is replaced or the kind changes, even if the new content is the node's
// own, as in setArray(j.toArray()). clear drops it where setNull keeps it.
std::vector<RetentionCase> const& retentionCases()
{
    auto value = [] { return node(Json(1.0)); };
    auto arr = [] { return array({node(1)}); };
    auto obj = [] { return object({{"a", node(1)}}); };
    static const std::vector<RetentionCase> cases = {
        {"setNull", value, [](Json& j) { j.setNull(); }, true},
        {"clear", value, [](Json& j) { j.clear(); }, false},
        {"setArray()", arr, [](Json& j) { j.setArray(); }, false},
        {"setObject()", obj, [](Json& j) { j.setObject(); }, false},
        {"setArray(vector)", arr, [](Json& j) { j.setArray(j.toArray()); }, false},
        {"setObject(map)", obj, [](Json& j) { j.setObject(j.toObject()); }, false},
        {"setValue(holder)", value, [](Json& j) { j.setValue(j.getValue()); }, false},
        {"setValue(bool)", value, [](Json& j) { j.setValue(true); }, false},
        {"setValue(text)", value, [](Json& j) { j.setValue("t"); }, false},
        {"setValue(QString)", value, [](Json& j) { j.setValue(QStringLiteral("t")); }, false},
        {"setValue<ushort>", value, [](Json& j) { j.setValue<unsigned short>(3); }, false},
        {"setValue(QJsonValue)", value, [](Json& j) { j.setValue(QJsonValue(2.0)); }, false},
        {"loadQJsonValue", obj,
         [](Json& j) {
             j.loadQJsonValue(QJsonObject{{"k", 1}});
         },
         false},
        {"setObject(QJsonObject)", obj,
         [](Json& j) {
             j.setObject(QJsonObject{{"k", 1}});
         },
         false},
        {"set index on array", arr, [](Json& j) { j.set(5, node(2)); }, true},
        {"set index on object", obj, [](Json& j) { j.set(0, node(2)); }, false},
        {"set key on object", obj, [](Json& j) { j.set("b", node(2)); }, true},
        {"set key on array", arr, [](Json& j) { j.set("b", node(2)); }, false},
        {"push_back on array", arr, [](Json& j) { j.push_back(node(2)); }, true},
        {"push_back on value", value, [](Json& j) { j.push_back(node(2)); }, false},
        {"negative index refused", value, [](Json& j) { QCOMPARE(j.set(-1, node(2)), datalib::Error(129)); },
         true},
        {"assign a node without map", value, [](Json& j) { j = Json(5); }, false},
        {"set(node) without map", value, [](Json& j) { j.set(Json(5)); }, false},
    };
    return cases;
}

struct EqualityCase {
    const char* name;
    std::function<std::pair<JsonPtr, JsonPtr>()> make;
    bool equal;
};

// Rows with a gap or null on one side only come in both orders, since a comparison that looks at
// one side first could be right in one order and wrong in the other.
std::vector<EqualityCase> const& equalityCases()
{
    static const std::vector<EqualityCase> cases = {
        {"[1,2] vs [1,2]",
         [] {
             return std::make_pair(array({node(1.0), node(2.0)}), array({node(1.0), node(2.0)}));
         },
         true},
        {"[1,2] vs [2,1]",
         [] {
             return std::make_pair(array({node(1.0), node(2.0)}), array({node(2.0), node(1.0)}));
         },
         false},
        {"[1] vs [1,2]",
         [] {
             return std::make_pair(array({node(1.0)}), array({node(1.0), node(2.0)}));
         },
         false},
        {"{} vs []", [] { return std::make_pair(object({}), array({})); }, false},
        {"[] vs {}", [] { return std::make_pair(array({}), object({})); }, false},
        {"null vs null", [] { return std::make_pair(makeShared<Json>(), makeShared<Json>()); }, true},
        {"null vs value", [] { return std::make_pair(makeShared<Json>(), node(0.0)); }, false},
        {"value vs null", [] { return std::make_pair(node(0.0), makeShared<Json>()); }, false},
        {"int 1 vs double 1", [] { return std::make_pair(node(1), node(1.0)); }, false},
        {"separate NaNs",
         [] { return std::make_pair(node(std::numeric_limits<double>::quiet_NaN()), node(std::nan(""))); },
         false},
        {"a tree and its copy sharing a NaN",
         [] {
             // The copy shares the value holder with the original, so the pair is equal although
             // NaN never equals NaN. Separate holders, as in the row before, stay unequal.
             JsonPtr a = array({node(std::nan(""))});
             return std::make_pair(a, node(*a));
         },
         true},
        {"differ only in blob maps",
         [] {
             JsonPtr a = object({{"a", node(1.0)}});
             JsonPtr b = object({{"a", node(1.0)}});
             // Only one side gets a map; equality looks at the document alone.
             a->binMapSet(someMap());
             return std::make_pair(a, b);
         },
         true},
        {"same member count, one other key",
         [] {
             return std::make_pair(object({{"a", node(1.0)}}), object({{"b", node(1.0)}}));
         },
         false},
        {"same keys, other value",
         [] {
             return std::make_pair(object({{"a", node(1.0)}}), object({{"a", node(2.0)}}));
         },
         false},
        {"gap vs gap in array",
         [] {
             return std::make_pair(array({JsonPtr(), node(1)}), array({JsonPtr(), node(1)}));
         },
         true},
        {"gap vs node in array",
         [] { return std::make_pair(array({JsonPtr()}), array({makeShared<Json>()})); }, false},
        {"node vs gap in array",
         [] { return std::make_pair(array({makeShared<Json>()}), array({JsonPtr()})); }, false},
        {"gap vs gap member",
         [] {
             return std::make_pair(object({{"a", JsonPtr()}}), object({{"a", JsonPtr()}}));
         },
         true},
        {"gap member vs null member",
         [] {
             return std::make_pair(object({{"a", JsonPtr()}}), object({{"a", makeShared<Json>()}}));
         },
         false},
        {"null member vs gap member",
         [] {
             return std::make_pair(object({{"a", makeShared<Json>()}}), object({{"a", JsonPtr()}}));
         },
         false},
    };
    return cases;
}

} // namespace

class TstJsonTree : public QObject {
    Q_OBJECT
private slots:
    void kindsAndSizes_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < kindCases().size(); ++i)
            QTest::newRow(kindCases()[i].name) << int(i);
    }

    void kindsAndSizes()
    {
        QFETCH(int, row);
        KindCase const& c = kindCases()[std::size_t(row)];
        const JsonPtr j = c.make();
        const QString kind = QString::fromLatin1(c.kind);
        QCOMPARE(j->isNull(), kind == "n");
        QCOMPARE(j->isValue(), kind == "v");
        QCOMPARE(j->isArray(), kind == "a");
        QCOMPARE(j->isObject(), kind == "o");
        QVERIFY(j->isValid());
        QCOMPARE(j->size(), c.size);
        QCOMPARE(j->size(false), c.size);
        QCOMPARE(j->size(true), c.recursiveSize);
        QCOMPARE(bool(j->getValue()), kind == "v");
        // ok starts as the opposite of the expected answer, so a method that leaves the flag
        // unwritten fails the next check. The same is done before toArray and toObject.
        bool ok = kind != "o";
        const QStringList keys = j->keys(&ok);
        QCOMPARE(ok, kind == "o");
        QCOMPARE(keys.size(), kind == "o" ? int(c.size) : 0);
        ok = kind != "a";
        QCOMPARE(j->toArray(&ok).size(), kind == "a" ? c.size : 0);
        QCOMPARE(ok, kind == "a");
        ok = kind != "o";
        QCOMPARE(j->toObject(&ok).size(), kind == "o" ? c.size : 0);
        QCOMPARE(ok, kind == "o");
    }

    void constructorsKeepTheirType()
    {
        QCOMPARE(Json(true).getValue()->type(), QStringLiteral("bool"));
        QCOMPARE(Json(1.5).getValue()->type(), QStringLiteral("double"));
        QCOMPARE(Json(1.5f).getValue()->type(), QStringLiteral("float"));
        QCOMPARE(Json(3).getValue()->type(), QStringLiteral("int"));
        // A text literal is a pointer, which C++ would rather convert to bool than to a class;
        // this check makes sure that it ends as a string.
        QCOMPARE(Json("x").getValue()->type(), QStringLiteral("datalib::keys::String"));
        QCOMPARE(Json(QStringLiteral("x")).getValue()->type(), QStringLiteral("datalib::keys::String"));
        QCOMPARE(Json(static_cast<unsigned short>(3)).getValue()->type(), QStringLiteral("ushort"));
        QCOMPARE(Json(String("k")).getValue()->type(), QStringLiteral("datalib::keys::String"));
        QVERIFY(Json(std::shared_ptr<Any>()).isNull());
        const std::shared_ptr<Any> h = std::make_shared<AnyT<double>>(2.0);
        // Compares pointers: the node takes the given holder itself, not a copy.
        QCOMPARE(Json(h).getValue(), h);
        Json j;
        j.setValue<unsigned short>(7);
        QCOMPARE(j.getValue()->type(), QStringLiteral("ushort"));
        // The QString is stored as its UTF-8 bytes, so one accented letter becomes the two bytes
        // C3 A9.
        QCOMPARE(*std::static_pointer_cast<AnyT<String>>(Json(QString::fromUtf8("\xc3\xa9")).getValue())
                      ->getValue(),
                 String("\xc3\xa9"));
        j.setValue(std::shared_ptr<Any>());
        QVERIFY(j.isNull());
    }

    void childrenAndGaps()
    {
        Json j;
        const JsonPtr child = node(Json(1.0));
        QCOMPARE(j.set(3, child), datalib::Error(0));
        QVERIFY(j.isArray());
        QCOMPARE(j.size(), std::size_t(4));
        bool ok = false;
        QCOMPARE(j.get(3, &ok), child); // the pointer itself
        QVERIFY(ok);
        // ok and contains answer different questions: ok says that the slot exists, contains that
        // a node is in it. Index 1 is below the size of 4 but empty, so ok is true and contains
        // false.
        QVERIFY(!j.get(1, &ok));
        QVERIFY(ok); // a gap is present
        QVERIFY(!j.contains(1));
        QVERIFY(j.contains(3));
        QVERIFY(!j.get(4, &ok));
        QVERIFY(!ok);
        QVERIFY(!j.get(-1, &ok));
        QVERIFY(!ok);
        QVERIFY(!j.get("x", &ok));
        QVERIFY(!ok);
        QVERIFY(!j.contains(-1));

        // A child changed later is seen through the tree.
        child->setValue(5.0);
        QCOMPARE(j.get(3)->toValue<double>(), 5.0);

        // A negative index is refused and changes nothing, whatever the kind.
        QCOMPARE(j.set(-1, child), datalib::Error(129));
        QCOMPARE(j.size(), std::size_t(4));
        Json v(2.0);
        // v is a value, so an accepted index would turn it into an array. It must stay a value,
        // which means that the index has to be checked before the kind changes.
        QCOMPARE(v.set(-5, child), datalib::Error(129));
        QVERIFY(v.isValue());

        Json o;
        o.set("a", node(1));
        const JsonPtr y = node(2);
        o.set("a", y);
        QCOMPARE(o.size(), std::size_t(1));
        QCOMPARE(o.get("a"), y);
        QVERIFY(!o.get(0, &ok));
        QVERIFY(!ok);
        // The length keeps the NUL inside the key, so it is a different key from "b", the part a C
        // string would see.
        o.set(String(std::string("b\0c", 3)), y);
        QVERIFY(o.contains(String(std::string("b\0c", 3))));
        QVERIFY(!o.contains("b"));

        // Kind changes discard the former content.
        j.set("k", child);
        QVERIFY(j.isObject());
        QCOMPARE(j.size(), std::size_t(1));
        Json value(1.0);
        // push_back on a value starts a new array; the 1.0 is dropped and doesn't become element
        // 0, so the size is 1.
        value.push_back(child);
        QVERIFY(value.isArray());
        QCOMPARE(value.size(), std::size_t(1));
        QCOMPARE(value.get(0), child);
        value.push_back(JsonPtr());
        QCOMPARE(value.size(), std::size_t(2));
        QVERIFY(!value.contains(1));

        Json ab;
        ab.set("a", node(1));
        ab.set("b", node(2));
        QStringList keys = ab.keys();
        // Sorted so that the check doesn't depend on the order in which keys() lists them.
        keys.sort();
        QCOMPARE(keys, (QStringList{"a", "b"}));
        QCOMPARE(ab.toObject().at(String("a")), ab.get("a"));
        QCOMPARE(value.toArray().at(0), child);
    }

    void arrayGrowth()
    {
        Json j;
        j.setArray();
        QCOMPARE(j._capacity(), std::size_t(0));
        const JsonPtr child = node(1);
        // Pairs of an index to set and the capacity after it. Growth takes the larger of twice the
        // old capacity and the size needed: index 2 needs 3, and doubling 2 gives 4; index 9 needs
        // 10, more than 8; index 10 needs 11 and gets 20. Index 3 fits, so nothing changes.
        const std::pair<int, std::size_t> steps[] = {{0, 1}, {1, 2}, {2, 4}, {9, 10}, {10, 20}, {3, 20}};
        for (auto const& step : steps) {
            j.set(step.first, child);
            QCOMPARE(j._capacity(), step.second);
        }
        QCOMPARE(j.size(), std::size_t(11));
        QVERIFY(!j.contains(5));
    }

    void blobMapRetention_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < retentionCases().size(); ++i)
            QTest::newRow(retentionCases()[i].name) << int(i);
    }

    void blobMapRetention()
    {
        QFETCH(int, row);
        RetentionCase const& c = retentionCases()[std::size_t(row)];
        zeftest::LogCapture cap;
        JsonPtr j = c.start();
        j->binMapSet(someMap());
        c.op(*j);
        QVERIFY(j->isValid());
        QCOMPARE(j->binMap().m_blobs.size(), c.keeps ? std::size_t(2) : std::size_t(0));
        ZEF_EXPECT_NO_LOG(cap);
    }

    void assignmentTakesTheSourceMap()
    {
        Json source(1.0);
        source.binMapSet(someMap());
        Json target;
        target = source;
        QVERIFY(sameMap(target.binMap(), someMap()));
        Json other;
        other.set(source);
        QVERIFY(sameMap(other.binMap(), someMap()));
        QVERIFY(sameMap(Json(source).binMap(), someMap()));
    }

    void copyRules()
    {
        const JsonPtr element = node(Json(1.5));
        // Has three cases that copying treats differently: a node, a gap in an array and a gap as
        // an object member.
        JsonPtr source = array({element, JsonPtr(), object({{"m", JsonPtr()}})});
        source->binMapSet(someMap());
        const JsonPtr copy = makeShared<Json>(*source);
        // The gap member became a null node, which no longer equals the gap.
        QVERIFY(*copy != *source);
        QCOMPARE(*makeShared<Json>(*copy), *copy);
        QVERIFY(copy->get(0) != element);                        // a new node
        QCOMPARE(copy->get(0)->getValue(), element->getValue()); // the same holder
        bool ok = false;
        QVERIFY(!copy->get(1, &ok));
        QVERIFY(ok); // the gap stays a gap
        const JsonPtr member = copy->get(2)->get("m", &ok);
        QVERIFY(ok && member && member->isNull()); // an empty member becomes a null node
        QVERIFY(sameMap(copy->binMap(), source->binMap()));
        // sharedPtrEnabled depends on how a node was created, not on what was copied: a plain Json
        // copied from a shared one says false, and one from makeShared true.
        QVERIFY(!Json(*copy).sharedPtrEnabled());
        QVERIFY(copy->sharedPtrEnabled());

        // A change through the shared holder is seen by both; a structural change is not.
        std::static_pointer_cast<AnyT<double>>(element->getValue())->getValue().operator*() = 9.0;
        QCOMPARE(copy->get(0)->toValue<double>(), 9.0);
        source->push_back(node(1));
        QCOMPARE(copy->size(), std::size_t(3));

        // setArray / setObject copy deeply too.
        Json viaSet;
        viaSet.setArray(source->toArray());
        QVERIFY(viaSet.get(0) != element);
        QCOMPARE(viaSet.get(0)->getValue(), element->getValue());
        Json viaObject;
        Json::Object members;
        // A null pointer in the given map becomes a null node, as it does in a copied object.
        members[String("x")] = JsonPtr();
        members[String("y")] = element;
        viaObject.setObject(members);
        QVERIFY(viaObject.get("x") && viaObject.get("x")->isNull());
        QVERIFY(viaObject.get("y") != element);
    }

    void assignmentFromItselfAndDescendants()
    {
        // The descendant is owned only by the tree that the assignment clears.
        Json root;
        root.set("a", object({{"b", array({node(1.0), node(2.0)})}}));
        root.set("z", node(true));
        // A plain reference that owns nothing. The assignment to root releases the old children,
        // so the reference must not be used after it.
        Json& a = *root.get("a");
        a.binMapSet(someMap()); // the map pointer too must be taken before the clear
        root = a;
        QVERIFY(root.isObject());
        // Of the two old members only the content of "a" is left: root now has "b" with its two
        // numbers, and "z" is gone.
        QCOMPARE(root.size(), std::size_t(1));
        QCOMPARE(root.get("b")->size(), std::size_t(2));
        QVERIFY(sameMap(root.binMap(), someMap()));

        Json& element = *root.get("b")->get(1);
        BinMap elementMap;
        elementMap.set(String("e"), QByteArray("1"));
        element.binMapSet(elementMap);
        root = element;
        QVERIFY(root.isValue());
        QCOMPARE(root.toValue<double>(), 2.0);
        QVERIFY(sameMap(root.binMap(), elementMap));

        JsonPtr arr = array({array({node(3.0)}), node(4.0)});
        Json& first = *arr->get(0);
        arr->set(first);
        QCOMPARE(*arr, *array({node(3.0)}));

        // A separate copy has to be taken first, since comparing arr to itself afterwards would
        // show nothing.
        const JsonPtr before = makeShared<Json>(*arr);
        *arr = *arr;
        QCOMPARE(*arr, *before);
        // Hands the node its own child vector, so the children must be copied before the old ones
        // are dropped.
        arr->setArray(*arr->_arrayPtr());
        QCOMPARE(*arr, *before);

        JsonPtr obj = object({{"k", object({{"x", node(1)}})}});
        // Here the map belongs to a child that goes away when the object is filled again.
        obj->setObject(*obj->get("k")->_objectPtr());
        QCOMPARE(*obj, *object({{"x", node(1)}}));
    }

    void binMapAttachAndClear()
    {
        JsonPtr leaf = node(1.0);
        JsonPtr mid = array({leaf});
        JsonPtr root = object({{"m", mid}, {"gap", JsonPtr()}});
        const BinMap map = someMap();
        root->binMapSet(map);
        for (JsonPtr const& n : {root, mid, leaf})
            QVERIFY(sameMap(n->binMap(), map));
        // A node without a map answers with an empty one, so callers needn't test for it.
        QVERIFY(sameMap(Json().binMap(), BinMap()));
        // Ancestors are not consulted, and nodes added later carry none.
        JsonPtr later = node(2.0);
        mid->push_back(later);
        QCOMPARE(later->binMap().m_blobs.size(), std::size_t(0));

        BinMap other;
        other.set(String("o"), QByteArray("1"));
        // Setting goes down, never up: leaf and later change over to the new map, while root keeps
        // the first.
        mid->binMapSet(other);
        QVERIFY(sameMap(root->binMap(), map));
        QVERIFY(sameMap(mid->binMap(), other));
        QVERIFY(sameMap(leaf->binMap(), other));
        QVERIFY(sameMap(later->binMap(), other));

        root->binMapClear();
        for (JsonPtr const& n : {root, mid, leaf, later})
            QCOMPARE(n->binMap().m_blobs.size(), std::size_t(0));
    }

    void equality_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < equalityCases().size(); ++i)
            QTest::newRow(equalityCases()[i].name) << int(i);
    }

    void equality()
    {
        QFETCH(int, row);
        EqualityCase const& c = equalityCases()[std::size_t(row)];
        const auto p = c.make();
        QCOMPARE(*p.first == *p.second, c.equal);
        QCOMPARE(*p.first != *p.second, !c.equal);
    }

    void deepTreesDestroy()
    {
        JsonPtr root = makeShared<Json>();
        Json* level = root.get();
        // Alternates the kinds: an even i makes an object with "k" and an odd i an array with
        // index 0, so the chain mixes both kinds of nesting.
        for (int i = 0; i < 2000; ++i) {
            JsonPtr next = makeShared<Json>();
            level->set(i % 2 ? datalib::keys::IntOrString(0) : datalib::keys::IntOrString("k"), next);
            level = next.get();
        }
        // root and the first 1999 new nodes are containers. The last new node stays null and isn't
        // counted, so the sum is 2000 and not 2001.
        QCOMPARE(root->size(true), std::size_t(2000));
        // Drops the only owner, so the whole chain is released here, and running out of stack
        // would show up in this test.
        root.reset();
    }
};

QTEST_GUILESS_MAIN(TstJsonTree)
#include "tst_jsontree.moc"
