// The compact graph data stores: searches, key and value ranges, limiting to a
// data range, filling and sharing, for all three stores in one table.

#include "QCPDataContainer32.h"
#include "QCPDataContainer32NS.h"
#include "QCPDataContainer64.h"

#include "LogCapture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

// addColumn and QFETCH pass cells through the meta-type system, which has to know these two types.
// The macro must stand outside any namespace.
Q_DECLARE_METATYPE(QCPRange)
Q_DECLARE_METATYPE(QCPDataRange)

namespace {

// NaN and infinity serve as search keys and as data below, where the stores must neither crash on
// them nor let them into a range.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One store filled from a description: "32" and "64" hold values at start +
// i * step; "NS" holds the keys start + i * step as floats, or the given keys.
struct Stores {
    // All three stores exist in each object, but only the one named by kind is filled; the others
    // stay empty. The helpers below must be called with the same kind, or they would ask an empty
    // store.
    QCPDataContainer32 s32;
    QCPDataContainer64 s64;
    QCPDataContainer32NS sNS;

    Stores(const QString& kind, double start, double step, const QVector<double>& values,
           const QVector<double>& keys = {})
    {
        // The values are narrowed to float for the 32 and NS stores, while the 64 store gets the
        // doubles unchanged.
        QVector<float> f(values.size());
        for (int i = 0; i < values.size(); ++i)
            f[i] = static_cast<float>(values[i]);
        if (kind == "32") {
            s32.setFormulaData(start, step, f);
        } else if (kind == "64") {
            s64.setFormulaData(start, step, values);
        } else {
            // Keys are worked out in double and narrowed last. Given keys must be at least as many
            // as the values, since the loop runs over the values' count. Any kind other than "32"
            // and "64" ends up here.
            QVector<float> k(values.size());
            for (int i = 0; i < values.size(); ++i)
                k[i] = static_cast<float>(keys.isEmpty() ? static_cast<double>(i) * step + start : keys[i]);
            // false tells the store that the keys may be out of order, so it sorts them.
            sNS.setData(k, f, false);
        }
    }
};

template <class Store> QVector<int> searches(const Store& s, double key)
{
    // The four results go into one vector in a fixed order: begin, expanded begin, end, expanded
    // end. A table row can then state them together, and a failed comparison covers all four.
    return {s.findBegin(key, false).index(), s.findBegin(key, true).index(), s.findEnd(key, false).index(),
            s.findEnd(key, true).index()};
}

// The stores share no base class that the tests use, so this overload and the two helpers after it
// choose the member by the row's kind.
QVector<int> searches(const QString& kind, const Stores& s, double key)
{
    if (kind == "32")
        return searches(s.s32, key);
    if (kind == "64")
        return searches(s.s64, key);
    return searches(s.sNS, key);
}

// found is passed through by reference, so the caller sees what the store wrote, or that it wrote
// nothing.
QCPRange keyRange(const QString& kind, const Stores& s, bool& found, QCP::SignDomain sd)
{
    if (kind == "32")
        return s.s32.keyRange(found, sd);
    if (kind == "64")
        return s.s64.keyRange(found, sd);
    return s.sNS.keyRange(found, sd);
}

QCPRange valueRange(const QString& kind, const Stores& s, bool& found, QCP::SignDomain sd, const QCPRange& in)
{
    if (kind == "32")
        return s.s32.valueRange(found, sd, in);
    if (kind == "64")
        return s.s64.valueRange(found, sd, in);
    return s.sNS.valueRange(found, sd, in);
}

// The value tells its index: with a factor of 10, a result of 30 came from point 3.
QVector<double> ramp(int n, double factor = 1.0)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i * factor;
    return v;
}

// The text starts with the signature of setData, so a change to its parameters changes the
// expected message too. %1 takes the number of keys and %2 the number of values, both as they were
// before truncating.
const QString C_SizeWarning =
    QStringLiteral("void QCPDataContainer32NS::setData(QVector<float>, QVector<float>, bool) "
                   ": keys and values have different sizes: %1 vs %2 — truncating to "
                   "smaller.");

} // namespace

// Most tests are tables whose rows name a store by kind, so the same expectation runs against each
// store that it applies to, and a difference between stores shows as different numbers in one row.
// The remaining tests cover sharing of buffers, iterator arithmetic and random data, where a table
// would not help.
class tst_PlotDataStores : public QObject {
    Q_OBJECT
private slots:
    void searches_data();
    void searches();
    void searchesMatchLibraryContainer();
    void keyRanges_data();
    void keyRanges();
    void valueRanges_data();
    void valueRanges();
    void limitIteratorsToDataRange_data();
    void limitIteratorsToDataRange();
    void formulaStoresShareAndClear();
    void iterators();
    void nonSequentialFilling_data();
    void nonSequentialFilling();
    void nonSequentialNaNKeysAndMismatchedLengths();
};

void tst_PlotDataStores::searches_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("key");
    // findBegin(false), findBegin(true), findEnd(false), findEnd(true)
    QTest::addColumn<QVector<int>>("expected");

    // One case with the expected results for each store side by side. A row that depends on the
    // step leaves eNS empty, as that store holds keys and no step; a key such as 9e-300 would also
    // become 0 as a float.
    struct Row {
        const char* name;
        double start, step;
        int n;
        double key;
        QVector<int> e32, e64, eNS; // empty: not applicable
    };
    // With keys 0 to 9 and a search for 2.5, the 64 and NS stores begin at 3, the first key not
    // below it, and expanding takes in point 2. The 32 store already begins at 2 and expands to 1.
    // All three end at 3, one past the last key not above 2.5, and expand to 4. On a point, the 64
    // store alone doesn't expand. Keys far outside leave the 32 and 64 stores at 0 or 10 even when
    // expanded, while NS still takes in the nearest point.
    const QVector<Row> rows = {
        {"between points", 0, 1, 10, 2.5, {2, 1, 3, 4}, {3, 2, 3, 4}, {3, 2, 3, 4}},
        {"on a point", 0, 1, 10, 2.0, {2, 1, 3, 4}, {2, 2, 3, 3}, {2, 1, 3, 4}},
        {"on the first point", 0, 1, 10, 0.0, {0, 0, 1, 2}, {0, 0, 1, 1}, {0, 0, 1, 2}},
        {"on the last point", 0, 1, 10, 9.0, {9, 8, 10, 10}, {9, 9, 10, 10}, {9, 8, 10, 10}},
        {"half a step before", 0, 1, 10, -0.5, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"far beyond", 0, 1, 10, 1e300, {10, 10, 10, 10}, {10, 10, 10, 10}, {10, 9, 10, 10}},
        {"far before", 0, 1, 10, -1e300, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"+inf", 0, 1, 10, Inf, {10, 10, 10, 10}, {10, 10, 10, 10}, {10, 9, 10, 10}},
        {"-inf", 0, 1, 10, -Inf, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"NaN key", 0, 1, 10, NaN, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"quotient beyond int", 0, 1e-300, 10, 1e300, {10, 10, 10, 10}, {10, 10, 10, 10}, {}},
        {"quotient below int", 0, 1e-300, 10, -1e300, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {"offset start", 100, 0.5, 10, 101.25, {2, 1, 3, 4}, {3, 2, 3, 4}, {3, 2, 3, 4}},
        {"step 0", 5, 0, 10, 7, {0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        {"step 0, NaN key", 5, 0, 10, NaN, {0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        // Keys 9, 8, ..., 0 are searched as the keys 0..9 in ascending order.
        {"negative step", 9, -1, 10, 2.5, {2, 1, 3, 4}, {3, 2, 3, 4}, {}},
        {"negative step, on a point", 9, -1, 10, 2.0, {2, 1, 3, 4}, {2, 2, 3, 3}, {}},
        {"negative step, NaN key", 9, -1, 10, NaN, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {"negative step, key far below", 9, -1, 10, -1e300, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {"negative step, key far above", 9, -1, 10, 1e300, {10, 10, 10, 10}, {10, 10, 10, 10}, {}},
        {"empty", 0, 1, 0, 2.5, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"empty, NaN key", 0, 1, 0, NaN, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"one point, before", 3, 1, 1, 2, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"one point, on it", 3, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    // Each case becomes up to three table rows, named for example "32: on a point", so a failure
    // tells the store as well as the case. In the rows with 1e300 and a step of 1e-300 the
    // quotient overflows to infinity, which must end at 0 or 10 and not be converted to an int.
    for (const Row& r : rows) {
        const QVector<QPair<QString, QVector<int>>> perStore = {{"32", r.e32}, {"64", r.e64}, {"NS", r.eNS}};
        for (const auto& s : perStore) {
            if (s.second.isEmpty())
                continue;
            QTest::addRow("%s: %s", qPrintable(s.first), r.name)
                << s.first << r.start << r.step << r.n << r.key << s.second;
        }
    }
}

void tst_PlotDataStores::searches()
{
    QFETCH(QString, kind);
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(int, n);
    QFETCH(double, key);
    QFETCH(QVector<int>, expected);
    const Stores s(kind, start, step, ramp(n));
    // The slot has the same name and hides the helper inside the class, so the call needs the
    // leading colons.
    QCOMPARE(::searches(kind, s, key), expected);
}

// Where both are defined alike: the non-sequential store's searches against
// the library container holding the same (widened) keys.
void tst_PlotDataStores::searchesMatchLibraryContainer()
{
    // A fixed seed repeats the same data in each run. n goes from 0 to 39, so empty containers are
    // compared too.
    QRandomGenerator rng(16);
    for (int round = 0; round < 50; ++round) {
        const int n = static_cast<int>(rng.bounded(40));
        QVector<float> keys(n);
        QVector<float> values(n);
        QVector<QCPGraphData> points(n);
        for (int i = 0; i < n; ++i) {
            // Multiples of 0.5 from 0 to 9.5 are exact as floats, so both containers hold equal
            // keys after widening. With 20 possible keys, repeats are common.
            keys[i] = static_cast<float>(rng.bounded(20)) * 0.5f; // repeated keys included
            values[i] = static_cast<float>(i);
            points[i] = QCPGraphData(keys[i], values[i]);
        }
        QCPDataContainer32NS store;
        store.setData(keys, values, false);
        QCPGraphDataContainer library;
        library.set(points, false);
        for (int q = 0; q < 30; ++q) {
            // Search keys run from -1 up to 11 and so fall on both sides of the data as well as
            // inside it.
            const double key = rng.generateDouble() * 12.0 - 1.0;
            for (bool expanded : {false, true}) {
                // Indexes are compared and not values, because sorting doesn't fix the order of
                // points with equal keys.
                QCOMPARE(store.findBegin(key, expanded).index(),
                         static_cast<int>(library.findBegin(key, expanded) - library.constBegin()));
                QCOMPARE(store.findEnd(key, expanded).index(),
                         static_cast<int>(library.findEnd(key, expanded) - library.constBegin()));
            }
        }
        bool fs = false;
        bool fl = false;
        for (QCP::SignDomain sd : {QCP::sdBoth, QCP::sdPositive, QCP::sdNegative}) {
            const QCPRange rs = store.keyRange(fs, sd);
            const QCPRange rl = library.keyRange(fl, sd);
            if (sd == QCP::sdBoth) { // the library narrows the other domains to keys inside them
                QCOMPARE(fs, fl);
                // A range means something only when one was found.
                if (fl)
                    QCOMPARE(rs, rl);
            }
        }
    }
}

void tst_PlotDataStores::keyRanges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<double>>("keys"); // NS only; empty: start + i * step
    QTest::addColumn<int>("signDomain");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    for (const char* kind : {"32", "64", "NS"}) {
        QTest::addRow("%s: -2..2 both", kind)
            << kind << -2.0 << 1.0 << 5 << QVector<double>() << int(QCP::sdBoth) << true << -2.0 << 2.0;
        // A range that crosses zero is cut at DBL_EPSILON, not at the first key inside the domain:
        // keys -2 to 2 give a lower end of DBL_EPSILON and not 1. The negative domain does the
        // same with its upper end.
        QTest::addRow("%s: -2..2 positive", kind) << kind << -2.0 << 1.0 << 5 << QVector<double>()
                                                  << int(QCP::sdPositive) << true << DBL_EPSILON << 2.0;
        QTest::addRow("%s: -2..2 negative", kind) << kind << -2.0 << 1.0 << 5 << QVector<double>()
                                                  << int(QCP::sdNegative) << true << -2.0 << -DBL_EPSILON;
        // A range that already lies inside the domain keeps its ends.
        QTest::addRow("%s: 1..4 positive, kept", kind)
            << kind << 1.0 << 1.0 << 4 << QVector<double>() << int(QCP::sdPositive) << true << 1.0 << 4.0;
        QTest::addRow("%s: -5..-1 positive", kind)
            << kind << -5.0 << 1.0 << 5 << QVector<double>() << int(QCP::sdPositive) << false << 0.0 << 0.0;
        // Zero belongs to neither domain, so keys 0 to 4 have no negative part. When nothing is
        // found both ends are expected to be 0.
        QTest::addRow("%s: 0..4 negative", kind)
            << kind << 0.0 << 1.0 << 5 << QVector<double>() << int(QCP::sdNegative) << false << 0.0 << 0.0;
        QTest::addRow("%s: empty", kind)
            << kind << 3.0 << 1.0 << 0 << QVector<double>() << int(QCP::sdBoth) << false << 0.0 << 0.0;
    }
    for (const char* kind : {"32", "64"}) {
        // The keys are 3, 2, 1, 0, so start is the upper end here. With six points they go on to
        // -2, and the negative domain keeps -2 to -DBL_EPSILON.
        QTest::addRow("%s: negative step", kind)
            << kind << 3.0 << -1.0 << 4 << QVector<double>() << int(QCP::sdBoth) << true << 0.0 << 3.0;
        QTest::addRow("%s: negative step, negative domain", kind)
            << kind << 3.0 << -1.0 << 6 << QVector<double>() << int(QCP::sdNegative) << true << -2.0
            << -DBL_EPSILON;
    }
    // With a step of 0 all points share the key 5. The 32 store reports this as a range without
    // width, while the 64 store reports that it found none.
    QTest::addRow("32: step 0") << "32" << 5.0 << 0.0 << 4 << QVector<double>() << int(QCP::sdBoth) << true
                                << 5.0 << 5.0;
    QTest::addRow("32: step 0 positive")
        << "32" << 5.0 << 0.0 << 4 << QVector<double>() << int(QCP::sdPositive) << true << 5.0 << 5.0;
    QTest::addRow("64: step 0") << "64" << 5.0 << 0.0 << 4 << QVector<double>() << int(QCP::sdBoth) << false
                                << 0.0 << 0.0;
    QTest::addRow("NS: unsorted keys")
        << "NS" << 0.0 << 0.0 << 3 << QVector<double>{3, -1, 2} << int(QCP::sdBoth) << true << -1.0 << 3.0;
    // NaN keys are left out of the range wherever they stood in the input: the numbers 3 and 1
    // give 1 to 3. With nothing but NaN keys, no range is found.
    QTest::addRow("NS: NaN keys have no place in the order")
        << "NS" << 0.0 << 0.0 << 4 << QVector<double>{NaN, 3, NaN, 1} << int(QCP::sdBoth) << true << 1.0
        << 3.0;
    QTest::addRow("NS: only NaN keys")
        << "NS" << 0.0 << 0.0 << 2 << QVector<double>{NaN, NaN} << int(QCP::sdBoth) << false << 0.0 << 0.0;
}

void tst_PlotDataStores::keyRanges()
{
    QFETCH(QString, kind);
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(int, n);
    QFETCH(QVector<double>, keys);
    QFETCH(int, signDomain);
    QFETCH(bool, found);
    QFETCH(double, lower);
    QFETCH(double, upper);
    const Stores s(kind, start, step, ramp(n), keys);
    // The flag starts as the opposite of the expected one, so a store that never writes it fails
    // the row.
    bool gotFound = !found;
    const QCPRange r = keyRange(kind, s, gotFound, QCP::SignDomain(signDomain));
    QCOMPARE(gotFound, found);
    // QCOMPARE allows doubles a relative difference only, so a 0 where DBL_EPSILON is expected
    // still fails.
    QCOMPARE(r.lower, lower);
    QCOMPARE(r.upper, upper);
}

void tst_PlotDataStores::valueRanges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("signDomain");
    // A default QCPRange, which is 0 to 0, stands for no key window: the rows that pass it expect
    // all values to be looked at.
    QTest::addColumn<QCPRange>("inKeyRange");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    // The finite values are 1, -2, 3 and -0.5. That gives -2 to 3 over both signs, 1 to 3 for the
    // positive domain and -2 to -0.5 for the negative one.
    const QVector<double> mixed = {1, Inf, -2, -Inf, NaN, 3, -0.5};
    const QVector<double> tens = ramp(10, 10.0);
    for (const char* kind : {"32", "64", "NS"}) {
        // The domain's number is part of the name, which keeps the three rows apart.
        for (int sd : {int(QCP::sdBoth), int(QCP::sdPositive), int(QCP::sdNegative)})
            QTest::addRow("%s: all NaN, domain %d", kind, sd)
                << kind << 0.0 << 1.0 << QVector<double>(5, NaN) << sd << QCPRange() << false << 0.0 << 0.0;
        QTest::addRow("%s: infinities and NaN skipped", kind)
            << kind << 0.0 << 1.0 << mixed << int(QCP::sdBoth) << QCPRange() << true << -2.0 << 3.0;
        QTest::addRow("%s: positive values", kind)
            << kind << 0.0 << 1.0 << mixed << int(QCP::sdPositive) << QCPRange() << true << 1.0 << 3.0;
        QTest::addRow("%s: negative values", kind)
            << kind << 0.0 << 1.0 << mixed << int(QCP::sdNegative) << QCPRange() << true << -2.0 << -0.5;
        // Infinities don't count as values, so a store that holds nothing else has no range.
        QTest::addRow("%s: only +inf", kind) << kind << 0.0 << 1.0 << QVector<double>(3, Inf)
                                             << int(QCP::sdBoth) << QCPRange() << false << 0.0 << 0.0;
        QTest::addRow("%s: empty", kind) << kind << 0.0 << 1.0 << QVector<double>() << int(QCP::sdBoth)
                                         << QCPRange() << false << 0.0 << 0.0;
        // Points 3 to 6 lie in the window. Point 2 with its value 20 must not count, although the
        // 32 store's own search for 2.5 begins there, so the search result can't be used here as
        // it is.
        QTest::addRow("%s: key window between points", kind)
            << kind << 0.0 << 1.0 << tens << int(QCP::sdBoth) << QCPRange(2.5, 6.0) << true << 30.0 << 60.0;
        // Both ends of the window are inclusive: keys 2 and 6 count, with the values 20 and 60.
        QTest::addRow("%s: key window on points", kind)
            << kind << 0.0 << 1.0 << tens << int(QCP::sdBoth) << QCPRange(2.0, 6.0) << true << 20.0 << 60.0;
        // The window lies between keys 2 and 3 and holds no point, so nothing is found;
        // neighbouring points aren't taken in its place.
        QTest::addRow("%s: key window inside one step", kind)
            << kind << 0.0 << 1.0 << tens << int(QCP::sdBoth) << QCPRange(2.2, 2.8) << false << 0.0 << 0.0;
        QTest::addRow("%s: key window beyond the data", kind)
            << kind << 0.0 << 1.0 << tens << int(QCP::sdBoth) << QCPRange(20, 30) << false << 0.0 << 0.0;
        QTest::addRow("%s: key window over all", kind) << kind << 0.0 << 1.0 << tens << int(QCP::sdBoth)
                                                       << QCPRange(-1e300, 1e300) << true << 0.0 << 90.0;
        // Window and domain apply together. Keys 0 and 1 are in the window with the values 0 and
        // 10, and 0 isn't positive, so 10 is both ends.
        QTest::addRow("%s: key window with positive domain", kind)
            << kind << 0.0 << 1.0 << tens << int(QCP::sdPositive) << QCPRange(-5, 1) << true << 10.0 << 10.0;
    }
    for (const char* kind : {"32", "64"}) {
        // Keys 9, 8, ..., 0: the window 2..4 holds the points 5, 6, 7.
        QTest::addRow("%s: key window, negative step", kind)
            << kind << 9.0 << -1.0 << tens << int(QCP::sdBoth) << QCPRange(2, 4) << true << 50.0 << 70.0;
        // The keys are 100, 100.5, 101 and so on. The window holds 101, 101.5 and 102, which are
        // points 2 to 4 with the values 20 to 40.
        QTest::addRow("%s: key window, offset start and step", kind)
            << kind << 100.0 << 0.5 << tens << int(QCP::sdBoth) << QCPRange(101.0, 102.2) << true << 20.0
            << 40.0;
    }
    // The shared key 5 is outside the window, yet all values count: with a step of 0 the 32 store
    // doesn't narrow by key.
    QTest::addRow("32: key window, step 0 looks at all")
        << "32" << 5.0 << 0.0 << tens << int(QCP::sdBoth) << QCPRange(100, 200) << true << 0.0 << 90.0;
}

void tst_PlotDataStores::valueRanges()
{
    QFETCH(QString, kind);
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(QVector<double>, values);
    QFETCH(int, signDomain);
    QFETCH(QCPRange, inKeyRange);
    QFETCH(bool, found);
    QFETCH(double, lower);
    QFETCH(double, upper);
    const Stores s(kind, start, step, values);
    bool gotFound = !found;
    // The window is passed on as it stands, including the default one, so the meaning of an empty
    // window is left to the store.
    const QCPRange r = valueRange(kind, s, gotFound, QCP::SignDomain(signDomain), inKeyRange);
    QCOMPARE(gotFound, found);
    QCOMPARE(r.lower, lower);
    QCOMPARE(r.upper, upper);
}

void tst_PlotDataStores::limitIteratorsToDataRange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::addColumn<QCPDataRange>("dataRange");
    QTest::addColumn<int>("expectedBegin");
    QTest::addColumn<int>("expectedEnd");
    for (const char* kind : {"32", "64", "NS"}) {
        QTest::addRow("%s: upper part", kind) << kind << 2 << 8 << QCPDataRange(5, 20) << 5 << 8;
        QTest::addRow("%s: lower part", kind) << kind << 2 << 8 << QCPDataRange(-5, 3) << 2 << 3;
        QTest::addRow("%s: inside", kind) << kind << 0 << 10 << QCPDataRange(4, 6) << 4 << 6;
        // The data range is also limited to the store's ten points, so both iterators end at 10
        // and not at 12.
        QTest::addRow("%s: beyond the store", kind) << kind << 0 << 10 << QCPDataRange(12, 40) << 10 << 10;
        // When the two don't overlap the result is empty but still a proper range, with begin
        // equal to end. Iterators 2 to 5 against data 7 to 9 both move up to 7; in the next row 6
        // to 9 against 1 to 3 both move down to 3.
        QTest::addRow("%s: disjoint above", kind) << kind << 2 << 5 << QCPDataRange(7, 9) << 7 << 7;
        QTest::addRow("%s: disjoint below", kind) << kind << 6 << 9 << QCPDataRange(1, 3) << 3 << 3;
    }
}

void tst_PlotDataStores::limitIteratorsToDataRange()
{
    QFETCH(QString, kind);
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(QCPDataRange, dataRange);
    QFETCH(int, expectedBegin);
    QFETCH(int, expectedEnd);
    const Stores s(kind, 0, 1, ramp(10));
    // A generic lambda serves all three store types. A failing QCOMPARE inside it returns from the
    // lambda only, which is enough since nothing follows the call.
    auto check = [&](const auto& store) {
        auto b = store.constBegin() + begin;
        auto e = store.constBegin() + end;
        // Both iterators are changed in place, so they must be copies that the caller can spare.
        store.limitIteratorsToDataRange(b, e, dataRange);
        QCOMPARE(b.index(), expectedBegin);
        QCOMPARE(e.index(), expectedEnd);
    };
    if (kind == "32")
        check(s.s32);
    else if (kind == "64")
        check(s.s64);
    else
        check(s.sNS);
}

void tst_PlotDataStores::formulaStoresShareAndClear()
{
    QVector<float> f{1.5f, 2.5f, 3.5f};
    QVector<double> d{1.5, 2.5, 3.5};
    QCPDataContainer32 s32;
    QCPDataContainer64 s64;
    // An unfilled store starts at 0 with a step of 1, the same state that clear() is expected to
    // restore below.
    QCOMPARE(s32.size(), 0);
    QCOMPARE(s32.start(), 0.0);
    QCOMPARE(s32.step(), 1.0);
    s32.setFormulaData(10, 0.5, f);
    s64.setFormulaData(10, 0.5, d);
    // Equal addresses prove that both vectors share one buffer. constData() is used because data()
    // on a vector that isn't const would detach it and change the very thing being checked.
    QCOMPARE(s32.values().constData(), f.constData()); // shared, not copied
    QCOMPARE(s64.values().constData(), d.constData());
    s32.setFormulaData(20, 2, s32.values()); // its own vector: only start and step change
    QCOMPARE(s32.values().constData(), f.constData());
    // Keys are computed from the new start and step: 20 + 2 * 2 = 24. The 64 store still has its
    // first ones, so point 1 is at 10 + 0.5 = 10.5.
    QCOMPARE((s32.constBegin() + 2)->key, 24.0);
    QCOMPARE((s64.constBegin() + 1)->key, 10.5);
    QCOMPARE((s64.constBegin() + 1)->value, 2.5);
    // Reading never detaches the caller's buffer.
    bool found = false;
    s32.valueRange(found, QCP::sdBoth, QCPRange(19, 30));
    s32.keyRange(found, QCP::sdBoth);
    QCOMPARE(s32.values().constData(), f.constData());
    s32.clear();
    s64.clear();
    QVERIFY(s32.isEmpty());
    QVERIFY(s64.isEmpty());
    QCOMPARE(s32.start(), 0.0);
    QCOMPARE(s32.step(), 1.0);
    QCOMPARE(s64.start(), 0.0);
    QCOMPARE(s64.step(), 1.0);
    QCOMPARE(f.size(), 3); // the caller keeps its data
    QCOMPARE(f.at(2), 3.5f);
    // Clearing lets a shared trace go without copying it or allocating its
    // capacity anew; a vector the store alone holds keeps its capacity.
    QCOMPARE(s32.values().capacity(), 0);
    QCOMPARE(s64.values().capacity(), 0);
    // f is the only owner of its buffer again, so the next write to it won't copy.
    QVERIFY(f.isDetached());
    // The vector is a temporary, so afterwards the store is its only owner and clear() is expected
    // to keep room for the 1000 values.
    s32.setFormulaData(0, 1, QVector<float>(1000, 1.0f));
    s32.clear();
    QVERIFY(s32.values().capacity() >= 1000);
    QCPDataContainer32NS ns;
    const QVector<float> keys{1, 2, 3};
    // With true the keys are taken as sorted and shared with the caller, so clearing must let them
    // go as it does for the formula stores.
    ns.setData(keys, f, true);
    ns.clear();
    QCOMPARE(ns.keys().capacity(), 0);
    ns.setData(QVector<float>{3, 2, 1}, QVector<float>{1, 2, 3}, false); // sorted into its own vectors
    ns.clear();
    QVERIFY(ns.keys().capacity() >= 3);
}

void tst_PlotDataStores::iterators()
{
    // Iterators made without a store have null pointers and index 0, and the formula ones a step
    // of 1. They may be inspected like this but have no point to read.
    const QCPFormulaDataIterator f;
    QCOMPARE(f.values(), nullptr);
    QCOMPARE(f.index(), 0);
    QCOMPARE(f.start(), 0.0);
    QCOMPARE(f.step(), 1.0);
    const QCPFormula64DataIterator f64;
    QCOMPARE(f64.values(), nullptr);
    QCOMPARE(f64.step(), 1.0);
    const QCPFloat32DataIterator ns;
    QCOMPARE(ns.keys(), nullptr);
    QCOMPARE(ns.values(), nullptr);
    QCOMPARE(ns.index(), 0);
    QCPDataContainer64 empty;
    QCOMPARE(empty.constBegin().values(), nullptr);

    const QVector<float> v{4, 5, 6, 7};
    QCPDataContainer32 s;
    s.setFormulaData(-1, 0.25, v);
    // The keys are -1, -0.75, -0.5 and -0.25. One step and then two more lead to index 3 with key
    // -0.25 and value 7; going back one gives index 2, from which the point before has the value 5
    // and the end is two away.
    QCPFormulaDataIterator it = s.constBegin();
    QCOMPARE((*it).key, -1.0);
    ++it;
    it += 2;
    QCOMPARE(it->key, -0.25);
    QCOMPARE(it->value, 7.0);
    QCOMPARE(it - s.constBegin(), 3);
    --it;
    QCOMPARE((it - 1)->value, 5.0);
    QVERIFY(it < s.constEnd());
    QVERIFY(it + 2 == s.constEnd());
    QVERIFY(it != s.constEnd());
    // std::distance works only if the iterator declares the standard iterator types, which
    // building a QVector from a pair of iterators relies on as well.
    QCOMPARE(std::distance(s.constBegin(), s.constEnd()), std::ptrdiff_t(4));

    // A negative step reads in ascending key order; the store keeps what it was given.
    s.setFormulaData(-0.25, -0.25, v);
    QCPDataContainer64 s64;
    s64.setFormulaData(-0.25, -0.25, QVector<double>{4, 5, 6, 7});
    // The stored order is -0.25 with 4 down to -1 with 7. Reading starts from the far end, so the
    // first point is -1 with 7 and the last -0.25 with 4: keys rise by 0.25 while values fall by
    // 1.
    for (const auto& points : {QVector<QCPGraphData>(s.constBegin(), s.constEnd()),
                               QVector<QCPGraphData>(s64.constBegin(), s64.constEnd())}) {
        QCOMPARE(points.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(points[i].key, -1.0 + 0.25 * i);
            QCOMPARE(points[i].value, 7.0 - i);
        }
    }
    // Reversing is done while reading. The start, the step and the shared buffer stay as the
    // caller gave them.
    QCOMPARE(s.start(), -0.25);
    QCOMPARE(s.step(), -0.25);
    QCOMPARE(s.values().constData(), v.constData());
}

void tst_PlotDataStores::nonSequentialFilling_data()
{
    QTest::addColumn<QVector<float>>("keys");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<bool>("alreadySorted");
    QTest::addColumn<QVector<float>>("expectedKeys");
    QTest::addColumn<QVector<float>>("expectedValues");
    QTest::addColumn<bool>("warns");
    using V = QVector<float>;
    QTest::newRow("unsorted") << V{3, 1, 2} << V{30, 10, 20} << false << V{1, 2, 3} << V{10, 20, 30} << false;
    // The flag is believed without a check: keys given as sorted are kept in the order 3, 1, 2.
    QTest::newRow("trusted order") << V{3, 1, 2} << V{30, 10, 20} << true << V{3, 1, 2} << V{30, 10, 20}
                                   << false;
    // Truncating comes before sorting. Of the keys 5, 4, 3, 2, 1 the first three keep their values
    // 50, 40, 30 and are then sorted to 3, 4, 5. Sorting first would pair the values with the
    // wrong keys.
    QTest::newRow("more keys") << V{5, 4, 3, 2, 1} << V{50, 40, 30} << false << V{3, 4, 5} << V{30, 40, 50}
                               << true;
    QTest::newRow("more keys, trusted")
        << V{5, 4, 3, 2, 1} << V{50, 40, 30} << true << V{5, 4, 3} << V{50, 40, 30} << true;
    // The value without a key, 99, is dropped, and the two pairs left are sorted as usual.
    QTest::newRow("more values") << V{2, 1} << V{20, 10, 99} << false << V{1, 2} << V{10, 20} << true;
    QTest::newRow("one point") << V{7} << V{70} << false << V{7} << V{70} << false;
    QTest::newRow("empty keys") << V{} << V{1, 2} << false << V{} << V{} << true;
}

void tst_PlotDataStores::nonSequentialFilling()
{
    QFETCH(QVector<float>, keys);
    QFETCH(QVector<float>, values);
    QFETCH(bool, alreadySorted);
    QFETCH(QVector<float>, expectedKeys);
    QFETCH(QVector<float>, expectedValues);
    QFETCH(bool, warns);
    // The capture has to exist before setData runs, or the warning would be missed.
    zeftest::LogCapture cap;
    QCPDataContainer32NS s;
    s.setData(keys, values, alreadySorted);
    QCOMPARE(s.keys(), expectedKeys);
    QCOMPARE(s.values(), expectedValues);
    QCOMPARE(s.size(), expectedKeys.size());
    if (warns)
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_SizeWarning.arg(keys.size()).arg(values.size())}});
    else
        ZEF_EXPECT_NO_LOG(cap);
    // One point or none needs no sorting, so it is shared even without the flag. A truncated or
    // sorted input isn't checked for sharing.
    if (!warns && (alreadySorted || keys.size() < 2)) // taken as they are: shared
        QCOMPARE(s.keys().constData(), keys.constData());
    s.clear();
    QVERIFY(s.isEmpty());
    QCOMPARE(s.values().size(), 0);
}

// NaN keys end after every other key; the sort terminates and stays in
// bounds, pairs stay together, lengths stay equal.
void tst_PlotDataStores::nonSequentialNaNKeysAndMismatchedLengths()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QRandomGenerator rng(1601);
    zeftest::LogCapture cap;
    for (int round = 0; round < 20; ++round) {
        const int n = 1 + static_cast<int>(rng.bounded(3000));
        // Odd rounds use equal lengths. Even rounds take 1 to n values and may hit n by chance, so
        // the log check below compares m with n and doesn't go by the round.
        const int m = round % 2 ? n : n - static_cast<int>(rng.bounded(static_cast<quint32>(n)));
        QVector<float> keys(n);
        QVector<float> values(m);
        for (int i = 0; i < n; ++i)
            keys[i] = rng.bounded(4) == 0 ? nan : static_cast<float>(rng.bounded(100000)) - 50000.0f;
        for (int i = 0; i < m; ++i)
            values[i] = i < n ? keys[i] * 2.0f : 0.0f;
        QCPDataContainer32NS s;
        s.setData(keys, values, false);
        if (m != n)
            ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_SizeWarning.arg(n).arg(m)}});
        else
            ZEF_EXPECT_NO_LOG(cap);
        // Everything past the shorter length is dropped, from keys and values alike.
        const int kept = std::min(n, m);
        QCOMPARE(s.keys().size(), kept);
        QCOMPARE(s.values().size(), kept);
        // kept stands for no NaN found yet, so without NaN keys the checks below treat every point
        // as part of the ordered section.
        int firstNaN = kept;
        for (int i = 0; i < kept; ++i) {
            const float k = s.keys().at(i);
            const float v = s.values().at(i);
            // A pair torn apart by the sort would break the value's relation to its key.
            QVERIFY(std::isnan(k) ? std::isnan(v) : v == k * 2.0f);
            if (std::isnan(k) && firstNaN == kept)
                firstNaN = i;
            // Once the first NaN key is reached all later ones must be NaN too, so numbers and NaN
            // form two separate sections.
            QVERIFY(i < firstNaN ? !std::isnan(k) : std::isnan(k));
            // The order is checked inside the number section only, because a comparison with a NaN
            // key would be false. Equal neighbours are allowed.
            if (i > 0 && i < firstNaN)
                QVERIFY(s.keys().at(i - 1) <= k);
        }
        // Searches stay in bounds whatever the key.
        for (double key : {-1e300, 0.0, 1e300, double(nan)}) {
            for (bool expanded : {false, true}) {
                const int b = s.findBegin(key, expanded).index();
                const int e = s.findEnd(key, expanded).index();
                // kept itself is a valid result, as it is the index one past the last point. Which
                // points are found isn't asked here, only that no index leaves the store, even for
                // a NaN key or a store that ends in NaN keys.
                QVERIFY(b >= 0 && b <= kept);
                QVERIFY(e >= 0 && e <= kept);
            }
        }
    }
}

// The moc output follows in the next line because the test class is declared in this source file,
// not in a header.
QTEST_MAIN(tst_PlotDataStores)
#include "tst_plotdatastores.moc"
