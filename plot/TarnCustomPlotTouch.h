#pragma once
// The plot widget for the instrument's touch screen: one finger acts as the
// left mouse button, two fingers zoom and pan, a cursor is grabbed with a
// wider tolerance while an axis line is selected and jumps to the finger,
// a tap on a vertical cursor asks the owner for the peak near it. It also
// draws the location highlight and the event location markers.
//
// GUI thread only. The two-finger gesture state is shared by all touch
// plots: only one gesture is handled at a time on the GUI thread.

#include "TarnCustomPlot.h"

#include <QPointF>
#include <QVector>

class QTouchEvent;

class TarnCustomPlotTouch : public TarnCustomPlot {
    Q_OBJECT
public:
    explicit TarnCustomPlotTouch(QWidget* parent = nullptr);
    ~TarnCustomPlotTouch() override;

    void initializePlot(QString title, QString xLabel, QString yLabel, QString y2Label) override;
    void enableCursor(bool enable, int index) override;

    // Shows [location - width/2, location + width/2] on the bottom x axis
    // and rescales the left y axis.
    virtual void zoomToLocation(double location, double width);

    void highlightLocation(double x);
    void clearLocationHighlight();
    void setLocationMarkers(QVector<double> locations);
    void removeLocationMarkers();

    // Puts the cursor where the event is (rounded to whole pixels).
    void moveCursorToEventLocation(QMouseEvent* event, int cursorIndex);
    // Asks the owner to snap a vertical cursor to a peak; horizontal ones never snap.
    void moveCursorToPeak(int cursorIndex);

    int numLocationMarkers() const { return m_locationMarkers.size(); }
    QCPItemLine* locationHighlightLine() const { return m_locationHighlight; }

protected:
    void initializePlotConnections() override;
    void setupCursor(CustomPlotCursor& cursor) override;
    bool isMouseCloseToACursor(QMouseEvent* event, int& cursorIndex, int tolerance) override;

signals:
    void cursorDoubleClicked(int cursorIndex, double position);

public slots:
    void selectionChanged() override;
    void mousePress(QMouseEvent* event) override;
    void mouseMove(QMouseEvent* event) override;
    void mouseRelease(QMouseEvent* event) override;
    virtual void mouseDoubleClick(QMouseEvent* event);
    // Double clicks are handled by mouseDoubleClick: these stay unconnected.
    void legendDoubleClick(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event) override;
    void touchEvent(QTouchEvent* event);
    void axisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event) override;

private:
    void handleSingleTouchEvent(QTouchEvent* event);
    void handleTwoTouchEvent(QTouchEvent* event);
    QCPItemLine* addVerticalLine(QPen const& pen, double x);

    bool m_twoTouchActive = false;
    QCPItemLine* m_locationHighlight = nullptr; // owned by the plot
    QPointF m_pressPos;
    QVector<QCPItemLine*> m_locationMarkers; // owned by the plot
};
