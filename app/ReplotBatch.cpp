#include "ReplotBatch.h"

ReplotBatch::ReplotBatch(QPointer<TarnCustomPlot> const& first, QPointer<TarnCustomPlot> const& second)
    : m_first(first), m_second(second)
{
}

ReplotBatch::~ReplotBatch() = default;
