// Spectral data and group delay around a delay position: the window length
// and start rules, the wavelength axis, the power with its corrections, the
// group delay of known phase laws, and the reuse of cached transforms.

#include "LogCapture.h"
#include "OfdrCalculation.h"
#include "StringCodes.h"
#include "TraceOptions.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using cplx = std::complex<double>;
constexpr double C_XInc = 0.0002; // ns per sample at 5000 GHz
constexpr double C_TwoPi = 6.283185307179586476925286766559;

class Calc : public OfdrCalculation {
public:
    using OfdrCalculation::ensureUnwindowed;
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_pUnwindowed;
    using OfdrCalculation::m_spectralFftSize;
    using OfdrCalculation::m_spectralS;
    using OfdrCalculation::m_sUnwindowed;

    Calc()
    {
        m_acquisition.scanRange_GHz = 5000.0f;
        m_acquisition.centerFrequency_GHz = 193828.0f;
        calculateXinc_ns();
    }

    // One frame with the S and P channels given as complex points; the whole
    // frame displayed, the front panel at sample 0.
    void frame(QVector<cplx> const& s, QVector<cplx> const& p)
    {
        const int n = s.size();
        QVector<float> si(2 * n), pi(2 * n);
        for (int i = 0; i < n; ++i) {
            si[2 * i] = float(s[i].real());
            si[2 * i + 1] = float(s[i].imag());
            pi[2 * i] = float(p[i].real());
            pi[2 * i + 1] = float(p[i].imag());
        }
        setSPData(n, si, pi);
        m_acquisition.displayStartIndex = 0;
        m_acquisition.displayEndIndex = n;
    }
};

// A width of L samples and a position whose unclamped window starts at s0.
double widthOf(int samples)
{
    return (samples + 0.5) * C_XInc;
}
double positionOf(int s0, int frontPanel, double width)
{
    const double frac = s0 - frontPanel >= 0 ? 0.25 : -0.25;
    return (s0 - frontPanel + frac) * C_XInc + width * 0.5;
}

double linearSum(QVector<float> const& dB)
{
    double sum = 0.0;
    for (float v : dB)
        sum += std::pow(10.0, v / 10.0);
    return sum;
}

QVector<cplx> zeros(int n)
{
    return QVector<cplx>(n, cplx(0.0, 0.0));
}

// Deterministic noise-like samples.
QVector<cplx> noise(int n, uint32_t seed)
{
    QVector<cplx> v(n);
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return double(x >> 8) / double(1u << 24) - 0.5;
    };
    for (cplx& c : v)
        c = cplx(next(), next());
    return v;
}

} // namespace

class TstSpectral : public QObject {
    Q_OBJECT

private slots:
    void windowRules_data();
    void windowRules();
    void stopsLeaveOutputsAlone_data();
    void stopsLeaveOutputsAlone();
    void oddInputsStayInside();
    void clampWarningText();
    void wavelengthAxis();
    void defaultCursorWidth();
    void spikeGivesFlatSpectrumAndConstantDelay_data();
    void spikeGivesFlatSpectrumAndConstantDelay();
    void powerCorrections_data();
    void powerCorrections();
    void quadraticPhaseGivesLinearDelay_data();
    void quadraticPhaseGivesLinearDelay();
    void peakSearchUsesTheWindowedPair();
    void groupDelayNeverReusesStaleTransforms();
    void spectralDataNeverReusesStaleTransforms();
    void traceQueries();
};

void TstSpectral::windowRules_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("frontPanel");
    QTest::addColumn<int>("displayStart");
    QTest::addColumn<int>("displayEnd");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("s0");
    QTest::addColumn<int>("expectedL");
    QTest::addColumn<int>("expectedStart");

    QTest::newRow("inside") << 1000 << 100 << 50 << 900 << 64 << 300 << 64 << 300;
    QTest::newRow("odd start") << 1000 << 100 << 50 << 900 << 64 << 301 << 64 << 301;
    QTest::newRow("before display start: front panel") << 1000 << 100 << 50 << 900 << 64 << 20 << 64 << 100;
    QTest::newRow("front panel before display start") << 1000 << 10 << 50 << 900 << 64 << 20 << 64 << 10;
    QTest::newRow("past display end: ends there") << 1000 << 100 << 50 << 900 << 64 << 870 << 64 << 836;
    QTest::newRow("negative front panel") << 1000 << -30 << 50 << 900 << 64 << 20 << 64 << 0;
    QTest::newRow("display end below L") << 1000 << 0 << 0 << 40 << 64 << 10 << 64 << 0;
    QTest::newRow("display end past the data") << 1000 << 100 << 50 << 1200 << 64 << 980 << 64 << 936;
    QTest::newRow("L cut to the points after display start")
        << 1000 << 0 << 200 << 1000 << 900 << 300 << 800 << 200;
    QTest::newRow("L one below the data") << 1000 << 0 << 0 << 1000 << 999 << 500 << 999 << 1;
    QTest::newRow("L equal to the data") << 1000 << 0 << 0 << 1000 << 1000 << 0 << 1000 << 0;
    QTest::newRow("negative display start, long window")
        << 1000 << 0 << -200 << 1000 << 1100 << -150 << 1000 << 0;
    QTest::newRow("negative display start, short window")
        << 1000 << 0 << -200 << 1000 << 64 << -100 << 64 << 0;
    QTest::newRow("two points after display start") << 1000 << 100 << 998 << 1000 << 64 << 500 << 2 << 100;
    QTest::newRow("width of one sample") << 1000 << 0 << 0 << 1000 << 1 << 301 << 2 << 301;
    QTest::newRow("width of no sample") << 1000 << 0 << 0 << 1000 << 0 << 301 << 2 << 301;
    QTest::newRow("negative width") << 1000 << 0 << 0 << 1000 << -3 << 301 << 2 << 301;
}

// The window is observed through the power: with |x[m]|^2 = m + 1 the total
// power over the L bins is L times the sum of m + 1 over the window.
void TstSpectral::windowRules()
{
    QFETCH(int, n);
    QFETCH(int, frontPanel);
    QFETCH(int, displayStart);
    QFETCH(int, displayEnd);
    QFETCH(int, requested);
    QFETCH(int, s0);
    QFETCH(int, expectedL);
    QFETCH(int, expectedStart);

    QVector<cplx> s(n);
    for (int m = 0; m < n; ++m)
        s[m] = cplx(std::sqrt(m + 1.0), 0.0);
    Calc c;
    c.frame(s, zeros(n));
    c.m_acquisition.frontPanelIndex = frontPanel;
    c.m_acquisition.displayStartIndex = displayStart;
    c.m_acquisition.displayEndIndex = displayEnd;

    const double width = widthOf(requested);
    const double pos = positionOf(s0, frontPanel, width);
    QVector<float> power, wavelength;
    zeftest::LogCapture cap;
    c.getSpectralData(pos, width, power, wavelength);
    QCOMPARE(cap.take().size(), expectedL == requested ? 0 : 1);
    QCOMPARE(power.size(), expectedL);
    QCOMPARE(wavelength.size(), expectedL);
    const double L = expectedL;
    const double start = linearSum(power) / (L * L) - (L + 1.0) / 2.0;
    QVERIFY2(std::abs(start - expectedStart) < 0.05, qPrintable(QString::number(start)));

    // The group delay cuts the same window; below two samples it stops.
    QVector<float> gd{42.0f};
    c.computeGroupDelay(pos, width, gd);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(gd.size(), requested <= 1 ? 1 : expectedL);
}

void TstSpectral::stopsLeaveOutputsAlone_data()
{
    QTest::addColumn<int>("displayStart");
    QTest::addColumn<double>("xInc");
    QTest::newRow("display start at the data end") << 1000 << C_XInc;
    QTest::newRow("display start past the data end") << 1500 << C_XInc;
    QTest::newRow("one point after display start") << 999 << C_XInc;
    QTest::newRow("zero step") << 0 << 0.0;
    QTest::newRow("negative step") << 0 << -C_XInc;
    QTest::newRow("NaN step") << 0 << std::nan("");
}

void TstSpectral::stopsLeaveOutputsAlone()
{
    QFETCH(int, displayStart);
    QFETCH(double, xInc);
    Calc c;
    c.frame(noise(1000, 1), noise(1000, 2));
    c.m_acquisition.displayStartIndex = displayStart;
    c.m_acquisition.xInc_ns = xInc;
    const QVector<float> sentinel{1.0f, 2.0f};
    QVector<float> power = sentinel, wavelength = sentinel, gd = sentinel;
    zeftest::LogCapture cap;
    c.getSpectralData(0.01, 0.01, power, wavelength);
    c.computeGroupDelay(0.01, 0.01, gd);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(power, sentinel);
    QCOMPARE(wavelength, sentinel);
    QCOMPARE(gd, sentinel);
}

// Non-finite and huge positions and widths: defined conversions, a window
// inside the data (the sanitizers watch the reads).
void TstSpectral::oddInputsStayInside()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const QVector<QPair<double, double>> cases{{nan, 0.01},  {1e300, 0.01}, {-1e300, 0.01}, {0.01, inf},
                                               {0.01, nan},  {inf, inf},    {0.01, -inf},   {0.01, 1e300},
                                               {-inf, 0.01}, {0.1, 0.0}};
    Calc c;
    c.frame(noise(500, 3), noise(500, 4));
    c.m_acquisition.frontPanelIndex = 123;
    c.m_acquisition.displayStartIndex = 7;
    c.m_acquisition.displayEndIndex = 480;
    for (auto const& pw : cases) {
        QVector<float> power, wavelength, gd;
        zeftest::LogCapture cap;
        c.getSpectralData(pw.first, pw.second, power, wavelength);
        cap.clear();
        QVERIFY(power.size() >= 2 && power.size() <= 493);
        QCOMPARE(wavelength.size(), power.size());
        c.computeGroupDelay(pw.first, pw.second, gd);
        QVERIFY(gd.isEmpty() || gd.size() == power.size());
    }
}

void TstSpectral::clampWarningText()
{
    Calc c;
    c.frame(noise(1000, 5), noise(1000, 6));
    QVector<float> power, wavelength;
    zeftest::LogCapture cap;
    c.getSpectralData(0.06, 0.0001, power, wavelength);
    ZEF_EXPECT_LOG(
        cap, {{QtWarningMsg,
               "void OfdrCalculation::getSpectralData(double, double, QVector<float>&, QVector<float>&) "
               "spectral FFT window out of range — clamped (likely a bad cursor-width/unit conversion "
               "upstream): cursorWidth_ns= 0.0001 xInc_ns= 0.0002 requestedFftSize= 0 "
               "clampedFftSize= 2 startIndex= 299 spSize= 1000"}});
    QCOMPARE(power.size(), 2);
}

void TstSpectral::wavelengthAxis()
{
    Calc c;
    c.frame(noise(1000, 7), noise(1000, 8));
    QVector<float> power{-1.0f}, wavelength{-2.0f};
    c.getSpectralData(0.05, widthOf(4), power, wavelength);
    // Appended after what the vectors held.
    QCOMPARE(wavelength.size(), 5);
    QCOMPARE(power.size(), 5);
    QCOMPARE(wavelength[0], -2.0f);
    QCOMPARE(power[0], -1.0f);
    const double f[4] = {193828.0 - 2500.0, 193828.0 - 1250.0, 193828.0, 193828.0 + 1250.0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(wavelength[i + 1], float(299792458.0 / f[i]));
    QVERIFY(std::abs(wavelength[1] - 1566.90f) < 0.01f);
    QVERIFY(std::abs(wavelength[4] - 1536.78f) < 0.01f);
}

void TstSpectral::defaultCursorWidth()
{
    // 0.5 m on a reflection trace at group index 1.4682.
    Calc c;
    c.frame(noise(32768, 9), noise(32768, 10));
    TraceOptions options;
    QVector<float> power, wavelength, gd;
    zeftest::LogCapture cap;
    QCOMPARE(c.spectralDataAtCursor(options, 3.0, 0.5, StringCodes::Unit_m, power, wavelength), 0);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(power.size(), 24486);
    QCOMPARE(c.m_spectralFftSize, 24486);
}

void TstSpectral::spikeGivesFlatSpectrumAndConstantDelay_data()
{
    QTest::addColumn<int>("acquisitionType");
    QTest::addColumn<int>("L");
    QTest::newRow("reflection, even L") << 0 << 256;
    QTest::newRow("transmission, odd L") << 1 << 243;
}

void TstSpectral::spikeGivesFlatSpectrumAndConstantDelay()
{
    QFETCH(int, acquisitionType);
    QFETCH(int, L);
    const int n = 4096, at = 1000;
    QVector<cplx> s = zeros(n), p = zeros(n);
    s[at] = cplx(1.0, 2.0);
    p[at] = cplx(0.5, -1.0);
    Calc c;
    c.frame(s, p);
    c.m_acquisition.acquisitionType = acquisitionType;
    const double pos = (at + 17) * C_XInc; // the spike off the window centre
    QVector<float> power, wavelength, gd;
    c.getSpectralData(pos, widthOf(L), power, wavelength);
    c.computeGroupDelay(pos, widthOf(L), gd);
    QCOMPARE(power.size(), L);
    QCOMPARE(gd.size(), L);
    const float expected = float(10.0 * std::log10(6.25));
    for (int j = 0; j < L; ++j) {
        QVERIFY2(std::abs(power[j] - expected) < 1e-4f, qPrintable(QString("%1: %2").arg(j).arg(power[j])));
        QVERIFY2(std::abs(gd[j] - pos) < 1e-6, qPrintable(QString("%1: %2").arg(j).arg(gd[j])));
    }
}

void TstSpectral::powerCorrections_data()
{
    QTest::addColumn<int>("acquisitionType");
    QTest::addColumn<bool>("gen7");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("transmissionCorrection");

    const double nonGen7 = double(std::pow(10.0f, 100 * 0.0007356f / 10.0f));
    const double gen7 = std::pow(10.0, double(100.0f * 0.0008392462f / 10.0f));
    QTest::newRow("reflection") << 0 << false << nonGen7 * 2.0 << 1.0;
    QTest::newRow("reflection, Gen7 gains") << 0 << true << gen7 * 2.0 << 1.0;
    QTest::newRow("transmission") << 1 << false << nonGen7 * 3.0 << double(std::pow(10.0f, 0.1f));
}

void TstSpectral::powerCorrections()
{
    QFETCH(int, acquisitionType);
    QFETCH(bool, gen7);
    QFETCH(double, factor);
    QFETCH(double, transmissionCorrection);

    const int n = 2048, at = 700;
    QVector<cplx> s = zeros(n), p = zeros(n);
    s[at] = cplx(1.0, 2.0);
    p[at] = cplx(0.5, -1.0);
    Calc c;
    c.frame(s, p);
    c.m_acquisition.acquisitionType = acquisitionType;
    c.m_acquisition.gain.interpretAsGen7Gains = gen7;
    c.m_acquisition.gainUsedForScatterCorrection.p1 = 100;
    c.m_acquisition.gainUsedForTransmissionCorrection.p1 = 100;
    c.m_acquisition.internalScatterCorrectionFactor = 2.0f;
    c.m_acquisition.linearTransmissionCorrectionFactor = 3.0f;
    c.m_acquisition.transmissionCorrectionReflIL = 2.0f;
    c.m_acquisition.transmissionCorrectionTransIL = 1.0f;

    QVector<float> power, wavelength;
    c.getSpectralData(at * C_XInc, widthOf(64), power, wavelength);
    QCOMPARE(power.size(), 64);
    const double expected = 10.0 * std::log10(6.25 * factor * transmissionCorrection);
    for (float v : power)
        QVERIFY2(std::abs(v - expected) < 1e-4, qPrintable(QString("%1 vs %2").arg(v).arg(expected)));
    QCOMPARE(double(c.m_acquisition.transmissionCorrection),
             acquisitionType == 1 ? transmissionCorrection : 1.0);

    // A window without signal has no power: -inf, not a floor.
    power.clear();
    wavelength.clear();
    c.getSpectralData(1500 * C_XInc, widthOf(64), power, wavelength);
    for (float v : power)
        QVERIFY(std::isinf(v) && v < 0);
}

void TstSpectral::quadraticPhaseGivesLinearDelay_data()
{
    QTest::addColumn<int>("acquisitionType");
    QTest::addColumn<double>("nsPerRadian");
    // 1e9 / (5000 GHz * 1e9 * 2 pi / L) ns per radian, doubled on reflection.
    QTest::newRow("reflection") << 0 << 2.0 * 1024 / (5000.0 * C_TwoPi);
    QTest::newRow("transmission") << 1 << 1024 / (5000.0 * C_TwoPi);
}

// A spectrum exp(i a (j - c)^2) over the window: the phase step between bins
// j and j + 1 is a (2 (j - c) + 1), so the group delay rises by 2 a times the
// scale per bin, whatever constant the peak-aware shift adds.
void TstSpectral::quadraticPhaseGivesLinearDelay()
{
    QFETCH(int, acquisitionType);
    QFETCH(double, nsPerRadian);
    const int L = 1024, n = 4096, s0 = 1500;
    const double a = 0.7 * C_TwoPi / 4 / L;
    QVector<cplx> spectrum(L);
    for (int j = 0; j < L; ++j)
        spectrum[j] = std::polar(1.0, a * (j - 300.0) * (j - 300.0));
    // The window samples whose unscaled backward transform is that spectrum.
    QVector<cplx> s = zeros(n);
    for (int m = 0; m < L; ++m) {
        cplx sum(0.0, 0.0);
        for (int j = 0; j < L; ++j)
            sum += spectrum[j] * std::polar(1.0, -C_TwoPi * double((int64_t(j) * m) % L) / L);
        s[s0 + m] = sum / double(L);
    }
    Calc c;
    c.frame(s, zeros(n));
    c.m_acquisition.acquisitionType = acquisitionType;
    const double width = widthOf(L);
    const double pos = positionOf(s0, 0, width);
    QVector<float> power, wavelength, gd;
    c.getSpectralData(pos, width, power, wavelength);
    c.computeGroupDelay(pos, width, gd);
    QCOMPARE(gd.size(), L);

    const double slope = 2.0 * a * nsPerRadian;
    double worst = 0.0;
    for (int i = 1; i + 1 < L; ++i)
        worst = std::max(worst, std::abs((double(gd[i + 1]) - gd[i]) - slope));
    QVERIFY2(worst < 1e-3 * slope, qPrintable(QString("slope %1, worst deviation %2").arg(slope).arg(worst)));
    QCOMPARE(gd[0], gd[1]);
    // Anchored: the delay at the power peak is the cursor position.
    double nearest = 1e9;
    for (float v : gd)
        nearest = std::min(nearest, std::abs(v - pos));
    QVERIFY(nearest < 1e-6);
}

// The shift finds the strongest sample in the channels as they arrived. With
// the unwindowed pair holding a spike at q1 and the windowed pair one at q2,
// the shifted transform turns by 2 pi (q1 - q2) / L per bin; a frame that
// arrived unwindowed is its own windowed pair and comes out with flat phase.
void TstSpectral::peakSearchUsesTheWindowedPair()
{
    const int n = 2048, q1 = 1000, q2 = 1010, L = 128;
    QVector<cplx> windowed = zeros(n);
    windowed[q2] = cplx(3.0, 0.0);
    windowed[q1] = cplx(1.0, 0.0);
    const double width = widthOf(L);
    const double pos = positionOf(950, 0, width);

    Calc c;
    c.m_acquisition.hammingWindowApplied = true;
    c.frame(windowed, zeros(n));
    c.ensureUnwindowed();
    for (int i = 0; i < n; ++i)
        c.m_sUnwindowed.get()[i] = c.m_pUnwindowed.get()[i] = Ipp32fc{0.0f, 0.0f};
    c.m_sUnwindowed.get()[q1] = Ipp32fc{2.0f, 0.0f};
    QVector<float> power, wavelength;
    c.getSpectralData(pos, width, power, wavelength);
    QCOMPARE(power.size(), L);
    Ipp32fc const* t = c.m_spectralS.get();
    for (int j = 0; j + 1 < L; ++j) {
        const cplx step = cplx(t[j + 1].re, t[j + 1].im) / cplx(t[j].re, t[j].im);
        QVERIFY(std::abs(std::arg(step) - C_TwoPi * (q1 - q2) / L) < 1e-5);
    }

    Calc u;
    QVector<cplx> spike = zeros(n);
    spike[q1] = cplx(2.0, 0.0);
    u.frame(spike, zeros(n));
    u.getSpectralData(pos, width, power, wavelength);
    for (int j = 0; j < L; ++j)
        QVERIFY(std::abs(u.m_spectralS.get()[j].im) < 1e-5f &&
                std::abs(u.m_spectralS.get()[j].re - 2.0f) < 1e-5f);
}

// The group delay reuses the transforms of the last spectral computation
// only for that very window of that very frame; its result always equals
// that of a fresh object holding the same frame.
void TstSpectral::groupDelayNeverReusesStaleTransforms()
{
    const int n = 3000;
    const QVector<cplx> s1 = noise(n, 11), p1 = noise(n, 12), s2 = noise(n, 13), p2 = noise(n, 14);
    const double width = widthOf(256);
    const double posA = 0.1, posB = 0.3;
    auto fresh = [&](QVector<cplx> const& s, QVector<cplx> const& p, double pos, int useN) {
        Calc c;
        c.frame(s.mid(0, useN), p.mid(0, useN));
        QVector<float> gd;
        c.computeGroupDelay(pos, width, gd);
        return gd;
    };
    const QVector<float> fresh1A = fresh(s1, p1, posA, n);
    QCOMPARE(fresh1A.size(), 256);

    Calc c;
    c.frame(s1, p1);
    QVector<float> power, wavelength, gd;
    c.getSpectralData(posA, width, power, wavelength);
    c.computeGroupDelay(posA, width, gd);
    QCOMPARE(gd, fresh1A);

    // Another window of the same length.
    c.computeGroupDelay(posB, width, gd);
    QCOMPARE(gd, fresh(s1, p1, posB, n));

    // A new frame with the same length and window.
    power.clear();
    wavelength.clear();
    c.getSpectralData(posA, width, power, wavelength);
    c.frame(s2, p2);
    c.computeGroupDelay(posA, width, gd);
    QCOMPARE(gd, fresh(s2, p2, posA, n));

    // A smaller frame: the buffers keep their capacity, the window shrinks
    // to the data, and nothing of the larger frame shows through.
    c.getSpectralData(posA, width, power, wavelength);
    c.frame(s1.mid(0, 200), p1.mid(0, 200));
    c.computeGroupDelay(posA, width, gd);
    QCOMPARE(gd.size(), 200);
    QCOMPARE(gd, fresh(s1, p1, posA, 200));

    // A stop after a good computation: the group delay stops as well.
    c.frame(s1, p1);
    c.getSpectralData(posA, width, power, wavelength);
    c.m_acquisition.displayStartIndex = n;
    const QVector<float> before = gd;
    c.computeGroupDelay(posA, width, gd);
    QCOMPARE(gd, before);
}

// The spectral data reuses the transforms it or the group delay made, again
// only for that very window of that very frame.
void TstSpectral::spectralDataNeverReusesStaleTransforms()
{
    const int n = 3000;
    const QVector<cplx> s1 = noise(n, 21), p1 = noise(n, 22), s2 = noise(n, 23), p2 = noise(n, 24);
    const double width = widthOf(256);
    const double posA = 0.1, posB = 0.3;
    auto spectral = [&](Calc& c, double pos) {
        QVector<float> power, wavelength;
        c.getSpectralData(pos, width, power, wavelength);
        return power;
    };
    auto fresh = [&](QVector<cplx> const& s, QVector<cplx> const& p, double pos) {
        Calc c;
        c.frame(s, p);
        return spectral(c, pos);
    };
    const QVector<float> fresh1A = fresh(s1, p1, posA);
    QCOMPARE(fresh1A.size(), 256);

    Calc c;
    c.frame(s1, p1);
    QVector<float> gd;
    c.computeGroupDelay(posA, width, gd);
    QCOMPARE(spectral(c, posA), fresh1A); // after the group delay's transforms
    QCOMPARE(spectral(c, posA), fresh1A); // after its own
    QCOMPARE(spectral(c, posB), fresh(s1, p1, posB));
    // A new frame with the same length and window.
    QCOMPARE(spectral(c, posB), fresh(s1, p1, posB));
    c.frame(s2, p2);
    QCOMPARE(spectral(c, posB), fresh(s2, p2, posB));
    QCOMPARE(spectral(c, posA), fresh(s2, p2, posA));
}

void TstSpectral::traceQueries()
{
    TraceOptions options;
    QVector<float> power, wavelength, gd;

    // No channel arrays yet.
    Calc none;
    QCOMPARE(none.spectralDataAtCursor(options, 0.0, 0.5, StringCodes::Unit_m, power, wavelength), -5);
    QCOMPARE(none.spectralGroupDelayAtCursor(options, 0.0, 0.5, StringCodes::Unit_m, gd, wavelength), -5);
    QVERIFY(power.isEmpty() && wavelength.isEmpty() && gd.isEmpty());

    // Widths in display units; the trace's acquisition type is used.
    const int n = 4096, at = 1000;
    QVector<cplx> s = zeros(n), p = zeros(n);
    s[at] = cplx(1.0, 0.0);
    Calc c;
    c.frame(s, p);
    options.acquisitionType = 1;
    const double pos = at * C_XInc;
    QCOMPARE(c.spectralGroupDelayAtCursor(options, pos, 0.05005, StringCodes::Unit_ns, gd, wavelength), 0);
    QCOMPARE(c.m_acquisition.acquisitionType, 1);
    // 0.05 ns shown on a trace whose converter says reflection: 0.1 ns
    // internal, 500 samples.
    QCOMPARE(gd.size(), 500);
    QCOMPARE(wavelength.size(), 500);
    for (float v : gd)
        QVERIFY(std::abs(v - pos) < 1e-6);

    // Below two samples: two spectral points and a warning, no group delay.
    gd.clear();
    wavelength.clear();
    zeftest::LogCapture cap;
    QCOMPARE(c.spectralGroupDelayAtCursor(options, pos, 1e-5, StringCodes::Unit_ns, gd, wavelength), 0);
    QCOMPARE(cap.take().size(), 1);
    QCOMPARE(wavelength.size(), 2);
    QVERIFY(gd.isEmpty());
}

QTEST_GUILESS_MAIN(TstSpectral)
#include "tst_spectral.moc"
