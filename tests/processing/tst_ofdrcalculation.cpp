// Calculation state: storing frames, the buffer lifecycle, the delay axis,
// window removal and its cache, and the checked double-to-int conversion.

#include "CheckedCast.h"
#include "OfdrCalculation.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const double C_TwoPi = 6.283185307179586476925286766559;
const double C_Inf = std::numeric_limits<double>::infinity();
const double C_NaN = std::numeric_limits<double>::quiet_NaN();

// Opens the state to the test.
class Probe : public OfdrCalculation {
public:
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_allocatedPoints;
    using OfdrCalculation::m_hasData;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_pUnwindowed;
    using OfdrCalculation::m_pWindowed;
    using OfdrCalculation::m_spSize;
    using OfdrCalculation::m_sUnwindowed;
    using OfdrCalculation::m_sWindowed;
    using OfdrCalculation::m_unwindowedValid;
    using OfdrCalculation::m_windowA0;
    using OfdrCalculation::m_windowComplex;
    using OfdrCalculation::m_windowCorrection;
    using OfdrCalculation::m_windowedValid;
    using OfdrCalculation::m_windowFft;
    using OfdrCalculation::m_windowLength;
    using OfdrCalculation::m_windowTable;
    using OfdrCalculation::processingRange;
};

double hamming(double a0, int i, int N)
{
    // The ends are 2 x a0 - 1, which is 0.08 for a0 = 0.54 and 0 for a0 = 0.5, and the middle
    // comes close to 1. Dividing by N - 1 makes the first and last samples equal. N must be at
    // least 2.
    return a0 - (1.0 - a0) * std::cos(C_TwoPi * i / double(N - 1));
}

// The first n unnormalised real-FFT bins of a record of N = 2n samples: a
// cosine of bin k0 (symmetric about the record's centre, so its Nyquist
// component is 0) times the instrument's window, as interleaved floats.
QVector<float> windowedTone(int n, int k0, double a0, double amplitude = 1.0)
{
    const int N = 2 * n;
    std::vector<double> x(N);
    // The centre falls between two samples because N is even. Samples i and N - 1 - i are equal
    // but enter the Nyquist sum with opposite signs, so they cancel. This matters because the
    // output has no place for bin n.
    const double centre = (N - 1) / 2.0;
    for (int i = 0; i < N; ++i)
        x[i] = amplitude * std::cos(C_TwoPi * k0 * (i - centre) / N) * hamming(a0, i, N);
    // Real and imaginary parts alternate, so bin k occupies elements 2k and 2k + 1.
    QVector<float> out(2 * n);
    for (int k = 0; k < n; ++k) {
        // A direct sum, independent of the FFT under test. It costs n x 2n terms, which limits the
        // record lengths the tests can afford. Reducing i x k modulo N keeps the angle within one
        // turn and so preserves its precision.
        std::complex<double> s = 0;
        for (int i = 0; i < N; ++i)
            s += x[i] * std::polar(1.0, -C_TwoPi * double((int64_t(i) * k) % N) / N);
        out[2 * k] = float(s.real());
        out[2 * k + 1] = float(s.imag());
    }
    return out;
}

QVector<float> ramp(int count, float base)
{
    // Each value tells its position. Read as complex points, ramp(6, 1) holds (1, 2), (3, 4) and
    // (5, 6).
    QVector<float> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = base + float(i);
    return v;
}

double magnitude(Ipp32fc c)
{
    // Calculated in double, so the check adds no single-precision rounding of its own.
    return std::hypot(double(c.re), double(c.im));
}

} // namespace

// Each test builds its own Probe, so the tests share no state and can run in any order. The _data
// functions supply the rows for the test of the same name.
class tst_OfdrCalculation : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void setSPDataRejects_data();
    void setSPDataRejects();
    void setSPDataRouting();
    void deltaAxis_data();
    void deltaAxis();
    void windowTable();
    void windowRemovalTone_data();
    void windowRemovalTone();
    void frameLifecycle();
    void ensureOnDemand();
    void removeWindowFromOtherArrays();
    void processingRange_data();
    void processingRange();
    void checkedCast_data();
    void checkedCast();
    void checkedCast64();
};

void tst_OfdrCalculation::defaults()
{
    Probe c;
    QVERIFY(!c.m_hasData);
    QVERIFY(!c.m_sWindowed && !c.m_pWindowed && !c.m_sUnwindowed && !c.m_pUnwindowed);
    QVERIFY(!c.m_windowedValid && !c.m_unwindowedValid);
    QCOMPARE(c.m_spSize, 0);
    QCOMPARE(c.m_allocatedPoints, 0);
    QCOMPARE(c.m_windowLength, 0);
    // -1 stands for no table yet. It equals none of the window parameters used here, so it cannot
    // be mistaken for a cached one.
    QCOMPARE(c.m_windowA0, -1.0);
    QCOMPARE(c.m_windowCorrection, -1.0);
    QCOMPARE(c.m_acquisition.xStart_ns, 0.0);
    QCOMPARE(c.m_acquisition.xInc_ns, 1.0);
    QCOMPARE(c.m_acquisition.scanRange_GHz, 5000.0f);
    QCOMPARE(c.m_acquisition.hammingA0, 0.54);
    QCOMPARE(c.m_acquisition.hammingCorrection, 0.54);
    // Nothing to do without data.
    c.ensureUnwindowed();
    // Both calls must return without touching the buffers, which are still null at this point.
    c.ensureWindowed();
    QVERIFY(!c.m_windowedValid && !c.m_unwindowedValid);
}

void tst_OfdrCalculation::setSPDataRejects_data()
{
    // A frame of n points needs 2n floats in each channel, so n = 4 needs 8 and a vector of 7 is
    // one value short.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("sSize");
    QTest::addColumn<int>("pSize");
    QTest::newRow("n = 0") << 0 << 8 << 8;
    QTest::newRow("n < 0") << -3 << 8 << 8;
    QTest::newRow("s short") << 4 << 7 << 8;
    QTest::newRow("p short") << 4 << 8 << 7;
    QTest::newRow("both empty") << 4 << 0 << 0;
    // 2n is 2147483650 here, which does not fit an int. Wrapped to a negative number it would make
    // a vector of 8 look long enough.
    QTest::newRow("2n beyond int") << (1 << 30) + 1 << 8 << 8;
}

void tst_OfdrCalculation::setSPDataRejects()
{
    QFETCH(int, n);
    QFETCH(int, sSize);
    QFETCH(int, pSize);
    Probe c;
    // A good frame goes in first, so that a rejected one has something to damage.
    c.setSPData(3, ramp(6, 1), ramp(6, 100));
    // The address reveals a reallocation even if the values were copied over.
    Ipp32fc* before = c.m_sUnwindowed.get();
    // The new ramps start at 50 and 60, so a single value written before the rejection would show.
    c.setSPData(n, ramp(sSize, 50), ramp(pSize, 60));
    QCOMPARE(c.m_spSize, 3);
    QCOMPARE(c.m_acquisition.numPtsToProcess, 3);
    QCOMPARE(c.m_allocatedPoints, 3);
    QVERIFY(c.m_sUnwindowed.get() == before);
    // Point 2 is elements 4 and 5 of ramp(6, 1), so its imaginary part is 6.
    QCOMPARE(c.m_sUnwindowed[2].im, 6.0f);
    QCOMPARE(c.m_pUnwindowed[0].re, 100.0f);
    // The flags still describe the first frame. A rejected call must not mark its data as invalid.
    QVERIFY(c.m_hasData && c.m_unwindowedValid && !c.m_windowedValid);
}

void tst_OfdrCalculation::setSPDataRouting()
{
    Probe c;
    // Longer vectors are fine: the first 2n values are taken.
    c.setSPData(2, ramp(10, 1), ramp(5, 20));
    QVERIFY(c.m_hasData);
    QCOMPARE(c.m_spSize, 2);
    QCOMPARE(c.m_acquisition.numPtsToProcess, 2);
    QVERIFY(c.m_unwindowedValid && !c.m_windowedValid);
    // Point 1 is elements 2 and 3: 3 and 4 in the first channel, 22 and 23 in the second.
    QCOMPARE(c.m_sUnwindowed[1].re, 3.0f);
    QCOMPARE(c.m_sUnwindowed[1].im, 4.0f);
    QCOMPARE(c.m_pUnwindowed[1].im, 23.0f);

    // This flag decides which pair setSPData() fills, so it has to be set before the call.
    c.m_acquisition.hammingWindowApplied = true;
    c.setSPData(2, ramp(4, 7), ramp(4, 9));
    // The old unwindowed values remain in memory but no longer belong to the current frame. The
    // flags, not the contents, tell which pair may be used.
    QVERIFY(c.m_windowedValid && !c.m_unwindowedValid);
    QCOMPARE(c.m_sWindowed[0].re, 7.0f);
    QCOMPARE(c.m_pWindowed[1].im, 12.0f);
    // The other pair was not written.
    QCOMPARE(c.m_sUnwindowed[0].re, 1.0f);
}

void tst_OfdrCalculation::deltaAxis_data()
{
    QTest::addColumn<float>("scan");
    QTest::addColumn<int>("before");
    QTest::addColumn<double>("xInc");
    QTest::addColumn<double>("xStart");
    // The step in ns is 1 divided by the scan range in GHz: 1 / 5000 = 0.0002.
    QTest::newRow("5000 GHz") << 5000.0f << 0 << 0.0002 << 0.0;
    QTest::newRow("1250 GHz") << 1250.0f << 0 << 0.0008 << 0.0;
    // The points before the front panel get negative delays: -100 x 0.0002 = -0.02.
    QTest::newRow("100 points before") << 5000.0f << 100 << 0.0002 << -0.02;
    // The step is rounded to eight decimals and the start is calculated from the rounded step: -10
    // x 0.00033333 = -0.0033333.
    QTest::newRow("3000 GHz rounds") << 3000.0f << 10 << 0.00033333 << -0.0033333;
    // The step of 1e-12 vanishes in the rounding, and the start becomes 0 with it.
    QTest::newRow("huge scan rounds to 0") << 1e12f << 5 << 0.0 << 0.0;
    // Not positive and finite: step and start stay.
    QTest::newRow("zero scan") << 0.0f << 100 << 0.5 << -7.0;
    QTest::newRow("negative scan") << -5000.0f << 100 << 0.5 << -7.0;
    QTest::newRow("NaN scan") << std::numeric_limits<float>::quiet_NaN() << 100 << 0.5 << -7.0;
    QTest::newRow("infinite scan") << std::numeric_limits<float>::infinity() << 100 << 0.5 << -7.0;
}

void tst_OfdrCalculation::deltaAxis()
{
    QFETCH(float, scan);
    QFETCH(int, before);
    QFETCH(double, xInc);
    QFETCH(double, xStart);
    Probe c;
    // No valid row expects 0.5 or -7, so values that were left alone cannot be confused with
    // calculated ones.
    c.m_acquisition.xInc_ns = 0.5;
    c.m_acquisition.xStart_ns = -7.0;
    c.m_acquisition.scanRange_GHz = scan;
    c.m_acquisition.beforeFrontPanel_pts = before;
    c.calculateXinc_ns();
    // Far tighter than the rounding itself, which changes the 3000 GHz step by about 3e-9. A
    // missing rounding would therefore fail.
    QVERIFY2(std::fabs(c.m_acquisition.xInc_ns - xInc) <= 1e-15,
             qPrintable(QString::number(c.m_acquisition.xInc_ns, 'g', 17)));
    QVERIFY2(std::fabs(c.m_acquisition.xStart_ns - xStart) <= 1e-12,
             qPrintable(QString::number(c.m_acquisition.xStart_ns, 'g', 17)));
}

void tst_OfdrCalculation::windowTable()
{
    Probe c;
    c.m_acquisition.hammingWindowApplied = true;
    const int n = 64, N = 128;
    c.setSPData(n, windowedTone(n, 5, 0.54), windowedTone(n, 9, 0.54));
    // Storing a frame does not build the table. The first removal does.
    c.ensureUnwindowed();
    // The window covers the time record of N samples, twice the number of complex points.
    QCOMPARE(c.m_windowLength, N);
    float const* t = c.m_windowTable.get();
    // An entry is the correction divided by the window, so one multiplication both removes the
    // window and applies the correction.
    QCOMPARE(t[0], 6.75f); // 0.54 / 0.08
    QCOMPARE(t[0], float(0.54 / hamming(0.54, 0, N)));
    // The window is symmetric: the table holds the first half.
    float smallest = t[0];
    // Each entry is checked against sample i and its mirror N - 1 - i. The tolerance is relative
    // because the entries run from 6.75 down to about 0.54.
    for (int i = 0; i < N / 2; ++i) {
        QVERIFY(qAbs(double(t[i]) - 0.54 / hamming(0.54, i, N)) <= 1e-6 * t[i]);
        QVERIFY(qAbs(double(t[i]) - 0.54 / hamming(0.54, N - 1 - i, N)) <= 1e-6 * t[i]);
        smallest = std::min(smallest, t[i]);
    }
    // The window is largest in the middle of the record, which makes the last entry of the half
    // table the smallest.
    QCOMPARE(smallest, t[N / 2 - 1]);
    QVERIFY(qAbs(smallest - 0.54f) < 1e-3f);

    // A window that reaches 0 at its ends (a0 = 0.5) gives 0 there, not a
    // division.
    c.m_acquisition.hammingA0 = 0.5;
    c.m_acquisition.hammingCorrection = 1.0;
    // A new frame is needed after changing a0, because removal has already run for the old one and
    // would not run again.
    c.setSPData(n, windowedTone(n, 5, 0.5), windowedTone(n, 9, 0.5));
    c.ensureUnwindowed();
    QCOMPARE(c.m_windowTable[0], 0.0f);
    // The next sample of the window is small but not 0, about 0.00061, so its entry is a large
    // finite number near 1634.
    QVERIFY(std::isfinite(c.m_windowTable[1]) && c.m_windowTable[1] > 0.0f);
}

void tst_OfdrCalculation::windowRemovalTone_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k0");
    QTest::addColumn<double>("a0");
    QTest::addColumn<double>("corr");
    // The rows vary the length, the position of the tone and the window. N = 2000 is not a power
    // of two, and bin 3 puts the tone close to the edge of the spectrum.
    QTest::newRow("n 512, bin 100, default correction") << 512 << 100 << 0.54 << 0.54;
    QTest::newRow("n 512, bin 3, correction 1") << 512 << 3 << 0.54 << 1.0;
    QTest::newRow("n 1000, bin 497") << 1000 << 497 << 0.54 << 0.54;
    QTest::newRow("n 256, a0 0.6") << 256 << 40 << 0.6 << 1.0;
}

void tst_OfdrCalculation::windowRemovalTone()
{
    QFETCH(int, n);
    QFETCH(int, k0);
    QFETCH(double, a0);
    QFETCH(double, corr);
    Probe c;
    c.m_acquisition.hammingWindowApplied = true;
    c.m_acquisition.hammingA0 = a0;
    c.m_acquisition.hammingCorrection = corr;
    // The second channel is twice as strong, so exchanged channels would fail the peak check.
    c.setSPData(n, windowedTone(n, k0, a0), windowedTone(n, k0, a0, 2.0));
    c.ensureUnwindowed();
    // Removal writes to the unwindowed pair and keeps the windowed one, so both can be used
    // afterwards.
    QVERIFY(c.m_unwindowedValid && c.m_windowedValid);

    // Unwindowed record corr * cos: one bin of corr * N / 2 in the scaled
    // forward transform, nothing elsewhere.
    for (int ch = 0; ch < 2; ++ch) {
        Ipp32fc const* u = ch == 0 ? c.m_sUnwindowed.get() : c.m_pUnwindowed.get();
        const double amplitude = ch == 0 ? 1.0 : 2.0;
        // For n = 512 and a correction of 0.54 the peaks are 276.48 and 552.96. The correction
        // scales the result as a whole, so with a correction of 1 the tone keeps its original
        // amplitude.
        const double want = corr * amplitude * n; // corr * amplitude * N / 2
        QVERIFY2(
            qAbs(magnitude(u[k0]) - want) <= 1e-5 * want,
            qPrintable(QString("peak %1, want %2").arg(magnitude(u[k0]), 0, 'g', 9).arg(want, 0, 'g', 9)));
        // The window spreads a tone into the bins beside it, at roughly 0.23 / 0.54 = 43 % of the
        // peak. A window that was removed inexactly would leave part of that, so the largest other
        // bin is the sensitive measure.
        double worst = 0;
        int worstBin = -1;
        for (int k = 0; k < n; ++k) {
            if (k != k0 && magnitude(u[k]) > worst) {
                worst = magnitude(u[k]);
                worstBin = k;
            }
        }
        QVERIFY2(
            worst < 1e-6 * want,
            qPrintable(QString("bin %1 holds %2 of the peak").arg(worstBin).arg(worst / want, 0, 'g', 3)));
    }
}

void tst_OfdrCalculation::frameLifecycle()
{
    Probe c;
    c.m_acquisition.hammingWindowApplied = true;
    c.setSPData(512, windowedTone(512, 100, 0.54), windowedTone(512, 30, 0.54));
    QCOMPARE(c.m_allocatedPoints, 512);
    c.ensureUnwindowed();
    QCOMPARE(c.m_windowLength, 1024);
    mathlib::intel_fft const* firstFft = c.m_windowFft.get();
    // Kept to show that a smaller frame is written into the same buffer.
    Ipp32fc const* sBuffer = c.m_sWindowed.get();

    // A smaller frame keeps the buffers and capacity, and rebuilds the table
    // and descriptor for its own length.
    c.setSPData(200, windowedTone(200, 50, 0.54), windowedTone(200, 20, 0.54));
    // The capacity stays at 512 while the size in use drops to 200, so loops must go by m_spSize
    // and not by the allocation.
    QCOMPARE(c.m_allocatedPoints, 512);
    QCOMPARE(c.m_spSize, 200);
    QVERIFY(c.m_sWindowed.get() == sBuffer);
    QVERIFY(!c.m_unwindowedValid);
    c.ensureUnwindowed();
    // The table depends on the record length, so one built for 1024 samples cannot serve 400.
    QCOMPARE(c.m_windowLength, 400);
    QCOMPARE(c.m_windowTable[0], 6.75f);
    // The expected peak is 0.54 x 200 = 108. A table of the wrong length would leave energy in the
    // neighbouring bin 51.
    QVERIFY(qAbs(magnitude(c.m_sUnwindowed[50]) - 0.54 * 200) <= 1e-5 * 0.54 * 200);
    QVERIFY(magnitude(c.m_sUnwindowed[51]) < 1e-6 * 0.54 * 200);
    Q_UNUSED(firstFft);

    // Same length again: the descriptor and table are reused; a new a0 alone
    // recomputes the table with the same descriptor.
    mathlib::intel_fft const* fft400 = c.m_windowFft.get();
    c.setSPData(200, windowedTone(200, 50, 0.54), windowedTone(200, 20, 0.54));
    c.ensureUnwindowed();
    // Compares addresses: the same length must not create a new descriptor.
    QVERIFY(c.m_windowFft.get() == fft400);
    c.m_acquisition.hammingA0 = 0.6;
    // Changed together with a0, so the expected first entry is 0.6 / (2 x 0.6 - 1) = 3.
    c.m_acquisition.hammingCorrection = 0.6;
    c.setSPData(200, windowedTone(200, 50, 0.6), windowedTone(200, 20, 0.6));
    c.ensureUnwindowed();
    // The descriptor depends on the length alone, so a change of window must not replace it.
    QVERIFY(c.m_windowFft.get() == fft400);
    QCOMPARE(c.m_windowA0, 0.6);
    QCOMPARE(c.m_windowTable[0], float(0.6 / 0.2));
    QVERIFY(qAbs(magnitude(c.m_sUnwindowed[50]) - 0.6 * 200) <= 1e-5 * 0.6 * 200);

    // A larger frame reallocates every buffer and drops the window-removal
    // cache with them.
    c.setSPData(600, ramp(1200, 0), ramp(1200, 0));
    // From 512 to 600 points the old buffers are too small.
    QCOMPARE(c.m_allocatedPoints, 600);
    // The cache is empty until the next removal, which shows that storing a frame does not rebuild
    // it.
    QCOMPARE(c.m_windowLength, 0);
    QVERIFY(!c.m_windowFft && !c.m_windowTable);
    QCOMPARE(c.m_windowA0, -1.0);
    QVERIFY(c.m_linearAmplitude);
    QVERIFY(c.m_windowedValid && !c.m_unwindowedValid);
    c.ensureUnwindowed();
    // The descriptor and table are created again on demand, for 2 x 600 samples.
    QCOMPARE(c.m_windowLength, 1200);
}

void tst_OfdrCalculation::ensureOnDemand()
{
    // Window removal runs once per frame: a second call does not transform
    // again (changing the windowed input in between shows nothing).
    Probe c;
    c.m_acquisition.hammingWindowApplied = true;
    c.setSPData(128, windowedTone(128, 10, 0.54), windowedTone(128, 12, 0.54));
    c.ensureUnwindowed();
    // A copy is needed because a second transform would overwrite the buffer itself.
    std::vector<Ipp32fc> first(c.m_sUnwindowed.get(), c.m_sUnwindowed.get() + 128);
    // A large value in the input would spread over the whole output if the transform ran again.
    c.m_sWindowed[10] = Ipp32fc{1e6f, 1e6f};
    c.ensureUnwindowed();
    QCOMPARE(std::memcmp(first.data(), c.m_sUnwindowed.get(), sizeof(Ipp32fc) * 128), 0);
    // The windowed pair is valid already: ensureWindowed leaves it.
    c.ensureWindowed();
    // Had ensureWindowed() copied the unwindowed pair back, this value would be gone.
    QCOMPARE(c.m_sWindowed[10].re, 1e6f);

    // Unwindowed data: ensureWindowed copies, bit for bit, and applies no
    // window; ensureUnwindowed has nothing to do.
    Probe u;
    QVector<float> s(2 * 300), p(2 * 300);
    for (int i = 0; i < s.size(); ++i) {
        s[i] = std::sin(0.37f * i) * 1e-3f + (i == 7 ? std::numeric_limits<float>::denorm_min() : 0.0f);
        // The two channels differ by about twelve orders of magnitude, so scaling or mixing them
        // would show.
        p[i] = -std::cos(1.3f * i) * 1e9f;
    }
    // Negative zero equals zero in a normal comparison, so the byte comparison below is what
    // catches a lost sign.
    s[11] = -0.0f;
    u.setSPData(300, s, p);
    u.ensureUnwindowed();
    // No table was built, so the data did not pass through a window on the way.
    QCOMPARE(u.m_windowLength, 0);
    u.ensureWindowed();
    QVERIFY(u.m_windowedValid && u.m_unwindowedValid);
    // The copy is compared with the caller's vectors and then with the unwindowed pair, to show
    // that neither was altered.
    QCOMPARE(std::memcmp(u.m_sWindowed.get(), s.constData(), sizeof(float) * 600), 0);
    QCOMPARE(std::memcmp(u.m_pWindowed.get(), p.constData(), sizeof(float) * 600), 0);
    QCOMPARE(std::memcmp(u.m_sWindowed.get(), u.m_sUnwindowed.get(), sizeof(Ipp32fc) * 300), 0);

    // A new frame invalidates the other pair again.
    u.setSPData(300, p, s);
    // The channels are swapped in this frame, so it differs from the last one and the earlier
    // windowed copy must not remain valid.
    QVERIFY(!u.m_windowedValid && u.m_unwindowedValid);
}

void tst_OfdrCalculation::removeWindowFromOtherArrays()
{
    // Arrays of the caller's (here at odd offsets, and once in place) give
    // exactly what the object's own channels give.
    const int n = 300;
    const QVector<float> s = windowedTone(n, 17, 0.54), p = windowedTone(n, 120, 0.54);
    Probe c;
    c.m_acquisition.hammingWindowApplied = true;
    c.setSPData(n, s, p);
    c.ensureUnwindowed();
    // Into its own channels the removal needs no complex work buffer.
    QVERIFY(!c.m_windowComplex);

    // With n = 300 the first channel occupies elements 1 to 300 and the second 302 to 601.
    // Elements 0, 301 and 602 stay free as guards. The vectors start out as zeros.
    std::vector<Ipp32fc> in(2 * n + 3), out(2 * n + 3);
    std::memcpy(static_cast<void*>(in.data() + 1), s.constData(), sizeof(Ipp32fc) * n);
    std::memcpy(static_cast<void*>(in.data() + n + 2), p.constData(), sizeof(Ipp32fc) * n);
    // The arguments are the two inputs followed by the two outputs. The table built by the earlier
    // call fits this length.
    c.removeHammingWindow(in.data() + 1, in.data() + n + 2, out.data() + 1, out.data() + n + 2);
    // Compared byte for byte, so the result may not depend on the alignment of the arrays or on
    // who owns them.
    QCOMPARE(std::memcmp(out.data() + 1, c.m_sUnwindowed.get(), sizeof(Ipp32fc) * n), 0);
    QCOMPARE(std::memcmp(out.data() + n + 2, c.m_pUnwindowed.get(), sizeof(Ipp32fc) * n), 0);
    // The input stays as it was, and nothing beyond the n points is written.
    QCOMPARE(std::memcmp(in.data() + 1, s.constData(), sizeof(Ipp32fc) * n), 0);
    // The guard after each channel is still 0, so nothing ran past its n points.
    QCOMPARE(out[n + 1].re, 0.0f);
    QCOMPARE(out[2 * n + 2].re, 0.0f);

    // Input and output are the same arrays here, so each channel has to be read completely before
    // its result is written.
    c.removeHammingWindow(in.data() + 1, in.data() + n + 2, in.data() + 1, in.data() + n + 2);
    QCOMPARE(std::memcmp(in.data() + 1, c.m_sUnwindowed.get(), sizeof(Ipp32fc) * n), 0);
    QCOMPARE(std::memcmp(in.data() + n + 2, c.m_pUnwindowed.get(), sizeof(Ipp32fc) * n), 0);
}

void tst_OfdrCalculation::processingRange_data()
{
    QTest::addColumn<int>("spSize");
    QTest::addColumn<int>("procStart");
    QTest::addColumn<int>("numPts");
    QTest::addColumn<bool>("any");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("len");
    QTest::newRow("whole") << 100 << 0 << 100 << true << 0 << 100;
    // 30 + 100 exceeds the data, so the length becomes 100 - 30 = 70.
    QTest::newRow("cut to what remains") << 100 << 30 << 100 << true << 30 << 70;
    // The start moves to 0 but the count stays at 40. It is not reduced by the five points in
    // front of the data.
    QTest::newRow("negative start counts as 0") << 100 << -5 << 40 << true << 0 << 40;
    // The start is limited to the size, 100, so that start plus length still stays within the
    // data.
    QTest::newRow("start beyond the data") << 100 << 150 << 10 << false << 100 << 0;
    QTest::newRow("negative count") << 100 << 0 << -1 << false << 0 << 0;
    QTest::newRow("zero count") << 100 << 0 << 0 << false << 0 << 0;
}

void tst_OfdrCalculation::processingRange()
{
    QFETCH(int, spSize);
    QFETCH(int, procStart);
    QFETCH(int, numPts);
    QFETCH(bool, any);
    QFETCH(int, start);
    QFETCH(int, len);
    Probe c;
    c.setSPData(spSize, ramp(2 * spSize, 0), ramp(2 * spSize, 0));
    // Set after setSPData(), which writes the number of points to process itself.
    c.m_acquisition.procStartIndex = procStart;
    c.m_acquisition.numPtsToProcess = numPts;
    // Starting from -1 shows that both outputs are written even when the function returns false.
    int s = -1, l = -1;
    QCOMPARE(c.processingRange(s, l), any);
    QCOMPARE(s, start);
    QCOMPARE(l, len);
}

void tst_OfdrCalculation::checkedCast_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("want");
    const int mn = std::numeric_limits<int>::min(), mx = std::numeric_limits<int>::max();
    QTest::newRow("truncates up") << 3.9 << mn << mx << 3;
    QTest::newRow("truncates down") << -3.9 << mn << mx << -3;
    // NaN lies neither above nor below the bounds, so it gets the caller's fallback value.
    QTest::newRow("NaN") << C_NaN << mn << mx << -77;
    QTest::newRow("+inf") << C_Inf << mn << mx << mx;
    QTest::newRow("-inf") << -C_Inf << mn << mx << mn;
    QTest::newRow("1e300") << 1e300 << mn << mx << mx;
    QTest::newRow("-1e300") << -1e300 << mn << mx << mn;
    // Compared as a double this is above the largest int, although cutting off the fraction would
    // bring it back into range. Both ways give the same result.
    QTest::newRow("just above int") << 2147483647.5 << mn << mx << mx;
    QTest::newRow("just below int") << -2147483648.9 << mn << mx << mn;
    QTest::newRow("int max") << 2147483647.0 << mn << mx << mx;
    // The limit applies to the caller's bounds too: 5000000 becomes 1048576.
    QTest::newRow("bounded high") << 5e6 << 0 << (1 << 20) << (1 << 20);
    // -0.5 truncates to 0, which is still below the lower bound, so the result is 1.
    QTest::newRow("bounded low") << -0.5 << 1 << 100 << 1;
    QTest::newRow("inside bounds") << 42.7 << 1 << 100 << 42;
}

void tst_OfdrCalculation::checkedCast()
{
    QFETCH(double, value);
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(int, want);
    // The fallback -77 lies outside the results the other rows expect, so using it by mistake
    // would show.
    QCOMPARE(mathlib::checkedToInt(value, -77, lo, hi), want);
}

void tst_OfdrCalculation::checkedCast64()
{
    const int64_t mx = std::numeric_limits<int64_t>::max();
    const int64_t mn = std::numeric_limits<int64_t>::min();
    QCOMPARE(mathlib::checkedCast<int64_t>(9.3e18, 0), mx);
    // This is 2^63, one more than the largest int64_t. That maximum itself rounds up to 2^63 as a
    // double, so a plain "greater than" test would let the value through to an undefined
    // conversion.
    QCOMPARE(mathlib::checkedCast<int64_t>(9223372036854775808.0, 0), mx);
    QCOMPARE(mathlib::checkedCast<int64_t>(-9.3e18, 0), mn);
    // The largest double below 2^63 is 1024 less. It still fits and must come through exactly
    // instead of being limited.
    QCOMPARE(mathlib::checkedCast<int64_t>(9223372036854774784.0, 0), int64_t(9223372036854774784LL));
    // A negative number is out of range, not NaN, so it becomes the lower limit 0 and not the
    // fallback 5.
    QCOMPARE(mathlib::checkedCast<uint64_t>(-1.0, 5), uint64_t(0));
    QCOMPARE(mathlib::checkedCast<uint64_t>(C_NaN, 5), uint64_t(5));
    QCOMPARE(mathlib::checkedCast<uint64_t>(1e30, 5), std::numeric_limits<uint64_t>::max());
    // Narrow types are limited as well instead of wrapping: as a 16-bit value 40000 would turn
    // into -25536.
    QCOMPARE(mathlib::checkedCast<int16_t>(40000.0, 0), int16_t(32767));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_OfdrCalculation)
#include "tst_ofdrcalculation.moc"
