/*
 * Runs the kernels on small fixed arrays and on random data from fixed seeds, and holds the
 * results against one of three yardsticks: a plain scalar or double-precision computation, the
 * same work done in separate calls, or the same filter run in chunks, blocks or pool tasks. The
 * FIR splits and the one-sweep kernels must agree bit for bit, while log10 and the filter's
 * double-precision reference allow a small bound. Filter tests share the Fir helper, which sizes,
 * allocates and initialises a context before its first run. A test binary adds its own main and a
 * definition of C_ExpectedVariant, which statusTexts reads.
 */
#pragma once
// The vector-kernel layer: allocation, element-wise kernels, log10 statuses
// and accuracy, and the direct-form FIR against a double-precision reference.
// Run twice: against the library as built (the variant this machine
// selects) and against a baseline-only build of the kernels.

#include "LogCapture.h"
#include "PooledFir.h"
#include "VectorKernels.h"

#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float C_Inf = std::numeric_limits<float>::infinity();
const float C_NaN = std::numeric_limits<float>::quiet_NaN();

// Distance in units of the last place between two finite floats.
int64_t ulpDistance(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Float bits are sign and magnitude, so negative values are mirrored onto a scale that rises
    // with the value: -0.0 maps to 0 like +0.0, and the smallest negative subnormal to -1. The
    // arithmetic runs in 64 bits because the distance between the largest floats of each sign
    // doesn't fit 32.
    const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
    const int64_t lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
    return la > lb ? la - lb : lb - la;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, 4) == 0;
}

// Direct sum in double, in which a product of two floats is exact, so only the additions round. A
// history that is not empty must hold at least taps - 1 samples; an empty one means zeros before
// the input.
std::vector<double> referenceFir(std::vector<float> const& taps, std::vector<float> const& in,
                                 std::vector<float> const& history)
{
    const int t = int(taps.size());
    std::vector<double> out(in.size());
    for (int k = 0; k < int(in.size()); ++k) {
        double s = 0.0;
        for (int j = 0; j < t; ++j) {
            // A negative index counts back from the end of the history: with 3 taps and 2 stored
            // samples, output 0 takes -1 for j = 1 and reads history[1], the newest, then
            // history[0] for j = 2.
            const int idx = k - j;
            double x = 0.0;
            if (idx >= 0)
                x = in[idx];
            else if (!history.empty())
                x = history[history.size() + idx]; // oldest first
            s += double(taps[j]) * x;
        }
        out[k] = s;
    }
    return out;
}

// Owns the context and work buffer of one filter. The constructor asks for the sizes, allocates,
// then initialises, and that order is fixed since each step uses the result of the one before.
struct Fir {
    ipp_unique_ptr<Ipp8u> spec;
    ipp_unique_ptr<Ipp8u> buf;
    explicit Fir(std::vector<float> const& taps)
    {
        int specSize = 0, bufSize = 0;
        check(ippsFIRSRGetSize(int(taps.size()), &specSize, &bufSize), ippStsNoErr);
        spec = make_unique_ipp<Ipp8u>(specSize);
        buf = make_unique_ipp<Ipp8u>(bufSize);
        check(ippsFIRSRInit_32f(taps.data(), int(taps.size()), specPtr()), ippStsNoErr);
    }
    // Ends the process on a mismatch: QCOMPARE in here would just return from the helper, and the
    // test would go on with an unusable filter.
    static void check(IppStatus got, IppStatus want)
    {
        if (got != want)
            qFatal("FIR set-up failed: %d", int(got));
    }
    IppsFIRSpec_32f* specPtr() { return reinterpret_cast<IppsFIRSpec_32f*>(spec.get()); }
    // A null dlySrc stands for zeros before the input, and a null dlyDst for not keeping the last
    // samples. Each holds taps - 1 values.
    IppStatus run(float const* in, float* out, int len, float const* dlySrc = nullptr,
                  float* dlyDst = nullptr)
    {
        return ippsFIRSR_32f(in, out, len, specPtr(), dlySrc, dlyDst, buf.get());
    }
};

std::vector<float> gaussianTaps(int t)
{
    std::vector<float> k(t);
    // Centre and width follow the length: 512 taps give mu 256, sigma 64 and a peak near 0.00623.
    // Below 8 taps t / 8 is 0, and the fallback to 1 keeps the exponent from dividing by zero.
    const int mu = t / 2, sigma = t / 8 > 0 ? t / 8 : 1;
    for (int i = 0; i < t; ++i)
        k[i] = float(8.0 / (t * 2.5066282746310002) *
                     std::exp(-double((i - mu) * (i - mu)) / (2.0 * sigma * sigma)));
    return k;
}

} // namespace

class tst_VectorKernels : public QObject {
    Q_OBJECT

private slots:
    void allocation();
    void argumentChecks();
    void elementWise();
    void log10Status_data();
    void log10Status();
    void log10Accuracy();
    void fir_data();
    void fir();
    void firDelayLine();
    void firTapOrder_data();
    void firTapOrder();
    void fusedSweeps();
    void firPooled_data();
    void firPooled();
    void statusTexts();
};

// Each test binary defines which kernel variant it expects to run.
extern const char* const C_ExpectedVariant;

inline void tst_VectorKernels::allocation()
{
    for (int len : {1, 3, 1000, 1 << 20}) {
        Ipp32f* f = ippsMalloc_32f(len);
        Ipp32fc* c = ippsMalloc_32fc(len);
        QVERIFY(f && c);
        QCOMPARE(reinterpret_cast<uintptr_t>(f) % 64, uintptr_t(0));
        QCOMPARE(reinterpret_cast<uintptr_t>(c) % 64, uintptr_t(0));
        f[len - 1] = 1.0f; // the whole length is usable
        c[len - 1] = {1.0f, 2.0f};
        ippsFree(f);
        ippsFree(c);
    }
    // The raw allocators answer zero and negative lengths with null, while make_unique_ipp below
    // returns an empty pointer for 0 and throws for a negative length.
    QVERIFY(ippsMalloc_32f(0) == nullptr);
    QVERIFY(ippsMalloc_32f(-1) == nullptr);
    ippsFree(nullptr);

    auto owned = make_unique_ipp<Ipp32fc>(17);
    QVERIFY(owned);
    QCOMPARE(reinterpret_cast<uintptr_t>(owned.get()) % 64, uintptr_t(0));
    QVERIFY(!make_unique_ipp<float>(0));
    QVERIFY_EXCEPTION_THROWN(make_unique_ipp<float>(-1), std::bad_alloc);
    // 2^62 floats of 4 bytes are 2^64 bytes, which wraps to 0 in a 64-bit size. Unless the
    // multiplication is guarded, the request would look like an empty one.
    QVERIFY_EXCEPTION_THROWN(make_unique_ipp<float>(int64_t(1) << 62), std::bad_alloc);
}

inline void tst_VectorKernels::argumentChecks()
{
    float a[4] = {1, 2, 3, 4};
    float b[4] = {1, 1, 1, 1};
    Ipp32fc c[4] = {};
    // Each of these calls has a null pointer or a length below 1, with its other arguments valid,
    // so the status can come from one cause only.
    QCOMPARE(ippsZero_32f(nullptr, 4), ippStsNullPtrErr);
    QCOMPARE(ippsZero_32f(a, 0), ippStsSizeErr);
    QCOMPARE(ippsCopy_32f(a, nullptr, 4), ippStsNullPtrErr);
    QCOMPARE(ippsCopy_32fc(c, c, -1), ippStsSizeErr);
    QCOMPARE(ippsMul_32f(a, nullptr, b, 4), ippStsNullPtrErr);
    QCOMPARE(ippsAdd_32f(a, b, b, 0), ippStsSizeErr);
    QCOMPARE(ippsDivC_32f_I(2.0f, nullptr, 4), ippStsNullPtrErr);
    QCOMPARE(ippsPowerSpectr_32fc(c, a, 0), ippStsSizeErr);
    QCOMPARE(ippsLog10_32f(nullptr, a, 4), ippStsNullPtrErr);
    QCOMPARE(ippsLog10_32f(a, a, 0), ippStsSizeErr);
    QCOMPARE(ippsAtan2_32f(a, b, nullptr, 4), ippStsNullPtrErr);
    // Nothing was written by a rejected call.
    QCOMPARE(a[0], 1.0f);
    QCOMPARE(b[0], 1.0f);

    int specSize = -1, bufSize = -1;
    QCOMPARE(ippsFIRSRGetSize(0, &specSize, &bufSize), ippStsFIRLenErr);
    // The limit itself is accepted and one more is not, and at the limit the sizes reported must
    // still have room for all the taps.
    QCOMPARE(ippsFIRSRGetSize(ippsFIRMaxTapsLen + 1, &specSize, &bufSize), ippStsFIRLenErr);
    QCOMPARE(ippsFIRSRGetSize(ippsFIRMaxTapsLen, &specSize, &bufSize), ippStsNoErr);
    QVERIFY(specSize >= ippsFIRMaxTapsLen * int(sizeof(float)) && bufSize >= ippsFIRMaxTapsLen);
    QCOMPARE(ippsFIRSRGetSize(8, nullptr, &bufSize), ippStsNullPtrErr);
    QCOMPARE(ippsFIRSRGetSize(8, &specSize, &bufSize), ippStsNoErr);
    QVERIFY(specSize > 0 && bufSize > 0);
    auto spec = make_unique_ipp<Ipp8u>(specSize);
    auto buf = make_unique_ipp<Ipp8u>(bufSize);
    // Zeroed bytes make the context certain to be uninitialised; leftover heap contents would make
    // the mismatch below a matter of chance.
    std::memset(spec.get(), 0, size_t(specSize));
    auto* s = reinterpret_cast<IppsFIRSpec_32f*>(spec.get());
    QCOMPARE(ippsFIRSR_32f(a, b, 4, s, nullptr, nullptr, buf.get()), ippStsContextMatchErr);
    QCOMPARE(ippsFIRSRInit_32f(a, 0, s), ippStsFIRLenErr);
    QCOMPARE(ippsFIRSRInit_32f(a, ippsFIRMaxTapsLen + 1, s), ippStsFIRLenErr);
    QCOMPARE(ippsFIRSRInit_32f(nullptr, 4, s), ippStsNullPtrErr);
    QCOMPARE(ippsFIRSRInit_32f(a, 4, s), ippStsNoErr);
    // With a valid context, the length and then the missing work buffer are the only things left
    // to reject.
    QCOMPARE(ippsFIRSR_32f(a, b, 0, s, nullptr, nullptr, buf.get()), ippStsSizeErr);
    QCOMPARE(ippsFIRSR_32f(a, b, 4, s, nullptr, nullptr, nullptr), ippStsNullPtrErr);
}

inline void tst_VectorKernels::elementWise()
{
    const int n = 37; // not a multiple of any vector width
    std::vector<float> x(n), y(n), out(n);
    for (int i = 0; i < n; ++i) {
        // x runs from -3 to 15 in steps of 0.5 and y from 1 to 5, so products, sums and squares
        // are exact in float and no kernel can differ by rounding or by fusing.
        x[i] = 0.5f * float(i) - 3.0f;
        y[i] = 1.0f + float(i % 5);
    }
    QCOMPARE(ippsMul_32f(x.data(), y.data(), out.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        QCOMPARE(out[i], x[i] * y[i]);
    QCOMPARE(ippsAdd_32f(x.data(), y.data(), out.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        QCOMPARE(out[i], x[i] + y[i]);
    // The divisor comes first.
    QCOMPARE(ippsDiv_32f(y.data(), x.data(), out.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        QCOMPARE(out[i], x[i] / y[i]);
    QCOMPARE(ippsMulC_32f(x.data(), 3.0f, out.data(), n), ippStsNoErr);
    QCOMPARE(out[5], x[5] * 3.0f);
    QCOMPARE(ippsAddC_32f(x.data(), -2.0f, out.data(), n), ippStsNoErr);
    QCOMPARE(out[7], x[7] - 2.0f);
    QCOMPARE(ippsDivC_32f(x.data(), 4.0f, out.data(), n), ippStsNoErr);
    QCOMPARE(out[9], x[9] / 4.0f);

    // In place.
    std::vector<float> z = x;
    QCOMPARE(ippsMul_32f_I(y.data(), z.data(), n), ippStsNoErr);
    QCOMPARE(z[3], x[3] * y[3]);
    // Each in-place call starts from a fresh copy of x, or the results of earlier calls would pile
    // up.
    z = x;
    QCOMPARE(ippsAdd_32f_I(y.data(), z.data(), n), ippStsNoErr);
    QCOMPARE(z[3], x[3] + y[3]);
    z = x;
    QCOMPARE(ippsDiv_32f_I(y.data(), z.data(), n), ippStsNoErr);
    QCOMPARE(z[3], x[3] / y[3]);
    z = x;
    QCOMPARE(ippsMulC_32f_I(0.25f, z.data(), n), ippStsNoErr);
    QCOMPARE(z[11], x[11] * 0.25f);
    z = x;
    QCOMPARE(ippsAddC_32f_I(1.5f, z.data(), n), ippStsNoErr);
    QCOMPARE(z[11], x[11] + 1.5f);
    z = x;
    QCOMPARE(ippsDivC_32f_I(8.0f, z.data(), n), ippStsNoErr);
    QCOMPARE(z[11], x[11] / 8.0f);

    // Division by zero: a constant is refused untouched, an element warns.
    z = x;
    QCOMPARE(ippsDivC_32f_I(0.0f, z.data(), n), ippStsDivByZeroErr);
    QVERIFY(z == x);
    std::vector<float> d = y;
    d[2] = 0.0f;
    QCOMPARE(ippsDiv_32f(d.data(), x.data(), out.data(), n), ippStsDivByZero);
    QCOMPARE(out[2], -C_Inf); // x[2] = -2
    QCOMPARE(out[3], x[3] / y[3]);

    // Zero, copy, power spectrum, complex scaling.
    QCOMPARE(ippsZero_32f(z.data(), n), ippStsNoErr);
    for (float v : z)
        QCOMPARE(v, 0.0f);
    QCOMPARE(ippsCopy_32f(x.data(), z.data(), n), ippStsNoErr);
    QVERIFY(z == x);
    std::vector<Ipp32fc> c(n), c2(n);
    for (int i = 0; i < n; ++i)
        c[i] = {x[i], y[i]};
    QCOMPARE(ippsCopy_32fc(c.data(), c2.data(), n), ippStsNoErr);
    QCOMPARE(std::memcmp(c.data(), c2.data(), sizeof(Ipp32fc) * n), 0);
    QCOMPARE(ippsPowerSpectr_32fc(c.data(), out.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        QCOMPARE(out[i], x[i] * x[i] + y[i] * y[i]);
    QCOMPARE(ippsMulC_32fc_I(2.0f, c2.data(), n), ippStsNoErr);
    QCOMPARE(c2[4].re, 2.0f * x[4]);
    QCOMPARE(c2[4].im, 2.0f * y[4]);
    QCOMPARE(ippsZero_32fc(c2.data(), n), ippStsNoErr);
    QCOMPARE(c2[n - 1].re, 0.0f);
    QCOMPARE(c2[n - 1].im, 0.0f);

    // atan2: y first, x second, full circle.
    const float ys[5] = {0.0f, 1.0f, 1.0f, -1.0f, 0.0f};
    // The five points give 0, pi/2, 3pi/4, -3pi/4 and pi. The last one has y = +0.0 with a
    // negative x, which swapped arguments or a plain arctangent of y / x would get wrong.
    const float xs[5] = {1.0f, 0.0f, -1.0f, -1.0f, -1.0f};
    float r[5];
    QCOMPARE(ippsAtan2_32f(ys, xs, r, 5), ippStsNoErr);
    for (int i = 0; i < 5; ++i)
        QVERIFY(ulpDistance(r[i], float(std::atan2(double(ys[i]), double(xs[i])))) <= 1);
}

inline void tst_VectorKernels::log10Status_data()
{
    QTest::addColumn<QVector<float>>("in");
    QTest::addColumn<int>("status");
    QTest::addColumn<QVector<float>>("out");

    // Both zeros raise ippStsSingularity and negative input raises ippStsDomain, each with a
    // result still written. NaN passes through without a status.
    QTest::newRow("one") << QVector<float>{1.0f} << int(ippStsNoErr) << QVector<float>{0.0f};
    QTest::newRow("zero") << QVector<float>{0.0f} << int(ippStsSingularity) << QVector<float>{-C_Inf};
    QTest::newRow("negative zero") << QVector<float>{-0.0f} << int(ippStsSingularity)
                                   << QVector<float>{-C_Inf};
    QTest::newRow("minus one") << QVector<float>{-1.0f} << int(ippStsDomain) << QVector<float>{C_NaN};
    QTest::newRow("NaN") << QVector<float>{C_NaN} << int(ippStsNoErr) << QVector<float>{C_NaN};
    QTest::newRow("infinity") << QVector<float>{C_Inf} << int(ippStsNoErr) << QVector<float>{C_Inf};
    QTest::newRow("minus infinity") << QVector<float>{-C_Inf} << int(ippStsDomain) << QVector<float>{C_NaN};
    // The zero comes first and the negative value last, yet the status is ippStsDomain: the kernel
    // can't just report the first problem it meets.
    QTest::newRow("domain wins") << QVector<float>{0.0f, 10.0f, -3.0f} << int(ippStsDomain)
                                 << QVector<float>{-C_Inf, 1.0f, C_NaN};
    // The offending value sits in the vector body and in the tail.
    QVector<float> body(19, 100.0f), bodyOut(19, 2.0f);
    // Nineteen elements leave three over after blocks of 4, 8 or 16, so index 3 is in the first
    // block and index 18 in the remainder.
    body[3] = 0.0f;
    bodyOut[3] = -C_Inf;
    QTest::newRow("zero in body") << body << int(ippStsSingularity) << bodyOut;
    QVector<float> tail(19, 1000.0f), tailOut(19, 3.0f);
    tail[18] = -5.0f;
    tailOut[18] = C_NaN;
    QTest::newRow("negative in tail") << tail << int(ippStsDomain) << tailOut;
}

inline void tst_VectorKernels::log10Status()
{
    QFETCH(QVector<float>, in);
    QFETCH(int, status);
    QFETCH(QVector<float>, out);
    QVector<float> got(in.size(), 42.0f);
    QCOMPARE(int(ippsLog10_32f(in.constData(), got.data(), in.size())), status);
    for (int i = 0; i < in.size(); ++i) {
        if (std::isnan(out[i]))
            QVERIFY2(std::isnan(got[i]), qPrintable(QString::number(i)));
        else
            QCOMPARE(got[i], out[i]);
    }
    // In place gives the same.
    QVector<float> inPlace = in;
    QCOMPARE(int(ippsLog10_32f(inPlace.constData(), inPlace.data(), in.size())), status);
    for (int i = 0; i < in.size(); ++i)
        QVERIFY(sameBits(inPlace[i], got[i]) || (std::isnan(inPlace[i]) && std::isnan(got[i])));
}

inline void tst_VectorKernels::log10Accuracy()
{
    // Every binade of the float range, subnormals included, plus the values
    // near 1 where the result is small.
    std::vector<float> in;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> mant(1.0f, 2.0f);
    // 277 exponents with 40 values each. At -149 the mantissa no longer fits and ldexp rounds to
    // one or two times the smallest subnormal, so no input is 0 and the status stays ippStsNoErr.
    for (int e = -149; e <= 127; ++e)
        for (int k = 0; k < 40; ++k)
            in.push_back(std::ldexp(mant(rng), e));
    // Steps of 2^-23, the spacing of floats just above 1. Here log10 is close to 0, so an absolute
    // error too small to matter elsewhere becomes many ulps.
    for (int k = -2000; k <= 2000; ++k)
        in.push_back(1.0f + float(k) * 1.1920929e-7f);
    in.push_back(std::numeric_limits<float>::denorm_min());
    in.push_back(std::numeric_limits<float>::max());
    in.push_back(std::numeric_limits<float>::min());
    std::vector<float> out(in.size());
    QCOMPARE(ippsLog10_32f(in.data(), out.data(), int(in.size())), ippStsNoErr);
    int64_t worst = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const float ref = float(std::log10(double(in[i])));
        // Has to come before ulpDistance, which works on bit patterns and would place infinity one
        // step from the largest float.
        if (!std::isfinite(out[i]) && in[i] > 0)
            QFAIL(qPrintable(QString("non-finite result for %1").arg(double(in[i]), 0, 'g', 9)));
        worst = std::max(worst, ulpDistance(out[i], ref));
    }
    QVERIFY2(worst <= 1, qPrintable(QString("worst error %1 ulp").arg(worst)));
}

inline void tst_VectorKernels::fir_data()
{
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("len");
    QTest::addColumn<bool>("gaussian");

    QTest::newRow("512 Gaussian over 5000") << 512 << 5000 << true;
    // With 300 points and 512 taps each output reaches back before the start of the input. In the
    // last row, 64 taps over 64 points, the final output is the only one with a full window.
    QTest::newRow("512 Gaussian, shorter than taps") << 512 << 300 << true;
    QTest::newRow("8 Gaussian, odd length") << 8 << 1001 << true;
    QTest::newRow("one tap") << 1 << 77 << false;
    QTest::newRow("random 33 taps over 70") << 33 << 70 << false;
    QTest::newRow("random 100 taps, len = taps - 1") << 100 << 99 << false;
    QTest::newRow("random 64 taps, len = taps") << 64 << 64 << false;
}

inline void tst_VectorKernels::fir()
{
    QFETCH(int, taps);
    QFETCH(int, len);
    QFETCH(bool, gaussian);

    std::mt19937 rng(taps * 31 + len);
    std::uniform_real_distribution<float> pos(0.01f, 1.0f);
    std::vector<float> k = gaussian ? gaussianTaps(taps) : std::vector<float>(taps);
    if (!gaussian)
        for (float& v : k)
            v = pos(rng);
    // Positive data, as the amplitude powers are, so relative error is meaningful.
    std::vector<float> in(len);
    for (float& v : in)
        v = pos(rng) * (rng() % 97 == 0 ? 1000.0f : 1.0f);

    Fir f(k);
    std::vector<float> out(len, C_NaN), again(len, C_NaN);
    QCOMPARE(f.run(in.data(), out.data(), len), ippStsNoErr);
    const std::vector<double> ref = referenceFir(k, in, {});
    for (int i = 0; i < len; ++i) {
        const double rel = std::fabs(out[i] - ref[i]) / std::fabs(ref[i]);
        // Written as a negated <= so that NaN fails too; out is filled with NaN beforehand, and an
        // unwritten element is caught here.
        if (!(rel <= 1e-5))
            QFAIL(qPrintable(QString("out[%1] = %2, reference %3")
                                 .arg(i)
                                 .arg(double(out[i]), 0, 'g', 9)
                                 .arg(ref[i], 0, 'g', 12)));
    }

    // A second call starts again from a zero delay line: same input, same bits.
    std::vector<float> other(len, 5.0f);
    // The run over other data in between would expose samples left in the context or work buffer
    // by an earlier call.
    std::vector<float> scratch(len);
    QCOMPARE(f.run(other.data(), scratch.data(), len), ippStsNoErr);
    QCOMPARE(f.run(in.data(), again.data(), len), ippStsNoErr);
    QCOMPARE(std::memcmp(out.data(), again.data(), sizeof(float) * len), 0);
}

inline void tst_VectorKernels::firDelayLine()
{
    // Filtering in chunks through the delay line gives the one-pass result,
    // bit for bit (every output sums in the same order).
    const int taps = 40, len = 1000;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> k(taps), in(len);
    for (float& v : k)
        v = u(rng);
    for (float& v : in)
        v = u(rng);
    Fir f(k);
    std::vector<float> whole(len), chunked(len);
    QCOMPARE(f.run(in.data(), whole.data(), len), ippStsNoErr);

    std::vector<float> dly(taps - 1, 0.0f);
    int pos = 0;
    // The pieces sum to 1000. After the 5 the delay line holds 34 zeros and 5 inputs, so it has to
    // shift and not just be overwritten; 39 replaces it exactly and 1 shifts it by a single
    // sample.
    for (int chunk : {5, 39, 1, 100, 855}) {
        // Source and destination of the delay line are the same array, so the kernel has to finish
        // with the old samples before it stores the new ones.
        QCOMPARE(f.run(in.data() + pos, chunked.data() + pos, chunk, dly.data(), dly.data()), ippStsNoErr);
        pos += chunk;
    }
    QCOMPARE(pos, len);
    QCOMPARE(std::memcmp(whole.data(), chunked.data(), sizeof(float) * len), 0);
    // The delay line ends holding the last inputs, oldest first.
    for (int i = 0; i < taps - 1; ++i)
        QCOMPARE(dly[i], in[len - (taps - 1) + i]);

    // A given history is used as the samples before the input.
    std::vector<float> hist(taps - 1);
    for (float& v : hist)
        v = u(rng);
    std::vector<float> out(50);
    QCOMPARE(f.run(in.data(), out.data(), 50, hist.data(), nullptr), ippStsNoErr);
    const std::vector<double> ref = referenceFir(k, std::vector<float>(in.begin(), in.begin() + 50), hist);
    // Data and taps have both signs and may cancel to nearly 0, so the bound is absolute and not
    // relative as in fir.
    for (int i = 0; i < 50; ++i)
        QVERIFY(std::fabs(out[i] - ref[i]) <= 1e-5);
}

inline void tst_VectorKernels::firTapOrder_data()
{
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("len");
    // Tap counts around the register-blocked kernels' thresholds, lengths
    // with ragged ends and shorter than the history.
    QTest::newRow("40 taps over 1000") << 40 << 1000;
    QTest::newRow("56 taps over 1003") << 56 << 1003;
    QTest::newRow("112 taps over 2053") << 112 << 2053;
    QTest::newRow("240 taps over 4099") << 240 << 4099;
    QTest::newRow("512 taps over 5000") << 512 << 5000;
    QTest::newRow("512 taps over 300") << 512 << 300;
    QTest::newRow("700 taps over 1031") << 700 << 1031;
}

inline void tst_VectorKernels::firTapOrder()
{
    // Every output is its products summed in tap order, each with one
    // multiply-add: unfused in the baseline build, fused in the FMA builds
    // (whose last outputs of a call may be left unfused), whatever the
    // blocking. Data with NaN, infinities, zeros and spikes; a zero tap of
    // each sign.
    QFETCH(int, taps);
    QFETCH(int, len);
    std::mt19937 rng(uint32_t(taps * 7 + len));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> k(static_cast<size_t>(taps)), in(static_cast<size_t>(len));
    for (float& v : k)
        v = u(rng);
    // Zero taps must still be multiplied: 0 times infinity or NaN is NaN, so skipping them changes
    // the result.
    k[1] = 0.0f;
    k[size_t(taps) / 2] = -0.0f;
    // Values of 1e30 swamp the ordinary ones, which makes the order of summation visible in the
    // result.
    const float specials[] = {C_NaN, C_Inf, -C_Inf, 0.0f, -0.0f, 1e30f, -1e30f, 1e-40f};
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = rng() % 211 == 0 ? specials[rng() % 8] : u(rng);
    Fir f(k);
    std::vector<float> out(static_cast<size_t>(len));
    QCOMPARE(f.run(in.data(), out.data(), len), ippStsNoErr);

    // Any variant but default is taken to use fused multiply-add; this decides which of the two
    // sums below is accepted.
    const bool fusedBuild = std::strcmp(ippKernelVariant(), "default") != 0;
    auto same = [](float a, float b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };
    for (int i = 0; i < len; ++i) {
        float fused = 0.0f, plain = 0.0f;
        // The sum starts at the last tap, thus at the oldest sample, and ends at tap 0.
        // Floating-point addition is not associative, so the reversed order could give other bits.
        for (int j = taps - 1; j >= 0; --j) {
            const float x = i - j >= 0 ? in[size_t(i - j)] : 0.0f;
            fused = std::fma(k[size_t(j)], x, fused);
            // volatile forces the product to be rounded to float on its own; otherwise the
            // compiler might contract it with the addition into a fused operation and make plain
            // equal to fused.
            volatile float product = k[size_t(j)] * x;
            plain = plain + product;
        }
        const float o = out[size_t(i)];
        if (fusedBuild ? !(same(o, fused) || same(o, plain)) : !same(o, plain))
            QFAIL(qPrintable(QString("out[%1] = %2, in tap order %3 fused, %4 unfused")
                                 .arg(i)
                                 .arg(double(o), 0, 'g', 9)
                                 .arg(double(fused), 0, 'g', 9)
                                 .arg(double(plain), 0, 'g', 9)));
    }
    // Short pieces, which the kernels take in smaller blocks, give the same bits.
    std::vector<float> pieces(out.size(), 7.0f);
    // The first taps - 1 outputs need samples from before the input, and the inner kernel is given
    // no delay line, so they are taken over from the full run.
    const int d = taps - 1;
    std::copy(out.begin(), out.begin() + std::min(d, len), pieces.begin());
    for (int from = d; from < len; from += ippsFIRSRBlock)
        QCOMPARE(ippsFIRSRInner_32f(in.data(), pieces.data(), from, std::min(ippsFIRSRBlock, len - from),
                                    f.specPtr()),
                 ippStsNoErr);
    QCOMPARE(std::memcmp(out.data(), pieces.data(), sizeof(float) * out.size()), 0);
}

inline void tst_VectorKernels::fusedSweeps()
{
    // Each one-sweep kernel gives the bits and statuses of its steps made
    // one after the other, special values and a ragged tail included.
    const int n = 1003;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<float> x(n);
    std::vector<Ipp32fc> s(n), p(n);
    const float specials[] = {0.0f, -0.0f, C_NaN, C_Inf, -C_Inf, -1.0f, 1e-42f, 3e38f};
    // Every 37th element takes the next of the eight special values; the others in x are not
    // negative, so ippStsDomain below comes from the special ones.
    for (int i = 0; i < n; ++i) {
        const bool special = i % 37 == 0;
        x[i] = special ? specials[(i / 37) % 8] : std::fabs(u(rng)) * 1e3f;
        s[i] = {special ? specials[(i / 37) % 8] : u(rng), u(rng)};
        p[i] = {u(rng), i % 41 == 0 ? C_NaN : u(rng)};
    }
    std::vector<float> a(n), b(n), scratch(n);
    // With two false the second factor is still passed as 0.71 and must have no effect.
    for (bool two : {false, true}) {
        QCOMPARE(ippsPowerSpectr_32fc(s.data(), a.data(), n), ippStsNoErr);
        QCOMPARE(ippsPowerSpectr_32fc(p.data(), scratch.data(), n), ippStsNoErr);
        QCOMPARE(ippsAdd_32f_I(scratch.data(), a.data(), n), ippStsNoErr);
        QCOMPARE(ippsMulC_32f_I(1.37f, a.data(), n), ippStsNoErr);
        if (two)
            QCOMPARE(ippsMulC_32f_I(0.71f, a.data(), n), ippStsNoErr);
        QCOMPARE(ippsPowerSpectrSumMulC_32fc(s.data(), p.data(), 1.37f, 0.71f, two, b.data(), n),
                 ippStsNoErr);
        QCOMPARE(std::memcmp(a.data(), b.data(), sizeof(float) * n), 0);
    }

    const IppStatus st = ippsLog10_32f(x.data(), a.data(), n);
    QCOMPARE(st, ippStsDomain);
    QCOMPARE(ippsMulC_32f_I(10.0f, a.data(), n), ippStsNoErr);
    QCOMPARE(ippsLog10MulC_32f(x.data(), 10.0f, b.data(), n), st);
    QCOMPARE(std::memcmp(a.data(), b.data(), sizeof(float) * n), 0);

    const float floorValue = std::numeric_limits<float>::min();
    std::vector<float> clampedIn(x);
    // Zeros and negatives go to the floor and NaN stays. A positive subnormal such as 1e-42 is
    // left alone although it is below the floor, and the clamping kernel has to follow the same
    // rule to match.
    for (float& v : clampedIn)
        if (!(v > 0.0f) && !std::isnan(v))
            v = floorValue;
    QCOMPARE(ippsLog10_32f(clampedIn.data(), a.data(), n), ippStsNoErr);
    QCOMPARE(ippsMulC_32f_I(10.0f, a.data(), n), ippStsNoErr);
    bool clamped = false;
    QCOMPARE(ippsClampLog10MulC_32f(x.data(), floorValue, 10.0f, b.data(), n, &clamped), ippStsNoErr);
    QVERIFY(clamped);
    QCOMPARE(std::memcmp(a.data(), b.data(), sizeof(float) * n), 0);
    // Elements 1 to 36 lie between the special values at 0 and 37, so nothing is clamped. The flag
    // is still true from the call above, so the kernel has to clear it itself.
    QCOMPARE(ippsClampLog10MulC_32f(clampedIn.data() + 1, floorValue, 10.0f, b.data(), 36, &clamped),
             ippStsNoErr);
    QVERIFY(!clamped);
    QCOMPARE(ippsClampLog10MulC_32f(x.data(), floorValue, 10.0f, b.data(), n, nullptr), ippStsNullPtrErr);
}

inline void tst_VectorKernels::firPooled_data()
{
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("len");
    QTest::addColumn<bool>("history");
    QTest::addColumn<bool>("split"); // whether the range is worth the pool

    QTest::newRow("1 point") << 512 << 1 << false << false;
    QTest::newRow("2 points, history") << 512 << 2 << true << false;
    QTest::newRow("499 points") << 512 << 499 << false << false;
    QTest::newRow("40000 points, history") << 512 << 40000 << true << true;
    QTest::newRow("odd taps, ragged end") << 333 << 70001 << false << true;
    QTest::newRow("1M points") << 512 << (1 << 20) << false << true;
}

inline void tst_VectorKernels::firPooled()
{
    // The split on the pool gives the sequential call's bits, with NaN,
    // zeros and spikes in the data, whatever the pool's size.
    QFETCH(int, taps);
    QFETCH(int, len);
    QFETCH(bool, history);
    QFETCH(bool, split);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Rows marked split expect tasks, which a pool of one or two threads might not yield, so the
    // size is raised to at least 4. It is put back after the runs.
    pool->setMaxThreadCount(std::max(threads, 4));

    std::mt19937 rng(uint32_t(taps + len));
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> in(static_cast<size_t>(len));
    for (float& v : in) {
        v = u(rng);
        // One draw decides: of 10007 outcomes one gives NaN, 19 give zero and 5 a spike. Over 2^20
        // points that is about 105, 1991 and 524 elements.
        const uint32_t r = rng() % 10007;
        if (r == 0)
            v = C_NaN;
        else if (r < 20)
            v = 0.0f;
        else if (r < 25)
            v = 1e30f;
    }
    std::vector<float> hist(static_cast<size_t>(taps - 1));
    for (float& v : hist)
        v = u(rng);
    Fir f(gaussianTaps(taps));
    float const* dly = history ? hist.data() : nullptr;
    std::vector<float> seq(static_cast<size_t>(len), 1.0f), pooled(static_cast<size_t>(len), 2.0f);
    QCOMPARE(f.run(in.data(), seq.data(), len, dly), ippStsNoErr);
    // Checks first that the row really exercises the branch it claims: a task count of 0 stands
    // for no split.
    QCOMPARE(split, mathlib::PooledFir::taskCount(len, taps, pool->maxThreadCount()) > 0);
    QCOMPARE(mathlib::PooledFir::run(in.data(), pooled.data(), len, f.specPtr(), dly, f.buf.get()),
             ippStsNoErr);
    pool->setMaxThreadCount(threads);
    QCOMPARE(std::memcmp(seq.data(), pooled.data(), sizeof(float) * size_t(len)), 0);
    // The statuses are the sequential call's.
    QCOMPARE(mathlib::PooledFir::run(in.data(), pooled.data(), 0, f.specPtr(), dly, f.buf.get()),
             ippStsSizeErr);
    QCOMPARE(mathlib::PooledFir::run(nullptr, pooled.data(), len, f.specPtr(), dly, f.buf.get()),
             ippStsNullPtrErr);
}

inline void tst_VectorKernels::statusTexts()
{
    for (IppStatus s :
         {ippStsNoErr, ippStsSizeErr, ippStsNullPtrErr, ippStsMemAllocErr, ippStsDivByZeroErr,
          ippStsContextMatchErr, ippStsFIRLenErr, ippStsDivByZero, ippStsDomain, ippStsSingularity}) {
        const char* text = ippGetStatusString(s);
        QVERIFY(text != nullptr);
        QVERIFY(std::strlen(text) > 0);
    }
    const QByteArray variant = ippKernelVariant();
#ifdef ZEF_KERNELS_NO_V4
    QVERIFY(variant != "x86-64-v4");
#endif
    // Null accepts the three known variants; a binary that defines a name is held to it.
    if (C_ExpectedVariant != nullptr)
        QCOMPARE(variant, QByteArray(C_ExpectedVariant));
    else
        QVERIFY(variant == "x86-64-v4" || variant == "x86-64-v3" || variant == "default");
    // For the test output, not the log, which must stay empty.
    std::printf("kernel variant: %s\n", variant.constData());
}
