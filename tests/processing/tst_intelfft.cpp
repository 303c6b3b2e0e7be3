// The FFT descriptor: transform kinds and scaling against a direct DFT,
// arrays at any offset, argument checks, and plans made from several
// threads at once.

#include "intel_fft.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using mathlib::intel_fft;
using cd = std::complex<double>;

namespace {

const double C_TwoPi = 6.283185307179586476925286766559;

// sign -1: forward, +1: backward; no scaling.
std::vector<cd> dft(std::vector<cd> const& x, int sign)
{
    // Direct sum of n squared terms, so 1024 points already take about a million. An empty input
    // gives an empty result, because no loop runs and nothing is divided by n.
    const size_t n = x.size();
    std::vector<cd> y(n);
    for (size_t k = 0; k < n; ++k) {
        cd s = 0;
        // The product i * k is reduced modulo n before it becomes an angle, which keeps the phase
        // below one turn and its rounding error small. With n = 1024 and i = k = 1023 the product
        // 1046529 reduces to 1.
        for (size_t i = 0; i < n; ++i)
            s += x[i] * std::polar(1.0, sign * C_TwoPi * double((i * k) % n) / double(n));
        y[k] = s;
    }
    return y;
}

double maxAbs(std::vector<cd> const& v)
{
    // Starts from 0, so an empty vector gives 0. The callers use the peak to turn a fixed 1e-5
    // into a tolerance relative to the size of the spectrum.
    double m = 0;
    for (auto const& c : v)
        m = std::max(m, std::abs(c));
    return m;
}

std::vector<float> randomReals(int n, unsigned seed)
{
    // The generator is seeded on each call, so the same n and seed repeat the same samples in [-1,
    // 1) and a failing row can be rerun.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

std::vector<Ipp32fc> randomComplex(int n, unsigned seed)
{
    // Draws 2n floats and copies them as n pairs, re first. This relies on Ipp32fc being exactly
    // two packed floats.
    const std::vector<float> r = randomReals(2 * n, seed);
    std::vector<Ipp32fc> v(n);
    std::memcpy(v.data(), r.data(), sizeof(float) * 2 * n);
    return v;
}

} // namespace

class tst_IntelFft : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, so
    // the two names must change together.
    void realTransforms_data();
    void realTransforms();
    void complexTransforms_data();
    void complexTransforms();
    void anyOffset();
    void argumentChecks();
    void planSharing();
    void concurrentPlans();
};

void tst_IntelFft::realTransforms_data()
{
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("offset"); // in floats, for both arrays
    // 15 is the odd length: it has no bin at N/2 that must be real, so the mirroring further down
    // takes its other path. At N = 2 both stored bins are real.
    for (int n : {2, 8, 30, 15, 1024})
        QTest::addRow("N=%d", n) << n << 0;
    QTest::newRow("N=30 at offset 1") << 30 << 1;
    QTest::newRow("N=1024 at offset 3") << 1024 << 3;
}

void tst_IntelFft::realTransforms()
{
    QFETCH(int, N);
    QFETCH(int, offset);
    auto fft = intel_fft::create(intel_fft::Domain::Real, N);
    QVERIFY(fft);
    QCOMPARE(fft->length(), N);
    QVERIFY(fft->domain() == intel_fft::Domain::Real);
    // A real signal has a conjugate-even spectrum, so these points determine the rest: 5 for N =
    // 8, 8 for N = 15.
    const int half = N / 2 + 1;

    // Forward: N reals to N/2 + 1 points, scaled 1/N.
    const std::vector<float> x = randomReals(N, unsigned(N));
    // The samples begin offset floats into the store. At offset 1 the spectrum below also begins
    // one float in, which is half an Ipp32fc.
    std::vector<float> xs(N + offset);
    std::copy(x.begin(), x.end(), xs.begin() + offset);
    std::vector<float> spectrumStore(2 * half + offset);
    auto* spectrum = reinterpret_cast<Ipp32fc*>(spectrumStore.data() + offset);
    QCOMPARE(fft->forward(xs.data() + offset, spectrum), ippStsNoErr);
    std::vector<cd> xc(x.begin(), x.end());
    const std::vector<cd> ref = dft(xc, -1);
    // The peak of the scaled reference, so the bound is relative to the largest bin and a bin near
    // zero is not held to its own tiny size.
    const double scale = maxAbs(ref) / N;
    for (int k = 0; k < half; ++k) {
        const cd want = ref[k] / double(N);
        QVERIFY2(std::abs(cd(spectrum[k].re, spectrum[k].im) - want) <= 1e-5 * scale,
                 qPrintable(QString("bin %1").arg(k)));
    }

    // Backward: the N/2 + 1 points to N reals, unscaled; the input stays.
    const std::vector<float> before(spectrumStore);
    std::vector<float> back(N + offset);
    QCOMPARE(fft->backward(spectrum, back.data() + offset), ippStsNoErr);
    // Compares the whole store, including the floats in front of the offset, so a write ahead of
    // the spectrum would show too.
    QVERIFY(before == spectrumStore);
    for (int i = 0; i < N; ++i)
        QVERIFY2(std::fabs(back[offset + i] - x[i]) <= 1e-5, qPrintable(QString("sample %1").arg(i)));

    // Backward against the direct sum of a conjugate-even spectrum.
    std::vector<Ipp32fc> half0 = randomComplex(half, unsigned(N) + 1);
    // Bin 0 is its own mirror image and must equal its conjugate, so its imaginary part has to be
    // zero. For even N the same holds for the bin at N/2.
    half0[0].im = 0;
    if (N % 2 == 0)
        half0[half - 1].im = 0;
    std::vector<cd> full(N);
    for (int k = 0; k < half; ++k) {
        full[k] = cd(half0[k].re, half0[k].im);
        // Fills the mirror bin only where it lies outside the stored half. For N = 8, k = 1 to 3
        // fill 7, 6 and 5, while k = 4 mirrors onto itself and is skipped. The test k > 0 keeps
        // full[N] from being written.
        if (k > 0 && N - k >= half)
            full[N - k] = std::conj(full[k]);
    }
    const std::vector<cd> t = dft(full, +1);
    std::vector<float> out(N);
    QCOMPARE(fft->backward(half0.data(), out.data()), ippStsNoErr);
    const double tscale = maxAbs(t);
    for (int i = 0; i < N; ++i)
        QVERIFY(std::fabs(out[i] - t[i].real()) <= 1e-5 * tscale);

    // The backward transform that may overwrite its input: the same up to
    // rounding.
    std::vector<Ipp32fc> scratch(half0);
    std::vector<float> out2(N);
    // Runs on a copy of half0 and is measured against the direct sum t, not against out, so errors
    // of the two backward calls cannot add up or hide each other.
    QCOMPARE(fft->backwardOverwrite(scratch.data(), out2.data()), ippStsNoErr);
    for (int i = 0; i < N; ++i)
        QVERIFY(std::fabs(out2[i] - t[i].real()) <= 1e-5 * tscale);
    // The forward transform unscaled: N times the scaled one.
    std::vector<Ipp32fc> unscaled(half);
    QCOMPARE(fft->forwardUnscaled(xs.data() + offset, unscaled.data()), ippStsNoErr);
    for (int k = 0; k < half; ++k)
        QVERIFY(std::abs(cd(unscaled[k].re, unscaled[k].im) - ref[k]) <= 1e-5 * scale * N);
}

void tst_IntelFft::complexTransforms_data()
{
    QTest::addColumn<int>("L");
    // Covers the single point, where both directions return the input, a prime, mixed factors and
    // a power of two.
    for (int l : {1, 2, 7, 100, 1000, 1024})
        QTest::addRow("L=%d", l) << l;
}

void tst_IntelFft::complexTransforms()
{
    QFETCH(int, L);
    auto fft = intel_fft::create(intel_fft::Domain::Complex, L);
    QVERIFY(fft);
    const std::vector<Ipp32fc> x = randomComplex(L, unsigned(L) + 5);
    std::vector<cd> xc(L);
    for (int i = 0; i < L; ++i)
        xc[i] = cd(x[i].re, x[i].im);

    std::vector<Ipp32fc> f(L), b(L);
    QCOMPARE(fft->forward(x.data(), f.data()), ippStsNoErr);
    QCOMPARE(fft->backward(x.data(), b.data()), ippStsNoErr);
    const std::vector<cd> rf = dft(xc, -1);
    const std::vector<cd> rb = dft(xc, +1);
    // One bound serves both directions: the backward sum at bin k equals the forward sum at bin
    // -k, so their peaks agree. The forward check divides it by L to follow the 1/L scaling.
    const double tol = 1e-5 * std::max(1.0, maxAbs(rb));
    for (int k = 0; k < L; ++k) {
        QVERIFY(std::abs(cd(f[k].re, f[k].im) - rf[k] / double(L)) <= tol / L);
        QVERIFY(std::abs(cd(b[k].re, b[k].im) - rb[k]) <= tol);
    }
    // Forward then backward is the identity.
    std::vector<Ipp32fc> round(L);
    QCOMPARE(fft->backward(f.data(), round.data()), ippStsNoErr);
    for (int i = 0; i < L; ++i) {
        QVERIFY(std::fabs(round[i].re - x[i].re) <= 1e-5);
        QVERIFY(std::fabs(round[i].im - x[i].im) <= 1e-5);
    }
}

void tst_IntelFft::anyOffset()
{
    // A window cut out of a channel starts at any sample: the same transform
    // as from an aligned copy.
    const int total = 30000, L = 24486;
    ipp_unique_ptr<Ipp32fc> channel = make_unique_ipp<Ipp32fc>(total);
    const std::vector<Ipp32fc> data = randomComplex(total, 11);
    std::memcpy(static_cast<void*>(channel.get()), data.data(), sizeof(Ipp32fc) * total);
    auto fft = intel_fft::create(intel_fft::Domain::Complex, L);
    QVERIFY(fft);
    ipp_unique_ptr<Ipp32fc> aligned = make_unique_ipp<Ipp32fc>(L);
    ipp_unique_ptr<Ipp32fc> want = make_unique_ipp<Ipp32fc>(L);
    // One extra element lets the output start at element 1, so result k is found at got[k + 1].
    std::vector<Ipp32fc> got(L + 1);
    // A start may be at most 30000 - 24486 = 5514 for the window to stay inside the channel; 777
    // ends at 25263.
    for (int start : {0, 1, 3, 777}) {
        std::memcpy(static_cast<void*>(aligned.get()), channel.get() + start, sizeof(Ipp32fc) * L);
        QCOMPARE(fft->backward(aligned.get(), want.get()), ippStsNoErr);
        QCOMPARE(fft->backward(channel.get() + start, got.data() + 1), ippStsNoErr);
        double worst = 0, peak = 0;
        for (int k = 0; k < L; ++k) {
            worst =
                std::max(worst, double(std::hypot(got[k + 1].re - want[k].re, got[k + 1].im - want[k].im)));
            peak = std::max(peak, double(std::hypot(want[k].re, want[k].im)));
        }
        QVERIFY2(worst <= 1e-5 * peak,
                 qPrintable(QString("start %1: %2 of %3").arg(start).arg(worst).arg(peak)));
    }
}

void tst_IntelFft::argumentChecks()
{
    QVERIFY(!intel_fft::create(intel_fft::Domain::Real, 0));
    QVERIFY(!intel_fft::create(intel_fft::Domain::Complex, -4));
    auto real = intel_fft::create(intel_fft::Domain::Real, 8);
    auto cplx = intel_fft::create(intel_fft::Domain::Complex, 8);
    QVERIFY(real && cplx);
    std::vector<float> r(8);
    std::vector<Ipp32fc> c(8), c2(8);
    // The overload chosen by the argument types has to fit the domain given to create; the buffers
    // here are large enough, so the mismatch alone causes the error.
    QCOMPARE(real->forward(c.data(), c2.data()), ippStsContextMatchErr);
    QCOMPARE(cplx->forward(r.data(), c.data()), ippStsContextMatchErr);
    QCOMPARE(cplx->backward(c.data(), r.data()), ippStsContextMatchErr);
    // The cast picks the overload, since a bare nullptr would fit both the float and the complex
    // one.
    QCOMPARE(real->forward(static_cast<Ipp32f const*>(nullptr), c.data()), ippStsNullPtrErr);
    QCOMPARE(cplx->backward(c.data(), static_cast<Ipp32fc*>(nullptr)), ippStsNullPtrErr);
    // Not in place.
    QCOMPARE(cplx->forward(c.data(), c.data()), ippStsBadArgErr);
    QCOMPARE(real->backward(c.data(), reinterpret_cast<Ipp32f*>(c.data())), ippStsBadArgErr);
}

void tst_IntelFft::planSharing()
{
    // Descriptors of one length share their plans and outlive each other
    // in any order.
    const std::vector<float> x = randomReals(64, 2);
    std::vector<Ipp32fc> a(33), b(33);
    auto d1 = intel_fft::create(intel_fft::Domain::Real, 64);
    auto d2 = intel_fft::create(intel_fft::Domain::Real, 64);
    QCOMPARE(d1->forward(x.data(), a.data()), ippStsNoErr);
    d1.reset();
    QCOMPARE(d2->forward(x.data(), b.data()), ippStsNoErr);
    // Bitwise equality, stricter than the tolerances above: d2 must give the same bits after d1
    // has been destroyed.
    QCOMPARE(std::memcmp(a.data(), b.data(), sizeof(Ipp32fc) * 33), 0);
    d2.reset();
    // Made when no other descriptor of this length is alive, and still held to the bits d1 gave.
    auto d3 = intel_fft::create(intel_fft::Domain::Real, 64);
    QCOMPARE(d3->forward(x.data(), b.data()), ippStsNoErr);
    QCOMPARE(std::memcmp(a.data(), b.data(), sizeof(Ipp32fc) * 33), 0);
}

void tst_IntelFft::concurrentPlans()
{
    // Several threads make, use and drop descriptors of the same and of
    // different lengths at once; every result equals the one-thread result.
    const std::vector<int> lengths = {256, 1000, 4096, 24486, 256, 1000};
    std::vector<std::vector<Ipp32fc>> inputs, expected;
    // Expected results are computed before any thread starts; afterwards the workers only read
    // inputs and expected, so these need no lock.
    for (int L : lengths) {
        inputs.push_back(randomComplex(L, unsigned(L)));
        auto fft = intel_fft::create(intel_fft::Domain::Complex, L);
        std::vector<Ipp32fc> out(L);
        fft->backward(inputs.back().data(), out.data());
        expected.push_back(out);
    }

    std::atomic<int> failures{0};
    // Holds the workers in a spin until all are constructed, so that their first create calls
    // overlap.
    std::atomic<bool> go{false};
    auto worker = [&](int id) {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 6; ++round) {
            for (size_t j = 0; j < lengths.size(); ++j) {
                // Each worker starts at another length: worker 0 at 256, worker 3 at 24486,
                // wrapping after six.
                const size_t k = (j + size_t(id)) % lengths.size();
                const int L = lengths[k];
                auto fft = intel_fft::create(intel_fft::Domain::Complex, L);
                // Created and dropped without a transform, which adds plan making of the other
                // domain to the contention.
                auto real = intel_fft::create(intel_fft::Domain::Real, 2 * L);
                if (!fft || !real) {
                    // Counted in an atomic, because a Qt Test check inside the lambda would only
                    // return from the lambda.
                    ++failures;
                    continue;
                }
                std::vector<Ipp32fc> out(L);
                if (fft->backward(inputs[k].data(), out.data()) != ippStsNoErr ||
                    std::memcmp(out.data(), expected[k].data(), sizeof(Ipp32fc) * L) != 0)
                    ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t);
    go = true;
    // The joins come before the final count is read and before the locals captured by reference go
    // out of scope.
    for (auto& t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
}

// The class is declared in a .cpp, so its moc output has to be included below for Q_OBJECT to
// link.
QTEST_GUILESS_MAIN(tst_IntelFft)
#include "tst_intelfft.moc"
