#pragma once
// One labelled point on a plot: a text item anchored in plot coordinates
// that shows a short text or, toggled, its details, and an optional
// highlight band that the plot item draws as an extra graph.
//
// GUI thread only. The text item belongs to the plot; the annotation removes
// it when destroyed, and does nothing to a plot that is already gone.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

class QCustomPlot;
class QCPItemText;

class PlotAnnotation : public QObject {
    Q_OBJECT
public:
    explicit PlotAnnotation(QObject* parent = nullptr);
    ~PlotAnnotation() override;

    // The plot is not owned. Returns 0.
    int setPlot(QCustomPlot* plot);
    // Places the text item at (x, y); -1 (nothing done) without a plot, else 0.
    int setText(QString text, QString details, double x, double y);
    QString text() const { return m_text; }
    QString details() const { return m_details; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    QCPItemText* textItem() const { return m_textItem; }

    // Each asks the plot for a replot on the next event-loop turn.
    void toggleDetails();
    void showDetails();
    void hideDetails();
    bool detailsShown() const { return m_detailsShown; }

    int setGraphIndex(int graphIndex);
    int graphIndex() const { return m_graphIndex; }

    // Centre and width in metres.
    void setHighlight(double center, double width, QColor color);
    bool showHighlight() const { return m_showHighlight; }
    double highlightCenter() const { return m_highlightCenter; }
    double highlightWidth() const { return m_highlightWidth; }
    QColor highlightColor() const { return m_highlightColor; }

private:
    void applyDetails(bool shown);
    void removeTextItem();

    QPointer<QCustomPlot> m_plot;
    QCPItemText* m_textItem = nullptr; // owned by m_plot
    double m_x = 0;
    double m_y = 0;
    QColor m_highlightColor;
    int m_graphIndex = -1;
    bool m_showHighlight = false;
    double m_highlightCenter = 0;
    double m_highlightWidth = 1.0;
    bool m_detailsShown = false;
    QString m_text;
    QString m_details;
};
