// The synthetic-frame generator: records, levels, noise and the instrument
// window, the last checked against the trace's own window removal.

#include "OfdrCalculation.h"
#include "SyntheticFrame.h"

#include <QtTest>

#include <cmath>

using namespace zeftest;

namespace {

// Total power of both channels from the interleaved floats, widened first so that the squares and
// the sum are in double. k must lie in 0 to n - 1.
double pointPower(ITYPE_spData const& sp, int k)
{
    const FloatVector s = sp.sData();
    const FloatVector p = sp.pData();
    const double sr = s[2 * k], si = s[2 * k + 1], pr = p[2 * k], pi = p[2 * k + 1];
    return sr * sr + si * si + pr * pr + pi * pi;
}

// Gives the tests the window removal of the processing state.
class WindowRemoval : public OfdrCalculation {
public:
    // The window fields go in before ensureUnwindowed() runs, so that the removal works with the
    // values of this record. s() and p() are meaningful only after this call.
    void take(ITYPE_spData const& sp, ITYPE_OfdrData const& d)
    {
        m_acquisition.hammingWindowApplied = d.hammingWindowApplied();
        m_acquisition.hammingA0 = d.hammingA0();
        m_acquisition.hammingCorrection = d.hammingCorrection();
        setSPData(sp.numPtsToProcess(), sp.sData(), sp.pData());
        ensureUnwindowed();
    }
    Ipp32fc s(int k) const { return m_sUnwindowed[k]; }
    Ipp32fc p(int k) const { return m_pUnwindowed[k]; }
};

} // namespace

class TestSyntheticFrame : public QObject {
    Q_OBJECT

private slots:
    void records();
    void distinctRecordValues();
    void levels_data();
    void levels();
    void noiseLike();
    void windowRemovesToCleanResponse_data();
    void windowRemovesToCleanResponse();
};

// The inputs set here all differ from the defaults, so a default slipping through shows.
void TestSyntheticFrame::records()
{
    SyntheticFibre fibre;
    fibre.n = 1000;
    fibre.procStartIndex = 100;
    fibre.displayStartIndex = 50;
    fibre.displayEndIndex = 950;
    fibre.beforeFrontPanel_pts = 20;
    fibre.scanRange_GHz = 1250.0f;
    fibre.acquisitionType = 1;
    fibre.acquisitionMode_ns = 2000;
    fibre.windowApplied = true;
    const SyntheticFrame f = makeSyntheticFrame(fibre);

    QCOMPARE(f.spData.numPtsToProcess(), 1000);
    QCOMPARE(f.spData.sData().size(), 2000);
    QCOMPARE(f.spData.pData().size(), 2000);
    QCOMPARE(f.ofdrData.procStartIndex(), 100);
    QCOMPARE(f.ofdrData.displayStartIndex(), 150);
    QCOMPARE(f.ofdrData.displayEndIndex(), 1050);
    QCOMPARE(f.ofdrData.frontPanelIndex(), 170); // display start + points before the front panel
    QCOMPARE(f.ofdrData.beforeFrontPanel_pts(), 20);
    QCOMPARE(f.ofdrData.scanRange_GHz(), 1250.0f);
    QCOMPARE(f.ofdrData.xInc_ns(), 0.0008f);
    QCOMPARE(f.ofdrData.hammingWindowApplied(), true);
    QCOMPARE(f.ofdrData.acquisitionMode_ns(), 2000);
    QCOMPARE(f.settings.acquisitionType(), 1);
    QCOMPARE(f.settings.acquisitionMode_ns(), 2000);
    QCOMPARE(f.settings.groupIndex(), 1.4682f);
    QCOMPARE(f.settings.fromInstrument(), true);
    QCOMPARE(f.settings.timestamp(), fibre.timestamp);
    QCOMPARE(syntheticStep_ns(fibre), 0.0008);
    // 0.8 ns is 1000 steps of 0.0008 ns past the front panel at 50 + 20. The result lies beyond n,
    // since indices are not clamped.
    QCOMPARE(syntheticIndex(fibre, 0.8), 70 + 1000);

    const ITYPE_MeasurementFrame m = f.frame(2, 17);
    QCOMPARE(m.portIndex(), 2);
    QCOMPARE(m.sequence(), 17);
    QVERIFY(m.valid());
    QCOMPARE(m.spData().numPtsToProcess(), 1000);
    QCOMPARE(m.dataParams().displayEndIndex(), 1050);
}

void TestSyntheticFrame::distinctRecordValues()
{
    SyntheticFibre plain;
    plain.n = 64;
    const SyntheticFrame a = makeSyntheticFrame(plain);
    const SyntheticFrame b = makeSyntheticFrame(withDistinctRecordValues(plain));

    // Neutral by default: no correction, the same gains in all three sets.
    QCOMPARE(a.ofdrData.internalScatterCorrectionFactor(), 1.0f);
    QCOMPARE(a.ofdrData.transmissionCorrectionReflIL(), a.ofdrData.transmissionCorrectionTransIL());
    QVERIFY(a.ofdrData.gain() == a.ofdrData.gainUsedForScatterCorrection());
    QVERIFY(a.ofdrData.gain() == a.ofdrData.gainUsedForTransmissionCorrection());
    // The unset settings group index is NaN and so follows the other record.
    QCOMPARE(a.settings.groupIndex(), a.ofdrData.groupIndex());

    // Every value its own, and none a trace's default.
    const ITYPE_OfdrData& d = b.ofdrData;
    const QList<float> factors{d.internalScatterCorrectionFactor(), d.linearTransmissionCorrectionFactor(),
                               d.transmissionCorrection(), d.transmissionCorrectionReflIL(),
                               d.transmissionCorrectionTransIL()};
    for (int i = 0; i < factors.size(); ++i) {
        QVERIFY(factors[i] != 1.0f);
        // A count of 1 for each value means no two factors are equal, so swapped ones would be
        // noticed.
        QCOMPARE(factors.count(factors[i]), 1);
    }
    // Three pairs need three comparisons: inequality does not carry over from two of them.
    QVERIFY(!(d.gain() == d.gainUsedForScatterCorrection()));
    QVERIFY(!(d.gain() == d.gainUsedForTransmissionCorrection()));
    QVERIFY(!(d.gainUsedForScatterCorrection() == d.gainUsedForTransmissionCorrection()));
    QVERIFY(d.gain().highGain() && d.gain().interpretAsGen7Gains());
    QVERIFY(d.hammingA0() != 0.54 && d.hammingCorrection() != 0.54 && d.hammingA0() != d.hammingCorrection());
    QVERIFY(d.scanRange_GHz() != a.ofdrData.scanRange_GHz());
    QVERIFY(d.centerFrequency_GHz() != a.ofdrData.centerFrequency_GHz());
    QVERIFY(b.settings.focusLength_ns() != 0.0f);
    QVERIFY(d.groupIndex() != 1.4682f && b.settings.groupIndex() != 1.4682f);
    QVERIFY(b.settings.groupIndex() != d.groupIndex());
}

// Rows sit on both sides of the borders, 99 and 100, 300 and 301, 599 and 600, so that an
// off-by-one in a comparison fails one of them.
void TestSyntheticFrame::levels_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("level_dB");
    // Front panel at 100, 0.0002 ns a point: spike at 0.01 ns = point 150,
    // 3 dB loss after point 300 (0.04 ns), fibre end at point 600 (0.1 ns).
    QTest::newRow("before front panel") << 99 << -130.0;
    QTest::newRow("front panel") << 100 << -90.0;
    QTest::newRow("spike") << 150 << -40.0;
    QTest::newRow("after spike") << 151 << -90.0;
    QTest::newRow("at loss") << 300 << -90.0;
    QTest::newRow("after loss") << 301 << -93.0;
    QTest::newRow("last fibre point") << 599 << -93.0;
    QTest::newRow("fibre end") << 600 << -130.0;
}

void TestSyntheticFrame::levels()
{
    QFETCH(int, index);
    QFETCH(double, level_dB);
    SyntheticFibre fibre;
    fibre.n = 1000;
    fibre.spikes = {{0.01, -40.0}};
    fibre.losses = {{0.04, 3.0}};
    fibre.fibreEnd_ns = 0.1;
    // An uneven split, so exchanged channels would fail the share check below.
    fibre.sFraction = 0.25;
    const SyntheticFrame f = makeSyntheticFrame(fibre);

    // Stored samples are floats, hence 1e-4 dB here against 1e-9 for syntheticPower(), which stays
    // in double.
    QVERIFY(std::abs(10 * std::log10(pointPower(f.spData, index)) - level_dB) < 1e-4);
    QVERIFY(std::abs(10 * std::log10(syntheticPower(fibre, index)) - level_dB) < 1e-9);
    const FloatVector s = f.spData.sData();
    const double ps = double(s[2 * index]) * s[2 * index] + double(s[2 * index + 1]) * s[2 * index + 1];
    QVERIFY(std::abs(ps / pointPower(f.spData, index) - 0.25) < 1e-5);
}

void TestSyntheticFrame::noiseLike()
{
    SyntheticFibre fibre;
    fibre.n = 200000;
    // With the panel at point 0 and no fibre end, all points have the backscatter level and the
    // mean needs no exclusions.
    fibre.beforeFrontPanel_pts = 0;
    fibre.noiseLike = true;
    fibre.backscatter_dB = -80.0;
    const SyntheticFrame a = makeSyntheticFrame(fibre);
    const SyntheticFrame b = makeSyntheticFrame(fibre);
    fibre.seed = 2;
    const SyntheticFrame c = makeSyntheticFrame(fibre);

    // Equal seeds must repeat the samples exactly; another seed must not.
    QCOMPARE(a.spData, b.spData);
    QVERIFY(a.spData != c.spData);

    // Exponentially distributed powers whose mean is the level.
    double sum = 0.0;
    // The share below the mean should be 1 - 3 x 0.1353 = 0.594. With 200000 points the standard
    // error is about 0.001 here and 0.0016 for the mean, well inside the 0.01 limits.
    int below = 0;
    for (int k = 0; k < fibre.n; ++k) {
        const double p = pointPower(a.spData, k) / 1e-8;
        sum += p;
        below += p < 1.0 ? 1 : 0;
    }
    QVERIFY(std::abs(sum / fibre.n - 1.0) < 0.01);
    // Two channels, each exponential: P(p < mean) = 1 - 3 e^-2 for their sum.
    QVERIFY(std::abs(double(below) / fibre.n - (1.0 - 3.0 * std::exp(-2.0))) < 0.01);
}

void TestSyntheticFrame::windowRemovesToCleanResponse_data()
{
    QTest::addColumn<bool>("noise");
    QTest::addColumn<double>("a0");
    QTest::addColumn<double>("correction");
    QTest::newRow("hamming") << false << 0.54 << 0.54;
    QTest::newRow("hamming, noise-like") << true << 0.54 << 0.54;
    // A correction other than a0 shows that the two are used separately, and the next row that a0
    // is not fixed at 0.54.
    QTest::newRow("correction 1") << false << 0.54 << 1.0;
    QTest::newRow("a0 0.6") << true << 0.6 << 0.6;
}

void TestSyntheticFrame::windowRemovesToCleanResponse()
{
    QFETCH(bool, noise);
    QFETCH(double, a0);
    QFETCH(double, correction);
    SyntheticFibre fibre;
    fibre.n = 4096;
    fibre.noiseLike = noise;
    fibre.spikes = {{0.1, -50.0}, {0.3, -60.0}};
    fibre.losses = {{0.2, 1.0}};
    fibre.hammingA0 = a0;
    fibre.hammingCorrection = correction;
    const SyntheticFrame clean = makeSyntheticFrame(fibre);
    fibre.windowApplied = true;
    // Same seed, so before the window this frame's samples equal the clean ones and only the
    // window separates them.
    const SyntheticFrame windowed = makeSyntheticFrame(fibre);

    // The window spreads a spike over its neighbours.
    const int spike = syntheticIndex(fibre, 0.1);
    // The window's cosine puts 0.23 / 0.54 = 0.43 of the spike's amplitude on the next point:
    // about -57 dB beside a -50 dB spike, where the clean level is -90 dB. Correction 1 still
    // leaves about -63 dB, above the limit of -70 dB.
    QVERIFY(pointPower(windowed.spData, spike + 1) > 100 * syntheticPower(fibre, spike + 1));

    WindowRemoval removal;
    removal.take(windowed.spData, windowed.ofdrData);
    const FloatVector s = clean.spData.sData();
    const FloatVector p = clean.spData.pData();
    // Up to float rounding, except near the end, where the dropped Nyquist
    // point of the windowed record matters.
    double worst = 0.0;
    // Point 0 is left out because applyWindow() drops its imaginary part.
    for (int k = 1; k < fibre.n - 64; ++k) {
        const double ref = std::sqrt(pointPower(clean.spData, k));
        const Ipp32fc rs = removal.s(k), rp = removal.p(k);
        const double err = std::hypot(std::hypot(rs.re - s[2 * k], rs.im - s[2 * k + 1]),
                                      std::hypot(rp.re - p[2 * k], rp.im - p[2 * k + 1]));
        // Errors are relative to the point's amplitude, but to no less than 1e-5. Floor points
        // before the panel have an amplitude of about 3e-7 and would otherwise turn rounding error
        // from the far stronger spikes into a large ratio.
        worst = std::max(worst, err / std::max(ref, 1e-5));
    }
    QVERIFY2(worst < 1e-3, qPrintable(QString::number(worst)));
    // Spikes have phase 0, so the S real part is the full channel amplitude and a positive
    // divisor. Its strength allows a limit a hundred times tighter.
    const double spikeErr = std::abs(removal.s(spike).re - s[2 * spike]) / s[2 * spike];
    QVERIFY2(spikeErr < 1e-5, qPrintable(QString::number(spikeErr)));
}

QTEST_GUILESS_MAIN(TestSyntheticFrame)
#include "tst_syntheticframe.moc"
