// Display units and the per-trace options record.

#include "TraceOptions.h"
#include "UnitConversion.h"

#include "LogCapture.h"

#include <QMetaProperty>
#include <QtTest>

#include <cmath>
#include <limits>

using SC = StringCodes;

namespace {

// The conversion as its steps are written, independent of the class.
double expectedFactor(int from, int to, double groupIndex, bool reflection)
{
    if (from == 0 || to == 0)
        return 1.0;
    // Nanoseconds are left out of this shortcut because under reflection ns to ns must still pass
    // through the halving below and give 0.5.
    if (from == to && from != SC::Unit_ns)
        return 1.0;
    // Metres travelled per nanosecond at this group index: 0.299792458 / 1.4682 is about 0.20419.
    const double c = 299792458.0 * 1e-9 / groupIndex;
    // The factor is built through metres: first source to metres, then metres to target. A code
    // that matches no branch, such as Unit_m or Amplitude, leaves f as it is and so counts as
    // metres.
    double f = 1.0;
    if (from == SC::Unit_in)
        f = 1.0 / 39.37008;
    else if (from == SC::Unit_ft)
        f = 1.0 / 3.28084;
    else if (from == SC::Unit_mm)
        f = 0.001;
    else if (from == SC::Unit_ns)
        f = c;
    // The order and form of these operations matter, since everyPair compares with ==. Writing f /
    // c in place of f times 1.0 / c rounds differently and could change the last bit.
    if (to == SC::Unit_in)
        f *= 39.37008;
    else if (to == SC::Unit_ft)
        f *= 3.28084;
    else if (to == SC::Unit_mm)
        f *= 1000.0;
    else if (to == SC::Unit_ns)
        f *= 1.0 / c;
    // A reflection time covers the path out and back. Going from ns the factor is halved, going to
    // ns it is doubled: m to ns is 1 / 0.20419 * 2, about 9.7948. The source is tested first, so
    // ns to ns is halved and not doubled back.
    if (reflection) {
        if (from == SC::Unit_ns)
            f /= 2.0;
        else if (to == SC::Unit_ns)
            f *= 2.0;
    }
    return f;
}

// Expected log line of badGroupIndex; %1 takes the rejected value. The kept value is fixed in the
// text, so it must match the 1.5 which that test sets beforehand.
const QString C_GroupIndexWarning =
    QStringLiteral("void UnitConversion::setTraceGroupIndex(double) : WARNING group index not positive and "
                   "finite, ignored: groupIndex= %1 kept= 1.5");

} // namespace

class tst_UnitConversion : public QObject {
    Q_OBJECT

private slots:
    void everyPair_data();
    void everyPair();
    void anchors();
    void displayUnits();
    void texts_data();
    void texts();
    void badGroupIndex_data();
    void badGroupIndex();
    void traceOptionsDefaults();
    void traceOptionsCopyAndProperties();
    void traceOptionsMetaType();
};

void tst_UnitConversion::everyPair_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("groupIndex");
    QTest::addColumn<bool>("reflection");
    // 0 and one unrelated code (Amplitude) besides the five units.
    const int codes[] = {0, SC::Amplitude, SC::Unit_ft, SC::Unit_in, SC::Unit_m, SC::Unit_mm, SC::Unit_ns};
    // Two indices, two modes and 7 by 7 codes make 196 rows.
    for (double gi : {1.4682, 1.5})
        for (bool refl : {true, false})
            for (int f : codes)
                for (int t : codes)
                    QTest::addRow("%d->%d gi %g %s", f, t, gi, refl ? "refl" : "trans")
                        << f << t << gi << refl;
}

void tst_UnitConversion::everyPair()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, groupIndex);
    QFETCH(bool, reflection);
    UnitConversion u;
    u.setTraceGroupIndex(groupIndex);
    u.setTraceIsReflection(reflection);
    const double got = u.unitConversion(SC::E_STRING(from), SC::E_STRING(to));
    const double want = expectedFactor(from, to, groupIndex, reflection);
    // Exact equality is asked for because QCOMPARE on doubles tolerates a small relative
    // difference. Seventeen significant digits are enough to tell two different doubles apart in
    // the message.
    QVERIFY2(got == want, qPrintable(QString("%1 != %2").arg(got, 0, 'g', 17).arg(want, 0, 'g', 17)));
}

// Pins the conversion to literal numbers, so that a mistake made alike in the class and in
// expectedFactor would still show.
void tst_UnitConversion::anchors()
{
    UnitConversion u; // 1.4682, reflection
    QCOMPARE(u.traceGroupIndex(), 1.4682);
    QVERIFY(u.traceIsReflection());
    QCOMPARE(u.unitConversion(SC::Unit_ns, SC::Unit_ns), 0.5);
    QVERIFY(qAbs(u.unitConversion(SC::Unit_ns, SC::Unit_m) - 0.102095) < 1e-6);
    QVERIFY(qAbs(u.unitConversion(SC::Unit_m, SC::Unit_ns) - 9.7948) < 1e-4);
    QCOMPARE(u.unitConversion(SC::Unit_m, SC::Unit_ft), 3.28084);
    QVERIFY(u.unitConversion(SC::Unit_ft, SC::Unit_ft) == 1.0);
    QCOMPARE(u.unitConversion(SC::Unit_ft, SC::Unit_m), 1.0 / 3.28084);
    QCOMPARE(u.unitConversion(SC::Unit_mm, SC::Unit_in), 0.001 * 39.37008);
    u.setTraceIsReflection(false);
    QVERIFY(u.unitConversion(SC::Unit_ns, SC::Unit_ns) == 1.0);
    QCOMPARE(u.unitConversion(SC::Unit_m, SC::Unit_ft), 3.28084);
    QVERIFY(u.unitConversion(SC::NULL_String, SC::Unit_mm) == 1.0);
    QVERIFY(u.unitConversion(SC::Unit_mm, SC::NULL_String) == 1.0);
}

void tst_UnitConversion::displayUnits()
{
    // convertDisplayUnits has to give the same factor in both modes. Its result matches a quotient
    // of two conversions from ns: for ns to m under reflection that is 0.102095 / 0.5 = 0.20419,
    // where unitConversion alone would give 0.102095.
    UnitConversion u;
    const double c = 299792458.0 * 1e-9 / 1.4682;
    // One-way on both sides: the halving cancels.
    QCOMPARE(u.convertDisplayUnits(SC::Unit_ns, SC::Unit_m), c);
    QCOMPARE(u.convertDisplayUnits(SC::Unit_m, SC::Unit_ft), 3.28084);
    QVERIFY(u.convertDisplayUnits(SC::Unit_mm, SC::Unit_mm) == 1.0);
    QVERIFY(u.convertDisplayUnits(SC::Unit_ns, SC::Unit_ns) == 1.0);
    u.setTraceIsReflection(false);
    QCOMPARE(u.convertDisplayUnits(SC::Unit_ns, SC::Unit_m), c);
    QCOMPARE(u.convertDisplayUnits(SC::Unit_in, SC::Unit_ns),
             u.unitConversion(SC::Unit_ns, SC::Unit_ns) / u.unitConversion(SC::Unit_ns, SC::Unit_in));
}

void tst_UnitConversion::texts_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("want");
    QTest::newRow("m to ft") << "m"
                             << "ft" << 3.28084;
    // Unknown text is read as metres, while the null code passed to the other overload gives
    // factor 1. The text overload therefore can't just hand on the lookup result, which is
    // NULL_String for text it doesn't know.
    QTest::newRow("unknown from counts as m") << "furlong"
                                              << "ft" << 3.28084;
    QTest::newRow("upper-case M counts as m") << "M"
                                              << "mm" << 1000.0;
    QTest::newRow("empty to counts as m") << "in"
                                          << "" << 1.0 / 39.37008;
    QTest::newRow("both unknown") << "x"
                                  << "y" << 1.0;
    QTest::newRow("ns to m") << "ns"
                             << "m" << 299792458.0 * 1e-9 / 1.4682 / 2.0;
    QTest::newRow("ft to ns") << "ft"
                              << "ns" << expectedFactor(SC::Unit_ft, SC::Unit_ns, 1.4682, true);
}

void tst_UnitConversion::texts()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, want);
    UnitConversion u;
    QCOMPARE(u.unitConversion(from, to), want);

    // The lookup itself matches exactly: neither case nor a leading blank is forgiven. These
    // checks don't use the row's data and run again with each row.
    QCOMPARE(UnitConversion::getUnitStringCode("m"), SC::Unit_m);
    QCOMPARE(UnitConversion::getUnitStringCode("in"), SC::Unit_in);
    QCOMPARE(UnitConversion::getUnitStringCode("ft"), SC::Unit_ft);
    QCOMPARE(UnitConversion::getUnitStringCode("mm"), SC::Unit_mm);
    QCOMPARE(UnitConversion::getUnitStringCode("ns"), SC::Unit_ns);
    QCOMPARE(UnitConversion::getUnitStringCode("M"), SC::NULL_String);
    QCOMPARE(UnitConversion::getUnitStringCode(" m"), SC::NULL_String);
    QCOMPARE(UnitConversion::getUnitStringCode(""), SC::NULL_String);
}

void tst_UnitConversion::badGroupIndex_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -1.4682 << "-1.4682";
    // NaN fails every ordered comparison, so a test for <= 0 alone would let it pass; infinity is
    // positive and would bring the speed down to 0.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "nan";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
}

void tst_UnitConversion::badGroupIndex()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    UnitConversion u;
    // A value other than the default 1.4682 goes in first, so that keeping the old index can be
    // told from falling back to the default.
    u.setTraceGroupIndex(1.5);
    const double before = u.unitConversion(SC::Unit_ns, SC::Unit_m);
    zeftest::LogCapture cap;
    u.setTraceGroupIndex(value);
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_GroupIndexWarning.arg(shown)}});
    QCOMPARE(u.traceGroupIndex(), 1.5);
    QCOMPARE(u.unitConversion(SC::Unit_ns, SC::Unit_m), before);
    u.setTraceGroupIndex(1.4682);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(u.traceGroupIndex(), 1.4682);
}

void tst_UnitConversion::traceOptionsDefaults()
{
    const TraceOptions o;
    QCOMPARE(o.groupIndex, 1.4682);
    QCOMPARE(o.minEventLocation_ns, -10.0);
    QCOMPARE(o.maxEventLocation_ns, 200.0);
    QCOMPARE(o.rlThreshold_db, 4.0);
    QCOMPARE(o.ilThreshold_db, -2.0);
    QCOMPARE(o.applyGaussianFilter, true);
    QCOMPARE(o.gaussianFilterWidth_ns, 0.1024);
    QCOMPARE(o.focusLength_ns, 0.0);
    QCOMPARE(o.acquisitionType, 0);
    QCOMPARE(o.acquisitionLength_ns, 0);
    QCOMPARE(o.isFromInstrument, false);
    QCOMPARE(o.isCopied, false);
    QCOMPARE(o.spectralShowLoss, true);
    QCOMPARE(o.spectralShowGroupDelay, false);
}

void tst_UnitConversion::traceOptionsCopyAndProperties()
{
    // The 14 properties, in order, each bound to its member.
    const QMetaObject& mo = TraceOptions::staticMetaObject;
    const QStringList names = {
        "groupIndex",       "minEventLocation_ns",   "maxEventLocation_ns",    "rlThreshold_db",
        "ilThreshold_db",   "applyGaussianFilter",   "gaussianFilterWidth_ns", "focusLength_ns",
        "acquisitionType",  "acquisitionLength_ns",  "isFromInstrument",       "isCopied",
        "spectralShowLoss", "spectralShowGroupDelay"};
    const QStringList types = {"double", "double", "double", "double", "double", "bool", "double",
                               "double", "int",    "int",    "bool",   "bool",   "bool", "bool"};
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), names.size());
    TraceOptions o;
    // Each value differs from the member's default, so a write or a copy that loses it is noticed.
    const QVariantList values = {1.5,  -3.0, 150.0, 6.5,  -1.25, false, 0.3,
                                 12.5, 1,    2000,  true, true,  false, true};
    for (int i = 0; i < names.size(); ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(QString(p.name()), names[i]);
        QCOMPARE(QString(p.typeName()), types[i]);
        QVERIFY(p.isWritable());
        QVERIFY(p.writeOnGadget(&o, values[i]));
    }
    // Copying carries every member.
    const TraceOptions copy = o;
    // Reading waits until all writes are done: if two of the double properties shared a member,
    // the later write would replace the earlier value, and the doubles here all differ.
    for (int i = 0; i < names.size(); ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(p.readOnGadget(&copy), values[i]);
    }
    // Property access alone can't reveal two names bound to each other's members, so two members
    // are also read directly.
    QCOMPARE(copy.acquisitionLength_ns, 2000);
    QCOMPARE(copy.gaussianFilterWidth_ns, 0.3);
}

void tst_UnitConversion::traceOptionsMetaType()
{
    // These lookups by name come before QVariant::fromValue, which registers the type itself and
    // would hide a missing registration.
    QVERIFY(QMetaType::type("TraceOptions") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QVector<TraceOptions>") != QMetaType::UnknownType);
    QVector<TraceOptions> list(4);
    list[2].groupIndex = 1.5;
    list[3].isCopied = true;
    const QVariant v = QVariant::fromValue(list);
    QCOMPARE(v.userType(), QMetaType::type("QVector<TraceOptions>"));
    const QVector<TraceOptions> back = v.value<QVector<TraceOptions>>();
    QCOMPARE(back.size(), 4);
    QCOMPARE(back[2].groupIndex, 1.5);
    QVERIFY(back[3].isCopied);
    QVERIFY(!back[0].isCopied);
}

QTEST_GUILESS_MAIN(tst_UnitConversion)
#include "tst_unitconversion.moc"
