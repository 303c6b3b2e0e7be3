#include "TarnPaintBuffer.h"

#include <utility>

TarnPaintBuffer::TarnPaintBuffer(QSize const& size, double devicePixelRatio,
                                 std::function<bool(QCPAbstractPaintBuffer const*)> mayDraw)
    : QCPPaintBufferPixmap(size, devicePixelRatio), m_mayDraw(std::move(mayDraw))
{
}

QCPPainter* TarnPaintBuffer::startPainting()
{
    // Every layer starts painting, drawing or not: only one with something
    // shown leaves pixels behind.
    if (m_clear && (!m_mayDraw || m_mayDraw(this)))
        m_clear = false;
    return QCPPaintBufferPixmap::startPainting();
}

void TarnPaintBuffer::clear(QColor const& color)
{
    const bool transparent = color.alpha() == 0;
    if (m_clear && transparent)
        return;
    QCPPaintBufferPixmap::clear(color);
    ++m_fills;
    m_clear = transparent;
}

void TarnPaintBuffer::reallocateBuffer()
{
    // A new pixmap holds whatever the allocation left.
    m_clear = false;
    QCPPaintBufferPixmap::reallocateBuffer();
}
