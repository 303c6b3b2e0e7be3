// Window paths: finding, describing, clicking and setting Qt Quick controls.
#include "TarnQtGuiService.h"

#include "GuiServiceReply.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

namespace qtlib {
namespace bellis {

namespace {

// Fragments of class names, not whole names: a Controls type reports a name such as QQuickButton,
// and a type defined in QML gets a generated suffix. "Button" therefore also covers tool buttons
// and round buttons.
const QStringList& interactiveTypes()
{
    static const QStringList types{
        QStringLiteral("Button"),      QStringLiteral("TextField"), QStringLiteral("TextArea"),
        QStringLiteral("ComboBox"),    QStringLiteral("CheckBox"),  QStringLiteral("Switch"),
        QStringLiteral("RadioButton"), QStringLiteral("Slider"),    QStringLiteral("SpinBox"),
        QStringLiteral("TabBar"),      QStringLiteral("TabButton"), QStringLiteral("Label")};
    return types;
}

QString className(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// Objects that are not items pass; an item must belong to the window.
bool belongsTo(const QObject* object, const QQuickWindow* window)
{
    // An item that is in no window yet has a null window() and fails the test.
    const auto* item = qobject_cast<const QQuickItem*>(object);
    return !item || item->window() == window;
}

bool isVisibleItemOf(const QObject* object, const QQuickWindow* window)
{
    const auto* item = qobject_cast<const QQuickItem*>(object);
    return item && item->isVisible() && item->window() == window;
}

// The candidates of the text passes: interactive, and a visible item of
// the window unless not an item at all.
bool isTextCandidate(const QObject* object, const QQuickWindow* window)
{
    if (!TarnQtGuiService::isInteractiveQuickItem(object))
        return false;
    return !qobject_cast<const QQuickItem*>(object) || isVisibleItemOf(object, window);
}

// A child window (a Window declared inside another) is skipped with its
// subtree: its objects are that window's candidates.
void appendDescendants(QObject* parent, QList<QObject*>& out, QSet<QObject*>& seen)
{
    for (QObject* child : parent->children()) {
        // Tested before anything is recorded, so neither the child window nor its objects enter
        // the set and they stay available to a walk of their own window.
        if (child->isWindowType())
            continue;
        if (seen.contains(child))
            continue; // listed with its whole subtree already
        // Recorded before the descent. The early exit above relies on this: whatever is in the set
        // has had its children walked, or is being walked now.
        seen.insert(child);
        out.append(child);
        appendDescendants(child, out, seen);
    }
}

void appendVisualTree(QQuickItem* parent, QList<QObject*>& out, QSet<QObject*>& seen)
{
    // Object parent and visual parent can differ: a delegate may be owned by one object and shown
    // inside another. So this walk descends even into items that are already listed, because their
    // visual children may still be missing; only the append is skipped.
    for (QQuickItem* child : parent->childItems()) {
        if (!seen.contains(child)) {
            seen.insert(child);
            out.append(child);
        }
        appendVisualTree(child, out, seen);
    }
}

QJsonObject itemGeometry(const QQuickItem* item)
{
    // Scene coordinates are relative to the window, the same system quickClickAt() takes, so a
    // harness can derive a click point from a listed geometry. Width and height are the item's
    // own, without any scaling applied by its parents.
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return pointSizeJson(topLeft.x(), topLeft.y(), item->width(), item->height());
}

bool enabledOf(const QObject* object)
{
    // An object without the property gives an invalid variant and is reported as disabled.
    const QVariant enabled = object->property("enabled");
    return enabled.isValid() && enabled.toBool();
}

QString widgetName(const QObject* object)
{
    return object->objectName().isEmpty() ? className(object) : object->objectName();
}

// Through the meta-property only: a missing property is refused rather than
// created as a dynamic one, and a read-only or incompatible one reports the
// refusal instead of success.
bool writeProperty(QObject* object, const char* name, const QVariant& value)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    // write() converts the variant to the property's type where Qt can, which is how the double
    // prepared for a SpinBox reaches its integer value. It returns false when no conversion
    // exists.
    return property.isWritable() && property.write(object, value);
}

bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// The point is in window coordinates and is captured by value when the click is queued. If the
// layout changes before the event loop gets to the timer, the click still goes to the old place.
void queueClick(QWindow* window, const QPoint& point)
{
    // The window is the timer's context: once it is gone the click is dropped.
    QTimer::singleShot(
        0, window, [window, point]() { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point); });
}

} // namespace

// Decided by the class name alone, case-sensitively. Visibility and window membership are left to
// the callers, which need different rules for them.
bool TarnQtGuiService::isInteractiveQuickItem(const QObject* object)
{
    const QString name = className(object);
    for (const QString& type : interactiveTypes()) {
        if (name.contains(type))
            return true;
    }
    return false;
}

QString TarnQtGuiService::quickItemText(const QObject* object)
{
    // The first key with a non-empty string wins, so an empty text does not hide a title. A
    // ComboBox, for instance, has none of the first three properties and is described by its
    // current entry.
    for (const char* key : {"text", "title", "label", "currentText"}) {
        const QVariant value = object->property(key);
        if (value.isValid() && !value.toString().isEmpty())
            return value.toString();
    }
    const QVariant toolTip = object->property("ToolTip");
    // Followed only when the property holds an object; a null object or an empty text ends in the
    // empty string.
    if (toolTip.canConvert<QObject*>()) {
        if (const QObject* tip = toolTip.value<QObject*>()) {
            const QVariant text = tip->property("text");
            if (text.isValid() && !text.toString().isEmpty())
                return text.toString();
        }
    }
    return QString();
}

// The order of the result matters, since resolveQuickItem() returns the first hit of a pass. All
// three walks share one set, so an object reachable in several ways is listed once, at its
// earliest position.
QList<QObject*> TarnQtGuiService::windowCandidates(QQuickWindow* window)
{
    QList<QObject*> out;
    QSet<QObject*> seen;
    QQuickItem* root = window->contentItem();
    // Seeding the set with the content item keeps it out of the list and stops the second walk
    // from descending again into a subtree the first one has covered.
    seen.insert(root);
    appendDescendants(root, out, seen);
    seen.insert(window);
    appendDescendants(window, out, seen);
    // Runs last, so items found only through the visual tree come after the declared ones.
    appendVisualTree(root, out, seen);
    return out;
}

QList<QQuickWindow*> TarnQtGuiService::searchWindows(const QString& windowTitle) const
{
    QList<QQuickWindow*> windows;
    const QList<QQuickWindow*> all = allQuickWindows();
    for (QQuickWindow* window : all) {
        if (!window->isVisible())
            continue;
        // compare() returns non-zero for different strings, so this skips the windows whose name
        // differs. An empty title lets every visible window through.
        if (!windowTitle.isEmpty() &&
            TarnQtGuiService::windowTitle(window).compare(windowTitle, Qt::CaseInsensitive))
            continue;
        windows.append(window);
    }
    // The focused window goes to the front so that its controls win when two windows show the same
    // text. The index is -1 when the focus is elsewhere or the focused window was filtered out,
    // and 0 when it already leads; both need no move. The other windows keep their order.
    const int focus = windows.indexOf(qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()));
    if (focus > 0)
        windows.move(focus, 0);
    return windows;
}

// Six passes run from strict to loose, and each one covers all windows before the next begins. An
// exact text in a background window therefore beats a partial text in the focused one. The result
// is null when nothing fits, and the object stays owned by the scene.
QObject* TarnQtGuiService::resolveQuickItem(const QString& identifier, const QString& windowTitle) const
{
    const QList<QQuickWindow*> windows = searchWindows(windowTitle);
    // Collected once for all passes; entry w belongs to windows.at(w), so the two lists must stay
    // parallel.
    QList<QList<QObject*>> candidates;
    for (QQuickWindow* window : windows)
        candidates.append(windowCandidates(window));

    using Test = std::function<bool(const QObject*, const QQuickWindow*)>;
    const auto pass = [&](const Test& hit) -> QObject* {
        for (int w = 0; w < windows.size(); ++w) {
            for (QObject* object : candidates.at(w)) {
                if (hit(object, windows.at(w)))
                    return object;
            }
        }
        return nullptr;
    };

    // A: object name; Qt's own child search first, then the wider walk.
    for (int w = 0; w < windows.size(); ++w) {
        QQuickWindow* window = windows.at(w);
        // findChild() returns a single object and also looks into nested windows, so its hit may
        // belong to another window. In that case the walk below can still find a second object of
        // the same name. Visibility is not tested here: a hidden control can be reached by name.
        QObject* found = window->contentItem()->findChild<QObject*>(identifier);
        if (found && belongsTo(found, window))
            return found;
        for (QObject* object : candidates.at(w)) {
            if (object->objectName() == identifier && belongsTo(object, window))
                return object;
        }
    }

    // B: "Class::text", the class part contained in the class name.
    const int separator = identifier.indexOf(QLatin1String("::"));
    // Greater than zero, not merely found: an identifier that starts with "::" has no class part
    // and is left to the text passes.
    if (separator > 0) {
        // Split at the first separator: "Button::Save::As" gives the class part "Button" and the
        // text "Save::As".
        const QString classPart = identifier.left(separator);
        const QString textPart = identifier.mid(separator + 2);
        // The class part is case-sensitive, the text is not. Neither visibility nor an interactive
        // type is required, and "Button::" with nothing after it matches a button without text.
        if (QObject* found = pass([&](const QObject* o, const QQuickWindow* window) {
                return belongsTo(o, window) && className(o).contains(classPart) &&
                       quickItemText(o).compare(textPart, Qt::CaseInsensitive) == 0;
            }))
            return found;
    }

    // C: exact text.
    if (QObject* found = pass([&](const QObject* o, const QQuickWindow* window) {
            // Unlike the two passes above, this one skips hidden items, so a control on a page
            // that is not shown does not shadow the visible one.
            return isTextCandidate(o, window) &&
                   quickItemText(o).compare(identifier, Qt::CaseInsensitive) == 0;
        }))
        return found;

    // D: text contains.
    if (QObject* found = pass([&](const QObject* o, const QQuickWindow* window) {
            if (!isTextCandidate(o, window))
                return false;
            const QString text = quickItemText(o);
            // The first candidate wins, not the closest: "save" takes "Save all" if that precedes
            // "Save as".
            return !text.isEmpty() && text.contains(identifier, Qt::CaseInsensitive);
        }))
        return found;

    // E: class name contains.
    if (QObject* found = pass([&](const QObject* o, const QQuickWindow* window) {
            // Lets "slider" find the first visible slider whatever its text. Case is ignored here,
            // while the class part of pass B respects it.
            return isTextCandidate(o, window) && className(o).contains(identifier, Qt::CaseInsensitive);
        }))
        return found;

    // F: any visible item showing that text, interactive or not.
    return pass([&](const QObject* o, const QQuickWindow* window) {
        // This also drops objects that are not items, which the text passes accept. What it adds
        // is plain display elements such as QQuickText, whose class name holds none of the
        // interactive fragments.
        if (!isVisibleItemOf(o, window))
            return false;
        const QString text = quickItemText(o);
        return !text.isEmpty() && text.compare(identifier, Qt::CaseInsensitive) == 0;
    });
}

QString TarnQtGuiService::quickListPopupWindows() const
{
    QJsonArray windows;
    const QWindow* focus = QGuiApplication::focusWindow();
    const QList<QQuickWindow*> all = allQuickWindows();
    // Hidden windows are listed as well, with "visible" telling them apart; the control listing
    // and the lookup skip them.
    for (QQuickWindow* window : all) {
        const QRect geometry = window->geometry();
        windows.append(
            QJsonObject{{QStringLiteral("title"), windowTitle(window)},
                        {QStringLiteral("objectName"), window->objectName()},
                        {QStringLiteral("visible"), window->isVisible()},
                        {QStringLiteral("active"), window == focus},
                        {QStringLiteral("isMain"), window == m_window},
                        {QStringLiteral("geometry"),
                         pointSizeJson(geometry.x(), geometry.y(), geometry.width(), geometry.height())}});
    }
    return jsonReply(windows);
}

QString TarnQtGuiService::quickListWidgets(const QString& filter) const
{
    // The limit counts entries over all windows together. When it is reached the reply ends there,
    // so later windows may be absent from it.
    constexpr int maxEntries = 500;
    QJsonArray entries;
    const QList<QQuickWindow*> all = allQuickWindows();
    for (QQuickWindow* window : all) {
        if (!window->isVisible())
            continue;
        const QString title = windowTitle(window);
        const QList<QObject*> candidates = windowCandidates(window);
        for (QObject* object : candidates) {
            if (!isInteractiveQuickItem(object))
                continue;
            const auto* item = qobject_cast<const QQuickItem*>(object);
            // The same rule as in isTextCandidate(). The cast result is kept because an object
            // that is not an item passes too, but has no geometry to report.
            if (item && (!item->isVisible() || item->window() != window))
                continue;
            // The filter looks at the class name, not at the text or the object name.
            if (!filter.isEmpty() && !className(object).contains(filter, Qt::CaseInsensitive))
                continue;
            QJsonObject entry{{QStringLiteral("objectName"), object->objectName()},
                              {QStringLiteral("className"), className(object)},
                              {QStringLiteral("text"), quickItemText(object)},
                              {QStringLiteral("enabled"), enabledOf(object)},
                              {QStringLiteral("window"), title}};
            if (item)
                entry.insert(QStringLiteral("geometry"), itemGeometry(item));
            entries.append(entry);
            if (entries.size() >= maxEntries)
                return jsonReply(entries);
        }
    }
    return jsonReply(entries);
}

QString TarnQtGuiService::quickGetWidgetInfo(const QString& identifier) const
{
    // The empty title means all visible windows, the focused one first.
    const QObject* object = resolveQuickItem(identifier, QString());
    if (!object)
        return jsonReply(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("QML item not found: ") + identifier}});

    QJsonObject info{{QStringLiteral("objectName"), object->objectName()},
                     {QStringLiteral("className"), className(object)},
                     {QStringLiteral("text"), quickItemText(object)},
                     {QStringLiteral("enabled"), enabledOf(object)}};
    if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
        info.insert(QStringLiteral("visible"), item->isVisible());
        info.insert(QStringLiteral("geometry"), itemGeometry(item));
        if (item->window())
            info.insert(QStringLiteral("window"), windowTitle(item->window()));
    }
    // From here on properties are probed by name, and a key appears in the reply only if the
    // object has the property. Its absence tells a harness that the control has no such state.
    const QVariant checked = object->property("checked");
    if (checked.isValid()) {
        info.insert(QStringLiteral("checked"), checked.toBool());
        const QVariant checkable = object->property("checkable");
        info.insert(QStringLiteral("checkable"), checkable.isValid() && checkable.toBool());
    }
    const QVariant currentIndex = object->property("currentIndex");
    if (currentIndex.isValid())
        info.insert(QStringLiteral("currentIndex"), currentIndex.toInt());
    const QVariant value = object->property("value");
    if (value.isValid()) {
        // Integer and floating-point controls both report a double here. The range uses the keys
        // "minimum" and "maximum", which the widget path uses as well.
        info.insert(QStringLiteral("value"), value.toDouble());
        const QVariant from = object->property("from");
        if (from.isValid())
            info.insert(QStringLiteral("minimum"), from.toDouble());
        const QVariant to = object->property("to");
        if (to.isValid())
            info.insert(QStringLiteral("maximum"), to.toDouble());
    }
    return jsonReply(info);
}

QString TarnQtGuiService::quickClickWidget(const QString& identifier) const
{
    QObject* object = resolveQuickItem(identifier, QString());
    if (!object)
        return jsonReply(failureJson(QStringLiteral("QML item not found: ") + identifier));
    auto* item = qobject_cast<QQuickItem*>(object);
    // Reached when the name pass returned a plain object, which has no place on the screen to
    // click.
    if (!item || !item->window())
        return jsonReply(failureJson(QStringLiteral("Cannot click non-visual item")));

    // The centre itself is mapped instead of adding half the size to the mapped corner, so that it
    // stays the centre for a scaled or rotated item. An item at (10, 20) of 100 by 30 without
    // transformation gives (60, 35).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    queueClick(item->window(), QPoint(roundHalfUp(centre.x()), roundHalfUp(centre.y())));
    return jsonReply(QJsonObject{{QStringLiteral("action"), QStringLiteral("mouseClick")},
                                 {QStringLiteral("success"), true},
                                 {QStringLiteral("widget"), widgetName(object)},
                                 {QStringLiteral("window"), windowTitle(item->window())}});
}

QString TarnQtGuiService::quickClickAt(int x, int y, const QString& windowTitle) const
{
    QQuickWindow* target = nullptr;
    if (!windowTitle.isEmpty()) {
        const QList<QQuickWindow*> all = allQuickWindows();
        for (QQuickWindow* window : all) {
            if (window->isVisible() &&
                TarnQtGuiService::windowTitle(window).compare(windowTitle, Qt::CaseInsensitive) == 0) {
                target = window;
                break;
            }
        }
    }
    // A title that matches no visible window is not an error: the registered window is clicked
    // instead, and "window" in the reply names the one chosen. The cast yields null for a
    // registered window that is not a Quick window, which ends in the failure below.
    if (!target)
        target = qobject_cast<QQuickWindow*>(m_window.data());
    if (!target)
        return jsonReply(failureJson(QStringLiteral("No window available")));

    queueClick(target, QPoint(x, y));
    return jsonReply(QJsonObject{{QStringLiteral("action"), QStringLiteral("clickAt")},
                                 {QStringLiteral("success"), true},
                                 {QStringLiteral("window"), TarnQtGuiService::windowTitle(target)},
                                 {QStringLiteral("x"), x},
                                 {QStringLiteral("y"), y}});
}

// The class name picks the property and the parser for the text. The branches only prepare the
// write or an error; the single write and the reply follow after them.
QString TarnQtGuiService::quickSetWidgetValue(const QString& identifier, const QString& value) const
{
    QObject* object = resolveQuickItem(identifier, QString());
    if (!object)
        return jsonReply(failureJson(QStringLiteral("QML item not found: ") + identifier));

    QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("widget"), widgetName(object)}};
    const QString kind = className(object);
    const char* property = nullptr;
    QVariant written;
    QString action;
    QString error;
    // The class tests must precede the text fallback: a CheckBox also has a text property, and "1"
    // would otherwise become its caption.
    if (containsAny(kind, {"CheckBox", "Switch", "RadioButton"})) {
        // "1" and "true" must match exactly, "on" in any case; every other value means off and is
        // not an error.
        const bool on = value == QLatin1String("1") || value == QLatin1String("true") ||
                        value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
        property = "checked";
        written = on;
        action = QStringLiteral("setChecked");
    } else if (containsAny(kind, {"ComboBox", "TabBar", "SwipeView"})) {
        // Entries are chosen by number only: "2" is accepted, while an entry's text or "0x2" is
        // refused as an invalid index.
        bool ok = false;
        const int index = value.toInt(&ok, 10);
        if (ok) {
            property = "currentIndex";
            written = index;
            action = QStringLiteral("setCurrentIndex");
        } else {
            error = QStringLiteral("Invalid index: ") + value;
        }
    } else if (containsAny(kind, {"Slider", "SpinBox"})) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) {
            property = "value";
            written = number;
            action = QStringLiteral("setValue");
        } else {
            error = QStringLiteral("Invalid number: ") + value;
        }
    } else if (object->property("text").isValid()) {
        // The fallback goes by the property, not by the type, so it also covers controls outside
        // the interactive list.
        property = "text";
        written = value;
        action = QStringLiteral("setText");
    } else {
        error = QStringLiteral("Unsupported QML type: ") + kind;
    }

    // The property pointer is still null after a parse error, which keeps that error from being
    // replaced by this one.
    if (property && !writeProperty(object, property, written))
        error = QStringLiteral("Cannot set property: ") + QLatin1String(property);
    if (!error.isEmpty()) {
        // insert() replaces the value the reply started with, so the key occurs once.
        reply.insert(QStringLiteral("success"), false);
        reply.insert(QStringLiteral("error"), error);
    } else {
        reply.insert(QStringLiteral("action"), action);
    }
    return jsonReply(reply);
}

} // namespace bellis
} // namespace qtlib
