// Return loss, its 0.1 ns running mean and the insertion loss of a trace,
// on calibrated-like backscatter levels (about 1e-12 linear).

#include "LogCapture.h"
#include "OfdrCalculation.h"
#include "TraceOptions.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using zeftest::LogCapture;
using zeftest::LogLine;

namespace {

// The captured log lines are compared as whole strings, so these signatures must match the logged
// text exactly. A changed parameter list or return type needs the same change here.
const char* const kClampSig = "int OfdrCalculation::clampWidth_pts(const char*, double) const";
const char* const kComputeRlSig = "void OfdrCalculation::computeRL(int, float*, bool)";
// The bracketed part is GCC's way of spelling template arguments, with uint64_t as long unsigned
// int on 64-bit Linux; another compiler would word it differently.
const char* const kBoxcarSig = "datalib::Error mathlib::waveform::returnLoss_dB(const T*, T*, const "
                               "uint64_t&, const uint64_t&, bool, "
                               "const uint64_t&, const uint64_t&) [with T = float; datalib::Error = "
                               "unsigned int; uint64_t = long "
                               "unsigned int]";

// Default widths in metres on a reflection trace (group index 1.4682).
const double kRlWidth_m = 0.05;
const double kIlWidth_m = 0.2;
// Light speed in metres per ns, divided by the group index and halved because a reflection travels
// out and back. That is about 0.1021 m per ns, so 0.05 m becomes 0.489739 ns and 0.2 m becomes
// 1.95896 ns, the widths quoted in the expected warnings.
const double kMetresPerNs = 0.299792458 / 1.4682 / 2.0;

// Opens the loss stage of OfdrCalculation to the tests, which write the linear amplitude directly
// instead of deriving it from S and P data. The accessors return pointers into the calculation's
// own buffers, so fetch them again after a new frame is set.
class LossCalc : public OfdrCalculation {
public:
    using OfdrCalculation::clampWidth_pts;
    using OfdrCalculation::computeInsertionLoss;
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_ilReturnLoss;
    using OfdrCalculation::m_insertionLoss;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_results;
    using OfdrCalculation::m_returnLoss;
    using OfdrCalculation::m_smoothedReturnLoss;

    // A trace whose gain-corrected linear amplitude is `power`, at 0.0002 ns.
    explicit LossCalc(QVector<float> const& power)
    {
        const int n = power.size();
        // Must come before the writes below, which put n floats into each buffer. A frame of n
        // complex points is passed as 2n floats per channel; their zeros do not matter here, as
        // the amplitude is written over by hand.
        setSPData(n, QVector<float>(2 * n, 0.0f), QVector<float>(2 * n, 0.0f));
        std::copy(power.begin(), power.end(), m_linearAmplitude.get());
        m_acquisition.xInc_ns = 0.0002;
        m_results.rlSampleCount = uint64_t(n);
        // Earlier contents, which no result may show.
        for (float* a : {rl(), smoothed(), ilRl(), il()})
            std::fill(a, a + n, 77.0f);
    }
    float* rl() { return m_returnLoss.get(); }
    float* smoothed() { return m_smoothedReturnLoss.get(); }
    float* ilRl() { return m_ilReturnLoss.get(); }
    float* il() { return m_insertionLoss.get(); }

    // Runs the whole path from widths in metres to the output vectors. The other entry points used
    // by the tests take widths in ns or in points.
    void vectors(QVector<float>& rlv, QVector<float>& ilv)
    {
        computeRLandILVectors(TraceOptions(), StringCodes::Unit_m, kRlWidth_m, kIlWidth_m, rlv, ilv);
    }
};

// Backscatter around 1e-12 with +-10 % noise.
QVector<float> backscatter(int n, quint32 seed, float level = 1e-12f)
{
    // The fixed seed makes the trace repeatable, so two calls with the same arguments give the
    // same samples.
    QRandomGenerator rng(seed);
    QVector<float> v(n);
    // generateDouble() lies in [0, 1), so the factor runs from 0.9 up to 1.1.
    for (auto& x : v)
        x = level * float(0.9 + 0.2 * rng.generateDouble());
    return v;
}

// Builds the expected clamp warning. r is the point count before clamping, c the count after it
// and n the upper limit. Width and step come as text because the log prints them shortened, such
// as 0.489739.
QString clampLine(const char* label, QString const& width, QString const& xInc, int r, int c, int n)
{
    // The first arg() call fills %1 to %4 together; each later one fills the lowest marker left,
    // so r, c and n must stay in this order.
    return QString("%1 %2 width out of range — clamped (likely a bad width/unit "
                   "conversion upstream): "
                   "width_ns= %3 xInc_ns= %4 requestedPts= %5 clampedPts= %6 "
                   "numPtsToProcess= %7")
        .arg(kClampSig, label, width, xInc)
        .arg(r)
        .arg(c)
        .arg(n);
}

// Sorts the messages so that lines logged by two threads compare the same in whatever order they
// came. A message of another severity gets a prefix, which makes the comparison fail and still
// shows its text.
QStringList sortedWarnings(QList<LogLine> const& lines)
{
    QStringList out;
    for (auto const& l : lines)
        out << (l.type == QtWarningMsg ? "" : "NOT A WARNING: ") + l.text;
    out.sort();
    return out;
}

// Mean over a[from] to a[to], both ends included. Summing in double keeps the rounding error of
// this reference far below the tolerances of the float results.
double naiveMean(float const* a, int from, int to)
{
    double s = 0;
    for (int k = from; k <= to; ++k)
        s += a[k];
    return s / (to - from + 1);
}

} // namespace

class TestReturnLoss : public QObject {
    Q_OBJECT

private slots:
    void widthClamp_data();
    void widthClamp();
    void defaultWidthsGiveThePointCounts();
    void tinyWidthClampsWithOneWarning();
    void stepGivesInsertionLossPlateau();
    void smoothing_data();
    void smoothing();
    void stepNotPositive_data();
    void stepNotPositive();
    void shortFrames_data();
    void shortFrames();
    void poolHalfMatchesSequentialRun();
    void runningMeanSameBitsAsCountingMean_data();
    void runningMeanSameBitsAsCountingMean();
    void vectorsFollowTheFrameSize();
};

void TestReturnLoss::widthClamp_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("numPts");
    QTest::addColumn<int>("want");
    QTest::addColumn<QString>("warning");

    const double rlNs = kRlWidth_m / kMetresPerNs;
    QTest::newRow("default RL width") << rlNs << 30000 << 2448 << QString();
    QTest::newRow("two points") << 0.0004 << 30000 << 2 << QString();
    QTest::newRow("whole range") << 6.0 << 30000 << 30000 << QString();
    QTest::newRow("tiny") << 1e-9 << 30000 << 2 << clampLine("RL", "1e-09", "0.0002", 0, 2, 30000);
    QTest::newRow("one point below two")
        << 0.0003 << 30000 << 2 << clampLine("RL", "0.0003", "0.0002", 1, 2, 30000);
    QTest::newRow("beyond the range")
        << rlNs << 100 << 100 << clampLine("RL", "0.489739", "0.0002", 2448, 100, 100);
    QTest::newRow("one-point range") << rlNs << 1 << 1 << clampLine("RL", "0.489739", "0.0002", 2448, 1, 1);
    // NaN is reported as a request of 0 points and ends at the lower limit, while 1e300 saturates
    // at the largest int and ends at the upper one.
    QTest::newRow("NaN") << std::nan("") << 30000 << 2 << clampLine("RL", "nan", "0.0002", 0, 2, 30000);
    QTest::newRow("huge") << 1e300 << 30000 << 30000
                          << clampLine("RL", "1e+300", "0.0002", 2147483647, 30000, 30000);
}

void TestReturnLoss::widthClamp()
{
    QFETCH(double, width);
    QFETCH(int, numPts);
    QFETCH(int, want);
    QFETCH(QString, warning);
    // Ten samples are enough, since the limit is taken from numPtsToProcess and no sample is read
    // by the clamp.
    LossCalc c(QVector<float>(10, 1e-12f));
    c.m_acquisition.numPtsToProcess = numPts;
    LogCapture cap;
    QCOMPARE(c.clampWidth_pts("RL", width), want);
    if (warning.isEmpty())
        ZEF_EXPECT_NO_LOG(cap);
    else
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
}

// On a constant trace the return loss is 10 log10(points * power), a sum over the window and not a
// mean: 2448 points of 1e-12 give about -86.11 dB, 9794 points about -80.09 dB.
void TestReturnLoss::defaultWidthsGiveThePointCounts()
{
    const int n = 30000;
    const float a = 1e-12f;
    LossCalc c(QVector<float>(n, a));
    QVector<float> rlv, ilv;
    LogCapture cap;
    c.vectors(rlv, ilv);
    ZEF_EXPECT_NO_LOG(cap);

    // 0.05 m -> 2448 points, 0.2 m -> 9794 points, h = 6121.
    QVERIFY(std::fabs(c.rl()[n / 2] - 10 * std::log10(2448 * 1e-12)) < 1e-4);
    QVERIFY(std::fabs(c.ilRl()[n / 2] - 10 * std::log10(9794 * 1e-12)) < 1e-4);
    // Half the sum of both widths: (2448 + 9794) / 2 = 6121. Points closer than this to an end
    // have no window on one side, and their insertion loss must be exactly 0.
    const int h = 6121;
    for (int j = 0; j < n; ++j) {
        if (j < h || j >= n - h)
            QCOMPARE(c.il()[j], 0.0f);
    }
    // The cut windows at the ends make the first and last inner points nonzero.
    QVERIFY(c.il()[h] > 0.1f);
    // The window after this point is cut by the end of the trace and sums fewer samples, so the
    // later level is lower and the result negative. At the first inner point the earlier window is
    // the cut one, which turns the sign round.
    QVERIFY(c.il()[n - h - 1] < -0.1f);
    QVERIFY(std::fabs(c.il()[n / 2]) < 1e-4f);

    QCOMPARE(rlv.size(), n);
    QCOMPARE(ilv.size(), n);
    QVERIFY(std::memcmp(rlv.constData(), c.rl(), sizeof(float) * n) == 0);
    QVERIFY(std::memcmp(ilv.constData(), c.il(), sizeof(float) * n) == 0);
}

// Only the RL width is out of range. The IL width of 1.0 ns is 5000 points and must pass without a
// second warning.
void TestReturnLoss::tinyWidthClampsWithOneWarning()
{
    const int n = 30000;
    LossCalc c(QVector<float>(n, 1e-12f));
    c.m_acquisition.numPtsToProcess = n;
    LogCapture cap;
    c.computeRLandIL(1e-9, 1.0);
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, clampLine("RL", "1e-09", "0.0002", 0, 2, n)}});
    QVERIFY(std::fabs(c.rl()[n / 2] - 10 * std::log10(2e-12)) < 1e-4);
    QVERIFY(std::fabs(c.ilRl()[n / 2] - 10 * std::log10(5000e-12)) < 1e-4);
}

// The insertion loss is half the level difference between the window 6121 points after a sample
// and the one 6121 before it, so a 6.0206 dB drop shows as -3.0103 dB. Each window reaches 4897
// points to either side, which leaves 6121 - 4897 = 1224 points around the step where neither
// window touches it.
void TestReturnLoss::stepGivesInsertionLossPlateau()
{
    // A 6.0206 dB drop of the backscatter halfway along.
    const int n = 30000, s = 15000;
    QVector<float> p(n, 1e-12f);
    for (int k = s; k < n; ++k)
        p[k] *= 0.25f;
    LossCalc c(p);
    QVector<float> rlv, ilv;
    LogCapture cap;
    c.vectors(rlv, ilv);
    ZEF_EXPECT_NO_LOG(cap);

    // Both IL windows (9794 points, +-6121 away) lie on either side of the
    // step for j within 1224 points of it.
    for (int j = s - 1224; j < s + 1224; ++j)
        QVERIFY2(std::fabs(ilv[j] - -3.0103f) < 1e-3f, qPrintable(QString("%1: %2").arg(j).arg(ilv[j])));
    const int h = 6121;
    for (int j = 0; j < n; ++j) {
        if (j < h || j >= n - h)
            QCOMPARE(ilv[j], 0.0f);
    }
    // Away from the step the insertion loss is near 0 again.
    QVERIFY(std::fabs(ilv[s - 12000]) < 0.05f);
    QVERIFY(std::fabs(ilv[s + 11500]) < 0.05f);
    // The return loss drops by the same 6 dB.
    QVERIFY(std::fabs((rlv[s + 3000] - rlv[s - 3000]) - -6.0206f) < 0.05f);
}

void TestReturnLoss::smoothing_data()
{
    QTest::addColumn<double>("xInc");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("l");

    QTest::newRow("5000 GHz: 500 points") << 0.0002 << 3000 << 500;
    QTest::newRow("1250 GHz: 125 points, centred") << 0.0008 << 3000 << 125;
    QTest::newRow("odd window, whole range") << 0.0008 << 125 << 125;
    QTest::newRow("even window, whole range") << 0.0002 << 500 << 500;
    QTest::newRow("range shorter than window") << 0.0002 << 499 << 500;
    QTest::newRow("step above 0.1 ns: copy") << 0.25 << 300 << 0;
}

void TestReturnLoss::smoothing()
{
    QFETCH(double, xInc);
    QFETCH(int, n);
    QFETCH(int, l);

    LossCalc c(backscatter(n, 11));
    c.m_acquisition.xInc_ns = xInc;
    LogCapture cap;
    c.computeRL(8, c.rl(), true);
    ZEF_EXPECT_NO_LOG(cap);

    const float* rl = c.rl();
    const float* sm = c.smoothed();
    if (l == 0) {
        QVERIFY(std::memcmp(rl, sm, sizeof(float) * n) == 0);
        return;
    }
    // An even window cannot be centred and takes one sample more after i than before it: with l =
    // 500, point 250 averages samples 1 to 500. With l = 125, point 62 averages samples 0 to 124.
    const int h = l / 2;
    for (int i = 0; i < n; ++i) {
        // Points without a full window are 0. If n equals l, an odd length leaves one point (125
        // samples: only i = 62), while an even length leaves none (500 samples: i < 250 or i >=
        // 250).
        if (i < h || i >= n - h || l > n) {
            QCOMPARE(sm[i], 0.0f);
            continue;
        }
        // Even l: [i - h + 1, i + h]; odd l: [i - h, i + h].
        const double want = naiveMean(rl, i + h - l + 1, i + h);
        QVERIFY2(std::fabs(sm[i] - want) < 1e-4,
                 qPrintable(QString("%1: %2 vs %3").arg(i).arg(sm[i]).arg(want)));
    }
    if (n == l && l % 2 == 1)
        QVERIFY(std::fabs(sm[h] - naiveMean(rl, 0, n - 1)) < 1e-4);
}

void TestReturnLoss::runningMeanSameBitsAsCountingMean_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("nonFinite");
    QTest::newRow("all finite") << 20000 << false;
    QTest::newRow("with NaN and infinity") << 20000 << true;
    // With 500 samples the reference loop below has no inner point, as 250 < 250 is false, so the
    // expected result is all zeros.
    QTest::newRow("all finite, one window") << 500 << false;
}

void TestReturnLoss::runningMeanSameBitsAsCountingMean()
{
    // The running mean gives the bits of the mean that counts non-finite
    // values sample by sample, whichever path it takes.
    QFETCH(int, n);
    QFETCH(bool, nonFinite);
    QVector<float> power = backscatter(n, 5);
    if (nonFinite) {
        // The NaN at 6666 and the infinity at 10000 are much further apart than the 500-sample
        // window.
        power[n / 3] = std::numeric_limits<float>::quiet_NaN();
        power[n / 2] = std::numeric_limits<float>::infinity();
    }
    LossCalc c(power);
    LogCapture cap;
    c.computeRL(8, c.rl(), true);
    float const* rl = c.rl();
    const int l = 500, h = l / 2;
    // Starts at zero, which stays as the expected value of the points within h of either end.
    std::vector<float> want(size_t(n), 0.0f);
    // The counting mean of [i + h - l + 1, i + h], kept as it runs.
    double sum = 0.0;
    // Non-finite values are counted and kept out of the sum. Once added, a NaN or infinity could
    // not be subtracted again and would spoil each later mean.
    int nan = 0, posInf = 0, negInf = 0;
    for (int i = h; i < n - h; ++i) {
        auto step = [&](float v, int sign) {
            if (std::isnan(v))
                nan += sign;
            else if (std::isinf(v))
                (v > 0 ? posInf : negInf) += sign;
            else
                sum += sign * static_cast<double>(v);
        };
        if (i == h) {
            for (int k = i + h - l + 1; k <= i + h; ++k)
                step(rl[k], +1);
        } else {
            // The entering sample is added before the leaving one is subtracted; the other order
            // may round differently, and the test compares bits. For i = 251 sample 501 enters and
            // sample 1 leaves.
            step(rl[i + h], +1);
            step(rl[i + h - l], -1);
        }
        // NaN wins, and so do infinities of both signs together, since their sum is NaN. The
        // finite sum is used only when all three counts are zero.
        want[size_t(i)] = nan > 0 || (posInf > 0 && negInf > 0) ? std::numeric_limits<float>::quiet_NaN()
                          : posInf > 0                          ? std::numeric_limits<float>::infinity()
                          : negInf > 0                          ? -std::numeric_limits<float>::infinity()
                                                                : static_cast<float>(sum / l);
    }
    // Compares bytes because NaN never equals itself, and because a tolerance would hide a
    // difference in rounding.
    QCOMPARE(std::memcmp(c.smoothed(), want.data(), sizeof(float) * size_t(n)), 0);
}

void TestReturnLoss::stepNotPositive_data()
{
    QTest::addColumn<double>("xInc");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -0.0002;
    QTest::newRow("NaN") << std::nan("");
}

// With a step of zero, below zero or NaN, a width cannot be turned into points. All four buffers
// must then hold NaN in place of the earlier 77, and nothing is logged.
void TestReturnLoss::stepNotPositive()
{
    QFETCH(double, xInc);
    const int n = 1000;
    LossCalc c(QVector<float>(n, 1e-12f));
    c.m_acquisition.xInc_ns = xInc;
    LogCapture cap;
    c.computeRLandIL(0.5, 2.0);
    ZEF_EXPECT_NO_LOG(cap);
    // Nothing computed, but nothing from an earlier frame either.
    for (float* a : {c.rl(), c.smoothed(), c.ilRl(), c.il()})
        for (int k = 0; k < n; ++k)
            QVERIFY(std::isnan(a[k]));
}

void TestReturnLoss::shortFrames_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("100") << 100;
    QTest::newRow("499") << 499;
}

// Both default widths exceed these frames, so each is clamped to n with its own warning, and the
// frames are also shorter than the 500-sample running mean.
void TestReturnLoss::shortFrames()
{
    QFETCH(int, n);
    LossCalc c(backscatter(n, 3));
    // Sizes and contents differ from any expected result, so the vectors must be both resized and
    // overwritten.
    QVector<float> rlv(5, 1.0f), ilv(7, 1.0f);
    LogCapture cap;
    c.vectors(rlv, ilv);

    // The halves log from two threads: compare without order.
    QStringList want = {clampLine("RL", "0.489739", "0.0002", 2448, n, n),
                        clampLine("IL", "1.95896", "0.0002", 9794, n, n)};
    // A single sample cannot fill the smallest window of 2 points. The return loss is computed
    // once for the RL width and once for the IL width, so both error lines appear twice.
    if (n == 1) {
        const QString shortLine = QString(kBoxcarSig) + " : ERROR `numSamples` must be at least "
                                                        "`integrationWidth_samples`: numSamples = 1 ; "
                                                        "integrationWidth_samples = 2";
        const QString errLine = QString(kComputeRlSig) + " : ERROR calculating return loss: err = 129";
        want << shortLine << shortLine << errLine << errLine;
    }
    want.sort();
    QCOMPARE(sortedWarnings(cap.take()), want);

    QCOMPARE(rlv.size(), n);
    QCOMPARE(ilv.size(), n);
    for (int k = 0; k < n; ++k) {
        if (n == 1) {
            QVERIFY(std::isnan(rlv[k]));
            QVERIFY(std::isnan(c.smoothed()[k])); // failed, so never stale
        } else {
            // Even 499 points at the highest noise level, 1.1e-12, sum to only about -92.6 dB, so
            // a finite value above -80 would be wrong.
            QVERIFY(std::isfinite(rlv[k]) && rlv[k] < -80.0f);
            QCOMPARE(c.smoothed()[k], 0.0f); // shorter than 0.1 ns, never stale
        }
        QCOMPARE(ilv[k], 0.0f); // every point lies within h of an end
    }
}

// computeRLandIL() must give the same bits as running the return loss and then the insertion loss
// one after the other. A separate object for each run keeps one from seeing the other's buffers.
void TestReturnLoss::poolHalfMatchesSequentialRun()
{
    const int n = 25000;
    QVector<float> p = backscatter(n, 5);
    for (int k = 12000; k < n; ++k)
        p[k] *= 0.5f;
    p[8000] = 1e-6f; // a reflection
    const double rlNs = kRlWidth_m / kMetresPerNs, ilNs = kIlWidth_m / kMetresPerNs;

    LossCalc a(p);
    a.computeRLandIL(rlNs, ilNs);

    LossCalc b(p);
    // computeRL() takes points, so the width is converted first; computeInsertionLoss() takes both
    // widths in ns.
    b.computeRL(b.clampWidth_pts("RL", rlNs), b.rl(), true);
    b.computeInsertionLoss(rlNs, ilNs);

    QVERIFY(std::memcmp(a.rl(), b.rl(), sizeof(float) * n) == 0);
    QVERIFY(std::memcmp(a.smoothed(), b.smoothed(), sizeof(float) * n) == 0);
    QVERIFY(std::memcmp(a.ilRl(), b.ilRl(), sizeof(float) * n) == 0);
    QVERIFY(std::memcmp(a.il(), b.il(), sizeof(float) * n) == 0);
    // Guards against two equal but empty results. The halved power alone gives about -3.01 / 2 =
    // -1.505 dB, and the reflection at 8000 lies in the earlier window (982 to 10776), which
    // pushes the value further down.
    QVERIFY(a.il()[12000] < -1.4f);
}

// A smaller second frame must shrink the vectors and the sample count. Its level is doubled, so
// values left from the first frame would be about 3 dB too low and miss the 0.1 dB tolerance.
void TestReturnLoss::vectorsFollowTheFrameSize()
{
    LossCalc c(backscatter(30000, 9));
    QVector<float> rlv, ilv;
    c.vectors(rlv, ilv);
    QCOMPARE(rlv.size(), 30000);
    QCOMPARE(ilv.size(), 30000);
    // A smaller frame in the same buffers.
    const QVector<float> p = backscatter(20000, 10, 2e-12f);
    // 40000 floats are 20000 complex points. The frame is set before the amplitude is copied in,
    // as in the constructor.
    c.setSPData(20000, QVector<float>(40000, 0.0f), QVector<float>(40000, 0.0f));
    std::copy(p.begin(), p.end(), c.m_linearAmplitude.get());
    c.vectors(rlv, ilv);
    QCOMPARE(rlv.size(), 20000);
    QCOMPARE(ilv.size(), 20000);
    QCOMPARE(c.m_results.rlSampleCount, uint64_t(20000));
    QVERIFY(std::fabs(rlv[10000] - 10 * std::log10(2448 * 2e-12)) < 0.1);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestReturnLoss)
#include "tst_returnloss.moc"
