// Widget host mode: with a main widget set, every method works on the
// application's top-level widgets and their child widgets.
#include "GuiServiceClient.h"
#include "TarnQtGuiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using qtlib::bellis::TarnQtGuiService;
using zeftest::GuiServiceClient;

// These tests call the service object directly in their own process, and the client class only
// helps to decode captures. The widgets are built once and keep their values from test to test, so
// a changed value or a new order of slots can alter what later tests find. Only the dialog's
// visibility and the active window are reset by init().
class tst_GuiServiceWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and, for data-driven tests, before each row.
    void init();

    void resolution_data();
    void resolution();
    void applyValue_data();
    void applyValue();
    void lineEditFinishesEditing();
    void getWidgetInfoForms_data();
    void getWidgetInfoForms();
    void clickWidgetForms();
    void clickAtIsDeferred();
    void setWidgetValueAtOverDialogLabel();
    void listings();
    void captures();

private:
    // The search covers all descendants, including those of the dialog, which is a child of
    // m_main. It returns null if the name is unknown or the widget is not a T, and callers use the
    // result without checking.
    template <typename T> T* child(const char* name) const
    {
        return m_main->findChild<T*>(QString::fromLatin1(name));
    }

    // Owns the layout's widgets, the dialog and the service through Qt parenting, so the other two
    // pointers are dangling once it is deleted.
    QWidget* m_main = nullptr;
    QDialog* m_dialog = nullptr;
    TarnQtGuiService* m_service = nullptr;
};

void tst_GuiServiceWidgets::initTestCase()
{
    m_main = new QWidget;
    m_main->setObjectName(QStringLiteral("hostWindow"));
    m_main->setWindowTitle(QStringLiteral("Widget Host"));
    auto* layout = new QVBoxLayout(m_main);
    layout->setContentsMargins(12, 12, 12, 12);
    // The object name is the identifier the tests pass to the service. Adding the widget to the
    // layout makes it a child of m_main, which then owns it, and the order of these calls is the
    // order listings() expects.
    auto add = [&](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        layout->addWidget(widget);
    };
    add(new QLineEdit, "nameEdit");
    auto* combo = new QComboBox;
    combo->addItems({"Alpha", "Beta", "Gamma"});
    // Being editable lets the box take a text that is not among its items, which the "Delta" row
    // of applyValue relies on.
    combo->setEditable(true);
    add(combo, "modeBox");
    auto* spin = new QSpinBox;
    // The limits return as "minimum" and "maximum" in the reply that getWidgetInfoForms compares
    // literally, so change both together.
    spin->setRange(0, 50);
    spin->setValue(5);
    add(spin, "countSpin");
    auto* doubleSpin = new QDoubleSpinBox;
    doubleSpin->setRange(0, 10);
    doubleSpin->setValue(1.5);
    add(doubleSpin, "gainSpin");
    add(new QCheckBox(QStringLiteral("Auto")), "autoBox");
    add(new QRadioButton(QStringLiteral("Fast")), "fastRadio");
    // Three tabs give the valid indexes 0 to 2. The applyValue rows use 1, the text of tab 2, and
    // 5 as an index out of range.
    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel(QStringLiteral("first page")), QStringLiteral("One"));
    tabs->addTab(new QLabel(QStringLiteral("second page")), QStringLiteral("Two"));
    tabs->addTab(new QLabel(QStringLiteral("third page")), QStringLiteral("Three"));
    add(tabs, "pages");
    add(new QTextEdit, "notesEdit");
    add(new QPlainTextEdit, "logEdit");
    add(new QPushButton(QStringLiteral("Apply")), "applyButton");
    add(new QLabel(QStringLiteral("Ready")), "statusLabel");
    add(new QGroupBox(QStringLiteral("Options")), "optionsGroup");
    m_main->move(0, 0);
    m_main->show();
    // Later tests compute click points and sizes from the laid-out widgets, so the window must be
    // on screen before they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_main));

    // The dialog is a separate top-level window but still a child of m_main, so it is deleted
    // along with it. It stays hidden until a test shows it.
    m_dialog = new QDialog(m_main);
    m_dialog->setObjectName(QStringLiteral("titledDialog"));
    m_dialog->setWindowTitle(QStringLiteral("Titled Dialog"));
    auto* dialogLayout = new QVBoxLayout(m_dialog);
    // Without margins the label fills the whole dialog, so a point such as (20, 20) lands on the
    // label and not on bare dialog background.
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Dialog text"));
    label->setObjectName(QStringLiteral("dialogLabel"));
    dialogLayout->addWidget(label);
    m_dialog->setGeometry(600, 0, 200, 100);

    m_service = new TarnQtGuiService(QStringLiteral("ZEF_WidgetHost"), m_main);
    // This call puts the service in widget mode, so it has to come before any test uses the
    // service.
    m_service->setMainWidget(m_main);
}

void tst_GuiServiceWidgets::cleanupTestCase()
{
    // Deletes the dialog and the service too, as both have this window as parent.
    delete m_main;
}

void tst_GuiServiceWidgets::init()
{
    m_dialog->hide();
    // Tests such as captures() depend on which window is active. Activation is handled by the
    // window system and takes effect later, hence the wait.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
}

// An empty expected name means that nothing may be found. The rows go from object names through
// class and text to titles and tab texts.
void tst_GuiServiceWidgets::resolution_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");

    QTest::newRow("top-level by object name") << "hostWindow"
                                              << "hostWindow";
    QTest::newRow("child by object name") << "countSpin"
                                          << "countSpin";
    // The part before "::" is compared with the class and the part after it with the text, where
    // case is ignored: "auto" finds the box labelled "Auto".
    QTest::newRow("class and text, exact class") << "QCheckBox::auto"
                                                 << "autoBox";
    // "CheckBox" is contained in "QCheckBox", yet it must not match, even though the text part
    // fits exactly.
    QTest::newRow("class part must be the whole class") << "CheckBox::Auto"
                                                        << "";
    QTest::newRow("exact text") << "apply"
                                << "applyButton";
    // No object name or full text equals "read", so the match comes from the start of "Ready",
    // again ignoring case.
    QTest::newRow("text contains") << "read"
                                   << "statusLabel";
    QTest::newRow("group box title") << "options"
                                     << "optionsGroup";
    // The result is the tab widget that holds the tab, not the page behind it.
    QTest::newRow("tab text") << "three"
                              << "pages";
    QTest::newRow("nothing") << "nothing like it"
                             << "";
}

void tst_GuiServiceWidgets::resolution()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    const QWidget* found = m_service->resolveWidget(identifier);
    // A null result is turned into an empty string, so found and not-found rows share one
    // comparison.
    QCOMPARE(found ? found->objectName() : QString(), expected);
}

// The rows run in order on the same widgets. A row that expects a failure names the value left by
// the row before it, which shows that a rejected value changes nothing, so such rows cannot be
// moved or run alone.
void tst_GuiServiceWidgets::applyValue_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("after");

    // A value that reads as a number is taken as an index: "1" selects the second item, Beta.
    QTest::newRow("combo box index")
        << "modeBox"
        << "1"
        << "{\"action\":\"setCurrentIndex\",\"success\":true,\"widget\":\"modeBox\"}"
        << "currentIndex" << QVariant(1);
    // "gamma" is no number, so it is matched with the item texts regardless of case and selects
    // Gamma at index 2.
    QTest::newRow("combo box text, other case")
        << "modeBox"
        << "gamma"
        << "{\"action\":\"setCurrentText\",\"success\":true,\"widget\":\"modeBox\"}"
        << "currentIndex" << QVariant(2);
    // No item matches, so the text goes into the edit field. The items themselves stay the same
    // three, which getWidgetInfoForms checks later.
    QTest::newRow("combo box new text")
        << "modeBox"
        << "Delta"
        << "{\"action\":\"setCurrentText\",\"success\":true,\"widget\":\"modeBox\"}"
        << "currentText" << QVariant("Delta");
    QTest::newRow("spin box") << "countSpin"
                              << "12"
                              << "{\"action\":\"setValue\",\"success\":true,\"widget\":\"countSpin\"}"
                              << "value" << QVariant(12);
    // The word cannot be converted, so the box keeps the 12 set by the previous row.
    QTest::newRow("spin box word")
        << "countSpin"
        << "many"
        << "{\"error\":\"Invalid integer value\",\"success\":false,\"widget\":\"countSpin\"}"
        << "value" << QVariant(12);
    QTest::newRow("double spin box") << "gainSpin"
                                     << "2.5"
                                     << "{\"action\":\"setValue\",\"success\":true,\"widget\":\"gainSpin\"}"
                                     << "value" << QVariant(2.5);
    QTest::newRow("double spin box word") << "gainSpin"
                                          << "x"
                                          << "{\"error\":\"Invalid double value\",\"success\":false,"
                                             "\"widget\":\"gainSpin\"}"
                                          << "value" << QVariant(2.5);
    // "On" counts as true here and "true" does in the next row, so more than one word switches a
    // button on.
    QTest::newRow("check box") << "autoBox"
                               << "On"
                               << "{\"action\":\"setChecked\",\"success\":true,\"widget\":\"autoBox\"}"
                               << "checked" << QVariant(true);
    QTest::newRow("radio button") << "fastRadio"
                                  << "true"
                                  << "{\"action\":\"setChecked\",\"success\":true,\"widget\":\"fastRadio\"}"
                                  << "checked" << QVariant(true);
    QTest::newRow("tab by index") << "pages"
                                  << "1"
                                  << "{\"action\":\"setTab\",\"success\":true,\"widget\":\"pages\"}"
                                  << "currentIndex" << QVariant(1);
    QTest::newRow("tab by text") << "pages"
                                 << "THREE"
                                 << "{\"action\":\"setTab\",\"success\":true,\"widget\":\"pages\"}"
                                 << "currentIndex" << QVariant(2);
    // Index 5 is beyond the last tab, 2, and no tab is called "5" either, so the tab chosen by
    // "THREE" stays current.
    QTest::newRow("tab index beyond count")
        << "pages"
        << "5"
        << "{\"error\":\"Tab not found: 5\",\"success\":false,\"widget\":\"pages\"}"
        << "currentIndex" << QVariant(2);
    QTest::newRow("text edit") << "notesEdit"
                               << "two words"
                               << "{\"action\":\"setPlainText\",\"success\":true,\"widget\":\"notesEdit\"}"
                               << "plainText" << QVariant("two words");
    QTest::newRow("plain text edit")
        << "logEdit"
        << "line"
        << "{\"action\":\"setPlainText\",\"success\":true,\"widget\":\"logEdit\"}"
        << "plainText" << QVariant("line");
    // A label takes no value. Its text must remain "Ready".
    QTest::newRow("label")
        << "statusLabel"
        << "x"
        << "{\"error\":\"Unsupported widget: QLabel\",\"success\":false,\"widget\":\"statusLabel\"}"
        << "text" << QVariant("Ready");
    // The invalid QVariant marks a row with no widget to inspect afterwards.
    QTest::newRow("not found") << "nowhere"
                               << "1"
                               << "{\"error\":\"Widget not found: nowhere\",\"success\":false}"
                               << "" << QVariant();
}

void tst_GuiServiceWidgets::applyValue()
{
    QFETCH(QString, identifier);
    QFETCH(QString, value);
    QFETCH(QString, reply);
    QFETCH(QString, property);
    QFETCH(QVariant, after);
    QCOMPARE(m_service->setWidgetValue(identifier, value), reply);
    // For the not-found row child() would return null, and reading a property through it would
    // crash, so the lookup is made only when a value is expected.
    if (after.isValid())
        QCOMPARE(child<QWidget>(qPrintable(identifier))->property(qPrintable(property)), after);
}

void tst_GuiServiceWidgets::lineEditFinishesEditing()
{
    // QLineEdit::setText() does not emit editingFinished by itself, so a count of exactly 1 shows
    // that the service completes the edit as a user would. Code connected to that signal then sees
    // the new text.
    QSignalSpy finished(child<QLineEdit>("nameEdit"), &QLineEdit::editingFinished);
    QCOMPARE(m_service->setWidgetValue(QStringLiteral("nameEdit"), QStringLiteral("Fibre")),
             QStringLiteral("{\"action\":\"setText\",\"success\":true,\"widget\":\"nameEdit\"}"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(child<QLineEdit>("nameEdit")->text(), QStringLiteral("Fibre"));
}

void tst_GuiServiceWidgets::getWidgetInfoForms_data()
{
    QTest::addColumn<QString>("identifier");
    // QJsonObject writes its keys in sorted order, so "checkable" and "checked" come before
    // "className". That is why this text stands at the very front of the expected reply for the
    // push button.
    QTest::addColumn<QString>("extra"); // the class-specific keys, in their place

    QTest::newRow("push button") << "applyButton"
                                 << "\"checkable\":false,\"checked\":false,";
    QTest::newRow("spin box") << "countSpin"
                              << "";
    QTest::newRow("not found") << "zzz"
                               << "";
}

void tst_GuiServiceWidgets::getWidgetInfoForms()
{
    QFETCH(QString, identifier);
    QFETCH(QString, extra);
    const QString reply = m_service->getWidgetInfo(identifier);
    // An unknown widget gives only an error, without the "success" key that the setting and
    // clicking methods add. There is no widget to compare, so the row ends here.
    if (identifier == QLatin1String("zzz")) {
        QCOMPARE(reply, QStringLiteral("{\"error\":\"Widget not found: zzz\"}"));
        return;
    }
    const QWidget* widget = child<QWidget>(qPrintable(identifier));
    // The reported x and y are the widget's top left corner relative to its window, not to its
    // direct parent.
    const QPoint p = widget->mapTo(m_main, QPoint(0, 0));
    const QString geometry = QStringLiteral("{\"h\":%1,\"w\":%2,\"x\":%3,\"y\":%4}")
                                 .arg(widget->height())
                                 .arg(widget->width())
                                 .arg(p.x())
                                 .arg(p.y());
    if (identifier == QLatin1String("applyButton")) {
        // The arg() overload with two strings replaces both places in one pass, so a percent sign
        // inside the inserted text is not taken for a placeholder.
        QCOMPARE(reply, QStringLiteral("{%1\"className\":\"QPushButton\",\"enabled\":true,\"geometry\":%2,"
                                       "\"objectName\":\"applyButton\",\"text\":\"Apply\",\"visible\":true,"
                                       "\"window\":\"Widget Host\"}")
                            .arg(extra, geometry));
    } else {
        // Text and value are read from the live spin box because applyValue has changed it by now:
        // in a full run it holds 12, not the initial 5.
        const QSpinBox* spin = child<QSpinBox>("countSpin");
        QCOMPARE(reply,
                 QStringLiteral("{\"className\":\"QSpinBox\",\"enabled\":true,\"geometry\":%1,\"maximum\":50,"
                                "\"minimum\":0,\"objectName\":\"countSpin\",\"text\":\"%2\",\"value\":%3,"
                                "\"visible\":true,\"window\":\"Widget Host\"}")
                     .arg(geometry, spin->text())
                     .arg(spin->value()));
    }
    const QJsonObject combo = QJsonDocument::fromJson(m_service->getWidgetInfo("modeBox").toUtf8()).object();
    // Setting "Delta" earlier must not have added a fourth item. The current index is checked only
    // for being present, since it depends on the earlier rows.
    QCOMPARE(combo.value("items").toArray(), QJsonArray({"Alpha", "Beta", "Gamma"}));
    QVERIFY(combo.contains("currentIndex"));
}

void tst_GuiServiceWidgets::clickWidgetForms()
{
    QTabWidget* tabs = child<QTabWidget>("pages");
    // The start must differ from the expected tab 0, or the check after the click would pass even
    // if nothing had happened.
    tabs->setCurrentIndex(2);
    QCOMPARE(m_service->clickWidget(QStringLiteral("pages")),
             QStringLiteral("{\"action\":\"setTab\",\"success\":true,\"tabIndex\":0,\"widget\":\"pages\"}"));
    QCOMPARE(tabs->currentIndex(), 0);

    // animateClick() emits clicked only after a short delay, when the event loop runs. The reply
    // therefore comes first, and wait() can still catch the signal.
    QSignalSpy clicked(child<QPushButton>("applyButton"), &QPushButton::clicked);
    QCOMPARE(m_service->clickWidget(QStringLiteral("Apply")),
             QStringLiteral("{\"action\":\"animateClick\",\"success\":true,\"widget\":\"applyButton\"}"));
    QVERIFY(clicked.wait(5000));

    // A label has no click action of its own, so it receives plain mouse events. Success here
    // means that they were sent, not that anything reacted.
    QCOMPARE(m_service->clickWidget(QStringLiteral("statusLabel")),
             QStringLiteral("{\"action\":\"mouseClick\",\"success\":true,\"widget\":\"statusLabel\"}"));
    QCOMPARE(m_service->clickWidget(QStringLiteral("zzz")),
             QStringLiteral("{\"error\":\"Widget not found: zzz\",\"success\":false}"));
}

void tst_GuiServiceWidgets::clickAtIsDeferred()
{
    QCheckBox* box = child<QCheckBox>("autoBox");
    box->setChecked(false);
    // The point lies 8 pixels from the left edge at half height, on the check mark's square. The
    // layout may stretch the box far beyond its text, and a click in that empty part would not
    // toggle it.
    const QPoint centre = box->mapTo(m_main, QPoint(8, box->height() / 2));
    // A title that matches no window is not an error: the click falls back to the main window, as
    // the reply's "window" value shows.
    QCOMPARE(m_service->clickAt(centre.x(), centre.y(), QStringLiteral("no such title")),
             QStringLiteral(
                 "{\"action\":\"clickAt\",\"success\":true,\"window\":\"Widget Host\",\"x\":%1,\"y\":%2}")
                 .arg(centre.x())
                 .arg(centre.y()));
    // The box must still be unchecked when the method returns, which proves that the click waits
    // for the event loop. Only the retry below lets events run, and then the click arrives.
    QVERIFY(!box->isChecked());
    QTRY_VERIFY(box->isChecked());
}

void tst_GuiServiceWidgets::setWidgetValueAtOverDialogLabel()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // The coordinates count from the corner of the window named by the title, so (20, 20) falls
    // inside the dialog, on its label. The error names that label, which shows which widget was
    // hit.
    QCOMPARE(m_service->setWidgetValueAt(20, 20, QStringLiteral("x"), QStringLiteral("titled dialog")),
             QStringLiteral(
                 "{\"error\":\"Unsupported widget: QLabel\",\"success\":false,\"widget\":\"dialogLabel\"}"));
    // With no title the main window is used, and a point left of and above it hits no widget. The
    // reply therefore has no "widget" key.
    QCOMPARE(m_service->setWidgetValueAt(-5, -5, QStringLiteral("x"), QString()),
             QStringLiteral("{\"error\":\"No interactive widget at (-5, -5)\",\"success\":false}"));
    QLineEdit* edit = child<QLineEdit>("nameEdit");
    // The point is converted to main window coordinates, as clickAtIsDeferred does. The dialog is
    // still open, but the empty title leads to the main window all the same.
    const QPoint inEdit = edit->mapTo(m_main, QPoint(5, 5));
    QCOMPARE(m_service->setWidgetValueAt(inEdit.x(), inEdit.y(), QStringLiteral("at point"), QString()),
             QStringLiteral("{\"action\":\"setText\",\"success\":true,\"widget\":\"nameEdit\"}"));
    QCOMPARE(edit->text(), QStringLiteral("at point"));
}

void tst_GuiServiceWidgets::listings()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // Showing the dialog can make it the active window. The main window has to be active again,
    // because the list is expected to begin with the active one.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));

    const QJsonArray windows = QJsonDocument::fromJson(m_service->listPopupWindows().toUtf8()).array();
    QCOMPARE(windows.size(), 2);
    const QJsonObject first = windows.at(0).toObject();
    QCOMPARE(first.value("title").toString(), QStringLiteral("Widget Host")); // the active window first
    QCOMPARE(first.value("active").toBool(), true);
    QCOMPARE(first.value("isMain").toBool(), true);
    QCOMPARE(windows.at(1).toObject().value("title").toString(), QStringLiteral("Titled Dialog"));
    QCOMPARE(windows.at(1).toObject().value("isMain").toBool(), false);

    const QJsonArray buttons =
        QJsonDocument::fromJson(m_service->listWidgets(QStringLiteral("BUTTON")).toUtf8()).array();
    QStringList names;
    for (const QJsonValue& entry : buttons)
        names.append(entry.toObject().value("objectName").toString());
    // The filter ignores case and finds QRadioButton and QPushButton by their class names. The
    // check box is left out because "QCheckBox" does not contain "button".
    QCOMPARE(names, QStringList({"fastRadio", "applyButton"}));
    // keys() returns sorted names, so the order is stable. A list entry is shorter than a
    // getWidgetInfo reply: "visible" and the class-specific keys are absent.
    QCOMPARE(buttons.at(1).toObject().keys(),
             QStringList({"className", "enabled", "geometry", "objectName", "text", "window"}));

    const QJsonArray all = QJsonDocument::fromJson(m_service->listWidgets(QString()).toUtf8()).array();
    QStringList windowsOfLabels;
    for (const QJsonValue& entry : all) {
        if (entry.toObject().value("objectName").toString() == QLatin1String("dialogLabel"))
            windowsOfLabels.append(entry.toObject().value("window").toString());
    }
    // The dialog is a child of the main window, so a plain search through m_main would reach this
    // label as well. Exactly one entry, under the dialog's title, shows that it is not listed
    // twice.
    QCOMPARE(windowsOfLabels, QStringList({"Titled Dialog"}));
}

void tst_GuiServiceWidgets::captures()
{
    // init() has made the main window active, and capture() without a name takes the active
    // window. Once the dialog is active, the same call below must give the dialog's size.
    QCOMPARE(GuiServiceClient::decodeCapture(m_service->capture()).size(), m_main->size());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    m_dialog->activateWindow();
    // A dialog counts as active while its parent is: wait for the active window itself.
    QTRY_COMPARE(QApplication::activeWindow(), m_dialog);
    QCOMPARE(GuiServiceClient::decodeCapture(m_service->capture()).size(), m_dialog->size());
    // The dialog is still active here, so the main window's size proves that the title was
    // matched, and without regard to case.
    QCOMPARE(GuiServiceClient::decodeCapture(m_service->captureNamed(QStringLiteral("WIDGET HOST"))).size(),
             m_main->size());
    // An unknown name falls back to the main window and not to the active dialog, unlike capture()
    // without a name.
    QCOMPARE(GuiServiceClient::decodeCapture(m_service->captureNamed(QStringLiteral("unknown"))).size(),
             m_main->size());
}

QTEST_MAIN(tst_GuiServiceWidgets)
#include "tst_guiservicewidgets.moc"
