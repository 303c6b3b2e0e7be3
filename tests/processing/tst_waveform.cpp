// Sliding-window sum in dB and the linear-power to dB conversion.

#include "LogCapture.h"
#include "waveform.h"

#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using zeftest::LogCapture;
using zeftest::LogLine;

namespace {

// Start of the expected error texts, with the template arguments spelled out. A change to the
// signature of returnLoss_dB, even to a parameter type, has to be repeated here, and likewise
// below for powers_linear2dB.
const char* const kRlSig =
    "datalib::Error mathlib::waveform::returnLoss_dB(const T*, T*, const uint64_t&, const uint64_t&, bool, "
    "const uint64_t&, const uint64_t&) [with T = float; datalib::Error = unsigned int; uint64_t = long "
    "unsigned int]";
const char* const kDbSig =
    "datalib::Error mathlib::waveform::powers_linear2dB(const T*, U*, const uint64_t&) "
    "[with T = float; U = float; datalib::Error = unsigned int; uint64_t = long "
    "unsigned int]";

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// About -379.3 dB. Some tests compare results with this by plain float equality, so it has to stay
// the same float expression that a clamped power goes through, 10 * log10 of FLT_MIN.
const float kFloorDb = 10.0f * std::log10(FLT_MIN);

// Long ranges run in chunks on the pool, whatever the machine's cores: the
// same bits as one sweep.
datalib::Error pooledReturnLoss(std::vector<float> const& in, std::vector<float>& out, quint64 w, bool norm,
                                quint64 start, quint64 stop)
{
    // The limit belongs to the process-wide pool, so it is raised to at least 4 only around the
    // call and then put back for the tests that follow.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 4));
    const datalib::Error err =
        mathlib::waveform::returnLoss_dB(in.data(), out.data(), in.size(), w, norm, start, stop);
    pool->setMaxThreadCount(threads);
    return err;
}

// Expected text when at least one power in a call was zero or negative. It carries the signature
// of powers_linear2dB even when the call under test is returnLoss_dB, because the conversion step
// is what reports it.
QString clampLine()
{
    return QString::fromLatin1(kDbSig) + " : WARNING power is <= 0; clamping to minimum valid value.";
}

LogLine warn(QString const& text)
{
    return {QtWarningMsg, text};
}
// The text says ERROR, yet the tests wrap it in warn() and so expect it at warning severity. The
// tail may hold %1 and %2, which the caller fills in afterwards with arg().
QString rl(QString const& tail)
{
    return QString::fromLatin1(kRlSig) + " : ERROR " + tail;
}

// What one output point should hold: the double sum of the cut window as
// float, optionally divided by the width, in dB with the floor for <= 0.
float referenceDb(std::vector<float> const& in, uint64_t i, uint64_t w, bool norm, uint64_t start,
                  uint64_t stop)
{
    // The window is [i - w/2, i - w/2 + w), cut to [start, stop). The arithmetic is signed because
    // i - w/2 can fall below zero: with w = 5, i = 1 and start = 0 it gives -1, cut to 0, and the
    // end is 4, so samples 0 to 3 are summed.
    const int64_t lo = std::max<int64_t>(int64_t(i) - int64_t(w / 2), int64_t(start));
    const int64_t hi = std::min<int64_t>(int64_t(i) - int64_t(w / 2) + int64_t(w), int64_t(stop));
    double s = 0;
    for (int64_t k = lo; k < hi; ++k)
        s += in[size_t(k)];
    // The sum is narrowed to float before the division, the same order as in recomputingReference.
    float f = float(s);
    if (norm)
        f /= float(w);
    // NaN has to leave here, since the negated comparison below is also true for NaN and would
    // turn it into the floor.
    if (std::isnan(f))
        return f;
    if (!(f > 0))
        f = FLT_MIN;
    return 10.0f * std::log10(f);
}

// The integration as first written: a running double sum, recomputed over
// the whole window at every multiple of 10000 and at every sample where it
// is <= 0. Straightforward and slow on zeros; the kernel must match it bit
// for bit on non-negative input.
std::vector<float> recomputingReference(std::vector<float> const& in, uint64_t w, bool norm, uint64_t start,
                                        uint64_t stop)
{
    // The -7 marks points outside [start, stop). The caller fills its own output with the same
    // value, so one comparison over the whole array also shows that the kernel left those points
    // alone.
    std::vector<float> out(in.size(), -7.0f);
    const uint64_t half = w / 2;
    // Unsigned arithmetic, so the test comes before the subtraction; i - half would wrap for an i
    // smaller than half.
    auto lowOf = [&](uint64_t i) { return i >= start + half ? i - half : start; };
    auto highOf = [&](uint64_t i) { return std::min(i + (w - half), stop); };
    auto whole = [&](uint64_t lo, uint64_t hi) {
        double s = 0.0;
        for (uint64_t k = lo; k < hi; ++k)
            s += double(in[k]);
        return s;
    };
    // The first point is written without a check, so the range must not be empty and start must
    // lie inside the input.
    uint64_t lo = lowOf(start), hi = highOf(start);
    double sum = whole(lo, hi);
    out[start] = float(sum);
    for (uint64_t i = start + 1; i < stop; ++i) {
        // Entering samples are added before leaving ones are subtracted. The order decides how the
        // double sum rounds once a huge value is in the window, and the results are compared bit
        // for bit.
        for (uint64_t k = hi; k < highOf(i); ++k)
            sum += double(in[k]);
        for (uint64_t k = lo; k < lowOf(i); ++k)
            sum -= double(in[k]);
        lo = lowOf(i);
        hi = highOf(i);
        // A 1e30 spike swallows the small powers around it, so the sum drops to 0 when the spike
        // leaves and is taken afresh. NaN is not <= 0, so it stays until a multiple of 10000: with
        // w = 2448 a NaN at 21111 enters at i = 19888, is still inside the window at 20000, and
        // lasts until 30000 even though it left the window long before. The multiples count from
        // index 0, not from start.
        if (i % 10000 == 0 || sum <= 0.0)
            sum = whole(lo, hi);
        out[i] = float(sum);
    }
    // Division happens after the sweep, on the stored floats, so the running sum and its <= 0 test
    // never see normalised values.
    for (uint64_t i = start; i < stop && norm; ++i)
        out[i] /= float(w);
    // Conversion uses the library's own function, so a bitwise comparison with this reference
    // tests the integration alone; the dB values are checked by the dbConversion tests and by
    // referenceDb. The call can also log a clamp warning, which the caller has to discard.
    mathlib::waveform::powers_linear2dB(out.data() + start, out.data() + start, stop - start);
    return out;
}

// Stricter than ==, as 0 and -0 count as different, but two NaNs match whatever their payload
// bits.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameDb(float got, float want, float tol)
{
    if (std::isnan(want) || std::isnan(got))
        return std::isnan(want) && std::isnan(got);
    // Infinities are compared directly, because inf - inf is NaN and would fail the tolerance test
    // even for equal values.
    if (std::isinf(want) || std::isinf(got))
        return got == want;
    return std::fabs(got - want) <= tol;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data is not a test
// itself; it builds the rows for the slot of the same name, which then runs once per row.
class TestWaveform : public QObject {
    Q_OBJECT

private slots:
    void dbConversion_data();
    void dbConversion();
    void dbConversionInPlaceKeepsOtherValues();
    void dbConversionEmpty();

    void boxcarAgainstReference_data();
    void boxcarAgainstReference();
    void boxcarConstantLevel_data();
    void boxcarConstantLevel();
    void boxcarWindowStaysInsideRange();
    void boxcarAllZero();
    void boxcarMatchesRecomputingRule_data();
    void boxcarMatchesRecomputingRule();
    void boxcarLongZeroInput_data();
    void boxcarLongZeroInput();
    void boxcarEmptyRange();
    void boxcarBadArguments_data();
    void boxcarBadArguments();
};

void TestWaveform::dbConversion_data()
{
    QTest::addColumn<float>("in");
    QTest::addColumn<float>("want");
    QTest::addColumn<bool>("clamps");
    QTest::newRow("one") << 1.0f << 0.0f << false;
    QTest::newRow("ten") << 10.0f << 10.0f << false;
    QTest::newRow("backscatter") << 1e-12f << -120.0f << false;
    QTest::newRow("below one") << 0.5f << 10.0f * std::log10(0.5f) << false;
    QTest::newRow("smallest normal") << FLT_MIN << kFloorDb << false;
    // Only values <= 0 are clamped. A positive subnormal is converted as it is, here to about
    // -385.3 dB, so a result can lie below the floor.
    QTest::newRow("subnormal") << FLT_MIN / 4 << 10.0f * std::log10(FLT_MIN / 4) << false;
    QTest::newRow("zero") << 0.0f << kFloorDb << true;
    // Negative zero compares equal to zero, so it is clamped and reported like zero.
    QTest::newRow("negative zero") << -0.0f << kFloorDb << true;
    QTest::newRow("negative") << -3.0f << kFloorDb << true;
    QTest::newRow("minus infinity") << -kInf << kFloorDb << true;
    QTest::newRow("infinity") << kInf << kInf << false;
    QTest::newRow("NaN") << kNaN << kNaN << false;
}

void TestWaveform::dbConversion()
{
    QFETCH(float, in);
    QFETCH(float, want);
    QFETCH(bool, clamps);
    LogCapture cap;
    // Separate arrays and in place give the same.
    float out = 123.0f;
    QCOMPARE(mathlib::waveform::powers_linear2dB(&in, &out, 1), datalib::Error(0));
    QVERIFY2(sameDb(out, want, 1e-5f), qPrintable(QString("got %1 want %2").arg(out).arg(want)));
    float inout = in;
    QCOMPARE(mathlib::waveform::powers_linear2dB(&inout, &inout, 1), datalib::Error(0));
    QVERIFY(sameDb(inout, want, 1e-5f));
    // Two calls were made on the same value, and each one that clamps logs its own warning.
    if (clamps)
        ZEF_EXPECT_LOG(cap, {warn(clampLine()), warn(clampLine())});
    else
        ZEF_EXPECT_NO_LOG(cap);
}

void TestWaveform::dbConversionInPlaceKeepsOtherValues()
{
    // One zero among powers below 1 must not pull the rest to the floor.
    std::vector<float> v = {1e-12f, 0.0f, 1e-3f, 0.25f, -1.0f, kNaN, 100.0f};
    const std::vector<float> want = {-120.0f,  kFloorDb, -30.0f, 10.0f * std::log10(0.25f),
                                     kFloorDb, kNaN,     20.0f};
    LogCapture cap;
    QCOMPARE(mathlib::waveform::powers_linear2dB(v.data(), v.data(), v.size()), datalib::Error(0));
    for (size_t i = 0; i < v.size(); ++i)
        QVERIFY2(sameDb(v[i], want[i], 1e-5f), qPrintable(QString("index %1: %2").arg(i).arg(v[i])));
    ZEF_EXPECT_LOG(cap, {warn(clampLine())}); // once per call, not per value
}

void TestWaveform::dbConversionEmpty()
{
    LogCapture cap;
    // With a count of zero null pointers are accepted. The types are named because nullptr gives
    // nothing to deduce them from, and the extra parentheses keep the comma in the template
    // arguments from splitting the macro's arguments.
    QCOMPARE((mathlib::waveform::powers_linear2dB<float, float>(nullptr, nullptr, 0)), datalib::Error(0));
    float x = 0.0f;
    // The value is 0 on purpose: had the call touched it, it would have become the floor and a
    // warning would have been logged.
    QCOMPARE(mathlib::waveform::powers_linear2dB(&x, &x, 0), datalib::Error(0));
    QCOMPARE(x, 0.0f);
    ZEF_EXPECT_NO_LOG(cap);
}

void TestWaveform::boxcarAgainstReference_data()
{
    QTest::addColumn<quint64>("n");
    QTest::addColumn<quint64>("w");
    QTest::addColumn<bool>("norm");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("stop");
    QTest::newRow("w2 full") << quint64(25000) << quint64(2) << false << quint64(0) << quint64(25000);
    QTest::newRow("w3 full") << quint64(25000) << quint64(3) << false << quint64(0) << quint64(25000);
    QTest::newRow("w100 normalised") << quint64(25000) << quint64(100) << true << quint64(0)
                                     << quint64(25000);
    QTest::newRow("w101 sub-range") << quint64(25000) << quint64(101) << false << quint64(777)
                                    << quint64(23456);
    QTest::newRow("w2448 full") << quint64(31000) << quint64(2448) << false << quint64(0) << quint64(31000);
    QTest::newRow("w9794 sub-range") << quint64(31000) << quint64(9794) << false << quint64(5)
                                     << quint64(30990);
    // The zeros cover 100 to 499 with the spike at 250. The first window, [0, 250), still holds
    // random powers and each later one holds the spike, so no point reaches the floor and no
    // warning is expected.
    QTest::newRow("width equals n") << quint64(500) << quint64(500) << false << quint64(0) << quint64(500);
}

void TestWaveform::boxcarAgainstReference()
{
    QFETCH(quint64, n);
    QFETCH(quint64, w);
    QFETCH(bool, norm);
    QFETCH(quint64, start);
    QFETCH(quint64, stop);

    // Random powers on a 2^-24 grid, runs of zeros and one huge spike: the
    // running sum has to recover after the spike has left its window.
    QRandomGenerator rng(0x5eed0000u + quint32(w));
    std::vector<float> in(n);
    // Multiples of 2^-24 below 1 fit a float exactly, and a double adds up thousands of them
    // without rounding, so only the spike can upset a running sum.
    for (auto& x : in)
        x = float(rng.bounded(1u << 24)) * 0x1p-24f;
    // Three widths of zeros, cut at the end of the input, leave room for windows that hold nothing
    // else.
    for (quint64 k = n / 5; k < n / 5 + 3 * w && k < n; ++k)
        in[k] = 0.0f;
    // Written after the zeros, so it survives where the zero run reaches the middle, as it does
    // for w = 9794 (6200 to the end, spike at 15500).
    in[n / 2] = 1e30f;
    in[n / 2 + 7 < n ? n / 2 + 7 : n - 1] = 0.0f;

    std::vector<float> out(n, -7.0f);
    LogCapture cap;
    QCOMPARE(pooledReturnLoss(in, out, w, norm, start, stop), datalib::Error(0));
    bool anyFloor = false;
    for (quint64 i = 0; i < n; ++i) {
        if (i < start || i >= stop) {
            QCOMPARE(out[i], -7.0f);
            continue;
        }
        const float want = referenceDb(in, i, w, norm, start, stop);
        // Plain equality works here, since referenceDb reaches the floor through the same float
        // expression as kFloorDb.
        anyFloor = anyFloor || want == kFloorDb;
        if (!sameDb(out[i], want, 1e-4f))
            QFAIL(qPrintable(QString("index %1: got %2, want %3").arg(i).arg(out[i]).arg(want)));
    }
    // Windows inside the zero run hit the floor: one warning for the call.
    ZEF_EXPECT_LOG(cap, anyFloor ? QList<LogLine>{warn(clampLine())} : QList<LogLine>{});
}

void TestWaveform::boxcarConstantLevel_data()
{
    QTest::addColumn<quint64>("w");
    QTest::addColumn<bool>("norm");
    QTest::newRow("w2") << quint64(2) << false;
    QTest::newRow("w7") << quint64(7) << false;
    QTest::newRow("w8") << quint64(8) << false;
    QTest::newRow("w8 normalised") << quint64(8) << true;
    QTest::newRow("w2448") << quint64(2448) << false;
}

void TestWaveform::boxcarConstantLevel()
{
    QFETCH(quint64, w);
    QFETCH(bool, norm);
    const float a = 1e-12f; // calibrated backscatter level
    // The range lies well inside the array, so the windows are cut by start and stop while valid
    // samples exist beyond them. A kernel that read past the range would give too high a level at
    // the ends.
    const quint64 n = 20000, start = 3000, stop = 15000;
    std::vector<float> in(n, a), out(n, 0.0f);
    LogCapture cap;
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), n, w, norm, start, stop),
             datalib::Error(0));
    ZEF_EXPECT_NO_LOG(cap);
    const double div = norm ? double(w) : 1.0;
    // Expected level for cnt samples. Normalising divides by the full width even where the window
    // is cut: for w = 8 the first point sums 4 samples, giving -123.0 dB normalised and -114.0 dB
    // otherwise.
    auto db = [&](double cnt) { return float(10.0 * std::log10(cnt * a / div)); };
    // Cut windows at the range ends: ceil(w/2) samples first, floor(w/2)+1 last.
    QVERIFY(std::fabs(out[start] - db(double((w + 1) / 2))) < 1e-4f);
    // For w = 7 the last window is [stop - 4, stop), 4 samples; for w = 8 it is [stop - 5, stop),
    // 5 samples. The even width is therefore lopsided, with one sample more before the point than
    // after it.
    QVERIFY(std::fabs(out[stop - 1] - db(double(w / 2 + 1))) < 1e-4f);
    QVERIFY(std::fabs(out[(start + stop) / 2] - db(double(w))) < 1e-4f);
    if (w == 2)
        QVERIFY(std::fabs(out[start] - 10.0f * std::log10(a)) < 1e-4f);
    QCOMPARE(out[start - 1], 0.0f);
    QCOMPARE(out[stop], 0.0f);
}

void TestWaveform::boxcarWindowStaysInsideRange()
{
    // Samples outside [start, stop) never enter a window.
    const quint64 n = 100;
    // NaN works as a tracer: a single outside sample added to a sum would make that output NaN.
    std::vector<float> in(n, kNaN), out(n, 0.0f);
    for (quint64 i = 40; i < 60; ++i)
        in[i] = 1.0f;
    LogCapture cap;
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), n, quint64(10), false, quint64(40),
                                              quint64(60)),
             datalib::Error(0));
    ZEF_EXPECT_NO_LOG(cap);
    for (quint64 i = 40; i < 60; ++i)
        QVERIFY(!std::isnan(out[i]));
    // The window at 50 is [45, 55), ten samples of 1, which is 10 dB.
    QVERIFY(std::fabs(out[50] - 10.0f) < 1e-5f);
}

void TestWaveform::boxcarAllZero()
{
    const quint64 n = 300;
    std::vector<float> in(n, 0.0f), out(n, 1.0f);
    LogCapture cap;
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), n, quint64(16), true, quint64(0), n),
             datalib::Error(0));
    ZEF_EXPECT_LOG(cap, {warn(clampLine())});
    for (float v : out)
        QCOMPARE(v, kFloorDb);
}

void TestWaveform::boxcarMatchesRecomputingRule_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<quint64>("w");
    QTest::addColumn<bool>("norm");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("stop");
    QTest::addColumn<quint64>("n");
    const quint64 n = 45000;
    for (quint64 w : {quint64(2448), quint64(9794)}) {
        const QByteArray ws = QByteArray::number(w);
        QTest::newRow("zero stretch between data, w" + ws) << "stretch" << w << false << quint64(0) << n << n;
        // A start that is no multiple of 10000 shows whether the kernel counts its recomputation
        // points from index 0, as the reference does.
        QTest::newRow("zero stretch, normalised sub-range, w" + ws)
            << "stretch" << w << true << quint64(1234) << quint64(43210) << n;
        QTest::newRow("zeros, spikes and NaN, w" + ws) << "mixed" << w << false << quint64(0) << n << n;
        QTest::newRow("zeros from the start, w" + ws) << "leading" << w << false << quint64(0) << n << n;
    }
    QTest::newRow("zeros, spikes and NaN, w2") << "mixed" << quint64(2) << false << quint64(0) << n << n;
    QTest::newRow("zeros, spikes and NaN, w3") << "mixed" << quint64(3) << true << quint64(17) << n << n;
    // Long enough for chunks on the pool.
    QTest::newRow("zeros, spikes and NaN, 1M points, sub-range")
        << "mixed" << quint64(2448) << false << quint64(12345) << quint64((1 << 20) - 77) << quint64(1 << 20);
    QTest::newRow("zero stretch, 250000 points, normalised")
        << "stretch" << quint64(9794) << true << quint64(0) << quint64(250000) << quint64(250000);
}

void TestWaveform::boxcarMatchesRecomputingRule()
{
    QFETCH(QString, pattern);
    QFETCH(quint64, w);
    QFETCH(bool, norm);
    QFETCH(quint64, start);
    QFETCH(quint64, stop);
    QFETCH(quint64, n);

    QRandomGenerator rng(0xC0FFEEu + quint32(w));
    std::vector<float> in(n);
    for (auto& x : in)
        x = 1e-12f * float(0.5 + rng.generateDouble());
    if (pattern == "stretch") {
        // Twice the width, so some windows hold only zeros; for w = 9794 the stretch ends at
        // 34588, still inside the 45000 points.
        std::fill(in.begin() + 15000, in.begin() + 15000 + 2 * w, 0.0f);
    } else if (pattern == "leading") {
        std::fill(in.begin(), in.begin() + 12000, 0.0f);
        // With w = 2448 this sample lies in the windows of points 3777 to 6224. The sum then
        // returns to 0, and the points after it must be back at the floor.
        in[5000] = 3e-12f; // one sample that enters and leaves a zero stretch
    } else {
        // Runs of zeros (some holding -0, a spike or a NaN), lone huge and
        // subnormal samples, a NaN in ordinary data.
        for (int r = 0; r < 12; ++r) {
            // The start stays below n - 3000 and the length below 3000, so a run cannot pass the
            // end of the input.
            const size_t at = rng.bounded(quint32(n - 3000));
            const size_t len = rng.bounded(1u, 3000u);
            std::fill(in.begin() + at, in.begin() + at + len, 0.0f);
            const size_t mid = at + len / 2;
            // By r modulo 4 the middle of a run gets a huge spike, a negative zero, a NaN or a
            // subnormal. Later runs may overlap and erase earlier ones.
            in[mid] = r % 4 == 0 ? 1e30f : r % 4 == 1 ? -0.0f : r % 4 == 2 ? kNaN : 0x1p-140f;
        }
        for (int s = 0; s < 40; ++s)
            in[rng.bounded(quint32(n))] = s % 2 ? 1e28f : 0.0f;
        // Set last, so no run or lone sample can overwrite it and each mixed row is sure to
        // contain a NaN.
        in[21111] = kNaN;
    }

    LogCapture cap;
    const std::vector<float> want = recomputingReference(in, w, norm, start, stop);
    cap.clear(); // the reference converts with the same function, and says so
    std::vector<float> out(n, -7.0f);
    QCOMPARE(pooledReturnLoss(in, out, w, norm, start, stop), datalib::Error(0));
    for (size_t i = 0; i < n; ++i)
        if (!sameBits(out[i], want[i]))
            QFAIL(qPrintable(QString("index %1: got %2, want %3").arg(i).arg(out[i]).arg(want[i])));
    const bool anyFloor = std::find(want.begin(), want.end(), kFloorDb) != want.end();
    ZEF_EXPECT_LOG(cap, anyFloor ? QList<LogLine>{warn(clampLine())} : QList<LogLine>{});
}

void TestWaveform::boxcarLongZeroInput_data()
{
    // Counted in units of 2^20 samples; the test shifts it up, so 4 stands for 4194304.
    QTest::addColumn<quint64>("n");
    QTest::addColumn<quint64>("w");
    QTest::newRow("1M zeros, RL width") << quint64(1) << quint64(2448);
    QTest::newRow("1M zeros, IL width") << quint64(1) << quint64(9794);
    QTest::newRow("4M zeros, IL width") << quint64(4) << quint64(9794);
}

void TestWaveform::boxcarLongZeroInput()
{
    // A zeroed frame: a window's worth of work per sample would take
    // minutes here; one pass takes milliseconds.
    QFETCH(quint64, n);
    QFETCH(quint64, w);
    n <<= 20;
    std::vector<float> in(n, 0.0f), out(n, 1.0f);
    LogCapture cap;
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), n, w, false, quint64(0), n),
             datalib::Error(0));
    ZEF_EXPECT_LOG(cap, {warn(clampLine())});
    // Exact equality for each point. Summing the whole window at each of 4194304 points with w =
    // 9794 would take about 4.1e10 additions.
    QCOMPARE(size_t(std::count(out.begin(), out.end(), kFloorDb)), size_t(n));
}

void TestWaveform::boxcarEmptyRange()
{
    std::vector<float> in(10, 1.0f), out(10, 5.0f);
    LogCapture cap;
    // start equal to stop is a valid, empty request as long as start is below n: no error, no log,
    // no output written. The bad-argument rows show that start equal to n is refused.
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), quint64(10), quint64(4), true,
                                              quint64(3), quint64(3)),
             datalib::Error(0));
    ZEF_EXPECT_NO_LOG(cap);
    for (float v : out)
        QCOMPARE(v, 5.0f);
}

void TestWaveform::boxcarBadArguments_data()
{
    QTest::addColumn<quint64>("n");
    QTest::addColumn<quint64>("w");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("stop");
    QTest::addColumn<QStringList>("warnings");

    // The placeholders are filled per row; each arg() call replaces the lowest-numbered marker
    // left, so the first value goes to %1 and the second to %2.
    const QString w1 = rl("`integrationWidth_samples` must be at least 2: integrationWidth_samples = %1");
    const QString nw = rl("`numSamples` must be at least `integrationWidth_samples`: numSamples = %1 ; "
                          "integrationWidth_samples = %2");
    const QString st = rl("`indexStartInc` out of bounds: indexStartInc = %1 ; numSamples = %2");
    const QString sp = rl("`indexStopExc` out of bounds: indexStopExc = %1 ; numSamples = %2");
    const QString rev = rl("`indexStopExc` is below `indexStartInc`: indexStopExc = %1 ; indexStartInc = %2");

    QTest::newRow("width 1") << quint64(10) << quint64(1) << quint64(0) << quint64(10)
                             << QStringList{w1.arg(1)};
    QTest::newRow("width 0") << quint64(10) << quint64(0) << quint64(2) << quint64(8)
                             << QStringList{w1.arg(0)};
    QTest::newRow("one sample, width 2")
        << quint64(1) << quint64(2) << quint64(0) << quint64(1) << QStringList{nw.arg(1).arg(2)};
    // start has to be below n, while stop may equal n, so only the start is reported.
    QTest::newRow("start at n") << quint64(10) << quint64(2) << quint64(10) << quint64(10)
                                << QStringList{st.arg(10).arg(10)};
    QTest::newRow("stop beyond n") << quint64(10) << quint64(2) << quint64(4) << quint64(11)
                                   << QStringList{sp.arg(11).arg(10)};
    QTest::newRow("stop below start")
        << quint64(10) << quint64(2) << quint64(6) << quint64(3) << QStringList{rev.arg(3).arg(6)};
    // Each check runs even after an earlier one failed, and the messages come in this order. The
    // reversed-range message is absent because stop, 3, is not below start, 0.
    QTest::newRow("all four, in order")
        << quint64(0) << quint64(1) << quint64(0) << quint64(3)
        << QStringList{w1.arg(1), nw.arg(0).arg(1), st.arg(0).arg(0), sp.arg(3).arg(0)};
    QTest::newRow("short and out of bounds") << quint64(5) << quint64(8) << quint64(2) << quint64(6)
                                             << QStringList{nw.arg(5).arg(8), sp.arg(6).arg(5)};
}

void TestWaveform::boxcarBadArguments()
{
    QFETCH(quint64, n);
    QFETCH(quint64, w);
    QFETCH(quint64, start);
    QFETCH(quint64, stop);
    QFETCH(QStringList, warnings);

    // Larger than any n or stop in the rows, so the arrays stay valid for out-of-bounds arguments
    // and a write past n shows up as a changed 2.
    const size_t cap_ = 16;
    std::vector<float> in(cap_, 1.0f), out(cap_, 2.0f);
    LogCapture cap;
    QCOMPARE(mathlib::waveform::returnLoss_dB(in.data(), out.data(), n, w, true, start, stop),
             datalib::Error(129));
    QList<LogLine> want;
    for (auto const& t : warnings)
        want << warn(t);
    ZEF_EXPECT_LOG(cap, want);
    // NaN over [start, min(n, stop)), nothing else touched.
    const quint64 end = std::min(n, stop);
    for (quint64 i = 0; i < cap_; ++i) {
        if (i >= start && i < end)
            QVERIFY2(std::isnan(out[i]), qPrintable(QString::number(i)));
        else
            QCOMPARE(out[i], 2.0f);
    }
}

// Runs the tests without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWaveform)
#include "tst_waveform.moc"
