#pragma once
// A plot's paint buffer: the library's pixmap buffer with its pixels in an
// image of its own memory, for two costs of the replot.
// - It skips clearing itself while it is still clear: the library clears
//   every buffer on every replot, and a buffer whose layers show nothing
//   (the highlight bands or the cursors while none are shown, or the one
//   before the first buffered layer) would otherwise cost a full-viewport
//   fill each time for no pixel.
// - A clear to transparent writes zeros past the caches (streaming stores)
//   into memory on large pages: a replot finds the buffer long gone from the
//   caches, and an ordinary fill of a viewport's buffer reads every line in
//   before writing it. Painting and drawing go through the same raster
//   engine as the library's pixmap, so the pixels are the same.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>

#include <qcustomplot.h>

class TarnPaintBuffer : public QCPPaintBufferPixmap {
public:
    // mayDraw tells whether anything the plot shows lands on this buffer
    // (asked when painting starts); without one every painting counts.
    TarnPaintBuffer(QSize const& size, double devicePixelRatio,
                    std::function<bool(QCPAbstractPaintBuffer const*)> mayDraw);

    QCPPainter* startPainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(QColor const& color) override;

    // Fills done by clear(), for the tests.
    long fills() const { return m_fills; }

protected:
    void reallocateBuffer() override;

private:
    std::function<bool(QCPAbstractPaintBuffer const*)> m_mayDraw;
    QImage m_image;
    // The hints the library's pixmap buffer starts its painters with.
    QPainter::RenderHints m_hints;
    // Every pixel transparent since the last fill.
    bool m_clear = false;
    long m_fills = 0;
};
