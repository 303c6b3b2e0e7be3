#include "TarnCustomPlotItem.h"

#include "CheckedCast.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotTouch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QTouchEvent>

namespace {

constexpr int C_NumCursors = TarnCustomPlotItem::SpectralCursorIndex + 1;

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
    TarnCustomPlot::CustomPlotDescription d;
    d.orientation = orientation;
    d.pen = pen;
    d.position = position;
    d.lowerQuarter = lowerQuarter;
    return d;
}

} // namespace

TarnCustomPlotItem::TarnCustomPlotItem(QQuickItem* parent, TarnCustomPlotTouch* plot)
    : QQuickPaintedItem(parent), m_plot(plot)
{
    // domainChanged names the type as the class declares it.
    qRegisterMetaType<PlotDomain>("PlotDomain");
    setFlag(QQuickItem::ItemHasContents, true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    connect(this, &QQuickItem::widthChanged, this, &TarnCustomPlotItem::updateCustomPlotSize);
    connect(this, &QQuickItem::heightChanged, this, &TarnCustomPlotItem::updateCustomPlotSize);

    setDomain(TimeDomain);
    setYUnits(tr("dB"));
    setYLabel(tr("Amplitude"));
    setXLabel(tr("Length"));

    m_rescalePending = true;
    m_cursorType = NoCursor;
    m_rlWidth = m_ilWidth = m_spectralWidth = 0;
    m_showEventMarkers = false;
    m_cursorProperties.resizeChannels(C_NumCursors);
}

TarnCustomPlotItem::~TarnCustomPlotItem()
{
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

void TarnCustomPlotItem::initCustomPlot()
{
    if (!m_plot)
        m_plot = new TarnCustomPlotTouch();

    QStringList names;
    for (QChar letter : QStringLiteral("ABCDE"))
        names << tr("Trace") + QLatin1Char(' ') + letter;
    m_plot->setupGraph(names, QString(), axisTitle(m_xLabel, m_xUnits), axisTitle(m_yLabel, m_yUnits),
                       TarnCustomPlot::Backend32);

    m_initialized = true;
    updateCustomPlotSize();

    const auto unique = Qt::UniqueConnection;
    connect(m_plot, &QCustomPlot::afterReplot, this, &TarnCustomPlotItem::onCustomReplot, unique);
    connect(m_plot, &TarnCustomPlot::cursorMoved, this, &TarnCustomPlotItem::cursorMoved, unique);
    connect(m_plot, &TarnCustomPlotTouch::cursorDoubleClicked, this, &TarnCustomPlotItem::snapCursorToPeak,
            unique);
    connect(m_plot, &TarnCustomPlot::graphVisibilityChanged, this, &TarnCustomPlotItem::graphVisibleChanged,
            unique);

    setupCursors();
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignLeft | Qt::AlignTop);
    createHighlightRectangles();
    m_plot->replot();
}

void TarnCustomPlotItem::setupCursors()
{
    if (m_plot->numCursors() != 0) {
        qWarning() << Q_FUNC_INFO << ": ERROR `m_plot` has an unexpected number of cursors"
                   << ": this->m_plot->numCursors() =" << m_plot->numCursors()
                   << "; CursorIndexes::VerticalCursor1Index = " << int(VerticalCursor1Index);
    } else {
        QPen spectralPen = solidCursorPen();
        spectralPen.setColor(Qt::darkGray);
        const TarnCustomPlot::CustomPlotDescription cursors[C_NumCursors] = {
            cursorDescription(0, solidCursorPen(), 0.0, true),
            cursorDescription(0, dashedCursorPen(), 1000.0, false),
            cursorDescription(1, solidCursorPen(), 10.0, true),
            cursorDescription(1, dashedCursorPen(), 20.0, false),
            cursorDescription(0, spectralPen, 0.0, true),
        };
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
    if (m_plot)
        m_plot->composeBuffers(m_image);
    update();
}

void TarnCustomPlotItem::paint(QPainter* painter)
{
    if (!isSetUp() || m_image.isNull())
        return;
    painter->drawImage(QPointF(0, 0), m_image);
}

// ---------------------------------------------------------------- labels and units

void TarnCustomPlotItem::setDomain(PlotDomain domain)
{
    if (domain == m_domain)
        return;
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
    m_rescalePending = true;
    relabelAxis(false);
    emit yUnitsChanged(m_yUnits);
}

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

// ---------------------------------------------------------------- cursors and markers

void TarnCustomPlotItem::cursorMoved(int cursorIndex, double position, bool)
{
    switch (cursorIndex) {
    case VerticalCursor1Index:
        m_verticalCursor1 = position;
        break;
    case VerticalCursor2Index:
        m_verticalCursor2 = position;
        break;
    case HorizontalCursor1Index:
        m_horizontalCursor1 = position;
        break;
    case HorizontalCursor2Index:
        m_horizontalCursor2 = position;
        break;
    case SpectralCursorIndex:
        m_spectralCursor = position;
        break;
    default:
        break;
    }
}

void TarnCustomPlotItem::snapCursorToPeak(int, double)
{
    // The host keeps no samples of its own to search: the cursor stays.
}

void TarnCustomPlotItem::setShowEventMarkers(bool showEventMarkers)
{
    if (showEventMarkers == m_showEventMarkers)
        return;
    m_showEventMarkers = showEventMarkers;
    if (isSetUp()) {
        if (m_showEventMarkers)
            m_plot->setLocationMarkers(m_eventLocations);
        else
            m_plot->removeLocationMarkers();
    }
    emit showEventMarkersChanaged(m_showEventMarkers);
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
    if (width < 0)
        width = 2 * m_ilWidth + m_rlWidth;
    m_plot->zoomToLocation(location, width);
}

// ---------------------------------------------------------------- input

void TarnCustomPlotItem::checkPressingAnnotations(QPointF) {}

template <typename Event> void TarnCustomPlotItem::forward(Event* event)
{
    if (isSetUp())
        QCoreApplication::postEvent(m_plot, new Event(*event));
}

void TarnCustomPlotItem::mousePressEvent(QMouseEvent* event)
{
    if (isSetUp() && event->button() == Qt::RightButton) {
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
    forward(event);
}

void TarnCustomPlotItem::mouseReleaseEvent(QMouseEvent* event)
{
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
    if (isSetUp())
        m_plot->touchEvent(event);
    QList<QTouchEvent::TouchPoint> const& points = event->touchPoints();
    if (event->type() == QEvent::TouchBegin && points.size() == 1)
        checkPressingAnnotations(points.first().pos());
    // An ignored touch event would also reach the widget as synthesised mouse events.
    event->accept();
}
