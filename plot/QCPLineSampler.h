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

#include <algorithm>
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
    template <class Container>
    void sample(const Container& data, typename Container::const_iterator begin,
                typename Container::const_iterator end, QVector<QCPGraphData>& out) const
    {
        int size = out.size();
        sampleAt(data, begin, end, out, size);
        out.resize(size);
    }
    // Writes the points from the start of out and returns their count; out
    // only grows (its elements after the count are left over from earlier
    // calls), so a buffer kept across replots constructs no points again.
    template <class Container>
    int sampleKeepingRoom(const Container& data, typename Container::const_iterator begin,
                          typename Container::const_iterator end, QVector<QCPGraphData>& out) const
    {
        int size = 0;
        sampleAt(data, begin, end, out, size);
        return size;
    }

    // Minimum and maximum of v[0..n), n >= 1, as the library's running
    // comparison gives them: NaN values are passed over unless the first
    // value is NaN, which then stays both minimum and maximum.
    static void minMax(const float* v, int n, double& minValue, double& maxValue);
    static void minMax(const double* v, int n, double& minValue, double& maxValue);

private:
    void sampleAt(const QCPDataContainer32& data, QCPDataContainer32::const_iterator begin,
                  QCPDataContainer32::const_iterator end, QVector<QCPGraphData>& out, int& size) const
    {
        sampleFormula(begin, end, out, size, data.summary().get());
    }
    void sampleAt(const QCPDataContainer64& data, QCPDataContainer64::const_iterator begin,
                  QCPDataContainer64::const_iterator end, QVector<QCPGraphData>& out, int& size) const
    {
        sampleFormula(begin, end, out, size, data.summary().get());
    }
    void sampleAt(const QCPDataContainer32NS& data, QCPDataContainer32NS::const_iterator begin,
                  QCPDataContainer32NS::const_iterator end, QVector<QCPGraphData>& out, int& size) const
    {
        run(SortedKeys{data.keys().constData()}, data.values().constData(), begin.index(), end.index(), out,
            size, data.summary().get());
    }

    // Keys start + index * step.
    struct FormulaKeys {
        FormulaKeys(double start, double step)
            : start(start), step(step), inverseStep(1.0 / step),
              ascending(step > 0 && std::isfinite(step) && std::isfinite(start) && std::isfinite(inverseStep))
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
                // a point or two of the answer; the two loops settle it exactly.
                const double guess = std::ceil((threshold - start) * inverseStep);
                e = guess >= s + 1 ? (guess < end ? static_cast<int>(guess) : end) : s + 1;
                while (e > s + 1 && !(at(e - 1) < threshold))
                    --e;
            }
            while (e < end && at(e) < threshold)
                ++e;
            return e;
        }
        double start;
        double step;
        double inverseStep;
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
    void sampleFormula(const Iterator& begin, const Iterator& end, QVector<QCPGraphData>& out, int& size,
                       const QCPMinMaxSummary<V>* summary) const
    {
        const FormulaKeys keys(begin.start(), begin.step());
        if (begin.stride() < 0)
            run(keys, reversed(begin.values()), begin.index(), end.index(), out, size,
                static_cast<const QCPMinMaxSummary<V>*>(nullptr));
        else
            run(keys, begin.values(), begin.index(), end.index(), out, size, summary);
    }

    // minMax over values[s..e), e > s, through the summary.
    template <typename V>
    static void summaryMinMax(const QCPMinMaxSummary<V>& summary, const V* values, int s, int e,
                              double& minValue, double& maxValue)
    {
        if (e - s >= 2 * QCPMinMaxSummary<V>::C_Block && !summary.hasNaN()) {
            // No first value can be NaN: it is one of the span's like any
            // other, and its block is read only when the extremes may lie there.
            V mn = std::numeric_limits<V>::infinity();
            V mx = -mn;
            summary.fold(values, s, e, mn, mx);
            minValue = static_cast<double>(mn);
            maxValue = static_cast<double>(mx);
            return;
        }
        V mn = values[s];
        V mx = mn;
        if (std::isnan(mn)) {
            // stays NaN
        } else if (e - s < 2 * QCPMinMaxSummary<V>::C_Block) {
            // What the fold does for a short span, without its call.
            qcpsummary::Accumulator<V> acc(mn, mx);
            acc.both(values + s + 1, e - s - 1);
            acc.finish(mn, mx);
        } else {
            summary.fold(values, s + 1, e, mn, mx);
        }
        minValue = static_cast<double>(mn);
        maxValue = static_cast<double>(mx);
    }

    // QCPAxis::coordToPixel and pixelToCoord of a linear key axis as the
    // library computes them (the same operations in the same order, so the
    // same doubles) without a call and its branches per pixel; any other
    // axis goes through the library.
    class KeyPixels {
    public:
        explicit KeyPixels(const QCPAxis* axis)
            : m_axis(axis), m_linear(axis->scaleType() == QCPAxis::stLinear && axis->axisRect()),
              m_horizontal(axis->orientation() == Qt::Horizontal), m_reversed(axis->rangeReversed()),
              m_lower(axis->range().lower), m_upper(axis->range().upper)
        {
            if (m_linear) {
                const QRect rect = axis->axisRect()->rect();
                m_origin = m_horizontal ? rect.left() : rect.bottom();
                m_extent = m_horizontal ? rect.width() : rect.height();
            }
        }
        double coordToPixel(double value) const
        {
            if (!m_linear)
                return m_axis->coordToPixel(value);
            const double size = m_upper - m_lower;
            const double offset = (m_reversed ? m_upper - value : value - m_lower) / size * m_extent;
            return m_horizontal ? offset + m_origin : m_origin - offset;
        }
        double pixelToCoord(double pixel) const
        {
            if (!m_linear)
                return m_axis->pixelToCoord(pixel);
            const double size = m_upper - m_lower;
            const double from = m_horizontal ? pixel - m_origin : m_origin - pixel;
            return m_reversed ? -from / static_cast<double>(m_extent) * size + m_upper
                              : from / static_cast<double>(m_extent) * size + m_lower;
        }

    private:
        const QCPAxis* m_axis;
        bool m_linear;
        bool m_horizontal;
        bool m_reversed;
        double m_lower;
        double m_upper;
        int m_origin = 0;
        int m_extent = 1;
    };

    // The library's point constructor is not inline: a call per point.
    static void assign(QCPGraphData& point, double key, double value)
    {
        point.key = key;
        point.value = value;
    }

    // Writes to a vector through a raw pointer from index size on: room for
    // a pixel's four points is checked once per pixel, and the vector grows
    // by chunks (each new element is a call of the library's constructor)
    // but never shrinks; size follows the points written.
    class PointWriter {
    public:
        PointWriter(QVector<QCPGraphData>& out, int& size, int expected) : m_out(out), m_size(size)
        {
            if (m_size + expected > m_out.size())
                m_out.resize(m_size + expected);
            m_data = m_out.data();
        }
        void reserveFour()
        {
            if (m_size + 4 > m_out.size()) {
                m_out.resize(m_size + C_Chunk);
                m_data = m_out.data();
            }
        }
        void put(double key, double value) { assign(m_data[m_size++], key, value); }

    private:
        static constexpr int C_Chunk = 512;
        QVector<QCPGraphData>& m_out;
        int& m_size;
        QCPGraphData* m_data;
    };

    // summary, when given, is that of values: it must outlive the call.
    template <class Keys, class Values, typename V>
    void run(const Keys& keyRun, Values values, int begin, int end, QVector<QCPGraphData>& out, int& size,
             const QCPMinMaxSummary<V>* summary) const
    {
        // A local copy: the points written cannot alias it.
        const Keys keys = keyRun;
        if (begin >= end)
            return;
        const int count = end - begin;
        const KeyPixels pixels(m_keyAxis);
        int maxCount = std::numeric_limits<int>::max();
        if (m_adaptiveSampling) {
            const double keyPixelSpan =
                qAbs(pixels.coordToPixel(keys.at(begin)) - pixels.coordToPixel(keys.at(end - 1)));
            if (2 * keyPixelSpan + 2 < static_cast<double>(std::numeric_limits<int>::max()))
                maxCount = static_cast<int>(2 * keyPixelSpan + 2);
        }
        // Fewer than two points a pixel on average: every point as it is.
        if (!(m_adaptiveSampling && count >= maxCount)) {
            PointWriter writer(out, size, count);
            for (int i = begin; i < end; ++i)
                writer.put(keys.at(i), static_cast<double>(values[i]));
            return;
        }

        const QCPAxis* keyAxis = m_keyAxis;
        const int reversedFactor = keyAxis->pixelOrientation();
        const int reversedRound = reversedFactor == -1 ? 1 : 0; // floor, or ceil on a reversed axis
        auto pixelOf = [&](double key) {
            return qcpstore::libraryInt(pixels.coordToPixel(key) + reversedRound);
        };
        auto pixelWidthAt = [&](double key) {
            return qAbs(key - pixels.pixelToCoord(pixels.coordToPixel(key) + 1.0 * reversedFactor));
        };
        const bool keyEpsilonVariable = keyAxis->scaleType() == QCPAxis::stLogarithmic;
        int pixel = pixelOf(keys.at(begin));
        double intervalStartKey = pixels.pixelToCoord(pixel);
        double lastIntervalEndKey = intervalStartKey;
        double keyEpsilon = pixelWidthAt(intervalStartKey);
        // Two points a pixel are typical, four the most.
        PointWriter writer(out, size, static_cast<int>(qMin<qint64>(count, maxCount)));

        int s = begin;
        for (;;) {
            // Dense points mostly start the next interval in the next pixel:
            // its start key does not wait for this interval's end.
            const qint64 nextPixel = qint64(pixel) + reversedFactor;
            const double nextPixelStartKey = pixels.pixelToCoord(static_cast<double>(nextPixel));
            const int e = keys.intervalEnd(s, end, intervalStartKey + keyEpsilon);
            const bool last = e == end;
            // Two pixels ahead: about where the pixel after next ends.
            if constexpr (std::is_pointer_v<Values>) {
                // Pixels within a block or two read on in order: no need.
                if (summary && !last && e - s >= QCPMinMaxSummary<V>::C_Block)
                    summary->prefetch(values, e + 2 * (static_cast<long long>(e) - s));
            }
            writer.reserveFour();
            if (e - s >= 2) {
                // A first point further than a pixel from the previous one is a real point.
                if (lastIntervalEndKey < intervalStartKey - keyEpsilon)
                    writer.put(intervalStartKey + keyEpsilon * 0.2, static_cast<double>(values[s]));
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
                writer.put(intervalStartKey + keyEpsilon * 0.25, minValue);
                writer.put(intervalStartKey + keyEpsilon * 0.75, maxValue);
                // So is a last point when the next one lies beyond the next pixel.
                if (!last && keys.at(e) > intervalStartKey + keyEpsilon * 2)
                    writer.put(intervalStartKey + keyEpsilon * 0.8, static_cast<double>(values[e - 1]));
            } else {
                writer.put(keys.at(s), static_cast<double>(values[s]));
            }
            if (last)
                break;
            lastIntervalEndKey = keys.at(e - 1);
            s = e;
            // A branch, not a selection: the predicted pixel does not wait
            // for the division that confirms it.
            const int next = pixelOf(keys.at(s));
            if (Q_LIKELY(next == nextPixel)) {
                intervalStartKey = nextPixelStartKey;
                pixel = static_cast<int>(nextPixel);
            } else {
                intervalStartKey = pixels.pixelToCoord(next);
                pixel = next;
            }
            if (keyEpsilonVariable)
                keyEpsilon = pixelWidthAt(intervalStartKey);
        }
    }

    const QCPAxis* m_keyAxis;
    bool m_adaptiveSampling;
};
