/*
 * Lets a QCPGraph read its points from one of three alternative stores or from the library's own
 * container, and runs range queries, drawing and selection on the active one. The backend setters
 * switch a store on and the others off; setData then fills the matching store or the library
 * container, and visitActive hands the active one to the templated bodies. Drawing goes from the
 * visible bounds through sampling to pixels, and the hit test measures against the same line
 * points. Choose the backend before setting data, since switching one on empties the other
 * containers. Successive draws share scratch vectors, so one graph cannot be drawn from two
 * threads at once.
 */
#include "QCPBackendGraph.h"

#include "QCPLineSampler.h"
#include "QCPStoreMath.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// qMax(1, qRound(q)) for a positive q, defined for every q: a quotient
// beyond int (a flat interval divides by zero) keeps every point, which is
// what the library's conversion gives on this platform.
int keepEvery(double q)
{
    // Adding 0.5 and truncating rounds to the nearest integer: 2.6 becomes 3.1 and so 3, while 0.3
    // becomes 0.8, misses the lower bound and gives 1. Infinity and NaN also fail a comparison, so
    // the cast, which is undefined for values outside int, is reached only by values that fit.
    const double r = q + 0.5;
    return r >= 1.0 && r < 2147483648.0 ? static_cast<int>(r) : 1;
}

// QCPAxis::coordToPixel of a linear axis that is not reversed, the same
// operations in the same order (so the same pixels) without a library call
// and its branches per point.
struct LinearPixels {
    // Horizontal pixels count from the left edge of the axis rectangle, vertical ones upwards from
    // its bottom edge, because pixel rows grow downwards. With a range of 0 to 10, a left edge at
    // 50 and a width of 200, the value 5 lands on 0.5 * 200 + 50 = 150; with a bottom edge at 300
    // and a height of 200 it lands on 300 - 100 = 200.
    explicit LinearPixels(const QCPAxis* axis)
        : lower(axis->range().lower), size(axis->range().upper - axis->range().lower),
          horizontal(axis->orientation() == Qt::Horizontal),
          origin(horizontal ? axis->axisRect()->rect().left() : axis->axisRect()->rect().bottom()),
          extent(horizontal ? axis->axisRect()->rect().width() : axis->axisRect()->rect().height())
    {
    }
    static bool applies(const QCPAxis* axis)
    {
        // Has to hold before an instance is built: the constructor uses the axis rectangle without
        // a check, and the formula knows neither logarithms nor reversal.
        return axis->scaleType() == QCPAxis::stLinear && !axis->rangeReversed() && axis->axisRect();
    }
    double operator()(double value) const
    {
        const double offset = (value - lower) / size * extent;
        return horizontal ? offset + origin : origin - offset;
    }
    double lower;
    double size;
    // Members are initialised in the order declared here, and origin and extent are computed from
    // horizontal, so it must stay above them.
    bool horizontal;
    double origin;
    double extent;
};

// QCPGraph::dataToLines into a vector that keeps its capacity.
void toLinePixels(const QCPAxis* keyAxis, const QCPAxis* valueAxis, const QCPGraphData* in, int n,
                  QVector<QPointF>& out)
{
    out.resize(n);
    QPointF* o = out.data();
    const bool vertical = keyAxis->orientation() == Qt::Vertical;
    // Both axes have to qualify; otherwise both go through coordToPixel, which also handles
    // logarithmic and reversed axes. A NaN value comes out as a NaN pixel, and drawLinePlot breaks
    // the line there.
    if (LinearPixels::applies(keyAxis) && LinearPixels::applies(valueAxis)) {
        const LinearPixels keyPixel(keyAxis);
        const LinearPixels valuePixel(valueAxis);
        for (int i = 0; i < n; ++i) {
            const double k = keyPixel(in[i].key);
            const double v = valuePixel(in[i].value);
            o[i] = vertical ? QPointF(v, k) : QPointF(k, v);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double k = keyAxis->coordToPixel(in[i].key);
        const double v = valueAxis->coordToPixel(in[i].value);
        o[i] = vertical ? QPointF(v, k) : QPointF(k, v);
    }
}

template <class Container> constexpr bool isLibraryContainer()
{
    // Evaluated at compile time for use with if constexpr. The branch not taken is not
    // instantiated, so the library's own sampling routines are not asked to accept the iterator
    // types of the stores.
    return std::is_same<Container, QCPGraphDataContainer>::value;
}

} // namespace

// All three stores are allocated here, used or not, which is why the methods below dereference
// them without a null check.
QCPBackendGraph::QCPBackendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), m_data32(new QCPDataContainer32), m_data32NS(new QCPDataContainer32NS),
      m_data64(new QCPDataContainer64)
{
}

QCPBackendGraph::~QCPBackendGraph() = default;

QCPBackendGraph* QCPBackendGraph::create(QCustomPlot* plot, QCPAxis* keyAxis, QCPAxis* valueAxis)
{
    if (!plot)
        return nullptr;
    if (!keyAxis)
        keyAxis = plot->xAxis;
    if (!valueAxis)
        valueAxis = plot->yAxis;
    // The library would only print a debug line for these and go on.
    if (!keyAxis || !valueAxis || keyAxis->parentPlot() != plot || valueAxis->parentPlot() != plot ||
        keyAxis->orientation() == valueAxis->orientation())
        return nullptr;
    // The axis checks come before this line because the base constructor registers the graph with
    // the plot, which owns it from then on. graphCount therefore already includes the new graph,
    // and the first one is named "Graph 1".
    auto* graph = new QCPBackendGraph(keyAxis, valueAxis);
    graph->setName(QLatin1String("Graph ") + QString::number(plot->graphCount()));
    return graph;
}

// ---- store switching and data ------------------------------------------------

void QCPBackendGraph::set32BitBackend(bool on)
{
    switchStore(Store32, on);
}

void QCPBackendGraph::set32BitNSBackend(bool on)
{
    switchStore(Store32NS, on);
}

void QCPBackendGraph::set64BitBackend(bool on)
{
    switchStore(Store64, on);
}

// Off empties only this store; on also empties the library container and the
// other stores and switches them off (this store keeps its points).
void QCPBackendGraph::switchStore(Store store, bool on)
{
    // The Store value is the index into this array, so the order here must follow the enumerators.
    // A new store needs an entry here, one in the loop below and a case in clearStore.
    bool* const flags[] = {&m_32BitBackend, &m_32BitNSBackend, &m_64BitBackend};
    *flags[store] = on;
    if (!on) {
        clearStore(store);
        return;
    }
    // From here on exactly one flag is set, so the readers never have to choose between two filled
    // containers. Switching on a store that is on already is harmless to its data, because the
    // loop skips it.
    mDataContainer->clear();
    for (Store other : {Store32, Store32NS, Store64}) {
        if (other == store)
            continue;
        clearStore(other);
        *flags[other] = false;
    }
}

void QCPBackendGraph::clearStore(Store store)
{
    switch (store) {
    case Store32:
        m_data32->clear();
        break;
    case Store32NS:
        m_data32NS->clear();
        break;
    case Store64:
        m_data64->clear();
        break;
    }
}

namespace {

// Start-and-step data in the library's 16-byte points, in ascending key
// order: a negative step gives the points of the stores' ascending reading
// (last point first), which the library container needs to search.
template <typename T>
QVector<QCPGraphData> expandFormulaData(double start, double step, const QVector<T>& values)
{
    const int n = values.size();
    const T* v = values.constData();
    // Must be read before ascendingRun, which changes start and step to those of the ascending
    // run. Start 10, step -2 and values a, b, c mean the keys 10, 8, 6; the points come out as (6,
    // c), (8, b), (10, a), so the value index n - 1 - i runs backwards. Each key is computed from
    // its index rather than by adding up steps, so rounding errors do not pile up.
    const bool descending = step < 0;
    qcpstore::ascendingRun(n, start, step);
    QVector<QCPGraphData> points(n);
    QCPGraphData* p = points.data();
    for (int i = 0; i < n; ++i)
        p[i] = QCPGraphData(static_cast<double>(i) * step + start,
                            static_cast<double>(v[descending ? n - 1 - i : i]));
    return points;
}

} // namespace

// The matching store takes the run by sharing; without it the run becomes
// library points. No flag changes either way.
template <class Formula, typename T>
void QCPBackendGraph::setRun(bool storeOn, Formula& store, double start, double step,
                             const QVector<T>& values)
{
    // The library container is emptied on both paths, so it never keeps points of an earlier call
    // beside the new run. The final true below tells it that the points are sorted, which holds
    // because expandFormulaData returns ascending keys, and saves a sort.
    mDataContainer->clear();
    if (storeOn) {
        store.setFormulaData(start, step, values);
        return;
    }
    store.clear();
    mDataContainer->set(expandFormulaData(start, step, values), true);
}

void QCPBackendGraph::setData(double start, double step, const QVector<float>& values)
{
    setRun(m_32BitBackend, *m_data32, start, step, values);
}

void QCPBackendGraph::setData(double start, double step, const QVector<double>& values)
{
    setRun(m_64BitBackend, *m_data64, start, step, values);
}

void QCPBackendGraph::setData(const QVector<float>& keys, const QVector<float>& values, bool alreadySorted)
{
    // Free keys need a store that holds a key for each point, so a start-and-step backend gives
    // way here. With the backend on already, its data is simply replaced.
    if (!m_32BitNSBackend) {
        qInfo() << Q_FUNC_INFO
                << ": auto-switching to Backend32Nonsequential for arbitrary float key/value data.";
        set32BitNSBackend(true);
    }
    m_data32NS->setData(keys, values, alreadySorted);
}

void QCPBackendGraph::setData(const QVector<double>& keys, const QVector<double>& values, bool alreadySorted)
{
    // Doubles with free keys have no store of their own and go to the library container. Every
    // flag has to be off for that, because the readers look at the library container last.
    if (m_32BitBackend || m_32BitNSBackend || m_64BitBackend) {
        qInfo() << Q_FUNC_INFO
                << ": auto-switching to Backend64Nonsequential for arbitrary double key/value data.";
        if (m_32BitBackend)
            set32BitBackend(false);
        if (m_32BitNSBackend)
            set32BitNSBackend(false);
        if (m_64BitBackend)
            set64BitBackend(false);
    }
    // addData appends, so without this the new points would be merged into the old ones.
    mDataContainer->clear();
    // The library logs a debug line on unequal lengths: truncate first.
    const int n = std::min(keys.size(), values.size());
    // Surplus entries of the longer vector are dropped: 5 keys with 3 values give 3 points. An
    // empty vector on either side leaves the graph empty.
    if (keys.size() == values.size())
        QCPGraph::addData(keys, values, alreadySorted);
    else
        QCPGraph::addData(keys.mid(0, n), values.mid(0, n), alreadySorted);
}

void QCPBackendGraph::setMinMaxSummaryEnabled(bool on)
{
    // The setting goes to all three stores and not just to the active one, so it does not depend
    // on which backend is on at the time of the call.
    m_data32->setSummaryEnabled(on);
    m_data32NS->setSummaryEnabled(on);
    m_data64->setSummaryEnabled(on);
}

void QCPBackendGraph::waitForMinMaxSummary() const
{
    m_data32->waitForSummary();
    m_data32NS->waitForSummary();
    m_data64->waitForSummary();
}

// ---- active store --------------------------------------------------------------

template <class Visit> auto QCPBackendGraph::visitActive(Visit&& visit) const
{
    // The return type is deduced, which has two consequences. The visitor must return the same
    // type for all four containers, hence the casts to int where iterators are subtracted. And
    // this body must stand above its first use in the file. The library container is the fallback
    // when no flag is set.
    if (m_32BitBackend)
        return visit(*m_data32);
    if (m_32BitNSBackend)
        return visit(*m_data32NS);
    if (m_64BitBackend)
        return visit(*m_data64);
    return visit(static_cast<const QCPGraphDataContainer&>(*mDataContainer));
}

bool QCPBackendGraph::anyStoreActive() const
{
    return m_32BitBackend || m_32BitNSBackend || m_64BitBackend;
}

bool QCPBackendGraph::activeStoreIsEmpty() const
{
    return visitActive([](const auto& data) { return data.isEmpty(); });
}

// ---- one-dimensional data interface --------------------------------------------
// Out-of-range indices give zeros without the library's debug line, on every
// container.

int QCPBackendGraph::dataCount() const
{
    return visitActive([](const auto& data) { return data.size(); });
}

double QCPBackendGraph::dataMainKey(int index) const
{
    return visitActive([index](const auto& data) {
        return index >= 0 && index < data.size() ? (data.constBegin() + index)->key : 0.0;
    });
}

double QCPBackendGraph::dataSortKey(int index) const
{
    // In a graph the points are ordered by their key, so the sort key and the main key are the
    // same number.
    return dataMainKey(index);
}

double QCPBackendGraph::dataMainValue(int index) const
{
    return visitActive([index](const auto& data) {
        return index >= 0 && index < data.size() ? (data.constBegin() + index)->value : 0.0;
    });
}

QCPRange QCPBackendGraph::dataValueRange(int index) const
{
    if (index < 0 || index >= dataCount())
        return QCPRange(0, 0);
    const double v = dataMainValue(index);
    return QCPRange(v, v);
}

QPointF QCPBackendGraph::dataPixelPosition(int index) const
{
    // The index is checked here although the two getters check it too: their zeros would be
    // converted to the pixel of the coordinate (0, 0), which is in general not the pixel (0, 0)
    // promised for a bad index.
    if (index < 0 || index >= dataCount())
        return QPointF(0, 0);
    return coordsToPixels(dataMainKey(index), dataMainValue(index));
}

int QCPBackendGraph::findBegin(double sortKey, bool expandedRange) const
{
    // Callers work with indices, because the iterator type differs from container to container.
    // With expandedRange the result also takes in the neighbour just outside the range, which a
    // line needs to reach the edge of the plot.
    return visitActive([&](const auto& data) {
        return static_cast<int>(data.findBegin(sortKey, expandedRange) - data.constBegin());
    });
}

int QCPBackendGraph::findEnd(double sortKey, bool expandedRange) const
{
    return visitActive([&](const auto& data) {
        return static_cast<int>(data.findEnd(sortKey, expandedRange) - data.constBegin());
    });
}

QCPRange QCPBackendGraph::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    // Written out instead of using visitActive because the fallback is the base class's method and
    // not a call on the container. getValueRange follows the same pattern.
    if (m_32BitBackend)
        return m_data32->keyRange(foundRange, inSignDomain);
    if (m_32BitNSBackend)
        return m_data32NS->keyRange(foundRange, inSignDomain);
    if (m_64BitBackend)
        return m_data64->keyRange(foundRange, inSignDomain);
    return QCPGraph::getKeyRange(foundRange, inSignDomain);
}

QCPRange QCPBackendGraph::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                        const QCPRange& inKeyRange) const
{
    if (m_32BitBackend)
        return m_data32->valueRange(foundRange, inSignDomain, inKeyRange);
    if (m_32BitNSBackend)
        return m_data32NS->valueRange(foundRange, inSignDomain, inKeyRange);
    if (m_64BitBackend)
        return m_data64->valueRange(foundRange, inSignDomain, inKeyRange);
    return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
}

// ---- drawing -------------------------------------------------------------------

void QCPBackendGraph::draw(QCPPainter* painter)
{
    if (!mKeyAxis || !mValueAxis)
        return;
    // A key range of zero size would make the pixel conversion divide by zero, and the code below
    // assumes at least one point.
    if (mKeyAxis.data()->range().size() <= 0 || activeStoreIsEmpty())
        return;
    if (mLineStyle == lsNone && mScatterStyle.isNone())
        return;

    // The painter is shared with whatever is drawn after this graph, so a mode of its own is set
    // only for this call and the earlier one is put back at the end.
    const bool ownMode = m_compositionMode != QPainter::CompositionMode_SourceOver;
    const QPainter::CompositionMode savedMode = painter->compositionMode();
    if (ownMode)
        painter->setCompositionMode(m_compositionMode);

    // Scatters emptied, not freed: as a fresh vector, its new elements start
    // at (0, 0). Every line style sets all of its points, so lines keep
    // theirs (a shorter line costs no construction).
    QVector<QPointF>& lines = m_lines;
    QVector<QPointF>& scatters = m_scatters;
    scatters.clear();
    QList<QCPDataRange> selectedSegments;
    QList<QCPDataRange> unselectedSegments;
    getDataSegments(selectedSegments, unselectedSegments);
    // Unselected segments come first so that selected ones are painted over them; the index alone
    // then tells the two kinds apart. If points 3 to 5 of 10 are selected, the unselected ranges
    // [0, 3) and [6, 10) are widened to [-1, 4) and [5, 11) for the line, which closes the gaps at
    // points 3 and 5. The overshoot at both ends is cut off in getVisibleDataBoundsT.
    const QList<QCPDataRange> allSegments = unselectedSegments + selectedSegments;
    for (int i = 0; i < allSegments.size(); ++i) {
        const bool isSelectedSegment = i >= unselectedSegments.size();
        // An unselected segment's line reaches the neighbouring selected points.
        const QCPDataRange lineDataRange =
            isSelectedSegment ? allSegments.at(i) : allSegments.at(i).adjusted(-1, 1);
        getLines(&lines, lineDataRange);

        if (isSelectedSegment && mSelectionDecorator)
            mSelectionDecorator->applyBrush(painter);
        else
            painter->setBrush(mBrush);
        // The fill gets no outline, and it is painted before the line and the scatters so that
        // both stay visible on top of it.
        painter->setPen(Qt::NoPen);
        drawFill(painter, &lines);

        if (mLineStyle != lsNone) {
            if (isSelectedSegment && mSelectionDecorator)
                mSelectionDecorator->applyPen(painter);
            else
                painter->setPen(mPen);
            painter->setBrush(Qt::NoBrush);
            if (mLineStyle == lsImpulse)
                drawImpulsePlot(painter, lines);
            else
                drawLinePlot(painter, lines);
        }

        QCPScatterStyle finalScatterStyle = mScatterStyle;
        if (isSelectedSegment && mSelectionDecorator)
            finalScatterStyle = mSelectionDecorator->getFinalScatterStyle(mScatterStyle);
        if (!finalScatterStyle.isNone()) {
            // Scatters take the segment as it is, not widened: otherwise the selected neighbours
            // would also be drawn in the unselected style.
            getScatters(&scatters, allSegments.at(i));
            drawScatterPlot(painter, scatters, finalScatterStyle);
        }
    }

    if (mSelectionDecorator)
        mSelectionDecorator->drawDecoration(painter, selection());
    if (ownMode)
        painter->setCompositionMode(savedMode);
}

void QCPBackendGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    // A pen that leaves no mark is dropped before the whole line is handed to the painter.
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    // The library's own polyline routine is used only if fast polylines are asked for, the pen is
    // solid, and the painter neither writes vector output nor forbids caching. In the other cases
    // the loop below splits the line at its gaps.
    const bool vectorized = painter->modes().testFlag(QCPPainter::pmVectorized);
    const bool segmentsOfLines = mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) &&
                                 painter->pen().style() == Qt::SolidLine && !vectorized &&
                                 !painter->modes().testFlag(QCPPainter::pmNoCaching);
    if (segmentsOfLines) {
        drawPolyline(painter, lines);
        return;
    }
    // A one pixel pen is drawn cosmetic, as the library does.
    if (!vectorized && qFuzzyCompare(painter->pen().widthF(), 1.0)) {
        QPen cosmetic = painter->pen();
        // A pen of width 0 is one device pixel wide whatever the painter's transformation.
        cosmetic.setWidth(0);
        painter->setPen(cosmetic);
    }
    const QPointF* p = lines.constData();
    const int n = lines.size();
    // Start of the current run of drawable points. With 6 points and a NaN at index 2, the loop
    // draws points 0 and 1 and moves the start to 3; the call after the loop draws points 3 to 5.
    // That last call is needed because no gap ends the final run. A run of fewer than two points
    // draws nothing.
    int segmentStart = 0;
    for (int i = 0; i < n; ++i) {
        if (std::isnan(p[i].y()) || std::isnan(p[i].x()) || std::isinf(p[i].y())) {
            painter->drawPolyline(p + segmentStart, i - segmentStart);
            segmentStart = i + 1;
        }
    }
    painter->drawPolyline(p + segmentStart, n - segmentStart);
}

void QCPBackendGraph::getLines(QVector<QPointF>* lines, const QCPDataRange& dataRange) const
{
    visitActive([&](const auto& data) { getLinesT(data, lines, dataRange); });
}

void QCPBackendGraph::getScatters(QVector<QPointF>* scatters, const QCPDataRange& dataRange) const
{
    visitActive([&](const auto& data) { getScattersT(data, scatters, dataRange); });
}

template <class Container>
void QCPBackendGraph::getVisibleDataBoundsT(const Container& data, typename Container::const_iterator& begin,
                                            typename Container::const_iterator& end,
                                            const QCPDataRange& rangeRestriction) const
{
    // Equal iterators are the sign for "nothing to draw" that the callers test. The early return
    // below leaves both untouched, so callers must set them to the same position beforehand, as
    // getLinesT and getScattersT do.
    if (rangeRestriction.isEmpty()) {
        end = data.constEnd();
        begin = end;
        return;
    }
    const QCPAxis* keyAxis = mKeyAxis.data();
    if (!keyAxis || !mValueAxis)
        return;
    // The expanded search adds one point on each side, so that the line runs on to the edge of the
    // axis rectangle. For the keys 0, 1, 2, 3, 4 and a visible range of 1.5 to 2.5 it yields the
    // points 1, 2 and 3. The last call cuts this down to the requested segment and to indices that
    // exist.
    begin = data.findBegin(keyAxis->range().lower, true);
    end = data.findEnd(keyAxis->range().upper, true);
    data.limitIteratorsToDataRange(begin, end, rangeRestriction);
}

template <class Container>
void QCPBackendGraph::getLinesT(const Container& data, QVector<QPointF>* lines,
                                const QCPDataRange& dataRange) const
{
    if (!lines)
        return;
    typename Container::const_iterator begin = data.constEnd();
    typename Container::const_iterator end = begin;
    getVisibleDataBoundsT(data, begin, end, dataRange);
    // The output is cleared, since it may still hold the line of the previous segment or the
    // previous draw.
    if (begin == end) {
        lines->clear();
        return;
    }

    // Scratch kept with its size: the first count points are this line's.
    QVector<QCPGraphData>& lineData = m_lineData;
    // The sampler may leave lineData longer than the line, so everything up to the pixel
    // conversion must go by count and not by the vector's size.
    int count = 0;
    if (mLineStyle != lsNone) {
        if constexpr (isLibraryContainer<Container>()) {
            lineData.clear();
            getOptimizedLineData(&lineData, begin, end);
            count = lineData.size();
        } else {
            const QCPLineSampler sampler(mKeyAxis.data(), mAdaptiveSampling);
            count = sampler.sampleKeepingRoom(data, begin, end, lineData);
        }
    }
    // Key pixels ascending in lineData simplify everything after.
    if (mKeyAxis->rangeReversed() != (mKeyAxis->orientation() == Qt::Vertical))
        std::reverse(lineData.begin(), lineData.begin() + count);
    // The library's step and impulse conversions read the whole vector, so leftover points beyond
    // count have to go. The plain line passes count along and can keep the longer vector for the
    // next draw.
    if (mLineStyle != lsLine)
        lineData.resize(count);

    // The plain line is written into the caller's vector in place, while the other styles assign
    // the vector the library returns. Impulses come as two points each, base and tip, which
    // pointDistanceT relies on.
    switch (mLineStyle) {
    case lsNone:
        lines->clear();
        break;
    case lsLine:
        toLinePixels(mKeyAxis.data(), mValueAxis.data(), lineData.constData(), count, *lines);
        break;
    case lsStepLeft:
        *lines = dataToStepLeftLines(lineData);
        break;
    case lsStepRight:
        *lines = dataToStepRightLines(lineData);
        break;
    case lsStepCenter:
        *lines = dataToStepCenterLines(lineData);
        break;
    case lsImpulse:
        *lines = dataToImpulseLines(lineData);
        break;
    }
}

template <class Container>
void QCPBackendGraph::getScattersT(const Container& data, QVector<QPointF>* scatters,
                                   const QCPDataRange& dataRange) const
{
    if (!scatters)
        return;
    const QCPAxis* keyAxis = mKeyAxis.data();
    const QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis) {
        scatters->clear();
        return;
    }
    typename Container::const_iterator begin = data.constEnd();
    typename Container::const_iterator end = begin;
    getVisibleDataBoundsT(data, begin, end, dataRange);
    if (begin == end) {
        scatters->clear();
        return;
    }

    // Starts empty because the routine below appends to it.
    QVector<QCPGraphData> points;
    getOptimizedScatterDataT(data, &points, begin, end);
    // True when pixels fall while keys rise: on a reversed horizontal axis, or on a vertical axis
    // that is not reversed, as its pixels grow downwards. A reversed vertical axis turns twice and
    // needs no change.
    if (keyAxis->rangeReversed() != (keyAxis->orientation() == Qt::Vertical))
        std::reverse(points.begin(), points.end());

    // A NaN value leaves its position unset (0, 0), as in the library.
    scatters->resize(points.size());
    QPointF* out = scatters->data();
    const bool vertical = keyAxis->orientation() == Qt::Vertical;
    for (int i = 0; i < points.size(); ++i) {
        const QCPGraphData& p = points.at(i);
        if (qIsNaN(p.value))
            continue;
        const double k = keyAxis->coordToPixel(p.key);
        const double v = valueAxis->coordToPixel(p.value);
        if (vertical) {
            out[i].setX(v);
            out[i].setY(k);
        } else {
            out[i].setX(k);
            out[i].setY(v);
        }
    }
}

template <class Container>
void QCPBackendGraph::getOptimizedLineDataT(const Container& data, QVector<QCPGraphData>* lineData,
                                            const typename Container::const_iterator& begin,
                                            const typename Container::const_iterator& end) const
{
    if constexpr (isLibraryContainer<Container>()) {
        Q_UNUSED(data)
        getOptimizedLineData(lineData, begin, end);
    } else {
        if (!lineData || !mKeyAxis || !mValueAxis || begin == end)
            return;
        const QCPLineSampler sampler(mKeyAxis.data(), mAdaptiveSampling);
        sampler.sample(data, begin, end, *lineData);
    }
}

template <class Container>
void QCPBackendGraph::getOptimizedScatterDataT(const Container& data, QVector<QCPGraphData>* scatterData,
                                               typename Container::const_iterator begin,
                                               typename Container::const_iterator end) const
{
    if constexpr (isLibraryContainer<Container>()) {
        Q_UNUSED(data)
        getOptimizedScatterData(scatterData, begin, end);
    } else {
        if (!scatterData)
            return;
        QCPAxis* keyAxis = mKeyAxis.data();
        QCPAxis* valueAxis = mValueAxis.data();
        if (!keyAxis || !valueAxis)
            return;

        using It = typename Container::const_iterator;
        // A skip of 2 keeps every third point. The index is counted from the start of the data and
        // not from the first visible point: if the view begins at index 7, the loop below moves on
        // to 9. The kept points therefore stay the same while the view is panned.
        const int scatterModulo = mScatterSkip + 1;
        const bool doScatterSkip = mScatterSkip > 0;
        int beginIndex = static_cast<int>(begin - data.constBegin());
        const int endIndex = static_cast<int>(end - data.constBegin());
        // Skipping keeps points whose index from the first point is a multiple of skip + 1.
        while (doScatterSkip && begin != end && beginIndex % scatterModulo != 0) {
            ++beginIndex;
            ++begin;
        }
        if (begin == end)
            return;
        // Steps to the next kept point without passing limit.
        auto advance = [&](It& it, int& itIndex, const It& limit, int limitIndex) {
            if (!doScatterSkip) {
                ++it;
                ++itIndex;
                return;
            }
            // Near the end a full step could leave the data, so it is compared by index first.
            // From 9 with a step of 3 and a limit of 11, the result 12 is too far and the iterator
            // is set to the limit itself, which lets callers test for it with !=.
            itIndex += scatterModulo;
            if (itIndex < limitIndex) {
                it += scatterModulo;
            } else {
                it = limit;
                itIndex = limitIndex;
            }
        };

        // Counts the points in view before skipping, so it is an upper bound for the number that
        // is kept.
        const int dataCount = static_cast<int>(end - begin);
        int maxCount = std::numeric_limits<int>::max();
        if (mAdaptiveSampling) {
            // Sampling sets in at about two points per pixel: a span of 800.6 pixels gives 2 * 800
            // + 2 = 1602. The sum is formed in 64 bits and cut to 32, which makes the wrap well
            // defined; an int(span) of 2147483647 gives 4294967296 and ends as 0.
            const double span =
                qAbs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
            // The library's 2 * int(span) + 2 wraps around in int arithmetic.
            maxCount = static_cast<int>(
                static_cast<quint32>(2 * static_cast<qint64>(qcpstore::libraryInt(span)) + 2));
        }
        // Few enough points, or no sampling wanted: each kept point is copied, including those
        // outside the value range and those with a NaN value, which getScattersT then deals with.
        if (!(mAdaptiveSampling && dataCount >= maxCount)) {
            It it = begin;
            int itIndex = beginIndex;
            scatterData->reserve(dataCount);
            while (it != end) {
                scatterData->append(*it);
                advance(it, itIndex, end, endIndex);
            }
            return;
        }

        // From here on points outside the value range are left out, as they would only cost time.
        // The comparison is strict, so a point exactly on a bound is dropped, and so is a NaN.
        const double valueMaxRange = valueAxis->range().upper;
        const double valueMinRange = valueAxis->range().lower;
        auto inValueRange = [&](double v) { return v > valueMinRange && v < valueMaxRange; };
        It it = begin;
        int itIndex = beginIndex;
        double minValue = it->value;
        double maxValue = it->value;
        It minValueIt = it;
        It maxValueIt = it;
        It currentIntervalStart = it;
        // The start of an interval is snapped to a whole pixel on the side of the smaller keys.
        // Where pixels rise with the keys, truncating 120.7 to 120 does that; where they fall, 1
        // is added first, so 121.7 becomes 121.
        const int reversedFactor = keyAxis->pixelOrientation();
        const int reversedRound = reversedFactor == -1 ? 1 : 0;
        double currentIntervalStartKey =
            keyAxis->pixelToCoord(qcpstore::libraryInt(keyAxis->coordToPixel(begin->key) + reversedRound));
        // Width of one pixel in key units at the given key, stepping in the direction in which
        // keys grow.
        auto pixelWidthAt = [&](double key) {
            return qAbs(key - keyAxis->pixelToCoord(keyAxis->coordToPixel(key) + 1.0 * reversedFactor));
        };
        double keyEpsilon = pixelWidthAt(currentIntervalStartKey);
        // On a logarithmic axis a pixel spans more key units the larger the key is, so the width
        // has to be taken anew for each interval. On a linear axis the first value holds
        // throughout.
        const bool keyEpsilonVariable = keyAxis->scaleType() == QCPAxis::stLogarithmic;
        int intervalDataCount = 1;

        // Keeps the interval's extremes and about one point per four value pixels.
        auto flushInterval = [&](const It& intervalEnd, int intervalEndIndex) {
            if (intervalDataCount >= 2) {
                const double valuePixelSpan =
                    qAbs(valueAxis->coordToPixel(minValue) - valueAxis->coordToPixel(maxValue));
                // Thins out an interval by its height on screen. 100 points spread over 40 value
                // pixels give 100 / (40 / 4) = 10, so every tenth point is kept, about one per
                // four pixels. An interval without height keeps all its points.
                const int dataModulo = keepEvery(intervalDataCount / (valuePixelSpan / 4.0));
                It intervalIt = currentIntervalStart;
                int intervalItIndex = static_cast<int>(intervalIt - data.constBegin());
                int c = 0;
                while (intervalIt != intervalEnd) {
                    const double v = intervalIt->value;
                    // The extremes are kept whatever their position in the count, so a narrow
                    // spike does not vanish between two kept points.
                    if ((c % dataModulo == 0 || intervalIt == minValueIt || intervalIt == maxValueIt) &&
                        inValueRange(v))
                        scatterData->append(*intervalIt);
                    ++c;
                    advance(intervalIt, intervalItIndex, intervalEnd, intervalEndIndex);
                }
            } else if (inValueRange(currentIntervalStart->value)) {
                scatterData->append(*currentIntervalStart);
            }
        };

        // The first point is already part of the interval set up above, whose count starts at 1,
        // so the loop has to begin with the next one.
        advance(it, itIndex, end, endIndex);
        while (it != end) {
            const double key = it->key;
            const double value = it->value;
            // Still within the same pixel column: the point only updates the extremes and the
            // count. Otherwise the finished interval is written out, and this point opens the next
            // one.
            if (key < currentIntervalStartKey + keyEpsilon) {
                // Only values inside the visible range may replace an extreme, because one outside
                // would be dropped when the interval is written.
                if (value < minValue && inValueRange(value)) {
                    minValue = value;
                    minValueIt = it;
                } else if (value > maxValue && inValueRange(value)) {
                    maxValue = value;
                    maxValueIt = it;
                }
                ++intervalDataCount;
            } else {
                flushInterval(it, itIndex);
                // The extremes' positions carry over as in the library; the
                // interval's first point is kept anyway.
                minValue = value;
                maxValue = value;
                currentIntervalStart = it;
                currentIntervalStartKey =
                    keyAxis->pixelToCoord(qcpstore::libraryInt(keyAxis->coordToPixel(key) + reversedRound));
                if (keyEpsilonVariable)
                    keyEpsilon = pixelWidthAt(currentIntervalStartKey);
                intervalDataCount = 1;
            }
            advance(it, itIndex, end, endIndex);
        }
        // The last interval has no following point that would close it in the loop.
        flushInterval(it, itIndex);
    }
}

// ---- selection -----------------------------------------------------------------

double QCPBackendGraph::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    return visitActive([&](const auto& data) { return selectTestT(data, pos, onlySelectable, details); });
}

template <class Container>
double QCPBackendGraph::selectTestT(const Container& data, const QPointF& pos, bool onlySelectable,
                                    QVariant* details) const
{
    // A result of -1 means that nothing can be hit, as in the library; other results are distances
    // in pixels.
    if ((onlySelectable && mSelectable == QCP::stNone) || data.isEmpty())
        return -1;
    if (!mKeyAxis || !mValueAxis)
        return -1;
    // A click outside the axis rectangle does not count unless the plot's interactions allow it,
    // even if the line would run on beneath it.
    if (!mKeyAxis.data()->axisRect()->rect().contains(pos.toPoint()) &&
        !mParentPlot->interactions().testFlag(QCP::iSelectPlottablesBeyondAxisRect))
        return -1;
    typename Container::const_iterator closest = data.constEnd();
    const double result = pointDistanceT(data, pos, closest);
    if (details) {
        const int pointIndex = static_cast<int>(closest - data.constBegin());
        details->setValue(QCPDataSelection(QCPDataRange(pointIndex, pointIndex + 1)));
    }
    return result;
}

template <class Container>
double QCPBackendGraph::pointDistanceT(const Container& data, const QPointF& pixelPoint,
                                       typename Container::const_iterator& closestData) const
{
    closestData = data.constEnd();
    if (data.isEmpty())
        return -1.0;
    if (mLineStyle == lsNone && mScatterStyle.isNone())
        return -1.0;

    // Distances are compared as squares, which gives the same order, and the root is taken once at
    // the end.
    double minDistSqr = std::numeric_limits<double>::max();
    // Candidate keys: the selection tolerance around pos in both pixel directions.
    const double tolerance = mParentPlot->selectionTolerance();
    double posKeyMin;
    double posKeyMax;
    double dummy;
    pixelsToCoords(pixelPoint - QPointF(tolerance, tolerance), posKeyMin, dummy);
    pixelsToCoords(pixelPoint + QPointF(tolerance, tolerance), posKeyMax, dummy);
    // On an axis whose pixels fall as keys rise, the corner with the smaller pixels has the larger
    // key, so the two may need to change places before the search.
    if (posKeyMin > posKeyMax)
        qSwap(posKeyMin, posKeyMax);
    // The expanded search supplies candidates even when no key lies within the tolerance: with the
    // keys 0, 10, 20 and a window from 4 to 6 it yields the points at 0 and 10.
    typename Container::const_iterator begin = data.findBegin(posKeyMin, true);
    typename Container::const_iterator end = data.findEnd(posKeyMax, true);
    // Searches that cross (keys out of order) must not walk past the data.
    data.limitIteratorsToDataRange(begin, end, data.dataRange());
    for (typename Container::const_iterator it = begin; it != end; ++it) {
        const double distSqr = QCPVector2D(coordsToPixels(it->key, it->value) - pixelPoint).lengthSquared();
        // A NaN distance fails this comparison, so a point without a value is never the closest
        // one.
        if (distSqr < minDistSqr) {
            minDistSqr = distSqr;
            closestData = it;
        }
    }

    // The whole line counts: with sharp spikes a segment far off in key may
    // pass closest to pos.
    if (mLineStyle != lsNone) {
        // A local vector, so that a hit test leaves the line kept for drawing alone. The segments
        // can only lower the distance and do not change closestData, so the returned distance may
        // be smaller than the one to the reported point.
        QVector<QPointF> lineData;
        getLinesT(data, &lineData, QCPDataRange(0, data.size()));
        const QCPVector2D p(pixelPoint);
        // Each impulse is a pair of points. A step of 1 would also measure to the connection
        // between one impulse and the next, which is not drawn.
        const int step = mLineStyle == lsImpulse ? 2 : 1;
        // size() is signed, so an empty line gives -1 as the limit and the loop is not entered.
        for (int i = 0; i < lineData.size() - 1; i += step) {
            const double distSqr = p.distanceSquaredToLine(lineData.at(i), lineData.at(i + 1));
            if (distSqr < minDistSqr)
                minDistSqr = distSqr;
        }
    }
    return qSqrt(minDistSqr);
}

QCPDataSelection QCPBackendGraph::selectTestRect(const QRectF& rect, bool onlySelectable) const
{
    // The library's method serves its own container, so the template below runs only for the
    // stores.
    if (!anyStoreActive())
        return QCPGraph::selectTestRect(rect, onlySelectable);
    return visitActive([&](const auto& data) { return selectTestRectT(data, rect, onlySelectable); });
}

template <class Container>
QCPDataSelection QCPBackendGraph::selectTestRectT(const Container& data, const QRectF& rect,
                                                  bool onlySelectable) const
{
    QCPDataSelection result;
    if ((onlySelectable && mSelectable == QCP::stNone) || data.isEmpty())
        return result;
    if (!mKeyAxis || !mValueAxis)
        return result;

    double key1;
    double value1;
    double key2;
    double value2;
    pixelsToCoords(rect.topLeft(), key1, value1);
    pixelsToCoords(rect.bottomRight(), key2, value2);
    const QCPRange keyRange(key1, key2); // QCPRange orders its bounds
    const QCPRange valueRange(value1, value2);
    // Not expanded, unlike in drawing: a neighbour outside the rectangle must not be selected.
    typename Container::const_iterator begin = data.findBegin(keyRange.lower, false);
    typename Container::const_iterator end = data.findEnd(keyRange.upper, false);
    data.limitIteratorsToDataRange(begin, end, data.dataRange()); // as in pointDistanceT
    const typename Container::const_iterator first = data.constBegin();

    int segmentBegin = -1; // -1: not inside a run of points in the rectangle
    for (typename Container::const_iterator it = begin; it != end; ++it) {
        // Both ranges include their bounds. The key is tested again after the search, since with
        // keys out of order the found stretch may hold points outside the rectangle; a NaN value
        // counts as outside and ends a run.
        const bool inside = valueRange.contains(it->value) && keyRange.contains(it->key);
        if (segmentBegin == -1) {
            if (inside)
                segmentBegin = static_cast<int>(it - first);
        } else if (!inside) {
            // The range excludes its end: if points 4, 5 and 6 are inside and 7 is not, the range
            // [4, 7) is added. The false puts off the merging of ranges, which simplify then does
            // once for the whole result.
            result.addDataRange(QCPDataRange(segmentBegin, static_cast<int>(it - first)), false);
            segmentBegin = -1;
        }
    }
    // A run that reaches the last candidate has not been closed by the loop, so it ends at the end
    // of the search stretch.
    if (segmentBegin != -1)
        result.addDataRange(QCPDataRange(segmentBegin, static_cast<int>(end - first)), false);
    result.simplify();
    return result;
}

// ---- one instance per store and one for the library container ------------------

#define ZEF_INSTANTIATE_GRAPH_BODIES(Container)                                                              \
    template void QCPBackendGraph::getVisibleDataBoundsT<Container>(                                         \
        const Container&, Container::const_iterator&, Container::const_iterator&, const QCPDataRange&)       \
        const;                                                                                               \
    template void QCPBackendGraph::getLinesT<Container>(const Container&, QVector<QPointF>*,                 \
                                                        const QCPDataRange&) const;                          \
    template void QCPBackendGraph::getScattersT<Container>(const Container&, QVector<QPointF>*,              \
                                                           const QCPDataRange&) const;                       \
    template void QCPBackendGraph::getOptimizedLineDataT<Container>(                                         \
        const Container&, QVector<QCPGraphData>*, const Container::const_iterator&,                          \
        const Container::const_iterator&) const;                                                             \
    template void QCPBackendGraph::getOptimizedScatterDataT<Container>(                                      \
        const Container&, QVector<QCPGraphData>*, Container::const_iterator, Container::const_iterator)      \
        const;                                                                                               \
    template double QCPBackendGraph::pointDistanceT<Container>(const Container&, const QPointF&,             \
                                                               Container::const_iterator&) const;            \
    template double QCPBackendGraph::selectTestT<Container>(const Container&, const QPointF&, bool,          \
                                                            QVariant*) const;                                \
    template QCPDataSelection QCPBackendGraph::selectTestRectT<Container>(const Container&, const QRectF&,   \
                                                                          bool) const;

// The bodies are defined only in this source file, so code elsewhere can use them only for the
// containers instantiated here. The lines must come after all the definitions; a further container
// needs a line of its own, and a further body an entry in the macro.
ZEF_INSTANTIATE_GRAPH_BODIES(QCPDataContainer32)
ZEF_INSTANTIATE_GRAPH_BODIES(QCPDataContainer32NS)
ZEF_INSTANTIATE_GRAPH_BODIES(QCPDataContainer64)
ZEF_INSTANTIATE_GRAPH_BODIES(QCPGraphDataContainer)
#undef ZEF_INSTANTIATE_GRAPH_BODIES
