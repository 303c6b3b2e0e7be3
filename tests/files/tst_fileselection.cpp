// The file browser's selection: clicks, Ctrl and Shift clicks in the three
// selection modes, the last row that a Shift click extends from, selections
// kept across folders and listings, and what the browser is told.

#include "FileDataModel.h"
#include "FileSelection.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Rows a to f; a and b are folders, which select as files do.
void fill(FileDataModel& model)
{
    // Every test shares one model, so fill() has to replace the former rows and not add to them:
    // announcements() expects row 6 to lie outside the listing however often init() has filled it.
    model.beginModel();
    for (char name = 'a'; name <= 'f'; ++name) {
        S_FILE row;
        row.fileType = name < 'c' ? 0 : 1;
        row.fileName = QString(QLatin1Char(name));
        row.fileDisplayName = row.fileName;
        model.addFile(row);
    }
    model.endModel();
}

// Turns a letter of the test tables into a row, 'c' into 2, and '-' into -1, the value that
// click() returns when it adds nothing and lastRow() when there is none.
int rowOf(QChar letter)
{
    return letter == QLatin1Char('-') ? -1 : letter.toLatin1() - 'a';
}

// Clicks as "a ^c +d ^+e": the row's letter after ^ for Ctrl, + for Shift.
// Returns what the last click returned.
int clickAll(FileSelection& selection, const QString& clicks)
{
    // Stays -1 for an empty click string, as if a click had added nothing.
    int added = -1;
    for (const QString& click : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int modifiers = Qt::NoModifier;
        if (click.contains(QLatin1Char('^')))
            modifiers |= Qt::ControlModifier;
        if (click.contains(QLatin1Char('+')))
            modifiers |= Qt::ShiftModifier;
        // The row letter has to come last in each click, while the marks before it may stand in
        // either order: "^+c" clicks row 2 with Ctrl and Shift both held.
        added = selection.click(rowOf(click.back()), modifiers);
    }
    return added;
}

// The selected rows of the listing as letters, in row order.
QString selectedRows(const FileSelection& selection)
{
    QString rows;
    // The 6 is the number of rows fill() makes and has to change with it, or rows past f would go
    // unchecked.
    for (int r = 0; r < 6; ++r)
        if (selection.isSelected(r))
            rows += QLatin1Char(char('a' + r));
    return rows;
}

// Builds the paths the selection should hold, "/run" and "bc" giving /run/b and /run/c. Empty rows
// give an empty list, which matches an empty selection.
QStringList pathsOf(const QString& folder, const QString& rows)
{
    QStringList paths;
    for (QChar row : rows)
        paths << folder + QLatin1Char('/') + row;
    return paths;
}

} // namespace

// Each test drives a new FileSelection over the shared model. The table tests replay click
// strings, and the others script refills, folder changes and clearing step by step.
class TestFileSelection : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each row of a data table, so
    // no selection, mode or last row carries over from one case to the next.
    void init()
    {
        fill(m_model);
        m_selection.reset(new FileSelection);
        m_selection->setModel(&m_model);
        // The folder is the front part of every path, so row a is held as /run/a.
        m_selection->setFolder(QStringLiteral("/run"));
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("selected"); // rows, in row order
        QTest::addColumn<QChar>("last");       // the last row, '-' for none
        // The row that was added, or '-' when the click removed a row or emptied the selection.
        QTest::addColumn<QChar>("added");      // what the last click returned
        struct Case {
            const char* name;
            const char* mode;
            const char* clicks;
            const char* selected;
            char last;
            char added;
        };
        // In "c ^e ^a ^e" the last click removes e, and the last row falls back to a, the topmost
        // row still selected, although c was clicked first. In "a ^e +c" the Shift click runs from
        // e up to c and keeps a, which gives acde. With both keys held, Ctrl decides in multi mode
        // and Shift in always mode.
        const Case cases[] = {
            {"single: a click selects the row", "single", "b", "b", 'b', 'b'},
            {"single: a folder selects as a file", "single", "a", "a", 'a', 'a'},
            {"single: the selection moves", "single", "b d", "d", 'd', 'd'},
            {"single: the selected row again empties it", "single", "b b", "", '-', '-'},
            {"single: Ctrl selects alone", "single", "a ^c", "c", 'c', 'c'},
            {"single: Shift selects alone", "single", "a +c", "c", 'c', 'c'},
            {"single: Ctrl on the selected row empties it", "single", "c ^c", "", '-', '-'},

            {"multi: Ctrl adds", "multi", "a ^c", "ac", 'c', 'c'},
            {"multi: Ctrl removes, the first selected row is the last", "multi", "c ^e ^a ^e", "ac", 'a',
             '-'},
            {"multi: Ctrl removes the only row", "multi", "b ^b", "", '-', '-'},
            {"multi: Shift with nothing selected selects the row", "multi", "+c", "c", 'c', 'c'},
            {"multi: Shift extends downwards", "multi", "b +d", "bcd", 'd', 'd'},
            {"multi: Shift extends upwards", "multi", "d +b", "bcd", 'b', 'b'},
            {"multi: Shift onto the last row", "multi", "b +b", "b", 'b', 'b'},
            {"multi: Shift from the row last added", "multi", "a ^e +c", "acde", 'c', 'c'},
            {"multi: Shift after a removal, from the first selected row", "multi", "a ^c ^e ^c +f", "abcdef",
             'f', 'f'},
            {"multi: Shift walks over selected rows", "multi", "b ^d +a", "abcd", 'a', 'a'},
            {"multi: Ctrl wins over Shift", "multi", "a ^+c", "ac", 'c', 'c'},
            {"multi: a plain click starts over", "multi", "a ^b d", "d", 'd', 'd'},
            {"multi: a plain click on a selected row keeps it alone", "multi", "a ^b b", "b", 'b', 'b'},

            {"always: every click toggles", "always", "a c a", "c", 'c', '-'},
            {"always: Ctrl toggles as well", "always", "a ^a", "", '-', '-'},
            {"always: Shift extends", "always", "a +c", "abc", 'c', 'c'},
            {"always: Shift wins over Ctrl", "always", "a ^+c", "abc", 'c', 'c'},
            {"always: Shift over selected rows keeps them", "always", "b d +a", "abcd", 'a', 'a'},
            {"always: Shift with nothing selected", "always", "+e", "e", 'e', 'e'},
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << QString::fromLatin1(c.mode) << QString::fromLatin1(c.clicks)
                                  << QString::fromLatin1(c.selected) << QChar::fromLatin1(c.last)
                                  << QChar::fromLatin1(c.added);
    }

    void clicks()
    {
        QFETCH(QString, mode);
        QFETCH(QString, clicks);
        QFETCH(QString, selected);
        QFETCH(QChar, last);
        QFETCH(QChar, added);
        // Single mode is simply both switches off, so neither comparison matches for "single".
        m_selection->setMultiSelect(mode == QLatin1String("multi"));
        m_selection->setAlwaysMultiSelect(mode == QLatin1String("always"));

        // The clicks have to run first, since the checks below look at the state they leave
        // behind.
        QCOMPARE(clickAll(*m_selection, clicks), rowOf(added));
        QCOMPARE(selectedRows(*m_selection), selected);
        QCOMPARE(m_selection->lastRow(), rowOf(last));
        QStringList paths = m_selection->paths();
        // The expected paths are in row order, whatever order the clicks came in. Sorting gives
        // the same order because the folder is shared and each name is a single letter.
        paths.sort();
        QCOMPARE(paths, pathsOf(QStringLiteral("/run"), selected));
    }

    // Paths change and Shift clicks are announced once per click, and only
    // when something happened.
    void announcements_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("clicks");
        // The two expectations count different things: how often sig_pathsChanged came, and which
        // rows sig_extended carried, in order.
        QTest::addColumn<int>("pathChanges");
        QTest::addColumn<QList<int>>("extended");
        const auto row = [](const char* name, const char* mode, const char* clicks, int changes,
                            const QList<int>& extended) {
            QTest::newRow(name) << QString::fromLatin1(mode) << QString::fromLatin1(clicks) << changes
                                << extended;
        };
        row("single: two clicks", "single", "a c", 2, {});
        row("multi: Ctrl removes", "multi", "a ^a", 2, {});
        // The Shift click adds c, d and e but counts as one change, so with the click on b there
        // are 2, and the extension is told with its target row, 4.
        row("multi: Shift over three rows", "multi", "b +e", 2, {4});
        // The second click adds no path, so there is still only 1 change, yet the Shift click is
        // announced with row 1.
        row("multi: Shift onto the selected row", "multi", "b +b", 1, {1});
        row("multi: Shift with nothing selected", "multi", "+d", 1, {3});
        row("multi: a plain click on the only selected row", "multi", "b b", 1, {});
        row("always: Shift upwards", "always", "e +b", 2, {1});
    }

    void announcements()
    {
        QFETCH(QString, mode);
        QFETCH(QString, clicks);
        QFETCH(int, pathChanges);
        QFETCH(QList<int>, extended);
        m_selection->setMultiSelect(mode == QLatin1String("multi"));
        m_selection->setAlwaysMultiSelect(mode == QLatin1String("always"));
        // The spies start after the mode is set, so only what the clicks cause is counted.
        QSignalSpy changed(m_selection.get(), &FileSelection::sig_pathsChanged);
        QSignalSpy shown(m_selection.get(), &FileSelection::sig_extended);

        clickAll(*m_selection, clicks);
        // Clicks outside the listing, above it and just below it, return -1 and must leave both
        // signal counts as they were.
        QCOMPARE(m_selection->click(-1, Qt::NoModifier), -1);
        QCOMPARE(m_selection->click(6, Qt::ShiftModifier), -1);
        QCOMPARE(changed.count(), pathChanges);
        QList<int> rows;
        for (const QList<QVariant>& signal : shown)
            rows << signal.at(0).toInt();
        QCOMPARE(rows, extended);
    }

    // A refilled listing has no last row; the paths stay, also those of
    // another folder, until the browser drops them.
    void listingRefilled()
    {
        m_selection->setMultiSelect(true);
        clickAll(*m_selection, QStringLiteral("b ^c"));
        // The same names come back, so the kept paths /run/b and /run/c match rows 1 and 2 again,
        // while the last row is forgotten.
        fill(m_model);
        QCOMPARE(m_selection->lastRow(), -1);
        QCOMPARE(selectedRows(*m_selection), QStringLiteral("bc"));
        // Without a last row there is nothing to extend from: only e is added, and d stays
        // unselected. Had c still been the last row, the result would be bcde.
        clickAll(*m_selection, QStringLiteral("+e"));
        QCOMPARE(selectedRows(*m_selection), QStringLiteral("bce"));

        // Rows are now looked up as /other/a and so on, so none shows as selected although three
        // /run paths are still held.
        m_selection->setFolder(QStringLiteral("/other"));
        fill(m_model);
        QCOMPARE(selectedRows(*m_selection), QString());
        QCOMPARE(clickAll(*m_selection, QStringLiteral("^a")), 0);
        // Compared without sorting: the paths kept from /run come before the one just added.
        QCOMPARE(m_selection->paths(), pathsOf(QStringLiteral("/run"), QStringLiteral("bce")) +
                                           pathsOf(QStringLiteral("/other"), QStringLiteral("a")));
        // Removing the only row of this listing leaves no last row here.
        QCOMPARE(clickAll(*m_selection, QStringLiteral("^a")), -1);
        QCOMPARE(m_selection->lastRow(), -1);
        QCOMPARE(m_selection->paths(), pathsOf(QStringLiteral("/run"), QStringLiteral("bce")));
        // The paths held for /run give no starting point here, so Shift selects c alone.
        clickAll(*m_selection, QStringLiteral("+c"));
        QCOMPARE(selectedRows(*m_selection), QStringLiteral("c"));
    }

    // clear() is the browser's "remove all selections"; forgetPaths() its
    // refresh, which leaves the last row to the next listing.
    void clearAndForget()
    {
        m_selection->setMultiSelect(true);
        QSignalSpy changed(m_selection.get(), &FileSelection::sig_pathsChanged);
        clickAll(*m_selection, QStringLiteral("b ^d"));
        m_selection->clear();
        QCOMPARE(m_selection->paths(), QStringList());
        QCOMPARE(m_selection->lastRow(), -1);
        m_selection->clear();
        // Two clicks and the first clear() make 3. The second clear() finds nothing to remove and
        // announces nothing.
        QCOMPARE(changed.count(), 3);

        clickAll(*m_selection, QStringLiteral("b"));
        m_selection->forgetPaths();
        QCOMPARE(m_selection->paths(), QStringList());
        QCOMPARE(m_selection->lastRow(), 1);
        m_selection->forgetPaths();
        // The click on b and the first forgetPaths() bring the count from 3 to 5. The second call
        // has no paths to drop and stays silent.
        QCOMPARE(changed.count(), 5);
        // Row 1 is still the last row although its path is gone, so the range runs from b to d and
        // selects b anew.
        clickAll(*m_selection, QStringLiteral("+d"));
        QCOMPARE(selectedRows(*m_selection), QStringLiteral("bcd"));
    }

    void withoutAListing()
    {
        // A selection of its own, because the one from init() already has a model and a folder.
        FileSelection selection;
        QCOMPARE(selection.click(0, Qt::NoModifier), -1);
        QVERIFY(!selection.isSelected(0));
        selection.setModel(&m_model);
        QCOMPARE(selection.click(0, Qt::NoModifier), 0);
        // No folder was set, so the path is just the slash and the name.
        QCOMPARE(selection.paths(), QStringList{QStringLiteral("/a")});
        selection.setModel(nullptr);
        QCOMPARE(selection.lastRow(), -1);
        QVERIFY(!selection.isSelected(0));
    }

private:
    // Declared before m_selection so that it is destroyed after it, as the selection works on this
    // model until its end.
    FileDataModel m_model;
    std::unique_ptr<FileSelection> m_selection;
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestFileSelection)
#include "tst_fileselection.moc"
