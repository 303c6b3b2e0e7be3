// Linear amplitude, receiver gain correction, Gaussian smoothing and the dB
// amplitude vector of a trace.

#include "LogCapture.h"
#include "OfdrCalculation.h"
#include "TraceOptions.h"

#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Square root of 2 pi. The expected taps are a Gaussian density with sigma t / 8 for t taps, whose
// peak is 8 / (t * kSqrt2Pi).
const double kSqrt2Pi = 2.5066282746310002;

// Opens the processing state to the test.
class Calc : public OfdrCalculation {
public:
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_amplitudeFromUnwindowed;
    using OfdrCalculation::m_filteredAmplitude;
    using OfdrCalculation::m_gaussTapCount;
    using OfdrCalculation::m_gaussTaps;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_results;
    using OfdrCalculation::m_spSize;

    // Channels whose total power |S|^2 + |P|^2 is `power` point by point
    // (split between S and P), unwindowed, at 0.0002 ns.
    explicit Calc(QVector<float> const& power, bool windowed = false)
    {
        // S gets three quarters of the power and P one quarter. The factors 0.6 and -0.8 split S
        // into real and imaginary part without changing its size, as 0.36 + 0.64 = 1. Power 1
        // becomes S = (0.520, -0.693) and P = (0.5, 0).
        const int n = power.size();
        QVector<float> s(2 * n), p(2 * n);
        for (int k = 0; k < n; ++k) {
            const float a = std::sqrt(power[k] * 0.75f);
            const float b = std::sqrt(power[k] * 0.25f);
            s[2 * k] = a * 0.6f;
            s[2 * k + 1] = -a * 0.8f;
            p[2 * k] = b;
            p[2 * k + 1] = 0.0f;
        }
        m_acquisition.hammingWindowApplied = windowed;
        m_amplitudeFromUnwindowed = !windowed;
        setSPData(n, s, p);
        m_acquisition.xInc_ns = 0.0002;
    }
    // Points into a buffer that the object keeps owning. It holds linear values, not dB, also
    // after computeAmplitudeVector.
    float const* filtered() const { return m_filteredAmplitude.get(); }
    float* linear() { return m_linearAmplitude.get(); }
};

QVector<float> constant(int n, float a)
{
    return QVector<float>(n, a);
}

// The default width is 512 steps at the 0.0002 ns step that Calc sets.
TraceOptions options(bool filter, double width_ns = 0.1024)
{
    TraceOptions o;
    o.applyGaussianFilter = filter;
    o.gaussianFilterWidth_ns = width_ns;
    return o;
}

// The filter's gain for a constant level, summed in double so that rounding does not blur a value
// just below 1.
double sumOfTaps(int t)
{
    std::vector<float> k(static_cast<size_t>(t));
    OfdrCalculation::gaussianTaps(t, k.data());
    double s = 0;
    for (float x : k)
        s += x;
    return s;
}

} // namespace

class TestAmplitude : public QObject {
    Q_OBJECT

private slots:
    void tapCount_data();
    void tapCount();
    void eightTaps();
    void taps512();

    void gain_data();
    void gain();
    void scatterAndTransmissionScaling();

    void linearAmplitudeFromChannelsAsArrived();

    void constantLevelThroughFilter_data();
    void constantLevelThroughFilter();
    void filterOff();
    void filterBeyondTheLargestTapCount();
    void impulseGivesTheTaps();
    void noHistoryBetweenCalls();
    void filterCacheReuse();
    void copiedInstrumentTraceDropsDisplayStart();
    void zeroPowerIsMinusInfinity();
    void emptyRange();
    void sameBitsAsTheStepByStepPass_data();
    void sameBitsAsTheStepByStepPass();
};

// The width is divided by the step, doubled for transmission and rounded up to a power of two,
// with 8 as the least count. For example 0.0018 / 0.0002 is nine steps and gives 16.
void TestAmplitude::tapCount_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("xInc");
    QTest::addColumn<bool>("transmission");
    QTest::addColumn<int>("taps");

    // The default filter-width list (metres) times ten is the ns list.
    const double list[] = {0.1024, 0.0512, 0.0256, 0.0128, 0.0064, 0.0032, 0.0016};
    const int want[] = {512, 256, 128, 64, 32, 16, 8};
    for (int i = 0; i < 7; ++i)
        QTest::addRow("list %g ns at 0.0002", list[i]) << list[i] << 0.0002 << false << want[i];
    // The same 512 steps as the first list entry, doubled.
    QTest::newRow("0.1024 transmission") << 0.1024 << 0.0002 << true << 1024;
    QTest::newRow("0.1 rounds up to 512") << 0.1 << 0.0002 << false << 512;
    QTest::newRow("0.05 at 0.0008") << 0.05 << 0.0008 << false << 64;
    QTest::newRow("0.1024 at 0.0008") << 0.1024 << 0.0008 << false << 128;
    QTest::newRow("0.0016 at 0.0008: floor") << 0.0016 << 0.0008 << false << 8;
    // 256.00005 steps already need the next power of two, while the list's 0.0512 must stay at 256
    // despite rounding in the division.
    QTest::newRow("just above 256 steps") << 0.05120001 << 0.0002 << false << 512;
    QTest::newRow("nine steps") << 0.0018 << 0.0002 << false << 16;
    // Three steps double to six and are then raised to 8. Raising to 8 before doubling would give
    // 16.
    QTest::newRow("three steps transmission") << 0.0006 << 0.0002 << true << 8;
    QTest::newRow("zero width") << 0.0 << 0.0002 << false << 8;
    QTest::newRow("negative width") << -1.0 << 0.0002 << false << 8;
    QTest::newRow("NaN width") << std::nan("") << 0.0002 << false << 8;
    // Beyond the FIR kernel's largest tap count: 0, not filtered.
    QTest::newRow("largest") << 1048576.0 << 1.0 << false << (1 << 20);
    QTest::newRow("largest transmission") << 524288.0 << 1.0 << true << (1 << 20);
    // 1048577 steps would need 2^21 taps. In transmission the limit is reached at half the width,
    // as 524289 steps double to 1048578.
    QTest::newRow("one step beyond") << 1048577.0 << 1.0 << false << 0;
    QTest::newRow("one step beyond transmission") << 524289.0 << 1.0 << true << 0;
    // A zero step makes the quotient infinite, so the result is 0 for "not filtered", whereas a
    // zero width falls back to 8 taps.
    QTest::newRow("zero step") << 0.1 << 0.0 << false << 0;
    QTest::newRow("huge width") << 1e12 << 0.0002 << true << 0;
}

void TestAmplitude::tapCount()
{
    QFETCH(double, width);
    QFETCH(double, xInc);
    QFETCH(bool, transmission);
    QFETCH(int, taps);
    QCOMPARE(OfdrCalculation::gaussianTapCount(width, xInc, transmission), taps);
}

// With 8 taps sigma is 1 and the centre is index 4, so the taps reach four sigma to the left but
// only three to the right.
void TestAmplitude::eightTaps()
{
    float k[8];
    OfdrCalculation::gaussianTaps(8, k);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(k[i], float(1.0 / kSqrt2Pi * std::exp(-double((i - 4) * (i - 4)) / 2.0)));
    QCOMPARE(k[4], 0.3989422917366028f);
}

void TestAmplitude::taps512()
{
    std::vector<float> k(512);
    OfdrCalculation::gaussianTaps(512, k.data());
    // Not normalised: sigma 64, centre 256.
    QVERIFY(std::fabs(sumOfTaps(512) - 0.99993663) < 1e-8);
    // The peak is 1 / (64 * 2.5066), about 0.00623.
    QCOMPARE(k[256], float(8.0 / (512 * kSqrt2Pi)));
    // Stops at 255 because tap 0, at distance 256, has no partner: its mirror image would be index
    // 512, past the end.
    for (int d = 1; d < 256; ++d) {
        QCOMPARE(k[256 - d], k[256 + d]);
        QVERIFY(k[256 - d] < k[256 - d + 1]);
    }
    // One sigma from the centre the value has dropped by exp(-0.5).
    QCOMPARE(k[256 + 64], float(8.0 / (512 * kSqrt2Pi) * std::exp(-0.5)));
}

// The factor is 10^(d * 0.0007356 / 10), where d is calibration minus gain, summed over p1 and p2.
// For gen7 gains d comes from p1 alone and the slope is 0.0008392462.
void TestAmplitude::gain_data()
{
    QTest::addColumn<bool>("gen7");
    QTest::addColumn<bool>("transmission");
    QTest::addColumn<int>("calP1");
    QTest::addColumn<int>("calP2");
    QTest::addColumn<int>("gainP1");
    QTest::addColumn<int>("gainP2");
    QTest::addColumn<float>("factor");

    QTest::newRow("equal") << false << false << 500 << 600 << 500 << 600 << 1.0f;
    QTest::newRow("equal gen7") << true << false << 500 << 600 << 500 << 600 << 1.0f;
    QTest::newRow("equal transmission") << false << true << 7 << 9 << 7 << 9 << 1.0f;
    QTest::newRow("p1 +100") << false << false << 600 << 40 << 500 << 40 << std::pow(10.0f, 0.007356f);
    // 50 from p1 and 50 from p2 add up to the same 100 as in the row above, so the factor is the
    // same.
    QTest::newRow("p1 and p2 +50") << false << false << 550 << 90 << 500 << 40 << std::pow(10.0f, 0.007356f);
    // Unsigned gains below the calibration must not wrap around.
    QTest::newRow("p1 -100") << false << false << 0 << 40 << 100 << 40 << std::pow(10.0f, -0.007356f);
    // The largest difference a 16-bit gain allows: the exponent is about -4.82 and the factor
    // about 1.5e-5.
    QTest::newRow("p2 -65535") << false << false << 0 << 0 << 0 << 65535
                               << std::pow(10.0f, float(-65535) * 0.0007356f / 10.0f);
    // The exponent is 1000 * 0.0008392462 / 10 = 0.0839, a factor of about 1.213. The p2
    // difference of -999 would pull it well below that if it were counted.
    QTest::newRow("gen7 p1 +1000, p2 ignored")
        << true << false << 1500 << 0 << 500 << 999
        << float(std::pow(10.0, double(1000.0f * 0.0008392462f / 10.0f)));
    QTest::newRow("gen7 p1 -1000") << true << false << 0 << 0 << 1000 << 0
                                   << float(std::pow(10.0, double(-1000.0f * 0.0008392462f / 10.0f)));
    QTest::newRow("transmission uses its own calibration")
        << false << true << 600 << 40 << 500 << 40 << std::pow(10.0f, 0.007356f);
}

void TestAmplitude::gain()
{
    QFETCH(bool, gen7);
    QFETCH(bool, transmission);
    QFETCH(int, calP1);
    QFETCH(int, calP2);
    QFETCH(int, gainP1);
    QFETCH(int, gainP2);
    QFETCH(float, factor);

    Calc c(constant(4, 1.0f));
    GainSettings cal;
    cal.p1 = uint16_t(calP1);
    cal.p2 = uint16_t(calP2);
    // The other calibration is far off, so using the wrong one shows.
    GainSettings other;
    // Taking these by mistake would add tens of thousands of gain steps and a factor in the
    // thousands, far beyond the tolerance of the comparison.
    other.p1 = 30000;
    other.p2 = 30000;
    (transmission ? c.m_acquisition.gainUsedForTransmissionCorrection
                  : c.m_acquisition.gainUsedForScatterCorrection) = cal;
    (transmission ? c.m_acquisition.gainUsedForScatterCorrection
                  : c.m_acquisition.gainUsedForTransmissionCorrection) = other;
    c.m_acquisition.gain.p1 = uint16_t(gainP1);
    c.m_acquisition.gain.p2 = uint16_t(gainP2);
    c.m_acquisition.gain.interpretAsGen7Gains = gen7;
    // S gains and high gain take no part.
    c.m_acquisition.gain.s1 = 1234;
    c.m_acquisition.gain.s2 = 4321;
    c.m_acquisition.gain.highGain = true;
    QCOMPARE(c.calculateGainCorrection(transmission), factor);
    // Checks the two rows with a p1 difference of 600 - 500 against a number worked out apart from
    // the formula in the table.
    if (calP1 == 600)
        QVERIFY(std::fabs(factor - 1.01709f) < 1e-5f);
}

void TestAmplitude::scatterAndTransmissionScaling()
{
    const int n = 10;
    Calc c(constant(n, 1.0f));
    // The difference of 100 gives g = 10^0.007356, about 1.0171, in both acquisition types.
    c.m_acquisition.gain.p1 = 400; // 100 below the calibrations
    c.m_acquisition.gainUsedForScatterCorrection.p1 = 500;
    c.m_acquisition.gainUsedForTransmissionCorrection.p1 = 500;
    c.m_acquisition.internalScatterCorrectionFactor = 2.0f;
    c.m_acquisition.linearTransmissionCorrectionFactor = 3.0f;
    // Start 2 and count 5 cover indices 2 to 6; the ones placed around them must survive the
    // scaling.
    c.m_acquisition.procStartIndex = 2;
    c.m_acquisition.numPtsToProcess = 5;
    const float g = std::pow(10.0f, 0.007356f);

    // Reflection: g times the scatter factor, only over the processing range.
    std::vector<float> a(n, 1.0f);
    c.m_acquisition.acquisitionType = 0;
    c.correctLinearAmpForDCOffset(a.data());
    for (int i = 0; i < n; ++i)
        QCOMPARE(a[size_t(i)], (i >= 2 && i < 7) ? g * 2.0f : 1.0f);
    QCOMPARE(c.m_acquisition.transmissionCorrection, 1.0f);

    // Transmission with equal IL: the correction is exactly 1.
    std::fill(a.begin(), a.end(), 1.0f);
    c.m_acquisition.acquisitionType = 1;
    // Preset to a wrong value, so the 1 below can only come from the call having written the
    // field.
    c.m_acquisition.transmissionCorrection = 5.0f;
    c.correctLinearAmpForDCOffset(a.data());
    QCOMPARE(c.m_acquisition.transmissionCorrection, 1.0f);
    QCOMPARE(a[3], g * 3.0f);

    // Transmission with 3 dB between the two: 10^0.3.
    std::fill(a.begin(), a.end(), 1.0f);
    // The correction is 10^((refl - trans) / 10), here 10^((4 - 1) / 10), about 1.995. A point of
    // 1 in the range then becomes 1.0171 * 3 * 1.995, about 6.09.
    c.m_acquisition.transmissionCorrectionReflIL = 4.0f;
    c.m_acquisition.transmissionCorrectionTransIL = 1.0f;
    c.correctLinearAmpForDCOffset(a.data());
    QCOMPARE(c.m_acquisition.transmissionCorrection, std::pow(10.0f, 0.3f));
    QCOMPARE(a[3], g * 3.0f * std::pow(10.0f, 0.3f));
    QCOMPARE(a[1], 1.0f);

    c.correctLinearAmpForDCOffset(nullptr); // nothing to scale
}

void TestAmplitude::linearAmplitudeFromChannelsAsArrived()
{
    const QVector<float> power = {1e-12f, 4e-12f, 0.0f, 2.5e-9f, 1e-3f, 7.0f};
    // Both settings must give the plain |S|^2 + |P|^2 of the channels as they were handed over,
    // with no window taken out again.
    for (bool windowed : {false, true}) {
        Calc c(power, windowed);
        c.m_acquisition.hammingWindowApplied = windowed;
        c.m_acquisition.procStartIndex = 1;
        c.m_acquisition.numPtsToProcess = 4;
        // A power cannot be negative, so an entry that still holds -1 was not written. With start
        // 1 and count 4 that has to be so for indices 0 and 5.
        std::fill(c.linear(), c.linear() + power.size(), -1.0f);
        c.computeLinearAmplitude();
        QCOMPARE(c.linear()[0], -1.0f);
        QCOMPARE(c.linear()[5], -1.0f);
        // The tolerance is relative to the power, so the point with power 0 has to come out as
        // exactly 0.
        for (int k = 1; k < 5; ++k)
            QVERIFY2(std::fabs(c.linear()[k] - power[k]) <= 1e-6f * power[k],
                     qPrintable(QString("%1: %2").arg(k).arg(c.linear()[k])));
    }
}

void TestAmplitude::constantLevelThroughFilter_data()
{
    QTest::addColumn<int>("acquisitionType");
    QTest::addColumn<int>("taps");
    QTest::newRow("reflection, 512 taps") << 0 << 512;
    QTest::newRow("transmission, 1024 taps") << 1 << 1024;
}

void TestAmplitude::constantLevelThroughFilter()
{
    QFETCH(int, acquisitionType);
    QFETCH(int, taps);
    const int n = 5000;
    Calc c(constant(n, 1e-9f));
    // The same width gives 512 taps in reflection and 1024 in transmission, so the type passed in
    // the options has to reach the filter.
    TraceOptions o = options(true, 0.1024);
    o.acquisitionType = acquisitionType;
    QVector<float> amp;
    zeftest::LogCapture cap;
    c.computeAmplitudeVector(o, amp);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(c.m_gaussTapCount, taps);
    // The output lags by half the taps, and those points are cut off at the front: 5000 - 256 =
    // 4744 values remain for 512 taps.
    QCOMPARE(c.m_results.filterDelay, taps / 2);
    QCOMPARE(amp.size(), n - taps / 2);

    // The taps do not add up to exactly 1, so a constant level drops by a trace: 10 *
    // log10(0.99993663) is about -0.000275 dB.
    const double want = 10 * std::log10(1e-9) + 10 * std::log10(sumOfTaps(taps));
    if (taps == 512)
        QVERIFY(std::fabs(want - -90.000275) < 1e-6);
    // Beyond the warm-up of taps - 1 samples (taps/2 of them are cut off).
    for (int j = taps / 2 - 1; j < amp.size(); ++j)
        QVERIFY2(std::fabs(amp[j] - want) < 1e-4, qPrintable(QString("%1: %2").arg(j).arg(amp[j])));
    // Inside the warm-up only the taps up to the centre have seen data.
    std::vector<float> k(static_cast<size_t>(taps));
    OfdrCalculation::gaussianTaps(taps, k.data());
    double half = 0;
    // amp[0] is filter output taps / 2, which has met taps 0 to taps / 2, centre included. Their
    // sum is slightly over one half, so the level starts about 3 dB low and climbs.
    for (int i = 0; i <= taps / 2; ++i)
        half += k[size_t(i)];
    QVERIFY(std::fabs(amp[0] - (-90.0 + 10 * std::log10(half))) < 1e-4);
    QVERIFY(amp[0] < amp[taps / 4]);
}

void TestAmplitude::filterOff()
{
    const int n = 1000;
    Calc c(constant(n, 1e-9f));
    c.m_acquisition.gain.p1 = 400;
    c.m_acquisition.gainUsedForScatterCorrection.p1 = 500;
    QVector<float> amp;
    c.computeAmplitudeVector(options(false), amp);
    QCOMPARE(c.m_results.filterDelay, 0);
    QCOMPARE(amp.size(), n);
    // The values are powers, so 10 * log10 applies and the gain correction shows up as 0.07356 dB
    // above -90.
    const double want = -90.0 + 10 * std::log10(double(std::pow(10.0f, 0.007356f)));
    for (int j = 0; j < n; ++j)
        QVERIFY2(std::fabs(amp[j] - want) < 1e-5, qPrintable(QString("%1: %2").arg(j).arg(amp[j])));
}

void TestAmplitude::filterBeyondTheLargestTapCount()
{
    // 300 ns at 0.0002 ns needs 2^21 taps: copied unfiltered, with a warning,
    // and the cached filter of the previous width stays usable.
    const int n = 600;
    // A ramp, so that a copy shifted by even one point would fail the byte comparison below.
    QVector<float> power(n);
    for (int k = 0; k < n; ++k)
        power[k] = float(k + 1);
    Calc c(power);
    c.computeLinearAmplitude();
    c.applyGaussianFilter(c.linear(), c.m_filteredAmplitude.get(), true, 0.1024);
    QCOMPARE(c.m_gaussTapCount, 512);
    // Capturing starts after the valid call, so the one expected message belongs to the width that
    // is refused.
    zeftest::LogCapture cap;
    c.applyGaussianFilter(c.linear(), c.m_filteredAmplitude.get(), true, 300.0);
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "void OfdrCalculation::applyGaussianFilter(float*, "
                                        "float*, bool, double) : ERROR filter width out of "
                                        "range; not filtered: width_ns= 300 xInc_ns= 0.0002"}});
    QCOMPARE(c.m_results.filterDelay, 0);
    QCOMPARE(std::memcmp(c.filtered(), c.linear(), sizeof(float) * n), 0);
    // The refused width must not touch the cached count, or a later call could pair it with taps
    // of another length.
    QCOMPARE(c.m_gaussTapCount, 512);
}

void TestAmplitude::impulseGivesTheTaps()
{
    const int n = 800;
    QVector<float> power(n, 0.0f);
    power[100] = 1.0f;
    Calc c(power);
    // 0.05 / 0.0008 is 62.5 steps, which rounds up to 64.
    c.m_acquisition.xInc_ns = 0.0008; // 0.05 ns -> 64 taps
    c.computeLinearAmplitude();
    c.applyGaussianFilter(c.linear(), c.m_filteredAmplitude.get(), true, 0.05);
    QCOMPARE(c.m_results.filterDelay, 32);
    std::vector<float> k(64);
    OfdrCalculation::gaussianTaps(64, k.data());
    for (int i = 0; i < n; ++i) {
        // The filter looks only backwards: nothing appears before sample 100, tap 0 comes out at
        // 100 and the peak, tap 32, at 132. That lag is the filterDelay checked above.
        const float want = (i >= 100 && i < 164) ? k[size_t(i - 100)] : 0.0f;
        // The absolute term covers the points where nothing is expected, since a purely relative
        // tolerance would be zero there.
        QVERIFY2(std::fabs(c.filtered()[i] - want) <= 1e-6f * want + 1e-30f,
                 qPrintable(QString("%1: %2 vs %3").arg(i).arg(c.filtered()[i]).arg(want)));
    }
}

void TestAmplitude::noHistoryBetweenCalls()
{
    // The first samples of a frame never see the end of the previous one.
    const int n = 2000;
    Calc fresh(constant(n, 1e-9f));
    QVector<float> want;
    fresh.computeAmplitudeVector(options(true, 0.1024), want);

    // This first frame lies 60 dB above the second, so even a small remainder carried over would
    // lift the early samples visibly.
    Calc c(constant(n, 1e-3f));
    QVector<float> amp;
    c.computeAmplitudeVector(options(true, 0.1024), amp);
    QVector<float> s(2 * n, 0.0f), p(2 * n, 0.0f);
    for (int k = 0; k < n; ++k)
        s[2 * k] = std::sqrt(1e-9f);
    c.setSPData(n, s, p);
    c.computeAmplitudeVector(options(true, 0.1024), amp);
    QCOMPARE(amp.size(), want.size());
    for (int j = 0; j < amp.size(); ++j)
        QVERIFY(std::fabs(amp[j] - want[j]) < 1e-4f);
}

void TestAmplitude::filterCacheReuse()
{
    Calc c(constant(600, 1e-9f));
    QVector<float> amp;
    c.computeAmplitudeVector(options(true, 0.1024), amp);
    float const* taps = c.m_gaussTaps.get();
    // 0.1 / 0.0002 is 500 steps and rounds up to 512 as before. The unchanged pointer shows that
    // the taps were kept and not allocated anew.
    c.computeAmplitudeVector(options(true, 0.1), amp); // also 512 taps
    QCOMPARE(c.m_gaussTaps.get(), taps);
    c.computeAmplitudeVector(options(true, 0.0512), amp);
    QCOMPARE(c.m_gaussTapCount, 256);
    QCOMPARE(c.m_results.filterDelay, 128);
    QCOMPARE(amp.size(), 600 - 128);
}

void TestAmplitude::copiedInstrumentTraceDropsDisplayStart()
{
    const int n = 1000;
    QVector<float> power(n);
    // The power rises point by point, so the first output value tells which index the vector
    // starts at.
    for (int k = 0; k < n; ++k)
        power[k] = float(k + 1) * 1e-12f;
    Calc c(power);
    c.m_acquisition.displayStartIndex = 150;
    TraceOptions o = options(false);
    QVector<float> amp;
    for (int flags = 0; flags < 4; ++flags) {
        // Bit 0 stands for isCopied and bit 1 for isFromInstrument, so the loop runs through all
        // four combinations and 3 means both are set.
        o.isCopied = flags & 1;
        o.isFromInstrument = flags & 2;
        c.computeAmplitudeVector(o, amp);
        const int offset = flags == 3 ? 150 : 0;
        QCOMPARE(amp.size(), n - offset);
        QVERIFY(std::fabs(amp[0] - 10 * std::log10(double(power[offset]))) < 1e-4);
    }
    // With the filter on both offsets add up.
    o = options(true, 0.0016); // 8 taps, delay 4
    // The display start of 150 and the filter delay of 4 together drop 154 points.
    o.isCopied = o.isFromInstrument = true;
    c.computeAmplitudeVector(o, amp);
    QCOMPARE(amp.size(), n - 154);
    // The filtered buffer is still linear at this point, so the expected dB value is made from it
    // here.
    float db = 0.0f;
    ippsLog10_32f(c.filtered() + 154, &db, 1);
    QCOMPARE(amp[0], 10.0f * db);
    // An offset beyond the range leaves the vector empty.
    c.m_acquisition.displayStartIndex = n;
    c.computeAmplitudeVector(o, amp);
    QVERIFY(amp.isEmpty());
}

void TestAmplitude::zeroPowerIsMinusInfinity()
{
    QVector<float> power(50, 1e-12f);
    power[10] = 0.0f;
    Calc c(power);
    QVector<float> amp;
    zeftest::LogCapture cap;
    c.computeAmplitudeVector(options(false), amp);
    ZEF_EXPECT_NO_LOG(cap);
    // log10 of 0 is minus infinity. It has to pass into the vector as it is, without a log
    // message, and leave its neighbours alone.
    QCOMPARE(amp[10], -std::numeric_limits<float>::infinity());
    QVERIFY(std::fabs(amp[11] - -120.0f) < 1e-4f);
}

void TestAmplitude::emptyRange()
{
    const int n = 100;
    Calc c(constant(n, 1e-9f));
    std::fill(c.linear(), c.linear() + n, 3.0f);
    c.m_acquisition.numPtsToProcess = 0;
    // Filled beforehand, so an empty result shows that old contents are dropped and not left
    // standing.
    QVector<float> amp(5, 1.0f);
    c.computeAmplitudeVector(options(true), amp);
    QVERIFY(amp.isEmpty());
    QCOMPARE(c.m_results.filterDelay, 0);
    for (int k = 0; k < n; ++k) {
        // With no points to process the linear amplitude is not computed again. The filter step
        // then copies it whole, although a filter was asked for, and reports no delay.
        QCOMPARE(c.linear()[k], 3.0f);
        QCOMPARE(c.filtered()[k], 3.0f); // copied through the filter step
    }
    // A negative count is nothing to process as well.
    c.m_acquisition.numPtsToProcess = -5;
    c.computeAmplitudeVector(options(true), amp);
    QVERIFY(amp.isEmpty());
}

// The lengths run from less than one set of taps to a million points, so both tiny inputs and work
// large enough to be shared out are compared.
void TestAmplitude::sameBitsAsTheStepByStepPass_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("acquisitionType");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<int>("procStart");
    QTest::newRow("1 point") << 1 << 0 << true << 0;
    QTest::newRow("2 points, transmission") << 2 << 1 << true << 0;
    QTest::newRow("499 points, no filter") << 499 << 0 << false << 0;
    QTest::newRow("499 points, processing start 300") << 499 << 0 << true << 300;
    QTest::newRow("60000 points, transmission") << 60000 << 1 << true << 0;
    QTest::newRow("1M points") << (1 << 20) << 0 << true << 0;
}

void TestAmplitude::sameBitsAsTheStepByStepPass()
{
    // The fused sweeps and the filter on the pool give the bits of the pass
    // made step by step with one sequential filter call, on data with NaN,
    // zeros and spikes.
    QFETCH(int, n);
    QFETCH(int, acquisitionType);
    QFETCH(bool, filter);
    QFETCH(int, procStart);
    // Seeded with the length, so a row gets the same data on every run.
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> u(1e-9f, 1e-6f);
    QVector<float> power(n);
    for (float& v : power) {
        // Of 5003 remainders one gives NaN, nine give zero and three give a spike of 1e30; the
        // rest are ordinary levels. A short row may contain none of the special values.
        const uint32_t r = rng() % 5003;
        v = r == 0 ? std::numeric_limits<float>::quiet_NaN() : r < 10 ? 0.0f : r < 13 ? 1e30f : u(rng);
    }
    // Both objects get the same settings, and no correction is left neutral: the insertion loss
    // term alone is 10^((1.3 - 0.4) / 10), about 1.23. A step that was left out or done twice
    // would change the bits.
    auto prepare = [&](Calc& c) {
        c.m_acquisition.gain.p1 = 400;
        c.m_acquisition.gainUsedForScatterCorrection.p1 = 480;
        c.m_acquisition.gainUsedForTransmissionCorrection.p1 = 520;
        c.m_acquisition.internalScatterCorrectionFactor = 1.37f;
        c.m_acquisition.linearTransmissionCorrectionFactor = 0.71f;
        c.m_acquisition.transmissionCorrectionReflIL = 1.3f;
        c.m_acquisition.transmissionCorrectionTransIL = 0.4f;
        c.m_acquisition.procStartIndex = procStart;
        c.m_acquisition.numPtsToProcess = n - procStart;
    };
    TraceOptions o = options(filter, 0.1024);
    o.acquisitionType = acquisitionType;

    // Step by step, one sequential filter call: the pool of one thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    Calc ref(power);
    prepare(ref);
    // The single steps read the type from the acquisition state. The object under test is not
    // given it there, so computeAmplitudeVector has to take it from the options.
    ref.m_acquisition.acquisitionType = acquisitionType;
    pool->setMaxThreadCount(1);
    ref.computeLinearAmplitude();
    ref.correctLinearAmpForDCOffset(ref.linear());
    ref.applyGaussianFilter(ref.linear(), ref.m_filteredAmplitude.get(), filter, o.gaussianFilterWidth_ns);
    // At least four threads, so the call under test can be split up even on a machine with fewer
    // cores.
    pool->setMaxThreadCount(std::max(threads, 4));
    const int len = n - procStart;
    float* db = ref.m_filteredAmplitude.get() + procStart;
    // Overwrites the filtered buffer in place, so from here on its processing range holds dB.
    ippsLog10_32f(db, db, len);
    ippsMulC_32f_I(10.0f, db, len);
    // A delay that is not below len leaves want empty, for example 256 against the 199 points left
    // after a start of 300. Such a row still compares the linear amplitude.
    const int offset = ref.m_results.filterDelay;
    QVector<float> want;
    if (offset < len)
        want = QVector<float>(ref.filtered() + offset, ref.filtered() + len);

    Calc c(power);
    prepare(c);
    QVector<float> amp;
    c.computeAmplitudeVector(o, amp);
    // Restored before the checks, because a failed QCOMPARE returns at once and would leave the
    // global pool changed for the tests that follow.
    pool->setMaxThreadCount(threads);
    QCOMPARE(amp.size(), want.size());
    // Bytes are compared because NaN is not equal to itself and QCOMPARE allows floats a
    // tolerance. The sizes are checked first, so memcmp stays within both vectors.
    QCOMPARE(std::memcmp(amp.constData(), want.constData(), sizeof(float) * size_t(amp.size())), 0);
    QCOMPARE(std::memcmp(c.linear() + procStart, ref.linear() + procStart, sizeof(float) * size_t(len)), 0);
    QCOMPARE(c.m_acquisition.transmissionCorrection, ref.m_acquisition.transmissionCorrection);
}

QTEST_GUILESS_MAIN(TestAmplitude)
#include "tst_amplitude.moc"
