// The file browser back-end on the GUI thread: its QML interface, the
// property writes, navigation, the directory pane, the listing with filters
// and sorting, the row fields and the selection.

#include "FileFixtures.h"
#include "FileManager.h"
#include "LogCapture.h"

#include "AppConstants.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A home inside dir and media, downloads and protected folders beside it;
// no drives.
FileManager::Environment privateEnvironment(QString const& dir)
{
    FileManager::Environment env = FileManager::Environment::fromSystem();
    env.homePath = dir + "/homes/op";
    env.mediaPath = dir + "/media/op";
    env.downloadsPath = env.homePath + "/Downloads";
    env.custPath = dir + "/cust";
    env.mountedVolumeRoots = [] { return QStringList(); };
    env.isWritableRoot = [](QString const&) { return true; };
    return env;
}

QStringList namesOf(FileDataModel const* model)
{
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->data(model->index(i), FileDataModel::FileNameRole).toString();
    return names;
}

// Records the names of the manager's signals in the order they are emitted,
// with their arguments.
class SignalLog : public QObject {
    Q_OBJECT

public:
    explicit SignalLog(FileManager* fm)
    {
        const QMetaObject* mo = fm->metaObject();
        const QMetaMethod record = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            m_spies.append(
                {QString::fromLatin1(m.name()), new QSignalSpy(fm, QByteArray("2") + m.methodSignature())});
            connect(fm, m, this, record);
        }
    }
    ~SignalLog() override { qDeleteAll(m_spiesOnly()); }

    QStringList names() const { return m_names; }
    QList<QVariant> args(QString const& name, int i = 0) const
    {
        for (auto const& s : m_spies)
            if (s.first == name)
                return s.second->value(i);
        return {};
    }

private slots:
    void record()
    {
        m_names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QList<QSignalSpy*> m_spiesOnly() const
    {
        QList<QSignalSpy*> out;
        for (auto const& s : m_spies)
            out << s.second;
        return out;
    }
    QList<QPair<QString, QSignalSpy*>> m_spies;
    QStringList m_names;
};

} // namespace

class TestFileManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Run through CTest, which gives this suite a home in the build tree.
        QVERIFY2(QDir::homePath().endsWith("/home-tst_filemanager/op"), qPrintable(QDir::homePath()));
        QVERIFY(QDir().mkpath(QDir::homePath()));
    }

    // --- interface ---

    void propertyTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("notify");
        auto row = [](const char* name, const char* type, bool writable, const char* notify) {
            QTest::newRow(name) << name << type << writable << notify;
        };
        row("id", "QString", true, "sig_id");
        row("pathName", "QString", true, "sig_refresh");
        row("fullPathName", "QString", false, "");
        row("defaultFileName", "QString", true, "sig_defaultFileName");
        row("deskTopPath", "QString", false, "");
        row("downLoadPath", "QString", false, "");
        row("isExternalDrive", "bool", true, "sig_isExternalDrive");
        row("allowDeleteDirectory", "bool", false, "");
        row("fileNameFilter", "QString", true, "sig_setFileNameFilter");
        row("showAllFiles", "bool", true, "sig_setShowAllFiles");
        row("showAllDirectories", "bool", true, "sig_setShowAllDirectories");
        row("showFileExtensions", "bool", true, "sig_setShowFileExtensions");
        row("showFilesAndDirectories", "bool", true, "sig_setShowFilesAndDirectories");
        row("showMountedDrives", "bool", true, "sig_setShowMountedDrives");
        row("installSensorMode", "bool", true, "sig_setInstallSensorMode");
        row("testDataMode", "bool", true, "sig_setTestDataMode");
        row("tsvGenerationMode", "bool", true, "sig_tsvGenerationMode");
        row("tsvTransferMode", "bool", true, "sig_tsvTransferMode");
        row("remoteMode", "bool", true, "sig_setRemoteMode");
        row("localMode", "bool", true, "sig_localMode");
        row("transferFileMode", "bool", true, "sig_transferFileMode");
        row("moveFileMode", "bool", true, "sig_moveFileMode");
        row("startIndex", "int", false, "");
        row("endIndex", "int", false, "");
        row("tsvStatus", "QString", true, "sig_tsvStatus");
        row("currentOpenedFile", "QString", true, "sig_currentOpenedFile");
        row("directorySort", "bool", true, "directorySortChange");
        row("fileSortColumn", "int", true, "fileSortColumnChange");
        row("fileSort", "bool", true, "fileSortChange");
    }
    void propertyTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, writable);
        QFETCH(QString, notify);
        const QMetaObject& mo = FileManager::staticMetaObject;
        QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 29);
        const int index = mo.indexOfProperty(qPrintable(name));
        QVERIFY(index >= mo.propertyOffset());
        const QMetaProperty p = mo.property(index);
        QCOMPARE(QString(p.typeName()), type);
        QVERIFY(p.isReadable());
        QCOMPARE(p.isWritable(), writable);
        QCOMPARE(p.hasNotifySignal(), !notify.isEmpty());
        if (!notify.isEmpty())
            QCOMPARE(QString(p.notifySignal().name()), notify);
    }

    void signalsAndInvokables()
    {
        const QStringList wantSignals{
            "sig_id(QString id)",
            "sig_errorOccurred(int error,QString errorMessage)",
            "sig_refresh()",
            "sig_defaultFileName(QString defaultFileName)",
            "sig_isExternalDrive(bool isExternalDrive)",
            "sig_setFileNameFilter(QString fileNameFilter)",
            "sig_setShowAllFiles(bool showAllFiles)",
            "sig_setShowAllDirectories(bool showAllDirectories)",
            "sig_setShowFileExtensions(bool showFileExtensions)",
            "sig_setShowFilesAndDirectories(bool showFilesAndDirectories)",
            "sig_setShowMountedDrives(bool showMountedDrives)",
            "sig_setInstallSensorMode(bool installSensorMode)",
            "sig_setTestDataMode(bool testDataMode)",
            "sig_tsvGenerationMode(bool tsvMode)",
            "sig_tsvTransferMode(bool tsvMode)",
            "sig_setRemoteMode(bool remoteMode)",
            "sig_localMode(bool localMode)",
            "sig_transferFileMode(bool transferFileMode)",
            "sig_moveFileMode(bool moveFileMode)",
            "sig_refreshSelection()",
            "directorySortChange()",
            "fileSortColumnChange()",
            "fileSortChange()",
            "sig_fileActionDone()",
            "sig_referenceSensorData(QString file,QByteArray refData)",
            "sig_importedSensorData(QByteArray refData)",
            "sig_tsvDone()",
            "sig_getTestDataFiles(QString currentDirectory,bool isExternalDrive)",
            "sig_createDirectory(QString directoryName)",
            "sig_deleteDirectory()",
            "sig_deleteFilesAndDirectories(QList<QString> fileUrls)",
            "sig_refreshFromServer()",
            "sig_transferDone()",
            "sig_sendTestData(QString fileName,QByteArray testData)",
            "sig_sendDirectory(QString directoryName,QByteArray directoryTarFile)",
            "sig_tsvStatus(QString status)",
            "sig_currentOpenedFile(QString filename)",
            "sig_progressStatus(int fileIndex,int val)",
            "sig_pauseGenerateTSV()",
            "sig_cancelGenerateTSV()",
            "sig_installUpdate(QString version,bool isCD)",
            "sig_openUpdateFileDialog()",
        };
        const QStringList wantInvokables{
            "QStringList getDirectoryNames()",
            "FileDataModel* getFileDataModel()",
            "FileDataModel* getSelectedDataModel()",
            "void cdHome()",
            "void createDirectory(QString dirName)",
            "void deleteFile(QString fileName)",
            "void deleteDirectory()",
            "void deleteDirectory(QString dirName)",
            "void updateSelectedFiles(QVariantList filePaths)",
            "bool usbConnected()",
            "bool usbIsEmpty()",
            "void navigateToLocalDrive()",
            "bool navigateToUSB(bool userClicked,bool ignoreError)",
            "bool checkForExternalDrive()",
            "bool writeToUSB(QVariantList filePaths)",
            "void setActive(bool active)",
            "bool validateSensorSerialNumber(QString sensorSn)",
            "void refreshFromServer(QString currentDirectory,bool isExternalDrive)",
            "void deleteFilesAndDirectories(QList<QString> fileUrls)",
            "void showClipFiles(QString parentFile,bool show)",
            "void generateTSVFiles(QStringList testFileNames,QString destinationDirectory,QString "
            "tsvFileName,bool gageAndSegments,bool full,QStringList channels,int startIndex,int endIndex)",
            "void pauseGenerateTSV()",
            "void cancelGenerateTSV()",
            "void moveTestDataFiles(QStringList testFileNames)",
            "void sendFilesAndDirectories(QList<QString> fileUrls,QList<int> fileTypes)",
            "void getFilesAndDirectories(QList<QString> fileUrls)",
            "int compareVersions(QString version,QString currentVersion)",
            "void updateSoftware()",
            "void updateSoftware(QString isoFileName)",
            "void updateSoftwareFromISO(QString isoFile)",
        };
        const QStringList wantSlots{
            "void slot_sendTestDataFiles(QString currentDirectory,QStringList directories,QList<ITYPE_file> "
            "testFiles)",
            "void slot_sendTestData(QString fileNamePath,QByteArray testData)",
            "void slot_sendDirectory(QString directoryName,QByteArray directoryTarFile)",
            "void slot_progressStatus(int fileIndex,int val)",
        };
        QStringList gotSignals, gotInvokables, gotSlots;
        const QMetaObject& mo = FileManager::staticMetaObject;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            QStringList params;
            for (int p = 0; p < m.parameterCount(); ++p)
                params << QString(m.parameterTypes().at(p)) + " " + QString(m.parameterNames().at(p));
            const QString text = QString(m.name()) + "(" + params.join(",") + ")";
            if (m.methodType() == QMetaMethod::Signal)
                gotSignals << text;
            else if (m.methodType() == QMetaMethod::Method && m.access() == QMetaMethod::Public)
                gotInvokables << QString(m.typeName()) + " " + text;
            else if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Public)
                gotSlots << QString(m.typeName()) + " " + text;
        }
        QCOMPARE(gotSlots, wantSlots);
        QCOMPARE(gotSignals, wantSignals);
        QCOMPARE(gotInvokables, wantInvokables);
    }

    // --- state and property writes ---

    void freshInstanceFollowsHome()
    {
        FileManager fm;
        QCOMPARE(fm.pathName(), QDir::homePath());
        QCOMPARE(fm.fullPathName(), QDir::homePath());
        QCOMPARE(fm.downLoadPath(), QDir::homePath() + "/Downloads");
        QCOMPARE(fm.deskTopPath(), C_DeskTopPATH);
        QCOMPARE(fm.fileSortColumn(), 0);
        QVERIFY(fm.fileSort());
        QVERIFY(fm.directorySort());
        QCOMPARE(fm.fileNameFilter(), QString());
        QVERIFY(fm.showFileExtensions());
        QVERIFY(!fm.showAllFiles() && !fm.showAllDirectories() && !fm.showFilesAndDirectories());
        QVERIFY(!fm.remoteMode() && !fm.localMode() && !fm.testDataMode() && !fm.isExternalDrive());
        QCOMPARE(fm.startIndex(), 0);
        QCOMPARE(fm.endIndex(), 0);

        const FileManager::Environment env = FileManager::Environment::fromSystem();
        QCOMPARE(env.homePath, QDir::homePath());
        QCOMPARE(env.mediaPath, QStringLiteral("/media/op"));
        QCOMPARE(env.downloadsPath, QDir::homePath() + "/Downloads");
        QCOMPARE(env.custPath, QStringLiteral("/cust"));
        QVERIFY(env.mountedVolumeRoots && env.isWritableRoot);
    }

    void storedWrites_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("signalsOnChange");
        QTest::newRow("id") << "id" << QVariant("browser") << QStringList{"sig_id"};
        QTest::newRow("defaultFileName")
            << "defaultFileName" << QVariant("run1") << QStringList{"sig_defaultFileName"};
        QTest::newRow("isExternalDrive")
            << "isExternalDrive" << QVariant(true) << QStringList{"sig_isExternalDrive"};
        QTest::newRow("tsvStatus") << "tsvStatus" << QVariant("Queued") << QStringList{"sig_tsvStatus"};
        QTest::newRow("currentOpenedFile")
            << "currentOpenedFile" << QVariant("/x/run1_hdr.dat") << QStringList{"sig_currentOpenedFile"};
        for (const char* p :
             {"showAllFiles", "showAllDirectories", "showFilesAndDirectories", "showMountedDrives"})
            QTest::newRow(p) << p << QVariant(true)
                             << QStringList{"sig_set" + QString(p).left(1).toUpper() + QString(p).mid(1),
                                            "sig_refresh"};
        QTest::newRow("showFileExtensions") << "showFileExtensions" << QVariant(false)
                                            << QStringList{"sig_setShowFileExtensions", "sig_refresh"};
        const QList<QPair<const char*, const char*>> modes{{"testDataMode", "sig_setTestDataMode"},
                                                           {"tsvGenerationMode", "sig_tsvGenerationMode"},
                                                           {"tsvTransferMode", "sig_tsvTransferMode"},
                                                           {"remoteMode", "sig_setRemoteMode"},
                                                           {"localMode", "sig_localMode"},
                                                           {"transferFileMode", "sig_transferFileMode"},
                                                           {"moveFileMode", "sig_moveFileMode"}};
        for (auto const& m : modes)
            QTest::newRow(m.first) << m.first << QVariant(true) << QStringList{m.second};
    }
    void storedWrites()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QStringList, signalsOnChange);
        FileManager fm(privateEnvironment(m_tmp.path()));
        {
            SignalLog log(&fm);
            QVERIFY(fm.setProperty(qPrintable(property), value));
            QCOMPARE(fm.property(qPrintable(property)), value);
            QCOMPARE(log.names(), signalsOnChange);
        }
        {
            // The same value again changes nothing and says nothing.
            SignalLog log(&fm);
            QVERIFY(fm.setProperty(qPrintable(property), value));
            QCOMPARE(log.names(), QStringList());
        }
    }

    void installSensorModeWriteChangesNothing()
    {
        FileManager fm(privateEnvironment(m_tmp.path()));
        const QString before = fm.pathName();
        SignalLog log(&fm);
        fm.setProperty("installSensorMode", true);
        QCOMPARE(fm.property("installSensorMode"), QVariant(false));
        QCOMPARE(fm.pathName(), before);
        QCOMPARE(log.names(), QStringList());
    }

    void sortFlagsFlipOnEveryWrite()
    {
        FileManager fm(privateEnvironment(m_tmp.path()));
        {
            SignalLog log(&fm);
            fm.setProperty("directorySort", true);
            QCOMPARE(fm.directorySort(), false);
            fm.setProperty("directorySort", true);
            QCOMPARE(fm.directorySort(), true);
            fm.setProperty("directorySort", true);
            QCOMPARE(fm.directorySort(), false);
            QCOMPARE(log.names(), (QStringList{"directorySortChange", "sig_refresh", "directorySortChange",
                                               "sig_refresh", "directorySortChange", "sig_refresh"}));
        }
        {
            // The column notifies on every write, the same one included, and
            // never asks for a refresh.
            SignalLog log(&fm);
            fm.setProperty("fileSortColumn", 2);
            fm.setProperty("fileSortColumn", 2);
            QCOMPARE(log.names(), (QStringList{"fileSortColumnChange", "fileSortColumnChange"}));
        }
        {
            SignalLog log(&fm);
            fm.setProperty("fileSort", true); // flips whatever is written
            QCOMPARE(fm.fileSort(), false);
            QCOMPARE(log.names(), (QStringList{"fileSortChange", "sig_refresh"}));
        }
        // Each column keeps its own direction.
        fm.setProperty("fileSortColumn", 0);
        QCOMPARE(fm.fileSort(), true);
        fm.setProperty("fileSortColumn", 1);
        QCOMPARE(fm.fileSort(), true);
        fm.setProperty("fileSort", false);
        QCOMPARE(fm.fileSort(), false);
        fm.setProperty("fileSortColumn", 2);
        QCOMPARE(fm.fileSort(), false);
        fm.setProperty("fileSort", false);
        QCOMPARE(fm.fileSort(), true);
        fm.setProperty("fileSortColumn", 1);
        QCOMPARE(fm.fileSort(), false);
    }

    void sortColumnOutsideTheThreeIsRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
        QTest::newRow("large") << 1000000;
    }
    void sortColumnOutsideTheThreeIsRefused()
    {
        QFETCH(int, column);
        FileManager fm(privateEnvironment(m_tmp.path()));
        fm.setFileSortColumn(2);
        zeftest::LogCapture capture;
        SignalLog log(&fm);
        fm.setProperty("fileSortColumn", column);
        QCOMPARE(fm.fileSortColumn(), 2);
        QCOMPARE(log.names(), QStringList());
        ZEF_EXPECT_LOG(capture,
                       {{QtWarningMsg,
                         "void FileManager::setFileSortColumn(int) : WARNING no such sort column, ignored: " +
                             QString::number(column)}});
        // Sorting and the flag still work on the kept column.
        fm.setProperty("fileSort", true);
        QCOMPARE(fm.fileSort(), false);
        QVERIFY(fm.getFileDataModel());
    }

    void fileNameFilterWrites()
    {
        FileManager fm(privateEnvironment(m_tmp.path()));
        {
            SignalLog log(&fm);
            fm.setProperty("fileNameFilter", " , *.ofdr ,,");
            QCOMPARE(fm.fileNameFilter(), QStringLiteral("*.ofdr"));
            QCOMPARE(log.names(), (QStringList{"sig_setFileNameFilter", "sig_refresh"}));
            QCOMPARE(log.args("sig_setFileNameFilter"), QList<QVariant>{" , *.ofdr ,,"});
        }
        {
            SignalLog log(&fm);
            fm.setProperty("fileNameFilter", " , *.ofdr ,,");
            QCOMPARE(log.names(), QStringList{"sig_setFileNameFilter"});
            // The same list written differently is no change either.
            fm.setProperty("fileNameFilter", "*.ofdr");
            QCOMPARE(log.names(), (QStringList{"sig_setFileNameFilter", "sig_setFileNameFilter"}));
        }
        {
            SignalLog log(&fm);
            fm.setProperty("fileNameFilter", "*.a, *.b");
            QCOMPARE(fm.fileNameFilter(), QStringLiteral("*.a,*.b"));
            fm.setProperty("fileNameFilter", "*.b,*.a"); // order counts
            QCOMPARE(fm.fileNameFilter(), QStringLiteral("*.b,*.a"));
            fm.setProperty("fileNameFilter", "  ");
            QCOMPARE(fm.fileNameFilter(), QString());
            QCOMPARE(log.names().count("sig_refresh"), 3);
            QCOMPARE(log.names().count("sig_setFileNameFilter"), 3);
        }
    }

    // --- navigation ---

    void navigation()
    {
        const QString base = m_tmp.path() + "/nav";
        FileManager::Environment env = privateEnvironment(base);
        QVERIFY(zeftest::makeDir(env.homePath + "/sub/inner"));
        QVERIFY(zeftest::makeFile(env.homePath + "/plain.txt", 3));
        FileManager fm(env);
        const QString home = env.homePath;

        {
            // The same path: a refresh and nothing else.
            SignalLog log(&fm);
            fm.setPathName(home);
            QCOMPARE(log.names(), QStringList{"sig_refresh"});
            QCOMPARE(fm.pathName(), home);
        }
        for (const QString& refused :
             {QString("missing"), QString("plain.txt"), QString(base + "/nowhere")}) {
            SignalLog log(&fm);
            fm.setPathName(refused);
            QCOMPARE(log.names(), QStringList());
            QCOMPARE(fm.pathName(), home);
        }
        {
            SignalLog log(&fm);
            fm.setPathName("sub/inner");
            QCOMPARE(fm.pathName(), home + "/sub/inner");
            fm.setPathName("..");
            QCOMPARE(fm.pathName(), home + "/sub");
            fm.setPathName(home);
            fm.setPathName("..");
            QCOMPARE(fm.pathName(), base + "/homes");
            QCOMPARE(log.names(), (QStringList{"sig_refresh", "sig_refresh", "sig_refresh", "sig_refresh"}));
        }
        {
            // An empty path goes nowhere on its own.
            SignalLog log(&fm);
            fm.setPathName(QString());
            QCOMPARE(log.names(), QStringList());
            QCOMPARE(fm.pathName(), base + "/homes");
        }
        QSignalSpy refresh(&fm, &FileManager::sig_refresh);
        fm.cdHome();
        QCOMPARE(fm.pathName(), home);
        QCOMPARE(refresh.count(), 1);
    }

    void emptyPathGoesToMediaOrTestData()
    {
        const QString base = m_tmp.path() + "/emptypath";
        FileManager::Environment env = privateEnvironment(base);
        QVERIFY(zeftest::makeDir(env.mediaPath));
        QVERIFY(zeftest::makeDir(env.homePath + "/KZ4_Data/TestData/run7"));
        {
            FileManager fm(env);
            fm.setIsExternalDrive(true);
            QSignalSpy refresh(&fm, &FileManager::sig_refresh);
            fm.setPathName(QString());
            QCOMPARE(fm.pathName(), env.mediaPath);
            QCOMPARE(refresh.count(), 1);
        }
        {
            // The program's own media folder is not made here: the change is
            // refused and nothing is said.
            FileManager::Environment system = env;
            system.mediaPath = FileManager::Environment::fromSystem().mediaPath;
            FileManager fm(system);
            fm.setIsExternalDrive(true);
            if (!QFileInfo::exists(system.mediaPath)) {
                QSignalSpy refresh(&fm, &FileManager::sig_refresh);
                fm.setPathName(QString());
                QCOMPARE(fm.pathName(), env.homePath);
                QCOMPARE(refresh.count(), 0);
            }
        }
        {
            FileManager fm(env);
            fm.setTestDataMode(true);
            fm.setPathName(QString()); // test-data mode alone is not enough
            QCOMPARE(fm.fullPathName(), env.homePath);
            fm.setLocalMode(true);
            fm.setPathName(QString());
            QCOMPARE(fm.fullPathName(), env.homePath + "/KZ4_Data/TestData");
            QCOMPARE(fm.pathName(), QString());
            fm.setPathName("run7");
            QCOMPARE(fm.pathName(), QStringLiteral("run7"));
            fm.setLocalMode(false);
            QCOMPARE(fm.pathName(), env.homePath + "/KZ4_Data/TestData/run7");
            fm.setLocalMode(true);
            fm.cdHome();
            QCOMPARE(fm.pathName(), env.homePath); // outside the test-data folder: whole
        }
    }

    void remoteModeNavigation()
    {
        FileManager fm(privateEnvironment(m_tmp.path()));
        fm.setRemoteMode(true);
        {
            SignalLog log(&fm);
            fm.setPathName(m_tmp.path() + "/homes/op"); // the same path says nothing in remote mode
            fm.setPathName("/controller/KZ4_Data/TestData/run3");
            QCOMPARE(log.names(), QStringList());
            QCOMPARE(fm.fullPathName(), QString());
        }
        fm.setTestDataMode(true);
        fm.setIsExternalDrive(true);
        {
            SignalLog log(&fm);
            fm.setPathName("/controller/KZ4_Data/TestData/run3");
            QCOMPARE(log.names(), QStringList{"sig_getTestDataFiles"});
            QCOMPARE(log.args("sig_getTestDataFiles"),
                     (QList<QVariant>{"/controller/KZ4_Data/TestData/run3", true}));
            QCOMPARE(fm.fullPathName(), QStringLiteral("/controller/KZ4_Data/TestData/run3"));
            QCOMPARE(fm.pathName(), QStringLiteral("run3"));
        }
        // The local directory stayed.
        fm.setRemoteMode(false);
        QCOMPARE(fm.pathName(), m_tmp.path() + "/homes/op");
    }

    void instancesAreIndependent()
    {
        const QString base = m_tmp.path() + "/two";
        FileManager::Environment env = privateEnvironment(base);
        QVERIFY(zeftest::makeDir(env.homePath + "/a"));
        FileManager one(env), two(env);
        QSignalSpy twoRefresh(&two, &FileManager::sig_refresh);
        one.setPathName("a");
        one.setFileNameFilter("*.x");
        one.setFileSort(true);
        one.setDirectorySort(true);
        QCOMPARE(one.pathName(), env.homePath + "/a");
        QCOMPARE(two.pathName(), env.homePath);
        QCOMPARE(two.fileNameFilter(), QString());
        QVERIFY(two.fileSort());
        QVERIFY(two.directorySort());
        QCOMPARE(twoRefresh.count(), 0);
        QVERIFY(one.getFileDataModel() != two.getFileDataModel());
    }

    // --- directory pane ---

    void directoryPane()
    {
        const QString base = m_tmp.path() + "/pane";
        FileManager::Environment env = privateEnvironment(base);
        for (const char* d : {"b", "A", "c", ".h", "data"})
            QVERIFY(zeftest::makeDir(env.homePath + "/" + d));
        QVERIFY(zeftest::makeFile(env.homePath + "/f.ofdr", 1));
        FileManager fm(env);
        fm.setFileNameFilter("*.ofdr");
        fm.setShowFilesAndDirectories(true);

        const QStringList first = fm.getDirectoryNames();
        QCOMPARE(first, (QStringList{"A", "b", "c", "data", "_", "/"}));
        QCOMPARE(fm.getDirectoryNames(), first);
        // The pattern hides data from the listing, not from the pane.
        QCOMPARE(namesOf(fm.getFileDataModel()), QStringList{"f.ofdr"});

        fm.setDirectorySort(true);
        QCOMPARE(fm.getDirectoryNames(), (QStringList{"data", "c", "b", "A", "_", "/"}));
        fm.setDirectorySort(true);
        fm.setShowAllDirectories(true);
        QCOMPARE(fm.getDirectoryNames(), (QStringList{".h", "A", "b", "c", "data", "_", "/"}));
        // Remote mode keeps what was read last.
        fm.setRemoteMode(true);
        fm.setShowAllDirectories(false);
        QCOMPARE(fm.getDirectoryNames(), (QStringList{".h", "A", "b", "c", "data", "_", "/"}));
    }

    // --- listing ---

    void listingOrderAndFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<bool>("withDirs");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("want");
        // Names by lower-cased code point: "_" (0x5F) before letters, case
        // ignored. Ties of time or size in name order, reversed with the rest.
        QTest::newRow("files by name")
            << "" << false << false << 0 << true << QStringList{"_u.txt", "a.txt", "B.txt", "c.ofdr"};
        QTest::newRow("name") << "" << false << true << 0 << true
                              << QStringList{"Data", "run.ofdr", "sub", "_u.txt", "a.txt", "B.txt", "c.ofdr"};
        QTest::newRow("name reversed")
            << "" << false << true << 0 << false
            << QStringList{"sub", "run.ofdr", "Data", "c.ofdr", "B.txt", "a.txt", "_u.txt"};
        QTest::newRow("hidden too") << "" << true << true << 0 << true
                                    << QStringList{".hd",    "Data",  "run.ofdr", "sub",   ".h.ofdr",
                                                   "_u.txt", "a.txt", "B.txt",    "c.ofdr"};
        QTest::newRow("pattern hides folders")
            << "*.ofdr" << false << true << 0 << true << QStringList{"run.ofdr", "c.ofdr"};
        QTest::newRow("two patterns")
            << "*.ofdr, _*" << true << false << 0 << true << QStringList{".h.ofdr", "_u.txt", "c.ofdr"};
        QTest::newRow("newest first")
            << "" << false << true << 1 << true
            << QStringList{"Data", "run.ofdr", "sub", "a.txt", "c.ofdr", "_u.txt", "B.txt"};
        QTest::newRow("oldest first")
            << "" << false << true << 1 << false
            << QStringList{"sub", "run.ofdr", "Data", "B.txt", "_u.txt", "c.ofdr", "a.txt"};
        QTest::newRow("largest first")
            << "" << false << true << 2 << true
            << QStringList{"Data", "run.ofdr", "sub", "B.txt", "_u.txt", "a.txt", "c.ofdr"};
        QTest::newRow("smallest first")
            << "" << false << true << 2 << false
            << QStringList{"sub", "run.ofdr", "Data", "c.ofdr", "a.txt", "_u.txt", "B.txt"};
    }
    void listingOrderAndFilters()
    {
        QFETCH(QString, filter);
        QFETCH(bool, showAll);
        QFETCH(bool, withDirs);
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, want);

        const QString base = m_tmp.path() + "/listing";
        FileManager::Environment env = privateEnvironment(base);
        const QString dir = env.homePath + "/work";
        if (!QFileInfo::exists(dir)) {
            const QDateTime t0(QDate(2023, 6, 1), QTime(12, 0), Qt::UTC);
            QVERIFY(zeftest::makeFile(dir + "/a.txt", 10, t0.addSecs(30)));
            QVERIFY(zeftest::makeFile(dir + "/B.txt", 30, t0.addSecs(10)));
            QVERIFY(zeftest::makeFile(dir + "/_u.txt", 20, t0.addSecs(20)));
            QVERIFY(zeftest::makeFile(dir + "/c.ofdr", 10, t0.addSecs(30)));
            QVERIFY(zeftest::makeFile(dir + "/.h.ofdr", 5, t0.addSecs(40)));
            QVERIFY(zeftest::makeDir(dir + "/.hd", t0.addSecs(1)));
            QVERIFY(zeftest::makeDir(dir + "/sub", t0.addSecs(5)));
            QVERIFY(zeftest::makeDir(dir + "/Data", t0.addSecs(50)));
            QVERIFY(zeftest::makeDir(dir + "/run.ofdr", t0.addSecs(25)));
        }
        FileManager fm(env);
        fm.setPathName(dir);
        fm.setFileNameFilter(filter);
        fm.setShowAllFiles(showAll);
        fm.setShowFilesAndDirectories(withDirs);
        fm.setFileSortColumn(column);
        if (!ascending)
            fm.setFileSort(!fm.fileSort());

        QSignalSpy reset(fm.getSelectedDataModel(), &QAbstractItemModel::modelReset);
        FileDataModel* model = fm.getFileDataModel();
        QCOMPARE(namesOf(model), want);
        QCOMPARE(reset.count(), 0);
        QSignalSpy listReset(model, &QAbstractItemModel::modelReset);
        QCOMPARE(fm.getFileDataModel(), model);
        QCOMPARE(listReset.count(), 1);
    }

    void nonRegularFilesListedNowhere_data()
    {
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<bool>("withDirs");
        QTest::newRow("plain") << false << false;
        QTest::newRow("with folders") << false << true;
        QTest::newRow("everything") << true << true;
    }
    void nonRegularFilesListedNowhere()
    {
        // A device, a link to one and a FIFO are neither files to open nor
        // folders to enter; a link to a file or folder lists as its target.
        QFETCH(bool, showAll);
        QFETCH(bool, withDirs);
        const QString base = m_tmp.path() + "/special";
        FileManager::Environment env = privateEnvironment(base);
        const QString dir = env.homePath + "/w";
        if (!QFileInfo::exists(dir)) {
            QVERIFY(zeftest::makeFile(dir + "/a.ofdr", 1));
            QVERIFY(zeftest::makeDir(dir + "/sub"));
            QVERIFY(QFile::link("/dev/zero", dir + "/zero.ofdr"));
            QVERIFY(QFile::link(dir + "/a.ofdr", dir + "/b.ofdr"));
            QVERIFY(QFile::link(dir + "/sub", dir + "/subLink"));
            QCOMPARE(mkfifo(QFile::encodeName(dir + "/pipe.ofdr").constData(), 0600), 0);
        }
        FileManager fm(env);
        fm.setPathName(dir);
        fm.setShowAllFiles(showAll);
        fm.setShowAllDirectories(showAll);
        fm.setShowFilesAndDirectories(withDirs);
        const QStringList files{"a.ofdr", "b.ofdr"};
        QCOMPARE(namesOf(fm.getFileDataModel()), (withDirs ? QStringList{"sub", "subLink"} + files : files));
        QCOMPARE(fm.getDirectoryNames().mid(0, 3), (QStringList{"sub", "subLink", "_"}));
    }

    void tsvTransferListsFoldersAndTsvOnly()
    {
        const QString base = m_tmp.path() + "/tsv";
        FileManager::Environment env = privateEnvironment(base);
        QVERIFY(zeftest::makeFile(env.homePath + "/x.TSV", 1));
        QVERIFY(zeftest::makeFile(env.homePath + "/y.tsv", 1));
        QVERIFY(zeftest::makeFile(env.homePath + "/z.ofdr", 1));
        QVERIFY(zeftest::makeDir(env.homePath + "/d"));
        FileManager fm(env);
        fm.setShowFilesAndDirectories(true);
        QCOMPARE(namesOf(fm.getFileDataModel()), (QStringList{"d", "x.TSV", "y.tsv", "z.ofdr"}));
        fm.setTsvTransferMode(true);
        QCOMPARE(namesOf(fm.getFileDataModel()), (QStringList{"d", "y.tsv"}));
        fm.setShowFilesAndDirectories(false);
        QCOMPARE(namesOf(fm.getFileDataModel()), QStringList{"y.tsv"});
    }

    void listingModes()
    {
        const QString base = m_tmp.path() + "/modes";
        FileManager::Environment env = privateEnvironment(base);
        QVERIFY(zeftest::makeFile(env.homePath + "/f.txt", 1));
        FileManager fm(env);
        QCOMPARE(namesOf(fm.getFileDataModel()), QStringList{"f.txt"});

        // Remote mode: the rows stay as they are, and no reset happens.
        fm.setRemoteMode(true);
        QVERIFY(zeftest::makeFile(env.homePath + "/g.txt", 1));
        QSignalSpy reset(fm.getSelectedDataModel(), &QAbstractItemModel::modelReset);
        QSignalSpy listReset(fm.getFileDataModel(), &QAbstractItemModel::modelReset);
        QCOMPARE(namesOf(fm.getFileDataModel()), QStringList{"f.txt"});
        QCOMPARE(listReset.count(), 0);
        fm.setRemoteMode(false);

        // A transfer with no drive shows nothing, in one reset; a TSV
        // transfer or a move lists as usual.
        fm.setLocalMode(true);
        fm.setTransferFileMode(true);
        QCOMPARE(namesOf(fm.getFileDataModel()), QStringList());
        QCOMPARE(listReset.count(), 1);
        fm.setMoveFileMode(true);
        QCOMPARE(namesOf(fm.getFileDataModel()), (QStringList{"f.txt", "g.txt"}));
        fm.setMoveFileMode(false);
        fm.setLocalMode(false);
        QCOMPARE(namesOf(fm.getFileDataModel()), (QStringList{"f.txt", "g.txt"}));
    }

    void rowFields()
    {
        const QString base = m_tmp.path() + "/rows";
        FileManager::Environment env = privateEnvironment(base);
        const QString dir = env.homePath;
        // 07:08:09 UTC is 21:08:09 in the suite's zone, 14 hours ahead.
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);
        QVERIFY(zeftest::makeFile(dir + "/a.b.ofdr", 1536, when));
        QVERIFY(zeftest::makeDir(dir + "/folder.d", when.addDays(1)));
        FileManager fm(env);
        fm.setShowFilesAndDirectories(true);
        FileDataModel* model = fm.getFileDataModel();
        QCOMPARE(model->rowCount(), 2);

        const QModelIndex d = model->index(0);
        QCOMPARE(model->data(d, FileDataModel::FileTypeRole), QVariant(0));
        QCOMPARE(model->data(d, FileDataModel::FileNameRole).toString(), QStringLiteral("folder.d"));
        QCOMPARE(model->data(d, FileDataModel::FileDateRole).toString(),
                 QStringLiteral("03/06/2024 21:08:09"));
        QCOMPARE(model->data(d, FileDataModel::FileSizeRole).toString(),
                 fm.getFileSizeString(QFileInfo(dir + "/folder.d").size()));

        const QModelIndex f = model->index(1);
        const S_FILE& row = model->rows().at(1);
        QCOMPARE(row.fileType, 1);
        QCOMPARE(row.path, dir);
        QCOMPARE(row.filePath, dir + "/a.b.ofdr");
        QCOMPARE(row.fileName, QStringLiteral("a.b.ofdr"));
        QCOMPARE(row.fileDisplayName, QStringLiteral("a.b.ofdr"));
        QCOMPARE(row.fileDate, QStringLiteral("03/05/2024 21:08:09"));
        QCOMPARE(row.fileSize, qint64(1536));
        QCOMPARE(row.fileSizeText, QStringLiteral("1.54 KB"));
        QCOMPARE(model->data(f, FileDataModel::FileSizeRole).toString(), QStringLiteral("1.54 KB"));
        QCOMPARE(model->data(f, FileDataModel::PathRole).toString(), dir);
        QCOMPARE(row.startIndex, 1);
        QCOMPARE(row.endIndex, 0);
        QVERIFY(row.dataDirName.isEmpty() && row.fileNotes.isEmpty() && row.channelList.isEmpty());

        fm.setShowFileExtensions(false);
        QCOMPARE(fm.getFileDataModel()->data(f, FileDataModel::FileDisplayNameRole).toString(),
                 QStringLiteral("a.b"));
        QCOMPARE(fm.getFileDataModel()->data(d, FileDataModel::FileDisplayNameRole).toString(),
                 QStringLiteral("folder"));
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("want");
        QTest::newRow("0") << qint64(0) << "0.00 B";
        QTest::newRow("999") << qint64(999) << "999.00 B";
        QTest::newRow("1000") << qint64(1000) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.54 KB";
        QTest::newRow("999999 rounds after dividing") << qint64(999999) << "1000.00 KB";
        QTest::newRow("1.5 MB") << qint64(1500000) << "1.50 MB";
        QTest::newRow("2 GB") << qint64(2000000000) << "2.00 GB";
        QTest::newRow("10^15") << qint64(1000000000000000LL) << "1000.00 TB";
        QTest::newRow("beyond the last unit") << qint64(1000000000000000000LL) << "1000000.00 TB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, want);
        FileManager fm(privateEnvironment(m_tmp.path()));
        QCOMPARE(fm.getFileSizeString(bytes), want);
    }

    // --- selection ---

    void selection_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("header file") << QStringList{"run1_hdr.dat"} << "run1";
        QTest::newRow("another file") << QStringList{"trace.ofdr"} << "trace.ofdr";
        QTest::newRow("several") << QStringList{"trace.ofdr", "run1_hdr.dat", "b.txt"} << "kept";
        QTest::newRow("none") << QStringList() << "kept";
    }
    void selection()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, proposal);
        const QString base = m_tmp.path() + "/selection";
        FileManager::Environment env = privateEnvironment(base);
        for (const char* name : {"run1_hdr.dat", "trace.ofdr", "b.txt"})
            QVERIFY(zeftest::makeFile(env.homePath + "/" + name, 100));
        FileManager fm(env);
        fm.setDefaultFileName("kept");
        fm.updateSelectedFiles(QVariantList{env.homePath + "/b.txt"}); // something to replace
        fm.setDefaultFileName("kept");
        QVariantList paths;
        for (const QString& f : files)
            paths << env.homePath + "/" + f;

        FileDataModel* selected = fm.getSelectedDataModel();
        QSignalSpy reset(selected, &QAbstractItemModel::modelReset);
        SignalLog log(&fm);
        fm.updateSelectedFiles(paths);
        QCOMPARE(fm.defaultFileName(), proposal);
        QCOMPARE(namesOf(selected), files);
        QCOMPARE(reset.count(), 1);
        QStringList want{"sig_refreshSelection"};
        if (proposal != "kept")
            want.prepend("sig_defaultFileName");
        QCOMPARE(log.names(), want);
        if (files.size() == 1) {
            QCOMPARE(fm.startIndex(), 1); // a plain row's range
            QCOMPARE(fm.endIndex(), 0);
            QCOMPARE(selected->rows().first().filePath, env.homePath + "/" + files.first());
            QCOMPARE(selected->rows().first().fileSizeText, QStringLiteral("100.00 B"));
        } else {
            QCOMPARE(fm.startIndex(), 1); // left from the earlier single selection
        }
        // The listing is not touched.
        QCOMPARE(fm.getFileDataModel()->rowCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFileManager)
#include "tst_filemanager.moc"
