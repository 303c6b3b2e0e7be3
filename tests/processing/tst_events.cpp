// Event search: the scan rules on hand-made return-loss and insertion-loss
// traces, and whole synthetic fibres (backscatter at a calibrated-like level
// with a reflective spike and loss steps) through amplitude, RL/IL and events.

#include "LogCapture.h"
#include "OfdrCalculation.h"
#include "StringCodes.h"
#include "TraceOptions.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

// Opens up the state the tests arrange and inspect.
class Calc : public OfdrCalculation {
public:
    using OfdrCalculation::m_acquisition;
    using OfdrCalculation::m_insertionLoss;
    using OfdrCalculation::m_linearAmplitude;
    using OfdrCalculation::m_results;
    using OfdrCalculation::m_returnLoss;
    using OfdrCalculation::m_smoothedReturnLoss;
    using OfdrCalculation::m_spSize;
    using OfdrCalculation::m_unitConversion;

    // n points at 5000 GHz (0.0002 ns per sample), 100 of them before the
    // front panel, the whole frame displayed.
    explicit Calc(int n, QVector<float> const& s = {}, QVector<float> const& p = {})
    {
        m_acquisition.scanRange_GHz = 5000.0f;
        m_acquisition.beforeFrontPanel_pts = 100;
        calculateXinc_ns();
        m_amplitudeFromUnwindowed = true;
        setSPData(n, s.isEmpty() ? QVector<float>(2 * n, 0.0f) : s,
                  p.isEmpty() ? QVector<float>(2 * n, 0.0f) : p);
        m_acquisition.displayStartIndex = 0;
        m_acquisition.displayEndIndex = n;
    }

    double locationOf(int index) const
    {
        return (double(index) - double(m_acquisition.displayStartIndex)) * m_acquisition.xInc_ns +
               m_acquisition.xStart_ns;
    }
};

struct Event {
    int index; // sample of the event's peak
    int type;  // 0 reflective, 1 loss
};

} // namespace

Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(QVector<Event>)

// A segment of constant value [from, to) of one of the four traces.
struct Segment {
    char trace; // 'r' return loss, 's' smoothed reference, 'i' insertion loss, 'a' linear amplitude
    int from;
    int to;
    float value;
};
Q_DECLARE_METATYPE(QVector<Segment>)

class TstEvents : public QObject {
    Q_OBJECT

private slots:
    void scanRules_data();
    void scanRules();
    void locationLimits();
    void emptyAndOutsideRanges();
    void spikeGivesOneReflection();
    void lossStepGivesOneLossEvent_data();
    void lossStepGivesOneLossEvent();
    void spikeWithLossGivesOnlyTheReflection_data();
    void spikeWithLossGivesOnlyTheReflection();
    void sameEventsAsTheSampleBySampleScan();

private:
    static QVector<float> fibre(int n, double level, QVector<QPair<int, double>> const& spikes,
                                QVector<QPair<int, double>> const& steps_dB);
    static void runDelayDomain(Calc& c, double rlWidth_m, double ilWidth_m);
};

namespace {

constexpr int C_N = 1000;
// A 10-sample reference lag and a 5-sample minimum length at 0.0002 ns.
constexpr double C_Width_ns = 0.0021;
constexpr float C_BaseRL = -80.0f;

void arrange(Calc& c, QVector<Segment> const& segments)
{
    for (int i = 0; i < c.m_spSize; ++i) {
        c.m_returnLoss.get()[i] = C_BaseRL;
        c.m_smoothedReturnLoss.get()[i] = C_BaseRL;
        c.m_insertionLoss.get()[i] = 0.0f;
        c.m_linearAmplitude.get()[i] = 1e-12f;
    }
    for (Segment const& seg : segments) {
        float* t = seg.trace == 'r'   ? c.m_returnLoss.get()
                   : seg.trace == 's' ? c.m_smoothedReturnLoss.get()
                   : seg.trace == 'i' ? c.m_insertionLoss.get()
                                      : c.m_linearAmplitude.get();
        for (int i = seg.from; i < seg.to; ++i)
            t[i] = seg.value;
    }
}

QVector<Event> eventsOf(Calc const& c)
{
    QVector<Event> got;
    for (int k = 0; k < c.m_results.eventLocations.size(); ++k) {
        const double idx =
            (double(c.m_results.eventLocations[k]) - c.m_acquisition.xStart_ns) / c.m_acquisition.xInc_ns +
            c.m_acquisition.displayStartIndex;
        got.append({int(std::lround(idx)), c.m_results.eventTypes[k]});
    }
    return got;
}

QString describe(QVector<Event> const& events)
{
    QStringList parts;
    for (Event const& e : events)
        parts << QString("%1@%2").arg(e.type == 0 ? "refl" : "loss").arg(e.index);
    return parts.join(", ");
}

} // namespace

void TstEvents::scanRules_data()
{
    QTest::addColumn<QVector<Segment>>("segments");
    QTest::addColumn<int>("displayStart");
    QTest::addColumn<QString>("expected");

    // Reflective events: RL above the lagged reference by more than 4 dB.
    QTest::newRow("reflection of half + 1 samples is reported")
        << QVector<Segment>{{'r', 100, 106, -75}, {'a', 103, 104, 1e-9f}} << 0 << "refl@103";
    QTest::newRow("reflection of half samples is dropped")
        << QVector<Segment>{{'r', 100, 105, -75}, {'a', 103, 104, 1e-9f}} << 0 << "";
    QTest::newRow("RL excess equal to the threshold opens nothing")
        << QVector<Segment>{{'r', 100, 200, -76}} << 0 << "";
    QTest::newRow("RL excess equal to the threshold ends the event")
        << QVector<Segment>{{'r', 100, 110, -75}, {'r', 110, 200, -76}, {'a', 104, 105, 1e-9f}} << 0
        << "refl@104";
    QTest::newRow("peak is the first strongest amplitude sample")
        << QVector<Segment>{{'r', 100, 120, -70}, {'a', 105, 106, 1e-9f}, {'a', 111, 112, 1e-9f}} << 0
        << "refl@105";
    QTest::newRow("reference is lagged by the RL width") << QVector<Segment>{{'r', 100, 120, -75},
                                                                             {'s', 90, 100, -73},
                                                                             {'a', 105, 106, 1e-9f},
                                                                             {'a', 115, 116, 1e-10f}}
                                                         << 0 << "refl@115";
    QTest::newRow("reference frozen while the event lasts")
        << QVector<Segment>{{'r', 100, 130, -75}, {'s', 95, 130, -60}, {'a', 125, 126, 1e-9f}} << 0
        << "refl@125";
    QTest::newRow("two reflections one sample apart") << QVector<Segment>{{'r', 100, 110, -75},
                                                                          {'r', 111, 121, -75},
                                                                          {'a', 102, 103, 1e-9f},
                                                                          {'a', 118, 119, 1e-9f}}
                                                      << 0 << "refl@102, refl@118";
    // At 110 the frozen reference ends the event; a fresh one (smoothed[100])
    // would open a new one right there, but the end index is not examined:
    // next, which therefore starts at 111 and peaks at 115, not at 110.
    QTest::newRow("end index is not examined again")
        << QVector<Segment>{{'r', 100, 110, -75},   {'r', 110, 120, -77},   {'r', 120, 130, -95},
                            {'s', 100, 110, -90},   {'a', 104, 105, 1e-9f}, {'a', 110, 111, 1e-9f},
                            {'a', 115, 116, 1e-10f}}
        << 0 << "refl@104, refl@115";
    QTest::newRow("reflection still open at the end is dropped")
        << QVector<Segment>{{'r', 900, C_N, -70}} << 0 << "";

    // Loss events: IL crossing below -2 dB.
    QTest::newRow("loss reported at its deepest point")
        << QVector<Segment>{{'i', 100, 120, -3}, {'i', 108, 109, -4}, {'i', 112, 113, -4}} << 0 << "loss@108";
    QTest::newRow("loss of half samples is dropped") << QVector<Segment>{{'i', 100, 105, -3}} << 0 << "";
    QTest::newRow("IL equal to the threshold opens nothing")
        << QVector<Segment>{{'i', 100, 200, -2}} << 0 << "";
    QTest::newRow("previous IL equal to the threshold is not above")
        << QVector<Segment>{{'i', 50, 100, -2}, {'i', 100, 200, -3}} << 0 << "";
    QTest::newRow("IL equal to the threshold ends the event")
        << QVector<Segment>{{'i', 100, 120, -3}, {'i', 120, 200, -2}, {'i', 110, 111, -5}} << 0 << "loss@110";
    QTest::newRow("loss already open at the display start")
        << QVector<Segment>{{'i', 50, 200, -3}, {'i', 150, 151, -6}} << 100 << "";
    QTest::newRow("loss from sample 0 has no crossing") << QVector<Segment>{{'i', 0, 200, -3}} << 0 << "";
    QTest::newRow("loss still open at the end is dropped")
        << QVector<Segment>{{'i', 900, C_N, -3}} << 0 << "";
    QTest::newRow("reflection replaces an open loss")
        << QVector<Segment>{{'i', 100, 200, -3}, {'r', 140, 160, -70}, {'a', 150, 151, 1e-9f}} << 0
        << "refl@150";
    QTest::newRow("reflection opens where a loss ends")
        << QVector<Segment>{{'i', 100, 150, -3}, {'r', 150, 170, -70}, {'a', 155, 156, 1e-9f}} << 0
        << "refl@155";
    QTest::newRow("reflection and loss in turn") << QVector<Segment>{{'r', 100, 120, -70},
                                                                     {'a', 101, 102, 1e-9f},
                                                                     {'i', 300, 320, -3},
                                                                     {'i', 301, 302, -3.5f}}
                                                 << 0 << "refl@101, loss@301";
}

void TstEvents::scanRules()
{
    QFETCH(QVector<Segment>, segments);
    QFETCH(int, displayStart);
    QFETCH(QString, expected);

    Calc c(C_N);
    arrange(c, segments);
    c.m_acquisition.displayStartIndex = displayStart;
    zeftest::LogCapture cap;
    c.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    ZEF_EXPECT_NO_LOG(cap);
    QCOMPARE(describe(eventsOf(c)), expected);
    QCOMPARE(c.m_results.eventLocations.size(), c.m_results.eventTypes.size());
}

void TstEvents::locationLimits()
{
    // Events at 103 (reflective) and 303 (loss), 10 samples each.
    Calc c(C_N);
    arrange(c, {{'r', 100, 110, -70}, {'a', 103, 104, 1e-9f}, {'i', 300, 310, -3}, {'i', 303, 304, -4}});
    const double refl = c.locationOf(103);
    const double loss = c.locationOf(303);

    c.findEvents(4.0, -2.0, refl, loss, C_Width_ns);
    QCOMPARE(describe(eventsOf(c)), QString());
    c.findEvents(4.0, -2.0, refl - 1e-9, loss + 1e-9, C_Width_ns);
    QCOMPARE(describe(eventsOf(c)), QString("refl@103, loss@303"));
    QCOMPARE(c.m_results.eventLocations[0], float(refl));

    // The location counts from the display start at x start.
    c.m_acquisition.displayStartIndex = 50;
    c.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    QCOMPARE(c.m_results.eventLocations.size(), 2);
    QCOMPARE(c.m_results.eventLocations[0],
             float((103 - 50) * c.m_acquisition.xInc_ns + c.m_acquisition.xStart_ns));
}

void TstEvents::emptyAndOutsideRanges()
{
    Calc c(C_N);
    arrange(c, {{'r', 100, 110, -70}, {'a', 103, 104, 1e-9f}});
    c.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    QCOMPARE(c.m_results.eventLocations.size(), 1);

    // A zero-length display range empties both lists.
    c.m_acquisition.displayStartIndex = c.m_acquisition.displayEndIndex = 100;
    c.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    QVERIFY(c.m_results.eventLocations.isEmpty());
    QVERIFY(c.m_results.eventTypes.isEmpty());

    // A range from a file may start before 0 and end past the data; a
    // negative width must not look past the data either (the sanitizers
    // watch the reads).
    c.m_acquisition.displayStartIndex = -40;
    c.m_acquisition.displayEndIndex = C_N + 500;
    c.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    QCOMPARE(describe(eventsOf(c)), QString("refl@103"));
    c.findEvents(4.0, -2.0, -1e9, 1e9, -C_Width_ns);
    c.findEvents(4.0, -2.0, -1e9, 1e9, std::nan(""));
    c.findEvents(4.0, -2.0, -1e9, 1e9, 1e300);

    // Nothing stored yet: nothing to scan.
    Calc empty(0);
    empty.m_acquisition.displayEndIndex = 100;
    empty.findEvents(4.0, -2.0, -1e9, 1e9, C_Width_ns);
    QVERIFY(empty.m_results.eventLocations.isEmpty());
}

// Linear amplitude of a fibre as the S channel (P stays 0): backscatter at
// `level` per sample, spikes added at their samples, loss steps in dB from
// their samples on.
QVector<float> TstEvents::fibre(int n, double level, QVector<QPair<int, double>> const& spikes,
                                QVector<QPair<int, double>> const& steps_dB)
{
    QVector<float> s(2 * n, 0.0f);
    for (int i = 0; i < n; ++i) {
        double power = level;
        for (auto const& st : steps_dB)
            if (i >= st.first)
                power *= std::pow(10.0, st.second / 10.0);
        for (auto const& sp : spikes)
            if (i == sp.first)
                power += sp.second;
        s[2 * i] = float(std::sqrt(power));
    }
    return s;
}

void TstEvents::runDelayDomain(Calc& c, double rlWidth_m, double ilWidth_m)
{
    const double f = c.m_unitConversion.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    c.m_results.rlSampleCount = uint64_t(c.m_spSize);
    c.computeLinearAmplitude();
    c.correctLinearAmpForDCOffset(c.m_linearAmplitude.get());
    c.computeRLandIL(rlWidth_m / f, ilWidth_m / f);
    // The trace's own defaults: 4 dB, -2 dB, -10 ... 200 ns, RL width in m.
    c.findEventsWithOptions(TraceOptions(), rlWidth_m, StringCodes::Unit_m);
}

namespace {
constexpr int C_FibreN = 40000;
constexpr double C_Backscatter = 1e-12;
// RL width 0.05 m at group index 1.4682: 2448 samples, half 1224.
constexpr int C_HalfRl = 1224;
} // namespace

void TstEvents::spikeGivesOneReflection()
{
    const int at = 20000;
    Calc c(C_FibreN, fibre(C_FibreN, C_Backscatter, {{at, 1e5 * C_Backscatter}}, {}));
    zeftest::LogCapture cap;
    runDelayDomain(c, 0.05, 0.2);
    ZEF_EXPECT_NO_LOG(cap);
    // The insertion loss dips right after the spike (its IL window sees the
    // spike on the left), starting at the very sample that ends the
    // reflective event: no loss event may open there.
    int dipStart = -1;
    for (int i = at; i < at + 3 * C_HalfRl && dipStart < 0; ++i)
        if (c.m_insertionLoss.get()[i] < -2.0f)
            dipStart = i;
    QCOMPARE(dipStart, at + C_HalfRl + 1);
    QCOMPARE(describe(eventsOf(c)), QString("refl@%1").arg(at));
    QCOMPARE(c.m_results.eventLocations[0], float(c.locationOf(at)));
}

void TstEvents::lossStepGivesOneLossEvent_data()
{
    QTest::addColumn<double>("step_dB");
    QTest::newRow("-6 dB") << -6.0206;
    QTest::newRow("-10 dB") << -10.0;
}

void TstEvents::lossStepGivesOneLossEvent()
{
    QFETCH(double, step_dB);
    const int at = 20000;
    Calc c(C_FibreN, fibre(C_FibreN, C_Backscatter, {}, {{at, step_dB}}));
    runDelayDomain(c, 0.05, 0.2);

    const QVector<Event> events = eventsOf(c);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].type, 1);
    QVERIFY2(std::abs(events[0].index - at) <= C_HalfRl, qPrintable(describe(events)));
    // The insertion loss at the event is half the step.
    QVERIFY(std::abs(c.m_insertionLoss.get()[events[0].index] - step_dB / 2.0) < 1e-3);
}

void TstEvents::spikeWithLossGivesOnlyTheReflection_data()
{
    QTest::addColumn<double>("step_dB");
    QTest::newRow("-6 dB") << -6.0;
    QTest::newRow("-10 dB") << -10.0;
    QTest::newRow("-20 dB") << -20.0;
}

void TstEvents::spikeWithLossGivesOnlyTheReflection()
{
    QFETCH(double, step_dB);
    const int at = 20000;
    Calc c(C_FibreN, fibre(C_FibreN, C_Backscatter, {{at, 1e5 * C_Backscatter}}, {{at, step_dB}}));
    runDelayDomain(c, 0.05, 0.2);
    // The loss does cross the threshold, inside the reflective event.
    QVERIFY(c.m_insertionLoss.get()[at] < -2.0f);
    QCOMPARE(describe(eventsOf(c)), QString("refl@%1").arg(at));
}

// The scan with its idle pre-scan finds the events of the plain scan over
// every sample, on noisy traces with many events, NaN and infinities.
void TstEvents::sameEventsAsTheSampleBySampleScan()
{
    const int n = 30000;
    Calc c(n);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float* rl = c.m_returnLoss.get();
    float* sm = c.m_smoothedReturnLoss.get();
    float* il = c.m_insertionLoss.get();
    float* amp = c.m_linearAmplitude.get();
    for (int i = 0; i < n; ++i) {
        // Long quiet stretches; some hold a reflection, then a loss, both
        // noisy enough to flicker at their edges.
        const int phase = i % 1500;
        const bool active = (i / 1500) % 3 == 1;
        const bool reflection = active && phase >= 100 && phase < 400;
        const bool loss = active && phase >= 600 && phase < 1100;
        rl[i] = (reflection ? -70.0f : -80.0f) + 2.5f * u(rng) * (phase % 7 == 0 ? 1.0f : 0.1f);
        sm[i] = -80.0f + 0.1f * u(rng);
        il[i] = (loss ? -0.2f : 0.5f) + 0.15f * u(rng) * (phase % 11 == 0 ? 1.0f : 0.1f);
        amp[i] = 1.0f + u(rng);
    }
    rl[7777] = std::numeric_limits<float>::quiet_NaN();
    il[12345] = std::numeric_limits<float>::quiet_NaN();
    sm[20000] = std::numeric_limits<float>::infinity();
    rl[25000] = std::numeric_limits<float>::infinity();
    const double rt = 3.0, it = 0.0, width_ns = 0.05;
    c.findEvents(rt, it, -1e9, 1e9, width_ns);

    // The plain scan, sample by sample.
    QVector<float> locations;
    QVector<int> types;
    const int lag = int(width_ns / c.m_acquisition.xInc_ns),
              half = int(0.5 * width_ns / c.m_acquisition.xInc_ns);
    int state = 0, start = 0, peak = 0;
    float ref = 0.0f;
    auto endEvent = [&](int i, int type) {
        if (i - start > half) {
            locations.append(float(c.locationOf(peak)));
            types.append(type);
        }
        state = 0;
    };
    for (int i = 0; i < n; ++i) {
        if (state == 1) {
            if (rl[i] - ref > float(rt)) {
                if (amp[i] > amp[peak])
                    peak = i;
            } else {
                endEvent(i, 0);
            }
            continue;
        }
        ref = sm[std::min(std::max(i - lag, 0), n - 1)];
        const bool prevAbove = i > 0 && il[i - 1] > float(it);
        if (rl[i] - ref > float(rt)) {
            state = 1;
            start = peak = i;
        } else if (il[i] < float(it) && prevAbove) {
            state = 2;
            start = peak = i;
        } else if (state == 2 && il[i] < float(it)) {
            if (il[i] < il[peak])
                peak = i;
        } else if (state == 2 && il[i] >= float(it)) {
            endEvent(i, 1);
        }
    }
    QVERIFY(types.count(0) > 5 && types.count(1) > 5);
    QCOMPARE(c.m_results.eventTypes, types);
    QCOMPARE(c.m_results.eventLocations, locations);
}

QTEST_GUILESS_MAIN(TstEvents)
#include "tst_events.moc"
