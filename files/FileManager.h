#pragma once

#include "Dictionary.h"
#include "FileDataModel.h"
#include "LinkRecords.h"
#include "S_FILE.h"
#include "S_TEST_FILE.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QJsonObject;

// Back-end of the file browser: the current directory, its listing with name
// filters and sorting, the directory pane, the selection with a proposed file
// name, the removable drive, and creating, deleting and copying files and
// folders. Every browser owns its own instance; nothing of it is stored.
class FileManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY sig_id)
    Q_PROPERTY(QString pathName READ pathName WRITE setPathName NOTIFY sig_refresh)
    Q_PROPERTY(QString fullPathName READ fullPathName CONSTANT)
    Q_PROPERTY(
        QString defaultFileName READ defaultFileName WRITE setDefaultFileName NOTIFY sig_defaultFileName)
    Q_PROPERTY(QString deskTopPath READ deskTopPath CONSTANT)
    Q_PROPERTY(QString downLoadPath READ downLoadPath CONSTANT)
    Q_PROPERTY(bool isExternalDrive READ isExternalDrive WRITE setIsExternalDrive NOTIFY sig_isExternalDrive)
    Q_PROPERTY(bool allowDeleteDirectory READ allowDeleteDirectory CONSTANT)
    Q_PROPERTY(
        QString fileNameFilter READ fileNameFilter WRITE setFileNameFilter NOTIFY sig_setFileNameFilter)
    Q_PROPERTY(bool showAllFiles READ showAllFiles WRITE setShowAllFiles NOTIFY sig_setShowAllFiles)
    Q_PROPERTY(bool showAllDirectories READ showAllDirectories WRITE setShowAllDirectories NOTIFY
                   sig_setShowAllDirectories)
    Q_PROPERTY(bool showFileExtensions READ showFileExtensions WRITE setShowFileExtensions NOTIFY
                   sig_setShowFileExtensions)
    Q_PROPERTY(bool showFilesAndDirectories READ showFilesAndDirectories WRITE setShowFilesAndDirectories
                   NOTIFY sig_setShowFilesAndDirectories)
    Q_PROPERTY(bool showMountedDrives READ showMountedDrives WRITE setShowMountedDrives NOTIFY
                   sig_setShowMountedDrives)
    Q_PROPERTY(bool installSensorMode READ installSensorMode WRITE setInstallSensorMode NOTIFY
                   sig_setInstallSensorMode)
    Q_PROPERTY(bool testDataMode READ testDataMode WRITE setTestDataMode NOTIFY sig_setTestDataMode)
    Q_PROPERTY(
        bool tsvGenerationMode READ tsvGenerationMode WRITE setTsvGenerationMode NOTIFY sig_tsvGenerationMode)
    Q_PROPERTY(bool tsvTransferMode READ tsvTransferMode WRITE setTsvTransferMode NOTIFY sig_tsvTransferMode)
    Q_PROPERTY(bool remoteMode READ remoteMode WRITE setRemoteMode NOTIFY sig_setRemoteMode)
    Q_PROPERTY(bool localMode READ localMode WRITE setLocalMode NOTIFY sig_localMode)
    Q_PROPERTY(
        bool transferFileMode READ transferFileMode WRITE setTransferFileMode NOTIFY sig_transferFileMode)
    Q_PROPERTY(bool moveFileMode READ moveFileMode WRITE setMoveFileMode NOTIFY sig_moveFileMode)
    Q_PROPERTY(int startIndex READ startIndex CONSTANT)
    Q_PROPERTY(int endIndex READ endIndex CONSTANT)
    Q_PROPERTY(QString tsvStatus READ tsvStatus WRITE setTSVStatus NOTIFY sig_tsvStatus)
    Q_PROPERTY(QString currentOpenedFile READ currentOpenedFile WRITE setCurrentOpenedFile NOTIFY
                   sig_currentOpenedFile)
    Q_PROPERTY(bool directorySort READ directorySort WRITE setDirectorySort NOTIFY directorySortChange)
    Q_PROPERTY(int fileSortColumn READ fileSortColumn WRITE setFileSortColumn NOTIFY fileSortColumnChange)
    Q_PROPERTY(bool fileSort READ fileSort WRITE setFileSort NOTIFY fileSortChange)

public:
    // Everything the object takes from its surroundings. fromSystem() gives
    // the program's own; tests point the folders somewhere private and list
    // drives of their own.
    struct Environment {
        QString homePath;      // C_HomePath
        QString mediaPath;     // C_MediaPath, where the drive button goes
        QString downloadsPath; // C_DownLoadPATH
        QString custPath;      // C_CustPath, never deleted
        // Root paths of the mounted volumes.
        std::function<QStringList()> mountedVolumeRoots;
        std::function<bool(const QString& rootPath)> isWritableRoot;
        // Archiver packing and unpacking transferred folders, and how long
        // one run may take before it is killed.
        QString tarProgram = QStringLiteral("tar");
        int tarTimeoutMs = 30000;
        // Mounts an update image given as its only argument.
        QString mounterProgram = QStringLiteral("/usr/bin/gnome-disk-image-mounter");
        // Runs one queued TSV job; none writes anything yet.
        std::function<void(int index, const S_TEST_FILE& job)> tsvJobRunner;

        static Environment fromSystem();
    };

    // What instances made without an environment (the scene's) take: the
    // system's own unless a test host set another before loading its scene.
    static void setDefaultEnvironment(const Environment& environment);
    static Environment defaultEnvironment();

    // Sort columns of the listing.
    enum SortColumn { SortByName = 0, SortByTime = 1, SortBySize = 2 };

    explicit FileManager(QObject* parent = nullptr);
    explicit FileManager(Environment environment, QObject* parent = nullptr);
    ~FileManager() override;

    // The QML type "FileManager" 1.0 in the module of that name.
    static void registerQmlType();

    QString id() const { return m_id; }
    QString pathName() const;
    QString fullPathName() const;
    QString defaultFileName() const { return m_defaultFileName; }
    QString deskTopPath() const;
    QString downLoadPath() const { return m_env.downloadsPath; }
    bool isExternalDrive() const { return m_isExternalDrive; }
    bool allowDeleteDirectory() const;
    QString fileNameFilter() const;
    bool showAllFiles() const { return m_showAllFiles; }
    bool showAllDirectories() const { return m_showAllDirectories; }
    bool showFileExtensions() const { return m_showFileExtensions; }
    bool showFilesAndDirectories() const { return m_showFilesAndDirectories; }
    bool showMountedDrives() const { return m_showMountedDrives; }
    bool installSensorMode() const { return m_installSensorMode; }
    bool testDataMode() const { return m_testDataMode; }
    bool tsvGenerationMode() const { return m_tsvGenerationMode; }
    bool tsvTransferMode() const { return m_tsvTransferMode; }
    bool remoteMode() const { return m_remoteMode; }
    bool localMode() const { return m_localMode; }
    bool transferFileMode() const { return m_transferFileMode; }
    bool moveFileMode() const { return m_moveFileMode; }
    int startIndex() const { return m_startIndex; }
    int endIndex() const { return m_endIndex; }
    QString tsvStatus() const { return m_tsvStatus; }
    QString currentOpenedFile() const { return m_currentOpenedFile; }
    bool directorySort() const { return m_directorySort; }
    int fileSortColumn() const { return m_fileSortColumn; }
    bool fileSort() const { return m_fileSort[m_fileSortColumn]; }

    void setId(const QString& id);
    void setPathName(const QString& path);
    void setDefaultFileName(const QString& name);
    void setIsExternalDrive(bool isExternalDrive);
    void setFileNameFilter(const QString& text);
    void setShowAllFiles(bool show);
    void setShowAllDirectories(bool show);
    void setShowFileExtensions(bool show);
    void setShowFilesAndDirectories(bool show);
    void setShowMountedDrives(bool show);
    void setInstallSensorMode(bool installSensorMode);
    void setTestDataMode(bool mode);
    void setTsvGenerationMode(bool mode);
    void setTsvTransferMode(bool mode);
    void setRemoteMode(bool mode);
    void setLocalMode(bool mode);
    void setTransferFileMode(bool mode);
    void setMoveFileMode(bool mode);
    void setTSVStatus(const QString& status);
    void setCurrentOpenedFile(const QString& path);
    void setDirectorySort(bool);
    void setFileSortColumn(int column);
    void setFileSort(bool);

    // The size as shown: two decimals and a unit, in steps of 1000.
    QString getFileSizeString(qint64 bytes) const;

    Q_INVOKABLE QStringList getDirectoryNames();
    Q_INVOKABLE FileDataModel* getFileDataModel();
    Q_INVOKABLE FileDataModel* getSelectedDataModel();
    Q_INVOKABLE void cdHome();
    Q_INVOKABLE void createDirectory(const QString& dirName);
    Q_INVOKABLE void deleteFile(const QString& fileName);
    Q_INVOKABLE void deleteDirectory();
    Q_INVOKABLE void deleteDirectory(const QString& dirName);
    Q_INVOKABLE void updateSelectedFiles(const QVariantList& filePaths);
    Q_INVOKABLE bool usbConnected();
    Q_INVOKABLE bool usbIsEmpty();
    Q_INVOKABLE void navigateToLocalDrive();
    Q_INVOKABLE bool navigateToUSB(bool userClicked, bool ignoreError);
    Q_INVOKABLE bool checkForExternalDrive();
    Q_INVOKABLE bool writeToUSB(const QVariantList& filePaths);
    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE bool validateSensorSerialNumber(const QString& sensorSn) const;
    Q_INVOKABLE void refreshFromServer(const QString& currentDirectory, bool isExternalDrive);
    Q_INVOKABLE void deleteFilesAndDirectories(const QList<QString>& fileUrls);
    Q_INVOKABLE void showClipFiles(const QString& parentFile, bool show);
    Q_INVOKABLE void generateTSVFiles(const QStringList& testFileNames, const QString& destinationDirectory,
                                      const QString& tsvFileName, bool gageAndSegments, bool full,
                                      const QStringList& channels, int startIndex, int endIndex);
    Q_INVOKABLE void pauseGenerateTSV();
    Q_INVOKABLE void cancelGenerateTSV();
    Q_INVOKABLE void moveTestDataFiles(const QStringList& testFileNames);
    Q_INVOKABLE void sendFilesAndDirectories(const QList<QString>& fileUrls, const QList<int>& fileTypes);
    Q_INVOKABLE void getFilesAndDirectories(const QList<QString>& fileUrls);
    Q_INVOKABLE int compareVersions(const QString& version, const QString& currentVersion) const;
    Q_INVOKABLE void updateSoftware();
    Q_INVOKABLE void updateSoftware(const QString& isoFileName);
    Q_INVOKABLE void updateSoftwareFromISO(const QString& isoFile);

    // Whether name can name a new folder or file in the folder shown: one
    // path component, neither empty nor blanks only, without "/" or control
    // characters, not starting with "." (hidden, or the folder itself or its
    // parent).
    static bool isValidEntryName(const QString& name);
    // "test name" of a test-data file's header record; empty when unreadable.
    static QString getTestName(const QString& path);
    // Whether file (as a path text) lies anywhere below directory. Linked
    // folders are not entered.
    static bool doesDirectoryContainFile(const QString& directory, const QString& file);
    // A queued TSV job read from a test-data file; a fresh job when the file
    // is no test-data file.
    static S_TEST_FILE populateTSVFileInfo(const QString& path);

public slots:
    void slot_sendTestDataFiles(const QString& currentDirectory, const QStringList& directories,
                                const QList<ITYPE_file>& testFiles);
    void slot_sendTestData(const QString& fileNamePath, const QByteArray& testData);
    void slot_sendDirectory(const QString& directoryName, const QByteArray& directoryTarFile);
    void slot_progressStatus(int fileIndex, int val);

signals:
    void sig_id(QString id);
    void sig_errorOccurred(int error, QString errorMessage);
    void sig_refresh();
    void sig_defaultFileName(QString defaultFileName);
    void sig_isExternalDrive(bool isExternalDrive);
    void sig_setFileNameFilter(QString fileNameFilter);
    void sig_setShowAllFiles(bool showAllFiles);
    void sig_setShowAllDirectories(bool showAllDirectories);
    void sig_setShowFileExtensions(bool showFileExtensions);
    void sig_setShowFilesAndDirectories(bool showFilesAndDirectories);
    void sig_setShowMountedDrives(bool showMountedDrives);
    void sig_setInstallSensorMode(bool installSensorMode);
    void sig_setTestDataMode(bool testDataMode);
    void sig_tsvGenerationMode(bool tsvMode);
    void sig_tsvTransferMode(bool tsvMode);
    void sig_setRemoteMode(bool remoteMode);
    void sig_localMode(bool localMode);
    void sig_transferFileMode(bool transferFileMode);
    void sig_moveFileMode(bool moveFileMode);
    void sig_refreshSelection();
    void directorySortChange();
    void fileSortColumnChange();
    void fileSortChange();
    void sig_fileActionDone();
    void sig_referenceSensorData(QString file, QByteArray refData);
    void sig_importedSensorData(QByteArray refData);
    void sig_tsvDone();
    void sig_getTestDataFiles(QString currentDirectory, bool isExternalDrive);
    void sig_createDirectory(QString directoryName);
    void sig_deleteDirectory();
    void sig_deleteFilesAndDirectories(QList<QString> fileUrls);
    void sig_refreshFromServer();
    void sig_transferDone();
    void sig_sendTestData(QString fileName, QByteArray testData);
    void sig_sendDirectory(QString directoryName, QByteArray directoryTarFile);
    void sig_tsvStatus(QString status);
    void sig_currentOpenedFile(QString filename);
    void sig_progressStatus(int fileIndex, int val);
    void sig_pauseGenerateTSV();
    void sig_cancelGenerateTSV();
    void sig_installUpdate(QString version, bool isCD);
    void sig_openUpdateFileDialog();

private:
    // Reports one failure of a pool worker. Callable from any thread: the
    // report reaches every receiver on the GUI thread, in the order made.
    using ErrorReporter = std::function<void(int code, const QString& argument)>;

    // Runs work on the global thread pool and keeps this thread's events
    // flowing until it ends. The end arrives through the event queue behind
    // everything the worker posted, so its reports are delivered first.
    void runPoolOperation(const std::function<void(const ErrorReporter&)>& work);

    // A row of an entry as listed or selected; test-data rows depend on
    // clipHandling.
    S_FILE populateFile(const QFileInfo& entry, bool clipHandling) const;
    // A row of a selected entry; a stand-in's from the file it stands for.
    S_FILE populateSelected(const QFileInfo& entry) const;
    // Files of the current folder that Qt's listing skips (names that are not
    // valid UTF-8), under their stand-in names, after the same filters; none
    // whose stand-in is the name of something in the folder.
    QList<S_FILE> undecodableFiles() const;

    // Drive lookup: the one drive's root, "" for none, ">1" for several.
    QString getUSBPath() const;
    // 0, or the code of why the drive cannot be used; may enter the drive.
    int openUSB();

    // Copies source into the new folder destination. Links below it are not
    // followed: one inside (a loop too) is copied through its own path, one
    // leading out is left out and its name, from source's own on, appended to
    // skippedLinks. Answers 0, 65, 90, 91 or 92, and 23 when all but links
    // leading out was copied.
    static int copyDir(const QString& source, const QString& destination, bool includeHidden,
                       QStringList* skippedLinks = nullptr);
    // The argument of 23 for the links a copy left out: one a line, at most
    // ten, then how many more.
    static QString skippedLinksText(const QStringList& names);
    static void writeUSBExec(const QString& directory, const QVariantList& filePaths,
                             const ErrorReporter& report);
    struct CopyGuard;
    static int copyDirBelow(const QString& source, const QString& destination, bool includeHidden,
                            CopyGuard& guard);
    // The current directory as deleting it would remove it: the containing
    // folder resolved, the last component kept (a link stays a link).
    QString removalPath() const;
    // --- test data ---
    // The first line of a file as a JSON object; false when unreadable or no
    // object.
    static bool readHeaderRecord(const QString& path, QJsonObject& record);
    // "record type", or "_record type" when that is empty.
    static QString recordType(const QJsonObject& record);
    // The sensors' channels in decimal, each once, in first-seen order.
    static QStringList channelsOf(const QJsonObject& record);
    S_FILE populateTestDataFile(const QFileInfo& entry, bool clipHandling) const;
    // Renames without ever replacing what is at to, an empty folder
    // included. Answers 0 or the error number.
    static int renameNoReplace(const QString& from, const QString& to);
    static bool moveEntry(const QString& from, const QString& to, bool isFolder, QString* reason);
    // Removes a folder with everything in it; a link goes as a link.
    static void removeTree(const QString& path);
    // B of a header file name B + "_hdr.dat"; empty for any other name.
    static QString headerBase(const QString& fileName);
    // Names of the clips of B in folder, matched literally, in name order.
    static QStringList clipFilesOf(const QString& folder, const QString& base);
    // Deletes one test-data file and, for a header, its own companions.
    void deleteTestDataFile(const QString& fileName);
    // Reports the open set (51) and answers true when it is among paths or
    // below one of folders.
    bool openFileGuard(const QStringList& paths, const QStringList& folders);
    void reportOpenFile();
    static void moveTestDataFilesExec(const QString& directory, const QStringList& testFileNames,
                                      const ErrorReporter& report);
    static void getFilesAndDirectoriesExec(const QString& directory, const QList<QString>& fileUrls,
                                           const ErrorReporter& report);

    // --- transfers ---
    void transferTestData(const QString& path);
    void transferDirectory(const QString& path);
    // One received file message, on the transfer worker.
    void sendTestData(const QString& directory, const QString& fileNamePath, const QByteArray& testData);
    void drainTransferQueue();
    void reportQueued(int code, const QString& argument);
    bool receiveDirectory(const QString& directory, const QString& name, const QByteArray& archive);
    // Runs the archiver with arguments in folder; true when it exited with 0
    // within the limit.
    bool runTar(const QStringList& arguments, const QString& folder) const;

    // --- TSV jobs ---
    void generateTSV(int index);

    bool setFlag(bool& flag, bool value);
    void setDisplayFlag(bool& flag, bool value, void (FileManager::*notify)(bool));
    void setModeFlag(bool& flag, bool value, void (FileManager::*notify)(bool));

    Environment m_env;
    QString m_id;
    QDir m_currentDir;
    bool m_isExternalDrive = false;
    QString m_defaultFileName;
    QString m_remoteDirectory;
    std::unique_ptr<FileDataModel> m_listModel;
    std::unique_ptr<FileDataModel> m_selectionModel;
    Dictionary m_dictionary;
    QStringList m_directoryNames;
    int m_startIndex = 0;
    int m_endIndex = 0;
    QString m_tsvStatus;
    QString m_currentOpenedFile;
    QStringList m_nameFilters;
    bool m_showAllFiles = false;
    bool m_showAllDirectories = false;
    bool m_showFileExtensions = true;
    bool m_showFilesAndDirectories = false;
    bool m_showMountedDrives = false;
    bool m_installSensorMode = false;
    bool m_testDataMode = false;
    bool m_tsvGenerationMode = false;
    bool m_tsvTransferMode = false;
    bool m_remoteMode = false;
    bool m_localMode = false;
    bool m_transferFileMode = false;
    bool m_moveFileMode = false;
    bool m_active = false;
    bool m_userClicked = false;
    bool m_directorySort = true;
    QVector<S_FILE> m_files;
    int m_fileSortColumn = SortByName;
    bool m_fileSort[3] = {true, true, true};
    QStringList m_sizeUnits;
    QString m_dateFormat;
    QString m_usbPath;
    QVector<S_TEST_FILE> m_tsvJobs;
    static constexpr int C_MaxTsvJobs = 5;

    // Received file messages wait here for the one worker that writes them,
    // in arrival order, each with the folder current when it arrived.
    struct TransferMessage {
        quint64 sequence;
        QString directory;
        QString name;
        QByteArray bytes;
    };
    std::mutex m_transferMutex;
    QVector<TransferMessage> m_transferQueue;
    bool m_transferWorkerRunning = false;
    QFuture<void> m_transferWorker;
    quint64 m_transferEnqueued = 0;
    quint64 m_transferHandled = 0; // GUI thread
    QVector<QPair<quint64, QEventLoop*>> m_transferWaiters;
    std::atomic<bool> m_transferFailed{false};
};
