/*
 * Turns mouse and touch input on a plot into cursor drags, peak requests, axis rescaling and
 * two-finger zooming and panning, and draws vertical marker lines. A press near a cursor sets the
 * dragging flag and the dragged index; moves and the release act on these two until the release
 * clears the flag. A one-finger touch is rewritten as mouse events and takes the same path, while
 * two fingers set the axis ranges directly, measured against a state recorded when the gesture
 * began. No peak is searched here: a signal carries the cursor's index and position to the
 * receiver that looks for it.
 */
#include "TarnCustomPlotTouch.h"

#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any practical y range yet below the largest double (about 1.8e308), so a vertical
// line crosses the whole plot at any zoom.
constexpr double C_LineExtent = 1e250;
// While an axis line is selected a cursor is grabbed only this close.
constexpr int C_AxisSelectedTolerance_px = 10;
// A press and release closer than this is a tap.
constexpr double C_Tap_px = 2.0;
// Moving the fingers' midpoint more than this pans.
constexpr double C_PanThreshold_px = 4.0;
// The places first touched stay this far inside the plot.
constexpr double C_Padding_px = 10.0;

// Tests the axis line alone; a selection of only the tick labels or the title does not count.
bool axisLineSelected(QCPAxis const* axis)
{
    return axis->selectedParts().testFlag(QCPAxis::spAxis);
}

// One program-wide state: only one gesture runs at a time on the GUI thread.
struct TwoTouchGesture {
    // Both fingers' first places, here in pixels and below in plot coordinates. The coordinates
    // must be taken at the start, because the ranges change during the gesture.
    QPointF startPos0, startPos1;
    QPointF startPlotPos0, startPlotPos1;
    double xRangeStart = 0, yRangeStart = 0;
    double xCenterStart = 0, yCenterStart = 0;
    // The centre last panned to. It outlives a single event, so it stays put when the midpoint
    // comes back within the pan threshold.
    double xCenter = 0, yCenter = 0;
    double paddingX = 0, paddingY = 0;
    bool onlyZoomX = false, onlyZoomY = false;
};

TwoTouchGesture& gesture()
{
    static TwoTouchGesture g;
    return g;
}

QPointF rounded(QPointF p)
{
    return QPointF(qRound(p.x()), qRound(p.y()));
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

TarnCustomPlotTouch::TarnCustomPlotTouch(QWidget* parent) : TarnCustomPlot(parent) {}

TarnCustomPlotTouch::~TarnCustomPlotTouch() = default;

void TarnCustomPlotTouch::initializePlot(QString title, QString xLabel, QString yLabel, QString y2Label)
{
    // The base set-up runs first, so that the fonts set below are the ones that remain.
    TarnCustomPlot::initializePlot(title, xLabel, yLabel, y2Label);

    // The family is written as the instrument has always had it; the style
    // hint picks a sans-serif font where no such family exists.
    const QString family = QStringLiteral("San Serif");
    QFont labelFont(family, 12);
    labelFont.setStyleHint(QFont::SansSerif);
    QFont tickFont(family, 8);
    tickFont.setStyleHint(QFont::SansSerif);
    // Copied before the x axis gets its new selected font below, so the selected y title keeps the
    // remaining attributes of the old one, such as its weight.
    QFont selectedLabelFont = xAxis->labelFont();
    selectedLabelFont.setFamily(family);
    selectedLabelFont.setStyleHint(QFont::SansSerif);
    selectedLabelFont.setPointSize(12);

    xAxis->setLabelFont(labelFont);
    xAxis->setSelectedLabelFont(labelFont);
    yAxis->setLabelFont(labelFont);
    yAxis->setSelectedLabelFont(selectedLabelFont);
    xAxis->setTickLabelFont(tickFont);
    yAxis->setTickLabelFont(tickFont);
    if (!y2Label.isEmpty()) {
        yAxis2->setLabelFont(labelFont);
        yAxis2->setTickLabelFont(tickFont);
    }
}

void TarnCustomPlotTouch::initializePlotConnections()
{
    // Replaces the base set: double clicks go to mouseDoubleClick only.
    connectSelectionMouseAndReplot();
    // The unique connection lets this run again without one double click being handled twice.
    connect(this, &QCustomPlot::mouseDoubleClick, this, &TarnCustomPlotTouch::mouseDoubleClick,
            Qt::UniqueConnection);
}

// ---------------------------------------------------------------- cursors

void TarnCustomPlotTouch::setupCursor(CustomPlotCursor& cursor)
{
    TarnCustomPlot::setupCursor(cursor);
    if (!m_cursorDragging || !cursor.description.visible)
        return;
    // Works on a copy: the description's pen stays as it was, so the width does not grow with each
    // move. A pen of width 1 is drawn at 3 throughout the drag.
    QPen pen = cursor.description.pen;
    pen.setColor(Qt::black);
    pen.setWidthF(pen.widthF() + 2);
    cursor.line->setPen(pen);
}

bool TarnCustomPlotTouch::isMouseCloseToACursor(QMouseEvent* event, int& cursorIndex, int tolerance)
{
    return TarnCustomPlot::isMouseCloseToACursor(event, cursorIndex, tolerance);
}

void TarnCustomPlotTouch::enableCursor(bool enable, int index)
{
    if (!checkValidCursorIndex(index))
        return;
    CustomPlotCursor& cursor = m_cursors[index];
    cursor.description.visible = enable;
    setupCursor(cursor);
    // Only points in the library's own container count: a plot whose
    // graphs keep their points in a compact store never re-centres here.
    QCPGraph* first = graphCount() > 0 ? graph(0) : nullptr;
    if (enable && first && !first->data()->isEmpty()) {
        const QCPRange range = (cursor.description.orientation == 0 ? xAxis : yAxis)->range();
        const double position = cursor.description.position;
        if (!range.contains(position)) {
            // A cursor outside the view is brought to a quarter point of it: with a range of 0 to
            // 100 it lands on 25 if lowerQuarter is set, else on 75. One already in view keeps its
            // position.
            const double quarter = range.size() / 4;
            setCursorPosition(range.center() + (cursor.description.lowerQuarter ? -quarter : quarter), index,
                              true);
        }
    }
    replot();
}

void TarnCustomPlotTouch::moveCursorToEventLocation(QMouseEvent* event, int cursorIndex)
{
    if (cursorIndex < 0 || cursorIndex >= m_cursors.size())
        return;
    setCursorPosition(eventPositionFor(event, cursorIndex), cursorIndex, true);
}

// Moves nothing itself but emits the cursor's present position as the place to search around.
// Cursors of orientation 1 are skipped, since their position is a y value and names no place along
// the trace.
void TarnCustomPlotTouch::moveCursorToPeak(int cursorIndex)
{
    if (cursorIndex < 0 || cursorIndex >= m_cursors.size())
        return;
    CustomPlotDescription const& d = m_cursors[cursorIndex].description;
    if (d.orientation == 1)
        return;
    emit cursorDoubleClicked(cursorIndex, d.position);
}

// ---------------------------------------------------------------- mouse

void TarnCustomPlotTouch::mousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int tolerance = 0;
    if (restrictToSelectedAxisLine(false))
        tolerance = C_AxisSelectedTolerance_px;
    else
        moveAllAxes(false);
    // Cleared before the hit test, so a press away from every cursor cannot carry on an earlier
    // drag.
    m_cursorDragging = false;
    if (!isMouseCloseToACursor(event, m_draggedCursor, tolerance))
        return;
    m_pressPos = rounded(event->localPos());
    // Needed for the drag to work: mouseMove ignores moves while an axis line is selected.
    deselectAll();
    // With no drag orientation left, the library does not pan the axes along with the cursor.
    axisRect()->setRangeDrag(Qt::Orientations());
    // Set before the first move, so that this move already counts as part of the drag.
    m_cursorDragging = true;
    moveCursorToEventLocation(event, m_draggedCursor);
}

void TarnCustomPlotTouch::mouseMove(QMouseEvent* event)
{
    if (anyAxisLineSelected() || !m_cursorDragging)
        return;
    moveCursorToEventLocation(event, m_draggedCursor);
}

// Acts once per press. A one-finger touch runs this twice, directly and through the library's
// signal; the second call finds the flag cleared and returns, so a tap asks for the peak only
// once.
void TarnCustomPlotTouch::mouseRelease(QMouseEvent* event)
{
    if (!m_cursorDragging)
        return;
    m_cursorDragging = false;
    // The final move reports stillMoving false and restores the cursor's pen.
    moveCursorToEventLocation(event, m_draggedCursor);
    // Positions are whole pixels here: a shift of one pixel both ways is about 1.41 and still a
    // tap, while two pixels straight along is not.
    if (distance(rounded(event->localPos()), m_pressPos) < C_Tap_px && event->button() == Qt::LeftButton)
        moveCursorToPeak(m_draggedCursor);
}

// A cursor under the pointer takes precedence over a selected axis. With neither, nothing changes
// and no replot is made.
void TarnCustomPlotTouch::mouseDoubleClick(QMouseEvent* event)
{
    int index = -1;
    if (isMouseCloseToACursor(event, index, 0)) {
        moveCursorToPeak(index);
        return;
    }
    if (axisLineSelected(xAxis)) {
        // The argument false makes hidden graphs count towards the new range too.
        xAxis->rescale(false);
    } else if (axisLineSelected(yAxis)) {
        yRescale();
    } else if (axisLineSelected(yAxis2)) {
        yAxis2->rescale(false);
    } else {
        return;
    }
    replot();
}

void TarnCustomPlotTouch::legendDoubleClick(QCPLegend*, QCPAbstractLegendItem*, QMouseEvent*) {}

void TarnCustomPlotTouch::axisDoubleClick(QCPAxis*, QCPAxis::SelectablePart, QMouseEvent*) {}

void TarnCustomPlotTouch::selectionChanged()
{
    selectWholeAxes();
    // Legend clicks toggle whether or not the legend lists every graph, and
    // axes are only ever shown here.
    const bool multiAxis = !m_yAxisSelections.isEmpty();
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        if (!g)
            continue;
        if (QCPPlottableLegendItem* item = legend->itemWithPlottable(g); item && item->selected()) {
            toggleGraphByLegend(g);
            // Deselected at once, so that the next click on the same entry selects it again and
            // toggles once more.
            item->setSelected(false);
        }
        // Entries go by graph index: with selections 0 and 1, visible graph 0 shows the left axis
        // and visible graph 1 the right one. A graph beyond the list affects neither.
        if (multiAxis && g->visible() && i < m_yAxisSelections.size())
            (m_yAxisSelections[i] != 0 ? yAxis2 : yAxis)->setVisible(true);
    }
}

// ---------------------------------------------------------------- touch

void TarnCustomPlotTouch::touchEvent(QTouchEvent* event)
{
    const int points = event->touchPoints().size();
    // Once two fingers were down, a single remaining finger is ignored until the touch ends;
    // otherwise lifting one finger would start moving a cursor.
    if (points == 1 && !m_twoTouchActive)
        handleSingleTouchEvent(event);
    else if (points == 2)
        handleTwoTouchEvent(event);
    // Cleared last, since an end event that still carries two points would otherwise begin a new
    // gesture above.
    if (event->type() == QEvent::TouchEnd)
        m_twoTouchActive = false;
}

void TarnCustomPlotTouch::handleSingleTouchEvent(QTouchEvent* event)
{
    QEvent::Type type;
    switch (event->type()) {
    case QEvent::TouchBegin:
        type = QEvent::MouseButtonPress;
        break;
    case QEvent::TouchUpdate:
        type = QEvent::MouseMove;
        break;
    case QEvent::TouchEnd:
        type = QEvent::MouseButtonRelease;
        break;
    default:
        return;
    }
    QTouchEvent::TouchPoint const& point = event->touchPoints().first();
    // The left button is filled in for each type because both the press and the tap test in the
    // release ask for it.
    QMouseEvent mouse(type, point.pos(), point.pos(), point.screenPos(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The own slot first, then the library, whose signal runs the slot once
    // more and which then does its own dragging.
    switch (type) {
    case QEvent::MouseButtonPress:
        mousePress(&mouse);
        QCustomPlot::mousePressEvent(&mouse);
        break;
    case QEvent::MouseMove:
        mouseMove(&mouse);
        QCustomPlot::mouseMoveEvent(&mouse);
        break;
    default:
        mouseRelease(&mouse);
        QCustomPlot::mouseReleaseEvent(&mouse);
        break;
    }
}

// Each event computes the ranges anew from the recorded start rather than from the previous event,
// so zoom steps do not pile up.
void TarnCustomPlotTouch::handleTwoTouchEvent(QTouchEvent* event)
{
    QList<QTouchEvent::TouchPoint> const& points = event->touchPoints();
    const QPointF p0 = points[0].pos();
    const QPointF p1 = points[1].pos();
    TwoTouchGesture& g = gesture();

    if (!m_twoTouchActive) {
        m_twoTouchActive = true;
        g = TwoTouchGesture();
        g.startPos0 = p0;
        g.startPos1 = p1;
        g.startPlotPos0 = QPointF(xAxis->pixelToCoord(p0.x()), yAxis->pixelToCoord(p0.y()));
        g.startPlotPos1 = QPointF(xAxis->pixelToCoord(p1.x()), yAxis->pixelToCoord(p1.y()));
        g.xRangeStart = xAxis->range().size();
        g.yRangeStart = yAxis->range().size();
        g.xCenterStart = g.xCenter = xAxis->range().center();
        g.yCenterStart = g.yCenter = yAxis->range().center();
        // Latched for the whole gesture: a selected axis line confines zooming and panning to that
        // axis.
        g.onlyZoomX = axisLineSelected(xAxis);
        g.onlyZoomY = axisLineSelected(yAxis);
        g.paddingX = xAxis->pixelToCoord(p0.x() + C_Padding_px) - xAxis->pixelToCoord(p0.x());
        // Pixel y grows downwards while the axis values grow upwards, hence the reversed order,
        // which keeps the padding positive. At 0.1 units per pixel it is 1 unit.
        g.paddingY = yAxis->pixelToCoord(p0.y()) - yAxis->pixelToCoord(p0.y() + C_Padding_px);
    }

    // Fingers spreading give a scale below 1, which zooms in.
    const double scale = distance(g.startPos0, g.startPos1) / distance(p0, p1);
    // Absolute travel of both fingers is summed, so opposite movements, as in a pinch, add up
    // instead of cancelling.
    const double dx = std::abs(p0.x() - g.startPos0.x()) + std::abs(p1.x() - g.startPos1.x());
    const double dy = std::abs(p0.y() - g.startPos0.y()) + std::abs(p1.y() - g.startPos1.y());
    const double angle = std::atan2(dy, dx);
    // The direction of travel shares the zoom between the axes. If the distance grows from 100 to
    // 200 pixels, scale is 0.5: purely horizontal travel has angle 0, so x halves and y keeps its
    // factor of 1; at 45 degrees both get about 0.71 as exponent and shrink to about 0.61.
    const double zx = g.onlyZoomY ? 1.0 : std::pow(scale, std::cos(angle));
    const double zy = g.onlyZoomX ? 1.0 : std::pow(scale, std::sin(angle));
    const double xRange = zx * g.xRangeStart;
    const double yRange = zy * g.yRangeStart;

    const QPointF midStart = (g.startPos0 + g.startPos1) / 2;
    const QPointF midNow = (p0 + p1) / 2;
    if (std::abs(midStart.x() - midNow.x()) > C_PanThreshold_px ||
        std::abs(midStart.y() - midNow.y()) > C_PanThreshold_px) {
        // The centre moves against the fingers so the content follows them: at 0.1 units per
        // pixel, a midpoint 50 pixels further right lowers the centre by 5.
        g.xCenter = g.xCenterStart + (xAxis->pixelToCoord(midStart.x()) - xAxis->pixelToCoord(midNow.x()));
        g.yCenter = g.yCenterStart + (yAxis->pixelToCoord(midStart.y()) - yAxis->pixelToCoord(midNow.y()));
    }
    if (g.onlyZoomX)
        g.yCenter = g.yCenterStart;
    if (g.onlyZoomY)
        g.xCenter = g.xCenterStart;

    // The range never shrinks past the places first touched plus the padding. With centre 50,
    // range 20, touches at 30 and 60 and padding 2, the zoom alone would give 40 to 60, but the
    // axis gets 28 to 62.
    const double xLower =
        std::min(g.xCenter - xRange / 2, std::min(g.startPlotPos0.x(), g.startPlotPos1.x()) - g.paddingX);
    const double xUpper =
        std::max(g.xCenter + xRange / 2, std::max(g.startPlotPos0.x(), g.startPlotPos1.x()) + g.paddingX);
    const double yLower =
        std::min(g.yCenter - yRange / 2, std::min(g.startPlotPos0.y(), g.startPlotPos1.y()) - g.paddingY);
    const double yUpper =
        std::max(g.yCenter + yRange / 2, std::max(g.startPlotPos0.y(), g.startPlotPos1.y()) + g.paddingY);
    // Fingers on one pixel (at the start or now) give a scale of 0, infinity
    // or NaN; an axis keeps its range rather than take a bound that is not finite.
    if (std::isfinite(xLower) && std::isfinite(xUpper))
        xAxis->setRange(xLower, xUpper);
    if (std::isfinite(yLower) && std::isfinite(yUpper))
        yAxis->setRange(yLower, yUpper);
    replot();
}

// ---------------------------------------------------------------- lines

void TarnCustomPlotTouch::zoomToLocation(double location, double width)
{
    // Width is the full span: location 1550 with width 10 shows 1545 to 1555.
    xAxis->setRange(location - width / 2, location + width / 2);
    yRescale();
    replot();
}

// The new item registers itself with the plot, which owns it; callers keep the pointer only to
// move, hide or remove the line.
QCPItemLine* TarnCustomPlotTouch::addVerticalLine(QPen const& pen, double x)
{
    QCPItemLine* line = new QCPItemLine(this);
    line->setPen(pen);
    line->start->setCoords(x, -C_LineExtent);
    line->end->setCoords(x, C_LineExtent);
    return line;
}

void TarnCustomPlotTouch::highlightLocation(double x)
{
    // Created on first use and then reused, since clearing only hides it.
    if (!m_locationHighlight) {
        m_locationHighlight = addVerticalLine(QPen(Qt::black, 2), x);
        // It moves with the cursors, on their layer.
        if (QCPLayer* own = cursorLayer())
            m_locationHighlight->setLayer(own);
    }
    m_locationHighlight->setVisible(true);
    m_locationHighlight->start->setCoords(x, -C_LineExtent);
    m_locationHighlight->end->setCoords(x, C_LineExtent);
    replotCursorLayers();
}

void TarnCustomPlotTouch::clearLocationHighlight()
{
    if (m_locationHighlight)
        m_locationHighlight->setVisible(false);
    replotCursorLayers();
}

// Replaces the whole earlier set; an empty list just removes the markers.
void TarnCustomPlotTouch::setLocationMarkers(QVector<double> locations)
{
    removeLocationMarkers();
    const QPen pen(Qt::gray, 2);
    for (double x : locations)
        m_locationMarkers.append(addVerticalLine(pen, x));
    replot();
}

void TarnCustomPlotTouch::removeLocationMarkers()
{
    for (QCPItemLine* line : m_locationMarkers)
        removeItem(line);
    // removeItem has deleted the lines, so the list must be emptied before anything else reads its
    // pointers.
    m_locationMarkers.clear();
    replot();
}
