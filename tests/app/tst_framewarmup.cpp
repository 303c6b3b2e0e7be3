// The preparation of the next frames off the GUI thread: a read-out set with
// room for a frame's results, made on a thread of its own while the GUI
// thread goes on, and the UI model's next frame written into it with the
// same results, bit for bit, as a trace processing alone; the link's blocks
// for the next frame's channels made while the last frame's are still held.

#include "AppTestSupport.h"
#include "FloatVector.h"
#include "FrameWarmUp.h"
#include "TraceInternals.h"
#include "ZEFUI.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstring>

namespace {

struct Results {
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
    float xStart = 0, xInc = 0;
};

Results readOut(UiOfdrMeasurement& t)
{
    Results r;
    ITYPE_MeasurementSettings ms;
    t.getData(r.amplitude, r.rl, r.il, r.locations, r.types, r.xStart, r.xInc, ms);
    return r;
}

bool sameBits(QVector<float> const& a, QVector<float> const& b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * 4) == 0;
}

} // namespace

class tst_FrameWarmUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void preparesOffTheGuiThread_data();
    void preparesOffTheGuiThread();
    void nextFrameWritesIntoThePreparedSet_data();
    void nextFrameWritesIntoThePreparedSet();
    void preparesTheLinksBlocksForTheNextFrame_data();
    void preparesTheLinksBlocksForTheNextFrame();

private:
    QTemporaryDir m_dir;
    QString m_status;
};

void tst_FrameWarmUp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_status = m_dir.filePath(QStringLiteral("status"));
    QFile f(m_status);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("VmRSS:\t 1 kB\n");
}

void tst_FrameWarmUp::preparesOffTheGuiThread_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("pool threads alone") << 0;
    QTest::newRow("small") << 4096;
    QTest::newRow("huge pages") << (1 << 21);
}

void tst_FrameWarmUp::preparesOffTheGuiThread()
{
    QFETCH(int, points);
    FrameWarmUp warmUp;
    bool done = false;
    Qt::HANDLE on = nullptr;
    ReadOutBuffers::Set got;
    int gotPoints = -1;
    connect(&warmUp, &FrameWarmUp::prepared, this,
            [&](ReadOutBuffers::Set const& set, int p, Qt::HANDLE preparedOn) {
                QCOMPARE(QThread::currentThread(), thread());
                got = set;
                gotPoints = p;
                on = preparedOn;
                done = true;
            });
    warmUp.start(points);
    QVERIFY(warmUp.running());
    QTRY_VERIFY(done);
    QVERIFY(!warmUp.running());
    QVERIFY(on != QThread::currentThreadId());
    QCOMPARE(gotPoints, points);
    for (QVector<float> const* v : {&got.amplitude, &got.rl, &got.il}) {
        QCOMPARE(v->size(), 0);
        QVERIFY(v->capacity() >= points);
    }
}

void tst_FrameWarmUp::nextFrameWritesIntoThePreparedSet_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("shared");
    for (bool continuous : {false, true}) {
        const char* path = continuous ? "continuous" : "full path";
        QTest::addRow("%s, read-out is the result", path) << continuous << true;
        QTest::addRow("%s, read-out copied", path) << continuous << false;
    }
}

void tst_FrameWarmUp::nextFrameWritesIntoThePreparedSet()
{
    // The plot holds each frame's amplitude; the first frame's size is known
    // once it is shown, and the second frame then finds a set of that room:
    // the pass writes its results there where the plot holds the last ones
    // (the read-out is the result), else the read-out is copied into it.
    using T = zeftest::TraceInternals;
    QFETCH(bool, continuous);
    QFETCH(bool, shared);
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    ui.setMeasuringContinuous(continuous);
    QVector<float> shown;
    connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, this,
            [&](double, double, QVector<float> y, int) { shown = y; });
    float const* prepared = nullptr;
    FrameWarmUp* warmUp = ui.findChild<FrameWarmUp*>();
    QVERIFY(warmUp);
    connect(warmUp, &FrameWarmUp::prepared, this,
            [&](ReadOutBuffers::Set const& set, int) { prepared = set.amplitude.constData(); });
    UiOfdrMeasurement alone;
    alone.setDisplayUnit(StringCodes::Unit_m);
    alone.setRlWidth(ui.rlWidth());
    alone.setIlWidth(ui.ilWidth());
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        zeftest::SyntheticFibre fibre;
        fibre.n = 8192;
        fibre.scanRange_GHz = 100.0f;
        fibre.beforeFrontPanel_pts = 100;
        fibre.displayEndIndex = shared ? 6000 : 8191;
        fibre.spikes = {{2.0, -40.0}, {8.0, -45.0}};
        fibre.losses = {{5.0, 2.0}};
        fibre.fibreEnd_ns = 15.0;
        fibre.seed = seed;
        const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
        ui.processFrame(0, f.spData, f.settings, f.ofdrData);
        QVector<float> const& result = T::of(*ui.trace(0), &T::m_results).amplitude;
        QCOMPARE(shown.constData() == result.constData(), shared);
        if (seed == 2)
            QCOMPARE(shared ? result.constData() : shown.constData(), prepared);
        QTRY_VERIFY(!ui.preparingFrames());
        if (seed == 1)
            QVERIFY(prepared);

        alone.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
        alone.computeAmplitude();
        alone.computeRLandIL();
        alone.findEvents();
        const Results a = readOut(alone);
        const Results u = readOut(*ui.trace(0));
        QVERIFY(sameBits(u.amplitude, a.amplitude));
        QVERIFY(sameBits(u.rl, a.rl));
        QVERIFY(sameBits(u.il, a.il));
        QVERIFY(sameBits(u.locations, a.locations));
        QCOMPARE(u.types, a.types);
        QVERIFY(sameBits(shown, a.amplitude));
    }
}

void tst_FrameWarmUp::preparesTheLinksBlocksForTheNextFrame_data()
{
    QTest::addColumn<bool>("fromLink");
    QTest::newRow("the link's blocks") << true;
    QTest::newRow("a caller's own vectors") << false;
}

void tst_FrameWarmUp::preparesTheLinksBlocksForTheNextFrame()
{
    // The frame's channels lie in the link's blocks, and the link's reader
    // keeps them until it reads the next frame: that frame's hand-over
    // finds blocks of its size once the warm-up after this one is done.
    // Channels of the caller's own take no blocks, and none are made for them.
    QFETCH(bool, fromLink);
    // The pool is the process's: each row starts without the blocks an
    // earlier one left.
    FloatVector::releaseFreeBlocks();
    ZEFUI ui;
    ui.setProcStatusPath(m_status);
    zeftest::SyntheticFibre fibre;
    fibre.n = FloatVector::C_PooledCount; // two floats a point: pooled channels
    fibre.scanRange_GHz = 100.0f;
    fibre.beforeFrontPanel_pts = 100;
    fibre.displayEndIndex = fibre.n / 2;
    fibre.fibreEnd_ns = 15.0;
    const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
    const auto inBlock = [fromLink](FloatVector const& from) {
        if (!fromLink)
            return FloatVector(from.constBegin(), from.constEnd());
        float* dst = nullptr;
        FloatVector v = FloatVector::pooled(from.size(), dst);
        std::memcpy(dst, from.constData(), size_t(from.size()) * sizeof(float));
        return v;
    };
    const ITYPE_spData held(f.spData.numPtsToProcess(), inBlock(f.spData.sData()), inBlock(f.spData.pData()));
    const QVector<int> counts{held.sData().size(), held.pData().size()};
    QVERIFY(!FloatVector::poolPreparedFor(counts));

    ui.processFrame(0, held, f.settings, f.ofdrData);
    QVERIFY(ui.traceHasData().value(0));
    QTRY_VERIFY(!ui.preparingFrames());
    QCOMPARE(FloatVector::poolPreparedFor(counts), fromLink);
}

QTEST_MAIN(tst_FrameWarmUp)
#include "tst_framewarmup.moc"
