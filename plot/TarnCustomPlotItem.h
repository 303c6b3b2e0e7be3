#pragma once
// The Qt Quick item that hosts a plot widget which is never shown: it keeps
// the widget's size equal to its own, paints the widget's last replot into
// the scene, forwards mouse, wheel and touch input to it, and offers the
// scene its labels, units, graph and legend visibility.
//
// The widget is set up lazily on the first setVisible(true); everything
// that draws or relabels waits for that, values given before are kept and
// take effect then.
//
// Threads: the item and the widget live on the GUI thread. paint() runs on
// the scene graph's render thread while the GUI thread is blocked, so it
// only draws the image composed on the GUI thread after the last replot; it
// never touches the widget.

#include "CursorProperties.h"

#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVector>

class QCPAbstractPlottable;
class QCPItemRect;
class TarnCustomPlotTouch;

class TarnCustomPlotItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(PlotDomain domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(QString xUnits READ xUnits WRITE setXUnits NOTIFY xUnitsChanged)
    Q_PROPERTY(QString yUnits READ yUnits WRITE setYUnits NOTIFY yUnitsChanged)
    Q_PROPERTY(QString xLabel READ xLabel WRITE setXLabel NOTIFY xLabelChanged)
    Q_PROPERTY(QString yLabel READ yLabel WRITE setYLabel NOTIFY yLabelChanged)
    Q_PROPERTY(
        bool showEventMarkers READ showEventMarkers WRITE setShowEventMarkers NOTIFY showEventMarkersChanaged)
    Q_PROPERTY(QVector<bool> graphVisible READ graphVisible WRITE setGraphVisible NOTIFY graphVisibleChanged)

public:
    enum PlotDomain { TimeDomain = 0, SpectralDomain = 1 };
    Q_ENUM(PlotDomain)
    enum CursorTypes {
        NoCursor = 0,
        SingleCursor = 1,
        VerticalCursors = 2,
        HorizontalCursors = 3,
        SpectralCursor = 4
    };
    Q_ENUM(CursorTypes)
    // The widget's cursor slots, created by the set-up in this order.
    enum CursorIndexes {
        VerticalCursor1Index = 0,
        VerticalCursor2Index = 1,
        HorizontalCursor1Index = 2,
        HorizontalCursor2Index = 3,
        SpectralCursorIndex = 4
    };

    explicit TarnCustomPlotItem(QQuickItem* parent = nullptr, TarnCustomPlotTouch* plot = nullptr);
    ~TarnCustomPlotItem() override;

    // Builds the widget's plot; runs from the first setVisible(true).
    Q_INVOKABLE virtual void initCustomPlot();
    virtual TarnCustomPlotTouch* plot() const;

    void paint(QPainter* painter) override;

    PlotDomain domain() const { return m_domain; }
    QString xUnits() const { return m_xUnits; }
    QString yUnits() const { return m_yUnits; }
    QString xLabel() const { return m_xLabel; }
    QString yLabel() const { return m_yLabel; }
    bool showEventMarkers() const { return m_showEventMarkers; }
    QVector<bool> graphVisible() const;
    bool isInitialized() const { return m_initialized; }
    bool plotVisible() const { return m_plotVisible; }

    Q_INVOKABLE void setData(QVector<double> x, QVector<double> y);
    // Stores whether the scene shows the plot; the first true sets it up.
    Q_INVOKABLE void setVisible(bool visible);
    Q_INVOKABLE void toggleLegendDetails();

signals:
    void domainChanged(PlotDomain domain);
    void xUnitsChanged(QString xUnits);
    void yUnitsChanged(QString yUnits);
    void xLabelChanged(QString xLabel);
    void yLabelChanged(QString yLabel);
    void showEventMarkersChanaged(bool showEventMarkers);
    void graphVisibleChanged(QVector<bool> graphVisible);
    void spectralCursorMoveFinished(double location);

public slots:
    void setDomain(PlotDomain domain);
    // The host has no unit conversion; a subclass that has one overrides this.
    virtual void setXUnits(QString xUnits);
    void setYUnits(QString yUnits);
    void setXLabel(QString xLabel);
    void setYLabel(QString yLabel);
    void cursorMoved(int cursorIndex, double position, bool stillMoving);
    void snapCursorToPeak(int cursorIndex, double position);
    void setGraphVisible(QVector<bool> const& graphVisible);
    void setGraphVisibility(int graphNum, bool visible);
    void setLegendVisibility(bool visible);
    void setShowEventMarkers(bool showEventMarkers);
    void rescale();
    void newPlotLabel(QString label, QString details, int channel);
    void newXUnits(QString units);
    void clearLocationHighlight();
    void zoomToLocation(double location, double width = -1);

protected slots:
    void graphClicked(QCPAbstractPlottable* plottable);
    void onCustomReplot();
    void updateCustomPlotSize();

protected:
    // Called with a left press or a one-point touch begin; the host has no
    // annotations.
    virtual void checkPressingAnnotations(QPointF point);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void touchEvent(QTouchEvent* event) override;

    bool isSetUp() const { return m_plot && m_initialized; }
    // Adds the five cursors of CursorIndexes, disabled.
    void setupCursors();
    void createHighlightRectangles();
    // Posts a copy to the set-up widget, which handles it on a later loop turn.
    template <typename Event> void forward(Event* event);
    QString axisTitle(QString const& label, QString const& units) const;
    // Gives the bottom x (or left y) axis its title from the stored texts and
    // replots, once set up.
    void relabelAxis(bool xAxis);

    TarnCustomPlotTouch* m_plot = nullptr; // owned, no Qt parent
    bool m_rescalePending = true;
    bool m_initialized = false;
    PlotDomain m_domain = TimeDomain;
    QString m_xUnits;
    QString m_yUnits;
    QString m_xLabel;
    QString m_yLabel;
    QVector<double> m_eventLocations;
    double m_verticalCursor1 = 0;
    double m_verticalCursor2 = 0;
    double m_spectralCursor = 0;
    double m_horizontalCursor1 = 0;
    double m_horizontalCursor2 = 0;
    CursorProperties m_cursorProperties;
    int m_cursorType = NoCursor;
    double m_rlWidth = 0;
    double m_ilWidth = 0;
    double m_spectralWidth = 0;
    bool m_showEventMarkers = false;
    bool m_plotVisible = false;
    QCPItemRect* m_rl1Rect = nullptr; // the highlight rectangles, owned by the widget
    QCPItemRect* m_rl2Rect = nullptr;
    QCPItemRect* m_ilBeforeRect = nullptr;
    QCPItemRect* m_ilAfterRect = nullptr;
    QCPItemRect* m_spectralRect = nullptr;

private:
    // The widget's last replot, composed on the GUI thread; what paint() draws.
    QImage m_image;
};
