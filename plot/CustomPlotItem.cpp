/*
 * Draws the time-domain or the spectral plot of one scene item on a ZEFCustomPlot widget, and
 * keeps cursors, gas-cell lines and annotations in step with it. The domain picks the set-up path,
 * and much of the code does nothing until that set-up is done. In the spectral plot, the
 * assignments decide which graph hangs on which axis, and the cursor read-outs then follow the
 * axis types and ranges. Colours and the first assignments come from the UI model, looked up
 * through the QML context when needed. Annotation highlights use graphs appended behind the trace
 * graphs, so those keep their numbers.
 */
#include "CustomPlotItem.h"

#include "PlotAnnotation.h"
#include "PlotUiModel.h"
#include "QCPBackendGraph.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double C_NaN = std::numeric_limits<double>::quiet_NaN();
// Also the distance between the two graphs of one trace in the spectral plot: trace 1 has its loss
// in graph 1 and its group delay in graph 1 + 4 = 5. The channel data read by spectralValue() is
// numbered the same way.
constexpr int C_Traces = 4;
// The spectral plot: loss graphs 0 to 3, then their group-delay graphs.
constexpr int C_SpectralGraphs = 2 * C_Traces;
// Annotation boxes a press toggles, half-sizes in pixels.
constexpr double C_AnnotationHalfWidth = 45;
constexpr double C_AnnotationHalfHeight = 15;

// Qt's fuzzy comparison on the values plus one, so that values near zero
// compare by their absolute difference; NaN is never equal.
bool fuzzyEqualPlusOne(double a, double b)
{
    // Worked case: 0 and 1e-13 become 1 and about 1 + 1e-13, and the scaled difference of 0.1 is
    // below 1, so they count as equal. With 1e-11 it is 10, and they differ.
    a += 1.0;
    b += 1.0;
    if (std::isnan(a) || std::isnan(b))
        return false;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

CustomPlotItem::CustomPlotItem(QQuickItem* parent) : TarnCustomPlotItem(parent, new ZEFCustomPlot())
{
    // Registered under these names so that queued connections and meta-object calls can carry the
    // records.
    qRegisterMetaType<Annotation>("Annotation");
    qRegisterMetaType<QVector<Annotation>>("QVector<Annotation>");
    connect(m_plot, &TarnCustomPlot::graphVisibilityChanged, this, &CustomPlotItem::graphVisibilityChanged);
}

CustomPlotItem::~CustomPlotItem()
{
    // Their text items belong to the widget, which the host deletes next.
    deleteAnnotations();
}

ZEFCustomPlot* CustomPlotItem::plot() const
{
    // The constructor and the set-up only ever store a ZEFCustomPlot.
    return static_cast<ZEFCustomPlot*>(m_plot);
}

// Null when the item has no QML context, as when it is created from C++ alone. Callers test the
// result and then go on without the model's colours or assignments.
std::unique_ptr<PlotUiModel> CustomPlotItem::uiModel() const
{
    QQmlContext* context = QQmlEngine::contextForObject(this);
    if (!context)
        return nullptr;
    return PlotUiModel::resolve(context->contextProperty(QStringLiteral("zefId")).value<QObject*>());
}

// ---------------------------------------------------------------- set-up

void CustomPlotItem::initCustomPlot()
{
    // The constructor normally supplies the widget; a new one is made only if that pointer has
    // been cleared.
    if (!m_plot)
        m_plot = new ZEFCustomPlot();
    if (m_domain == SpectralDomain) {
        initSpectralPlot();
        return;
    }
    TarnCustomPlotItem::initCustomPlot();
    // The stored connection guards against a second one when the set-up runs again, which would
    // recolour the graphs several times per change. The model object is a temporary here; the
    // connection itself is kept in the member.
    if (const auto ui = uiModel(); ui && !m_traceColorsConnection)
        m_traceColorsConnection = ui->connectTraceColorsChanged(this, [this] { applyAxisColors(); });
    applyAxisColors();
}

void CustomPlotItem::initSpectralPlot()
{
    ZEFCustomPlot* p = plot();
    QStringList names;
    QVector<int> selections;
    for (QChar letter : QStringLiteral("ABCD")) {
        names << tr("Trace") + QLatin1Char(' ') + letter;
        selections << 0;
    }
    // The order of these two loops fixes the graph numbers: names 0 to 3 are the loss graphs, 4 to
    // 7 the group-delay graphs. The rest of the spectral code relies on that offset.
    for (QChar letter : QStringLiteral("ABCD")) {
        names << tr("Group Delay") + QLatin1Char(' ') + letter;
        selections << 1;
    }
    p->setupMultiAxisGraph(names, selections, QString(), axisTitle(m_xLabel, m_xUnits), tr("Loss (dB)"),
                           tr("Group Delay (ns)"), TarnCustomPlot::Backend32);
    p->legend_isVisible_set(false);
    // Starts with loss alone: the right axis and graphs 4 to 7 stay hidden until
    // setSpectralAssignments() gives them something to show.
    p->yAxis2->setVisible(false);
    for (int i = C_Traces; i < C_SpectralGraphs && i < p->graphCount(); ++i)
        p->graphVisibility_set(i, false, false);

    m_initialized = true;
    updateCustomPlotSize();
    connectPlotSignals();
    // The right-axis read-outs depend on both axis ranges.
    const auto rangeChanged = QOverload<QCPRange const&>::of(&QCPAxis::rangeChanged);
    // Qt::UniqueConnection keeps a repeated set-up from running the calculation twice for one
    // range change.
    connect(p->yAxis, rangeChanged, this, &CustomPlotItem::calcCursorProperties, Qt::UniqueConnection);
    connect(p->yAxis2, rangeChanged, this, &CustomPlotItem::calcCursorProperties, Qt::UniqueConnection);

    finishSetUp();
    applyAxisColors();
    p->replot();
    // Comes last because the assignments act on graphs, axes and cursors that must already exist.
    if (const auto ui = uiModel())
        ui->refreshSpectralAssignments(false);
}

// ---------------------------------------------------------------- colours

void CustomPlotItem::applyAxisColors()
{
    if (!isSetUp())
        return;
    const auto ui = uiModel();
    if (!ui)
        return;
    const QStringList colors = ui->traceColors();
    ZEFCustomPlot* p = plot();
    const TarnCustomPlot::ReplotBatch batch(p);
    if (m_domain == SpectralDomain) {
        if (p->graphCount() < C_SpectralGraphs)
            return;
        // The list may be short or hold empty entries. value() yields an empty string past the
        // end, so both cases fall back to a colour derived from the trace's primary one.
        const QStringList secondaries = ui->secondaryTraceColors();
        for (int i = 0; i < C_Traces && i < colors.size(); ++i) {
            p->setGraphColor(colors.at(i), i);
            const QString secondary = secondaries.value(i);
            p->setGraphColor(secondary.isEmpty() ? ui->defaultSecondaryColor(colors.at(i)) : secondary,
                             i + C_Traces);
        }
        return;
    }
    // The fifth graph is never fed and keeps its set-up colour.
    for (int i = 0; i < C_Traces && i < colors.size() && i < p->graphCount(); ++i)
        p->setGraphColor(colors.at(i), i);
}

// Numbers outside the present graphs are ignored, so the scene may call this before the graphs
// exist.
void CustomPlotItem::setGraphVisible(int graphNumber, bool visible)
{
    if (graphNumber >= 0 && graphNumber < m_plot->graphCount())
        m_plot->graphVisibility_set(graphNumber, visible, true);
}

void CustomPlotItem::setGraphColor(int graphNumber, QString color)
{
    if (graphNumber >= 0 && graphNumber < m_plot->graphCount())
        m_plot->setGraphColor(color, graphNumber);
}

// The index is a trace, not a graph: index 2 colours graph 6. Only the spectral plot has these
// second graphs, hence the domain test.
void CustomPlotItem::setSecondaryGraphColor(int index, QString color)
{
    if (m_domain != SpectralDomain || !isSetUp() || index < 0 || index >= C_Traces ||
        m_plot->graphCount() < C_SpectralGraphs)
        return;
    m_plot->setGraphColor(color, index + C_Traces);
}

void CustomPlotItem::connectToUI()
{
    plot()->connectToUI();
}

// ---------------------------------------------------------------- x units

void CustomPlotItem::setIsReflection(bool isReflection)
{
    // Only the conversion learns of this; cursors and labels stay as they are until a later unit
    // change or highlight drawing uses it.
    m_unitConversion.setTraceIsReflection(isReflection);
}

void CustomPlotItem::setXUnits(QString xUnits)
{
    if (xUnits == m_xUnits)
        return;
    // Must be taken before m_xUnits is overwritten, since it needs the old unit as well as the new
    // one. Cursor positions are plot coordinates: with a factor of 0.001, a cursor at 1500 has to
    // move to 1.5 to stay on the same spot.
    const double factor = m_unitConversion.convertDisplayUnits(UnitConversion::getUnitStringCode(m_xUnits),
                                                               UnitConversion::getUnitStringCode(xUnits));
    m_xUnits = xUnits;
    if (isSetUp()) {
        m_plot->xAxis->setLabel(QStringLiteral("%1 (%2)").arg(m_xLabel, m_xUnits));
        m_plot->replot();
    }
    // Listeners get the new unit while the cursors still hold positions in the old one; those are
    // converted below.
    emit xUnitsChanged(m_xUnits);

    switch (m_cursorType) {
    case SingleCursor:
        setVerticalCursor1(factor * m_verticalCursor1);
        // Reads the member back instead of reusing the product, so that the widget shows the
        // position the setter kept.
        m_plot->setCursorPosition(m_verticalCursor1, VerticalCursor1Index, true);
        break;
    case SpectralCursor:
        setSpectralCursor(factor * m_spectralCursor);
        m_plot->setCursorPosition(m_spectralCursor, SpectralCursorIndex, true);
        break;
    case VerticalCursors:
        setVerticalCursor1(factor * m_verticalCursor1);
        setVerticalCursor2(factor * m_verticalCursor2);
        m_plot->setCursorPosition(m_verticalCursor1, VerticalCursor1Index, true);
        m_plot->setCursorPosition(m_verticalCursor2, VerticalCursor2Index, true);
        break;
    default:
        break;
    }
    // The next data rescales the axes to the new unit.
    m_rescalePending = true;
}

// ---------------------------------------------------------------- spectral axes

void CustomPlotItem::setSpectralAssignments(QVector<bool> const& lossTraces,
                                            QVector<bool> const& groupDelayTraces, SpectralType y1Type,
                                            SpectralType y2Type)
{
    if (!isSetUp() || m_domain != SpectralDomain || m_plot->graphCount() < C_SpectralGraphs)
        return;
    using T = SpectralTraceTypeEnums;
    ZEFCustomPlot* p = plot();
    const TarnCustomPlot::ReplotBatch batch(p);

    // The horizontal cursors keep their pixel rows when the left axis
    // changes what it shows.
    const bool leftTypeChanged = y1Type != m_y1Type;
    // Rows are measured while the left axis still has its old range. Example: a cursor at 10 on an
    // axis from 0 to 20 sits halfway up; if the axis then runs from 0 to 4, the same row reads 2.
    double row1 = 0;
    double row2 = 0;
    if (leftTypeChanged) {
        TarnCustomPlot::CustomPlotDescription d1;
        TarnCustomPlot::CustomPlotDescription d2;
        p->getCursor(d1, HorizontalCursor1Index);
        p->getCursor(d2, HorizontalCursor2Index);
        row1 = p->yAxis->coordToPixel(d1.position);
        row2 = p->yAxis->coordToPixel(d2.position);
    }

    const auto remember = [this](SpectralType type, QCPRange const& range) {
        if (type == T::AmplitudeLoss) {
            m_lossRange = range;
            m_lossRangeValid = true;
        } else if (type == T::GroupDelay) {
            m_groupDelayRange = range;
            m_groupDelayRangeValid = true;
        }
    };
    // Has to run before the types are replaced, because it files each axis range under the
    // quantity the axis has shown so far. A type of None stores nothing.
    remember(m_y1Type, p->yAxis->range());
    remember(m_y2Type, p->yAxis2->range());

    m_lossTraces = lossTraces;
    m_groupDelayTraces = groupDelayTraces;
    m_y1Type = y1Type;
    m_y2Type = y2Type;

    // Loss goes to whichever axis shows it, the left one first. If neither does, its graphs are
    // parked on the left axis and hidden below.
    QCPAxis* lossAxis = y1Type == T::AmplitudeLoss   ? p->yAxis
                        : y2Type == T::AmplitudeLoss ? p->yAxis2
                                                     : p->yAxis;
    // The counterpart for group delay, which takes the right axis unless the left one shows group
    // delay. With group delay left and loss right, the two sets of graphs swap axes.
    QCPAxis* groupDelayAxis = y1Type == T::AmplitudeLoss ? p->yAxis2
                              : y1Type == T::GroupDelay  ? p->yAxis
                                                         : p->yAxis2;
    const bool showsLoss = y1Type == T::AmplitudeLoss || y2Type == T::AmplitudeLoss;
    const bool showsGroupDelay = y1Type == T::GroupDelay || y2Type == T::GroupDelay;
    for (int i = 0; i < C_Traces; ++i) {
        p->graph(i)->setValueAxis(lossAxis);
        // A graph shows only if its quantity is on some axis and its trace is ticked. Lists
        // shorter than four count as unticked.
        p->graphVisibility_set(i, showsLoss && lossTraces.value(i, false), false);
        p->graph(i + C_Traces)->setValueAxis(groupDelayAxis);
        p->graphVisibility_set(i + C_Traces, showsGroupDelay && groupDelayTraces.value(i, false), false);
    }
    p->yAxis2->setVisible(y2Type != T::None);

    const auto restore = [this](QCPAxis* axis, SpectralType type) {
        // A quantity not shown before has no remembered range, so its axis keeps the current one.
        if (type == T::AmplitudeLoss && m_lossRangeValid)
            axis->setRange(m_lossRange);
        else if (type == T::GroupDelay && m_groupDelayRangeValid)
            axis->setRange(m_groupDelayRange);
    };
    restore(p->yAxis, y1Type);
    restore(p->yAxis2, y2Type);

    const auto title = [this](QCPAxis* axis, SpectralType type) {
        if (type == T::AmplitudeLoss)
            axis->setLabel(tr("Loss (dB)"));
        else if (type == T::GroupDelay)
            axis->setLabel(tr("Group Delay (ns)"));
    };
    title(p->yAxis, y1Type);
    title(p->yAxis2, y2Type);

    applyAxisColors();
    if (leftTypeChanged) {
        // Only now does the left axis have its final range; converting the rows any earlier would
        // give coordinates on the old scale.
        p->setCursorPosition(p->yAxis->pixelToCoord(row1), HorizontalCursor1Index, false);
        p->setCursorPosition(p->yAxis->pixelToCoord(row2), HorizontalCursor2Index, false);
    }
    // Range changes above may have run this already, but with unchanged ranges no signal comes,
    // and the read-outs must still follow the new types and cursor positions.
    calcCursorProperties();
    p->replot();
}

// Rescales an axis only when its data lies entirely above or below the visible range, so a zoom
// that still shows part of the data survives.
void CustomPlotItem::rescaleSpectralAxesIfDataHidden()
{
    if (!isSetUp() || m_domain != SpectralDomain || m_plot->graphCount() < C_SpectralGraphs)
        return;
    using T = SpectralTraceTypeEnums;
    ZEFCustomPlot* p = plot();
    const QCPRange keyRange = p->xAxis->range();
    const auto rescaleIfHidden = [this, p, &keyRange](QCPAxis* axis, SpectralType type) {
        int first = 0;
        QVector<bool> const* traces = nullptr;
        if (type == T::AmplitudeLoss) {
            traces = &m_lossTraces;
        } else if (type == T::GroupDelay) {
            first = C_Traces;
            traces = &m_groupDelayTraces;
        } else {
            return;
        }
        bool any = false;
        QCPRange shown;
        for (int i = 0; i < C_Traces; ++i) {
            QCPGraph* g = first + i < p->graphCount() ? p->graph(first + i) : nullptr;
            if (!traces->value(i, false) || !g || !g->visible())
                continue;
            bool found = false;
            // Limited to the visible stretch of the x axis: a graph without data there does not
            // count, and if no graph counts the axis is left alone.
            const QCPRange r = g->getValueRange(found, QCP::sdBoth, keyRange);
            if (!found)
                continue;
            if (any)
                shown.expand(r);
            else
                shown = r;
            any = true;
        }
        const QCPRange range = axis->range();
        // Example: an axis from 0 to 5 with data from 10 to 12 is rescaled, since 5 < 10. An axis
        // from 0 to 10 with data from 9 to 30 is not.
        if (any && (range.upper < shown.lower || shown.upper < range.lower))
            axis->rescale(true);
    };
    rescaleIfHidden(p->yAxis, m_y1Type);
    if (m_y2Type != T::None)
        rescaleIfHidden(p->yAxis2, m_y2Type);
    p->replot();
}

// ---------------------------------------------------------------- read-outs

double CustomPlotItem::spectralValue(int channel, double position) const
{
    // Channel -1 stands for an axis showing nothing; it gives NaN, as does a channel without data.
    if (channel < 0 || channel >= m_channelData.size() || m_channelData.at(channel).isEmpty())
        return C_NaN;
    bool outOfRange = false;
    const int index = locationToIndex(position, channel, outOfRange);
    return valueAt(m_channelData.at(channel), index, outOfRange);
}

void CustomPlotItem::calcCursorProperties()
{
    TarnCustomPlotItem::calcCursorProperties();
    if (m_domain != SpectralDomain)
        return;

    using T = SpectralTraceTypeEnums;
    // Turns a trace into a data channel: trace 2 is channel 2 for loss, 6 for group delay, and -1
    // when the axis shows neither.
    const auto channelOf = [](SpectralType type, int trace) {
        return type == T::AmplitudeLoss ? trace : type == T::GroupDelay ? trace + C_Traces : -1;
    };
    CursorProperties& p = m_cursorProperties;
    for (int i = 0; i < p.spectralCursor1_Y1.size(); ++i) {
        const int k1 = channelOf(m_y1Type, i);
        const int k2 = channelOf(m_y2Type, i);
        p.spectralCursor1_Y1[i] = spectralValue(k1, m_verticalCursor1);
        p.spectralCursor2_Y1[i] = spectralValue(k1, m_verticalCursor2);
        p.spectralCursor1_Y2[i] = spectralValue(k2, m_verticalCursor1);
        p.spectralCursor2_Y2[i] = spectralValue(k2, m_verticalCursor2);
        // Half the step from cursor 1 to cursor 2, for loss only: readings of 3 and 5 give 1. A
        // NaN reading carries through to the difference.
        p.spectralCursorDiff_Y1[i] =
            m_y1Type == T::AmplitudeLoss ? (p.spectralCursor2_Y1[i] - p.spectralCursor1_Y1[i]) * 0.5 : C_NaN;
        p.spectralCursorDiff_Y2[i] =
            m_y2Type == T::AmplitudeLoss ? (p.spectralCursor2_Y2[i] - p.spectralCursor1_Y2[i]) * 0.5 : C_NaN;
    }
    p.spectralCursor_Y1Type = m_y1Type;
    p.spectralCursor_Y2Type = m_y2Type;

    // The horizontal cursors read on the right axis: through their pixel rows.
    double h1 = C_NaN;
    // Example for the conversion below: with the left axis from 0 to 20 and the right from 0 to 4,
    // a cursor at 5 sits a quarter of the way up and reads 1 on the right.
    double h2 = C_NaN;
    if (m_plot && m_y2Type != T::None) {
        h1 = m_plot->yAxis2->pixelToCoord(m_plot->yAxis->coordToPixel(m_horizontalCursor1));
        h2 = m_plot->yAxis2->pixelToCoord(m_plot->yAxis->coordToPixel(m_horizontalCursor2));
    }
    const double d = h2 - h1;
    // Keeps bindings quiet while nothing has moved. Without a right-axis type the values are NaN,
    // which never compares equal, so the signal then goes out on each call.
    if (!fuzzyEqualPlusOne(m_horizontalCursor1_Y2, h1) || !fuzzyEqualPlusOne(m_horizontalCursor2_Y2, h2) ||
        !fuzzyEqualPlusOne(m_horizontalCursors_Y2diff, d)) {
        m_horizontalCursor1_Y2 = h1;
        m_horizontalCursor2_Y2 = h2;
        m_horizontalCursors_Y2diff = d;
        emit horizontalCursorY2Changed();
    }
    setCursorProperties(m_cursorProperties);
}

// ---------------------------------------------------------------- gas-cell lines

QVector<double> const& CustomPlotItem::hcnWavelengths_nm()
{
    // Built on first use and shared by all items. The values become x coordinates without
    // conversion, so the lines match an axis in nanometres.
    static const QVector<double> table{
        1527.63342, 1528.05474, 1528.48574, 1528.92643, 1529.37681, 1529.83688, 1530.30666, 1530.78615,
        1531.27537, 1531.7743,  1532.28298, 1532.80139, 1533.32954, 1533.86745, 1534.41514, 1534.97258,
        1535.53981, 1536.11683, 1536.70364, 1537.30029, 1537.90675, 1538.52305, 1539.14921, 1539.78523,
        1540.4312,  1541.08703, 1541.7528,  1543.11423, 1543.80967, 1544.51503, 1545.23033, 1545.95549,
        1546.69055, 1547.43558, 1548.19057, 1548.95555, 1549.73051, 1550.51546, 1551.31045, 1552.11546,
        1552.93051, 1553.75612, 1554.59079, 1555.43605, 1556.29141, 1557.15686, 1558.0324,  1558.91808,
        1559.81389, 1560.71983, 1561.63593, 1562.56218, 1563.49859, 1564.44519};
    return table;
}

QVector<double> const& CustomPlotItem::hfWavelengths_nm()
{
    static const QVector<double> table{1253.3845, 1255.3002, 1257.752,  1260.7417, 1264.2721, 1268.3469,
                                       1272.9705, 1278.148,  1283.8857, 1297.0703, 1304.5339, 1312.591,
                                       1321.2525, 1330.5301, 1340.4365, 1350.9858, 1362.1931};
    return table;
}

void CustomPlotItem::setShowGasCellLines(bool show)
{
    if (show == m_showGasCellLines)
        return;
    m_showGasCellLines = show;
    rebuildGasCellLines();
    emit showGasCellLinesChanged(m_showGasCellLines);
}

void CustomPlotItem::setSystemType(QString systemType)
{
    if (systemType == m_systemType)
        return;
    m_systemType = systemType;
    // Hidden lines need no rebuild: showing them later picks the table by the type stored here.
    if (m_showGasCellLines)
        rebuildGasCellLines();
    emit systemTypeChanged(m_systemType);
}

void CustomPlotItem::rebuildGasCellLines()
{
    for (QCPItemLine* line : qAsConst(m_gasCellLines)) {
        // Compares pointers only, so a line the widget has already dropped is skipped without
        // being touched; removeItem() deletes the others.
        if (m_plot->hasItem(line))
            m_plot->removeItem(line);
    }
    m_gasCellLines.clear();
    if (m_showGasCellLines) {
        QVector<double> const& table =
            m_systemType.contains(QLatin1String("4811-O")) ? hfWavelengths_nm() : hcnWavelengths_nm();
        const QPen pen(QColor(20, 50, 20, 200), 1, Qt::DashLine);
        m_gasCellLines.reserve(table.size());
        for (double wavelength : table) {
            // The line registers itself with the widget, which owns it; m_gasCellLines only
            // remembers which items to remove.
            auto* line = new QCPItemLine(m_plot);
            line->setPen(pen);
            // Ends at the largest coordinates the axis accepts, so the line crosses the full
            // height at any zoom.
            line->start->setCoords(wavelength, -QCPRange::maxRange);
            line->end->setCoords(wavelength, QCPRange::maxRange);
            m_gasCellLines.append(line);
        }
    }
    if (isSetUp())
        m_plot->replot();
}

// ---------------------------------------------------------------- painting

void CustomPlotItem::setReplotTimer(QElapsedTimer* timer, QObject* owner)
{
    // The timer is borrowed. Its owner is kept beside it so that paint() can tell when the owner
    // is gone and leave the pointer alone.
    m_replotTimer = timer;
    m_replotTimerOwner = owner;
}

void CustomPlotItem::paint(QPainter* painter)
{
    TarnCustomPlotItem::paint(painter);
    // Once per new data: the first paint after the UI model restarted the timer.
    if (m_domain == SpectralDomain || !m_replotTimer || m_replotTimerOwner.isNull() ||
        !m_replotTimer->isValid())
        return;
    // Read after the base class has painted, so the figure includes the painting; 2,500,000 ns are
    // logged as 2500.
    qInfo().noquote() << QStringLiteral("PERF|paint_us|%1").arg(m_replotTimer->nsecsElapsed() / 1000);
    m_replotTimer->invalidate();
}

// ---------------------------------------------------------------- annotations

void CustomPlotItem::newAnnotations(QVector<Annotation> annotations)
{
    newAnnotations(std::move(annotations), 0);
}

// Replaces the whole set. The item owns the new objects until the next clearing, and their order
// here is the index that toggleAnnotation() and expandAnnotation() take.
void CustomPlotItem::newAnnotations(QVector<Annotation> annotations, int channel)
{
    clearAnnotations();
    ZEFCustomPlot* p = plot();
    QVector<QPointF> points;
    points.reserve(annotations.size());
    for (Annotation const& record : qAsConst(annotations)) {
        auto* annotation = new PlotAnnotation();
        annotation->setPlot(p);
        annotation->setText(record.text, record.details, record.x, record.y);
        if (record.showHighlight)
            annotation->setHighlight(record.highlightCenter, record.highlightWidth, record.highlightColor);
        m_annotations.append(annotation);
        points.append(QPointF(record.x, record.y));
    }
    drawAnnotationHighlights(channel);
    // Passed on even when empty, and before the rescale. An empty set does not rescale, so
    // clearing annotations keeps the current zoom.
    p->setExtraPlotPoints(points);
    if (!points.isEmpty())
        p->rescale();
}

void CustomPlotItem::deleteAnnotations()
{
    qDeleteAll(m_annotations);
    m_annotations.clear();
}

void CustomPlotItem::clearAnnotations()
{
    for (PlotAnnotation const* annotation : qAsConst(m_annotations)) {
        const int g = annotation->graphIndex();
        // Highlight graphs are hidden, not removed, so the next drawing can reuse them. The lower
        // bound keeps a trace graph from being hidden through an annotation that has no highlight
        // graph. This needs the annotations alive, hence the deletion afterwards.
        if (g >= m_firstHighlightGraph && g < m_plot->graphCount())
            m_plot->graph(g)->setVisible(false);
    }
    deleteAnnotations();
    m_plot->replot();
}

void CustomPlotItem::drawAnnotationHighlights(int const& channel)
{
    // Before the set-up the widget has no graphs yet: the first highlight
    // graph would take the place of the first trace.
    if (!isSetUp())
        return;
    if (m_firstHighlight) {
        // Fixed once, at the first drawing after set-up. With five graphs present, highlights
        // start at number 5 and later sets start there again.
        m_firstHighlightGraph = m_plot->graphCount();
        m_firstHighlight = false;
    }
    int g = m_firstHighlightGraph;
    QVector<double> x;
    QVector<double> y;
    for (PlotAnnotation* annotation : qAsConst(m_annotations)) {
        if (!annotation->showHighlight())
            continue;
        // Adds a graph only when the existing ones are used up; leaving on failure keeps the loop
        // from running forever. Annotations without a highlight use no number: if the second of
        // three has none, the others get graphs 5 and 6.
        while (g >= m_plot->graphCount()) {
            if (!QCPBackendGraph::create(m_plot))
                return;
        }
        annotation->setGraphIndex(g);
        // Highlights are given in metres, while the plot data is looked up in the current x unit.
        const double factor = m_unitConversion.unitConversion(QStringLiteral("m"), m_xUnits);
        getPlotArea(factor * annotation->highlightCenter(), factor * annotation->highlightWidth(), x, y,
                    channel);
        QCPBackendGraph* graph = m_plot->backendGraph(g);
        if (!graph)
            return;
        graph->setPen(QPen(annotation->highlightColor()));
        graph->setData(x, y, false);
        graph->setVisible(true);
        ++g;
    }
    m_plot->replot();
}

void CustomPlotItem::toggleAnnotation(int index)
{
    if (index >= 0 && index < m_annotations.size())
        m_annotations.at(index)->toggleDetails();
}

void CustomPlotItem::expandAnnotation(int index, bool expand)
{
    if (index < 0 || index >= m_annotations.size())
        return;
    if (expand)
        m_annotations.at(index)->showDetails();
    else
        m_annotations.at(index)->hideDetails();
}

void CustomPlotItem::reset()
{
    rescale();
    for (PlotAnnotation* annotation : qAsConst(m_annotations))
        annotation->hideDetails();
}

void CustomPlotItem::checkPressingAnnotations(QPointF point)
{
    if (!isSetUp())
        return;
    for (PlotAnnotation* annotation : qAsConst(m_annotations)) {
        if (annotation->text().isEmpty())
            return;
        // Anchors are converted at each press, so the boxes follow zooming and keep their pixel
        // size. For an anchor at (200, 100), a press at (240, 110) hits, while one at (245, 100)
        // does not, as the limit itself is outside. Overlapping boxes can toggle together.
        const double px = m_plot->xAxis->coordToPixel(annotation->x());
        const double py = m_plot->yAxis->coordToPixel(annotation->y());
        if (std::abs(point.x() - px) < C_AnnotationHalfWidth &&
            std::abs(point.y() - py) < C_AnnotationHalfHeight)
            annotation->toggleDetails();
    }
}
