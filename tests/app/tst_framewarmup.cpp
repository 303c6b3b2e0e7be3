// The preparation of the next frames off the GUI thread: a read-out set with
// room for a frame's results, made on a thread of its own while the GUI
// thread goes on, and the UI model's next frame written into it with the
// same results, bit for bit, as a trace processing alone; the link's blocks
// for the next frame's channels made while the last frame's are still held.

#include "AppTestSupport.h"
#include "FloatVector.h"
#include "FrameWarmUp.h"
#include "KeptFrameSizes.h"
#include "LinkPacketCheck.h"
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
    void firstFrameTakesThePreparedTraceBuffers();
    void keptSizesAreReadAsUntrusted_data();
    void keptSizesAreReadAsUntrusted();
    void keptSizesKeepOtherControllers();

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

void tst_FrameWarmUp::firstFrameTakesThePreparedTraceBuffers()
{
    // Made off the GUI thread before the first frame, a trace's buffers are
    // the ones the first frame is written into, once, with the results of a
    // trace that made its own.
    using T = zeftest::TraceInternals;
    FrameWarmUp warmUp;
    bool done = false;
    connect(&warmUp, &FrameWarmUp::prepared, this, [&] { done = true; });
    warmUp.start(0, {}, 8192);
    QTRY_VERIFY(done);
    std::unique_ptr<OfdrCalculation::Buffers> buffers = warmUp.takeTraceBuffers();
    QVERIFY(buffers);
    QCOMPARE(buffers->points, 8192);
    Ipp32fc const* channel = buffers->sUnwindowed.get();
    UiOfdrMeasurement prepared, alone;
    QVERIFY(prepared.adoptBuffers(*buffers));
    QVERIFY(!alone.adoptBuffers(*buffers));
    zeftest::SyntheticFibre fibre;
    fibre.n = 8192;
    fibre.scanRange_GHz = 100.0f;
    fibre.beforeFrontPanel_pts = 100;
    fibre.displayEndIndex = 6000;
    fibre.spikes = {{2.0, -40.0}};
    fibre.fibreEnd_ns = 15.0;
    const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
    Results r[2];
    UiOfdrMeasurement* traces[2] = {&prepared, &alone};
    for (int k = 0; k < 2; ++k) {
        UiOfdrMeasurement& t = *traces[k];
        t.setDisplayUnit(StringCodes::Unit_m);
        t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
        t.computeAmplitude();
        t.computeRLandIL();
        t.findEvents();
        r[k] = readOut(t);
    }
    QCOMPARE(T::of(prepared, &T::m_sUnwindowed).get(), channel);
    QVERIFY(sameBits(r[0].amplitude, r[1].amplitude));
    QVERIFY(sameBits(r[0].rl, r[1].rl));
    QVERIFY(sameBits(r[0].il, r[1].il));
    QCOMPARE(r[0].types, r[1].types);
    // A trace that holds data keeps its own.
    std::unique_ptr<OfdrCalculation::Buffers> more = OfdrCalculation::prepareBuffers(16384);
    QVERIFY(!prepared.adoptBuffers(*more));
}

void tst_FrameWarmUp::keptSizesAreReadAsUntrusted_data()
{
    // What the file holds (none: no file) and the sizes read for controller
    // "S1" in mode 200 (none: no channels).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVector<int>>("channels");
    QTest::addColumn<int>("points");
    const auto entry = [](QByteArray serial, QByteArray mode, QByteArray channels, QByteArray points) {
        return "{\"frameSizes\": [{\"serial\": \"" + serial + "\", \"mode\": " + mode + ", \"channels\": [" +
               channels + "], \"points\": " + points + "}]}";
    };
    const QByteArray largest = QByteArray::number(2 * LinkPacketCheck::C_MaxFramePoints);
    QTest::newRow("kept") << entry("S1", "200", "8388608, 8388608", "4194304")
                          << QVector<int>{8388608, 8388608} << 4194304;
    QTest::newRow("the largest frame")
        << entry("S1", "200", largest + ", 8", "67108864")
        << QVector<int>{int(2 * LinkPacketCheck::C_MaxFramePoints), 8} << 67108864;
    QTest::newRow("no file") << QByteArray() << QVector<int>() << 0;
    QTest::newRow("not JSON") << QByteArray("frame-sizes 8388608\n") << QVector<int>() << 0;
    QTest::newRow("truncated") << entry("S1", "200", "8388608, 8388608", "4194304").left(60) << QVector<int>()
                               << 0;
    QTest::newRow("another controller") << entry("S2", "200", "8, 8", "4") << QVector<int>() << 0;
    QTest::newRow("another mode") << entry("S1", "400", "8, 8", "4") << QVector<int>() << 0;
    QTest::newRow("a channel past the largest frame")
        << entry("S1", "200", QByteArray::number(2 * LinkPacketCheck::C_MaxFramePoints + 1) + ", 8", "4")
        << QVector<int>() << 0;
    QTest::newRow("points past the largest frame")
        << entry("S1", "200", "8, 8", QByteArray::number(LinkPacketCheck::C_MaxFramePoints + 1))
        << QVector<int>() << 0;
    QTest::newRow("a count past any int") << entry("S1", "200", "1e300, 8", "4") << QVector<int>() << 0;
    QTest::newRow("no points") << entry("S1", "200", "8, 8", "0") << QVector<int>() << 0;
    QTest::newRow("a negative count") << entry("S1", "200", "-8, 8", "4") << QVector<int>() << 0;
    QTest::newRow("a fraction") << entry("S1", "200", "8.5, 8", "4") << QVector<int>() << 0;
    QTest::newRow("a count as text") << entry("S1", "200", "\"8\", 8", "4") << QVector<int>() << 0;
    QTest::newRow("three channels") << entry("S1", "200", "8, 8, 8", "4") << QVector<int>() << 0;
    QTest::newRow("no channels") << entry("S1", "200", "", "4") << QVector<int>() << 0;
    QTest::newRow("a file past any it writes")
        << QByteArray(70000, ' ') + entry("S1", "200", "8, 8", "4") << QVector<int>() << 0;
}

void tst_FrameWarmUp::keptSizesAreReadAsUntrusted()
{
    QFETCH(QByteArray, content);
    QFETCH(QVector<int>, channels);
    QFETCH(int, points);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame-sizes"));
    if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const KeptFrameSizes::Sizes read = KeptFrameSizes::read(path, QStringLiteral("S1"), 200);
    QCOMPARE(read.channels, channels);
    QCOMPARE(read.points, channels.isEmpty() ? 0 : points);
}

void tst_FrameWarmUp::keptSizesKeepOtherControllers()
{
    // The last seen first; the least recently seen dropped past the limit;
    // a folder where the file should be is no file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/frame-sizes"));
    for (int k = 0; k <= KeptFrameSizes::C_Entries; ++k)
        QVERIFY(KeptFrameSizes::keep(path, QStringLiteral("S%1").arg(k), 200, {{8 + k, 8}, 4 + k}));
    QVERIFY(KeptFrameSizes::keep(path, QStringLiteral("S1"), 400, {{16, 16}, 8}));
    QCOMPARE(KeptFrameSizes::read(path, QStringLiteral("S1"), 400).channels, (QVector<int>{16, 16}));
    QCOMPARE(KeptFrameSizes::read(path, QStringLiteral("S3"), 200).points, 7);
    QVERIFY(KeptFrameSizes::read(path, QStringLiteral("S1"), 200).isEmpty());
    QVERIFY(KeptFrameSizes::read(path, QStringLiteral("S0"), 200).isEmpty());
    QVERIFY(KeptFrameSizes::read(path, QString(), 200).isEmpty());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!KeptFrameSizes::keep(folder, QStringLiteral("S1"), 200, {{8, 8}, 4}));
    QVERIFY(KeptFrameSizes::read(folder, QStringLiteral("S1"), 200).isEmpty());
}

QTEST_MAIN(tst_FrameWarmUp)
#include "tst_framewarmup.moc"
