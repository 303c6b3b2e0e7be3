// TSV jobs read from test-data files (seen through the job runner hook),
// the software update image, version texts and sensor installation.

#include "FileFixtures.h"
#include "FileManager.h"
#include "FileManagerEvents.h"

#include "AppConstants.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using zeftest::clipRecord;
using zeftest::headerRecord;
using zeftest::makeDir;
using zeftest::makeRecordFile;

namespace {

// Flattens a job into one line, so a test can compare a whole job as a single string and a failure
// prints it in full. Just the file name of the header path is kept, because its folder is a
// temporary one that differs on each run. A clip job reads "run1_clip1.dat|R1: 5,
// 10|/out/run1_clip1.tsv|7,2|3,0|5|10|1": file, test name, output, channels, requested channels,
// start, end and mode.
QString describe(S_TEST_FILE const& job)
{
    QStringList requested;
    for (int c : job.requestedChannels)
        requested << QString::number(c);
    return QStringList{QFileInfo(job.headerPath).fileName(),
                       job.testName,
                       job.tsvPath,
                       job.channelList.join(','),
                       requested.join(','),
                       QString::number(job.startIndex),
                       QString::number(job.endIndex),
                       QString::number(job.mode)}
        .join('|');
}

} // namespace

// Runs a FileManager against a temporary folder and replaced hooks, so no real drive is looked up
// and no TSV job is executed. Tests steer the manager through m_drives and m_mounter and read what
// it did from m_started, its getters and its signals.
class TestFileManagerUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir, m_media;
    // Shared with the hook inside the manager, so assigning to the list behind the pointer also
    // reaches a manager that already exists.
    std::shared_ptr<QStringList> m_drives;
    std::shared_ptr<QStringList> m_started; // what the job runner saw
    QString m_mounter;

    // Builds a manager from the system environment with some hooks replaced. m_mounter is copied
    // here, so a test must set it before calling this, while the drive list is read anew on each
    // lookup.
    std::unique_ptr<FileManager> manager()
    {
        FileManager::Environment env = FileManager::Environment::fromSystem();
        const auto drives = m_drives;
        env.mountedVolumeRoots = [drives] { return *drives; };
        env.isWritableRoot = [](QString const&) { return true; };
        const auto started = m_started;
        // Records the job and returns without doing the work, so nothing here ever reports a job
        // as finished. The number in front is the index the manager gave the job.
        env.tsvJobRunner = [started](int index, S_TEST_FILE const& job) {
            *started << QString::number(index) + ":" + describe(job);
        };
        // An empty m_mounter keeps the program that fromSystem() chose.
        if (!m_mounter.isEmpty())
            env.mounterProgram = m_mounter;
        return std::make_unique<FileManager>(env);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows don't
    // see each other's files or recorded jobs.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The canonical form resolves symbolic links in the temporary path, so paths compared as
        // text don't differ just because the system's temporary folder is a link.
        m_dir = QFileInfo(m_tmp->path()).canonicalFilePath() + "/data";
        m_media = QFileInfo(m_tmp->path()).canonicalFilePath() + "/media";
        QVERIFY(makeDir(m_media + "/usb1") && makeDir(m_media + "/usb2"));
        m_drives = std::make_shared<QStringList>(QStringList{"/"});
        m_started = std::make_shared<QStringList>();
        m_mounter.clear();
        QVERIFY(makeRecordFile(m_dir + "/run1_hdr.dat", headerRecord("R1")));
        QVERIFY(makeRecordFile(m_dir + "/run1_clip1.dat", clipRecord("run1_hdr.dat", "R1", 4, 9, {7, 7, 2})));
        // This file and other.dat below are inputs that must yield no job: one holds an empty
        // object, the other a full header whose record type is "trace".
        QVERIFY(zeftest::writeFile(m_dir + "/notjson.dat", "ZEF\n{}"));
        QJsonObject trace = headerRecord("T");
        trace["record type"] = "trace";
        QVERIFY(makeRecordFile(m_dir + "/other.dat", trace));
    }
    void cleanup() { m_tmp.reset(); }

    // --- TSV jobs ---

    void tsvJobs_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("gage");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("jobs");
        const QStringList both{"run1_hdr.dat", "run1_clip1.dat"};
        // The clip is written with range 4 to 9 and channels 7, 7, 2. The job must show 5 to 10,
        // one higher at both ends, and 7,2 with the duplicate dropped and the order kept. The last
        // field is the mode: 1 for gage, 2 for full, 3 for both, 0 for neither.
        QTest::newRow("header and clip, gage only")
            << both << true << false << 0 << 0
            << QStringList{"0:run1_hdr.dat|R1|/out/run1.tsv|3,7|3,0|0|0|1",
                           "1:run1_clip1.dat|R1: 5, 10|/out/run1_clip1.tsv|7,2|3,0|5|10|1"};
        // A given range replaces that of header and clip alike and is passed on as it is, without
        // the shift by one.
        QTest::newRow("a range given, full only")
            << both << false << true << 2 << 8
            << QStringList{"0:run1_hdr.dat|R1|/out/run1.tsv|3,7|3,0|2|8|2",
                           "1:run1_clip1.dat|R1: 5, 10|/out/run1_clip1.tsv|7,2|3,0|2|8|2"};
        // An end of 0 means no range was given, so the start of 2 is dropped too and the clip
        // keeps 5 to 10.
        QTest::newRow("no end given keeps the file's range, both")
            << both << true << true << 2 << 0
            << QStringList{"0:run1_hdr.dat|R1|/out/run1.tsv|3,7|3,0|0|0|3",
                           "1:run1_clip1.dat|R1: 5, 10|/out/run1_clip1.tsv|7,2|3,0|5|10|3"};
        // The index counts jobs, not input files: the header is fourth in the list but still gets
        // 0.
        QTest::newRow("no test-data files skipped, neither")
            << QStringList{"notjson.dat", "other.dat", "missing.dat", "run1_hdr.dat"} << false << false << 0
            << 0 << QStringList{"0:run1_hdr.dat|R1|/out/run1.tsv|3,7|3,0|0|0|0"};
    }
    void tsvJobs()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, gage);
        QFETCH(bool, full);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QStringList, jobs);
        auto fm = manager();
        QSignalSpy status(fm.get(), &FileManager::sig_tsvStatus);
        QStringList paths;
        for (QString const& f : files)
            paths << m_dir + "/" + f;
        // The requested channel "x" is not a number and arrives as 0, hence "3,0" in the rows.
        // Output names come from the source files, with "_hdr" removed, and not from the name
        // passed here.
        fm->generateTSVFiles(paths, "/out", "ignored.tsv", gage, full, {"3", "x"}, start, end);
        // Compared right after the call, with no event loop in between, so the jobs must be
        // started from within generateTSVFiles().
        QCOMPARE(*m_started, jobs);
        QCOMPARE(fm->tsvStatus(), QString("Queued"));
        QCOMPARE(status.size(), 1);
    }

    // At most five jobs are started at once. As the hook never reports an end, the other two stay
    // queued and the count holds at 5.
    void sevenQueuedFiveStarted()
    {
        QStringList paths;
        for (int i = 0; i < 7; ++i) {
            paths << m_dir + QString("/s%1_hdr.dat").arg(i);
            QVERIFY(makeRecordFile(paths.last(), headerRecord(QString("S%1").arg(i))));
        }
        auto fm = manager();
        fm->generateTSVFiles(paths, "/out", "", true, false, {}, 0, 0);
        QCOMPARE(m_started->size(), 5);
        // arg() fills all four %1 marks with the same number, so i = 2 gives
        // "2:s2_hdr.dat|S2|/out/s2.tsv".
        for (int i = 0; i < 5; ++i)
            QVERIFY(m_started->at(i).startsWith(QString("%1:s%1_hdr.dat|S%1|/out/s%1.tsv").arg(i)));
    }

    // An empty file list must change nothing: the status set beforehand stays and no job starts.
    void statusTexts()
    {
        auto fm = manager();
        fm->setTSVStatus("before");
        fm->generateTSVFiles({}, "/out", "", true, true, {}, 0, 0);
        QCOMPARE(fm->tsvStatus(), QString("before"));
        QCOMPARE(m_started->size(), 0);

        // A new call drops what was queued: its jobs start at index 0.
        fm->generateTSVFiles({m_dir + "/run1_hdr.dat"}, "/a", "", true, true, {}, 0, 0);
        fm->generateTSVFiles({m_dir + "/run1_clip1.dat"}, "/b", "", true, true, {}, 0, 0);
        QCOMPARE(m_started->size(), 2);
        QVERIFY(m_started->at(1).startsWith("0:run1_clip1.dat|"));
        QCOMPARE(fm->tsvStatus(), QString("Queued"));

        // The spies are created after the calls above, so they count just the signals of the steps
        // below.
        QSignalSpy progress(fm.get(), &FileManager::sig_progressStatus);
        QSignalSpy pause(fm.get(), &FileManager::sig_pauseGenerateTSV);
        QSignalSpy cancel(fm.get(), &FileManager::sig_cancelGenerateTSV);
        // A progress report moves the status from "Queued" to "Running" and is passed on with both
        // numbers unchanged.
        fm->slot_progressStatus(1, 50);
        QCOMPARE(fm->tsvStatus(), QString("Running"));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first(), QList<QVariant>({1, 50}));
        fm->pauseGenerateTSV();
        fm->cancelGenerateTSV();
        QCOMPARE(pause.size(), 1);
        QCOMPARE(cancel.size(), 1);
    }

    // --- software update ---

    void versionFromImageName_data()
    {
        // The version is the text after the first underscore, up to the last dot.
        // "zef_ui_3.3.0.iso" therefore gives "ui_3.3.0", and in "a.b_c" the dot before the
        // underscore cuts nothing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("word, underscore, version") << "name_3.2.2.iso"
                                                   << "3.2.2";
        QTest::newRow("two underscores") << "zef_ui_3.3.0.iso"
                                         << "ui_3.3.0";
        QTest::newRow("no underscore") << "3.2.2.iso"
                                       << "3.2.2";
        QTest::newRow("no dot") << "name_3"
                                << "3";
        QTest::newRow("dot before underscore") << "a.b_c"
                                               << "c";
        QTest::newRow("empty") << ""
                               << "";
    }
    void versionFromImageName()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        auto fm = manager();
        QSignalSpy install(fm.get(), &FileManager::sig_installUpdate);
        fm->updateSoftware(name);
        // The signal is expected once for each name, even for an empty one, which sends an empty
        // version.
        QCOMPARE(install.size(), 1);
        QCOMPARE(install.first(), QList<QVariant>({version, false}));
    }

    void chooseImage_data()
    {
        // The rows use marks such as <usb1> because Qt Test calls the data function before init(),
        // when the temporary paths are not yet known.
        QTest::addColumn<QStringList>("drives");
        QTest::addColumn<QString>("where");
        QTest::newRow("no drive") << QStringList{"/"} << "<downloads>";
        QTest::newRow("two drives") << QStringList{"<usb1>", "<usb2>"} << "<downloads>";
        // A single drive besides "/" is an unambiguous choice. With none or two, the download
        // folder is used instead.
        QTest::newRow("one drive") << QStringList{"/", "<usb1>"} << "<usb1>";
    }
    void chooseImage()
    {
        QFETCH(QStringList, drives);
        QFETCH(QString, where);
        QVERIFY(QDir().mkpath(C_DownLoadPATH));
        // replaceInStrings() changes the list in place and returns it, so the two calls can be
        // chained.
        drives.replaceInStrings("<usb1>", m_media + "/usb1").replaceInStrings("<usb2>", m_media + "/usb2");
        where.replace("<usb1>", m_media + "/usb1").replace("<downloads>", QDir::cleanPath(C_DownLoadPATH));
        *m_drives = drives;
        auto fm = manager();
        zeftest::FileManagerEvents rec;
        rec.attach(fm.get());
        QSignalSpy dialog(fm.get(), &FileManager::sig_openUpdateFileDialog);
        // Noted in the same recorder as the other events, which makes the order of refresh and
        // dialog testable.
        connect(fm.get(), &FileManager::sig_openUpdateFileDialog, this, [&rec] { rec.note("dialog"); });
        fm->updateSoftware();
        QCOMPARE(fm->pathName(), where);
        // Going to the download folder must refresh before the dialog opens. With a drive, no
        // refresh is expected.
        QCOMPARE(rec.take(),
                 where.startsWith(m_media) ? QStringList{"dialog"} : QStringList({"refresh", "dialog"}));
    }

    void mounterGetsOneAbsolutePath_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("argument");
        QTest::newRow("absolute") << "/media/op/usb/name_3.2.2.iso"
                                  << "/media/op/usb/name_3.2.2.iso";
        // Made absolute, the name starts with a slash, so the mounter can't read it as an option.
        QTest::newRow("like an option") << "--help"
                                        << "<cwd>/--help";
        QTest::newRow("blanks and shell words") << "a b;touch HACKED.iso"
                                                << "<cwd>/a b;touch HACKED.iso";
    }
    void mounterGetsOneAbsolutePath()
    {
        QFETCH(QString, image);
        QFETCH(QString, argument);
        argument.replace("<cwd>", QDir::currentPath());
        const QString stubs = m_tmp->path() + "/stubs";
        QVERIFY(makeDir(stubs));
        const QByteArray out = QFile::encodeName(stubs + "/args");
        m_mounter = stubs + "/mounter";
        QVERIFY(zeftest::makeScript(m_mounter,
                                    "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " + out +
                                        ".part\nmv " + out + ".part " + out + "\n"));
        auto fm = manager();
        fm->updateSoftwareFromISO(image);
        // The mounter is a separate process, so its result may arrive after
        // updateSoftwareFromISO() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(stubs + "/args"), 10000);
        QCOMPARE(zeftest::readFile(stubs + "/args"), QFile::encodeName("1\n" + argument + "\n"));
        // Had a shell split the name at the semicolon, touch would have created this file in the
        // working directory.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/HACKED.iso"));
    }

    // The answer is 1 if the version is greater than the current one, -1 if smaller and 0 if
    // equal. Parts are compared as numbers, so 10 beats 9, which a text comparison would get
    // wrong.
    void compareVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("answer");
        QTest::newRow("v3.2.10 / 3.2.9") << "v3.2.10"
                                         << "3.2.9" << 1;
        // The version's own parts decide how far the comparison goes. After 3 and 2 match, the
        // extra 1 of the current version is not looked at.
        QTest::newRow("3.2 / 3.2.1") << "3.2"
                                     << "3.2.1" << 0;
        QTest::newRow("2.9 / v3.0") << "2.9"
                                    << "v3.0" << -1;
        QTest::newRow("equal") << "3.2.2"
                               << "3.2.2" << 0;
        QTest::newRow("not a number counts 0") << "3.x"
                                               << "3.0" << 0;
        QTest::newRow("every v of the current goes") << "1.2"
                                                     << "v1.v2" << 0;
        // Removing one v leaves "v1", which is not a number and counts 0.
        QTest::newRow("only the first v of the version") << "vv1"
                                                         << "0" << 0;
        QTest::newRow("missing current part counts 0, greater") << "3.2.1"
                                                                << "3.2" << 1;
        QTest::newRow("missing current part counts 0, equal") << "3.2.0"
                                                              << "3.2" << 0;
        // The last part is read as the negative number -1 and compared with the 0 of the missing
        // part.
        QTest::newRow("missing current parts, smaller") << "3.2.-1"
                                                        << "3.2" << -1;
        QTest::newRow("empty current") << "1"
                                       << "" << 1;
    }
    void compareVersions()
    {
        QFETCH(QString, version);
        QFETCH(QString, current);
        QFETCH(int, answer);
        QCOMPARE(manager()->compareVersions(version, current), answer);
    }

    void serialNumbers_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters, digits, - and _") << "AB-12_x" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "AB 12" << false;
        QTest::newRow("dot") << "AB.12" << false;
        QTest::newRow("other scripts") << QString::fromUtf8("Ωμέγα٣") << true;
        // QString stores this letter as two surrogate units, neither of which is a letter alone,
        // so the check has to look at whole code points.
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("\xF0\x9D\x90\x80") << true; // a letter
        QTest::newRow("slash") << "A/B" << false;
        // The NUL is appended as a QChar because a plain string literal would end at it.
        QTest::newRow("NUL") << QString("A") + QChar(0) << false;
    }
    void serialNumbers()
    {
        QFETCH(QString, serial);
        QFETCH(bool, valid);
        QCOMPARE(manager()->validateSensorSerialNumber(serial), valid);
    }

    // The mode can be switched on only when there is exactly one drive to install from.
    void installSensorMode_data()
    {
        QTest::addColumn<QStringList>("drives");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("moves");
        QTest::newRow("one drive") << QStringList{"/", "<usb1>"} << true << true;
        QTest::newRow("two drives") << QStringList{"<usb1>", "<usb2>"} << true << false;
        QTest::newRow("no drive") << QStringList{"/"} << true << false;
        QTest::newRow("false") << QStringList{"<usb1>"} << false << false;
    }
    void installSensorMode()
    {
        QFETCH(QStringList, drives);
        QFETCH(bool, value);
        QFETCH(bool, moves);
        drives.replaceInStrings("<usb1>", m_media + "/usb1").replaceInStrings("<usb2>", m_media + "/usb2");
        *m_drives = drives;
        auto fm = manager();
        const QString before = fm->pathName();
        QStringList seen;
        // Both signals write to one list, so the test also fixes their order: the mode is
        // announced before the refresh.
        connect(fm.get(), &FileManager::sig_setInstallSensorMode, this,
                [&seen](bool on) { seen << QString("install %1").arg(on); });
        connect(fm.get(), &FileManager::sig_refresh, this, [&seen] { seen << "refresh"; });
        // Set by name, which goes through the declared property. For an undeclared name Qt would
        // just store a dynamic property and no signal would come.
        fm->setProperty("installSensorMode", value);
        QCOMPARE(seen, moves ? QStringList({"install 1", "refresh"}) : QStringList());
        QCOMPARE(fm->pathName(), moves ? m_media + "/usb1" : before);
        // Asking for true without a single drive leaves the mode off and the path where it was.
        QCOMPARE(fm->installSensorMode(), moves);
    }
};

// Creates a QCoreApplication, which gives signals, timers and processes an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestFileManagerUpdate)
#include "tst_filemanagerupdate.moc"
