/*
 * Presents a plot widget that is never shown as a Qt Quick item. Each replot of the widget is
 * composed into an image on the GUI thread, and paint only draws that image. Incoming channel data
 * is kept in per-channel stores, which feed the cursor read-outs and peak search, and is also
 * handed to the graphs once the plot is visible and set up. Cursor positions travel from the
 * widget through cursorMoved into the stored positions, then to the highlight bands and the
 * read-outs. Input goes the other way: mouse and wheel events are copied and queued for the
 * widget, with successive moves merged.
 */
#include "TarnCustomPlotItem.h"

#include "CheckedCast.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotTouch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QTouchEvent>

#include <cmath>
#include <limits>

namespace {

// Assumes SpectralCursorIndex is the highest cursor index. The table in setupCursors and the flags
// in setCursorType are both sized and indexed by it, so a new cursor index has to be matched in
// both places.
constexpr int C_NumCursors = TarnCustomPlotItem::SpectralCursorIndex + 1;
// Channels every store starts with; the RL and IL stores and every vector
// of the read-outs keep exactly this many.
constexpr int C_NumChannels = 5;
// Marks a read-out that has no sample behind it. Differences computed from it turn into NaN too,
// so a missing value cannot pass for a number further on.
constexpr double C_NaN = std::numeric_limits<double>::quiet_NaN();
// The bands fill the height of any loss plot.
constexpr double C_BandTop = 50000.0;
constexpr double C_BandBottom = -50000.0;

// Narrows values for the channel stores, which hold floats. The graphs are still given the
// caller's doubles, so the narrowing affects the read-outs and the peak search but not the drawn
// curve. The raw pointers avoid a detach check on every element.
QVector<float> toFloats(QVector<double> const& values)
{
    QVector<float> out(values.size());
    const double* src = values.constData();
    float* dst = out.data();
    for (int i = 0, n = values.size(); i < n; ++i)
        dst[i] = mathlib::checkedToFloat(src[i]);
    return out;
}

// The cursor pens: solid for the first cursor of a pair, dashed for the second.
QPen solidCursorPen()
{
    QColor c(Qt::black);
    c.setAlpha(150);
    return QPen(c, 2, Qt::SolidLine);
}

QPen dashedCursorPen()
{
    QColor c(Qt::darkGreen);
    c.setAlpha(200);
    return QPen(c, 2, Qt::DashLine);
}

TarnCustomPlot::CustomPlotDescription cursorDescription(int orientation, QPen pen, double position,
                                                        bool lowerQuarter)
{
    // The name and the visible flag keep the defaults of the struct.
    TarnCustomPlot::CustomPlotDescription d;
    d.orientation = orientation;
    d.pen = pen;
    d.position = position;
    d.lowerQuarter = lowerQuarter;
    return d;
}

} // namespace

// Sets up the stores and labels but draws nothing: the plot gets its graphs, cursors and bands in
// initCustomPlot, when the item is first made visible. A plot passed in here is used there instead
// of a new one.
TarnCustomPlotItem::TarnCustomPlotItem(QQuickItem* parent, TarnCustomPlotTouch* plot)
    : QQuickPaintedItem(parent), m_plot(plot)
{
    // domainChanged names the type as the class declares it.
    qRegisterMetaType<PlotDomain>("PlotDomain");
    qRegisterMetaType<CursorProperties>("CursorProperties");
    setFlag(QQuickItem::ItemHasContents, true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    connect(this, &QQuickItem::widthChanged, this, &TarnCustomPlotItem::updateCustomPlotSize);
    connect(this, &QQuickItem::heightChanged, this, &TarnCustomPlotItem::updateCustomPlotSize);

    // With no plot set up yet, these setters only store their strings, and initCustomPlot reads
    // them when it builds the axis titles.
    setDomain(TimeDomain);
    setYUnits(tr("dB"));
    setYLabel(tr("Amplitude"));
    setXLabel(tr("Length"));

    m_rescalePending = true;
    m_cursorType = NoCursor;
    m_rlWidth = m_ilWidth = m_spectralWidth = 0;
    m_showEventMarkers = false;
    // The stores start at their full five entries because calcCursorProperties indexes them with
    // at() for every channel, even before data has arrived. A step of 0 makes each lookup count as
    // out of range until then.
    m_channelData.resize(C_NumChannels);
    m_channelRL.resize(C_NumChannels);
    m_channelIL.resize(C_NumChannels);
    m_channelXStart.fill(0.0, C_NumChannels);
    m_channelXInc.fill(0.0, C_NumChannels);
    m_cursorProperties.resizeChannels(C_NumChannels);
}

TarnCustomPlotItem::~TarnCustomPlotItem()
{
    // The item owns the widget whether it was passed to the constructor or created by
    // initCustomPlot, so a caller must not delete it as well.
    delete m_plot;
}

TarnCustomPlotTouch* TarnCustomPlotItem::plot() const
{
    return m_plot;
}

// ---------------------------------------------------------------- set-up

QString TarnCustomPlotItem::axisTitle(QString const& label, QString const& units) const
{
    return QStringLiteral("%1 (%2)").arg(label).arg(units);
}

// Order matters here. Graphs come first, then the size, then the signals, then cursors and bands.
// The replot made by the size call runs before afterReplot is connected, so the closing replot is
// what delivers an image with the finished set-up.
void TarnCustomPlotItem::initCustomPlot()
{
    if (!m_plot)
        m_plot = new TarnCustomPlotTouch();

    QStringList names;
    for (QChar letter : QStringLiteral("ABCDE"))
        names << tr("Trace") + QLatin1Char(' ') + letter;
    m_plot->setupGraph(names, QString(), axisTitle(m_xLabel, m_xUnits), axisTitle(m_yLabel, m_yUnits),
                       TarnCustomPlot::Backend32);

    // Set before updateCustomPlotSize, which returns at once while isSetUp is false.
    m_initialized = true;
    updateCustomPlotSize();
    connectPlotSignals();
    finishSetUp();
    m_plot->replot();
}

void TarnCustomPlotItem::connectPlotSignals()
{
    // A unique connection makes a repeated call harmless: without it a second call would run every
    // slot twice per signal, for example composing the image twice for each replot.
    const auto unique = Qt::UniqueConnection;
    connect(m_plot, &QCustomPlot::afterReplot, this, &TarnCustomPlotItem::onCustomReplot, unique);
    connect(m_plot, &TarnCustomPlot::cursorMoved, this, &TarnCustomPlotItem::cursorMoved, unique);
    connect(m_plot, &TarnCustomPlotTouch::cursorDoubleClicked, this, &TarnCustomPlotItem::snapCursorToPeak,
            unique);
    connect(m_plot, &TarnCustomPlot::graphVisibilityChanged, this, &TarnCustomPlotItem::graphVisibleChanged,
            unique);
}

void TarnCustomPlotItem::finishSetUp()
{
    setupCursors();
    // Inset 0 is where QCustomPlot places its legend by default, so this moves the legend to the
    // top left corner.
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignLeft | Qt::AlignTop);
    createHighlightRectangles();
}

// Adds the cursors to a plot that has none yet. With cursors already present the new ones would
// get shifted indexes, so nothing is added and a warning is logged. The second check also catches
// a plot whose final count differs from the index range.
void TarnCustomPlotItem::setupCursors()
{
    if (m_plot->numCursors() != 0) {
        qWarning() << Q_FUNC_INFO << ": ERROR `m_plot` has an unexpected number of cursors"
                   << ": this->m_plot->numCursors() =" << m_plot->numCursors()
                   << "; CursorIndexes::VerticalCursor1Index = " << int(VerticalCursor1Index);
    } else {
        // setColor replaces the whole colour including its alpha, so this pen is opaque while the
        // first pair's solid pen has alpha 150.
        QPen spectralPen = solidCursorPen();
        spectralPen.setColor(Qt::darkGray);
        // The position in this table is the cursor's index, so the order must match the
        // CursorIndexes values: the two vertical cursors, the two horizontal ones, then the
        // spectral one. The paired entries differ in pen and in lowerQuarter.
        const TarnCustomPlot::CustomPlotDescription cursors[C_NumCursors] = {
            cursorDescription(0, solidCursorPen(), 0.0, true),
            cursorDescription(0, dashedCursorPen(), 1000.0, false),
            cursorDescription(1, solidCursorPen(), 10.0, true),
            cursorDescription(1, dashedCursorPen(), 20.0, false),
            cursorDescription(0, spectralPen, 0.0, true),
        };
        // Every cursor starts disabled; setCursorType enables those that belong to the chosen
        // type.
        for (int i = 0; i < C_NumCursors; ++i) {
            m_plot->addCursor(cursors[i]);
            m_plot->enableCursor(false, i);
        }
    }
    if (m_plot->numCursors() != C_NumCursors) {
        qWarning() << Q_FUNC_INFO << ": ERROR `m_plot` has an unexpected number of cursors"
                   << ": this->m_plot->numCursors() =" << m_plot->numCursors()
                   << "; (CursorIndexes::SpectralCursorIndex + 1) = " << C_NumCursors;
    }
}

void TarnCustomPlotItem::createHighlightRectangles()
{
    // The bands lie under the grid, the graphs and the cursors.
    QCPLayer* background = m_plot->layer(QStringLiteral("background"));
    QCPLayer* grid = m_plot->layer(QStringLiteral("grid"));
    if (background && grid && background->index() + 1 != grid->index())
        m_plot->moveLayer(background, grid, QCustomPlot::limBelow);

    // The plot takes ownership of each item when it is constructed, so the members are plain
    // pointers and must not be deleted here. The rectangles start hidden and have no useful
    // coordinates until redrawHighlights places them.
    const auto rect = [this, background](QColor color) {
        QCPItemRect* r = new QCPItemRect(m_plot);
        r->setLayer(background);
        r->setBrush(QBrush(color));
        r->setPen(Qt::NoPen);
        r->setVisible(false);
        return r;
    };
    m_rl1Rect = rect(QColor(180, 0, 0, 40));
    m_rl2Rect = rect(QColor(0, 180, 0, 40));
    m_ilBeforeRect = rect(QColor(180, 180, 180, 40));
    m_ilAfterRect = rect(QColor(160, 160, 160, 40));
    m_spectralRect = rect(QColor(0, 0, 180, 40));
}

// Builds the plot on the first show rather than in the constructor. Hiding keeps the plot and the
// stores: new channel data is still stored while hidden, but it is not handed to the graphs, and
// rescale does nothing.
void TarnCustomPlotItem::setVisible(bool visible)
{
    m_plotVisible = visible;
    if (visible && !isSetUp())
        initCustomPlot();
}

void TarnCustomPlotItem::updateCustomPlotSize()
{
    if (!isSetUp())
        return;
    // The widget is never shown, so it gets no resize event: its viewport,
    // which sizes the replot's buffers, is set here as well. An item not yet
    // laid out has no size; an empty viewport would make every replot fail
    // to paint its buffers, so the plot keeps at least one pixel each way.
    const QRect rect(0, 0, mathlib::checkedToInt(width(), 1, 1), mathlib::checkedToInt(height(), 1, 1));
    m_plot->setGeometry(rect);
    m_plot->setViewport(rect);
    m_plot->replot();
}

// ---------------------------------------------------------------- painting

void TarnCustomPlotItem::onCustomReplot()
{
    // Runs inside the widget's replot on the GUI thread, right after the
    // buffers were drawn: the render thread then only draws this image.
    if (m_plot) {
        // Composing must finish before update() is called, since the image is all that paint has
        // to draw.
        m_plot->composeBuffers(m_image);
        // Tick labels change the margins: the scene places its legends inside.
        const QRectF axisRect(m_plot->axisRect()->rect());
        // Most replots leave the margins alone, so comparing first spares the scene a new layout
        // each time. A directly connected receiver runs inside the replot and must not call a
        // replot or data entry point of this plot, whose mutex is not recursive.
        if (axisRect != m_axisRectGeometry) {
            m_axisRectGeometry = axisRect;
            emit axisRectGeometryChanged(m_axisRectGeometry);
        }
    }
    update();
}

void TarnCustomPlotItem::paint(QPainter* painter)
{
    if (!isSetUp() || m_image.isNull())
        return;
    painter->drawImage(QPointF(0, 0), m_image);
    // The counter is atomic because paint can run on the render thread. Relaxed order is enough
    // for a bare count, but it must not be used to tell that other data is ready.
    m_paintCount.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- labels and units

void TarnCustomPlotItem::setDomain(PlotDomain domain)
{
    if (domain == m_domain)
        return;
    // Nothing is redrawn here. The domain takes effect on later calls: it decides whether x values
    // are passed on as already sorted and whether new RL and IL data refreshes the read-outs.
    m_domain = domain;
    emit domainChanged(m_domain);
}

void TarnCustomPlotItem::setXUnits(QString) {}

void TarnCustomPlotItem::newXUnits(QString units)
{
    setXUnits(units);
}

void TarnCustomPlotItem::setXLabel(QString xLabel)
{
    if (xLabel == m_xLabel)
        return;
    m_xLabel = xLabel;
    relabelAxis(true);
    emit xLabelChanged(m_xLabel);
}

void TarnCustomPlotItem::setYLabel(QString yLabel)
{
    if (yLabel == m_yLabel)
        return;
    m_yLabel = yLabel;
    relabelAxis(false);
    emit yLabelChanged(m_yLabel);
}

void TarnCustomPlotItem::setYUnits(QString yUnits)
{
    if (yUnits == m_yUnits)
        return;
    m_yUnits = yUnits;
    // Values in another unit span another range, so the axes are fitted again. This waits for the
    // next drawChannel, because the graphs still hold the samples of the old unit at this point.
    m_rescalePending = true;
    relabelAxis(false);
    emit yUnitsChanged(m_yUnits);
}

// Before set-up the new text is only kept in its member, and initCustomPlot applies it with the
// first axis titles. Afterwards the title is rebuilt from label and units, such as "Amplitude
// (dB)", and replotted at once.
void TarnCustomPlotItem::relabelAxis(bool xAxis)
{
    if (!isSetUp())
        return;
    if (xAxis)
        m_plot->xAxis->setLabel(axisTitle(m_xLabel, m_xUnits));
    else
        m_plot->yAxis->setLabel(axisTitle(m_yLabel, m_yUnits));
    m_plot->replot();
}

// ---------------------------------------------------------------- graphs and legend

QVector<bool> TarnCustomPlotItem::graphVisible() const
{
    return m_plot ? m_plot->graphVisibility_read() : QVector<bool>();
}

void TarnCustomPlotItem::setGraphVisible(QVector<bool> const& graphVisible)
{
    if (!m_plot) {
        qWarning() << Q_FUNC_INFO << ": ERROR Cannot set graph visibility--plot is not initialized.";
        return;
    }
    m_plot->graphVisibility_set(graphVisible);
}

void TarnCustomPlotItem::setGraphVisibility(int graphNum, bool visible)
{
    if (!m_plot) {
        qWarning() << Q_FUNC_INFO << ": ERROR Cannot set graph visibility--plot is not initialized.";
        return;
    }
    m_plot->graphVisibility_set(graphNum, visible, true);
}

void TarnCustomPlotItem::setLegendVisibility(bool visible)
{
    if (!m_plot) {
        qWarning() << Q_FUNC_INFO << ": ERROR Cannot set legend visibility--plot is not initialized.";
        return;
    }
    m_plot->legend_isVisible_set(visible);
}

void TarnCustomPlotItem::toggleLegendDetails()
{
    if (m_plot)
        m_plot->toggleLegendDetails();
}

void TarnCustomPlotItem::newPlotLabel(QString label, QString details, int channel)
{
    if (m_plot)
        m_plot->setGraphName(channel, label, details);
}

void TarnCustomPlotItem::rescale()
{
    if (m_plotVisible && isSetUp())
        m_plot->rescale();
}

// Draws straight into graph 0 and leaves the channel stores alone, so read-outs and peak search do
// not see these samples. The last argument declares x as sorted: callers must pass it in ascending
// order.
void TarnCustomPlotItem::setData(QVector<double> x, QVector<double> y)
{
    if (!m_plotVisible || !isSetUp())
        return;
    if (QCPBackendGraph* g = m_plot->backendGraph(0))
        g->setData(x, y, true);
    m_plot->rescaleAxes(false);
    m_plot->replot();
}

void TarnCustomPlotItem::graphClicked(QCPAbstractPlottable*) {}

// ---------------------------------------------------------------- channel stores

bool TarnCustomPlotItem::acceptChannel(char const* signature, int channel, int limit)
{
    // Rejects a channel with a warning in the caller's name instead of clamping it, so bad input
    // cannot overwrite another channel. The limit itself is excluded.
    if (channel >= 0 && channel < limit)
        return true;
    qWarning() << signature << ": ERROR invalid channel:" << channel;
    return false;
}

// Grows the data, start and step stores together, since the lookups use one index for all three.
// They are never shrunk, which keeps the first five entries that calcCursorProperties reads.
// Channels skipped on the way, such as 5 and 6 when 7 arrives, get no samples and a step of 0.
void TarnCustomPlotItem::ensureChannelCapacity(int channel)
{
    if (channel < m_channelData.size())
        return;
    m_channelData.resize(channel + 1);
    m_channelXStart.resize(channel + 1);
    m_channelXInc.resize(channel + 1);
}

namespace {

// Start and step of a channel given explicit x values: the stores assume
// even spacing, with the step of the first two values in the values' own
// precision.
template <typename T> void startAndStep(QVector<T> const& x, double& start, double& step)
{
    // For x = {2.0, 2.5, 3.0} this gives start 2.0 and step 0.5. A single value gives step 0, so
    // later lookups divide by zero and report out of range.
    start = x.isEmpty() ? 0.0 : double(x.at(0));
    step = x.size() < 2 ? 0.0 : double(T(x.at(1) - x.at(0)));
}

} // namespace

// Shared drawing part of the newPlotData overloads; the types in data select the matching setData
// overload of the plot. The caller fills the stores first, so they are current even when this
// returns early for a hidden plot.
template <typename... Data> void TarnCustomPlotItem::drawChannel(int channel, Data const&... data)
{
    if (!m_plotVisible || !isSetUp())
        return;
    // The channel stores grow with any channel, the graphs do not.
    const int graph = channel < m_plot->graphCount() ? channel : 0;
    // Replotting is turned off here so that the new samples, a pending rescale and the moved bands
    // all appear in the single replot at the end. With five graphs, channel 7 is drawn on graph 0.
    m_plot->setData(graph, data..., false);
    if (m_rescalePending) {
        m_plot->rescaleAxes(false);
        m_rescalePending = false;
    }
    redrawHighlights();
    drawAnnotationHighlights(channel);
    m_plot->replot();
}

void TarnCustomPlotItem::newPlotData(double xStart, double xInc, QVector<float> y, int channel)
{
    // The limit is the largest int and is itself excluded, so channel + 1 in ensureChannelCapacity
    // cannot overflow.
    if (!acceptChannel(Q_FUNC_INFO, channel, std::numeric_limits<int>::max()))
        return;
    ensureChannelCapacity(channel);
    m_channelData[channel] = y;
    m_channelXStart[channel] = xStart;
    m_channelXInc[channel] = xInc;
    drawChannel(channel, xStart, xInc, y);
    calcCursorProperties();
}

void TarnCustomPlotItem::newPlotData(QVector<double> x, QVector<double> y, int channel)
{
    if (!acceptChannel(Q_FUNC_INFO, channel, std::numeric_limits<int>::max()))
        return;
    ensureChannelCapacity(channel);
    m_channelData[channel] = toFloats(y);
    startAndStep(x, m_channelXStart[channel], m_channelXInc[channel]);
    // Only in the time domain are the x values declared as already sorted, so callers must deliver
    // them in ascending order there. The stored start and step still come from the first two
    // values as given, in either domain.
    drawChannel(channel, x, y, m_domain == TimeDomain);
    calcCursorProperties();
}

void TarnCustomPlotItem::newPlotData(QVector<float> x, QVector<float> y, int channel)
{
    if (!acceptChannel(Q_FUNC_INFO, channel, std::numeric_limits<int>::max()))
        return;
    ensureChannelCapacity(channel);
    m_channelData[channel] = y;
    startAndStep(x, m_channelXStart[channel], m_channelXInc[channel]);
    drawChannel(channel, x, y, m_domain == TimeDomain);
    calcCursorProperties();
}

void TarnCustomPlotItem::newReturnLossInsertionLoss(QVector<double> rl, QVector<double> il, int channel)
{
    // Unlike the data stores, the RL and IL stores do not grow, so a channel of 5 or more is
    // refused here.
    if (!acceptChannel(Q_FUNC_INFO, channel, C_NumChannels))
        return;
    m_channelRL[channel] = toFloats(rl);
    m_channelIL[channel] = toFloats(il);
    // Outside the time domain the traces are only stored; they enter the read-outs at the next
    // calcCursorProperties.
    if (m_domain == TimeDomain)
        calcCursorProperties();
}

void TarnCustomPlotItem::newReturnLossInsertionLoss(QVector<float> rl, QVector<float> il, int channel)
{
    if (!acceptChannel(Q_FUNC_INFO, channel, C_NumChannels))
        return;
    m_channelRL[channel] = rl;
    m_channelIL[channel] = il;
    if (m_domain == TimeDomain)
        calcCursorProperties();
}

void TarnCustomPlotItem::newEventList(QVariantList eventList)
{
    m_eventLocations.clear();
    for (QVariant const& entry : qAsConst(eventList)) {
        if (!entry.canConvert<QVariantMap>())
            continue;
        const QVariantMap map = entry.toMap();
        const auto location = map.constFind(QStringLiteral("location"));
        if (location != map.constEnd())
            m_eventLocations.append(location->toDouble());
    }
    if (!isSetUp())
        return;
    if (m_showEventMarkers)
        m_plot->setLocationMarkers(m_eventLocations);
    else
        m_plot->removeLocationMarkers();
}

void TarnCustomPlotItem::setShowEventMarkers(bool showEventMarkers)
{
    if (showEventMarkers == m_showEventMarkers)
        return;
    // The locations are kept while the markers are off, so switching them on shows the latest list
    // without a new newEventList call.
    m_showEventMarkers = showEventMarkers;
    if (isSetUp()) {
        if (m_showEventMarkers)
            m_plot->setLocationMarkers(m_eventLocations);
        else
            m_plot->removeLocationMarkers();
    }
    emit showEventMarkersChanaged(m_showEventMarkers);
}

// ---------------------------------------------------------------- lookups

int TarnCustomPlotItem::locationToIndex(double location, int channel, bool& outOfRange) const
{
    // This return leaves outOfRange as the caller set it, so callers initialise the flag to false.
    if (m_channelXStart.isEmpty())
        return 0;
    const int c = channel >= 0 && channel < m_channelXStart.size() ? channel : 0;
    // With start 2.0 and step 0.5, location 12.0 gives quotient 20. A step of 0 gives infinity or
    // NaN; both fail the range test below, so index stays -1 and the result is index 0 with
    // outOfRange set.
    const double quotient = (location - m_channelXStart.at(c)) / m_channelXInc.at(c);
    // Tested here, in double: a clamping conversion would turn a NaN or
    // huge quotient into an index that looks valid.
    int index = -1;
    // A cursor on a sample reads that sample in every display unit.
    if (quotient > -2147483649.0 && quotient < 2147483648.0)
        index = mathlib::checkedSampleCount(quotient);
    outOfRange = index < 0;
    if (index < 0)
        index = 0;
    // A location past the end is clamped to the last sample and flagged. With 100 samples, index
    // 120 becomes 99. The result is therefore a valid index whenever the channel has samples,
    // which snapCursorToPeak relies on.
    const int n = m_channelData.at(c).size();
    if (index >= n) {
        outOfRange = true;
        index = n > 0 ? n - 1 : 0;
    }
    return index;
}

// For callers content with the clamped index, such as the peak search, whose window may reach
// beyond either end of the trace.
int TarnCustomPlotItem::locationToIndex(double location, int channel) const
{
    bool outOfRange = false;
    return locationToIndex(location, channel, outOfRange);
}

double TarnCustomPlotItem::indexToLocation(int index, int channel) const
{
    if (m_channelXStart.isEmpty())
        return 0;
    const int c = channel >= 0 && channel < m_channelXStart.size() ? channel : 0;
    return m_channelXStart.at(c) + index * m_channelXInc.at(c);
}

// Copies the samples between center - width/2 and center + width/2, both ends included. With start
// 0, step 1, center 10 and width 4 that is indexes 8 to 12, five points. The window must lie fully
// inside the data: if either end is outside, x and y come back empty and a warning is logged.
void TarnCustomPlotItem::getPlotArea(double center, double width, QVector<double>& x, QVector<double>& y,
                                     int const& channel)
{
    const double lo = center - width * 0.5;
    const double hi = center + width * 0.5;
    bool flag0 = false;
    bool flag1 = false;
    const int i0 = locationToIndex(lo, channel, flag0);
    const int i1 = locationToIndex(hi, channel, flag1);
    // Cleared before the range test, so a failed call cannot leave the caller with points from an
    // earlier one.
    x.clear();
    y.clear();
    // A channel without a store has no samples to give either.
    if (flag0 || flag1 || channel < 0 || channel >= m_channelData.size()) {
        qWarning() << Q_FUNC_INFO
                   << QStringLiteral(": ERROR plot item range [%1:%2] is outside the available data range.")
                          .arg(lo, 0, 'g', 6)
                          .arg(hi, 0, 'g', 6);
        return;
    }
    QVector<float> const& data = m_channelData.at(channel);
    const double start = m_channelXStart.at(channel);
    const double step = m_channelXInc.at(channel);
    if (i1 >= i0) {
        x.reserve(i1 - i0 + 1);
        y.reserve(i1 - i0 + 1);
    }
    for (int i = i0; i <= i1; ++i) {
        x.append(start + i * step);
        y.append(data.at(i));
    }
}

// ---------------------------------------------------------------- read-outs

double TarnCustomPlotItem::valueAt(QVector<float> const& trace, int index, bool outOfRange)
{
    // The index was derived from the data trace, but RL and IL traces may be shorter or empty, so
    // it is checked again against the trace being read.
    return !outOfRange && index >= 0 && index < trace.size() ? double(trace.at(index)) : C_NaN;
}

// Rebuilds the complete read-out from the stored cursor positions and channel stores. It must run
// after either of them changes; the newPlotData overloads, cursorMoved and setCursorType call it
// last for that reason.
void TarnCustomPlotItem::calcCursorProperties()
{
    CursorProperties& p = m_cursorProperties;
    p.cursor1_X = m_verticalCursor1;
    p.cursor2_X = m_verticalCursor2;
    p.verticalCursors_diff = p.cursor2_X - p.cursor1_X;
    for (int c = 0; c < C_NumChannels; ++c) {
        bool flag1 = false;
        bool flag2 = false;
        const int i1 = locationToIndex(m_verticalCursor1, c, flag1);
        const int i2 = locationToIndex(m_verticalCursor2, c, flag2);
        QVector<float> const& data = m_channelData.at(c);
        QVector<float> const& rl = m_channelRL.at(c);
        QVector<float> const& il = m_channelIL.at(c);
        p.cursor1_Y[c] = valueAt(data, i1, flag1);
        p.cursor2_Y[c] = valueAt(data, i2, flag2);
        p.cursor1_RL[c] = valueAt(rl, i1, flag1);
        p.cursor1_IL[c] = valueAt(il, i1, flag1);
        p.cursor2_RL[c] = valueAt(rl, i2, flag2);
        p.cursor2_IL[c] = valueAt(il, i2, flag2);
        // Half the RL difference from cursor 1 to cursor 2: -40 and -46 give -3. If either reading
        // is missing the result is NaN.
        p.verticalCursors_IL[c] = (p.cursor2_RL[c] - p.cursor1_RL[c]) * 0.5;
    }
    p.horizontalCursor1_Y = m_horizontalCursor1;
    p.horizontalCursor2_Y = m_horizontalCursor2;
    p.horizontalCursors_diff = m_horizontalCursor2 - m_horizontalCursor1;
    p.spectralCursor_X = m_spectralCursor;
    setCursorProperties(m_cursorProperties);
}

// Also the last step of calcCursorProperties, so the signal goes out on each recalculation,
// changed or not. Positions written from outside do not move the cursors: the next recalculation
// overwrites them with the stored ones.
void TarnCustomPlotItem::setCursorProperties(CursorProperties newCursorProperties)
{
    m_cursorProperties = newCursorProperties;
    // The computation writes five entries in place, whatever the scene wrote.
    m_cursorProperties.keepChannels(C_NumChannels);
    emit cursorPropertiesChanged();
}

// ---------------------------------------------------------------- highlight windows

void TarnCustomPlotItem::redrawHighlights()
{
    // During set-up the plot can already count as set up while the bands do not exist yet. All
    // five are created together, so testing one is enough.
    if (!isSetUp() || !m_rl1Rect)
        return;
    const double c1 = m_verticalCursor1;
    const double c2 = m_verticalCursor2;
    const double s = m_spectralCursor;
    const double r = m_rlWidth;
    const double i = m_ilWidth;
    const double w = m_spectralWidth;
    const auto place = [](QCPItemRect* rect, double left, double right) {
        rect->topLeft->setCoords(left, C_BandTop);
        rect->bottomRight->setCoords(right, C_BandBottom);
    };
    double dragWidth = 0;
    switch (m_cursorType) {
    case SingleCursor:
        // With cursor at 100, RL width 4 and IL width 10, the RL band covers 98 to 102 and the IL
        // bands 88 to 98 and 102 to 112. They touch without overlapping, and the drag width
        // becomes 14.
        place(m_rl1Rect, c1 - 0.5 * r, c1 + 0.5 * r);
        place(m_ilBeforeRect, c1 - 0.5 * r - i, c1 - 0.5 * r);
        place(m_ilAfterRect, c1 + 0.5 * r, c1 + 0.5 * r + i);
        dragWidth = r + i;
        break;
    case VerticalCursors:
        place(m_rl1Rect, c1 - 0.5 * r, c1 + 0.5 * r);
        place(m_rl2Rect, c2 - 0.5 * r, c2 + 0.5 * r);
        dragWidth = r;
        break;
    case SpectralCursor:
        place(m_spectralRect, s - 0.5 * w, s + 0.5 * w);
        dragWidth = w;
        break;
    default:
        break;
    }
    m_plot->setCursorDragWidth(dragWidth);
}

void TarnCustomPlotItem::drawAnnotationHighlights()
{
    drawAnnotationHighlights(0);
}

void TarnCustomPlotItem::drawAnnotationHighlights(int const&) {}

// ---------------------------------------------------------------- cursors

void TarnCustomPlotItem::setCursorType(int cursorType)
{
    if (!isSetUp())
        return;
    // One replot after the cursors are in view, so the plot shows them where
    // the read-outs say at once.
    m_plot->beginReplotBatch();
    // Set before redrawHighlights, which chooses the bands to place by this member.
    m_cursorType = cursorType;
    QCPItemRect* const rects[] = {m_rl1Rect, m_rl2Rect, m_ilBeforeRect, m_ilAfterRect, m_spectralRect};
    for (QCPItemRect* r : rects)
        r->setVisible(false);

    bool enabled[C_NumCursors] = {};
    QVector<QCPItemRect*> shown;
    switch (cursorType) {
    case SingleCursor:
        enabled[VerticalCursor1Index] = true;
        shown = {m_rl1Rect, m_ilBeforeRect, m_ilAfterRect};
        break;
    case VerticalCursors:
        enabled[VerticalCursor1Index] = enabled[VerticalCursor2Index] = true;
        shown = {m_rl1Rect, m_rl2Rect};
        break;
    case HorizontalCursors:
        enabled[HorizontalCursor1Index] = enabled[HorizontalCursor2Index] = true;
        break;
    case SpectralCursor:
        enabled[SpectralCursorIndex] = true;
        shown = {m_spectralRect};
        break;
    default:
        break;
    }
    for (int i = 0; i < C_NumCursors; ++i)
        m_plot->enableCursor(enabled[i], i);
    for (QCPItemRect* r : qAsConst(shown))
        r->setVisible(true);

    // A pair outside the axis range comes to its quarter and three quarters.
    const auto bringIntoView = [this](QCPAxis* axis, int first) {
        // Each cursor of the pair is tested by itself, so one that is already visible stays put.
        // For an axis from 0 to 200, a first cursor outside goes to 50 and a second to 150. The
        // two indexes of a pair must be consecutive.
        const QCPRange range = axis->range();
        for (int k = 0; k < 2; ++k) {
            TarnCustomPlot::CustomPlotDescription d;
            m_plot->getCursor(d, first + k);
            if (range.lower > d.position || d.position > range.upper)
                m_plot->setCursorPosition(range.lower + (k == 0 ? 0.25 : 0.75) * (range.upper - range.lower),
                                          first + k, false);
        }
    };
    if (cursorType == VerticalCursors)
        bringIntoView(m_plot->xAxis, VerticalCursor1Index);
    else if (cursorType == HorizontalCursors)
        bringIntoView(m_plot->yAxis, HorizontalCursor1Index);

    redrawHighlights();
    m_plot->replot();
    m_plot->endReplotBatch();
    calcCursorProperties();
}

void TarnCustomPlotItem::cursorMoved(int cursorIndex, double position, bool)
{
    // The setters called below place the bands again once the new position is stored; the
    // horizontal ones do not, as no band follows a horizontal cursor.
    redrawHighlights();
    switch (cursorIndex) {
    case VerticalCursor1Index:
        setVerticalCursor1(position);
        break;
    case VerticalCursor2Index:
        setVerticalCursor2(position);
        break;
    case HorizontalCursor1Index:
        setHorizontalCursor1(position);
        break;
    case HorizontalCursor2Index:
        setHorizontalCursor2(position);
        break;
    case SpectralCursorIndex:
        setSpectralCursor(position);
        break;
    default:
        break;
    }
    calcCursorProperties();
    // Sent after the read-outs are recalculated, so a receiver that looks at the cursor properties
    // finds the new position there.
    if (cursorIndex == SpectralCursorIndex)
        emit spectralCursorLocationChanged(position);
}

// Stores the position for the bands and read-outs but does not move the line in the plot;
// newCursorLocation goes through the plot for that. The read-outs follow with the next
// calcCursorProperties, which cursorMoved calls right after this.
void TarnCustomPlotItem::setVerticalCursor1(double verticalCursor1)
{
    m_verticalCursor1 = verticalCursor1;
    redrawHighlights();
}

void TarnCustomPlotItem::setVerticalCursor2(double verticalCursor2)
{
    m_verticalCursor2 = verticalCursor2;
    redrawHighlights();
}

void TarnCustomPlotItem::setHorizontalCursor1(double horizontalCursor1)
{
    m_horizontalCursor1 = horizontalCursor1;
}

void TarnCustomPlotItem::setHorizontalCursor2(double horizontalCursor2)
{
    m_horizontalCursor2 = horizontalCursor2;
}

void TarnCustomPlotItem::setSpectralCursor(double spectralCursor)
{
    m_spectralCursor = spectralCursor;
    redrawHighlights();
}

void TarnCustomPlotItem::setRlWidth(double rlWidth)
{
    m_rlWidth = rlWidth;
    redrawHighlights();
}

void TarnCustomPlotItem::setIlWidth(double ilWidth)
{
    m_ilWidth = ilWidth;
    redrawHighlights();
}

void TarnCustomPlotItem::setSpectralWidth(double spectralWidth)
{
    m_spectralWidth = spectralWidth;
    redrawHighlights();
}

// Moves the spectral cursor in spectral mode and the first vertical cursor in every other mode.
void TarnCustomPlotItem::newCursorLocation(double location)
{
    if (isSetUp())
        m_plot->setCursorPosition(
            location, m_cursorType == SpectralCursor ? SpectralCursorIndex : VerticalCursor1Index, true);
}

void TarnCustomPlotItem::highlightLocation(int locationIndex)
{
    if (!isSetUp())
        return;
    // Cleared before the index is checked, so an invalid index such as -1 simply removes the
    // current highlight.
    m_plot->clearLocationHighlight();
    if (locationIndex < 0 || locationIndex >= m_eventLocations.size())
        return;
    const double x = m_eventLocations.at(locationIndex);
    switch (m_cursorType) {
    case SingleCursor:
        m_plot->setCursorPosition(x, VerticalCursor1Index, true);
        break;
    case VerticalCursors: {
        // The nearer cursor moves; ties and NaN distances go to the dashed one.
        const bool first = std::abs(x - m_verticalCursor1) < std::abs(x - m_verticalCursor2);
        m_plot->setCursorPosition(x, first ? VerticalCursor1Index : VerticalCursor2Index, true);
        break;
    }
    case SpectralCursor:
        m_plot->setCursorPosition(x, SpectralCursorIndex, true);
        emit spectralCursorMoveFinished(m_cursorProperties.spectralCursor_X);
        break;
    default:
        m_plot->highlightLocation(x);
        break;
    }
}

bool TarnCustomPlotItem::isChannelVisible(int channel) const
{
    // A channel without a graph counts as not visible, which keeps stores beyond the graph count
    // out of the peak search. The plot must exist: the caller checks isSetUp first.
    const QCPGraph* g = channel >= 0 && channel < m_plot->graphCount() ? m_plot->graph(channel) : nullptr;
    return g && g->visible();
}

// Moves the cursor to the highest sample of the visible channels within a window around position.
// The window spans the bands: RL width 4 and IL width 10 give 24, so position 100 searches 88 to
// 112. Without a visible channel that has samples the cursor stays where it is.
void TarnCustomPlotItem::snapCursorToPeak(int cursorIndex, double position)
{
    if (!isSetUp())
        return;
    const double w = cursorIndex == SpectralCursorIndex ? m_spectralWidth : m_rlWidth + 2 * m_ilWidth;
    const double lo = position - w * 0.5;
    const double hi = position + w * 0.5;
    double bestValue = -99999.0;
    int bestChannel = -1;
    int bestIndex = 0;
    for (int c = 0; c < m_channelData.size(); ++c) {
        QVector<float> const& samples = m_channelData.at(c);
        if (samples.isEmpty() || !isChannelVisible(c))
            continue;
        const float* data = samples.constData();
        // Both indexes are clamped to the trace and the trace is not empty, so data[i0] and
        // data[i1] can be read without further checks.
        const int i0 = locationToIndex(lo, c);
        const int i1 = locationToIndex(hi, c);
        // NaN samples never win: the peak starts at the first number.
        int peak = i0;
        while (peak < i1 && std::isnan(data[peak]))
            ++peak;
        if (std::isnan(data[peak]))
            peak = i0;
        // The strict comparison keeps the first of equal peaks: for NaN, 3, 5, 5 the search starts
        // at index 1 and ends at 2. Between channels the lower number wins a tie in the same way.
        for (int i = peak + 1; i <= i1; ++i) {
            if (data[i] > data[peak])
                peak = i;
        }
        const double value = data[peak];
        // The first channel is always taken; a NaN best gives way to any number.
        if (bestChannel < 0 || value > bestValue || (std::isnan(bestValue) && !std::isnan(value))) {
            bestValue = value;
            bestChannel = c;
            bestIndex = peak;
        }
    }
    if (bestChannel < 0)
        return;
    // The cursor lands on the sample itself, computed with the start and step of the winning
    // channel, which may differ from those of the others.
    m_plot->setCursorPosition(indexToLocation(bestIndex, bestChannel), cursorIndex, true);
}

void TarnCustomPlotItem::clearLocationHighlight()
{
    if (isSetUp())
        m_plot->clearLocationHighlight();
}

void TarnCustomPlotItem::zoomToLocation(double location, double width)
{
    if (!isSetUp())
        return;
    // A negative width asks for the span of the bands around the location: IL width 10 and RL
    // width 4 give 24.
    if (width < 0)
        width = 2 * m_ilWidth + m_rlWidth;
    m_plot->zoomToLocation(location, width);
}

// ---------------------------------------------------------------- input

void TarnCustomPlotItem::checkPressingAnnotations(QPointF) {}

// Posts a copy because Qt's original is only valid during the handler; the event queue owns and
// deletes the copy. The widget therefore handles the event after this call has returned.
template <typename Event> void TarnCustomPlotItem::forward(Event* event)
{
    if (!isSetUp())
        return;
    // A later move must not overtake this event.
    m_openMove = nullptr;
    QCoreApplication::postEvent(m_plot, new Event(*event));
}

// A queued mouse move whose content can still be exchanged while it waits, so a burst of moves
// costs the widget one event carrying the latest position.
class TarnCustomPlotItem::PendingMove : public QEvent {
public:
    explicit PendingMove(QMouseEvent const& move) : QEvent(eventType()), m_move(move) {}
    static QEvent::Type eventType()
    {
        // Registered once and kept for the life of the process, so the type test in customEvent
        // matches every PendingMove.
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void replace(QMouseEvent const& move) { m_move = move; }
    QMouseEvent& move() { return m_move; }

private:
    QMouseEvent m_move;
};

void TarnCustomPlotItem::forwardMove(QMouseEvent* event)
{
    if (!isSetUp())
        return;
    if (m_openMove) {
        m_openMove->replace(*event);
        return;
    }
    // Posted to the item itself: the thread's one queue keeps it in order
    // with the events posted to the widget.
    m_openMove = new PendingMove(*event);
    QCoreApplication::postEvent(this, m_openMove);
}

void TarnCustomPlotItem::customEvent(QEvent* event)
{
    if (event->type() != PendingMove::eventType()) {
        QQuickPaintedItem::customEvent(event);
        return;
    }
    auto* pending = static_cast<PendingMove*>(event);
    // Cleared before the move is delivered, so a move arriving during delivery opens a new event.
    // The comparison matters when forward has closed this event and a newer one is already open:
    // that one must remain replaceable.
    if (pending == m_openMove)
        m_openMove = nullptr;
    if (isSetUp())
        QCoreApplication::sendEvent(m_plot, &pending->move());
}

void TarnCustomPlotItem::mousePressEvent(QMouseEvent* event)
{
    if (isSetUp() && event->button() == Qt::RightButton) {
        // Compares the whole modifier set, so Shift together with Ctrl counts as no Shift. With a
        // cursor pair Shift picks the second cursor; in the single and spectral modes it yields -1
        // and no cursor moves.
        const bool shift = event->modifiers() == Qt::ShiftModifier;
        int index = -1;
        switch (m_cursorType) {
        case SingleCursor:
            index = shift ? -1 : VerticalCursor1Index;
            break;
        case VerticalCursors:
            index = shift ? VerticalCursor2Index : VerticalCursor1Index;
            break;
        case HorizontalCursors:
            index = shift ? HorizontalCursor2Index : HorizontalCursor1Index;
            break;
        case SpectralCursor:
            index = shift ? -1 : SpectralCursorIndex;
            break;
        default:
            break;
        }
        if (index >= 0) {
            m_plot->moveCursorToEventLocation(event, index);
            if (m_cursorType == SpectralCursor)
                emit spectralCursorMoveFinished(m_cursorProperties.spectralCursor_X);
        }
    } else if (event->button() == Qt::LeftButton) {
        checkPressingAnnotations(QPointF(qRound(event->localPos().x()), qRound(event->localPos().y())));
    }
    forward(event);
}

void TarnCustomPlotItem::mouseMoveEvent(QMouseEvent* event)
{
    forwardMove(event);
}

void TarnCustomPlotItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The dragging flag is read before the release is forwarded, while the widget has not yet
    // handled the end of the drag.
    if (m_plot && m_plot->m_cursorDragging && m_cursorType == SpectralCursor)
        emit spectralCursorMoveFinished(m_cursorProperties.spectralCursor_X);
    forward(event);
}

void TarnCustomPlotItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    forward(event);
}

void TarnCustomPlotItem::wheelEvent(QWheelEvent* event)
{
    forward(event);
}

void TarnCustomPlotItem::touchEvent(QTouchEvent* event)
{
    // Touch events are passed on by a direct call rather than through the queue, so the widget has
    // handled them before this handler goes on.
    if (isSetUp())
        m_plot->touchEvent(event);
    QList<QTouchEvent::TouchPoint> const& points = event->touchPoints();
    if (event->type() == QEvent::TouchBegin && points.size() == 1)
        checkPressingAnnotations(points.first().pos());
    // An ignored touch event would also reach the widget as synthesised mouse events.
    event->accept();
}
