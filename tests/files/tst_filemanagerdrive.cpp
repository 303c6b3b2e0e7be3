// The removable drive, creating and deleting, and copying to the drive on the
// pool. Drives are folders under a temporary "media" folder listed by an
// injected volume list; home and the protected folder are private too.

#include "FileFixtures.h"
#include "FileManager.h"
#include "FileManagerEvents.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"

#include "StringCodes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The drive state a test and its managers share. The callbacks built in environment() read it at
// the moment of each call, so a test can plug in or remove a drive under a manager that already
// exists.
struct Drives {
    QStringList roots;
    // Roots reported as not writable. While the list is empty each root counts as writable, and no
    // permission on disk is changed.
    QStringList readOnly;
};

using Recorder = zeftest::FileManagerEvents;

// The complete log line expected for a link that leads out of the copied folder. The argument is
// the absolute path of the link itself, not of its target.
QString linkWarning(QString const& link)
{
    // The signature of copyDirBelow is part of the compared text. Changing its parameters or
    // return type makes the log checks fail even if the copy behaves the same, so both helpers
    // must then be adapted.
    return "static int FileManager::copyDirBelow(const QString&, const QString&, bool, CopyGuard&) : "
           "WARNING link out of the folder copied, not followed: \"" +
           link + "\"";
}

// The log line for a folder met again while its own copy is running. The folder is named by the
// path through which it was met, for example "L/s/up" below the source folder, not by the folder
// that the link resolves to.
QString copyWarning(QString const& folder)
{
    return "static int FileManager::copyDirBelow(const QString&, const QString&, bool, CopyGuard&) : "
           "WARNING folder already being copied, not copied again: \"" +
           folder + "\"";
}

} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each data row,
// so no row sees files or drives left by another. The _data functions run before init(), when the
// path members are not yet set for that row. Their rows therefore use placeholders such as USB1,
// HOME and BASE, which the test body replaces.
class TestFileManagerDrive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Held by shared_ptr because the callbacks inside a manager keep a copy. They stay valid apart
    // from this member, which init() replaces.
    std::shared_ptr<Drives> m_drives;
    QString m_base, m_home, m_usb, m_usb2, m_src;

    // Takes the system's environment and redirects the folders named here into the temporary tree.
    // An empty home means m_home; deletionGuard passes a link instead. init() must have run,
    // because the paths are built from m_base and m_home.
    FileManager::Environment environment(QString const& home = QString()) const
    {
        FileManager::Environment env = FileManager::Environment::fromSystem();
        env.homePath = home.isEmpty() ? m_home : home;
        env.mediaPath = m_base + "/media/op";
        env.downloadsPath = m_home + "/Downloads";
        env.custPath = m_base + "/cust";
        // The local copy lets the lambdas own the state instead of capturing this. They look into
        // it when called, so later changes to roots or readOnly take effect without building a new
        // manager.
        const std::shared_ptr<Drives> drives = m_drives;
        env.mountedVolumeRoots = [drives] { return drives->roots; };
        // The match is on the exact text, so a read-only root must be spelled just as it is in
        // roots.
        env.isWritableRoot = [drives](QString const& root) { return !drives->readOnly.contains(root); };
        return env;
    }

    // One drive mounted, a manager in home with a recorder attached.
    struct Session {
        // Declared before the recorder and so destroyed after it: the recorder never outlives the
        // manager it is attached to.
        std::unique_ptr<FileManager> fm;
        Recorder rec;
    };
    // Overwrites the drive list with one drive beside "/". A test that needs another set of drives
    // must change m_drives->roots after this call, not before. The session lives on the heap, so
    // the attached recorder keeps its address when the session is returned.
    std::unique_ptr<Session> session()
    {
        m_drives->roots = QStringList{"/", m_usb};
        auto s = std::make_unique<Session>();
        s->fm = std::make_unique<FileManager>(environment());
        // Attached after construction, so the recorded events begin with what the test itself
        // does.
        s->rec.attach(s->fm.get());
        return s;
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The canonical path has the links in the temporary location resolved. Without that,
        // expected paths could differ in spelling from resolved ones although they name the same
        // folder.
        m_base = QFileInfo(m_tmp->path()).canonicalFilePath();
        // Drives are told apart by "media" in their path, as the /mnt/Media row of driveLookup
        // shows. A temporary path that already held the word would blur which folders count as
        // drives.
        QVERIFY(!m_base.contains("media"));
        m_home = m_base + "/homes/op";
        m_usb = m_base + "/media/usb1";
        m_usb2 = m_base + "/media/usb2";
        m_src = m_base + "/src";
        for (const QString& d : {m_home, m_usb, m_usb2, m_src, m_base + "/media/op", m_base + "/cust"})
            QVERIFY(zeftest::makeDir(d));
        // Starts with no drive and nothing read-only. Tests without session() fill the list
        // themselves.
        m_drives = std::make_shared<Drives>();
    }
    // Destroying the QTemporaryDir removes the whole tree, including what a failed row left
    // behind.
    void cleanup() { m_tmp.reset(); }

    // --- the drive ---

    void driveLookup_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("ignoreError");
        // 0 stands for success; another value is the error number expected in the event. Where
        // errors are ignored no event comes, and the number then only marks the row as a failure.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connected");
        const QStringList none{"/", "/boot", "/mnt/Media"}; // "Media" is not "media"
        // With no drive, the first argument of navigateToUSB selects the number: 265 when clicked,
        // 88 when not. The numbers for two drives and for a read-only drive do not depend on it.
        QTest::newRow("none, clicked") << none << false << true << false << 265 << false;
        QTest::newRow("none, not clicked") << none << false << false << false << 88 << false;
        QTest::newRow("none, errors ignored") << none << false << true << true << 265 << false;
        QTest::newRow("one") << QStringList{"/", "USB1"} << false << true << false << 0 << true;
        QTest::newRow("one, not clicked") << QStringList{"USB1"} << false << false << false << 0 << true;
        // Two drives still count as connected. Only the navigation fails, since there is no single
        // drive to go to.
        QTest::newRow("two") << QStringList{"USB1", "/", "USB2"} << false << true << false << 179 << true;
        QTest::newRow("two, errors ignored")
            << QStringList{"USB1", "USB2"} << false << false << true << 179 << true;
        // A read-only drive is likewise connected but refused, so connected must not be taken to
        // mean that navigation will succeed.
        QTest::newRow("not writable") << QStringList{"USB1"} << true << true << false << 100 << true;
        QTest::newRow("not writable, ignored") << QStringList{"USB1"} << true << false << true << 100 << true;
    }
    void driveLookup()
    {
        QFETCH(QStringList, roots);
        QFETCH(bool, readOnly);
        QFETCH(bool, clicked);
        QFETCH(bool, ignoreError);
        QFETCH(int, code);
        QFETCH(bool, connected);
        // Turns the placeholders into this run's paths. They are upper case and the real folders
        // lower case, so the second replacement leaves the result of the first alone.
        roots.replaceInStrings("USB1", m_usb).replaceInStrings("USB2", m_usb2);
        m_drives->roots = roots;
        if (readOnly)
            m_drives->readOnly = QStringList{m_usb};
        FileManager fm(environment());
        Recorder rec;
        rec.attach(&fm);

        QCOMPARE(fm.usbConnected(), connected);
        QCOMPARE(fm.checkForExternalDrive(), connected);
        const bool ok = fm.navigateToUSB(clicked, ignoreError);
        // The return value tells success from failure even when errors are ignored, which is then
        // the caller's only sign of it besides the unchanged path.
        QCOMPARE(ok, code == 0);
        if (code == 0) {
            QCOMPARE(rec.events, QStringList{"refresh"});
            QCOMPARE(fm.pathName(), m_usb);
        } else {
            // Events are recorded as "error number|text". Nothing follows the bar here, because
            // these errors carry no text.
            QCOMPARE(rec.events, ignoreError ? QStringList() : QStringList{QString("error %1|").arg(code)});
            // A failed lookup must leave the browser where it was.
            QCOMPARE(fm.pathName(), m_home);
        }
    }

    // navigateToUSB keeps the current folder if it lies on the drive and otherwise goes to the
    // drive's root. The rows check that "on the drive" is decided by whole path components and not
    // by a common beginning of the text.
    void stayingInsideTheDrive_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("want");
        QTest::newRow("drive root") << "USB1"
                                    << "USB1";
        QTest::newRow("folder inside") << "USB1/sub/inner"
                                       << "USB1/sub/inner";
        // Paths that merely start with the drive's text are elsewhere.
        QTest::newRow("sibling named like it") << "USB1-old"
                                               << "USB1";
        QTest::newRow("sibling's folder") << "USB1-old/sub"
                                          << "USB1";
        QTest::newRow("parent") << "MEDIA"
                                << "USB1";
    }
    void stayingInsideTheDrive()
    {
        QFETCH(QString, start);
        QFETCH(QString, want);
        // Takes the text by value because replace() changes it in place. For example
        // "USB1-old/sub" becomes the folder usb1-old/sub beside the drive, whose path begins with
        // the drive's own.
        auto expand = [this](QString p) {
            return p.replace("USB1", m_usb).replace("MEDIA", m_base + "/media");
        };
        QVERIFY(zeftest::makeDir(expand(start)));
        auto s = session();
        s->fm->setPathName(expand(start));
        // Proves that the browser really reached the start folder. Otherwise the rows that end at
        // the drive's root could pass from home without testing their start folder.
        QCOMPARE(s->fm->pathName(), expand(start));
        QVERIFY(s->fm->navigateToUSB(true, false));
        QCOMPARE(s->fm->pathName(), expand(want));
    }

    // usbIsEmpty() is more than a query: with a drive present it first goes there, under the same
    // rule as navigateToUSB, and then judges the folder it ended in.
    void usbIsEmpty()
    {
        auto s = session();
        QVERIFY(zeftest::makeFile(m_usb + "/.hidden", 3));
        QVERIFY(zeftest::makeDir(m_usb + "/.Trash-0"));
        QVERIFY(s->fm->usbIsEmpty()); // hidden entries do not count
        // The browser started in home, so this shows that the call itself moved it to the drive.
        QCOMPARE(s->fm->pathName(), m_usb);
        QVERIFY(zeftest::makeDir(m_usb + "/empty"));
        // A folder counts as content even if it is empty itself.
        QVERIFY(!s->fm->usbIsEmpty());
        // The folder where the browser already is counts, not the root.
        s->fm->setPathName("empty");
        // The drive's root still holds "empty", so true can only come from looking at the current
        // folder.
        QVERIFY(s->fm->usbIsEmpty());
        QCOMPARE(s->fm->pathName(), m_usb + "/empty");
        QVERIFY(zeftest::makeFile(m_usb + "/empty/f", 1));
        QVERIFY(!s->fm->usbIsEmpty());

        // No drive: false, nothing reported, nothing moved.
        m_drives->roots.clear();
        // Going home can record events of its own. The list is therefore cleared afterwards, so
        // that the next check sees what usbIsEmpty() reports and nothing else.
        s->fm->cdHome();
        s->rec.events.clear();
        // False here does not mean that there are files: a missing drive gives the same answer as
        // a drive with content. Callers that need the difference must ask for the drive
        // separately.
        QVERIFY(!s->fm->usbIsEmpty());
        QCOMPARE(s->rec.events, QStringList());
        QCOMPARE(s->fm->pathName(), m_home);
    }

    void localDriveAndDriveButton()
    {
        QVERIFY(zeftest::makeFile(m_usb + "/on-drive.txt", 1));
        auto s = session();
        FileManager& fm = *s->fm;
        fm.setLocalMode(true);
        fm.setTransferFileMode(true);
        QCOMPARE(fm.getFileDataModel()->rowCount(), 0); // a transfer with no drive lists nothing
        QVERIFY(fm.navigateToUSB(false, false));
        // The one row is on-drive.txt: once the drive has been found, the transfer view lists its
        // content.
        QCOMPARE(fm.getFileDataModel()->rowCount(), 1);

        // Back home; the drive is forgotten.
        s->rec.events.clear();
        fm.navigateToLocalDrive();
        QCOMPARE(fm.pathName(), m_home);
        // Two refreshes belong to leaving the drive in a plain transfer. The TSV case below
        // expects a single one, because the folder does not change there.
        QCOMPARE(s->rec.events, (QStringList{"refresh", "refresh"}));
        QCOMPARE(fm.getFileDataModel()->rowCount(), 0);

        // A TSV transfer stays where it is.
        QVERIFY(fm.navigateToUSB(false, false));
        fm.setTsvTransferMode(true);
        s->rec.events.clear();
        fm.navigateToLocalDrive();
        QCOMPARE(fm.pathName(), m_usb);
        QCOMPARE(s->rec.events, QStringList{"refresh"});

        // The browser's drive button: the media folder, and back leaves the
        // browser where it was.
        FileManager browser(environment());
        // A second manager on the same drive list, with a state of its own: the transfer modes set
        // on fm do not reach it.
        QVERIFY(browser.checkForExternalDrive());
        browser.setIsExternalDrive(true);
        browser.setPathName(QString());
        // With the external drive flag set, an empty path means the media folder.
        QCOMPARE(browser.pathName(), m_base + "/media/op");
        // A relative path starts from the current folder: from media/op, "../usb1" leads to
        // media/usb1.
        browser.setPathName("../usb1");
        browser.setIsExternalDrive(false);
        browser.setPathName(QString());
        // With the flag off, an empty path changes nothing, so the browser is still on the drive
        // it was moved to.
        QCOMPARE(browser.pathName(), m_usb);
    }

    // --- create and delete ---

    void createDirectory_data()
    {
        QTest::addColumn<QString>("name");
        // Together with refused this gives three outcomes: entered, refused with an error, or
        // neither. The last is the row where a file has the name: the name is valid, so no error
        // is sent, but there is no folder to enter.
        QTest::addColumn<bool>("entered");
        QTest::addColumn<bool>("refused"); // not a name: said so, nothing made
        QTest::newRow("new") << "fresh" << true << false;
        // An existing folder is entered like a new one and keeps its content; keep.txt in the
        // expected tree checks that.
        QTest::newRow("existing folder") << "existing" << true << false;
        QTest::newRow("a file stands there") << "plain" << false << false;
        QTest::newRow("blank inside") << "a b" << true << false;
        // A name must be a single component. A path such as "x/y" is refused as a whole, so not
        // even "x" is made.
        QTest::newRow("two levels at once") << "x/y" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("blanks only") << "   " << false << true;
        QTest::newRow("beside the folder") << "../escape" << false << true;
        QTest::newRow("far outside") << "../../../outside" << false << true;
        QTest::newRow("parent") << ".." << false << true;
        QTest::newRow("itself") << "." << false << true;
        // A leading dot is refused although the file system would allow it.
        QTest::newRow("hidden") << ".hidden" << false << true;
        QTest::newRow("newline") << "a\nb" << false << true;
        QTest::newRow("absolute") << "/tmp" << false << true;
    }
    void createDirectory()
    {
        QFETCH(QString, name);
        QFETCH(bool, entered);
        QFETCH(bool, refused);
        QVERIFY(zeftest::makeFile(m_home + "/existing/keep.txt", 4));
        QVERIFY(zeftest::makeFile(m_home + "/plain", 4));
        // Lists the folder that holds home before the call. The name "../escape" would create an
        // entry there, which a look at home alone would not show.
        const QStringList beside = QDir(m_home + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        auto s = session();
        s->fm->createDirectory(name);
        if (entered) {
            QCOMPARE(s->fm->pathName(), m_home + "/" + name);
            QCOMPARE(s->rec.events, QStringList{"refresh"});
        } else {
            QCOMPARE(s->fm->pathName(), m_home);
            // The error repeats the name exactly as it was given, blanks and line break included.
            // For the empty name the event is just "error 92|".
            QCOMPARE(s->rec.events, refused ? QStringList{"error 92|" + name} : QStringList());
        }
        QCOMPARE(QDir(m_home + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beside);
        // treeOf gives sorted paths with a slash after folders, so the expected list has the same
        // form. For "a b" the new entry "a b/" has to move to the front, hence the sort after
        // adding.
        QStringList tree{"existing/", "existing/keep.txt", "plain"};
        if (entered && name != "existing")
            tree << name + "/";
        // The folder "existing" is in the list already; adding it twice would break the
        // comparison.
        tree.sort();
        QCOMPARE(zeftest::treeOf(m_home), tree);
    }

    // In remote mode both operations become signals for someone else to carry out, and the local
    // disk stays untouched.
    void remoteModeAsksInstead()
    {
        QVERIFY(zeftest::makeDir(m_home + "/a/b"));
        auto s = session();
        // a/b lies two levels below home, where deletion is allowed. That the tree survives is
        // therefore due to remote mode and not to the deletion guard.
        s->fm->setPathName("a/b");
        s->fm->setRemoteMode(true);
        QSignalSpy create(s->fm.get(), &FileManager::sig_createDirectory);
        QSignalSpy remove(s->fm.get(), &FileManager::sig_deleteDirectory);
        s->fm->createDirectory("new");
        s->fm->deleteDirectory();
        QCOMPARE(create.count(), 1);
        QCOMPARE(create.first().first().toString(), QStringLiteral("new"));
        QCOMPARE(remove.count(), 1);
        QCOMPARE(zeftest::treeOf(m_home), (QStringList{"a/", "a/b/"}));
        QCOMPARE(s->rec.events, QStringList{"refresh"});
    }

    // Accepts a name relative to the current folder as well as an absolute path. A missing file is
    // not reported as an error and still causes a refresh, unlike a missing folder in
    // deleteDirectory.
    void deleteFile()
    {
        QVERIFY(zeftest::makeFile(m_home + "/a.txt", 1));
        QVERIFY(zeftest::makeFile(m_src + "/b.txt", 1));
        auto s = session();
        s->fm->deleteFile("a.txt");
        s->fm->deleteFile("missing.txt");
        s->fm->deleteFile(m_src + "/b.txt");
        QCOMPARE(s->rec.events, (QStringList{"refresh", "refresh", "refresh"}));
        QVERIFY(!QFileInfo::exists(m_home + "/a.txt"));
        QVERIFY(!QFileInfo::exists(m_src + "/b.txt"));
    }

    // The guard refuses home, whatever lies directly in it, each folder above it, and the
    // protected folder itself. Allowed are folders two or more levels below home, folders inside
    // the protected one, and unrelated places. An empty home column stands for the plain home
    // path.
    void deletionGuard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("root") << "/"
                              << "" << false;
        QTest::newRow("home") << "HOME"
                              << "" << false;
        QTest::newRow("directly in home") << "HOME/a"
                                          << "" << false;
        QTest::newRow("two levels below home") << "HOME/a/b"
                                               << "" << true;
        QTest::newRow("protected folder") << "BASE/cust"
                                          << "" << false;
        QTest::newRow("inside the protected folder") << "BASE/cust/x"
                                                     << "" << true;
        QTest::newRow("folder of all homes") << "BASE/homes"
                                             << "" << false;
        QTest::newRow("further up") << "BASE"
                                    << "" << false;
        QTest::newRow("elsewhere") << "BASE/src"
                                   << "" << true;
        // The same folders reached through a link are the same folders; the
        // link itself is removed as a link.
        QTest::newRow("link to home") << "BASE/homelink"
                                      << "" << true;
        // Here the link is in the middle of the path, so it has to be resolved: homelink/a is the
        // same folder as a in home and gets the same refusal.
        QTest::newRow("in home through a link") << "BASE/homelink/a"
                                                << "" << false;
        QTest::newRow("below home through a link") << "BASE/homelink/a/b"
                                                   << "" << true;
        // In these rows the configured home is the link and the path is the real one, so the guard
        // has to resolve both sides before it compares them.
        QTest::newRow("home named by a link, real path") << "HOME"
                                                         << "BASE/homelink" << false;
        QTest::newRow("in home named by a link") << "HOME/a"
                                                 << "BASE/homelink" << false;
        QTest::newRow("holding home named by a link") << "BASE/homes"
                                                      << "BASE/homelink" << false;
        QTest::newRow("below home named by a link") << "HOME/a/b"
                                                    << "BASE/homelink" << true;
    }
    void deletionGuard()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(bool, allowed);
        // "HOME/a/b" becomes homes/op/a/b below the base. An empty text stays empty, which lets
        // environment() fall back to m_home.
        auto expand = [this](QString p) { return p.replace("HOME", m_home).replace("BASE", m_base); };
        QVERIFY(zeftest::makeDir(m_home + "/a/b"));
        QVERIFY(zeftest::makeDir(m_base + "/cust/x"));
        QVERIFY(zeftest::makeLink(m_home, m_base + "/homelink"));
        FileManager fm(environment(expand(home)));
        fm.setPathName(expand(path));
        // The browser keeps the path as it was given, with the link in it. The guard therefore
        // cannot rely on the text of pathName() to recognise home.
        QCOMPARE(fm.pathName(), expand(path));
        QCOMPARE(fm.allowDeleteDirectory(), allowed);
        // The property must give the same answer as the method, since code that reads it through
        // the meta-object does not call the method directly.
        QCOMPARE(fm.property("allowDeleteDirectory").toBool(), allowed);
    }

    // Without a name the current folder is deleted with all it holds, hidden files included, and
    // the browser moves to its parent because its own folder is gone.
    void deleteDirectory()
    {
        QVERIFY(zeftest::makeFile(m_home + "/a/b/c/f.txt", 10));
        QVERIFY(zeftest::makeFile(m_home + "/a/b/.hidden", 10));
        QVERIFY(zeftest::makeFile(m_home + "/a/keep.txt", 10));
        auto s = session();
        s->fm->setPathName("a/b");
        // Drops what entering a/b recorded, so the one refresh expected below belongs to the
        // deletion.
        s->rec.events.clear();
        s->fm->deleteDirectory();
        QCOMPARE(s->fm->pathName(), m_home + "/a");
        QCOMPARE(s->rec.events, QStringList{"refresh"});
        QCOMPARE(zeftest::treeOf(m_home), (QStringList{"a/", "a/keep.txt"}));

        // By name, from where the browser is.
        QVERIFY(zeftest::makeFile(m_home + "/a/gone/f.txt", 1));
        s->rec.events.clear();
        s->fm->deleteDirectory("gone");
        s->fm->deleteDirectory("missing");
        QCOMPARE(s->fm->pathName(), m_home + "/a");
        // One refresh for two calls: the deletion of "gone" sends it, and the missing folder adds
        // neither an event nor a change of folder.
        QCOMPARE(s->rec.events, QStringList{"refresh"});
        QCOMPARE(zeftest::treeOf(m_home), (QStringList{"a/", "a/keep.txt"}));
    }

    // A refusal is silent, so these rows check the three things that can go wrong unnoticed: the
    // tree, the events and the folder the browser ends in.
    void refusedDeletionsLeaveEverything_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("staysIn");
        QTest::newRow("home") << "HOME"
                              << ""
                              << "HOME";
        QTest::newRow("folder of all homes") << "BASE/homes"
                                             << ""
                                             << "BASE/homes";
        QTest::newRow("folder of all homes by name") << "BASE"
                                                     << "homes"
                                                     << "BASE/homes";
        // A refused named deletion leaves the browser in that folder.
        QTest::newRow("directly in home by name") << "HOME"
                                                  << "a"
                                                  << "HOME/a";
        // The folder is entered through the link and keeps that spelling, yet it is recognised as
        // lying directly in home.
        QTest::newRow("directly in home through a link") << "BASE/homelink"
                                                         << "a"
                                                         << "BASE/homelink/a";
    }
    void refusedDeletionsLeaveEverything()
    {
        QFETCH(QString, from);
        QFETCH(QString, name);
        QFETCH(QString, staysIn);
        auto expand = [this](QString p) { return p.replace("HOME", m_home).replace("BASE", m_base); };
        QVERIFY(zeftest::makeFile(m_home + "/a/b/f.txt", 10));
        QVERIFY(zeftest::makeLink(m_home, m_base + "/homelink"));
        // Taken over the whole base after all fixtures are in place. A deletion that reached
        // another folder through the link would show up as well.
        const QStringList before = zeftest::treeOf(m_base);
        auto s = session();
        s->fm->setPathName(expand(from));
        s->rec.events.clear();
        // An empty name stands for the call without an argument, which targets the current folder
        // instead of a folder inside it.
        if (name.isEmpty())
            s->fm->deleteDirectory();
        else
            s->fm->deleteDirectory(name);
        QCOMPARE(s->fm->pathName(), expand(staysIn));
        QCOMPARE(s->rec.events, QStringList());
        QCOMPARE(zeftest::treeOf(m_base), before);
    }

    // A linked folder is removed as a link; what it points to stays, also
    // when the link sits deeper in the deleted folder.
    void linkedFoldersAreNotFollowed()
    {
        const QString outside = m_base + "/outside";
        QVERIFY(zeftest::makeFile(outside + "/f1.txt", 10));
        QVERIFY(zeftest::makeFile(outside + "/sub/f2.txt", 10));
        // Three links test different depths: one named directly, one buried inside a folder that
        // is deleted, and one that points to home, which contains the link itself.
        QVERIFY(zeftest::makeLink(outside, m_home + "/a/b/row"));
        QVERIFY(zeftest::makeLink(outside, m_home + "/a/b/holder/deep/in"));
        QVERIFY(zeftest::makeLink(m_home, m_home + "/a/b/home"));
        QVERIFY(zeftest::makeFile(m_home + "/precious.txt", 10));
        const QStringList outsideTree = zeftest::treeOf(outside);
        auto s = session();
        s->fm->setPathName("a/b");
        s->fm->setShowFilesAndDirectories(true);
        // The names in a/b sort as holder, home, row. Finding "row" last shows that a linked
        // folder is listed like a folder and can be chosen for deletion.
        QCOMPARE(s->fm->getFileDataModel()->rows().last().fileName, QStringLiteral("row"));

        s->rec.events.clear();
        s->fm->deleteDirectory("row");
        QCOMPARE(s->rec.events, QStringList{"refresh"});
        QCOMPARE(s->fm->pathName(), m_home + "/a/b");
        QCOMPARE(zeftest::treeOf(outside), outsideTree);
        // isSymLink() looks at the entry itself. The target still exists, so this checks that the
        // link is really gone.
        QVERIFY(!QFileInfo(m_home + "/a/b/row").isSymLink());

        s->fm->deleteDirectory("holder");
        QCOMPARE(zeftest::treeOf(outside), outsideTree);
        // A link to home itself, deep enough to be deleted: only the link goes.
        s->fm->deleteDirectory("home");
        QCOMPARE(s->fm->pathName(), m_home + "/a/b");
        // precious.txt is the witness for home: following the link named "home" would have deleted
        // it along with the folder being browsed.
        QCOMPARE(zeftest::treeOf(m_home), (QStringList{"a/", "a/b/", "precious.txt"}));
    }

    // --- copying to the drive ---

    void writeRefusedWithoutUsableDrive_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("code");
        QTest::newRow("no drive") << QStringList{"/"} << false << 88;
        QTest::newRow("two drives") << QStringList{"USB1", "USB2"} << false << 179;
        QTest::newRow("not writable") << QStringList{"USB1"} << true << 100;
    }
    void writeRefusedWithoutUsableDrive()
    {
        QFETCH(QStringList, roots);
        QFETCH(bool, readOnly);
        QFETCH(int, code);
        QVERIFY(zeftest::makeFile(m_src + "/f.txt", 10));
        auto s = session();
        // Must come after session(), which sets the list to one writable drive.
        m_drives->roots = roots.replaceInStrings("USB1", m_usb).replaceInStrings("USB2", m_usb2);
        if (readOnly)
            m_drives->readOnly = QStringList{m_usb};
        QVERIFY(!s->fm->writeToUSB(QVariantList{m_src + "/f.txt"}));
        // A refused copy ends with the error alone. There is no "done", because no copy was
        // started, so a caller must use the return value and not wait for that event.
        QCOMPARE(s->rec.events, QStringList{QString("error %1|").arg(code)});
        QCOMPARE(zeftest::treeOf(m_usb), QStringList());
    }

    // An empty list is not a refusal: the drive is entered, the call returns true, and the error
    // precedes "done" so that a listener hears of it before the end.
    void emptyListReportsBeforeDone()
    {
        auto s = session();
        QVERIFY(s->fm->writeToUSB(QVariantList()));
        QCOMPARE(s->rec.events, (QStringList{"error 184|", "done"}));
        // The copy runs on the pool, but its reports must arrive on the GUI thread.
        QVERIFY(s->rec.onGuiThread);
        QCOMPARE(s->fm->pathName(), m_usb);
    }

    // Hidden files and folders are skipped at each depth without a message, while empty folders
    // are copied. The 70000 byte file checks content that is larger than a small buffer.
    void copiesFilesAndFolders()
    {
        QVERIFY(zeftest::makeFile(m_src + "/one.bin", 5000));
        QVERIFY(zeftest::makeFile(m_src + "/set/a.txt", 300));
        QVERIFY(zeftest::makeFile(m_src + "/set/.hidden", 300));
        QVERIFY(zeftest::makeFile(m_src + "/set/deep/x.bin", 70000));
        QVERIFY(zeftest::makeFile(m_src + "/set/deep/.archive/old.bin", 10));
        QVERIFY(zeftest::makeFile(m_src + "/set/.archive/old.bin", 10));
        QVERIFY(zeftest::makeFile(m_src + "/set/.cache/c.bin", 10));
        QVERIFY(zeftest::makeDir(m_src + "/set/empty"));
        auto s = session();
        // The slash at the end of "set/" must not lose the name: the folder still arrives as "set"
        // and its content is not spread over the drive.
        QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/one.bin", m_src + "/set/"}));
        // Neither the move to the drive nor the hidden entries left out add an event.
        QCOMPARE(s->rec.events, QStringList{"done"});
        QCOMPARE(s->fm->pathName(), m_usb); // went to the drive first
        QCOMPARE(zeftest::treeOf(m_usb),
                 (QStringList{"one.bin", "set/", "set/a.txt", "set/deep/", "set/deep/x.bin", "set/empty/"}));
        for (const char* f : {"one.bin", "set/a.txt", "set/deep/x.bin"})
            QCOMPARE(zeftest::readFile(m_usb + "/" + f), zeftest::readFile(m_src + "/" + f));
    }

    void copiesIntoTheFolderInsideTheDrive()
    {
        QVERIFY(zeftest::makeFile(m_src + "/f.txt", 10));
        QVERIFY(zeftest::makeDir(m_usb + "/inner"));
        QVERIFY(zeftest::makeDir(m_base + "/media/usb1-old"));
        auto s = session();
        // The target is the folder the browser is in when writeToUSB starts, provided that it lies
        // on the drive.
        s->fm->setPathName(m_usb + "/inner");
        QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/f.txt"}));
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"inner/", "inner/f.txt"}));

        // A folder whose path only starts with the drive's is not the drive:
        // the copy goes to the drive, never there.
        s->fm->setPathName(m_base + "/media/usb1-old");
        QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/f.txt"}));
        QCOMPARE(s->fm->pathName(), m_usb);
        QCOMPARE(zeftest::treeOf(m_base + "/media/usb1-old"), QStringList());
        // The same file could be copied a second time because its target is now the drive's root,
        // where no f.txt stood; the copy in inner is not a conflict.
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"f.txt", "inner/", "inner/f.txt"}));
    }

    void copyStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("onDrive");
        QTest::addColumn<bool>("onDriveIsFolder");
        QTest::addColumn<QString>("event");
        // The number tells which conflict was met. The text for an existing file begins with a
        // line break, the texts for folders do not, so the expected strings have to keep that
        // difference.
        QTest::newRow("file exists") << "f3.txt" << false << "error 79|\nf3.txt";
        QTest::newRow("folder exists") << "d3" << true << "error 65|d3";
        QTest::newRow("file where the folder goes") << "d3" << false << "error 92|d3";
    }
    void copyStopsAtTheFirstFailure()
    {
        QFETCH(QString, onDrive);
        QFETCH(bool, onDriveIsFolder);
        QFETCH(QString, event);
        for (const char* f : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "d3/in.txt", "d5/in.txt"})
            QVERIFY(zeftest::makeFile(m_src + "/" + f, 100));
        QVERIFY(onDriveIsFolder ? zeftest::makeDir(m_usb + "/" + onDrive)
                                : zeftest::makeFile(m_usb + "/" + onDrive, 1));
        // The standing file has 1 byte and the source 100, so overwriting it would change what is
        // read at the end.
        const QByteArray standing = zeftest::readFile(m_usb + "/" + onDrive);
        // Puts the conflicting source in third place: "d3" for both folder cases, "f3.txt" for the
        // file case. Two sources come before it and two after.
        const QString third = onDrive.startsWith("d") ? "d3" : "f3.txt";
        auto s = session();
        // True means that the copy was carried out to its end, not that it succeeded. The failure
        // shows only in the events.
        QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/f1.txt", m_src + "/f2.txt", m_src + "/" + third,
                                               m_src + "/f4.txt", m_src + "/d5"}));
        QCOMPARE(s->rec.events, (QStringList{event, "done"}));
        // The first two stay, the last two are not tried, nothing is overwritten.
        QStringList want{"f1.txt", "f2.txt", onDrive + (onDriveIsFolder ? "/" : "")};
        want.sort();
        QCOMPARE(zeftest::treeOf(m_usb), want);
        QCOMPARE(zeftest::readFile(m_usb + "/" + onDrive), standing);
    }

    // Files of 256 KiB are copied under a limit of 64 KiB, so writing starts and then breaks off.
    // This tests a failure in the middle of a file and not a refusal at its start.
    void shortCopiesFail()
    {
        QVERIFY(zeftest::makeFile(m_src + "/big.bin", 256 * 1024));
        QVERIFY(zeftest::makeFile(m_src + "/set/a_small.bin", 100));
        QVERIFY(zeftest::makeFile(m_src + "/set/b_big.bin", 256 * 1024));
        auto s = session();
        {
            // The limit is confined to this block, so it is in force for both copies and gone
            // before the checks.
            zeftest::FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.ok());
            QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/big.bin"}));
            // The prefixes a_ and b_ put the small file first, so one file is already complete
            // when the second one fails.
            QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/set"}));
        }
        QCOMPARE(s->rec.events.size(), 4);
        // "error 77|" has 9 characters, so a size above 9 means that some text follows. The text
        // itself is not compared.
        QVERIFY2(s->rec.events.at(0).startsWith("error 77|") && s->rec.events.at(0).size() > 9,
                 qPrintable(s->rec.events.at(0)));
        // A failure inside a folder is reported with the folder's name, not with that of the file.
        // The second call works as usual after the failed one and sends its own "done".
        QCOMPARE(s->rec.events.mid(1), (QStringList{"done", "error 90|set", "done"}));
        // No partial file is left; what the folder copy made before stays.
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"set/", "set/a_small.bin"}));
        QCOMPARE(zeftest::readFile(m_usb + "/set/a_small.bin"),
                 zeftest::readFile(m_src + "/set/a_small.bin"));
    }

    // A folder holding a link back to itself or above copies once and ends;
    // a link to a folder elsewhere is not followed. One loop per case, so a
    // copy that follows loops still ends (at the system's limit of link
    // levels) instead of branching.
    void linkedFoldersWhenCopying_data()
    {
        // "L" stands for the absolute path of the copied folder, which is not known yet here. The
        // target "." is a relative link and means the folder that holds it: s for "s/self", L for
        // "self".
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("link");
        QTest::newRow("link to the folder above") << "L"
                                                  << "s/up";
        QTest::newRow("link to its own folder") << "."
                                                << "s/self";
        QTest::newRow("link to the copied folder itself") << "."
                                                          << "self";
    }
    void linkedFoldersWhenCopying()
    {
        QFETCH(QString, target);
        QFETCH(QString, link);
        const QString loop = m_src + "/L";
        QVERIFY(zeftest::makeFile(loop + "/f.txt", 10));
        QVERIFY(zeftest::makeFile(loop + "/s/g.txt", 20));
        QVERIFY(zeftest::makeLink(target == "L" ? loop : target, loop + "/" + link));
        QVERIFY(zeftest::makeFile(m_base + "/outside/o.txt", 30));
        QVERIFY(zeftest::makeFile(m_base + "/outside/deeper/p.txt", 40));
        QVERIFY(zeftest::makeLink(m_base + "/outside", loop + "/ext"));
        auto s = session();
        // Starts after the session is set up, so only what the copy logs is compared.
        zeftest::LogCapture capture;
        QVERIFY(s->fm->writeToUSB(QVariantList{loop}));
        // Only the link leading out is left out; the loop is no loss.
        QCOMPARE(s->rec.events, (QStringList{"error 23|L/ext", "done"}));
        ZEF_EXPECT_LOG(capture, {{QtWarningMsg, linkWarning(loop + "/ext")},
                                 {QtWarningMsg, copyWarning(loop + "/" + link)}});
        // Neither the loop nor ext leaves an entry on the drive, not even an empty folder.
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"L/", "L/f.txt", "L/s/", "L/s/g.txt"}));
    }

    // Links out of the folder copied are not followed, one log line each, and
    // the copy goes on and ends "Completed with errors" naming them; what
    // links inside point to is copied once, through its own path.
    void linksOutOfTheFolderCopied_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("link to ..") << "up" << QStringList{"error 23|T/up", "done"};
        // Each level offers three names for the next one, the folder n and the links a and b.
        // Following them all would reach the deepest folder by 3^15, about 14 million, paths. The
        // expected result is one copy per folder and no warning.
        QTest::newRow("15 nested folders of two links each") << "doubling" << QStringList{"done"};
        QTest::newRow("links to files in and out") << "files" << QStringList{"error 23|T/out.txt", "done"};
    }
    void linksOutOfTheFolderCopied()
    {
        QFETCH(QString, tree);
        QFETCH(QStringList, events);
        const QString top = m_src + "/T";
        QVERIFY(zeftest::makeFile(top + "/f.txt", 10));
        QVERIFY(zeftest::makeFile(m_src + "/beside.txt", 20));
        QStringList want{"T/", "T/f.txt"};
        QList<zeftest::LogLine> warnings;
        if (tree == "up") {
            // Relative to T, ".." is the source folder around it, which holds beside.txt.
            // Following it would bring that file in and T once more.
            QVERIFY(zeftest::makeLink("..", top + "/up"));
            warnings << zeftest::LogLine{QtWarningMsg, linkWarning(top + "/up")};
        } else if (tree == "doubling") {
            QString folder = top;
            QString copied = "T";
            // folder walks down the source and copied walks down the expected result in step, so
            // after each round both name the same level.
            for (int level = 1; level <= 15; ++level) {
                const QString next = folder + "/n";
                QVERIFY(zeftest::makeFile(next + "/g.txt", level));
                QVERIFY(zeftest::makeLink(next, folder + "/a"));
                QVERIFY(zeftest::makeLink(next, folder + "/b"));
                folder = next;
                copied += "/n";
                want << copied + "/" << copied + "/g.txt";
            }
        } else {
            // same.txt points to a file inside T. It gets no copy of its own and no message,
            // because f.txt is copied through its own path; out.txt points outside and is
            // reported.
            QVERIFY(zeftest::makeLink(top + "/f.txt", top + "/same.txt"));
            QVERIFY(zeftest::makeLink(m_src + "/beside.txt", top + "/out.txt"));
            warnings << zeftest::LogLine{QtWarningMsg, linkWarning(top + "/out.txt")};
        }
        want.sort();
        auto s = session();
        zeftest::LogCapture capture;
        QVERIFY(s->fm->writeToUSB(QVariantList{top}));
        QCOMPARE(s->rec.events, events);
        // For the doubling tree the list is still empty here, which demands that the copy logs
        // nothing at all.
        ZEF_EXPECT_LOG(capture, warnings);
        QCOMPARE(zeftest::treeOf(m_usb), want);
    }

    // Links left out do not end the copy: every entry after them is copied,
    // and one message at the end names them, ten at most.
    void linksLeftOutAreReportedOnceAtTheEnd_data()
    {
        // The total is this number plus two: 8 gives exactly ten names, and 9 gives eleven, of
        // which ten are named and "and 1 more" stands for B/deep/out1.
        QTest::addColumn<int>("first"); // links out in the first folder; the second holds two
        QTest::addColumn<QString>("named");
        QTest::newRow("three") << 1 << "A/out0\nB/deep/out0\nB/deep/out1";
        QTest::newRow("ten") << 8
                             << "A/out0\nA/out1\nA/out2\nA/out3\nA/out4\nA/out5\nA/out6\nA/out7\n"
                                "B/deep/out0\nB/deep/out1";
        QTest::newRow("eleven") << 9
                                << "A/out0\nA/out1\nA/out2\nA/out3\nA/out4\nA/out5\nA/out6\nA/out7\n"
                                   "A/out8\nB/deep/out0\nand 1 more";
        // Names sort as text, so out10 comes right after out1. The ten places end at A/out8, and
        // A/out9 and the two links in B make "and 3 more".
        QTest::newRow("thirteen") << 11
                                  << "A/out0\nA/out1\nA/out10\nA/out2\nA/out3\nA/out4\nA/out5\n"
                                     "A/out6\nA/out7\nA/out8\nand 3 more";
    }
    void linksLeftOutAreReportedOnceAtTheEnd()
    {
        QFETCH(int, first);
        QFETCH(QString, named);
        QVERIFY(zeftest::makeFile(m_base + "/outside/o.txt", 30));
        QVERIFY(zeftest::makeFile(m_src + "/A/a.txt", 10));
        QVERIFY(zeftest::makeFile(m_src + "/B/deep/b.txt", 20));
        QVERIFY(zeftest::makeFile(m_src + "/after.txt", 40));
        for (int i = 0; i < first; ++i)
            QVERIFY(zeftest::makeLink(m_base + "/outside/o.txt", m_src + "/A/out" + QString::number(i)));
        // These links point to a folder, those in A to a file. Both kinds are reported in the same
        // way and in one list across the sources.
        for (int i = 0; i < 2; ++i)
            QVERIFY(zeftest::makeLink(m_base + "/outside", m_src + "/B/deep/out" + QString::number(i)));
        auto s = session();
        zeftest::LogCapture capture;
        // after.txt comes last, so its arrival shows that links left out in earlier sources do not
        // stop the later ones.
        QVERIFY(s->fm->writeToUSB(QVariantList{m_src + "/A", m_src + "/B", m_src + "/after.txt"}));
        QCOMPARE(s->rec.events, (QStringList{"error 23|" + named, "done"}));
        // The limit of ten holds for the message only; the log has one line per link.
        QCOMPARE(capture.take().size(), first + 2);
        QCOMPARE(zeftest::treeOf(m_usb),
                 (QStringList{"A/", "A/a.txt", "B/", "B/deep/", "B/deep/b.txt", "after.txt"}));
    }

    // Copying the drive's own folder into itself does not copy the copy.
    void copyInsideItsOwnSource()
    {
        QVERIFY(zeftest::makeFile(m_usb + "/r.txt", 10));
        QVERIFY(zeftest::makeFile(m_usb + "/sub/s.txt", 10));
        auto s = session();
        zeftest::LogCapture capture;
        QVERIFY(s->fm->writeToUSB(QVariantList{m_usb}));
        // The skipped output folder is logged but is no loss to the user, so no error precedes
        // "done".
        QCOMPARE(s->rec.events, QStringList{"done"});
        ZEF_EXPECT_LOG(capture, {{QtWarningMsg, copyWarning(m_usb + "/usb1")}});
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"r.txt", "sub/", "sub/s.txt", "usb1/", "usb1/r.txt",
                                                      "usb1/sub/", "usb1/sub/s.txt"}));
    }

    // The GUI thread keeps handling events while the worker runs: here the
    // worker reads a pipe that only a timer on the GUI thread feeds. A
    // watchdog feeds it after a long wait, so a stuck loop fails instead of
    // hanging. The browser moving on meanwhile does not move the copy.
    void eventsFlowDuringTheCopy()
    {
        const QString pipe = m_src + "/pipe";
        // A named pipe stands in for a slow file: opening it for reading waits until someone opens
        // it for writing.
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // The open returns only once the copy has opened the pipe for reading,
        // which proves the copy was under way. Qt's copy may find the pipe
        // empty and close it before the write, so the write may meet a closed
        // pipe: that must not kill the test.
        const auto previousSigpipe = ::signal(SIGPIPE, SIG_IGN);
        // Returns true once the pipe could be opened for writing. The result of the write is
        // dropped on purpose, since a reader that has already gone makes it fail without harm to
        // the test.
        auto feed = [pipe] {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            if (fd < 0)
                return false;
            (void)!::write(fd, "hello", 5);
            ::close(fd);
            return true;
        };
        std::mutex mutex;
        std::condition_variable wake;
        // Both flags are shared with the watchdog thread and guarded by the mutex until that
        // thread is joined.
        bool fedByGui = false, finished = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate is checked before waiting too, so a notification sent before the
            // watchdog gets here is not lost. After 30 seconds with neither flag set it returns
            // false, and the watchdog feeds the pipe.
            if (!wake.wait_for(lock, std::chrono::seconds(30), [&] { return fedByGui || finished; }))
                feed();
        });
        QVERIFY(zeftest::makeFile(m_src + "/after.txt", 10));
        auto s = session();
        // A timer of 0 ms still needs an event loop to fire. The first one to run is inside
        // writeToUSB, so the callback runs while the copy is under way.
        QTimer::singleShot(0, [&] {
            s->fm->cdHome();
            // Feeding blocks until the worker opens the pipe, so it happens before the mutex is
            // taken. With the mutex held, the watchdog could not return from its timed wait to
            // help.
            const bool ok = feed();
            std::lock_guard<std::mutex> lock(mutex);
            fedByGui = ok;
            wake.notify_all();
        });
        QVERIFY(s->fm->writeToUSB(QVariantList{pipe, m_src + "/after.txt"}));
        {
            // Releases the watchdog at once if the copy ended without the timer; otherwise the
            // join below would wait for the rest of the 30 seconds.
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            wake.notify_all();
        }
        // The watchdog uses locals of this function by reference, so it has to end before they do.
        watchdog.join();
        ::signal(SIGPIPE, previousSigpipe);
        // Stays false if the watchdog had to feed the pipe, which turns a blocked event loop into
        // a failure.
        QVERIFY(fedByGui);
        // The refresh comes from cdHome() in the timer. Its place before "done" shows that the
        // event was handled during the copy and not after it.
        QCOMPARE(s->rec.events, (QStringList{"refresh", "done"}));
        QCOMPARE(s->fm->pathName(), m_home);
        // Both files are on the drive although the browser went home before the first was read:
        // the target was fixed when the copy began. Only names are compared, as the pipe may have
        // been read empty.
        QCOMPARE(zeftest::treeOf(m_usb), (QStringList{"after.txt", "pipe"}));
        QCOMPARE(zeftest::treeOf(m_home), QStringList());
    }
};

// Provides an application object without a display, enough for the signals, timers and event loops
// used here. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestFileManagerDrive)
#include "tst_filemanagerdrive.moc"
