#pragma once
// Items of a scene that are no QObject children of the window (delegates of
// views), found through the visual tree.

#include <QQuickItem>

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

} // namespace zeftest
