// Widget paths, taken when a widget host has set its main widget.
#include "TarnQtGuiService.h"

#include "GuiServiceReply.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace qtlib {
namespace bellis {

namespace {

QString className(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

QString widgetName(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? className(widget) : widget->objectName();
}

// Window title, else object name (the listing methods' name of a window).
QString listedTitle(const QWidget* window)
{
    return window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
}

// The window must be the widget itself or one of its ancestors, as mapTo() demands. Callers pass
// widget->window() or the window the widget was listed under. A top-level widget measured against
// itself gives (0, 0).
QJsonObject geometryIn(const QWidget* widget, const QWidget* window)
{
    const QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
    return pointSizeJson(topLeft.x(), topLeft.y(), widget->width(), widget->height());
}

// Anything that is not one of these three words counts as false, so a misspelt value unchecks a
// box instead of being refused.
bool isTruthWord(const QString& value)
{
    return value == QLatin1String("1") || value == QLatin1String("true") ||
           value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

// Returns the first matching label, or -1 when there is none; callers use the negative value to
// tell a label from an object name.
int tabIndexByText(const QTabWidget* tabs, const QString& text)
{
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The child widgets of a top-level widget in pre-order, without those of a
// child window (a dialog parented to it): they are listed under their own
// window, once.
QList<QWidget*> windowDescendants(const QWidget* window)
{
    // findChildren() follows object ownership and so also enters dialogs parented to this window;
    // window() tells them apart. remove_if keeps the order of what remains, on which the first-hit
    // rule of the lookup depends.
    QList<QWidget*> descendants = window->findChildren<QWidget*>();
    descendants.erase(std::remove_if(descendants.begin(), descendants.end(),
                                     [window](const QWidget* w) { return w->window() != window; }),
                      descendants.end());
    return descendants;
}

} // namespace

// The active window comes first because the lookup takes the first hit, so a control in an open
// dialog wins over one with the same text behind it. Hidden windows are left out, which also hides
// them from the title searches.
QList<QWidget*> TarnQtGuiService::allTopLevelWidgets()
{
    QList<QWidget*> list;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        list.append(active);
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* widget : all) {
        // The active window was added above and must not be listed twice.
        if (widget != active && widget->isVisible())
            list.append(widget);
    }
    return list;
}

// Decided by casts, so subclasses of these widgets count whatever their name, unlike the name test
// for Quick items. Labels and group boxes belong here because they carry text a harness looks for.
bool TarnQtGuiService::isInteractiveType(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTabWidget*>(widget) || qobject_cast<const QTabBar*>(widget) ||
           qobject_cast<const QLabel*>(widget) || qobject_cast<const QGroupBox*>(widget);
}

QString TarnQtGuiService::widgetText(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    // Documents are cut to 200 characters to keep replies small. The lookup compares with the
    // shortened text, so a phrase further down in an editor does not find it.
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->toPlainText().left(200);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->document()->toPlainText().left(200);
    // The displayed text, with prefix and suffix: a value of 5 with the suffix " mm" reads "5 mm".
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    // Tab widgets and tab bars end here because they have no single text; the last pass of
    // resolveWidget() looks at the labels of tab widgets instead.
    return QString();
}

// Passes run from object name to class and text, exact text, partial text and finally tab label.
// Each goes through all visible windows before the next starts, so a stricter match in a
// background window beats a looser one in the active window. Null means no match.
QWidget* TarnQtGuiService::resolveWidget(const QString& identifier) const
{
    const QList<QWidget*> windows = allTopLevelWidgets();
    for (QWidget* window : windows) {
        // The object name is the only way to reach a top-level widget itself, since the later
        // passes look at descendants.
        if (window->objectName() == identifier)
            return window;
        // Not limited to visible widgets. The search also enters child dialogs, so a control in a
        // closed dialog can be found by name through the dialog's parent.
        if (QWidget* found = window->findChild<QWidget*>(identifier))
            return found;
    }

    const auto pass = [&windows](const std::function<bool(QWidget*)>& hit) -> QWidget* {
        for (QWidget* window : windows) {
            const QList<QWidget*> descendants = windowDescendants(window);
            for (QWidget* widget : descendants) {
                if (hit(widget))
                    return widget;
            }
        }
        return nullptr;
    };

    const int separator = identifier.indexOf(QLatin1String("::"));
    // An identifier that begins with "::" names no class and goes on to the plain text passes.
    if (separator > 0) {
        const QString classPart = identifier.left(separator);
        const QString textPart = identifier.mid(separator + 2);
        if (QWidget* found = pass([&](QWidget* w) {
                // The class must match in full here: "QPushButton::OK" does not find a subclass
                // with its own class name, while the Quick lookup accepts a part of the name. The
                // widget need not be of an interactive type.
                return w->isVisible() && className(w) == classPart &&
                       widgetText(w).compare(textPart, Qt::CaseInsensitive) == 0;
            }))
            return found;
    }
    // Texts are compared as set, mnemonic marker included, so "Save" does not equal a button text
    // of "&Save".
    if (QWidget* found = pass([&](QWidget* w) {
            return w->isVisible() && isInteractiveType(w) &&
                   widgetText(w).compare(identifier, Qt::CaseInsensitive) == 0;
        }))
        return found;
    // The partial match catches that case: "&Save" contains "Save". The first widget in order is
    // taken, even if a later one fits more closely.
    if (QWidget* found = pass([&](QWidget* w) {
            return w->isVisible() && isInteractiveType(w) &&
                   widgetText(w).contains(identifier, Qt::CaseInsensitive);
        }))
        return found;
    return pass([&](QWidget* w) {
        // The label stands for its tab widget, which is what is returned. The label's position is
        // lost here, so widgetClickWidget() looks the same identifier up once more to pick the
        // tab. Visibility is not required.
        const auto* tabs = qobject_cast<const QTabWidget*>(w);
        return tabs && tabIndexByText(tabs, identifier) >= 0;
    });
}

QWidget* TarnQtGuiService::mainTopLevel() const
{
    // The main widget may sit inside a larger window, so the window around it is used. Null once
    // the main widget has been destroyed, as the guarded pointer clears itself.
    return m_mainWidget ? m_mainWidget->window() : nullptr;
}

// Coordinates are relative to the window, matching the geometry of the listing.
QWidget* TarnQtGuiService::resolveWidgetAt(int x, int y, const QString& windowTitle) const
{
    if (!windowTitle.isEmpty()) {
        const QList<QWidget*> windows = allTopLevelWidgets();
        for (QWidget* window : windows) {
            // A matching title settles the window: if no child lies under the point the result is
            // null, without a second try in the main window. Only an unmatched title falls through
            // to it.
            if (window->windowTitle().compare(windowTitle, Qt::CaseInsensitive) == 0)
                return window->childAt(x, y);
        }
    }
    QWidget* main = mainTopLevel();
    // childAt() gives the innermost visible child, which for a compound control can be an inner
    // part. It never gives the window itself, so a point on bare background yields null.
    return main ? main->childAt(x, y) : nullptr;
}

// Shared by the lookup by identifier and the lookup by position; the widget must not be null. The
// type decides how the text is read. The reply starts as a success and is turned round at the end
// if a branch has set an error.
QJsonObject TarnQtGuiService::applyValueToWidget(QWidget* widget, const QString& value)
{
    QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("widget"), widgetName(widget)}};
    QString action;
    QString error;
    bool ok = false;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
        // setText() does not send this signal, which normally follows Enter or loss of focus. It
        // is emitted by hand so that code reacting to finished edits takes the value over.
        emit edit->editingFinished();
        action = QStringLiteral("setText");
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A number inside the range is an index, anything else a text. With the entries "10", "20"
        // and "30", the value "1" selects "20" by index; "20" is out of range as an index and
        // selects the same entry by its text.
        const int index = value.toInt(&ok, 10);
        if (ok && index >= 0 && index < combo->count()) {
            combo->setCurrentIndex(index);
            action = QStringLiteral("setCurrentIndex");
        } else {
            // MatchFixedString compares the whole text and ignores case. If no entry matches, the
            // text is handed to setCurrentText(), which puts it into the edit field of an editable
            // combo box.
            const int found = combo->findText(value, Qt::MatchFixedString);
            if (found >= 0)
                combo->setCurrentIndex(found);
            else
                combo->setCurrentText(value);
            action = QStringLiteral("setCurrentText");
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        const int number = value.toInt(&ok, 10);
        if (ok) {
            // setValue() clamps to the range of the spin box: with 0 to 100, the value "150" is
            // stored as 100. "minimum" and "maximum" in the info reply tell a harness the limits
            // beforehand.
            spin->setValue(number);
            action = QStringLiteral("setValue");
        } else {
            error = QStringLiteral("Invalid integer value");
        }
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget)) {
        const double number = value.toDouble(&ok);
        if (ok) {
            doubleSpin->setValue(number);
            action = QStringLiteral("setValue");
        } else {
            error = QStringLiteral("Invalid double value");
        }
    } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        // The cast needs no check because both classes derive from QAbstractButton. The condition
        // names the two classes, so a checkable push button is not set here and ends as
        // unsupported.
        static_cast<QAbstractButton*>(widget)->setChecked(isTruthWord(value));
        action = QStringLiteral("setChecked");
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        int index = value.toInt(&ok, 10);
        // An index is tried first, then a label. With the tabs "General" and "Paths", "1" and
        // "paths" both select the second one; "7" is out of range, matches no label and is
        // reported as not found.
        if (!ok || index < 0 || index >= tabs->count())
            index = tabIndexByText(tabs, value);
        if (index >= 0) {
            tabs->setCurrentIndex(index);
            action = QStringLiteral("setTab");
        } else {
            error = QStringLiteral("Tab not found: ") + value;
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        // Replaces the whole document, and with it the undo history.
        text->setPlainText(value);
        action = QStringLiteral("setPlainText");
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(value);
        action = QStringLiteral("setPlainText");
    } else {
        error = QStringLiteral("Unsupported widget: ") + className(widget);
    }

    if (error.isEmpty()) {
        reply.insert(QStringLiteral("action"), action);
    } else {
        reply.insert(QStringLiteral("success"), false);
        reply.insert(QStringLiteral("error"), error);
    }
    return reply;
}

QString TarnQtGuiService::grabWidget(QWidget* widget)
{
    // grab() has the widget paint itself and its children into a pixmap, so windows lying over it
    // do not appear in the picture.
    return encodeImage(widget->grab().toImage());
}

QString TarnQtGuiService::widgetListPopupWindows() const
{
    QJsonArray windows;
    const QWidget* active = QApplication::activeWindow();
    const QWidget* main = mainTopLevel();
    const QList<QWidget*> all = allTopLevelWidgets();
    // The list holds visible windows only, so "visible" is true in each entry here, whereas the
    // Quick listing reports hidden windows too.
    for (QWidget* window : all) {
        // For a top-level widget x() and y() give the corner of the window frame, while width()
        // and height() measure the area inside it.
        windows.append(
            QJsonObject{{QStringLiteral("title"), listedTitle(window)},
                        {QStringLiteral("objectName"), window->objectName()},
                        {QStringLiteral("visible"), window->isVisible()},
                        {QStringLiteral("active"), window == active},
                        {QStringLiteral("isMain"), window == main},
                        {QStringLiteral("geometry"),
                         pointSizeJson(window->x(), window->y(), window->width(), window->height())}});
    }
    return jsonReply(windows);
}

QString TarnQtGuiService::widgetListWidgets(const QString& filter) const
{
    constexpr int maxEntries = 500;
    QJsonArray entries;
    const QList<QWidget*> all = allTopLevelWidgets();
    for (QWidget* window : all) {
        const QString title = listedTitle(window);
        const QList<QWidget*> descendants = windowDescendants(window);
        for (QWidget* widget : descendants) {
            // Tested for each widget, as a visible window still holds hidden ones, such as the
            // pages of unselected tabs.
            if (!widget->isVisible() || !isInteractiveType(widget))
                continue;
            if (!filter.isEmpty() && !className(widget).contains(filter, Qt::CaseInsensitive))
                continue;
            entries.append(QJsonObject{{QStringLiteral("objectName"), widget->objectName()},
                                       {QStringLiteral("className"), className(widget)},
                                       {QStringLiteral("text"), widgetText(widget)},
                                       {QStringLiteral("enabled"), widget->isEnabled()},
                                       {QStringLiteral("window"), title},
                                       {QStringLiteral("geometry"), geometryIn(widget, window)}});
            // Checked after each append and counted over all windows, so the reply never holds
            // more than the limit.
            if (entries.size() >= maxEntries)
                return jsonReply(entries);
        }
    }
    return jsonReply(entries);
}

QString TarnQtGuiService::widgetGetWidgetInfo(const QString& identifier) const
{
    QWidget* widget = resolveWidget(identifier);
    if (!widget)
        return jsonReply(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("Widget not found: ") + identifier}});

    // For a widget in a dialog this is the dialog and not the main window, so the geometry below
    // is relative to the dialog.
    QWidget* window = widget->window();
    QJsonObject info{{QStringLiteral("objectName"), widget->objectName()},
                     {QStringLiteral("className"), className(widget)},
                     {QStringLiteral("text"), widgetText(widget)},
                     {QStringLiteral("enabled"), widget->isEnabled()},
                     {QStringLiteral("visible"), widget->isVisible()},
                     {QStringLiteral("window"), window->windowTitle()},
                     {QStringLiteral("geometry"), geometryIn(widget, window)}};
    // Extra keys depend on the type, and at most one branch applies. A type without a branch, such
    // as a label, gets the common keys only.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QJsonArray items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        info.insert(QStringLiteral("currentIndex"), combo->currentIndex());
        // The position in this array is the index applyValueToWidget() accepts for the same combo
        // box.
        info.insert(QStringLiteral("items"), items);
    } else if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
        QJsonArray texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts.append(tabs->tabText(i));
        info.insert(QStringLiteral("currentIndex"), tabs->currentIndex());
        // Labels in tab order; either the label or its position can be passed on to select the
        // tab.
        info.insert(QStringLiteral("tabs"), texts);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        // Reported for plain push buttons too; "checkable" tells whether the state has a meaning.
        info.insert(QStringLiteral("checked"), button->isChecked());
        info.insert(QStringLiteral("checkable"), button->isCheckable());
    } else if (const auto* spin = qobject_cast<const QSpinBox*>(widget)) {
        info.insert(QStringLiteral("value"), spin->value());
        info.insert(QStringLiteral("minimum"), spin->minimum());
        info.insert(QStringLiteral("maximum"), spin->maximum());
    } else if (const auto* doubleSpin = qobject_cast<const QDoubleSpinBox*>(widget)) {
        info.insert(QStringLiteral("value"), doubleSpin->value());
        info.insert(QStringLiteral("minimum"), doubleSpin->minimum());
        info.insert(QStringLiteral("maximum"), doubleSpin->maximum());
    }
    return jsonReply(info);
}

QString TarnQtGuiService::widgetClickWidget(const QString& identifier) const
{
    QWidget* widget = resolveWidget(identifier);
    if (!widget)
        return jsonReply(failureJson(QStringLiteral("Widget not found: ") + identifier));

    QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("widget"), widgetName(widget)}};
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The button is shown pressed at once and released by a timer 100 ms later. Its clicked
        // signal comes with the release, so a slot that opens a modal dialog does not hold up this
        // reply.
        button->animateClick(100);
        reply.insert(QStringLiteral("action"), QStringLiteral("animateClick"));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // The identifier may be a tab label or the object name of the tab widget. A name matches
        // no label, gives -1 and is raised to 0, so the first tab is selected; "tabIndex" in the
        // reply shows which one it was.
        const int index = qMax(0, tabIndexByText(tabs, identifier));
        tabs->setCurrentIndex(index);
        reply.insert(QStringLiteral("action"), QStringLiteral("setTab"));
        reply.insert(QStringLiteral("tabIndex"), index);
    } else {
        // Subtracting one keeps the point on a pixel of the widget: a width of 100 gives 49, and a
        // width of 1 gives 0.
        const QPoint centre((widget->width() - 1) / 2, (widget->height() - 1) / 2);
        const QPoint global = widget->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The event goes straight to the widget found, not to whatever lies on top of it.
        // sendEvent() is synchronous and does not take ownership, so the event can live on the
        // stack, and the press has been handled before the release is built.
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
        reply.insert(QStringLiteral("action"), QStringLiteral("mouseClick"));
    }
    return jsonReply(reply);
}

QString TarnQtGuiService::widgetClickAt(int x, int y, const QString& windowTitle) const
{
    QWidget* target = nullptr;
    if (!windowTitle.isEmpty()) {
        const QList<QWidget*> windows = allTopLevelWidgets();
        for (QWidget* window : windows) {
            if (window->windowTitle().compare(windowTitle, Qt::CaseInsensitive) == 0) {
                target = window;
                break;
            }
        }
    }
    // A title that matches no visible window leads to the main window; the title in the reply
    // shows which window was taken.
    if (!target)
        target = mainTopLevel();
    // Through the window-system path of the target's native window, so the
    // click reaches the child widget under the point; Qt Test's widget
    // overload would hand the event to the top-level widget itself.
    const QPoint point(x, y);
    // The target is also the timer's context object, so the click is dropped if the window is
    // destroyed before the event loop runs it.
    QTimer::singleShot(0, target, [target, point]() {
        if (QWindow* window = target->windowHandle())
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
        else
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
    });
    return jsonReply(QJsonObject{{QStringLiteral("action"), QStringLiteral("clickAt")},
                                 {QStringLiteral("success"), true},
                                 {QStringLiteral("window"), target->windowTitle()},
                                 {QStringLiteral("x"), x},
                                 {QStringLiteral("y"), y}});
}

QString TarnQtGuiService::widgetSetWidgetValue(const QString& identifier, const QString& value) const
{
    QWidget* widget = resolveWidget(identifier);
    if (!widget)
        return jsonReply(failureJson(QStringLiteral("Widget not found: ") + identifier));
    // Applied at once, not queued like a click at a point: slots connected to the widget have run
    // by the time the reply is built, except those with queued connections.
    return jsonReply(applyValueToWidget(widget, value));
}

QString TarnQtGuiService::widgetSetWidgetValueAt(int x, int y, const QString& value,
                                                 const QString& windowTitle) const
{
    QWidget* widget = resolveWidgetAt(x, y, windowTitle);
    // Despite its wording the message means that no child lies at the point at all. A child of a
    // type that cannot be set is reported by applyValueToWidget() as unsupported.
    if (!widget)
        return jsonReply(failureJson(QStringLiteral("No interactive widget at (%1, %2)").arg(x).arg(y)));
    return jsonReply(applyValueToWidget(widget, value));
}

QString TarnQtGuiService::widgetCapture() const
{
    QWidget* active = QApplication::activeWindow();
    QWidget* main = mainTopLevel();
    // An active dialog is taken before the main window, so a capture shows what the user would be
    // working in.
    if (active && active->isVisible() && active != main)
        return grabWidget(active);
    return grabWidget(main);
}

QString TarnQtGuiService::widgetCaptureNamed(const QString& objectName) const
{
    const QList<QWidget*> windows = allTopLevelWidgets();
    for (QWidget* window : windows) {
        // Only the window title is compared, not the object name, and only visible windows are
        // searched. Without a match the main window is captured, so a picture in the reply does
        // not prove that the name was found.
        if (window->windowTitle().compare(objectName, Qt::CaseInsensitive) == 0)
            return grabWidget(window);
    }
    return grabWidget(mainTopLevel());
}

} // namespace bellis
} // namespace qtlib
