/*
 * Adds axis double selection and extra points to the touch plot. A selection change spreads to the
 * whole axis, is compared with the last one in the shared state, and rescales that axis when it
 * repeats in time. The y axis goes through yRescale() on both the double selection and the full
 * rescale, so the extra points count in both.
 */
#include "ZEFCustomPlot.h"

#include <algorithm>

namespace {

const QCPAxis::SelectableParts C_AllAxisParts =
    QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel;

bool anyPartSelected(QCPAxis const* axis)
{
    return axis->selectedParts() != QCPAxis::spNone;
}

} // namespace

ZEFCustomPlot::ZEFCustomPlot(QWidget* parent) : TarnCustomPlotTouch(parent) {}

ZEFCustomPlot::~ZEFCustomPlot() = default;

ZEFCustomPlot::AxisSelection& ZEFCustomPlot::axisSelection()
{
    static AxisSelection state;
    return state;
}

void ZEFCustomPlot::setExtraPlotPoints(QVector<QPointF> plotPoints)
{
    m_extraPlotPoints = std::move(plotPoints);
}

void ZEFCustomPlot::allowLegendSelect(bool allow)
{
    m_allowLegendSelect = allow;
}

void ZEFCustomPlot::connectToUI()
{
    graphVisibility_read_request();
}

void ZEFCustomPlot::initializePlotConnections()
{
    // The touch set connects selectionChanged through the virtual table, so
    // it already reaches this class; a second connection would run it twice
    // per click and turn a single axis click into a double selection.
    TarnCustomPlotTouch::initializePlotConnections();
}

datalib::Error ZEFCustomPlot::setData(int graphNum, QVector<double> const& keys,
                                      QVector<double> const& values, bool alreadySorted, bool replot)
{
    return TarnCustomPlotTouch::setData(graphNum, keys, values, alreadySorted, replot);
}

void ZEFCustomPlot::rescale()
{
    // The x range has to be set first, because yRescale() picks the extra points by it.
    rescaleAxes(true);
    yRescale();
    replot();
}

// Fits the y axis to the visible graphs, then widens it for extra points strictly inside the x
// range, with a margin of 2 on both sides. With a fitted range of 0 to 10, a point at y = 9 raises
// the top to 11 and one at y = 5 changes nothing.
void ZEFCustomPlot::yRescale()
{
    yAxis->rescale(true);
    double lower = yAxis->range().lower;
    double upper = yAxis->range().upper;
    const QCPRange x = xAxis->range();
    for (QPointF const& p : m_extraPlotPoints) {
        if (x.lower < p.x() && p.x() < x.upper) {
            lower = std::min(lower, p.y() - 2);
            upper = std::max(upper, p.y() + 2);
        }
    }
    yAxis->setRange(lower, upper);
}

void ZEFCustomPlot::selectionChanged()
{
    AxisSelection& s = axisSelection();
    // The clicked flags start false, so the initial lastAxisMs of 0 can't make a first selection
    // count as a repeat.
    if (!s.clock.isValid())
        s.clock.start();
    const auto recent = [&s] { return s.clock.elapsed() - s.lastAxisMs < C_DoubleSelection_ms; };

    if (anyPartSelected(xAxis) || anyPartSelected(xAxis2)) {
        xAxis->setSelectedParts(C_AllAxisParts);
        xAxis2->setSelectedParts(C_AllAxisParts);
        // Selecting the other axis in between clears the flag: x, y, x within 800 ms rescales
        // nothing. A repeat refreshes the time, so x at 0, 500 and 1000 ms rescales at 500 and
        // again at 1000. Unlike yRescale(), this fit includes hidden graphs.
        if (s.clickedXAxis && recent()) {
            xAxis->rescale(false);
            replot();
        }
        s.clickedXAxis = true;
        s.clickedYAxis = false;
        s.lastAxisMs = s.clock.elapsed();
    }
    if (anyPartSelected(yAxis)) {
        yAxis->setSelectedParts(C_AllAxisParts);
        if (s.clickedYAxis && recent()) {
            yRescale();
            replot();
        }
        s.clickedYAxis = true;
        s.clickedXAxis = false;
        s.lastAxisMs = s.clock.elapsed();
    }
    // The right axis is only selected as a whole; it neither rescales nor touches the
    // double-selection state.
    if (anyPartSelected(yAxis2))
        yAxis2->setSelectedParts(C_AllAxisParts);

    LegendClicks clicks;
    clicks.toggle = m_allowLegendSelect;
    clicks.reportEach = true;
    clicks.unlistedAxes = true;
    takeLegendClicks(clicks);
}
