/*
 * Keeps the plot's pixels in an image of its own and saves clears by remembering whether that
 * image is still transparent. The constructor reads the painter hints from the library's pixmap,
 * then swaps the pixmap for the image. After that, clear() sets m_clear on a transparent fill,
 * startPainting() drops it when something may be drawn, and the next clear() returns early while
 * it still holds. A reallocation brings new memory, so it drops the flag too.
 */
#include "TarnPaintBuffer.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t C_LargePage = std::size_t(2) << 20;
constexpr std::size_t C_Line = 64;

void freeBytes(void* bytes)
{
    std::free(bytes);
}

// Zero memory aligned to a cache line, written around the caches.
void streamZeros(uchar* bytes, std::size_t size)
{
    // The streaming stores need 16-byte aligned addresses, which the allocation in
    // reallocateBuffer() gives. For 100 bytes the loop streams one line of 64 and memset writes
    // the other 36.
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + C_Line <= size; i += C_Line) {
        auto* line = reinterpret_cast<__m128i*>(bytes + i);
        _mm_stream_si128(line, zero);
        _mm_stream_si128(line + 1, zero);
        _mm_stream_si128(line + 2, zero);
        _mm_stream_si128(line + 3, zero);
    }
    // Streaming stores are weakly ordered; the fence puts them before any store that follows.
    _mm_sfence();
    std::memset(bytes + i, 0, size - i);
}

} // namespace

TarnPaintBuffer::TarnPaintBuffer(QSize const& size, double devicePixelRatio,
                                 std::function<bool(QCPAbstractPaintBuffer const*)> mayDraw)
    : QCPPaintBufferPixmap(size, devicePixelRatio), m_mayDraw(std::move(mayDraw))
{
    {
        // The inner scope ends the probe painter before reallocateBuffer() replaces the pixmap it
        // paints on.
        const std::unique_ptr<QCPPainter> probe(QCPPaintBufferPixmap::startPainting());
        m_hints = probe ? probe->renderHints() : QPainter::RenderHints();
    }
    TarnPaintBuffer::reallocateBuffer();
}

QCPPainter* TarnPaintBuffer::startPainting()
{
    // Every layer starts painting, drawing or not: only one with something
    // shown leaves pixels behind.
    if (m_clear && (!m_mayDraw || m_mayDraw(this)))
        m_clear = false;
    auto* painter = new QCPPainter(&m_image);
    painter->setRenderHints(m_hints);
    return painter;
}

void TarnPaintBuffer::draw(QCPPainter* painter) const
{
    if (painter && painter->isActive())
        painter->drawImage(0, 0, m_image);
    else
        qDebug() << Q_FUNC_INFO << "invalid or inactive painter passed";
}

void TarnPaintBuffer::clear(QColor const& color)
{
    const bool transparent = color.alpha() == 0;
    if (m_clear && transparent)
        return;
    // Any fully transparent colour is zero in premultiplied pixels.
    if (transparent && !m_image.isNull())
        streamZeros(m_image.bits(), std::size_t(m_image.sizeInBytes()));
    else
        m_image.fill(color);
    ++m_fills;
    m_clear = transparent;
}

void TarnPaintBuffer::reallocateBuffer()
{
    setInvalidated();
    // The library's pixmap is only kept for its painter's hints.
    mBuffer = QPixmap();
    const bool scaled = !qFuzzyCompare(1.0, mDevicePixelRatio);
    const QSize pixels = scaled ? mSize * mDevicePixelRatio : mSize;
    m_image = QImage();
    // A new image holds whatever the allocation left.
    m_clear = false;
    // An empty size leaves the image null, and clear() then takes the fill() path instead of
    // streaming.
    if (pixels.isEmpty())
        return;
    const std::size_t bytesPerLine = std::size_t(pixels.width()) * 4;
    const std::size_t size = bytesPerLine * std::size_t(pixels.height());
    const std::size_t alignment = size >= C_LargePage ? C_LargePage : C_Line;
    // aligned_alloc wants a multiple of the alignment: 1000 x 700 pixels are 2,800,000 bytes,
    // rounded up to two large pages, 4,194,304.
    const std::size_t allocated = (size + alignment - 1) / alignment * alignment;
    void* bytes = std::aligned_alloc(alignment, allocated);
    if (!bytes)
        return;
#ifdef MADV_HUGEPAGE
    if (alignment == C_LargePage)
        madvise(bytes, allocated, MADV_HUGEPAGE);
#endif
    // The image takes over the memory: freeBytes runs when its last shared copy goes.
    m_image = QImage(static_cast<uchar*>(bytes), pixels.width(), pixels.height(), qsizetype(bytesPerLine),
                     QImage::Format_ARGB32_Premultiplied, freeBytes, bytes);
    if (scaled)
        m_image.setDevicePixelRatio(mDevicePixelRatio);
}
