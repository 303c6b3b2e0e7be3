/*
 * Ties one text item on a QCustomPlot to a short text and a longer one. setPlot has to come first,
 * because setText does nothing without a plot; setText then builds the item, and the toggle, show
 * and hide calls all pass through applyDetails, which swaps its text. The plot owns the item, so
 * hasItem is asked before an existing one is touched.
 */
#include "PlotAnnotation.h"

#include <qcustomplot.h>

PlotAnnotation::PlotAnnotation(QObject* parent) : QObject(parent) {}

PlotAnnotation::~PlotAnnotation()
{
    removeTextItem();
}

void PlotAnnotation::removeTextItem()
{
    // The plot may have cleared its items already: only remove what it still holds.
    if (m_plot && m_textItem && m_plot->hasItem(m_textItem))
        m_plot->removeItem(m_textItem);
    m_textItem = nullptr;
}

int PlotAnnotation::setPlot(QCustomPlot* plot)
{
    m_plot = plot;
    return 0;
}

int PlotAnnotation::setText(QString text, QString details, double x, double y)
{
    if (!m_plot)
        return -1;
    m_text = text;
    m_details = details;
    m_x = x;
    m_y = y;
    // A second call replaces the label instead of leaving the old one drawn.
    removeTextItem();
    m_textItem = new QCPItemText(m_plot);
    m_textItem->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_textItem->position->setType(QCPItemPosition::ptPlotCoords);
    m_textItem->position->setCoords(x, y);
    m_textItem->setText(text);
    m_textItem->setFont(QFont(m_plot->font().family(), 11));
    // A new label starts with the short text, so the flag has to follow it, even if the replaced
    // label showed its details.
    m_detailsShown = false;
    return 0;
}

void PlotAnnotation::applyDetails(bool shown)
{
    m_detailsShown = shown;
    if (m_textItem && m_plot && m_plot->hasItem(m_textItem))
        m_textItem->setText(shown ? m_details : m_text);
    if (m_plot)
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void PlotAnnotation::toggleDetails()
{
    applyDetails(!m_detailsShown);
}

void PlotAnnotation::showDetails()
{
    applyDetails(true);
}

void PlotAnnotation::hideDetails()
{
    applyDetails(false);
}

int PlotAnnotation::setGraphIndex(int graphIndex)
{
    m_graphIndex = graphIndex;
    return 0;
}

void PlotAnnotation::setHighlight(double center, double width, QColor color)
{
    m_highlightCenter = center;
    m_highlightWidth = width;
    m_highlightColor = color;
    m_showHighlight = true;
}
