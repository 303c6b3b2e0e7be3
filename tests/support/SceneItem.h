#pragma once
// Items of a scene that are no QObject children of the window (delegates of
// views), found through the visual tree.

#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

namespace zeftest {

// The first item of that name below root, depth first; null when none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The texts shown below item in the window's popup layer (tool tips and open
// popups), visible ones only; inOverlay when item already lies in that layer.
inline void overlayTexts(QQuickItem* item, bool inOverlay, QStringList& texts)
{
    inOverlay = inOverlay || qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0;
    if (!item->isVisible())
        return;
    const QString text = item->property("text").toString();
    if (inOverlay && !text.isEmpty())
        texts << text;
    for (QQuickItem* child : item->childItems())
        overlayTexts(child, inOverlay, texts);
}

// Asks the window for a frame and waits until one has been swapped, at most
// timeoutMs; true when one was. The threaded render loop swaps on its own
// thread: the signal is taken queued by an object of this thread, never by a
// QSignalSpy, which the render thread could still be appending to while the
// caller destroys it.
inline bool waitForFrameSwap(QQuickWindow* window, int timeoutMs = 5000)
{
    bool swapped = false;
    QEventLoop loop;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            swapped = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    return swapped;
}

} // namespace zeftest
