// Window paths of the captures: scene grab with a screen-grab fallback.
#include "TarnQtGuiService.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>

namespace qtlib {
namespace bellis {

// Only colour counts here: alpha is ignored, so a fully transparent frame with zero colour is
// black too, and so is an empty image.
bool TarnQtGuiService::isBlackImage(const QImage& image)
{
    // Widened to 64 bits because the product below, up to 39 times the side, is formed before the
    // division.
    const qint64 width = image.width();
    const qint64 height = image.height();
    if (width == 0 || height == 0)
        return true;
    // Twenty samples along the diagonal stand for the whole image.
    for (qint64 k = 0; k < 20; ++k) {
        // Each sample sits in the middle of one of twenty equal slices: for a width of 800, k = 0
        // gives x = 20 and k = 19 gives 780. The factor stays below 40/40, so even a side of one
        // pixel gives index 0.
        const QRgb pixel = image.pixel(int((2 * k + 1) * width / 40), int((2 * k + 1) * height / 40));
        if (qRed(pixel) != 0 || qGreen(pixel) != 0 || qBlue(pixel) != 0)
            return false;
    }
    return true;
}

QString TarnQtGuiService::encodeImage(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QString TarnQtGuiService::grabQuickWindow(QQuickWindow* window)
{
    const QImage image = window->grabWindow();
    // A failed or all-black render (no GL context, software backend
    // offscreen) is taken from the screen instead.
    if (image.isNull() || isBlackImage(image))
        return grabWindow(window);
    return encodeImage(image);
}

QString TarnQtGuiService::grabWindow(QWindow* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        return QStringLiteral("ERROR: no screen for window");
    const QSize size = window->geometry().size();
    return encodeImage(screen->grabWindow(window->winId(), 0, 0, size.width(), size.height()).toImage());
}

QString TarnQtGuiService::captureRegistered() const
{
    // The Quick test comes first: a QQuickWindow is also a QWindow and would otherwise miss the
    // scene grab.
    if (auto* quick = qobject_cast<QQuickWindow*>(m_window.data()))
        return grabQuickWindow(quick);
    if (m_window)
        return grabWindow(m_window);
    return QStringLiteral("ERROR: no widget or window registered");
}

QString TarnQtGuiService::quickCapture() const
{
    QWindow* focus = QGuiApplication::focusWindow();
    auto* quick = qobject_cast<QQuickWindow*>(focus);
    // A focused dialog is preferred to the registered window.
    if (quick && focus != m_window && quick->isVisible())
        return grabQuickWindow(quick);
    return captureRegistered();
}

QString TarnQtGuiService::quickCaptureNamed(const QString& objectName) const
{
    const QList<QQuickWindow*> all = allQuickWindows();
    for (QQuickWindow* window : all) {
        // Compared with the title, object name or class name that windowTitle() yields. Hidden
        // windows take part, and no match falls back to the registered window.
        if (windowTitle(window).compare(objectName, Qt::CaseInsensitive) == 0)
            return grabQuickWindow(window);
    }
    return captureRegistered();
}

} // namespace bellis
} // namespace qtlib
