#pragma once
// The adaptive line sampling of the library graph over the compact stores,
// with the same output point for point: each key pixel's points collapse into
// at most four (first, minimum, maximum, last value). The library walks every
// point with branches; here the index span of a pixel follows from arithmetic
// (formula keys) or a search (sorted float keys), and the minimum and maximum
// over the span are vector reductions.

#include "CheckedCast.h"
#include "QCPDataContainer32.h"
#include "QCPDataContainer32NS.h"
#include "QCPDataContainer64.h"
#include "QCPMinMaxSummary.h"
#include "QCPStoreMath.h"

#include <QVector>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <type_traits>

class QCPLineSampler {
public:
    QCPLineSampler(const QCPAxis* keyAxis, bool adaptiveSampling)
        : m_keyAxis(keyAxis), m_adaptiveSampling(adaptiveSampling)
    {
    }

    // Appends the points to draw for [begin, end) of the store to out.
    void sample(const QCPDataContainer32& data, QCPDataContainer32::const_iterator begin,
                QCPDataContainer32::const_iterator end, QVector<QCPGraphData>& out) const
    {
        sampleFormula(begin, end, out, data.summary().get());
    }
    void sample(const QCPDataContainer64& data, QCPDataContainer64::const_iterator begin,
                QCPDataContainer64::const_iterator end, QVector<QCPGraphData>& out) const
    {
        sampleFormula(begin, end, out, data.summary().get());
    }
    void sample(const QCPDataContainer32NS& data, QCPDataContainer32NS::const_iterator begin,
                QCPDataContainer32NS::const_iterator end, QVector<QCPGraphData>& out) const
    {
        run(SortedKeys{data.keys().constData()}, data.values().constData(), begin.index(), end.index(), out,
            data.summary().get());
    }

    // Minimum and maximum of v[0..n), n >= 1, as the library's running
    // comparison gives them: NaN values are passed over unless the first
    // value is NaN, which then stays both minimum and maximum.
    static void minMax(const float* v, int n, double& minValue, double& maxValue);
    static void minMax(const double* v, int n, double& minValue, double& maxValue);

private:
    // Keys start + index * step.
    struct FormulaKeys {
        FormulaKeys(double start, double step)
            : start(start), step(step), ascending(step > 0 && std::isfinite(step) && std::isfinite(start))
        {
        }
        double at(int i) const { return static_cast<double>(i) * step + start; }
        // First index in (s, end] whose key is not below threshold: the end of
        // the pixel interval that starts at s.
        int intervalEnd(int s, int end, double threshold) const
        {
            int e = s + 1;
            if (ascending) {
                // Computed keys ascend with the index, so the quotient lands within
                // a point of the answer; the two loops settle it exactly.
                e = mathlib::checkedCast<int>(std::ceil((threshold - start) / step), s + 1, s + 1, end);
                while (e > s + 1 && !(at(e - 1) < threshold))
                    --e;
            }
            while (e < end && at(e) < threshold)
                ++e;
            return e;
        }
        double start;
        double step;
        bool ascending;
    };

    // Keys stored in ascending order (NaN keys last).
    struct SortedKeys {
        double at(int i) const { return static_cast<double>(keys[i]); }
        int intervalEnd(int s, int end, double threshold) const
        {
            int lo = s + 1;
            if (lo >= end || !(at(lo) < threshold))
                return lo;
            // Gallop, then bisect between the last key below and the first not below.
            int width = 1;
            int hi = lo + 1;
            while (hi < end && at(hi) < threshold) {
                lo = hi;
                width *= 2;
                hi = end - lo > width ? lo + width : end;
            }
            while (hi - lo > 1) {
                const int mid = lo + (hi - lo) / 2;
                if (at(mid) < threshold)
                    lo = mid;
                else
                    hi = mid;
            }
            return hi;
        }
        const float* keys;
    };

    // Values read backwards from the value of index 0: a run with a negative
    // step in key order.
    template <typename T> struct ReversedValues {
        const T* first;
        T operator[](int i) const { return first[-i]; }
        ReversedValues operator+(int i) const { return {first - i}; }
    };
    template <typename T> static ReversedValues<T> reversed(const T* first) { return {first}; }
    // The running comparison itself: a rare path.
    template <typename T> static void minMax(ReversedValues<T> v, int n, double& minValue, double& maxValue)
    {
        T mn = v[0];
        T mx = mn;
        for (int i = 1; i < n; ++i) {
            const T x = v[i];
            if (x < mn)
                mn = x;
            else if (x > mx)
                mx = x;
        }
        minValue = static_cast<double>(mn);
        maxValue = static_cast<double>(mx);
    }

    // The iterators carry the keys and values in key order. The summary
    // follows the values' own order, so a reversed run reads without it.
    template <class Iterator, typename V>
    void sampleFormula(const Iterator& begin, const Iterator& end, QVector<QCPGraphData>& out,
                       const QCPMinMaxSummary<V>* summary) const
    {
        const FormulaKeys keys(begin.start(), begin.step());
        if (begin.stride() < 0)
            run(keys, reversed(begin.values()), begin.index(), end.index(), out,
                static_cast<const QCPMinMaxSummary<V>*>(nullptr));
        else
            run(keys, begin.values(), begin.index(), end.index(), out, summary);
    }

    // minMax over values[s..e), e > s, through the summary.
    template <typename V>
    static void summaryMinMax(const QCPMinMaxSummary<V>& summary, const V* values, int s, int e,
                              double& minValue, double& maxValue)
    {
        V mn = values[s];
        V mx = mn;
        if (!std::isnan(mn))
            summary.fold(values, s + 1, e, mn, mx);
        minValue = static_cast<double>(mn);
        maxValue = static_cast<double>(mx);
    }

    // summary, when given, is that of values: it must outlive the call.
    template <class Keys, class Values, typename V>
    void run(const Keys& keys, Values values, int begin, int end, QVector<QCPGraphData>& out,
             const QCPMinMaxSummary<V>* summary) const
    {
        if (begin >= end)
            return;
        const int count = end - begin;
        int maxCount = std::numeric_limits<int>::max();
        if (m_adaptiveSampling) {
            const double keyPixelSpan =
                qAbs(m_keyAxis->coordToPixel(keys.at(begin)) - m_keyAxis->coordToPixel(keys.at(end - 1)));
            if (2 * keyPixelSpan + 2 < static_cast<double>(std::numeric_limits<int>::max()))
                maxCount = static_cast<int>(2 * keyPixelSpan + 2);
        }
        // Fewer than two points a pixel on average: every point as it is.
        if (!(m_adaptiveSampling && count >= maxCount)) {
            const int old = out.size();
            out.resize(old + count);
            QCPGraphData* o = out.data() + old;
            for (int i = begin; i < end; ++i)
                *o++ = QCPGraphData(keys.at(i), static_cast<double>(values[i]));
            return;
        }

        const QCPAxis* keyAxis = m_keyAxis;
        const int reversedFactor = keyAxis->pixelOrientation();
        const int reversedRound = reversedFactor == -1 ? 1 : 0; // floor, or ceil on a reversed axis
        auto pixelStartKey = [&](double key) {
            return keyAxis->pixelToCoord(qcpstore::libraryInt(keyAxis->coordToPixel(key) + reversedRound));
        };
        auto pixelWidthAt = [&](double key) {
            return qAbs(key - keyAxis->pixelToCoord(keyAxis->coordToPixel(key) + 1.0 * reversedFactor));
        };
        const bool keyEpsilonVariable = keyAxis->scaleType() == QCPAxis::stLogarithmic;
        double intervalStartKey = pixelStartKey(keys.at(begin));
        double lastIntervalEndKey = intervalStartKey;
        double keyEpsilon = pixelWidthAt(intervalStartKey);
        // Four points a pixel at most.
        out.reserve(out.size() + static_cast<int>(qMin<qint64>(count, 2 * qint64(maxCount) + 8)));

        int s = begin;
        for (;;) {
            const int e = keys.intervalEnd(s, end, intervalStartKey + keyEpsilon);
            const bool last = e == end;
            // Two pixels ahead: about where the pixel after next ends.
            if constexpr (std::is_pointer_v<Values>) {
                if (summary && !last)
                    summary->prefetch(values, e + 2 * (static_cast<long long>(e) - s));
            }
            if (e - s >= 2) {
                // A first point further than a pixel from the previous one is a real point.
                if (lastIntervalEndKey < intervalStartKey - keyEpsilon)
                    out.append(
                        QCPGraphData(intervalStartKey + keyEpsilon * 0.2, static_cast<double>(values[s])));
                double minValue;
                double maxValue;
                if constexpr (std::is_pointer_v<Values>) {
                    if (summary)
                        summaryMinMax(*summary, values, s, e, minValue, maxValue);
                    else
                        minMax(values + s, e - s, minValue, maxValue);
                } else {
                    minMax(values + s, e - s, minValue, maxValue);
                }
                out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.25, minValue));
                out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.75, maxValue));
                // So is a last point when the next one lies beyond the next pixel.
                if (!last && keys.at(e) > intervalStartKey + keyEpsilon * 2)
                    out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.8,
                                            static_cast<double>(values[e - 1])));
            } else {
                out.append(QCPGraphData(keys.at(s), static_cast<double>(values[s])));
            }
            if (last)
                break;
            lastIntervalEndKey = keys.at(e - 1);
            s = e;
            intervalStartKey = pixelStartKey(keys.at(s));
            if (keyEpsilonVariable)
                keyEpsilon = pixelWidthAt(intervalStartKey);
        }
    }

    const QCPAxis* m_keyAxis;
    bool m_adaptiveSampling;
};
