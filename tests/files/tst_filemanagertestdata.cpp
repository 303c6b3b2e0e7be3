// Test-data sets: rows from header records, the open-set guard, deleting,
// moving and copying sets into the current folder. Fixtures live in a
// private folder inside the test-data folder of this suite's own home.

#include "FileFixtures.h"
#include "FileManager.h"
#include "FileManagerEvents.h"
#include "LogCapture.h"

#include "AppConstants.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using zeftest::clipRecord;
using zeftest::headerRecord;
using zeftest::makeDir;
using zeftest::makeFile;
using zeftest::makeLink;
using zeftest::makeRecordFile;
using zeftest::treeOf;

// Tests here act on real files in a temporary folder that init makes anew and cleanup removes. A
// test lays out its files with the fixture helpers, has session build a manager over one folder,
// calls one operation, and then compares the events the recorder took, the tree that treeOf lists,
// or the rows of a model. Both the events and the tree matter: a refused operation must report its
// error and also leave the tree as it was.
class TestFileManagerTestData : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Path of m_tmp without a closing slash, so paths are built by adding "/name". It is good only
    // between init and cleanup.
    QString m_root;

    // Manager and recorder live and die together. Members are destroyed in reverse order, so the
    // recorder goes before the manager it is attached to.
    struct Session {
        std::unique_ptr<FileManager> fm;
        zeftest::FileManagerEvents rec;
    };
    // Returned by pointer, so that the recorder keeps the address it had when it was attached.
    std::unique_ptr<Session> session(QString const& dir, bool testDataMode = true)
    {
        FileManager::Environment env = FileManager::Environment::fromSystem();
        // An empty list, whatever drives the machine has mounted, keeps the results the same
        // everywhere.
        env.mountedVolumeRoots = [] { return QStringList(); };
        auto s = std::make_unique<Session>();
        s->fm = std::make_unique<FileManager>(env);
        s->fm->setTestDataMode(testDataMode);
        s->fm->setPathName(dir);
        // Attached last: events raised while the mode and the folder are set are not recorded, so
        // the first take() of a test holds only what its own call caused.
        s->rec.attach(s->fm.get());
        return s;
    }

    // A set B in folder: header, data folder with two files, clips.
    static void makeSet(QString const& folder, QString const& base, QString const& testName,
                        QStringList const& clips = {"1"})
    {
        // For base "run1" this makes run1_hdr.dat, .run1.dir/m1.bin, .run1.dir/m2.bin and
        // run1_clip1.dat. A failed QVERIFY marks the test as failed but returns only from this
        // helper; the calling test runs on.
        QVERIFY(makeRecordFile(folder + "/" + base + "_hdr.dat", headerRecord(testName)));
        QVERIFY(makeFile(folder + "/." + base + ".dir/m1.bin", 300));
        QVERIFY(makeFile(folder + "/." + base + ".dir/m2.bin", 200));
        // One file for each name in clips. The record names its header by file name alone, without
        // a folder.
        for (QString const& c : clips)
            QVERIFY(makeRecordFile(folder + "/" + base + "_clip" + c + ".dat",
                                   clipRecord(base + "_hdr.dat", testName, 1, 2)));
    }

private slots:
    void initTestCase()
    {
        // With an empty home path the fixtures would go to "/KZ4_Data" at the root of the file
        // system. A failure here keeps the tests from running.
        QVERIFY(!C_HomePath.isEmpty());
        // QTemporaryDir creates only the last folder of its template, so the parents must exist
        // before init.
        QVERIFY(QDir().mkpath(C_HomePath + "/KZ4_Data/TestData"));
    }
    void init()
    {
        // Runs before each data row too, so no row sees the files of another. The X characters are
        // replaced to give a unique name.
        m_tmp = std::make_unique<QTemporaryDir>(C_HomePath + "/KZ4_Data/TestData/t-XXXXXX");
        QVERIFY(m_tmp->isValid());
        m_root = m_tmp->path();
    }
    // Deletes the folder with its content, after a failed test as well. The sessions are locals of
    // the tests and are gone by then.
    void cleanup() { m_tmp.reset(); }

    // --- rows ---

    void rows_data()
    {
        QTest::addColumn<QString>("file");
        // Only this line differs between rows; rows() puts filler after it. An empty name below
        // means that the record is not accepted and the row stays nameless.
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<bool>("selected"); // clip handling on
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("dataDir"); // relative to the folder
        // Start 1 with end 0 is the empty range expected wherever no range is taken from the
        // record.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<bool>("withData"); // size counts the data folder

        // The compact form has no line breaks, so a whole record fits on the first line of the
        // file. The indented form would spread it over several.
        auto line = [](QJsonObject const& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        const QStringList ch{"3", "7"};
        // Channels 7, 3, 7, 3, 9 must come out as "7", "3", "9": repeats dropped, order of first
        // appearance kept, nothing sorted.
        QJsonObject twice = headerRecord("A", 6, 40, {7, 3, 7, 3, 9});
        QJsonObject fallback = headerRecord("A");
        // An empty "record type" does not rule the record out: with "header" under "_record type"
        // the row must be as full as for a plain header.
        fallback["record type"] = "";
        fallback["_record type"] = "header";
        QJsonObject notHeader = headerRecord("A");
        // Valid JSON with all other header fields, so the type alone makes the difference.
        notHeader["record type"] = "trace";

        QTest::newRow("header v6") << "run1_hdr.dat" << line(headerRecord("A")) << false << "run1_hdr.dat"
                                   << "A"
                                   << "/.run1.dir" << 1 << 40 << ch << true;
        // The same header taken as a selected file must give the same row as in the listing.
        QTest::newRow("header v6 selected")
            << "run1_hdr.dat" << line(headerRecord("A")) << true << "run1_hdr.dat"
            << "A"
            << "/.run1.dir" << 1 << 40 << ch << true;
        // A version 5 header keeps its file name and channels but gets no display name, data
        // folder or range, and its size is that of the file alone.
        QTest::newRow("header v5") << "run1_hdr.dat" << line(headerRecord("A", 5)) << false << "run1_hdr.dat"
                                   << ""
                                   << "" << 1 << 0 << ch << false;
        // In the plain listing a clip is treated like the version 5 header: its range 5 to 9 and
        // its test name are not shown.
        QTest::newRow("clip listed") << "run1_clip1.dat" << line(clipRecord("run1_hdr.dat", "A", 5, 9))
                                     << false << "run1_clip1.dat"
                                     << ""
                                     << "" << 1 << 0 << ch << false;
        // Once selected, the clip shows its own range 5 to 9. Its record puts the header in
        // /elsewhere, yet the data folder expected is .run1.dir beside the clip: only the header's
        // file name counts, not its folder.
        QTest::newRow("clip selected")
            << "run1_clip1.dat" << line(clipRecord("/elsewhere/run1_hdr.dat", "A", 5, 9)) << true
            << "run1_clip1.dat"
            << "A"
            << "/.run1.dir" << 5 << 9 << ch << true;
        QTest::newRow("each channel once") << "run1_hdr.dat" << line(twice) << false << "run1_hdr.dat"
                                           << "A"
                                           << "/.run1.dir" << 1 << 40 << QStringList{"7", "3", "9"} << true;
        QTest::newRow("_record type") << "run1_hdr.dat" << line(fallback) << false << "run1_hdr.dat"
                                      << "A"
                                      << "/.run1.dir" << 1 << 40 << ch << true;
        QTest::newRow("not JSON") << "run1_hdr.dat" << QByteArray("ZEF binary") << false << ""
                                  << ""
                                  << "" << 1 << 0 << QStringList() << false;
        // An array parses as JSON but has no fields, so it must end like text that is not JSON,
        // here on the path for selected files.
        QTest::newRow("JSON, no object") << "run1_hdr.dat" << QByteArray("[1,2]") << true << ""
                                         << ""
                                         << "" << 1 << 0 << QStringList() << false;
        QTest::newRow("not a header") << "run1_hdr.dat" << line(notHeader) << false << ""
                                      << ""
                                      << "" << 1 << 0 << QStringList() << false;
    }
    void rows()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, firstLine);
        QFETCH(bool, selected);
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(QString, dataDir);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QStringList, channels);
        QFETCH(bool, withData);

        const QString path = m_root + "/" + file;
        // The 100 filler bytes after the line break are not JSON. A reader that parsed more than
        // the first line would fail on every record.
        const QByteArray bytes = firstLine + "\n" + QByteArray(100, 'x');
        QVERIFY(zeftest::writeFile(path, bytes));
        // The data folder exists for every row, so where no data folder is expected the record is
        // the reason, not a missing folder.
        QVERIFY(makeFile(m_root + "/.run1.dir/m1.bin", 1000));
        // A hidden file, to show that those count in the size too.
        QVERIFY(makeFile(m_root + "/.run1.dir/.m2.bin", 500));

        auto s = session(m_root);
        S_FILE row;
        if (selected) {
            s->fm->updateSelectedFiles({path});
            // Checked before first() is called, which must not be used on an empty list.
            QCOMPARE(s->fm->getSelectedDataModel()->rows().size(), 1);
            row = s->fm->getSelectedDataModel()->rows().first();
            // The manager's own range must agree with that of the selected row.
            QCOMPARE(s->fm->startIndex(), start);
            QCOMPARE(s->fm->endIndex(), end);
        } else {
            const FileDataModel* model = s->fm->getFileDataModel();
            QCOMPARE(model->rows().size(), 1); // a row without a name still lists
            row = model->rows().first();
        }
        // Files have type 1, even when their record was not accepted.
        QCOMPARE(row.fileType, 1);
        QCOMPARE(row.filePath, path);
        QCOMPARE(row.fileName, name);
        QCOMPARE(row.fileDisplayName, display);
        // An empty column means no data folder at all, so the root must not be put in front of it.
        QCOMPARE(row.dataDirName, dataDir.isEmpty() ? QString() : m_root + dataDir);
        QCOMPARE(row.startIndex, start);
        QCOMPARE(row.endIndex, end);
        QCOMPARE(row.channelList, channels);
        // A nameless row has neither size nor date, although the file itself is not empty. The
        // checks below would not hold for it.
        if (name.isEmpty()) {
            QCOMPARE(row.fileSize, qint64(0));
            QCOMPARE(row.fileDate, QString());
            return;
        }
        // The file is the first line, one line break and 100 filler bytes; with data, 1000 + 500
        // bytes of the two files in .run1.dir are added.
        const qint64 size = bytes.size() + (withData ? 1500 : 0);
        QCOMPARE(row.fileSize, size);
        // Taken from the manager's own formatter, so this test does not fix the format of the
        // text.
        QCOMPARE(row.fileSizeText, s->fm->getFileSizeString(size));
        // A fixed date on a file written just now can only come from the record. Rows with an
        // empty display name get the date and notes too.
        QCOMPARE(row.fileDate, QString("2026-03-01 10:00"));
        QCOMPARE(row.fileNotes, QString("n-A"));
    }

    void displayNameIgnoresExtensionsFlag()
    {
        QVERIFY(makeRecordFile(m_root + "/run1_hdr.dat", headerRecord("A")));
        // The dot in the folder's name gives the extensions flag something to cut: "sub.d" becomes
        // "sub".
        QVERIFY(makeDir(m_root + "/sub.d"));
        auto s = session(m_root);
        s->fm->setShowFilesAndDirectories(true);
        s->fm->setShowFileExtensions(false);
        const auto rows = s->fm->getFileDataModel()->rows();
        // One folder and one file, the folder first. With folders hidden there would be one row
        // only.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).fileDisplayName, QString("sub")); // folders keep the plain row
        QCOMPARE(rows.at(1).fileDisplayName, QString("A"));
    }

    void testNameAndSearch()
    {
        QVERIFY(makeRecordFile(m_root + "/a/b/run1_hdr.dat", QJsonObject{{"test name", "T"}}));
        // The JSON stands on the second line, so an empty result shows that only the first line is
        // read.
        QVERIFY(zeftest::writeFile(m_root + "/plain.txt", "not json\n{\"test name\":\"x\"}"));
        QCOMPARE(FileManager::getTestName(m_root + "/a/b/run1_hdr.dat"), QString("T")); // type not tested
        QCOMPARE(FileManager::getTestName(m_root + "/plain.txt"), QString());
        // A missing file and a folder give an empty name, just as a file without a record does.
        QCOMPARE(FileManager::getTestName(m_root + "/missing"), QString());
        QCOMPARE(FileManager::getTestName(m_root + "/a"), QString());

        const QString file = m_root + "/a/b/run1_hdr.dat";
        // The file lies two folders down, so the search has to go below the first level. A closing
        // slash on the folder, as in the next check, makes no difference.
        QVERIFY(FileManager::doesDirectoryContainFile(m_root, file));
        QVERIFY(FileManager::doesDirectoryContainFile(m_root + "/a/", file));
        QVERIFY(!FileManager::doesDirectoryContainFile(m_root, m_root + "/a/b"));
        // The system would open the same file through the doubled slash, but paths are compared
        // letter by letter.
        QVERIFY(!FileManager::doesDirectoryContainFile(m_root, m_root + "//a/b/run1_hdr.dat")); // as text
        // Linked folders are not searched: through a link the text differs
        // anyway, and a loop must end.
        QVERIFY(makeDir(m_root + "/other"));
        // makeLink takes the target first, then the path of the link.
        QVERIFY(makeLink(m_root + "/a", m_root + "/other/toA"));
        // This link leads back to the folder that holds it: a search that followed it would go
        // round in circles.
        QVERIFY(makeLink(m_root + "/other", m_root + "/other/self"));
        QVERIFY(
            !FileManager::doesDirectoryContainFile(m_root + "/other", m_root + "/other/toA/b/run1_hdr.dat"));
        // Hidden folders are not searched.
        QVERIFY(makeRecordFile(m_root + "/.hidden/x_hdr.dat", headerRecord("H")));
        QVERIFY(!FileManager::doesDirectoryContainFile(m_root, m_root + "/.hidden/x_hdr.dat"));
    }

    // --- the open set ---

    void openSetIsGuarded_data()
    {
        // The test picks its call by this text. A text it does not know falls through to the send,
        // so a new row needs a branch of its own there.
        QTest::addColumn<QString>("operation");
        QTest::newRow("delete the header") << "delete header";
        QTest::newRow("delete its folder") << "delete folder";
        QTest::newRow("delete the folder as the current one") << "delete current";
        QTest::newRow("move the header") << "move header";
        QTest::newRow("move its folder") << "move folder";
        QTest::newRow("send the header") << "send header";
    }
    void openSetIsGuarded()
    {
        QFETCH(QString, operation);
        // The open set two folders below "top", in a tree with a link loop.
        const QString top = m_root + "/src/top";
        const QString header = top + "/mid/low/run1_hdr.dat";
        makeSet(top + "/mid/low", "run1", "Opened test");
        // The link leads from mid back up to top. The walk that looks for the open set below a
        // folder must not follow it, or it would not end.
        QVERIFY(makeLink(top, top + "/mid/loop"));
        // Current folder of the session, outside the tree with the open set: the guard has to work
        // on paths, not on what is listed.
        QVERIFY(makeDir(m_root + "/dst/x"));
        // Taken once all fixtures are there. It covers source and destination, so a file moved,
        // deleted or added anywhere shows up.
        const QStringList before = treeOf(m_root);

        auto s = session(m_root + "/dst/x");
        s->fm->setCurrentOpenedFile(header);
        QSignalSpy sent(s->fm.get(), &FileManager::sig_sendTestData);
        if (operation == "delete header")
            s->fm->deleteFilesAndDirectories({header});
        else if (operation == "delete folder")
            s->fm->deleteFilesAndDirectories({top});
        else if (operation == "delete current")
            s->fm->deleteDirectory(top);
        else if (operation == "move header")
            s->fm->moveTestDataFiles({header});
        else if (operation == "move folder")
            s->fm->moveTestDataFiles({top});
        else
            s->fm->sendFilesAndDirectories({header}, {1});

        // The message carries the test name from the header, not the file name. Deleting and
        // moving report the error alone, with no "refresh" or "done" after it.
        QStringList want{"error 51|Opened test"};
        if (operation == "send header")
            want << "refresh";
        QCOMPARE(s->rec.take(), want);
        QCOMPARE(treeOf(m_root), before);
        // A refused send still emits one message, the one with an empty name, so the receiver
        // learns that the send is over. The file's content is not sent.
        if (operation == "send header") {
            QCOMPARE(sent.size(), 1); // the end message only
            QCOMPARE(sent.first().first().toString(), QString());
        }
    }

    void openSetGuardOutsideTestDataMode()
    {
        // Deleting folders guards the open set in test-data mode only;
        // the listed file itself is always guarded.
        makeSet(m_root + "/top/mid/low", "run1", "Opened test");
        QVERIFY(makeDir(m_root + "/here/x"));
        // The false turns test-data mode off, which is what separates this test from
        // openSetIsGuarded.
        auto s = session(m_root + "/here/x", false);
        s->fm->setCurrentOpenedFile(m_root + "/top/mid/low/run1_hdr.dat");
        s->fm->deleteFilesAndDirectories({m_root + "/top/mid/low/run1_hdr.dat"});
        QCOMPARE(s->rec.take(), QStringList{"error 51|Opened test"});
        // The folder holds the same open file that was just refused by its own path, and here it
        // goes.
        s->fm->deleteFilesAndDirectories({m_root + "/top"});
        QVERIFY(!QFileInfo::exists(m_root + "/top"));
    }

    // --- deleting ---

    void deleting_data()
    {
        QTest::addColumn<QString>("current"); // relative to the root
        QTest::addColumn<QString>("target");  // full path below the root
        // What must remain in folder "s", with paths relative to it. The order is free, as the
        // test sorts both sides.
        QTest::addColumn<QStringList>("left");

        // Folder "s": sets run1 (two clips), run10, "*", "[ab]", a and x,
        // a plain file and decoys that only look like clips.
        const QStringList all{
            ".*.dir/",          ".*.dir/m1.bin",     ".*.dir/m2.bin",     ".[ab].dir/",
            ".[ab].dir/m1.bin", ".[ab].dir/m2.bin",  ".a.dir/",           ".a.dir/m1.bin",
            ".a.dir/m2.bin",    ".run1.dir/",        ".run1.dir/m1.bin",  ".run1.dir/m2.bin",
            ".run10.dir/",      ".run10.dir/m1.bin", ".run10.dir/m2.bin", "*_clip1.dat",
            "*_hdr.dat",        "[ab]_clip1.dat",    "[ab]_hdr.dat",      "_clip9.dat",
            "a_clip1.dat",      "a_hdr.dat",         "notes.dat",         "run1_CLIP3.dat",
            "run1_clip.txt",    "run1_clip1.dat",    "run1_clip2.dat",    "run10_clip1.dat",
            "run10_hdr.dat",    "run1_hdr.dat",      "x_clip1.dat"};
        // Gives the full list less the entries named. Writing down what goes, and not what stays,
        // makes each row show its own effect.
        auto without = [&all](QStringList const& gone) {
            QStringList out;
            for (QString const& e : all)
                if (!gone.contains(e))
                    out << e;
            return out;
        };
        // Six entries go. run10 stays although its name begins with "run1", and so do
        // run1_CLIP3.dat, whose letter case differs, and run1_clip.txt, which has no number and
        // another ending.
        QTest::newRow("a header takes its own folder and clips")
            << "s"
            << "s/run1_hdr.dat"
            << without({".run1.dir/", ".run1.dir/m1.bin", ".run1.dir/m2.bin", "run1_clip1.dat",
                        "run1_clip2.dat", "run1_hdr.dat"});
        // _clip9.dat has nothing before its underscore. It must not be taken for a clip of a file
        // that has no base name.
        QTest::newRow("a non-header file takes no clip") << "s"
                                                         << "s/notes.dat" << without({"notes.dat"});
        // Used as a wildcard, "*" would match the clips of every set in the folder. Only the files
        // with a real star in their name may go.
        QTest::newRow("a header named with *")
            << "s"
            << "s/*_hdr.dat"
            << without({".*.dir/", ".*.dir/m1.bin", ".*.dir/m2.bin", "*_clip1.dat", "*_hdr.dat"});
        // As a pattern, "[ab]" would match a_clip1.dat and miss its own clip. Set "a" is there to
        // catch that.
        QTest::newRow("a header named with [")
            << "s"
            << "s/[ab]_hdr.dat"
            << without(
                   {".[ab].dir/", ".[ab].dir/m1.bin", ".[ab].dir/m2.bin", "[ab]_clip1.dat", "[ab]_hdr.dat"});
        // Both folders hold sets of the same names, and the current one is "t". Companions must be
        // looked up beside the header in "s".
        QTest::newRow("a header by full path elsewhere")
            << "t"
            << "s/run1_hdr.dat"
            << without({".run1.dir/", ".run1.dir/m1.bin", ".run1.dir/m2.bin", "run1_clip1.dat",
                        "run1_clip2.dat", "run1_hdr.dat"});
    }
    void deleting()
    {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QStringList, left);
        // Two equal folders, so a companion taken from the wrong one is noticed.
        for (QString const& folder : {m_root + "/s", m_root + "/t"}) {
            makeSet(folder, "run1", "R1", {"1", "2"});
            makeSet(folder, "run10", "R10");
            makeSet(folder, "*", "Star");
            makeSet(folder, "[ab]", "Bracket");
            makeSet(folder, "a", "A");
            for (const char* f :
                 {"notes.dat", "_clip9.dat", "x_clip1.dat", "run1_clip.txt", "run1_CLIP3.dat"})
                QVERIFY(makeFile(folder + "/" + f, 10));
        }
        const QStringList other = treeOf(m_root + "/t");

        auto s = session(m_root + "/" + current);
        s->fm->deleteFilesAndDirectories({m_root + "/" + target});
        QCOMPARE(s->rec.take(), QStringList{"refresh"}); // test-data files go without one of their own
        QStringList got = treeOf(m_root + "/s");
        // Sorted on both sides, since the list written by hand need not be in the order of treeOf.
        got.sort();
        left.sort();
        QCOMPARE(got, left);
        // Only this row has "t" as its current folder; there it must come through untouched.
        if (current == "t")
            QCOMPARE(treeOf(m_root + "/t"), other);
    }

    void deletingInRemoteModeAsksThePeer()
    {
        auto s = session(m_root);
        QVERIFY(makeFile(m_root + "/f.dat", 5));
        s->fm->setRemoteMode(true);
        // In remote mode the call becomes one signal with the paths. The file stays, and no
        // "refresh" is reported, as nothing has changed on this side.
        QSignalSpy asked(s->fm.get(), &FileManager::sig_deleteFilesAndDirectories);
        s->fm->deleteFilesAndDirectories({m_root + "/f.dat"});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().value<QList<QString>>(), QList<QString>{m_root + "/f.dat"});
        QVERIFY(QFileInfo::exists(m_root + "/f.dat"));
        QCOMPARE(s->rec.take(), QStringList());
    }

    // --- moving ---

    void moveClashIsFoundFirst()
    {
        QVERIFY(makeFile(m_root + "/src/a.dat", 5));
        QVERIFY(makeFile(m_root + "/src/b.dat", 5));
        QVERIFY(makeFile(m_root + "/src/c.dat", 5));
        QVERIFY(makeFile(m_root + "/dst/b.dat", 7));
        const QStringList before = treeOf(m_root);
        auto s = session(m_root + "/dst");
        // The clash is at the second of three files. With a check made file by file, a.dat would
        // already have moved; the unchanged tree shows that all targets are looked at first.
        s->fm->moveTestDataFiles({m_root + "/src/a.dat", m_root + "/src/b.dat", m_root + "/src/c.dat"});
        // "done" follows the error: it marks the end of the move, not its success.
        QCOMPARE(s->rec.take(), QStringList({"error 99|b.dat", "done"}));
        QCOMPARE(treeOf(m_root), before);
        QVERIFY(s->rec.onGuiThread);
    }

    void moveStopsAtTheFirstFailure()
    {
        QVERIFY(makeFile(m_root + "/src/a.dat", 5));
        QVERIFY(makeFile(m_root + "/src/c.dat", 5));
        QVERIFY(makeDir(m_root + "/dst"));
        auto s = session(m_root + "/dst");
        // gone.dat was never made. It has no namesake in dst, so it passes the check for clashes
        // and fails only when its turn comes.
        s->fm->moveTestDataFiles({m_root + "/src/a.dat", m_root + "/src/gone.dat", m_root + "/src/c.dat"});
        // The reason is the system's own text, so the test holds in any language.
        QCOMPARE(s->rec.take(),
                 QStringList({"error 99|gone.dat: " + QString::fromLocal8Bit(strerror(ENOENT)), "done"}));
        // What moved before the failure stays moved, and c.dat after it is not tried.
        QCOMPARE(treeOf(m_root + "/dst"), QStringList{"a.dat"});
        QCOMPARE(treeOf(m_root + "/src"), QStringList{"c.dat"});
    }

    void moveTakesCompanionsFromTheOldFolder()
    {
        makeSet(m_root + "/src", "run1", "R1", {"1", "2"});
        // A neighbour in the same folder that must stay behind whole.
        makeSet(m_root + "/src", "run2", "R2");
        // Namesakes in the current folder's way are not looked at: only
        // the old folder's companions go.
        QVERIFY(makeDir(m_root + "/dst"));
        // Read before the move, to compare the bytes afterwards.
        const QByteArray header = zeftest::readFile(m_root + "/src/run1_hdr.dat");
        auto s = session(m_root + "/dst");
        s->fm->moveTestDataFiles({m_root + "/src/run1_hdr.dat"});
        // One "done" for the whole set, not one for each file moved.
        QCOMPARE(s->rec.take(), QStringList{"done"});
        QCOMPARE(treeOf(m_root + "/dst"), QStringList({".run1.dir/", ".run1.dir/m1.bin", ".run1.dir/m2.bin",
                                                       "run1_clip1.dat", "run1_clip2.dat", "run1_hdr.dat"}));
        QCOMPARE(zeftest::readFile(m_root + "/dst/run1_hdr.dat"), header);
        QCOMPARE(treeOf(m_root + "/src"), QStringList({".run2.dir/", ".run2.dir/m1.bin", ".run2.dir/m2.bin",
                                                       "run2_clip1.dat", "run2_hdr.dat"}));
    }

    void moveOfAFolderTakesNoCompanions()
    {
        // "data1234" less four characters names "data": nothing of it goes.
        QVERIFY(makeFile(m_root + "/src/data1234/inner.bin", 5));
        makeSet(m_root + "/src", "data", "D");
        QVERIFY(makeDir(m_root + "/dst"));
        auto s = session(m_root + "/dst");
        s->fm->moveTestDataFiles({m_root + "/src/data1234"});
        QCOMPARE(s->rec.take(), QStringList{"done"});
        QCOMPARE(treeOf(m_root + "/dst"), QStringList({"data1234/", "data1234/inner.bin"}));
        // The five entries of set "data": header, clip, data folder and its two files.
        QCOMPARE(treeOf(m_root + "/src").size(), 5);
    }

    void moveRefusesToReplaceAnEmptyFolder()
    {
        // The data folder's place is taken by an empty folder: a plain
        // rename would silently replace it.
        makeSet(m_root + "/src", "run1", "R1");
        QVERIFY(makeDir(m_root + "/dst/.run1.dir"));
        auto s = session(m_root + "/dst");
        s->fm->moveTestDataFiles({m_root + "/src/run1_hdr.dat"});
        // The header has moved by the time its data folder fails. Companions are not part of the
        // check made beforehand, which covers the paths passed in.
        QCOMPARE(s->rec.take(), QStringList({"error 99|.run1.dir", "done"}));
        // The header is not moved back. The data folder and the clip stay in src, since the move
        // stops at the first failure.
        QCOMPARE(treeOf(m_root + "/dst"), QStringList({".run1.dir/", "run1_hdr.dat"}));
        QCOMPARE(treeOf(m_root + "/src"),
                 QStringList({".run1.dir/", ".run1.dir/m1.bin", ".run1.dir/m2.bin", "run1_clip1.dat"}));
    }

    // --- copying into the current folder ---

    void copyIntoCurrentFolder_data()
    {
        QTest::addColumn<QStringList>("entries"); // below src
        QTest::addColumn<QStringList>("events");
        // Sorted content of dst after the copy. It also steers the setup: the folder "old" is left
        // in dst only when it is listed here.
        QTest::addColumn<QStringList>("dst");
        QTest::newRow("files and folders") << QStringList{"f1.dat", "sub"} << QStringList{"done"}
                                           << QStringList{"f1.dat", "keep.dat", "sub/", "sub/g.dat"};
        // An empty list still reports "done", so a caller waiting for the end is not left hanging.
        QTest::newRow("nothing") << QStringList() << QStringList{"done"} << QStringList{"keep.dat"};
        // f1.dat, copied before the clash, stays; "sub", which comes after it, is not copied.
        // Unlike a move, the copy does not look for clashes first.
        QTest::newRow("a file that exists")
            << QStringList{"f1.dat", "keep.dat", "sub"} << QStringList({"error 79|keep.dat", "done"})
            << QStringList{"f1.dat", "keep.dat"};
        // An existing folder has code 65, an existing file 79. Both stop the copy, so f1.dat does
        // not arrive.
        QTest::newRow("a folder that exists")
            << QStringList{"old", "f1.dat"} << QStringList({"error 65|old", "done"})
            << QStringList{"keep.dat", "old/"};
        // "<reason>" stands for the error text of a failed copy, which the test fills in when it
        // runs.
        QTest::newRow("a file that cannot be copied")
            << QStringList{"gone.dat", "f1.dat"} << QStringList({"error 77|<reason>", "done"})
            << QStringList{"keep.dat"};
        // A link out of a folder is left out; the copy goes on and says so.
        QTest::newRow("a folder with a link out")
            << QStringList{"linked", "f1.dat"} << QStringList({"error 23|linked/out.dat", "done"})
            << QStringList{"f1.dat", "keep.dat", "linked/", "linked/h.dat"};
    }
    void copyIntoCurrentFolder()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, events);
        QFETCH(QStringList, dst);
        QVERIFY(makeFile(m_root + "/src/f1.dat", 5));
        QVERIFY(makeFile(m_root + "/src/keep.dat", 6));
        QVERIFY(makeFile(m_root + "/src/sub/g.dat", 6));
        QVERIFY(makeDir(m_root + "/src/old"));
        QVERIFY(makeFile(m_root + "/src/linked/h.dat", 3));
        // The link points to a file outside "linked", so copying that folder must leave it out.
        QVERIFY(makeLink(m_root + "/src/f1.dat", m_root + "/src/linked/out.dat"));
        // 9 bytes here against 6 in src: the size tells at the end whether the file was replaced.
        QVERIFY(makeFile(m_root + "/dst/keep.dat", 9));
        QVERIFY(makeDir(m_root + "/dst/old"));
        // A folder left over would show in the tree and break the comparison in rows that do not
        // expect it.
        if (!dst.contains("old/"))
            QVERIFY(QDir(m_root + "/dst/old").removeRecursively());
        QList<QString> urls;
        for (QString const& e : entries)
            urls << m_root + "/src/" + e;
        QFile probe(m_root + "/src/gone.dat"); // the reason as the copy gives it
        QVERIFY(!probe.copy(m_root + "/probe"));
        // Changes nothing in rows without the placeholder.
        events.replaceInStrings("<reason>", probe.errorString());
        auto s = session(m_root + "/dst");
        // Started after the session is built, so only messages from the copy are counted.
        zeftest::LogCapture capture;
        s->fm->getFilesAndDirectories(urls);
        QCOMPARE(s->rec.take(), events);
        // The condition turns into a number: one log message when the linked folder is copied,
        // none otherwise.
        QCOMPARE(capture.take().size(), int(entries.contains("linked")));
        QCOMPARE(treeOf(m_root + "/dst"), dst);
        QCOMPARE(zeftest::readFile(m_root + "/dst/keep.dat").size(), 9);
    }

    // --- clip rows shown ---

    void showClipFilesRepublishes()
    {
        QVERIFY(makeRecordFile(m_root + "/run1_hdr.dat", headerRecord("A")));
        QVERIFY(makeRecordFile(m_root + "/run2_hdr.dat", headerRecord("B")));
        auto s = session(m_root);
        FileDataModel* model = s->fm->getFileDataModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        // The row is found by its file name, not by its path or display name.
        s->fm->showClipFiles("run2_hdr.dat", true);
        // One reset for each call, and both rows are still there. Only the flag of the named row
        // has changed.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model->rows().size(), 2);
        QCOMPARE(model->rows().at(0).showClipFiles, false);
        QCOMPARE(model->rows().at(1).showClipFiles, true);
        // An unknown name still resets the model, but leaves the flags as they are.
        s->fm->showClipFiles("nothing.dat", false);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model->rows().at(1).showClipFiles, true);
        s->fm->showClipFiles("run2_hdr.dat", false);
        QCOMPARE(model->rows().at(1).showClipFiles, false);
    }
};

// Starts a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileManagerTestData)
#include "tst_filemanagertestdata.moc"
