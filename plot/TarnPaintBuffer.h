#pragma once
// A plot's pixmap paint buffer that skips clearing itself while it is still
// clear: the library clears every buffer on every replot, and a buffer whose
// layers show nothing (the highlight bands or the cursors while none are
// shown, or the one before the first buffered layer) would otherwise cost a
// full-viewport fill each time for no pixel.

#include <QColor>

#include <functional>

#include <qcustomplot.h>

class TarnPaintBuffer : public QCPPaintBufferPixmap {
public:
    // mayDraw tells whether anything the plot shows lands on this buffer
    // (asked when painting starts); without one every painting counts.
    TarnPaintBuffer(QSize const& size, double devicePixelRatio,
                    std::function<bool(QCPAbstractPaintBuffer const*)> mayDraw);

    QCPPainter* startPainting() override;
    void clear(QColor const& color) override;

    // Fills done by clear(), for the tests.
    long fills() const { return m_fills; }

protected:
    void reallocateBuffer() override;

private:
    std::function<bool(QCPAbstractPaintBuffer const*)> m_mayDraw;
    // Every pixel transparent since the last fill.
    bool m_clear = false;
    long m_fills = 0;
};
