/*
 * Extends a QCustomPlot with graphs fed through selectable backends, draggable cursor lines,
 * legend entries that switch graphs on and off, and replot requests that may come from other
 * threads. The data setters end in handToGraph, which passes the values to a graph under m_mutex
 * and then asks for a replot if told to. Replot requests meet in _replot_request_locked, which
 * folds them into one while m_replotPending is set; the drawing itself runs on the GUI thread, at
 * once, at the end of a batch or through a queued signal. Cursor moves take a shorter path that
 * redraws just two buffered layers. The mouse slots choose at each press or wheel turn whether a
 * cursor, one axis or all axes respond.
 */
#include "TarnCustomPlot.h"

#include "CheckedCast.h"
#include "QCPBackendGraph.h"
#include "TarnPaintBuffer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// Half length of a cursor line in plot coordinates. The ends lie so far out that panning and
// zooming in ordinary ranges do not bring them into view, so a cursor needs no update when an axis
// range changes.
constexpr double C_CursorExtent = 1e250;
constexpr int C_DefaultGrabTolerance_px = 15;
// A vertical cursor is not grabbed further than this below or left of the axis rectangle.
constexpr int C_GrabOutside_px = 2;

const QCPAxis::SelectableParts C_AllAxisParts =
    QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel;

// A coordinate far outside the view can map to a pixel value that does not fit an int, where a
// plain cast would be undefined, so the conversion is a checked one.
int pixelOf(QCPAxis* axis, double coord)
{
    return mathlib::checkedToInt(axis->coordToPixel(coord));
}

// Whether a visible layerable leaves pixels: the axis rectangle, on the
// bands' layer, only draws a background brush or pixmap.
bool drawsSomething(QCPLayerable const* layerable)
{
    if (!layerable->realVisibility())
        return false;
    if (auto const* rect = qobject_cast<QCPAxisRect const*>(layerable))
        return rect->backgroundBrush().style() != Qt::NoBrush || !rect->background().isNull();
    return true;
}

// Looks at the axis line alone, so selected tick labels or a selected axis label do not count by
// themselves. After a user selection, selectWholeAxes has widened any partial selection to all
// parts, so a click on the labels counts too.
bool axisLineSelected(QCPAxis const* axis)
{
    return axis->selectedParts().testFlag(QCPAxis::spAxis);
}

} // namespace

TarnCustomPlot::TarnCustomPlot(QWidget* parent) : QCustomPlot(parent)
{
    // The queued replot signal names the type as written in its declaration.
    qRegisterMetaType<QCustomPlot::RefreshPriority>("QCustomPlot::RefreshPriority");
    // Here rather than at set-up: a request from another thread sets the
    // pending flag, which only this receiver clears.
    connect(this, &TarnCustomPlot::_sig_replot_request, this, &TarnCustomPlot::_replot_unlocked,
            Qt::QueuedConnection);
    setUpMovingLayers();
}

QString const TarnCustomPlot::C_CursorLayerName = QStringLiteral("cursors");

void TarnCustomPlot::setUpMovingLayers()
{
    // Few buffers: each costs a clear per replot and a draw per composition.
    // So the cursors go on top (the library's own top layer, "overlay", only
    // holds a selection rectangle the plots never use, and shares the
    // buffer of the layers below it).
    if (QCPLayer* bands = layer(QStringLiteral("background")))
        bands->setMode(QCPLayer::lmBuffered);
    // As a logical layer it shares the buffer of the logical layers below it. Left buffered, it
    // would claim a buffer of its own.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    // Fetched before the new layer is added so that it can be made current again further down.
    QCPLayer* main = layer(QStringLiteral("main"));
    // The last index is the topmost layer, so the cursors are drawn over everything else. The mode
    // is set only if the layer could be added, as the lookup by name would otherwise yield null.
    if (addLayer(C_CursorLayerName, layer(layerCount() - 1), QCustomPlot::limAbove))
        layer(C_CursorLayerName)->setMode(QCPLayer::lmBuffered);
    // New items still land on "main".
    setCurrentLayer(main);
    adoptPaintBuffers();
}

// Makes each buffer the next replot will use a TarnPaintBuffer, replacing other kinds in place and
// appending what is missing. The count must follow the library's own assignment, or it would add
// buffers of its own kind.
void TarnCustomPlot::adoptPaintBuffers()
{
    // The library's replot keeps the buffers it finds and only adds missing
    // ones (setupPaintBuffers): a buffered layer gets one, the logical
    // layers after it share the next.
    int count = 1;
    // With the bands' layer first, logical layers after it and the cursors last, the count goes
    // from 1 to 2 for the bands, 3 for the logical group behind them and 4 for the cursors. The
    // initial 1 is the buffer for logical layers ahead of the first buffered one, which exists
    // even when there are none.
    for (int i = 0; i < mLayers.size(); ++i) {
        if (mLayers.at(i)->mode() != QCPLayer::lmBuffered)
            continue;
        ++count;
        if (i + 1 < mLayers.size() && mLayers.at(i + 1)->mode() == QCPLayer::lmLogical)
            ++count;
    }
    for (int i = 0; i < count; ++i) {
        // A buffer that already has the right type is kept, so calling this before every replot
        // costs no new allocation while the layers stay the same.
        if (i < mPaintBuffers.size() && dynamic_cast<TarnPaintBuffer*>(mPaintBuffers.at(i).data()))
            continue;
        // The callback captures the bare plot pointer, so a buffer must not ask whether it is
        // shown after the plot is gone.
        QSharedPointer<QCPAbstractPaintBuffer> buffer(
            new TarnPaintBuffer(viewport().size(), mBufferDevicePixelRatio,
                                [this](QCPAbstractPaintBuffer const* b) { return paintBufferShown(b); }));
        if (i < mPaintBuffers.size())
            mPaintBuffers[i] = buffer;
        else
            mPaintBuffers.append(buffer);
    }
}

// Answers for one buffer by its position in the buffer list. If buffersShown returns an empty
// list, or the buffer is not in the list, the answer is true: drawing an empty buffer costs time,
// while skipping a filled one would lose content.
bool TarnCustomPlot::paintBufferShown(QCPAbstractPaintBuffer const* buffer) const
{
    const QVector<bool> shown = buffersShown();
    for (int i = 0; i < shown.size(); ++i) {
        if (mPaintBuffers.at(i).data() == buffer)
            return shown.at(i);
    }
    return true;
}

QCPLayer* TarnCustomPlot::cursorLayer() const
{
    return layer(C_CursorLayerName);
}

TarnCustomPlot::~TarnCustomPlot() = default;

// The double modulo keeps negative indexes in range, since % keeps the sign in C++: -1 gives (-1 +
// 8) % 8 = 7, black, and 9 gives 1, red. Colours repeat after eight graphs.
QColor TarnCustomPlot::plotColor(int graphIndex)
{
    static const Qt::GlobalColor colors[8] = {Qt::blue,       Qt::red,      Qt::darkGreen, Qt::cyan,
                                              Qt::darkYellow, Qt::darkGray, Qt::magenta,   Qt::black};
    return QColor(colors[((graphIndex % 8) + 8) % 8]);
}

// Paints the plot into the caller's image: background first, then the buffers from bottom to top.
// It draws from what the last replot left in the buffers and does not trigger a new one.
void TarnCustomPlot::composeBuffers(QImage& image)
{
    // At the buffers' pixel ratio, so a high-density screen keeps its detail.
    const double ratio = bufferDevicePixelRatio();
    // The image is kept between calls and reallocated only when its size or format differs. An 800
    // x 600 viewport at ratio 2 needs 1600 x 1200 pixels.
    const QSize size = viewport().size() * ratio;
    if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // An empty viewport or a failed allocation gives a null image, which cannot be painted on.
    if (image.isNull())
        return;
    // Has to be set before the painter is opened, so that the painter works in viewport
    // coordinates while filling the denser pixels.
    image.setDevicePixelRatio(ratio);
    // The viewport covers the whole image: an opaque solid background is one fill.
    const bool solidBackground = mBackgroundBrush.style() == Qt::SolidPattern && mBackgroundBrush.isOpaque();
    // The fill also wipes the previous frame from a reused image. Without a solid opaque brush it
    // starts transparent, and a patterned or translucent brush is then painted over it.
    image.fill(solidBackground ? mBackgroundBrush.color() : QColor(Qt::transparent));
    QCPPainter painter(&image);
    if (!painter.isActive())
        return;
    if (mBackgroundBrush.style() != Qt::NoBrush && !solidBackground)
        painter.fillRect(mViewport, mBackgroundBrush);
    drawBackground(&painter);
    // Buffers with nothing shown are left out (an empty first one before a
    // buffered first layer, the bands or cursors while none is shown).
    const QVector<bool> shown = buffersShown();
    for (int i = 0; i < mPaintBuffers.size(); ++i) {
        // An empty list means that buffers and layers do not match at the moment, so every buffer
        // is drawn.
        if (shown.isEmpty() || shown.at(i))
            mPaintBuffers.at(i)->draw(&painter);
    }
}

// Tells for each paint buffer whether a visible layer puts something into it. Returns an empty
// list when the layers no longer fit the buffers, and callers then treat every buffer as shown.
QVector<bool> TarnCustomPlot::buffersShown() const
{
    // The library's assignment (setupPaintBuffers): a buffered layer has a
    // buffer of its own, the logical layers between them share one.
    QVector<bool> shown(mPaintBuffers.size(), false);
    // Index 0 belongs to logical layers ahead of the first buffered one. With the bands first,
    // logical layers next and the cursors last, the bands get 1, the logical group 2 and the
    // cursors 3, so buffer 0 stays marked as not shown.
    int index = 0;
    for (int i = 0; i < mLayers.size(); ++i) {
        QCPLayer const* l = mLayers.at(i);
        const bool buffered = l->mode() == QCPLayer::lmBuffered;
        if (buffered)
            ++index;
        if (index >= shown.size())
            return QVector<bool>(); // not as the last replot left them
        const QList<QCPLayerable*> children = l->children();
        // Logical layers share an index, so an entry that is already true is left alone; otherwise
        // an empty layer could reset what an earlier one had set.
        if (!shown.at(index) && l->visible())
            shown[index] = std::any_of(children.cbegin(), children.cend(), drawsSomething);
        if (buffered && i + 1 < mLayers.size() && mLayers.at(i + 1)->mode() == QCPLayer::lmLogical)
            ++index;
    }
    // The last index used must be that of the last buffer. Buffers left over mean that the layers
    // have changed since the buffers were set up.
    if (index + 1 != shown.size())
        return QVector<bool>();
    return shown;
}

// ---------------------------------------------------------------- set-up

void TarnCustomPlot::initializePlot(QString title, QString xLabel, QString yLabel, QString y2Label)
{
    // Forgets an earlier two-axis set-up, because takeLegendClicks takes a non-empty list as the
    // sign of one. setupMultiAxisGraph therefore fills the list after this call.
    m_yAxisSelections.clear();
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes | QCP::iSelectLegend);

    // The new row pushes the existing layout down by one, which frees cell (0, 0) for the title.
    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, title);
    // Must come after m_title is created, as setTitleFont does nothing while there is no title.
    setTitleFont(QFont(QStringLiteral("Tahoma")), 15, QFont::Bold);
    plotLayout()->addElement(0, 0, m_title);

    xAxis->setLabel(xLabel);
    yAxis->setLabel(yLabel);
    if (!y2Label.isEmpty())
        yAxis2->setLabel(y2Label);

    setMinimumHeight(100);
    setMinimumWidth(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    initializePlotConnections();
}

void TarnCustomPlot::setupGraph(QString name, QString title, QString xLabel, QString yLabel, Backend backend)
{
    initializePlot(title, xLabel, yLabel, QString());
    addBackendGraph(yAxis, backend, name);
}

void TarnCustomPlot::setupGraph(QStringList const& names, QString title, QString xLabel, QString yLabel,
                                Backend backend)
{
    m_graphNames = names;
    // One empty detail text per name, because setGraphName ignores an index that is missing from
    // either list.
    for (int i = 0; i < names.size(); ++i)
        m_graphDetails.append(QString());
    initializePlot(title, xLabel, yLabel, QString());
    for (int i = 0; i < names.size(); ++i) {
        // Colours follow the position in the name list. A graph that could not be created is
        // skipped, so the check protects the pen call.
        if (QCPBackendGraph* g = addBackendGraph(yAxis, backend, names[i]))
            g->setPen(QPen(plotColor(i)));
    }
    // Must agree with the legend's real content: legendMinimize and legendMaximize act on this
    // flag and return early if it already says what they would do.
    m_legendMaximized = true;
    legend->setVisible(true);
}

void TarnCustomPlot::setupMultiAxisGraph(QStringList const& names, QVector<int> const& yAxisSelections,
                                         QString title, QString xLabel, QString yLabel, QString y2Label,
                                         Backend backend)
{
    // Checked before anything is changed, so mismatched lists leave the plot as it was.
    if (yAxisSelections.size() != names.size()) {
        qWarning() << "number of graph names does not match yAxisSelections";
        return;
    }
    initializePlot(title, xLabel, yLabel, y2Label);
    yAxis2->setVisible(true);
    m_yAxisSelections = yAxisSelections;
    for (int i = 0; i < names.size(); ++i) {
        // Zero puts the graph on the left value axis and any other number on the right one:
        // selections 0, 1, 0 put the second graph alone on yAxis2.
        if (QCPBackendGraph* g = addBackendGraph(yAxisSelections[i] != 0 ? yAxis2 : yAxis, backend, names[i]))
            g->setPen(QPen(plotColor(i)));
    }
    m_legendMaximized = true;
    legend->setVisible(true);
}

void TarnCustomPlot::setTitleFont(QFont font, int pointSize, int weight)
{
    font.setPointSize(pointSize);
    font.setWeight(weight);
    if (m_title)
        m_title->setFont(font);
}

// Returns null if the graph cannot be created. The name starts with the check mark because a new
// graph is visible, and toggleGraphByLegend reads the visibility from that mark.
QCPBackendGraph* TarnCustomPlot::addBackendGraph(QCPAxis* valueAxis, Backend backend, QString const& name)
{
    // The graph registers itself with the plot (graph list, legend, layer).
    QCPBackendGraph* graph = QCPBackendGraph::create(this, xAxis, valueAxis);
    if (!graph)
        return nullptr;
    applyBackend(graph, backend);
    graph->setName(m_checkMark + QLatin1Char(' ') + name);
    return graph;
}

// Each setter gets the result of a comparison, so at most one of the three is switched on and the
// other two are switched off explicitly.
void TarnCustomPlot::applyBackend(QCPBackendGraph* graph, Backend backend)
{
    graph->set32BitBackend(backend == Backend32);
    graph->set32BitNSBackend(backend == Backend32Nonsequential);
    graph->set64BitBackend(backend == Backend64);
}

void TarnCustomPlot::initializePlotConnections()
{
    connectSelectionMouseAndReplot();
    const auto unique = Qt::UniqueConnection;
    connect(this, &QCustomPlot::legendDoubleClick, this, &TarnCustomPlot::legendDoubleClick, unique);
    connect(this, &QCustomPlot::axisDoubleClick, this, &TarnCustomPlot::axisDoubleClick, unique);
}

void TarnCustomPlot::connectSelectionMouseAndReplot()
{
    // Every set-up runs this; unique connections keep one of each, since a
    // slot connected twice would run twice per event. The slots are reached
    // through the virtual table, so a subclass's overrides receive them.
    const auto unique = Qt::UniqueConnection;
    connect(this, &QCustomPlot::selectionChangedByUser, this, &TarnCustomPlot::selectionChanged, unique);
    connect(this, &QCustomPlot::mousePress, this, &TarnCustomPlot::mousePress, unique);
    connect(this, &QCustomPlot::mouseRelease, this, &TarnCustomPlot::mouseRelease, unique);
    connect(this, &QCustomPlot::mouseMove, this, &TarnCustomPlot::mouseMove, unique);
    connect(this, &QCustomPlot::mouseWheel, this, &TarnCustomPlot::mouseWheel, unique);
}

void TarnCustomPlot::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
}

// ---------------------------------------------------------------- data

QCPBackendGraph* TarnCustomPlot::backendGraph(int index) const
{
    // graph(i) writes a debug line for a bad index: check the count first.
    if (index < 0 || index >= graphCount())
        return nullptr;
    // The result is also null when the graph at this index is of another type, so callers need
    // just one null check for both cases.
    return qobject_cast<QCPBackendGraph*>(graph(index));
}

// Common end of the data setters: finds the graph, hands over the arguments in whichever form the
// graph's setData accepts, and then asks for a replot. The signature is passed in so that the
// warning names the setter that was called, not this helper.
template <typename... Data>
datalib::Error TarnCustomPlot::handToGraph(char const* signature, int graphNum, bool replot,
                                           Data const&... data)
{
    QCPBackendGraph* const g = backendGraph(graphNum);
    if (!g) {
        qWarning() << signature << ": ERROR invalid graphNum:" << graphNum
                   << "; graphCount =" << graphCount();
        return datalib::C_ErrInvalidArgument;
    }
    {
        // The inner scope releases the mutex before the replot call below, which locks the same
        // mutex itself.
        QMutexLocker lock(&m_mutex);
        g->setData(data...);
    }
    if (replot)
        this->replot();
    return 0;
}

datalib::Error TarnCustomPlot::data_clear(bool replot)
{
    const int n = graphCount();
    datalib::Error err = 0;
    // Only the last graph carries the replot flag, so clearing three graphs draws once, after all
    // of them are empty. A plot without graphs is not replotted.
    for (int i = 0; i < n; ++i)
        err = data_set_request(i, QVector<double>(), QVector<double>(), true, replot && i == n - 1);
    return err;
}

datalib::Error TarnCustomPlot::data_set_request(int graphNum, datalib::DeviceValue<QVector<double>> keys,
                                                datalib::DeviceValue<QVector<double>> values,
                                                bool alreadySorted, bool replot)
{
    // Keys and values are used only as a pair. If either is missing, the graph is emptied, so that
    // it does not go on showing old data.
    if (keys.hasValue() && values.hasValue())
        return data_set_request(graphNum, keys.value(), values.value(), alreadySorted, replot);
    return data_set_request(graphNum, QVector<double>(), QVector<double>(), true, replot);
}

datalib::Error TarnCustomPlot::data_set_request(int graphNum, QVector<double> const& keys,
                                                QVector<double> const& values, bool alreadySorted,
                                                bool replot)
{
    return handToGraph(Q_FUNC_INFO, graphNum, replot, keys, values, alreadySorted);
}

datalib::Error TarnCustomPlot::data_set_request(int graphNum, double start, double step,
                                                QVector<float> const& values, bool replot)
{
    return setData(graphNum, start, step, values, replot);
}

datalib::Error TarnCustomPlot::data_set_request(int graphNum, double start, double step,
                                                QVector<double> const& values, bool replot)
{
    return setData(graphNum, start, step, values, replot);
}

datalib::Error TarnCustomPlot::data_set_request(int graphNum, QVector<float> const& keys,
                                                QVector<float> const& values, bool alreadySorted, bool replot)
{
    return setData(graphNum, keys, values, alreadySorted, replot);
}

datalib::Error TarnCustomPlot::setData(int graphNum, QVector<double> const& keys,
                                       QVector<double> const& values, bool alreadySorted, bool replot)
{
    // The double key and value form forwards in this direction, while the other overloads go from
    // data_set_request to setData. Turning just one of the pair round would make them call each
    // other without end.
    return data_set_request(graphNum, keys, values, alreadySorted, replot);
}

datalib::Error TarnCustomPlot::setData(int graphNum, double start, double step, QVector<float> const& values,
                                       bool replot)
{
    return handToGraph(Q_FUNC_INFO, graphNum, replot, start, step, values);
}

datalib::Error TarnCustomPlot::setData(int graphNum, double start, double step, QVector<double> const& values,
                                       bool replot)
{
    return handToGraph(Q_FUNC_INFO, graphNum, replot, start, step, values);
}

datalib::Error TarnCustomPlot::setData(int graphNum, QVector<float> const& keys, QVector<float> const& values,
                                       bool alreadySorted, bool replot)
{
    return handToGraph(Q_FUNC_INFO, graphNum, replot, keys, values, alreadySorted);
}

// ---------------------------------------------------------------- replot

datalib::Error TarnCustomPlot::replot()
{
    return replot_request();
}

datalib::Error TarnCustomPlot::replot(QCustomPlot::RefreshPriority refreshPriority)
{
    return replot_request(refreshPriority);
}

datalib::Error TarnCustomPlot::replot_request()
{
    return replot_request(QCustomPlot::rpRefreshHint);
}

datalib::Error TarnCustomPlot::replot_request(QCustomPlot::RefreshPriority refreshPriority)
{
    // The lock is handed on as proof and stays held until the request has been queued, held back
    // or drawn.
    qtlib::QMutexLockerEx lock(&m_mutex);
    return _replot_request_locked(refreshPriority, lock);
}

// Without an application object there is no GUI thread to compare with, and the answer is false.
bool TarnCustomPlot::isGuiThread() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool TarnCustomPlot::isValidLock(qtlib::QMutexLockerEx const& lock) const
{
    return lock.locked && lock.mutex == &m_mutex;
}

// Decides when a requested replot runs. The caller must hold m_mutex through the lock it passes,
// because the pending flag is tested and set here as one step.
datalib::Error TarnCustomPlot::_replot_request_locked(QCustomPlot::RefreshPriority refreshPriority,
                                                      qtlib::QMutexLockerEx const& lock)
{
    if (!isValidLock(lock)) {
        qWarning() << Q_FUNC_INFO << ": ERROR given `lock` appears to be invalid.";
        return datalib::C_ErrInvalidArgument;
    }
    // The replot already on its way will draw the current state too, so this request counts as
    // done. Its priority is dropped and the one of the first request stays in force.
    if (m_replotPending)
        return 0;
    m_replotPending = true;
    if (isGuiThread()) {
        // The pending flag stays set while the batch holds the request. Of three requests in a
        // batch, the first gets here and the other two already return at the check above, so
        // endReplotBatch draws once.
        if (m_replotBatchDepth > 0) {
            m_replotHeldByBatch = true;
            m_heldPriority = refreshPriority;
            return 0;
        }
        return _replot_locked(refreshPriority, lock);
    }
    // Queued to the GUI thread, where _replot_unlocked draws and clears the pending flag.
    emit _sig_replot_request(refreshPriority);
    return 0;
}

datalib::Error TarnCustomPlot::_replot_locked(QCustomPlot::RefreshPriority refreshPriority,
                                              qtlib::QMutexLockerEx const& lock)
{
    if (!isValidLock(lock)) {
        qWarning() << Q_FUNC_INFO << ": ERROR given `lock` appears to be invalid.";
        return datalib::C_ErrInvalidArgument;
    }
    if (!isGuiThread()) {
        qWarning() << Q_FUNC_INFO << "ERROR May only be called from the GUI thread.";
        return datalib::C_ErrInvalidArgument;
    }
    // Repeated before each replot because layers may have been added or changed mode since the
    // last one. It has to come first, as the library fills gaps with its own kind of buffer.
    adoptPaintBuffers();
    // The class name is required: a plain replot call would pick this class's overload, which
    // requests a replot and locks the mutex again.
    QCustomPlot::replot(refreshPriority);
    // Cleared only after drawing, so requests made meanwhile do not start another replot, and
    // before the signal, so its receivers find no replot pending.
    m_replotPending = false;
    emit sig_replotComplete();
    return 0;
}

// Receives the queued request. It goes straight to _replot_locked, since the request method would
// see the pending flag that the sender has set and return without drawing.
datalib::Error TarnCustomPlot::_replot_unlocked(QCustomPlot::RefreshPriority refreshPriority)
{
    qtlib::QMutexLockerEx lock(&m_mutex);
    return _replot_locked(refreshPriority, lock);
}

datalib::Error TarnCustomPlot::replotCursorLayers()
{
    qtlib::QMutexLockerEx lock(&m_mutex);
    return _replotCursorLayers_locked(lock);
}

// Tells whether the two moving layers can be redrawn without touching the rest, which takes a
// valid buffer of the viewport's size for each of them.
bool TarnCustomPlot::cursorLayersRedrawable()
{
    QCPLayer const* bands = layer(QStringLiteral("background"));
    QCPLayer const* cursors = cursorLayer();
    if (!bands || !cursors || bands->mode() != QCPLayer::lmBuffered ||
        cursors->mode() != QCPLayer::lmBuffered)
        return false;
    // A resize or a layer change since the last replot leaves the buffers stale.
    if (mPaintBuffers.isEmpty() || hasInvalidatedPaintBuffers())
        return false;
    return mPaintBuffers.first()->size() == viewport().size();
}

// Redraws the bands and the cursors alone, the cheap path for a cursor being dragged, and falls
// back to a full replot request whenever that is not possible. The thread is tested before the
// layers, so another thread does not read them.
datalib::Error TarnCustomPlot::_replotCursorLayers_locked(qtlib::QMutexLockerEx const& lock)
{
    if (!isValidLock(lock)) {
        qWarning() << Q_FUNC_INFO << ": ERROR given `lock` appears to be invalid.";
        return datalib::C_ErrInvalidArgument;
    }
    // A pending full replot draws the move as well.
    if (m_replotPending || !isGuiThread() || !cursorLayersRedrawable())
        return _replot_request_locked(QCustomPlot::rpRefreshHint, lock);
    // Just noted down here. The pending flag stays clear, so a full replot requested later in the
    // batch is still accepted and then covers this one.
    if (m_replotBatchDepth > 0) {
        m_cursorLayersHeldByBatch = true;
        return 0;
    }
    // Both layers are buffered with valid buffers: QCPLayer::replot redraws
    // just its own buffer (otherwise it would run the library's replot).
    layer(QStringLiteral("background"))->replot();
    cursorLayer()->replot();
    // Redrawing single layers does not go through _replot_locked, so both signals are sent here
    // and listeners learn of a cursor move as they do of a full replot.
    emit afterReplot();
    emit sig_replotComplete();
    return 0;
}

// Opens a batch in which replots requested on the GUI thread are held back. Each call needs a
// matching endReplotBatch, or the plot stops redrawing. The depth and the held flags are touched
// on the GUI thread only and so need no mutex.
void TarnCustomPlot::beginReplotBatch()
{
    if (!isGuiThread()) {
        qWarning() << Q_FUNC_INFO << "ERROR May only be called from the GUI thread.";
        return;
    }
    ++m_replotBatchDepth;
}

void TarnCustomPlot::endReplotBatch()
{
    if (!isGuiThread()) {
        qWarning() << Q_FUNC_INFO << "ERROR May only be called from the GUI thread.";
        return;
    }
    if (m_replotBatchDepth == 0) {
        qWarning() << Q_FUNC_INFO << ": ERROR no replot batch is open.";
        return;
    }
    // Batches may nest, and only the outermost end draws: with a depth of 2, the first end leaves
    // 1 and returns.
    if (--m_replotBatchDepth > 0)
        return;
    // Read and cleared before either branch, because a held full replot also draws the cursor
    // layers and the note must not survive into the next batch.
    const bool layersHeld = m_cursorLayersHeldByBatch;
    m_cursorLayersHeldByBatch = false;
    if (!m_replotHeldByBatch) {
        if (layersHeld) {
            qtlib::QMutexLockerEx lock(&m_mutex);
            _replotCursorLayers_locked(lock);
        }
        return;
    }
    // Calls _replot_locked rather than making a new request, which would return at once because
    // the pending flag is still set from the held one.
    m_replotHeldByBatch = false;
    qtlib::QMutexLockerEx lock(&m_mutex);
    // A queued replot from another thread may have run meanwhile.
    if (m_replotPending)
        _replot_locked(m_heldPriority, lock);
}

void TarnCustomPlot::rescale()
{
    // The argument limits the fit to visible graphs, so hidden ones do not stretch the axes.
    rescaleAxes(true);
    replot();
}

void TarnCustomPlot::yRescale()
{
    // Fits the left axis to hidden graphs as well and leaves the replot to the caller.
    yAxis->rescale(false);
}

// ---------------------------------------------------------------- legend names and colours

void TarnCustomPlot::setGraphName(int index, QString name, QString details)
{
    if (index < 0 || index >= graphCount() || !graph(index))
        return;
    if (index >= m_graphNames.size() || index >= m_graphDetails.size())
        return;
    m_graphNames[index] = name;
    m_graphDetails[index] = details;
    redrawGraphNames();
}

void TarnCustomPlot::toggleLegendDetails()
{
    m_showLegendDetails = !m_showLegendDetails;
    redrawGraphNames();
}

// Builds each legend text anew from the stored name and details instead of editing the current
// one, so marks and details cannot pile up. A visible graph with details shown reads: mark, space,
// name, two spaces, details.
void TarnCustomPlot::redrawGraphNames()
{
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        if (!g)
            continue;
        QString name = i < m_graphNames.size() ? m_graphNames[i] : QString();
        if (m_showLegendDetails && i < m_graphDetails.size())
            name += QStringLiteral("  ") + m_graphDetails[i];
        if (g->visible())
            name = m_checkMark + QLatin1Char(' ') + name;
        g->setName(name);
    }
    replot();
}

void TarnCustomPlot::legend_isVisible_set(bool visible)
{
    if (!isGuiThread()) {
        qWarning() << Q_FUNC_INFO << "ERROR May only be called from the GUI thread.";
        return;
    }
    legend->setVisible(visible);
    replot_request();
}

void TarnCustomPlot::setGraphColor(QString colorName, int index)
{
    if (index < 0 || index >= graphCount() || !graph(index))
        return;
    QCPGraph* g = graph(index);
    // Works on a copy of the current pen, so that width and style survive the change of colour.
    QPen pen = g->pen();
    pen.setColor(QColor(colorName));
    g->setPen(pen);
    replot();
}

// ---------------------------------------------------------------- visibility

QVector<bool> TarnCustomPlot::graphVisibility_read() const
{
    QVector<bool> visible(graphCount(), false);
    for (int i = 0; i < visible.size(); ++i) {
        if (QCPGraph* g = graph(i))
            visible[i] = g->visible();
    }
    return visible;
}

void TarnCustomPlot::graphVisibility_read_request() const
{
    // The signal is not const while this method is, hence the cast. The complete list is sent, not
    // just the graph that changed.
    emit const_cast<TarnCustomPlot*>(this)->graphVisibilityChanged(graphVisibility_read());
}

void TarnCustomPlot::graphVisibility_set(int graphIndex, bool visible, bool replot)
{
    if (graphIndex >= graphCount()) {
        qWarning() << Q_FUNC_INFO << ": ERROR Request is out of bounds: graphIndex =" << graphIndex
                   << "; graphCount =" << graphCount();
        return;
    }
    QCPGraph* g = graphIndex < 0 ? nullptr : graph(graphIndex);
    if (!g) {
        qWarning() << Q_FUNC_INFO << ": ERROR Graph was unexpectedly `nullptr`: graphIndex =" << graphIndex;
        return;
    }
    // Keeps the check mark in step with the visibility. Without this return, showing a visible
    // graph would add a second mark, and hiding a hidden one would cut two characters off its real
    // name.
    if (g->visible() == visible)
        return;
    if (visible) {
        g->setName(m_checkMark + QLatin1Char(' ') + g->name());
        g->setVisible(true);
    } else {
        // Drops the mark and the space after it, which requires the mark to be a single character.
        g->setName(g->name().mid(2));
        g->setVisible(false);
    }
    graphVisibility_read_request();
    if (replot)
        this->replot();
}

// Applies a whole list by calling the single version for the graphs that differ. A shorter list
// leaves the remaining graphs alone, and surplus entries are skipped with one warning.
void TarnCustomPlot::graphVisibility_set(QVector<bool> const& graphVisible)
{
    const QVector<bool> old = graphVisibility_read();
    const int oldSize = old.size();
    const int n = graphVisible.size();
    QVector<int> changed;
    for (int i = 0; i < n; ++i) {
        if (i == oldSize) {
            qWarning() << Q_FUNC_INFO << ": WARNING Request is out of bounds, skipping invalid indexes"
                       << ": graphVisibility.size() =" << n << "; graphCount() =" << graphCount()
                       << "; graphVisibility_old_size =" << oldSize;
            break;
        }
        if (graphVisible[i] != old[i])
            changed.append(i);
    }
    // Only the last change asks for a replot: going from 1, 0, 1 to 1, 1, 0 changes indexes 1 and
    // 2, and index 2 triggers the drawing. If nothing differs, nothing is drawn.
    for (int k = 0; k < changed.size(); ++k)
        graphVisibility_set(changed[k], graphVisible[changed[k]], k == changed.size() - 1);
}

// ---------------------------------------------------------------- cursors

void TarnCustomPlot::addCursor(CustomPlotDescription description)
{
    CustomPlotCursor cursor;
    cursor.description = description;
    // The item registers itself with the plot, which owns and deletes it; the cursor entry just
    // keeps the pointer.
    cursor.line = new QCPItemLine(this);
    if (QCPLayer* own = cursorLayer())
        cursor.line->setLayer(own);
    setupCursor(cursor);
    m_cursors.append(cursor);
    replot();
}

int TarnCustomPlot::numCursors() const
{
    return m_cursors.size();
}

void TarnCustomPlot::getCursor(CustomPlotDescription& description, int index) const
{
    if (checkValidCursorIndex(index))
        description = m_cursors[index].description;
}

bool TarnCustomPlot::checkValidCursorIndex(int index) const
{
    if (index >= 0 && index < m_cursors.size())
        return true;
    qWarning() << "invalid cursor index";
    return false;
}

// The width is in x axis units and is turned into pixels at each press, so the grab zone grows
// when the user zooms in.
void TarnCustomPlot::setCursorDragWidth(double width)
{
    m_cursorDragWidth = width;
}

void TarnCustomPlot::enableCursor(bool enable, int index)
{
    if (!checkValidCursorIndex(index))
        return;
    m_cursors[index].description.visible = enable;
    setupCursor(m_cursors[index]);
    replot();
}

// Stores the position, updates the line and reports the move. An invisible cursor is reported as
// well, although its line stays where it was until it is shown again.
void TarnCustomPlot::setCursorPosition(double position, int index, bool replot)
{
    if (!checkValidCursorIndex(index))
        return;
    m_cursors[index].description.position = position;
    setupCursor(m_cursors[index]);
    // The last argument tells receivers whether the drag is still going on. mouseRelease clears
    // the flag first, so the final report of a drag carries false.
    emit cursorMoved(index, position, m_cursorDragging);
    if (replot)
        replotCursorLayers();
}

void TarnCustomPlot::setupCursor(CustomPlotCursor& cursor)
{
    CustomPlotDescription const& d = cursor.description;
    cursor.line->setVisible(d.visible);
    // Pen and coordinates of a hidden line are left out of date. This does no harm, since
    // enableCursor runs this method again and takes both from the description.
    if (!d.visible)
        return;
    cursor.line->setPen(d.pen);
    if (d.orientation == 1) {
        cursor.line->start->setCoords(-C_CursorExtent, d.position);
        cursor.line->end->setCoords(C_CursorExtent, d.position);
    } else {
        cursor.line->start->setCoords(d.position, -C_CursorExtent);
        cursor.line->end->setCoords(d.position, C_CursorExtent);
    }
}

// Finds the first visible cursor within the tolerance, in the order they were added, so the older
// of two overlapping cursors wins. The index is meaningful only when the result is true.
bool TarnCustomPlot::isMouseCloseToACursor(QMouseEvent* event, int& cursorIndex, int tolerance)
{
    if (m_cursors.isEmpty())
        return false;
    const int mouseX = qRound(event->localPos().x());
    const int mouseY = qRound(event->localPos().y());
    const int yBottom = pixelOf(yAxis, yAxis->range().lower);
    const int xLeft = pixelOf(xAxis, xAxis->range().lower);

    // Zero asks for the default. The drag width can only widen it: if 0 lies at pixel 50 and the
    // width at pixel 90, the tolerance is 40, while a width of 5 pixels still gives 15.
    if (tolerance == 0) {
        tolerance = C_DefaultGrabTolerance_px;
        if (m_cursorDragWidth > 0)
            tolerance =
                std::max(C_DefaultGrabTolerance_px, pixelOf(xAxis, m_cursorDragWidth) - pixelOf(xAxis, 0));
    }

    for (int i = 0; i < m_cursors.size(); ++i) {
        cursorIndex = i;
        CustomPlotCursor const& c = m_cursors[i];
        if (!c.description.visible)
            continue;
        long distance = 0;
        if (c.description.orientation == 1) {
            distance = std::labs(long(mouseY) - pixelOf(yAxis, c.line->start->coords().y()));
        } else {
            // Pixel rows grow downwards, so the first test is for a mouse below the axis rectangle
            // and the second for one left of it. Clicks on the tick labels there are meant for the
            // axes and do not grab a cursor.
            if (mouseY - yBottom > C_GrabOutside_px || xLeft - mouseX > C_GrabOutside_px)
                continue;
            distance = std::labs(long(mouseX) - pixelOf(xAxis, c.line->start->coords().x()));
        }
        if (distance <= tolerance)
            return true;
    }
    cursorIndex = -1;
    return false;
}

// ---------------------------------------------------------------- mouse

bool TarnCustomPlot::anyAxisLineSelected() const
{
    return axisLineSelected(xAxis) || axisLineSelected(yAxis) || axisLineSelected(yAxis2);
}

// Limits dragging or zooming to the axis whose line is selected and returns false if there is
// none. The x axis is tested first, then the left and the right value axis, so with several
// selected the first one decides.
bool TarnCustomPlot::restrictToSelectedAxisLine(bool zoom)
{
    QCPAxisRect* rect = axisRect();
    QCPAxis* vertical = nullptr;
    Qt::Orientation orientation = Qt::Horizontal;
    if (axisLineSelected(xAxis)) {
        vertical = yAxis;
        orientation = xAxis->orientation();
    } else if (axisLineSelected(yAxis)) {
        vertical = yAxis;
        orientation = yAxis->orientation();
    } else if (axisLineSelected(yAxis2)) {
        vertical = yAxis2;
        orientation = yAxis2->orientation();
    } else {
        return false;
    }
    if (zoom) {
        rect->setRangeZoomAxes(xAxis, vertical);
        rect->setRangeZoom(orientation);
    } else {
        rect->setRangeDragAxes(xAxis, vertical);
        rect->setRangeDrag(orientation);
    }
    return true;
}

void TarnCustomPlot::mousePress(QMouseEvent* event)
{
    // Cleared first, so a drag whose release never arrived does not carry on with this press.
    m_cursorDragging = false;
    if (restrictToSelectedAxisLine(false))
        return;
    QCPAxisRect* rect = axisRect();
    if (isMouseCloseToACursor(event, m_draggedCursor, 0)) {
        // No drag direction at all, otherwise the plot would pan along with the cursor. The
        // setting stays after the release; the next press sets the directions anew.
        rect->setRangeDrag(Qt::Orientations());
        m_cursorDragging = true;
        return;
    }
    moveAllAxes(false);
}

// Undoes what restrictToSelectedAxisLine or a cursor drag has set. Both value axes are listed, so
// graphs on the right axis move together with those on the left.
void TarnCustomPlot::moveAllAxes(bool zoom)
{
    QCPAxisRect* rect = axisRect();
    if (zoom) {
        rect->setRangeZoomAxes(QList<QCPAxis*>{xAxis}, QList<QCPAxis*>{yAxis, yAxis2});
        rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    } else {
        rect->setRangeDragAxes(QList<QCPAxis*>{xAxis}, QList<QCPAxis*>{yAxis, yAxis2});
        rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    }
}

// Converts the mouse position with the axis the cursor moves along: the y axis for a horizontal
// cursor, the x axis for a vertical one and also for an index out of range.
double TarnCustomPlot::eventPositionFor(QMouseEvent* event, int cursorIndex) const
{
    const bool horizontal = cursorIndex >= 0 && cursorIndex < m_cursors.size() &&
                            m_cursors[cursorIndex].description.orientation != 0;
    if (horizontal)
        return yAxis->pixelToCoord(qRound(event->localPos().y()));
    return xAxis->pixelToCoord(qRound(event->localPos().x()));
}

void TarnCustomPlot::mouseMove(QMouseEvent* event)
{
    if (anyAxisLineSelected() || !m_cursorDragging)
        return;
    setCursorPosition(eventPositionFor(event, m_draggedCursor), m_draggedCursor, true);
}

void TarnCustomPlot::mouseRelease(QMouseEvent* event)
{
    if (!m_cursorDragging)
        return;
    // Cleared before the last update, which sets the final position and reports the drag as
    // finished.
    m_cursorDragging = false;
    setCursorPosition(eventPositionFor(event, m_draggedCursor), m_draggedCursor, true);
}

// The library emits this signal before it passes the wheel event to the axis rectangle, so the
// zoom axes chosen here already apply to the same turn of the wheel.
void TarnCustomPlot::mouseWheel(QWheelEvent*)
{
    if (!restrictToSelectedAxisLine(true))
        moveAllAxes(true);
}

// Extends a partial selection to the whole axis. The bottom and top x axes are selected together,
// while each value axis stands for itself, so that one of them can be dragged or zoomed alone.
void TarnCustomPlot::selectWholeAxes()
{
    if (xAxis->selectedParts() != QCPAxis::spNone || xAxis2->selectedParts() != QCPAxis::spNone) {
        xAxis->setSelectedParts(C_AllAxisParts);
        xAxis2->setSelectedParts(C_AllAxisParts);
    }
    for (QCPAxis* y : {yAxis, yAxis2}) {
        if (y->selectedParts() != QCPAxis::spNone)
            y->setSelectedParts(C_AllAxisParts);
    }
}

void TarnCustomPlot::toggleGraphByLegend(QCPGraph* graph)
{
    // The mark in the name serves as the state, so whatever changes the visibility has to update
    // the name with it.
    if (graph->name().startsWith(m_checkMark)) {
        graph->setName(graph->name().mid(2));
        graph->setVisible(false);
    } else {
        graph->setName(m_checkMark + QLatin1Char(' ') + graph->name());
        graph->setVisible(true);
    }
}

void TarnCustomPlot::selectionChanged()
{
    selectWholeAxes();
    // With the legend minimized the graphs have no legend entries, so there is no click to handle.
    if (!m_legendMaximized)
        return;

    takeLegendClicks({});
}

// Goes through the graphs once, handles selected legend entries as the options say, and works out
// which value axes are still needed.
void TarnCustomPlot::takeLegendClicks(LegendClicks options)
{
    const bool multiAxis = !m_yAxisSelections.isEmpty();
    // The axes start hidden and are shown again below for each visible graph that uses them. With
    // a single value axis the left one is never hidden, so it stays even if all graphs are off.
    yAxis2->setVisible(false);
    if (multiAxis)
        yAxis->setVisible(false);
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        QCPPlottableLegendItem* item = g ? legend->itemWithPlottable(g) : nullptr;
        if (!g || (!item && !options.unlistedAxes))
            continue;
        if (item && item->selected()) {
            if (options.toggle) {
                toggleGraphByLegend(g);
                if (options.reportEach)
                    graphVisibility_read_request();
            }
            // The selection serves as the click and is taken back, so the same entry can be
            // clicked again and is not toggled by the next selection change.
            item->setSelected(false);
        }
        // Runs after the toggle, so a graph just switched off no longer keeps its axis visible.
        if (multiAxis && g->visible())
            (g->valueAxis() == yAxis ? yAxis : yAxis2)->setVisible(true);
    }
}

void TarnCustomPlot::legendMinimize()
{
    if (!m_legendMaximized)
        return;
    m_legendMaximized = false;
    // Takes the entries out of the legend but leaves the graphs and their visibility as they are,
    // so legendMaximize can restore the list by adding every graph again.
    for (int i = 0; i < graphCount(); ++i)
        graph(i)->removeFromLegend();
}

void TarnCustomPlot::legendMaximize()
{
    if (m_legendMaximized)
        return;
    m_legendMaximized = true;
    for (int i = 0; i < graphCount(); ++i)
        graph(i)->addToLegend();
}

void TarnCustomPlot::legendDoubleClick(QCPLegend*, QCPAbstractLegendItem*, QMouseEvent*)
{
    if (m_legendMaximized)
        legendMinimize();
    else
        legendMaximize();
    replot();
}

void TarnCustomPlot::axisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*)
{
    // Fits only the axis that was double-clicked, counting visible graphs alone.
    axis->rescale(true);
    replot();
}
