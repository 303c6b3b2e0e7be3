#pragma once
// Helpers of the UI model's tests: small synthetic frames (a fibre of n
// points at 0.01 ns a point with reflections at 2 and 8 ns and a 2 dB loss
// at 5 ns), the information lines of a log, and a split suite's addresses.

#include "LogCapture.h"
#include "SyntheticFrame.h"

#include <QStringList>

namespace zeftest {

// The loopback address 127.0.0.<first + k - 1> for part k of a suite split
// into parts (ZEF_TEST_PART), 127.0.0.<first> when it is not split: the
// program's ports are fixed and the parts run at the same time.
inline QString partAddress(int first)
{
    const int part = qEnvironmentVariable("ZEF_TEST_PART").section(QLatin1Char('/'), 0, 0).toInt();
    return QStringLiteral("127.0.0.%1").arg(first + qMax(part, 1) - 1);
}

inline SyntheticFrame smallFrame(QString const& timestamp = QStringLiteral("01/02/2024 03:04:05.678"),
                                 int n = 2048, int mode = 200, int type = 0, uint32_t seed = 1)
{
    SyntheticFibre f;
    f.n = n;
    f.scanRange_GHz = 100.0f;
    f.beforeFrontPanel_pts = 100;
    f.spikes = {{2.0, -40.0}, {8.0, -45.0}};
    f.losses = {{5.0, 2.0}};
    f.fibreEnd_ns = 15.0;
    f.timestamp = timestamp;
    f.acquisitionMode_ns = mode;
    f.acquisitionType = type;
    f.seed = seed;
    return makeSyntheticFrame(f);
}

// A reflection frame with three spikes along a 200 ns fibre, as an
// instrument sends it; the seed also gives it a time stamp (and so a trace
// name) of its own.
inline SyntheticFrame spikedFrame(uint32_t seed)
{
    SyntheticFibre f;
    f.n = 32768;
    f.scanRange_GHz = 100.0f;
    f.beforeFrontPanel_pts = 2000;
    f.displayEndIndex = f.n / 2 - 1;
    f.focusLength_ns = 20.0f;
    f.spikes = {{0.0, 0.0}, {60.0, -26.0}, {130.0, -14.0}};
    f.seed = seed;
    f.timestamp = QStringLiteral("01/02/2024 03:04:%1.000").arg(seed % 60, 2, 10, QLatin1Char('0'));
    return makeSyntheticFrame(f);
}

// spikedFrame with two reflections 2 ns wide instead of the two spikes, at
// 60 and 130 ns, each peaking 1 ns in: wide enough to be reported as events
// under the default RL window. The level before the front panel is the
// fibre's: a step there would open one event that never closes.
inline SyntheticFrame reflectionsFrame(uint32_t seed)
{
    SyntheticFibre f;
    f.noiseFloor_dB = f.backscatter_dB;
    f.n = 32768;
    f.scanRange_GHz = 100.0f;
    f.beforeFrontPanel_pts = 2000;
    f.displayEndIndex = f.n / 2 - 1;
    f.focusLength_ns = 20.0f;
    for (double start : {60.0, 130.0}) {
        for (int k = 0; k < 200; ++k)
            f.spikes.append({start + 0.01 * k, k == 100 ? -26.0 : -30.0});
    }
    f.seed = seed;
    f.timestamp = QStringLiteral("01/02/2024 03:04:%1.000").arg(seed % 60, 2, 10, QLatin1Char('0'));
    return makeSyntheticFrame(f);
}

inline QStringList infoLinesStartingWith(QList<LogLine> const& lines, QString const& prefix)
{
    QStringList out;
    for (LogLine const& l : lines) {
        if (l.type == QtInfoMsg && l.text.startsWith(prefix))
            out << l.text;
    }
    return out;
}

} // namespace zeftest
