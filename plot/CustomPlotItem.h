#pragma once
// The plot item the scene instantiates (QML type CustomPlotItem, module
// CustomPlot 1.0): the plot host over a ZEFCustomPlot, as the delay-domain
// plot or as the spectral plot with loss spectra and group-delay spectra on
// two y axes. It adds display-unit changes of the x axis (cursors converted
// with it), graph colours from the UI model, gas-cell reference lines, the
// spectral read-outs, annotations and the paint-time line "PERF|paint_us|".
//
// The UI model is reached through PlotUiModel, for the object the item's
// QML context knows as "zefId"; without one the colours stay those of the
// set-up and no spectral assignment is asked for.
//
// Threads: GUI thread, except paint(), which runs on the render thread while
// the GUI thread is blocked; it reads and invalidates the UI model's replot
// timer only while the timer's owner exists.

#include "Annotation.h"
#include "SpectralTraceTypeEnums.h"
#include "TarnCustomPlotItem.h"
#include "UnitConversion.h"
#include "ZEFCustomPlot.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <limits>
#include <memory>

class PlotAnnotation;
class PlotUiModel;
class QCPItemLine;

class CustomPlotItem : public TarnCustomPlotItem {
    Q_OBJECT
    Q_PROPERTY(
        bool showGasCellLines READ showGasCellLines WRITE setShowGasCellLines NOTIFY showGasCellLinesChanged)
    Q_PROPERTY(QString systemType READ systemType WRITE setSystemType NOTIFY systemTypeChanged)
    // Written by the spectral read-outs; a write from the scene emits only
    // when the value differs (a NaN always does).
    Q_PROPERTY(double horizontalCursor1_Y2 MEMBER m_horizontalCursor1_Y2 NOTIFY horizontalCursorY2Changed)
    Q_PROPERTY(double horizontalCursor2_Y2 MEMBER m_horizontalCursor2_Y2 NOTIFY horizontalCursorY2Changed)
    Q_PROPERTY(
        double horizontalCursors_Y2diff MEMBER m_horizontalCursors_Y2diff NOTIFY horizontalCursorY2Changed)

public:
    using SpectralType = SpectralTraceTypeEnums::E_SpectralTraceType;

    explicit CustomPlotItem(QQuickItem* parent = nullptr);
    ~CustomPlotItem() override;

    // Rescales and collapses every annotation.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void initCustomPlot() override;

    ZEFCustomPlot* plot() const override;
    void paint(QPainter* painter) override;
    void calcCursorProperties() override;

    // Colours the graphs from the UI model's trace colours (the axes keep
    // the library's colours).
    void applyAxisColors();
    // Which traces the spectral plot shows and what each y axis shows.
    void setSpectralAssignments(QVector<bool> const& lossTraces, QVector<bool> const& groupDelayTraces,
                                SpectralType y1Type, SpectralType y2Type);
    // Rescales a y axis only when none of its selected visible data lies
    // within its range.
    void rescaleSpectralAxesIfDataHidden();
    // Sends the current graph visibility again.
    void connectToUI();
    // The UI model's replot timer (restarted with every emission of new plot
    // data) and its owner, held guarded: paint() uses the timer only while
    // the owner exists.
    void setReplotTimer(QElapsedTimer* timer, QObject* owner);

    bool showGasCellLines() const { return m_showGasCellLines; }
    QString systemType() const { return m_systemType; }
    double horizontalCursor1_Y2() const { return m_horizontalCursor1_Y2; }
    double horizontalCursor2_Y2() const { return m_horizontalCursor2_Y2; }
    double horizontalCursors_Y2diff() const { return m_horizontalCursors_Y2diff; }
    SpectralType leftAxisType() const { return m_y1Type; }
    SpectralType rightAxisType() const { return m_y2Type; }
    int gasCellLineCount() const { return m_gasCellLines.size(); }
    QVector<PlotAnnotation*> const& annotations() const { return m_annotations; }

    // The line wavelengths (nm) of the two gas cells.
    static QVector<double> const& hcnWavelengths_nm();
    static QVector<double> const& hfWavelengths_nm();

    using TarnCustomPlotItem::setGraphVisible;

signals:
    void graphVisibilityChanged(QVector<bool> graphVisible);
    void showGasCellLinesChanged(bool show);
    void systemTypeChanged(QString systemType);
    void horizontalCursorY2Changed();

public slots:
    void setXUnits(QString xUnits) override;
    void setShowGasCellLines(bool show);
    void setSystemType(QString systemType);
    void expandAnnotation(int index, bool expand = true);
    void newAnnotations(QVector<Annotation> annotations);
    void newAnnotations(QVector<Annotation> annotations, int channel);
    void toggleAnnotation(int index);
    void setGraphVisible(int graphNumber, bool visible);
    void setGraphColor(int graphNumber, QString color);
    void setSecondaryGraphColor(int index, QString color);
    void setIsReflection(bool isReflection);

protected:
    void drawAnnotationHighlights(int const& channel) override;
    void checkPressingAnnotations(QPointF point) override;
    void clearAnnotations();

private:
    void initSpectralPlot();
    std::unique_ptr<PlotUiModel> uiModel() const;
    void rebuildGasCellLines();
    void deleteAnnotations();
    // The value of channel k at an x position, NaN without such a channel.
    double spectralValue(int channel, double position) const;

    QVector<PlotAnnotation*> m_annotations; // owned
    QVector<QCPItemLine*> m_gasCellLines;   // owned by the widget
    bool m_showGasCellLines = false;
    QString m_systemType;
    UnitConversion m_unitConversion;
    bool m_firstHighlight = true;
    int m_firstHighlightGraph = 7;
    SpectralType m_y1Type = SpectralTraceTypeEnums::AmplitudeLoss;
    SpectralType m_y2Type = SpectralTraceTypeEnums::None;
    QVector<bool> m_lossTraces;
    QVector<bool> m_groupDelayTraces;
    QCPRange m_lossRange;
    QCPRange m_groupDelayRange;
    bool m_lossRangeValid = false;
    bool m_groupDelayRangeValid = false;
    double m_horizontalCursor1_Y2 = std::numeric_limits<double>::quiet_NaN();
    double m_horizontalCursor2_Y2 = std::numeric_limits<double>::quiet_NaN();
    double m_horizontalCursors_Y2diff = std::numeric_limits<double>::quiet_NaN();
    QElapsedTimer* m_replotTimer = nullptr; // the UI model's, not owned
    QPointer<QObject> m_replotTimerOwner;
    QMetaObject::Connection m_traceColorsConnection;
};
