#include "ReplotBatch.h"

#include "TarnCustomPlot.h"

ReplotBatch::ReplotBatch(QPointer<TarnCustomPlot> const& first, QPointer<TarnCustomPlot> const& second)
    : m_first(first), m_second(second)
{
    if (m_first)
        m_first->beginReplotBatch();
    if (m_second)
        m_second->beginReplotBatch();
}

ReplotBatch::~ReplotBatch()
{
    // A widget destroyed meanwhile has no batch left to close.
    if (m_second)
        m_second->endReplotBatch();
    if (m_first)
        m_first->endReplotBatch();
}
