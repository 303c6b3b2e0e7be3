#pragma once
// The plot widget every trace plot is built on: graphs over the compact data
// stores, legend names with a check mark for visible graphs, cursor lines,
// mouse handling, and a replot path that may be called from any thread.
//
// Threads: the data and replot entry points lock m_mutex and always replot
// on the GUI thread; a request from another thread is carried over by a
// queued signal and later requests merge into that one replot. Replots the
// library starts by itself (drag, wheel, selection, queued replots) take no
// lock, so data written through the entry points from another thread could
// race with them: the program writes plot data on the GUI thread only. The
// plot item's paint never touches the widget: it draws the composition made
// on the GUI thread after the last replot (composeBuffers).
//
// Layers: the highlight bands ("background") and the cursors with the
// location highlight ("cursors", the topmost) have paint buffers of their
// own, so a cursor move redraws those two alone (replotCursorLayers). A
// buffer that shows nothing keeps its last clear instead of a new fill
// (TarnPaintBuffer).
//
// m_mutex is not recursive: nothing connected directly to beforeReplot,
// afterReplot or sig_replotComplete may call an entry point of the same plot.

#include "DeviceValue.h"
#include "Error.h"
#include "QMutexLockerEx.h"

#include <QMutex>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QVector>

#include <qcustomplot.h>

class QCPBackendGraph;

class TarnCustomPlot : public QCustomPlot {
    Q_OBJECT
public:
    // The data store a graph is set up with; every other value acts as
    // Backend64Nonsequential (the library's own container).
    enum Backend { Backend32 = 0, Backend64 = 1, Backend32Nonsequential = 2, Backend64Nonsequential = 3 };

    struct CustomPlotDescription {
        bool visible = true;
        QString name = QStringLiteral("Cursor");
        int orientation = 0; // 0: vertical line at an x position, 1: horizontal at a y position
        QPen pen;
        double position = 0.0;
        bool lowerQuarter = true; // where the cursor goes when brought into view
    };

    struct CustomPlotCursor {
        CustomPlotDescription description;
        QCPItemLine* line = nullptr; // owned by the plot
    };

    explicit TarnCustomPlot(QWidget* parent = nullptr);
    ~TarnCustomPlot() override;

    static QString const C_CursorLayerName; // "cursors"

    virtual void initializePlot(QString title, QString xLabel, QString yLabel, QString y2Label);
    virtual void setupGraph(QString name, QString title, QString xLabel, QString yLabel, Backend backend);
    virtual void setupGraph(QStringList const& names, QString title, QString xLabel, QString yLabel,
                            Backend backend);
    virtual void setupMultiAxisGraph(QStringList const& names, QVector<int> const& yAxisSelections,
                                     QString title, QString xLabel, QString yLabel, QString y2Label,
                                     Backend backend);

    virtual datalib::Error data_clear(bool replot);
    virtual datalib::Error data_set_request(int graphNum, datalib::DeviceValue<QVector<double>> keys,
                                            datalib::DeviceValue<QVector<double>> values, bool alreadySorted,
                                            bool replot);
    virtual datalib::Error data_set_request(int graphNum, QVector<double> const& keys,
                                            QVector<double> const& values, bool alreadySorted, bool replot);
    virtual datalib::Error data_set_request(int graphNum, double start, double step,
                                            QVector<float> const& values, bool replot);
    virtual datalib::Error data_set_request(int graphNum, double start, double step,
                                            QVector<double> const& values, bool replot);
    virtual datalib::Error data_set_request(int graphNum, QVector<float> const& keys,
                                            QVector<float> const& values, bool alreadySorted, bool replot);
    virtual datalib::Error setData(int graphNum, QVector<double> const& keys, QVector<double> const& values,
                                   bool alreadySorted, bool replot);
    virtual datalib::Error setData(int graphNum, double start, double step, QVector<float> const& values,
                                   bool replot);
    virtual datalib::Error setData(int graphNum, double start, double step, QVector<double> const& values,
                                   bool replot);
    virtual datalib::Error setData(int graphNum, QVector<float> const& keys, QVector<float> const& values,
                                   bool alreadySorted, bool replot);

    // These hide the library's replot slot: every caller goes through the
    // lock and the pending flag.
    virtual datalib::Error replot();
    virtual datalib::Error replot(QCustomPlot::RefreshPriority refreshPriority);
    virtual datalib::Error replot_request();
    virtual datalib::Error replot_request(QCustomPlot::RefreshPriority refreshPriority);

    // Redraws only the cursor layer (cursors, location highlight) and the
    // band layer ("background") into their own buffers, then counts as a
    // replot: the same lock, batch and signals (afterReplot and
    // sig_replotComplete) as a full one. Falls back to a full replot request
    // when one is pending, the buffers are stale or off the GUI thread.
    datalib::Error replotCursorLayers();
    // The buffered layer of the cursors and the location highlight, the
    // topmost.
    QCPLayer* cursorLayer() const;

    virtual void rescale();
    virtual void enableCursor(bool enable, int index);
    virtual void setCursorPosition(double position, int index, bool replot);

protected:
    virtual void initializePlotConnections();
    // The connections every plot class makes: selection, press, release,
    // move and wheel (the queued replot request is the constructor's).
    void connectSelectionMouseAndReplot();
    virtual void setupCursor(CustomPlotCursor& cursor);
    virtual bool isMouseCloseToACursor(QMouseEvent* event, int& cursorIndex, int tolerance);
    virtual datalib::Error _replot_locked(QCustomPlot::RefreshPriority refreshPriority,
                                          qtlib::QMutexLockerEx const& lock);
    virtual datalib::Error _replot_request_locked(QCustomPlot::RefreshPriority refreshPriority,
                                                  qtlib::QMutexLockerEx const& lock);
    virtual datalib::Error _replot_unlocked(QCustomPlot::RefreshPriority refreshPriority);
    datalib::Error _replotCursorLayers_locked(qtlib::QMutexLockerEx const& lock);
    // Whether the two moving layers can be redrawn alone: both buffered and
    // every buffer drawn by the last replot at the viewport's size.
    bool cursorLayersRedrawable();

public:
    virtual void yRescale();

public slots:
    virtual void selectionChanged();
    virtual void mousePress(QMouseEvent* event);
    virtual void mouseMove(QMouseEvent* event);
    virtual void mouseRelease(QMouseEvent* event);
    void mouseWheel(QWheelEvent* event);
    virtual void legendDoubleClick(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
    virtual void axisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event);

signals:
    void cursorMoved(int cursorIndex, double position, bool stillMoving);
    void sig_replotComplete();
    void graphVisibilityChanged(QVector<bool> graphVisible);
    void _sig_replot_request(QCustomPlot::RefreshPriority refreshPriority);

public:
    void setTitleFont(QFont font, int pointSize, int weight);

    // Replot batches (GUI thread only, nestable): while one is open a replot
    // requested on the GUI thread is held back, and closing the outermost
    // batch runs one replot when one was held. Requests from other threads
    // and library-started replots are not affected.
    void beginReplotBatch();
    void endReplotBatch();
    int replotBatchDepth() const { return m_replotBatchDepth; }

    // Opens a batch for its lifetime.
    class ReplotBatch {
    public:
        explicit ReplotBatch(TarnCustomPlot* plot) : m_plot(plot) { m_plot->beginReplotBatch(); }
        ~ReplotBatch() { m_plot->endReplotBatch(); }
        ReplotBatch(ReplotBatch const&) = delete;
        ReplotBatch& operator=(ReplotBatch const&) = delete;

    private:
        TarnCustomPlot* m_plot;
    };

    // The graph at index as the store-backed graph, or nullptr.
    QCPBackendGraph* backendGraph(int index) const;

    // Legend names and colours.
    void setGraphName(int index, QString name, QString details);
    void toggleLegendDetails();
    void redrawGraphNames();
    void legend_isVisible_set(bool visible);
    void setGraphColor(QString colorName, int index);

    // Graph visibility.
    QVector<bool> graphVisibility_read() const;
    void graphVisibility_read_request() const;
    void graphVisibility_set(int graphIndex, bool visible, bool replot);
    void graphVisibility_set(QVector<bool> const& graphVisible);

    // Cursors.
    void addCursor(CustomPlotDescription description);
    int numCursors() const;
    void getCursor(CustomPlotDescription& description, int index) const;
    bool checkValidCursorIndex(int index) const;
    void setCursorDragWidth(double width);

    void legendMinimize();
    void legendMaximize();

    // The default colours of the multi-graph set-ups, graph i taking entry i % 8.
    static QColor plotColor(int graphIndex);

    // Draws what the widget's own paint event shows (background brush and
    // pixmap, then every paint buffer of the last replot) into image, sized
    // to the viewport at the buffers' pixel ratio. Only between replots, on
    // the GUI thread.
    void composeBuffers(QImage& image);

protected:
    void resizeEvent(QResizeEvent* event) override;

    bool isGuiThread() const;
    bool isValidLock(qtlib::QMutexLockerEx const& lock) const;

    // Adds one store-backed graph on the bottom x axis and valueAxis, with
    // the backend applied and the check-marked name.
    QCPBackendGraph* addBackendGraph(QCPAxis* valueAxis, Backend backend, QString const& name);
    // The work of every data entry point: find the graph (else log the
    // caller's invalid-graph warning), store under the lock, replot unlocked.
    template <typename... Data>
    datalib::Error handToGraph(char const* signature, int graphNum, bool replot, Data const&... data);
    static void applyBackend(QCPBackendGraph* graph, Backend backend);

    // Chooses which axes a drag or wheel turn moves; false when no axis line
    // is selected.
    bool restrictToSelectedAxisLine(bool zoom);
    // A drag or wheel turn moves the bottom x and both y axes, in both directions.
    void moveAllAxes(bool zoom);
    // A click on any part of an axis selects all its parts, both x axes together.
    void selectWholeAxes();
    // Hides a check-marked graph and drops the mark, or shows an unmarked one with it.
    void toggleGraphByLegend(QCPGraph* graph);
    // How takeLegendClicks treats the graphs.
    struct LegendClicks {
        bool toggle = true;        // a clicked item toggles its graph...
        bool reportEach = false;   // ...and each toggle reports every graph's visibility
        bool unlistedAxes = false; // a graph without legend item keeps its y axis shown too
    };
    // Unselects the clicked legend items, toggling their graphs as options
    // says; with several y axes only the y axes of visible graphs stay shown.
    void takeLegendClicks(LegendClicks options);
    bool anyAxisLineSelected() const;
    // The event position, rounded to whole pixels, on the bottom x or left y axis.
    double eventPositionFor(QMouseEvent* event, int cursorIndex) const;

public:
    // The plot's owner tests this on mouse release.
    bool m_cursorDragging = false;

protected:
    bool m_legendMaximized = false;
    bool m_replotPending = false;
    int m_draggedCursor = -1;
    QCPTextElement* m_title = nullptr;
    QMutex m_mutex;
    QString m_checkMark = QString(QChar(0x2714));
    QVector<CustomPlotCursor> m_cursors;
    QVector<int> m_yAxisSelections;
    QStringList m_graphNames;
    QStringList m_graphDetails;
    bool m_showLegendDetails = false;
    double m_cursorDragWidth = 0.0;

private:
    // Gives the cursor layer and the band layer their own paint buffers.
    void setUpMovingLayers();
    // Puts TarnPaintBuffers (no fill while still clear) in place of the
    // library's buffers, as many as the layers need.
    void adoptPaintBuffers();
    // Whether a layer on buffer has anything visible; true when unsure.
    bool paintBufferShown(QCPAbstractPaintBuffer const* buffer) const;
    // Per paint buffer whether a layer on it has anything visible; empty
    // when the layers no longer match the buffers.
    QVector<bool> buffersShown() const;

    // Batch state, touched on the GUI thread only.
    int m_replotBatchDepth = 0;
    bool m_replotHeldByBatch = false;
    bool m_cursorLayersHeldByBatch = false;
    QCustomPlot::RefreshPriority m_heldPriority = QCustomPlot::rpRefreshHint;
};
