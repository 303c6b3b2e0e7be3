// Child proxies: resolution codes at every level, assignment through missing
// levels, the read-only proxy's refusals, and lifetimes.
#include "Json.h"
#include "LogCapture.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

using datalib::Error;
using datalib::Json;
using datalib::JsonIndexWrapper;
using datalib::JsonIndexWrapperConst;
using datalib::makeShared;
using JsonPtr = std::shared_ptr<Json>;

namespace {

// Expected twice for one failed assignment: as the text of the exception and as the logged
// warning.
const char* const C_NoTarget = "`this->m_target` is empty!";
// Expected when operator-> has to hand out a substitute node. resolve and resolveConst give such
// nodes without any message.
const char* const C_Detached =
    "FAILED to resolve key/index from target; returning an empty object not associated "
    "with a parent JSON tree.  Modifications to this object will be lost!";
const char* const C_ResolveRefused = "ERROR Using this function violates `const`; please use "
                                     "`datalib::JsonIndexWrapperConst::resolveConst` instead.";
const char* const C_MakeRefused = "Using this function violates `const`; please use "
                                  "`datalib::JsonIndexWrapperConst::makeConst` instead.";

// {"a": {"x": 1}, "arr": [gap, 2], "v": 3}
JsonPtr sampleTree()
{
    // Each call builds a new tree, so a test can change its own and compare it with a fresh one.
    JsonPtr root = makeShared<Json>();
    root->set("a", makeShared<Json>());
    // get returns the node that is stored in the tree, so setting a child on it changes the tree
    // itself.
    root->get("a")->set("x", makeShared<Json>(1.0));
    root->set("arr", makeShared<Json>());
    // Setting index 1 first makes the node an array of two whose index 0 holds no node. The gap
    // cases depend on this slot staying unset.
    root->get("arr")->set(1, makeShared<Json>(2.0));
    root->set("v", makeShared<Json>(3.0));
    return root;
}

// Runs the call and gives back the text of its runtime_error. Without an exception it returns a
// marker that equals none of the expected messages; other exception types pass through and fail
// the test.
template <typename F> QString runtimeErrorOf(F f)
{
    try {
        f();
    } catch (std::runtime_error const& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no exception>");
}

// One resolution: path from the root, through which proxy, with which flags.
struct ResolveCase {
    const char* name;
    std::function<JsonIndexWrapper(Json&)> proxy;
    bool fallback;
    bool create;
    Error code;
    // "child" is the stored node x with value 1. "gap" and "empty" are both a null pointer, the
    // first with code 0 and the second with an error. "detached" is a null node outside the tree,
    // and "created" is a null node newly placed in it.
    const char* result; // "child", "gap", "detached", "empty", "created"
    bool treeChanges;
};

// The table behind resolve(). Without create, a missing last key gives 135, but a missing level
// above it gives 129. A gap is never filled: asking for it with create still gives a null pointer
// and code 0, and anything below it fails with 129.
std::vector<ResolveCase> const& resolveCases()
{
    auto ax = [](Json& r) { return r["a"]["x"]; };
    auto missing = [](Json& r) { return r["m"]; };
    auto missingBelow = [](Json& r) { return r["m"]["x"]; };
    auto gap = [](Json& r) { return r["arr"][0]; };
    auto belowGap = [](Json& r) { return r["arr"][0]["k"]; };
    auto negative = [](Json& r) { return r["arr"][-1]; };
    // Built on the first call and kept from then on, so the row numbers handed out by resolve_data
    // mean the same cases in resolve.
    static const std::vector<ResolveCase> cases = {
        {"found", ax, false, false, 0, "child", false},
        {"found, fallback", ax, true, false, 0, "child", false},
        {"found, create", ax, false, true, 0, "child", false},
        {"missing", missing, false, false, 135, "empty", false},
        {"missing, fallback", missing, true, false, 135, "detached", false},
        {"missing, create", missing, false, true, 0, "created", true},
        {"missing level above", missingBelow, false, false, 129, "empty", false},
        {"missing level above, fallback", missingBelow, true, false, 129, "detached", false},
        {"missing level above, create", missingBelow, true, true, 0, "created", true},
        {"gap", gap, false, false, 0, "gap", false},
        {"gap, create", gap, false, true, 0, "gap", false},
        {"below a gap", belowGap, false, false, 129, "empty", false},
        {"below a gap, fallback, create", belowGap, true, true, 129, "detached", false},
        {"negative index", negative, false, false, 135, "empty", false},
        {"negative index, create", negative, false, true, 129, "empty", false},
        {"negative index, fallback, create", negative, true, true, 129, "detached", false},
    };
    return cases;
}

// A read-only resolution has no create flag and cannot change the tree, so both fields of
// ResolveCase for that are absent.
struct ConstCase {
    const char* name;
    std::function<JsonIndexWrapperConst(Json const&)> proxy;
    bool fallback;
    Error code;
    const char* result;
};

// The codes differ from the writable proxy in one point: a missing level above gives 135 here and
// not 129. A path below a gap gives 129 in both.
std::vector<ConstCase> const& constCases()
{
    auto ax = [](Json const& r) { return r["a"]["x"]; };
    auto missing = [](Json const& r) { return r["m"]; };
    auto missingBelow = [](Json const& r) { return r["m"]["x"]; };
    auto gap = [](Json const& r) { return r["arr"][0]; };
    auto belowGap = [](Json const& r) { return r["arr"][0]["k"]; };
    auto wrongKind = [](Json const& r) { return r["v"][0]; };
    static const std::vector<ConstCase> cases = {
        {"found", ax, false, 0, "child"},
        {"found, fallback", ax, true, 0, "child"},
        {"missing", missing, false, 135, "empty"},
        {"missing, fallback", missing, true, 135, "detached"},
        {"missing level above", missingBelow, false, 135, "empty"},
        {"missing level above, fallback", missingBelow, true, 135, "detached"},
        {"gap", gap, false, 0, "gap"},
        {"below a gap", belowGap, true, 129, "detached"},
        {"index into a value", wrongKind, true, 135, "detached"},
    };
    return cases;
}

} // namespace

class TstJsonProxy : public QObject {
    Q_OBJECT
private slots:
    void resolve_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("owned");
        // Each case is run twice, because a node held by a shared pointer and one on the stack
        // must resolve alike.
        for (std::size_t i = 0; i < resolveCases().size(); ++i) {
            QTest::addRow("%s (owned)", resolveCases()[i].name) << int(i) << true;
            QTest::addRow("%s (on stack)", resolveCases()[i].name) << int(i) << false;
        }
    }

    void resolve()
    {
        QFETCH(int, row);
        QFETCH(bool, owned);
        ResolveCase const& c = resolveCases()[std::size_t(row)];
        zeftest::LogCapture cap;
        const JsonPtr tree = sampleTree();
        Json stackTree(*tree);
        Json& root = owned ? *tree : stackTree;
        // Taken before the proxy is built, so a change made by the indexing itself would be
        // noticed as well as one made by resolve.
        const Json before(root);

        const JsonIndexWrapper proxy = c.proxy(root);
        // A value that no case expects. If resolve forgot to write the code, the comparison would
        // fail even where 0 is expected.
        Error code = 12345;
        const JsonPtr result = proxy.resolve(c.fallback, c.create, &code);
        QCOMPARE(code, c.code);
        const QString kind = QString::fromLatin1(c.result);
        if (kind == "child") {
            QVERIFY(result && result->isValue());
            QCOMPARE(result->toValue<double>(), 1.0);
        } else if (kind == "gap" || kind == "empty") {
            QVERIFY(!result);
        } else {
            // Both "detached" and "created" end here. What tells them apart is whether the tree
            // changed and whether a second look finds the same node.
            QVERIFY(result && result->isNull());
        }
        QCOMPARE(root != before, c.treeChanges);
        if (kind == "created") {
            // The created node is the one in the tree.
            QCOMPARE(proxy.resolve(false, false, &code), result);
            QCOMPARE(code, Error(0));
        }
        if (kind == "detached") {
            result->setValue(7.0); // lost: belongs to no tree
            QCOMPARE(root, before);
        }
        // Failures are reported through the code alone; even the cases with an error must not log.
        ZEF_EXPECT_NO_LOG(cap);
        // A null pointer for the code is accepted. For "created" this finds the node that the call
        // above put into the tree.
        QCOMPARE(proxy.resolveConst(false, nullptr) == nullptr, kind != "child" && kind != "created");
    }

    void resolveConst_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < constCases().size(); ++i)
            QTest::newRow(constCases()[i].name) << int(i);
    }

    void resolveConst()
    {
        QFETCH(int, row);
        ConstCase const& c = constCases()[std::size_t(row)];
        zeftest::LogCapture cap;
        const JsonPtr tree = sampleTree();
        const Json before(*tree);
        for (bool owned : {true, false}) {
            const Json stackTree(*tree);
            // The const reference selects the const operator[], which is the one that returns the
            // read-only proxy.
            Json const& root = owned ? static_cast<Json const&>(*tree) : stackTree;
            const JsonIndexWrapperConst proxy = c.proxy(root);
            Error code = 12345;
            const std::shared_ptr<Json const> result = proxy.resolveConst(c.fallback, &code);
            QCOMPARE(code, c.code);
            const QString kind = QString::fromLatin1(c.result);
            if (kind == "child")
                QVERIFY(result && result->toValue<double>() == 1.0);
            else if (kind == "detached")
                QVERIFY(result && result->isNull());
            else
                QVERIFY(!result);
            // A gap is not valid although it resolves with code 0, since there is no node to use.
            // makeConst follows the same rule and returns null.
            QCOMPARE(proxy.isValid(), kind == "child");
            QCOMPARE(bool(proxy.makeConst()), kind == "child");

            // operator-> gives a node in every case, with the warning on failure.
            const std::shared_ptr<Json const> viaArrow = proxy.operator->();
            QVERIFY(viaArrow);
            if (kind == "child")
                ZEF_EXPECT_NO_LOG(cap);
            else
                ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Detached}});
            // Starts as true, so a failed read has to clear it. The arrow runs again here and, for
            // all kinds but "child", logs a second warning.
            bool ok = true;
            const double read = proxy->toValue<double>(&ok);
            QCOMPARE(ok, kind == "child");
            if (kind == "child")
                QCOMPARE(read, 1.0);
            // Drops the warning of the read above, so that the second pass of the loop starts with
            // an empty log.
            cap.clear();
            QCOMPARE(root, before);
        }
    }

    void constRefusals()
    {
        zeftest::LogCapture cap;
        const JsonPtr tree = sampleTree();
        Json const& root = *tree;
        const JsonIndexWrapperConst proxy = root["a"];
        Error code = 0;
        // Refused although "a" exists and fallback is requested: the result is null and the code
        // 151. resolve logs the refusal, while make throws.
        QVERIFY(!proxy.resolve(true, true, &code));
        QCOMPARE(code, Error(151));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_ResolveRefused}});
        QCOMPARE(runtimeErrorOf([&] { proxy.make(); }), QString::fromUtf8(C_MakeRefused));
        // Through the base interface too.
        JsonIndexWrapper const& asBase = proxy;
        QCOMPARE(runtimeErrorOf([&] { asBase.make(); }), QString::fromUtf8(C_MakeRefused));
        QVERIFY(!asBase.resolve(false, false, &code));
        QCOMPARE(code, Error(151));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_ResolveRefused}});
        QVERIFY(asBase.makeConst());
        QVERIFY(asBase.isValid());
        QCOMPARE(*tree, *sampleTree());
    }

    void assignmentBuildsMissingLevels()
    {
        Json root;
        root["a"]["b"] = Json(1.0);
        QVERIFY(root.isObject());
        QVERIFY(root.get("a")->isObject());
        QCOMPARE(root.get("a")->get("b")->toValue<double>(), 1.0);
        // The recursive size counts the root as well: root, "a" and "b" make 3.
        QCOMPARE(root.size(true), std::size_t(3));

        Json arr;
        // Assigning to index 2 of a null node makes an array of three. Indices 0 and 1 are gaps,
        // which count in the size but are not contained.
        arr[2] = Json(true);
        QVERIFY(arr.isArray());
        QCOMPARE(arr.size(), std::size_t(3));
        QVERIFY(!arr.contains(0) && !arr.contains(1) && arr.contains(2));

        // A value on the way becomes an object.
        Json withValue;
        withValue["a"] = Json(5.0);
        // The 5 stored under "a" is lost here, because the node must become an object to take "b".
        withValue["a"]["b"] = Json(1.0);
        QVERIFY(withValue.get("a")->isObject());
        QCOMPARE(withValue.get("a")->size(), std::size_t(1));

        // The shared-pointer form stores the node itself; the node form a copy.
        const JsonPtr child = makeShared<Json>(1.0);
        // The assignment returns the node that received the child, not the child. Here this is the
        // root.
        Json& target = (root["p"] = child);
        QCOMPARE(&target, &root);
        QCOMPARE(root.get("p"), child);
        Json source(2.0);
        root["c"] = source;
        // Changed after the assignment to show that the tree keeps its own copy, which still holds
        // 2.
        source.setValue(3.0);
        QCOMPARE(root.get("c")->toValue<double>(), 2.0);
        root["c"] = root["a"]; // a copy of what the other proxy names
        QCOMPARE(*root.get("c"), *root.get("a"));
        QVERIFY(root.get("c") != root.get("a"));
        // A source that cannot be resolved is stored as a null node, so the key "q" exists
        // afterwards.
        root["q"] = root["nothing"];
        QVERIFY(root.get("q") && root.get("q")->isNull());

        // Assigning the root into itself stores it as it was before.
        Json self;
        self["k"] = Json(1);
        // The stored copy has "k" but no "x" of its own. If the node itself were stored, the tree
        // would contain itself.
        self["x"] = self;
        QCOMPARE(self.size(), std::size_t(2));
        QCOMPARE(self.get("x")->size(), std::size_t(1));
        QVERIFY(self.get("x")->contains("k"));

        // make creates, makeConst does not.
        Json m;
        QVERIFY(!m["a"].makeConst());
        // Checked after each query, because looking at a missing path must not turn the null root
        // into an object.
        QVERIFY(m.isNull());
        QVERIFY(!m["a"]["b"].isValid());
        QVERIFY(m.isNull());
        const JsonPtr made = m["a"]["b"].make();
        QVERIFY(made && made->isNull());
        QCOMPARE(m.get("a")->get("b"), made);
        QVERIFY(m["a"]["b"].isValid());
        QVERIFY(!m["a"]["c"].isValid());
    }

    void assignmentWithoutTargetThrows()
    {
        zeftest::LogCapture cap;
        // Below a gap.
        Json root;
        root.set(1, makeShared<Json>());
        // The gap at index 0 cannot take a child, so there is no node to assign into. The same
        // text is logged and thrown.
        QCOMPARE(runtimeErrorOf([&] { root[0]["k"] = Json(1); }), QString::fromUtf8(C_NoTarget));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_NoTarget}});
        QVERIFY(!root.contains(0));

        // A negative index is no target either, and leaves the tree as it was.
        Json value(1.0);
        QCOMPARE(runtimeErrorOf([&] { value[-1] = Json(2); }), QString::fromUtf8(C_NoTarget));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_NoTarget}});
        // The failed index must not turn the value into an array first.
        QVERIFY(value.isValue());

        // Levels created before the failure stay.
        Json chain;
        // Levels are made from the root down: "a" is created, then -1 fails below it. Nothing is
        // undone, so "a" remains as a null node.
        QCOMPARE(runtimeErrorOf([&] { chain["a"][-1]["b"] = Json(2); }), QString::fromUtf8(C_NoTarget));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_NoTarget}});
        QVERIFY(chain.contains("a"));
        QVERIFY(chain.get("a")->isNull());
    }

    void proxiesKeepOwnedNodesAlive()
    {
        std::weak_ptr<Json> watch;
        std::unique_ptr<JsonIndexWrapper> proxy;
        std::unique_ptr<JsonIndexWrapper> chained;
        {
            JsonPtr root = makeShared<Json>();
            watch = root;
            // The proxies are moved to the heap so that they outlive the block, where the last
            // other owner of the root goes away.
            proxy.reset(new JsonIndexWrapper((*root)["a"]));
            chained.reset(new JsonIndexWrapper((*root)["b"]["c"]));
        }
        QVERIFY(!watch.expired());
        *proxy = Json(1.0);
        *chained = Json(2.0);
        QCOMPARE(watch.lock()->get("a")->toValue<double>(), 1.0);
        proxy.reset();
        // The chained proxy holds the root by itself, even though the proxy for "b" it was made
        // from was a temporary. The tree is freed once both are gone.
        QVERIFY(!watch.expired());
        chained.reset();
        QVERIFY(watch.expired());

        std::weak_ptr<Json const> watchConst;
        std::unique_ptr<JsonIndexWrapperConst> constProxy;
        {
            const std::shared_ptr<Json const> root = sampleTree();
            watchConst = root;
            constProxy.reset(new JsonIndexWrapperConst((*root)["a"]["x"]));
        }
        QVERIFY(!watchConst.expired());
        // The star reaches the proxy inside the unique pointer, and the arrow is then the proxy's
        // own, which resolves the path.
        QCOMPARE((*constProxy)->toValue<double>(), 1.0);
        constProxy.reset();
        QVERIFY(watchConst.expired());
    }

    void proxiesSeeTheTreeAsItIsNow()
    {
        Json root;
        // Made while "a" is still missing. The proxy keeps the path and looks it up on each use,
        // so it finds the node set afterwards.
        const JsonIndexWrapper p = root["a"];
        QVERIFY(!p.isValid());
        root.set("a", makeShared<Json>(4.0));
        QVERIFY(p.isValid());
        // With the node present, make returns it with its value 4 and does not replace it by a new
        // null node.
        QCOMPARE(p.make()->toValue<double>(), 4.0);
        QCOMPARE(p.key().toStdString(), std::string("a"));
    }
};

QTEST_GUILESS_MAIN(TstJsonProxy)
#include "tst_jsonproxy.moc"
