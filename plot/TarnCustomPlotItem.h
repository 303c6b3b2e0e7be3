#pragma once
// The Qt Quick item that hosts a plot widget which is never shown: it keeps
// the widget's size equal to its own, paints the widget's last replot into
// the scene, forwards mouse, wheel and touch input to it, and offers the
// scene its labels, units, graph and legend visibility, cursors, highlight
// windows, cursor read-outs and event markers.
//
// It keeps its own copy of what it plots, channel by channel (a channel is
// a graph index), so read-outs and peak search look samples up by index.
// The channel stores share the vectors handed in with their senders and
// with the graphs' stores: read them through const access only, since one
// non-const element access copies a whole trace.
//
// The widget is set up lazily on the first setVisible(true); everything
// that draws or relabels waits for that, values given before are kept and
// take effect then. Data slots always update the stores and the read-outs,
// but draw only while the item is visible.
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
#include <QVariantList>
#include <QVector>

#include <atomic>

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
    Q_PROPERTY(CursorProperties cursorProperties READ cursorProperties WRITE setCursorProperties NOTIFY
                   cursorPropertiesChanged)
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
    // Enables the cursors of a CursorTypes value, shows its highlight
    // windows and brings a cursor pair into view; nothing before set-up.
    Q_INVOKABLE void setCursorType(int cursorType);
    virtual TarnCustomPlotTouch* plot() const;

    void paint(QPainter* painter) override;
    // Paints that drew a replot, since creation (read from any thread).
    int paintCount() const { return m_paintCount.load(std::memory_order_relaxed); }

    PlotDomain domain() const { return m_domain; }
    QString xUnits() const { return m_xUnits; }
    QString yUnits() const { return m_yUnits; }
    QString xLabel() const { return m_xLabel; }
    QString yLabel() const { return m_yLabel; }
    bool showEventMarkers() const { return m_showEventMarkers; }
    CursorProperties cursorProperties() const { return m_cursorProperties; }
    int cursorType() const { return m_cursorType; }
    QVector<bool> graphVisible() const;
    bool isInitialized() const { return m_initialized; }
    bool plotVisible() const { return m_plotVisible; }

    Q_INVOKABLE void setData(QVector<double> x, QVector<double> y);
    // Stores whether the scene shows the plot; the first true sets it up.
    Q_INVOKABLE void setVisible(bool visible);
    Q_INVOKABLE void toggleLegendDetails();

    // Sample index of an x position: truncated toward zero, clamped to the
    // channel's samples with outOfRange telling whether it had to be (a
    // NaN, infinite or huge quotient, as from a step of 0, counts as
    // before the start). A channel without a store uses channel 0.
    int locationToIndex(double location, int channel, bool& outOfRange) const;
    int locationToIndex(double location, int channel) const;
    double indexToLocation(int index, int channel) const;
    // The samples of channel within [center - width/2, center + width/2];
    // x and y empty, with a warning, when the window reaches outside them.
    void getPlotArea(double center, double width, QVector<double>& x, QVector<double>& y, int const& channel);
    void ensureChannelCapacity(int channel);
    int channelCount() const { return m_channelData.size(); }
    QVector<float> const& channelData(int channel) const { return m_channelData.at(channel); }
    QVector<double> const& eventLocations() const { return m_eventLocations; }

signals:
    void domainChanged(PlotDomain domain);
    void xUnitsChanged(QString xUnits);
    void yUnitsChanged(QString yUnits);
    void xLabelChanged(QString xLabel);
    void yLabelChanged(QString yLabel);
    void showEventMarkersChanaged(bool showEventMarkers);
    void cursorPropertiesChanged();
    void graphVisibleChanged(QVector<bool> graphVisible);
    // To the UI model, which recomputes the spectra around the cursor.
    void spectralCursorLocationChanged(double location);
    // A placement of the spectral cursor by the user is complete.
    void spectralCursorMoveFinished(double location);

public slots:
    void setDomain(PlotDomain domain);
    // The host has no unit conversion; a subclass that has one overrides this.
    virtual void setXUnits(QString xUnits);
    void setYUnits(QString yUnits);
    void setXLabel(QString xLabel);
    void setYLabel(QString yLabel);
    void cursorMoved(int cursorIndex, double position, bool stillMoving);
    // Moves the cursor to the highest sample of the visible channels within
    // the window around position; it stays when no visible channel has one.
    void snapCursorToPeak(int cursorIndex, double position);
    void setVerticalCursor1(double verticalCursor1);
    void setVerticalCursor2(double verticalCursor2);
    void setHorizontalCursor1(double horizontalCursor1);
    void setHorizontalCursor2(double horizontalCursor2);
    void setSpectralCursor(double spectralCursor);
    void setRlWidth(double rlWidth);
    void setIlWidth(double ilWidth);
    // Always emits cursorPropertiesChanged; vectors are kept at five entries.
    void setCursorProperties(CursorProperties newCursorProperties);
    void setGraphVisible(QVector<bool> const& graphVisible);
    void setGraphVisibility(int graphNum, bool visible);
    void setLegendVisibility(bool visible);
    void setSpectralWidth(double spectralWidth);
    void setShowEventMarkers(bool showEventMarkers);
    void rescale();
    // Spectral loss data (x in nm, y in dB).
    void newPlotData(QVector<double> x, QVector<double> y, int channel);
    // Group-delay data.
    void newPlotData(QVector<float> x, QVector<float> y, int channel);
    // Delay-domain data at a constant step.
    void newPlotData(double xStart, double xInc, QVector<float> y, int channel);
    void newPlotLabel(QString label, QString details, int channel);
    // Channels 0 to 4 only; others are ignored with a warning.
    void newReturnLossInsertionLoss(QVector<double> rl, QVector<double> il, int channel);
    void newReturnLossInsertionLoss(QVector<float> rl, QVector<float> il, int channel);
    void newXUnits(QString units);
    void newCursorLocation(double location);
    // Keeps the "location" of every map entry.
    void newEventList(QVariantList eventList);
    void highlightLocation(int locationIndex);
    void clearLocationHighlight();
    void zoomToLocation(double location, double width = -1);

protected slots:
    void graphClicked(QCPAbstractPlottable* plottable);
    void onCustomReplot();
    void updateCustomPlotSize();

public:
    // Recomputes the cursor read-outs and emits cursorPropertiesChanged.
    virtual void calcCursorProperties();

protected:
    // Draws the annotation highlights of channel 0, through the hook below.
    virtual void drawAnnotationHighlights();
    // Called by every data slot for its channel; the host has no annotations.
    virtual void drawAnnotationHighlights(int const& channel);
    // Called with a left press or a one-point touch begin; the host has no
    // annotations.
    virtual void checkPressingAnnotations(QPointF point);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void touchEvent(QTouchEvent* event) override;
    // Delivers a coalesced mouse move to the widget.
    void customEvent(QEvent* event) override;

    bool isSetUp() const { return m_plot && m_initialized; }
    // The widget's repaint, cursor, peak and visibility signals to the item.
    void connectPlotSignals();
    // Cursors, legend inset and highlight rectangles, once the graphs stand.
    void finishSetUp();
    // Adds the five cursors of CursorIndexes, disabled.
    void setupCursors();
    void createHighlightRectangles();
    // Places the five highlight rectangles for the cursor type and sets the
    // widget's cursor drag width; no replot.
    void redrawHighlights();
    // Draws a channel's new data into its graph (graph 0 for a channel
    // beyond the graphs), rescaling once after set-up or a unit change.
    template <typename... Data> void drawChannel(int channel, Data const&... data);
    // The value of a trace at a looked-up index, or NaN.
    static double valueAt(QVector<float> const& trace, int index, bool outOfRange);
    // Whether channel c is drawn by a visible graph (a channel beyond the
    // graphs is not).
    bool isChannelVisible(int channel) const;
    // Rejects (with a warning naming the caller) a channel outside [0, limit).
    static bool acceptChannel(char const* signature, int channel, int limit);
    // Posts a copy to the set-up widget, which handles it on a later loop turn.
    template <typename Event> void forward(Event* event);
    // Posts a move in order with the other input; moves that come while the
    // last one still waits only update it, so a busy plot handles the newest.
    void forwardMove(QMouseEvent* event);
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
    // Channel stores: m_channelData, m_channelXStart and m_channelXInc have
    // one entry per channel, at least five, and only grow; RL and IL keep
    // five. Sample i of channel c lies at m_channelXStart[c] + i * m_channelXInc[c].
    QVector<QVector<float>> m_channelData;
    QVector<QVector<float>> m_channelRL;
    QVector<QVector<float>> m_channelIL;
    QVector<double> m_eventLocations;
    QVector<double> m_channelXStart;
    QVector<double> m_channelXInc;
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
    class PendingMove;
    // The posted move that later moves may still update, or null once it was
    // delivered or other input was posted after it.
    PendingMove* m_openMove = nullptr;
    // The widget's last replot, composed on the GUI thread; what paint() draws.
    QImage m_image;
    std::atomic<int> m_paintCount{0};
};
