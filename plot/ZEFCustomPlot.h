#pragma once
// The plot widget the instrument's plot items create: the touch widget plus
// extra points that a y rescale keeps in view, a switch that stops legend
// clicks from hiding graphs, and axis double selection (the same axis
// selected twice within 800 ms rescales it).
//
// GUI thread only. The double-selection state is shared by all instances:
// selecting the x axis of one plot and then of another within 800 ms
// rescales the second.

#include "TarnCustomPlotTouch.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QVector>

class ZEFCustomPlot : public TarnCustomPlotTouch {
    Q_OBJECT
public:
    explicit ZEFCustomPlot(QWidget* parent = nullptr);
    ~ZEFCustomPlot() override;

    // Points (plot coordinates) that yRescale keeps in view; no replot.
    void setExtraPlotPoints(QVector<QPointF> plotPoints);
    QVector<QPointF> extraPlotPoints() const { return m_extraPlotPoints; }
    void allowLegendSelect(bool allow);
    bool legendSelectAllowed() const { return m_allowLegendSelect; }
    // Tells a newly connected receiver the visibility of every graph.
    void connectToUI();

    void rescale() override;
    void yRescale() override;

    using TarnCustomPlotTouch::setData;
    datalib::Error setData(int graphNum, QVector<double> const& keys, QVector<double> const& values,
                           bool alreadySorted, bool replot) override;

    static constexpr qint64 C_DoubleSelection_ms = 800;

protected:
    void initializePlotConnections() override;

    // The shared double-selection state.
    struct AxisSelection {
        QElapsedTimer clock; // started on the first selection change
        qint64 lastAxisMs = 0;
        bool clickedXAxis = false;
        bool clickedYAxis = false;
    };
    static AxisSelection& axisSelection();

public slots:
    void selectionChanged() override;

private:
    QVector<QPointF> m_extraPlotPoints;
    bool m_allowLegendSelect = true;
};
