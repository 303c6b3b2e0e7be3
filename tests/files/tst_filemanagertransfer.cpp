// Remote listings and transfers between two file managers joined by queued
// connections, as two parties would be. Everything a receiver takes is
// hostile here: names, archives and the archiver itself (stub scripts).

#include "FileFixtures.h"
#include "FileManager.h"
#include "FileManagerEvents.h"
#include "FileSizeLimit.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using zeftest::makeDir;
using zeftest::makeFile;
using zeftest::makeLink;
using zeftest::makeScript;
using zeftest::readFile;
using zeftest::treeOf;

namespace {

// One member of a ustar archive built byte by byte, so a test can put in
// what no well-behaved archiver would.
struct Member {
    // Folders end in "/". tarOf writes at most 99 bytes of it.
    QByteArray name;
    char type = '0'; // '0' file, '1' hard link, '2' symbolic link, '5' folder, '6' FIFO
    // Written for type '0' only; for other types it is ignored.
    QByteArray data;
    // Goes into the header as it is, set-id bits included.
    int mode = 0644;
    // Target of a link of type '1' or '2', cut to 99 bytes like the name.
    QByteArray link;
};

// Writes a number field of a tar header: width counts the closing NUL, which is already in the
// block. For 0644 and width 8 that gives "0000644" and the NUL. The value must fit in width - 1
// digits; a longer one would lengthen the block and shift the fields behind it.
void putOctal(QByteArray& block, int at, int width, qint64 value)
{
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    block.replace(at, width - 1, digits);
}

// Each member becomes a header block of 512 bytes, followed for files by the data filled up to
// whole blocks. Names, types and links are not checked, and members keep their order, which
// matters where one writes through a link made by another.
QByteArray tarOf(QList<Member> const& members)
{
    QByteArray out;
    for (Member const& m : members) {
        QByteArray h(512, '\0');
        // Replaces exactly as many bytes as it writes, so the block stays at 512. The limit of 99
        // leaves a NUL at the end of the field of 100.
        h.replace(0, qMin(m.name.size(), 99), m.name.left(99));
        putOctal(h, 100, 8, m.mode);
        putOctal(h, 108, 8, 0);
        putOctal(h, 116, 8, 0);
        // The size is zero for everything but files, since no data follows. With another value a
        // reader would take the next header for data.
        putOctal(h, 124, 12, m.type == '0' ? m.data.size() : 0);
        putOctal(h, 136, 12, 1700000000);
        // The checksum is defined over the header with its own field full of spaces, so they must
        // be there before the bytes are added up.
        h.replace(148, 8, QByteArray(8, ' '));
        h[156] = m.type;
        h.replace(157, qMin(m.link.size(), 99), m.link.left(99));
        // The text is split because "\000" would be read as a single character. The length 8 is
        // given since the text contains a NUL.
        h.replace(257, 8,
                  QByteArray("ustar\0"
                             "00",
                             8));
        int sum = 0;
        for (char c : h)
            sum += uchar(c);
        // Six octal digits and a NUL; the eighth byte keeps its space. The bytes are added as
        // unsigned, because char may be signed.
        h.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
        out += h;
        if (m.type == '0') {
            out += m.data;
            // Fills up the last block: 1 byte of data gets 511 zeros, 512 bytes get none. Without
            // the outer remainder a full block would be followed by an empty one.
            out += QByteArray((512 - m.data.size() % 512) % 512, '\0');
        }
    }
    // Two blocks of zeros mark the end of a tar archive.
    return out + QByteArray(1024, '\0');
}

// The system's own text for an error number, so expected messages match in any language.
QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

// Lets QList<Member> serve as a column type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Member)

class TestFileManagerTransfer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Sender's folder, receiver's folder, a folder nothing may write to, and one for scripts that
    // stand in for tar. They lie side by side, so "../outside" from m_b leads to the third.
    QString m_a, m_b, m_outside, m_stubs;

    // The recorder is destroyed before the manager it is attached to, as members go in reverse
    // order.
    struct Party {
        std::unique_ptr<FileManager> fm;
        zeftest::FileManagerEvents rec;
    };
    // Archiver and time limit can be set for each side, so a test can give one of them a stub and
    // leave the other the real tar.
    std::unique_ptr<Party> party(QString const& dir, QString const& tar = "tar", int limitMs = 30000)
    {
        FileManager::Environment env = FileManager::Environment::fromSystem();
        env.mountedVolumeRoots = [] { return QStringList(); };
        env.tarProgram = tar;
        env.tarTimeoutMs = limitMs;
        auto p = std::make_unique<Party>();
        p->fm = std::make_unique<FileManager>(env);
        p->fm->setPathName(dir);
        // Attached after the folder is set, so that setting it up leaves no events.
        p->rec.attach(p->fm.get());
        return p;
    }
    // Sender and receiver joined as two parties would be.
    static void join(FileManager* from, FileManager* to)
    {
        // Queued, so a send returns before the receiver has handled anything. Tests can thus look
        // at the sender's events first and wait for the receiver afterwards.
        QObject::connect(from, &FileManager::sig_sendTestData, to, &FileManager::slot_sendTestData,
                         Qt::QueuedConnection);
        // Both signals are queued to the same object and so arrive in the order sent: files,
        // folders, then the end message. The connection runs one way only.
        QObject::connect(from, &FileManager::sig_sendDirectory, to, &FileManager::slot_sendDirectory,
                         Qt::QueuedConnection);
    }
    // The spy may be set up after the send, because queued messages are handled only once wait()
    // runs the event loop. If they were handled before this call, the signal would be missed.
    // False after 20 seconds.
    static bool waitForEnd(Party& receiver)
    {
        QSignalSpy done(receiver.fm.get(), &FileManager::sig_transferDone);
        return done.wait(20000);
    }
    // A set run1 in m_a: header, two data files, one clip, and a set run2
    // beside it.
    void makeSets()
    {
        QVERIFY(zeftest::makeRecordFile(m_a + "/run1_hdr.dat", zeftest::headerRecord("R1")));
        QVERIFY(makeFile(m_a + "/.run1.dir/d1.bin", 3000));
        // Larger than the 16384 bytes that shortWriteLeavesNoPartialFile allows, while d1.bin with
        // 3000 fits.
        QVERIFY(makeFile(m_a + "/.run1.dir/d2.bin", 70000));
        QVERIFY(zeftest::makeRecordFile(m_a + "/run1_clip1.dat",
                                        zeftest::clipRecord("run1_hdr.dat", "R1", 1, 2)));
        // This set has no data folder, only a header and a clip.
        QVERIFY(zeftest::makeRecordFile(m_a + "/run2_hdr.dat", zeftest::headerRecord("R2")));
        QVERIFY(zeftest::makeRecordFile(m_a + "/run2_clip1.dat",
                                        zeftest::clipRecord("run2_hdr.dat", "R2", 1, 2)));
    }
    // Entries ending in "/" are folders and are skipped, so the lists made for treeOf can be
    // passed as they are.
    void verifySameFiles(QString const& from, QString const& to, QStringList const& entries)
    {
        for (QString const& e : entries)
            if (!e.endsWith('/'))
                QVERIFY2(readFile(from + "/" + e) == readFile(to + "/" + e), qPrintable(e));
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The temporary path may lead through a link. archiverStubs compares m_a with the output
        // of pwd, which can be the resolved path, so links are resolved here once for all.
        const QString base = QFileInfo(m_tmp->path()).canonicalFilePath();
        m_a = base + "/a";
        m_b = base + "/b";
        m_outside = base + "/outside";
        m_stubs = base + "/stubs";
        for (QString const& d : {m_a, m_b, m_outside, m_stubs})
            QVERIFY(makeDir(d));
        // The file that names and archives leading out of the receiver's folder aim at. Its
        // content must still be "keep" afterwards.
        QVERIFY(zeftest::writeFile(m_outside + "/keep.txt", "keep"));
    }
    void cleanup() { m_tmp.reset(); }

    // --- remote listing ---

    void refreshFromServer()
    {
        auto p = party(m_a);
        QSignalSpy external(p->fm.get(), &FileManager::sig_isExternalDrive);
        QSignalSpy asked(p->fm.get(), &FileManager::sig_getTestDataFiles);
        // Outside remote mode the call only stores the flag: no request goes out.
        p->fm->refreshFromServer("", true);
        QCOMPARE(p->fm->isExternalDrive(), true);
        // Storing the flag this way must not raise the signal, in remote mode either.
        QCOMPARE(external.size(), 0);
        QCOMPARE(asked.size(), 0);
        QCOMPARE(p->rec.take(), QStringList());

        p->fm->setRemoteMode(true);
        p->fm->refreshFromServer("/peer/dir", false);
        QCOMPARE(p->fm->isExternalDrive(), false);
        QCOMPARE(external.size(), 0);
        // One request with the folder and the flag as given. The folder does not exist here and
        // need not, since it is the peer's.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(), QList<QVariant>({"/peer/dir", false}));
    }

    void listingFromThePeer_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("withDirectories");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<int>("rows"); // -1: nothing applied
        // A listing is dropped by a manager that is not active, even in remote mode.
        QTest::newRow("inactive") << false << true << true << "/peer/x" << -1;
        // Five rows are two folders and three files; without folders only the files remain.
        QTest::newRow("remote, folders and files") << true << true << true << "/peer/x" << 5;
        QTest::newRow("remote, files only") << true << true << false << "/peer/x" << 3;
        // The placeholders are needed because this function runs before init, when m_b is still
        // empty.
        QTest::newRow("local, into the folder") << true << false << true << "<b>" << 5;
        QTest::newRow("local, no such folder") << true << false << true << "<none>" << -1;
    }
    void listingFromThePeer()
    {
        QFETCH(bool, active);
        QFETCH(bool, remote);
        QFETCH(bool, withDirectories);
        QFETCH(QString, directory);
        QFETCH(int, rows);
        directory.replace("<b>", m_b).replace("<none>", m_b + "/none");
        QVERIFY(makeFile(m_a + "/local.dat", 5));
        auto p = party(m_a);
        const FileDataModel* model = p->fm->getFileDataModel(); // one local row
        p->fm->setShowFilesAndDirectories(withDirectories);
        p->fm->setRemoteMode(remote);
        p->fm->setActive(active);
        // Drops the events of the setup.
        p->rec.take();
        const QString pathBefore = p->fm->fullPathName();
        // Made after the setup, so it counts only what the listing causes.
        QSignalSpy applied(p->fm.get(), &FileManager::sig_refreshFromServer);

        // Types 7 to 9 and sizes 1536, 3072 and 4608 are unlike those of any local file, so the
        // rows can only come from this list.
        QList<ITYPE_file> files;
        for (int i = 0; i < 3; ++i)
            files << ITYPE_file(7 + i, QString("Test %1").arg(i), QString("t%1_hdr.dat").arg(i), "d",
                                1536 * (i + 1), "notes", QString("/peer/.t%1.dir").arg(i));
        p->fm->slot_sendTestDataFiles(directory, {"dirA", "dirB"}, files);

        // A listing that is refused changes nothing: same folder, same local row, no signal.
        if (rows < 0) {
            QCOMPARE(applied.size(), 0);
            QCOMPARE(p->fm->fullPathName(), pathBefore);
            QCOMPARE(model->rows().size(), 1);
            QCOMPARE(model->rows().first().fileName, QString("local.dat"));
            return;
        }
        QCOMPARE(applied.size(), 1);
        QCOMPARE(p->fm->fullPathName(), directory);
        if (remote) // a local pane is read from the folder again
            QCOMPARE(p->fm->getDirectoryNames().mid(0, 2), QStringList({"dirA", "dirB"}));
        // In local mode too the rows are those sent, although no such files exist in m_b.
        const QVector<S_FILE> got = model->rows();
        QCOMPARE(got.size(), rows);
        // Folders come first: 5 rows put the first file at 2, 3 rows at 0.
        const int first = rows - 3;
        if (first == 2) {
            QCOMPARE(got.at(0).fileType, 0);
            QCOMPARE(got.at(0).fileName, QString("dirA"));
            QCOMPARE(got.at(1).fileDisplayName, QString("dirB"));
        }
        for (int i = 0; i < 3; ++i) {
            const S_FILE& r = got.at(first + i);
            QCOMPARE(r.fileType, 7 + i);
            QCOMPARE(r.fileDisplayName, QString("Test %1").arg(i));
            QCOMPARE(r.fileName, QString("t%1_hdr.dat").arg(i));
            QCOMPARE(r.fileDate, QString("d"));
            QCOMPARE(r.fileSize, qint64(1536 * (i + 1)));
            QCOMPARE(r.fileSizeText, p->fm->getFileSizeString(1536 * (i + 1)));
            QCOMPARE(r.fileNotes, QString("notes"));
            QCOMPARE(r.dataDirName, QString("/peer/.t%1.dir").arg(i));
            // The listing carries neither a start nor a path, so these have fixed values.
            QCOMPARE(r.startIndex, 1);
            QCOMPARE(r.path, QString());
        }
    }

    // --- transfers ---

    void roundTrip()
    {
        makeSets();
        QVERIFY(makeFile(m_a + "/folder/f.bin", 5000));
        QVERIFY(makeFile(m_a + "/folder/sub/.g.bin", 700));
        // An empty folder has no file to bring it along and must arrive all the same.
        QVERIFY(makeDir(m_a + "/folder/empty"));
        auto a = party(m_a);
        auto b = party(m_b);
        join(a->fm.get(), b->fm.get());
        QSignalSpy sent(a->fm.get(), &FileManager::sig_sendTestData);
        QSignalSpy folders(a->fm.get(), &FileManager::sig_sendDirectory);

        // The second list goes with the first, entry by entry: 1 for a file, 0 for a folder, as in
        // the rows.
        a->fm->sendFilesAndDirectories({m_a + "/run1_hdr.dat", m_a + "/folder"}, {1, 0});
        QCOMPARE(a->rec.take(), QStringList{"refresh"});
        QStringList names;
        for (auto const& m : sent)
            names << m.at(0).toString();
        // Header, two data files, one clip and the end message.
        QCOMPARE(names.size(), 5);
        QCOMPARE(names.at(0), QString("run1_hdr.dat"));
        // Compared as a set, because the order within the data folder depends on the file system.
        QCOMPARE(QSet<QString>({names.at(1), names.at(2)}),
                 QSet<QString>({".run1.dir/d1.bin", ".run1.dir/d2.bin"}));
        QCOMPARE(names.at(3), QString("run1_clip1.dat"));
        // An empty name with empty data is the end message. It comes last and is what makes the
        // receiver report that the transfer is done.
        QCOMPARE(names.at(4), QString());
        QCOMPARE(sent.at(4).at(1).toByteArray(), QByteArray());
        // The folder travels as a single archive with its own signal, not file by file.
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().first().toString(), QString("folder"));

        QVERIFY(waitForEnd(*b));
        QCOMPARE(b->rec.take(), QStringList{"transferDone"});
        QVERIFY(b->rec.onGuiThread);
        // Nothing of run2 is in the list: a header takes only the companions of its own set.
        const QStringList want{".run1.dir/",     ".run1.dir/d1.bin", ".run1.dir/d2.bin", "folder/",
                               "folder/empty/",  "folder/f.bin",     "folder/sub/",      "folder/sub/.g.bin",
                               "run1_clip1.dat", "run1_hdr.dat"};
        QStringList got = treeOf(m_b);
        got.sort();
        QCOMPARE(got, want);
        verifySameFiles(m_a, m_b, want);
    }

    void existingFileDropsTheRestOfTheSend()
    {
        makeSets();
        QVERIFY(zeftest::writeFile(m_b + "/run1_hdr.dat", "mine"));
        auto a = party(m_a);
        auto b = party(m_b);
        join(a->fm.get(), b->fm.get());
        a->fm->sendFilesAndDirectories({m_a + "/run1_hdr.dat"}, {1});
        QVERIFY(waitForEnd(*b));
        // The header is refused first, and the data files and clip after it are dropped without
        // errors of their own. The end message still gets through.
        QCOMPARE(b->rec.take(), QStringList({"error 79|\nrun1_hdr.dat", "transferDone"}));
        QCOMPARE(treeOf(m_b), QStringList{"run1_hdr.dat"});
        QCOMPARE(readFile(m_b + "/run1_hdr.dat"), QByteArray("mine"));

        // The end message has closed the refused send, so the next one is taken as usual.
        a->fm->sendFilesAndDirectories({m_a + "/run2_hdr.dat"}, {1});
        QVERIFY(waitForEnd(*b));
        QCOMPARE(b->rec.take(), QStringList{"transferDone"});
        QVERIFY(QFileInfo::exists(m_b + "/run2_hdr.dat"));
        QVERIFY(QFileInfo::exists(m_b + "/run2_clip1.dat"));
    }

    void existingFolderRunsNoTar()
    {
        QVERIFY(makeFile(m_a + "/folder/f.bin", 50));
        QVERIFY(makeDir(m_b + "/folder"));
        // The stub leaves the file "ran" as proof that it was started.
        QVERIFY(makeScript(m_stubs + "/tar", "echo ran >> " + QFile::encodeName(m_stubs) + "/ran\n"));
        auto a = party(m_a);
        // Only the receiver gets the stub; the sender packs with the real tar.
        auto b = party(m_b, m_stubs + "/tar");
        join(a->fm.get(), b->fm.get());
        a->fm->sendFilesAndDirectories({m_a + "/folder"}, {0});
        QVERIFY(waitForEnd(*b));
        QCOMPARE(b->rec.take(), QStringList({"error 79|\nfolder", "transferDone"}));
        // The folder's name is checked before the archiver is started.
        QVERIFY(!QFileInfo::exists(m_stubs + "/ran"));
        QCOMPARE(treeOf(m_b), QStringList{"folder/"});
    }

    void shortWriteLeavesNoPartialFile()
    {
        makeSets();
        auto a = party(m_a);
        auto b = party(m_b);
        join(a->fm.get(), b->fm.get());
        {
            // d1.bin with 3000 bytes fits, d2.bin with 70000 does not. The limit must last through
            // the wait, since the receiver writes only while the event loop runs.
            zeftest::FileSizeLimit limit(16384);
            QVERIFY(limit.ok());
            a->fm->sendFilesAndDirectories({m_a + "/run1_hdr.dat"}, {1});
            QVERIFY(waitForEnd(*b));
        }
        const QStringList events = b->rec.take();
        QCOMPARE(events.size(), 2);
        // The message gives the full path and the system's reason for a write beyond the limit.
        QCOMPARE(events.at(0), "error 93|" + m_b + "/.run1.dir/d2.bin\n" + reasonOf(EFBIG));
        QCOMPARE(events.at(1), QString("transferDone"));
        // What came before stays; the cut file and the rest of the send do not.
        QStringList got = treeOf(m_b);
        got.removeAll(".run1.dir/d1.bin"); // the file system's order decides whether it came first
        // d2.bin is removed, not left cut short. The clip is missing too, because it is sent after
        // the data files.
        QCOMPARE(got, QStringList({".run1.dir/", "run1_hdr.dat"}));
    }

    void endMessageWaitsForTheFileBeforeIt()
    {
        auto b = party(m_b);
        // Large enough that writing it takes time, so an end message handled too early would find
        // the file unfinished.
        const QByteArray big(48 * 1024 * 1024, 'z');
        qint64 sizeAtEnd = -1;
        // Reads the size at the very moment of the signal; after the wait a late write could hide
        // a wrong order. Left at -1, the signal never came.
        connect(b->fm.get(), &FileManager::sig_transferDone, this,
                [&] { sizeAtEnd = QFileInfo(m_b + "/big.bin").size(); });
        QMetaObject::invokeMethod(b->fm.get(), "slot_sendTestData", Qt::QueuedConnection,
                                  Q_ARG(QString, "big.bin"), Q_ARG(QByteArray, big));
        // Queued right behind the file, as a real send would do it.
        QMetaObject::invokeMethod(b->fm.get(), "slot_sendTestData", Qt::QueuedConnection, Q_ARG(QString, ""),
                                  Q_ARG(QByteArray, QByteArray()));
        QVERIFY(waitForEnd(*b));
        QCOMPARE(sizeAtEnd, qint64(big.size()));
        QCOMPARE(b->rec.take(), QStringList{"transferDone"});
    }

    // --- hostile input ---

    void receivedNamesStayInside_data()
    {
        QTest::addColumn<QString>("name");
        // 93 for a name that is refused, 79 for one that is already taken.
        QTest::addColumn<int>("code");
        QTest::newRow("parent") << "../keep.txt" << 93;
        // Down one folder and up two: from m_b this ends in the folder beside it. Looking only at
        // the start of the name would not catch it.
        QTest::newRow("parent below") << "sub/../../outside/keep.txt" << 93;
        QTest::newRow("folder is parent") << "../x" << 93;
        QTest::newRow("just parent") << ".." << 93;
        QTest::newRow("dot") << "." << 93;
        QTest::newRow("dot folder") << "./x" << 93;
        QTest::newRow("absolute") << "<outside>/keep.txt" << 93;
        QTest::newRow("root slash") << "/x" << 93;
        QTest::newRow("empty folder part") << "a//x" << 93;
        QTest::newRow("empty file part") << "a/" << 93;
        // A name may have one folder and one file part, as in ".run1.dir/d1.bin", and no more.
        QTest::newRow("three parts") << "a/b/c" << 93;
        // System calls end a path at the NUL, so this name would be checked as a whole but opened
        // as "x".
        QTest::newRow("NUL") << QString("x") + QChar(0) + "y" << 93;
        QTest::newRow("NUL folder") << QString("x") + QChar(0) + "/y" << 93;
        // Nothing in the text of this name is wrong. Only a look at the disk shows that its folder
        // is a link leading out.
        QTest::newRow("linked folder") << "linkdir/new.txt" << 93;
        QTest::newRow("link to a file") << "linkfile" << 79;
        // A plain test for existence follows the link and finds nothing, but writing would create
        // the file outside. The link itself must count as taken.
        QTest::newRow("dangling link") << "dangling" << 79;
    }
    void receivedNamesStayInside()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        name.replace("<outside>", m_outside);
        QVERIFY(makeLink(m_outside, m_b + "/linkdir"));
        QVERIFY(makeLink(m_outside + "/keep.txt", m_b + "/linkfile"));
        QVERIFY(makeLink(m_outside + "/new.txt", m_b + "/dangling"));
        // Covers the whole temporary folder, not just m_b, so that a file written outside is seen.
        const QStringList before = treeOf(m_tmp->path());
        auto b = party(m_b);

        b->fm->slot_sendTestData(name, "hostile");
        b->fm->slot_sendTestData("after.txt", "dropped"); // the rest of the send
        b->fm->slot_sendTestData("", QByteArray());
        // Lets work queued by the three calls run before the events are read.
        QCoreApplication::processEvents();
        const QStringList events = b->rec.take();
        QCOMPARE(events.size(), 2);
        // For 79 the text is fixed. For 93 a reason follows the name, and it differs from row to
        // row.
        if (code == 79)
            QCOMPARE(events.at(0), "error 79|\n" + name);
        else
            QVERIFY2(events.at(0).startsWith("error 93|" + name + "\n"), qPrintable(events.at(0)));
        QCOMPARE(events.at(1), QString("transferDone"));
        // This also shows that after.txt, a harmless name, was dropped with the rest of the send.
        QCOMPARE(treeOf(m_tmp->path()), before);
        QCOMPARE(readFile(m_outside + "/keep.txt"), QByteArray("keep"));
    }

    void hostileArchivesAreRefused_data()
    {
        QTest::addColumn<QList<Member>>("members");
        // A well-formed folder and file put in front of the bad member, so that a row fails for
        // that member alone.
        const Member dir{"pkg/", '5', {}, 0755, {}};
        const Member plain{"pkg/a.txt", '0', "a", 0644, {}};
        // From the private folder beside the target, three levels up is the
        // test's own folder.
        QTest::newRow("parent member")
            << QList<Member>{dir, {"pkg/../../../outside/keep.txt", '0', "evil", 0644, {}}};
        // One level less than in the row before, as the path does not start inside pkg.
        QTest::newRow("parent member at the top")
            << QList<Member>{{"../../outside/keep.txt", '0', "evil", 0644, {}}};
        QTest::newRow("absolute member")
            << QList<Member>{dir, plain, {"<outside>/keep.txt", '0', "evil", 0644, {}}};
        // The link comes first and the file second. An unpacker that makes the link and then
        // follows it would write to the outside folder, though neither name looks wrong.
        QTest::newRow("write through an absolute link") << QList<Member>{
            dir, {"pkg/l", '2', {}, 0777, "<outside>"}, {"pkg/l/keep.txt", '0', "evil", 0644, {}}};
        QTest::newRow("write through a relative link") << QList<Member>{
            dir, {"pkg/l", '2', {}, 0777, "../../../outside"}, {"pkg/l/keep.txt", '0', "evil", 0644, {}}};
        // Refused even though the target lies within the folder: links are not accepted at all.
        QTest::newRow("a link inside") << QList<Member>{dir, plain, {"pkg/l", '2', {}, 0777, "a.txt"}};
        QTest::newRow("a second name for a file")
            << QList<Member>{dir, plain, {"pkg/h", '1', {}, 0644, "pkg/a.txt"}};
        // One stray member spoils the archive: the good folder is not kept either.
        QTest::newRow("member outside the folder")
            << QList<Member>{dir, plain, {"other/b.txt", '0', "b", 0644, {}}};
        QTest::newRow("only another folder") << QList<Member>{{"other/b.txt", '0', "b", 0644, {}}};
        QTest::newRow("FIFO member") << QList<Member>{dir, plain, {"pkg/fifo", '6', {}, 0644, {}}};
        QTest::newRow("the folder is a file") << QList<Member>{{"pkg", '0', "x", 0644, {}}};
        // No members stands for bytes that are no archive; the test puts plain text in their
        // place.
        QTest::newRow("not an archive") << QList<Member>{};
    }
    void hostileArchivesAreRefused()
    {
        QFETCH(QList<Member>, members);
        // The path of the outside folder is known only after init, so it is filled in here, in
        // names and link targets alike.
        for (Member& m : members) {
            m.name.replace("<outside>", QFile::encodeName(m_outside));
            m.link.replace("<outside>", QFile::encodeName(m_outside));
        }
        const QByteArray archive = members.isEmpty() ? QByteArray("no archive at all") : tarOf(members);
        const QStringList before = treeOf(m_tmp->path());
        auto b = party(m_b);
        b->fm->slot_sendDirectory("pkg", archive);
        // The same single error for every kind of bad archive, with the name of the folder.
        QCOMPARE(b->rec.take(), QStringList{"error 91|pkg"});
        // Nothing remains in the receiver's folder either, neither parts of pkg nor the private
        // folder used for unpacking.
        QCOMPARE(treeOf(m_tmp->path()), before);
        QCOMPARE(readFile(m_outside + "/keep.txt"), QByteArray("keep"));
    }

    void setIdBitsNeverArrive_data()
    {
        QTest::addColumn<QByteArray>("unpacker"); // empty: the real archiver
        QTest::newRow("archiver") << QByteArray();
        // One that keeps the bits: they are cleared all the same.
        QTest::newRow("careless unpacker")
            << QByteArray("d=\"$7\"; mkdir -m 2755 \"$d/pkg\" \"$d/pkg/sub\" && "
                          "chmod 3777 \"$d/pkg/sub\" && printf '#!/bin/sh\\n' > "
                          "\"$d/pkg/tool\" && chmod 6755 \"$d/pkg/tool\"\n");
    }
    void setIdBitsNeverArrive()
    {
        QFETCH(QByteArray, unpacker);
        QString tar = "tar";
        if (!unpacker.isEmpty()) {
            tar = m_stubs + "/tar";
            // The script finds its target folder in $7. The arguments are -x, -f, the archive, two
            // options on owner and permissions, -C and the folder, so a change in their order
            // breaks this stub.
            QVERIFY(makeScript(tar, unpacker));
        }
        // Octal modes: 02755 has the set-group bit, 06755 both set-id bits, 03777 the set-group
        // and the sticky bit.
        const QByteArray archive = tarOf({{"pkg/", '5', {}, 02755, {}},
                                          {"pkg/tool", '0', "#!/bin/sh\n", 06755, {}},
                                          {"pkg/sub/", '5', {}, 03777, {}}});
        auto b = party(m_b, tar);
        b->fm->slot_sendDirectory("pkg", archive);
        // No event means success: such an archive is accepted and its bits are cleared, not
        // refused like those with links.
        QCOMPARE(b->rec.take(), QStringList());
        QCOMPARE(treeOf(m_b), QStringList({"pkg/", "pkg/sub/", "pkg/tool"}));
        for (const char* e : {"pkg", "pkg/tool", "pkg/sub"}) {
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(m_b + "/" + e).constData(), &st), 0);
            // Looks at the set-id bits alone; the sticky bit and the rest of the mode are left
            // open.
            QVERIFY2(!(st.st_mode & (S_ISUID | S_ISGID)), qPrintable(e));
        }
        QCOMPARE(readFile(m_b + "/pkg/tool"), QByteArray("#!/bin/sh\n"));
    }

    void folderNamedLikeAnOption()
    {
        // Read as an option this would run a command through the archiver.
        const QString name = "--use-compress-program=touch HACKED";
        QVERIFY(makeFile(m_a + "/" + name + "/f.bin", 100));
        auto a = party(m_a);
        auto b = party(m_b);
        join(a->fm.get(), b->fm.get());
        // Both sides use the real tar here, as only that would act on the option.
        a->fm->sendFilesAndDirectories({m_a + "/" + name}, {0});
        QVERIFY(waitForEnd(*b));
        QCOMPARE(a->rec.take(), QStringList{"refresh"});
        QCOMPARE(b->rec.take(), QStringList{"transferDone"});
        QCOMPARE(treeOf(m_b), QStringList({name + "/", name + "/f.bin"}));
        verifySameFiles(m_a, m_b, {name + "/f.bin"});
        // The command in the name would create this file in the folder where the archiver runs,
        // which can be the sender's or that of the test itself.
        QVERIFY(!QFileInfo::exists(m_a + "/HACKED"));
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/HACKED"));
    }

    void archiverStubs_data()
    {
        QTest::addColumn<QByteArray>("script");
        // 300 ms against a script that sleeps for 20 seconds. The other rows get 30 seconds, so
        // that their result does not come from the limit.
        QTest::addColumn<int>("limitMs");
        // Each stub records its arguments, one a line, and where it ran.
        QTest::newRow("too slow") << QByteArray("exec sleep 20\n") << 300;
        // Packing has -cf as its first argument and unpacking has -x, so the partial archive is
        // written only on the sender's side. A file being there must not count as success.
        QTest::newRow("fails after a partial archive")
            << QByteArray("[ \"$1\" = -cf ] && echo partial > \"$2\"\nexit 2\n") << 30000;
        // Ends by a signal and so has no exit code of its own, which must count as a failure too.
        QTest::newRow("killed") << QByteArray("[ \"$1\" = -cf ] && echo partial > \"$2\"\nkill -9 $$\n")
                                << 30000;
        // An exit code of 0 is not enough: the archive or the unpacked folder must really be
        // there.
        QTest::newRow("succeeds doing nothing") << QByteArray("exit 0\n") << 30000;
    }
    void archiverStubs()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, limitMs);
        const QByteArray record = QFile::encodeName(m_stubs) + "/args";
        // The first line recorded is the working folder, the arguments follow. Lines are appended,
        // so the file must be removed between two runs.
        QVERIFY(makeScript(m_stubs + "/tar", "pwd >> " + record +
                                                 "\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + record +
                                                 "; done\n" + script));
        // A folder whose name looks like options, to see how it is handed over.
        QVERIFY(makeFile(m_a + "/-rf/f.bin", 10));
        auto a = party(m_a, m_stubs + "/tar", limitMs);
        auto b = party(m_b, m_stubs + "/tar", limitMs);
        QSignalSpy folders(a->fm.get(), &FileManager::sig_sendDirectory);
        QElapsedTimer clock;
        clock.start();

        a->fm->sendFilesAndDirectories({m_a + "/-rf"}, {0});
        QCOMPARE(a->rec.take(), QStringList({"error 91|-rf", "refresh"}));
        // The partial archive of the failing stubs must not be sent.
        QCOMPARE(folders.size(), 0);
        QStringList args =
            QString::fromLocal8Bit(readFile(m_stubs + "/args")).split('\n', Qt::SkipEmptyParts);
        // Working folder, -cf, archive, "--" and the folder's name.
        QCOMPARE(args.size(), 5);
        QCOMPARE(args.at(0), m_a);
        QCOMPARE(args.at(1), QString("-cf"));
        QVERIFY(QFileInfo(args.at(2)).isAbsolute());
        QVERIFY(!QFileInfo::exists(args.at(2))); // its private folder is gone
        // After "--" the archiver takes "-rf" as a name. The name is relative, which works because
        // the archiver runs in the sender's folder.
        QCOMPARE(args.mid(3), QStringList({"--", "-rf"}));
        QVERIFY(QFile::remove(m_stubs + "/args"));

        // Taken after the record is removed, because the stubs folder lies in the same tree.
        const QStringList before = treeOf(m_tmp->path());
        b->fm->slot_sendDirectory("pkg", tarOf({{"pkg/a.txt", '0', "a", 0644, {}}}));
        QCOMPARE(b->rec.take(), QStringList{"error 91|pkg"});
        args = QString::fromLocal8Bit(readFile(m_stubs + "/args")).split('\n', Qt::SkipEmptyParts);
        // Working folder and seven arguments. The archive is well formed, so the failure is due to
        // the stub alone.
        QCOMPARE(args.size(), 8);
        QVERIFY(args.at(0).startsWith(m_b + "/")); // the private folder beside the target
        QCOMPARE(args.mid(1, 2), QStringList({"-x", "-f"}));
        QVERIFY(QFileInfo(args.at(3)).isAbsolute());
        QVERIFY(!QFileInfo::exists(args.at(3)));
        // The folder after -C is the one the archiver runs in. The two options keep owners and
        // exact permissions in the archive from being applied, which tar does by default when run
        // as root.
        QCOMPARE(args.mid(4), QStringList({"--no-same-owner", "--no-same-permissions", "-C", args.at(0)}));
        // Removed before the trees are compared, or the record itself would count as a change.
        QVERIFY(QFile::remove(m_stubs + "/args"));
        QCOMPARE(treeOf(m_tmp->path()), before);
        // Two runs with a limit of 300 ms each. Had either waited for the script to wake up, this
        // would take 20 seconds or more.
        QVERIFY(clock.elapsed() < 10000);
    }
};

// Gives the tests the event loop that queued messages need, without a display.
QTEST_GUILESS_MAIN(TestFileManagerTransfer)
#include "tst_filemanagertransfer.moc"
