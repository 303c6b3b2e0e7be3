// Results a pass allocates afresh (where the read-out still holds the last
// ones) get huge-page advice before their first touch: the kernel records it
// on the mapping ("hg" among the VmFlags of /proc/self/smaps), whatever huge
// pages it then has to give.

#include "SyntheticFrame.h"
#include "TraceInternals.h"
#include "UiOfdrMeasurement.h"

#include <QFile>
#include <QtTest>

namespace {

// The VmFlags of the mapping that holds address p; empty when none does.
QByteArray vmFlagsAt(void const* p)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const quintptr a = reinterpret_cast<quintptr>(p);
    bool inside = false;
    for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
        const int dash = line.indexOf('-');
        const int blank = line.indexOf(' ');
        if (dash > 0 && blank > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false, ok2 = false;
            const quintptr lo = line.left(dash).toULongLong(&ok1, 16);
            const quintptr hi = line.mid(dash + 1, blank - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2)
                inside = lo <= a && a < hi;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

} // namespace

class tst_ResultHugePages : public QObject {
    Q_OBJECT

private slots:
    void freshResultsAdvised_data();
    void freshResultsAdvised();
};

void tst_ResultHugePages::freshResultsAdvised_data()
{
    QTest::addColumn<bool>("readOutHeld");
    QTest::newRow("first pass") << false;
    QTest::newRow("read-out still held") << true;
}

void tst_ResultHugePages::freshResultsAdvised()
{
    using T = zeftest::TraceInternals;
    QFETCH(bool, readOutHeld);
    zeftest::SyntheticFibre fibre;
    fibre.n = 1 << 21; // 8 MiB a result: whole huge pages inside
    fibre.displayStartIndex = 0;
    fibre.displayEndIndex = fibre.n - 1000;
    const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
    UiOfdrMeasurement t;
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0, xInc = 0;
    ITYPE_MeasurementSettings ms;
    for (int pass = 0; pass < (readOutHeld ? 2 : 1); ++pass) {
        t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
        t.computeAmplitude();
        t.computeRLandIL();
        t.getData(amplitude, rl, il, locations, types, xStart, xInc, ms);
    }
    auto const& results = T::of(t, &T::m_results);
    for (QVector<float> const* v : {&results.amplitude, &results.rl, &results.il}) {
        QVERIFY(v->size() >= (1 << 20));
        // Well inside the block: past its first huge-page boundary.
        const QByteArray flags = vmFlagsAt(v->constData() + (1 << 20));
        QVERIFY2(flags.split(' ').contains("hg"), flags.constData());
    }
}

QTEST_MAIN(tst_ResultHugePages)
#include "tst_resulthugepages.moc"
