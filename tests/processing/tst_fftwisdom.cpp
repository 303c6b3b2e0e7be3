// The FFT wisdom on disk: loading, the warning for a bad file, tuning in the
// tuner program while frames go on with estimated plans, and a second start
// that needs no tuning. Small lengths: tuning large ones takes seconds.

#include "FftWisdom.h"
#include "LogCapture.h"
#include "intel_fft.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using mathlib::FftWisdom;
using mathlib::intel_fft;

namespace {

// One forward and backward complex transform of a fixed signal.
std::vector<Ipp32fc> roundTrip(intel_fft const& fft)
{
    const int n = fft.length();
    std::vector<Ipp32fc> in(static_cast<size_t>(n)), spec(in.size()), back(in.size());
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = {float(std::sin(0.01 * i)), float(std::cos(0.37 * i))};
    if (fft.forward(in.data(), spec.data()) != ippStsNoErr ||
        fft.backward(spec.data(), back.data()) != ippStsNoErr)
        return {};
    spec.insert(spec.end(), back.begin(), back.end());
    return spec;
}

bool closeTo(std::vector<Ipp32fc> const& a, std::vector<Ipp32fc> const& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].re - b[i].re) > 1e-4f || std::fabs(a[i].im - b[i].im) > 1e-4f)
            return false;
    return true;
}

} // namespace

class tst_FftWisdom : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void wisdomFile_data();
    void wisdomFile();
    void tunedOnceThenKept();
    void defaultPathInCache();

private:
    QTemporaryDir m_dir;
    QString wisdomPath() const { return m_dir.filePath(QStringLiteral("cache/fftw-wisdom")); }
};

void tst_FftWisdom::cleanup()
{
    // Never leaves a tuner running, nor wisdom for the next case.
    FftWisdom::stop();
    FftWisdom::forget();
    QFile::remove(wisdomPath());
}

void tst_FftWisdom::wisdomFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("warns");
    const QByteArray good =
        "(fftw-3.3.10 fftwf_wisdom #x00000000 #x00000000 #x00000000 #x00000000\n"
        "  (fftwf_codelet_n1fv_32_avx 0 #x10bdd #x10bdd #x0 #x394ab24e #x6c1b6ea2 #x4b0b9ec3 "
        "#x0d7ea43b)\n)\n";
    QTest::newRow("missing") << false << QByteArray() << false;
    QTest::newRow("empty") << true << QByteArray() << true;
    QTest::newRow("corrupt") << true << QByteArray("\x01\x02 not wisdom at all") << true;
    QTest::newRow("truncated") << true << good.left(good.size() / 2) << true;
    QTest::newRow("foreign")
        << true << QByteArray("(fftw-3.3.10 fftw_wisdom #x3c273403 #x6fa6d8ba #xb0a7b0e6 #x7d15b7ad\n)\n")
        << true;
}

void tst_FftWisdom::wisdomFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, warns);
    QVERIFY(m_dir.isValid());
    QDir().mkpath(QFileInfo(wisdomPath()).absolutePath());
    if (exists) {
        QFile f(wisdomPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    zeftest::LogCapture cap;
    FftWisdom::start(wisdomPath(), QString());
    if (warns)
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg,
                              "FftWisdom: ERROR FFT wisdom file ignored (corrupt, truncated or foreign): " +
                                  wisdomPath()}});
    else
        ZEF_EXPECT_NO_LOG(cap);
    // Estimated plans, working.
    auto fft = intel_fft::create(intel_fft::Domain::Complex, 1024);
    QVERIFY(fft);
    QVERIFY(!fft->tuned());
    QVERIFY(!roundTrip(*fft).empty());
    // The file is left as it was.
    QCOMPARE(QFile::exists(wisdomPath()), exists);
    ZEF_EXPECT_NO_LOG(cap);
}

void tst_FftWisdom::tunedOnceThenKept()
{
    QVERIFY(m_dir.isValid());
    zeftest::LogCapture cap;
    FftWisdom::start(wisdomPath(), QStringLiteral(ZEF_FFT_TUNER));
    auto complexFft = intel_fft::create(intel_fft::Domain::Complex, 1024);
    auto realFft = intel_fft::create(intel_fft::Domain::Real, 4096);
    QVERIFY(complexFft && realFft);
    // The frame goes on at once with the estimated plans.
    QVERIFY(!complexFft->tuned());
    QVERIFY(!realFft->tuned());
    const auto estimated = roundTrip(*complexFft);
    QTRY_VERIFY_WITH_TIMEOUT(complexFft->tuned() && realFft->tuned(), 60000);
    // The plans are swapped first; the run ends once its wisdom is saved.
    QTRY_COMPARE(FftWisdom::pendingTunings(), 0);
    QVERIFY(FftWisdom::tunerRuns() >= 1);
    // The same descriptor now runs the tuned plans: the same results up to
    // rounding.
    QVERIFY(closeTo(roundTrip(*complexFft), estimated));
    QVERIFY(QFile::exists(wisdomPath()));
    ZEF_EXPECT_NO_LOG(cap);

    // A second start with the saved wisdom: tuned plans at once, no tuner.
    complexFft.reset();
    realFft.reset();
    FftWisdom::stop();
    FftWisdom::forget();
    FftWisdom::start(wisdomPath(), QStringLiteral(ZEF_FFT_TUNER));
    complexFft = intel_fft::create(intel_fft::Domain::Complex, 1024);
    realFft = intel_fft::create(intel_fft::Domain::Real, 4096);
    QVERIFY(complexFft && realFft);
    QVERIFY(complexFft->tuned());
    QVERIFY(realFft->tuned());
    QCOMPARE(FftWisdom::pendingTunings(), 0);
    QCOMPARE(FftWisdom::tunerRuns(), 0);
    QVERIFY(closeTo(roundTrip(*complexFft), estimated));
    ZEF_EXPECT_NO_LOG(cap);
}

void tst_FftWisdom::defaultPathInCache()
{
    // The test's environment points the cache away from the real home.
    const QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    QVERIFY(!cache.isEmpty());
    QVERIFY2(FftWisdom::defaultPath().startsWith(cache), qPrintable(FftWisdom::defaultPath()));
    QVERIFY(FftWisdom::defaultPath().endsWith(QLatin1String("/fftw-wisdom")));
}

QTEST_GUILESS_MAIN(tst_FftWisdom)
#include "tst_fftwisdom.moc"
