/*
 * Backs a file browser scene: it holds the current folder, the display and mode flags and the
 * selection, and fills two list models from them. Display flags announce themselves and then emit
 * sig_refresh, mode flags only announce themselves; the rows are rebuilt when getFileDataModel()
 * is called. Folder entries become rows in populateFile(), names that cannot be decoded in
 * undecodableFiles(), and chosen files in populateSelected(). In remote mode the listing methods
 * leave the local folder unread. Work for the thread pool runs while a nested event loop serves
 * the calling thread.
 */
#include "FileManager.h"

#include "AppConstants.h"
#include "NativeFileName.h"
#include "StringCodes.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStorageInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// A relative path with two uses: pathName() searches for it inside a path, and setPathName()
// appends it to the home path.
const QString C_TestDataFolder = QStringLiteral("KZ4_Data/TestData");

// Set once by a test host before any scene exists; read on the GUI thread.
std::unique_ptr<FileManager::Environment>& processDefaultEnvironment()
{
    static std::unique_ptr<FileManager::Environment> environment;
    return environment;
}

} // namespace

FileManager::Environment FileManager::Environment::fromSystem()
{
    Environment env;
    env.homePath = C_HomePath;
    env.mediaPath = C_MediaPath;
    env.downloadsPath = C_DownLoadPATH;
    env.custPath = C_CustPath;
    // Stored as a function, so each call lists the volumes mounted at that moment rather than
    // those present at start.
    env.mountedVolumeRoots = [] {
        QStringList roots;
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
            roots.append(volume.rootPath());
        return roots;
    };
    env.isWritableRoot = [](const QString& rootPath) {
        // Both must hold: the volume is mounted writable and its root folder grants this process
        // write access.
        return !QStorageInfo(rootPath).isReadOnly() && QFileInfo(rootPath).isWritable();
    };
    return env;
}

void FileManager::setDefaultEnvironment(const Environment& environment)
{
    processDefaultEnvironment() = std::make_unique<Environment>(environment);
}

// Returns a copy, so a later setDefaultEnvironment() affects managers built after it and not those
// that exist.
FileManager::Environment FileManager::defaultEnvironment()
{
    const auto& environment = processDefaultEnvironment();
    return environment ? *environment : Environment::fromSystem();
}

FileManager::FileManager(QObject* parent) : FileManager(defaultEnvironment(), parent) {}

// The folder is taken from m_env, because the parameter has already been moved from. This needs
// m_env to be declared before m_currentDir, as members are initialised in declaration order.
FileManager::FileManager(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_currentDir(QDir::cleanPath(m_env.homePath)),
      m_listModel(new FileDataModel), m_selectionModel(new FileDataModel)
{
    // The scene only borrows the models: its garbage collector must never
    // take them, however it got hold of them.
    QQmlEngine::setObjectOwnership(m_listModel.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_selectionModel.get(), QQmlEngine::CppOwnership);

    // The order is the scale: getFileSizeString() uses the position in this list as the number of
    // divisions by 1000.
    for (int code : {StringCodes::Unit_B, StringCodes::Unit_KB, StringCodes::Unit_MB, StringCodes::Unit_GB,
                     StringCodes::Unit_TB})
        m_sizeUnits.append(m_dictionary.getString(code));
    m_dateFormat = m_dictionary.getString(StringCodes::DateTimeFormat);
}

FileManager::~FileManager()
{
    // The transfer worker posts to this object until its queue is empty.
    m_transferWorker.waitForFinished();
}

void FileManager::registerQmlType()
{
    qmlRegisterType<FileManager>("FileManager", 1, 0, "FileManager");
}

// --- properties ---

QString FileManager::pathName() const
{
    // The remote directory and the local folder in local test-data mode go on to be shortened
    // below; in the remaining cases the local path is returned whole at once.
    QString path;
    if (m_remoteMode)
        path = m_remoteDirectory;
    else if (m_testDataMode && m_localMode)
        path = m_currentDir.path();
    else
        return m_currentDir.path();

    // Inside the test-data folder the path reads relative to it. Any other
    // path reads whole.
    const int at = path.lastIndexOf(C_TestDataFolder);
    if (at < 0)
        return path;
    // For /a/KZ4_Data/TestData/run1 the folder is found at 3 and is 17 characters long, so the
    // rest from 20 is /run1 and the result run1. The test-data folder itself gives an empty
    // string.
    QString rest = path.mid(at + C_TestDataFolder.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

QString FileManager::fullPathName() const
{
    return m_remoteMode ? m_remoteDirectory : m_currentDir.path();
}

QString FileManager::deskTopPath() const
{
    return C_DeskTopPATH;
}

QString FileManager::fileNameFilter() const
{
    return m_nameFilters.join(QLatin1Char(','));
}

void FileManager::setId(const QString& id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit sig_id(m_id);
}

void FileManager::setPathName(const QString& path)
{
    // Writing the local folder's present path acts as a request to list it again, outside remote
    // mode.
    if (path == m_currentDir.path()) {
        if (!m_remoteMode)
            emit sig_refresh();
        return;
    }
    // The local folder is not touched in remote mode. In test-data mode the path is remembered and
    // the signal asks for its files; otherwise the write is ignored.
    if (m_remoteMode) {
        if (m_testDataMode) {
            m_remoteDirectory = path;
            emit sig_getTestDataFiles(path, m_isExternalDrive);
        }
        return;
    }

    // Stays false when cd() fails. QDir then keeps its old folder, so there is nothing new to show
    // and no refresh is sent.
    bool changed = false;
    // An empty path means the base folder of the present mode: the media path for an external
    // drive, else the test-data folder in local test-data mode. With neither, the folder stays.
    if (path.isEmpty()) {
        if (m_isExternalDrive)
            changed = m_currentDir.cd(m_env.mediaPath);
        else if (m_localMode && m_testDataMode)
            changed = m_currentDir.cd(m_env.homePath + QLatin1Char('/') + C_TestDataFolder);
    } else {
        changed = m_currentDir.cd(path);
    }
    if (changed)
        emit sig_refresh();
}

void FileManager::setDefaultFileName(const QString& name)
{
    if (name == m_defaultFileName)
        return;
    m_defaultFileName = name;
    emit sig_defaultFileName(m_defaultFileName);
}

void FileManager::setIsExternalDrive(bool isExternalDrive)
{
    if (setFlag(m_isExternalDrive, isExternalDrive))
        emit sig_isExternalDrive(m_isExternalDrive);
}

void FileManager::setFileNameFilter(const QString& text)
{
    QStringList patterns;
    // Blank parts are dropped in two steps. In "*.dat, ,,*.tsv" the split skips the empty part,
    // and trimming then removes the one holding a space, leaving two patterns.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns.append(pattern);
    }
    // Sent with the raw text on every write, while the refresh depends on the parsed patterns.
    // Going from "*.a,*.b" to "*.a, *.b" is announced but does not list again.
    emit sig_setFileNameFilter(text);
    if (patterns != m_nameFilters) {
        m_nameFilters = patterns;
        emit sig_refresh();
    }
}

// Tells whether the value changed. Callers emit only on true, so writing the same value back, as a
// two-way binding does, ends there.
bool FileManager::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return false;
    flag = value;
    return true;
}

// For flags that shape a listing. The flag is stored before either signal, so a handler that reads
// it or lists at once sees the new value.
void FileManager::setDisplayFlag(bool& flag, bool value, void (FileManager::*notify)(bool))
{
    if (!setFlag(flag, value))
        return;
    emit(this->*notify)(flag);
    emit sig_refresh();
}

// For modes. No sig_refresh is sent, so a new mode shows in the rows only at the next listing.
void FileManager::setModeFlag(bool& flag, bool value, void (FileManager::*notify)(bool))
{
    if (setFlag(flag, value))
        emit(this->*notify)(flag);
}

void FileManager::setShowAllFiles(bool show)
{
    setDisplayFlag(m_showAllFiles, show, &FileManager::sig_setShowAllFiles);
}

void FileManager::setShowAllDirectories(bool show)
{
    setDisplayFlag(m_showAllDirectories, show, &FileManager::sig_setShowAllDirectories);
}

void FileManager::setShowFileExtensions(bool show)
{
    setDisplayFlag(m_showFileExtensions, show, &FileManager::sig_setShowFileExtensions);
}

void FileManager::setShowFilesAndDirectories(bool show)
{
    setDisplayFlag(m_showFilesAndDirectories, show, &FileManager::sig_setShowFilesAndDirectories);
}

void FileManager::setShowMountedDrives(bool show)
{
    setDisplayFlag(m_showMountedDrives, show, &FileManager::sig_setShowMountedDrives);
}

void FileManager::setTestDataMode(bool mode)
{
    setModeFlag(m_testDataMode, mode, &FileManager::sig_setTestDataMode);
}

void FileManager::setTsvGenerationMode(bool mode)
{
    setModeFlag(m_tsvGenerationMode, mode, &FileManager::sig_tsvGenerationMode);
}

void FileManager::setTsvTransferMode(bool mode)
{
    setModeFlag(m_tsvTransferMode, mode, &FileManager::sig_tsvTransferMode);
}

void FileManager::setRemoteMode(bool mode)
{
    setModeFlag(m_remoteMode, mode, &FileManager::sig_setRemoteMode);
}

void FileManager::setLocalMode(bool mode)
{
    setModeFlag(m_localMode, mode, &FileManager::sig_localMode);
}

void FileManager::setTransferFileMode(bool mode)
{
    setModeFlag(m_transferFileMode, mode, &FileManager::sig_transferFileMode);
}

void FileManager::setMoveFileMode(bool mode)
{
    setModeFlag(m_moveFileMode, mode, &FileManager::sig_moveFileMode);
}

void FileManager::setTSVStatus(const QString& status)
{
    if (status == m_tsvStatus)
        return;
    m_tsvStatus = status;
    emit sig_tsvStatus(m_tsvStatus);
}

void FileManager::setCurrentOpenedFile(const QString& path)
{
    if (path == m_currentOpenedFile)
        return;
    m_currentOpenedFile = path;
    emit sig_currentOpenedFile(m_currentOpenedFile);
}

// The sort toggles flip whatever is written: the scene writes the negation
// of what it last read.
void FileManager::setDirectorySort(bool)
{
    m_directorySort = !m_directorySort;
    emit directorySortChange();
    emit sig_refresh();
}

void FileManager::setFileSortColumn(int column)
{
    // The column indexes m_fileSort here and sortKeys in getFileDataModel(), so a number out of
    // range must never be stored.
    if (column < SortByName || column > SortBySize) {
        qWarning() << Q_FUNC_INFO << ": WARNING no such sort column, ignored:" << column;
        return;
    }
    m_fileSortColumn = column;
    emit fileSortColumnChange();
}

void FileManager::setFileSort(bool)
{
    // Each column keeps its own direction; only that of the current column is turned.
    m_fileSort[m_fileSortColumn] = !m_fileSort[m_fileSortColumn];
    emit fileSortChange();
    emit sig_refresh();
}

void FileManager::setActive(bool active)
{
    m_active = active;
}

// --- navigation, directory pane, listing, selection ---

void FileManager::cdHome()
{
    // Unlike cd(), setPath() does not check that the folder exists, so the refresh is sent without
    // a condition.
    m_currentDir.setPath(QDir::cleanPath(m_env.homePath));
    emit sig_refresh();
}

QStringList FileManager::getDirectoryNames()
{
    // In remote mode the names stay as last stored, and only the separator and the roots are added
    // to them.
    if (!m_remoteMode) {
        QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
        if (m_showAllDirectories)
            filters |= QDir::Hidden | QDir::System;
        QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase;
        // m_directorySort true means A to Z, regardless of case.
        if (!m_directorySort)
            sort |= QDir::Reversed;
        // Qt lists devices, FIFOs and links to them under either filter:
        // the pane shows folders only.
        m_directoryNames.clear();
        // A QDir built from the path reads the folder afresh, so entries that m_currentDir may
        // have cached are not used.
        for (const QFileInfo& entry : QDir(m_currentDir.path()).entryInfoList(filters, sort)) {
            if (entry.isDir())
                m_directoryNames.append(entry.fileName());
        }
    }
    // The separator and the roots belong to the pane only.
    QStringList names = m_directoryNames;
    names.append(QStringLiteral("_"));
    // On Unix drives() gives just the root, so folders a and b come back as a, b, _ and /.
    for (const QFileInfo& root : QDir::drives())
        names.append(root.absoluteFilePath());
    return names;
}

FileDataModel* FileManager::getFileDataModel()
{
    // The model is handed back with the rows it already has; m_files is left alone too.
    if (m_remoteMode)
        return m_listModel.get();

    // A transfer without a drive has nothing to show.
    if (m_localMode && m_transferFileMode && !m_tsvTransferMode && !m_moveFileMode && m_usbPath.isEmpty()) {
        // Both lists are emptied together, and the empty reset makes the views drop the rows of
        // the earlier listing.
        m_files.clear();
        m_listModel->beginModel();
        m_listModel->endModel();
        return m_listModel.get();
    }

    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (m_showFilesAndDirectories)
        filters |= QDir::Dirs;
    if (m_showAllFiles)
        filters |= QDir::Hidden | QDir::System;
    // Must stay in the order of the sort column numbers, because m_fileSortColumn is the index;
    // setFileSortColumn() keeps it in range.
    static const QDir::SortFlag sortKeys[] = {QDir::Name, QDir::Time, QDir::Size};
    QDir::SortFlags sort = sortKeys[m_fileSortColumn] | QDir::IgnoreCase | QDir::DirsFirst;
    // Qt's Time puts the newest first and Size the largest, so a false direction gives the oldest
    // or smallest first. DirsFirst keeps folders on top either way.
    if (!m_fileSort[m_fileSortColumn])
        sort |= QDir::Reversed;
    // Name patterns hide directories too, as Qt's listing always does.
    const QFileInfoList entries = QDir(m_currentDir.path()).entryInfoList(m_nameFilters, filters, sort);

    m_files.clear();
    m_files.reserve(entries.size());
    // From here to endModel() each row is added to m_files and to the model in step, so a row
    // number means the same file in both.
    m_listModel->beginModel();
    for (const QFileInfo& entry : entries) {
        // Folders pass, so the user can still walk through them. The comparison is case-sensitive:
        // run.tsv is listed and run.TSV is not.
        if (m_tsvTransferMode && !entry.isDir() && entry.suffix() != QLatin1String("tsv"))
            continue;
        // Neither file nor folder (a device, a FIFO, a socket or a link to
        // one): nothing the browser could open. A dangling link stays, to be
        // deleted.
        if (entry.exists() && !entry.isFile() && !entry.isDir())
            continue;
        const S_FILE row = populateFile(entry, false);
        m_files.append(row);
        m_listModel->addFile(row);
    }
    // These rows follow the sorted entries in the order the directory yields them, whatever sort
    // column and direction are set.
    if (!m_testDataMode) {
        for (const S_FILE& row : undecodableFiles()) {
            m_files.append(row);
            m_listModel->addFile(row);
        }
    }
    m_listModel->endModel();
    return m_listModel.get();
}

FileDataModel* FileManager::getSelectedDataModel()
{
    return m_selectionModel.get();
}

S_FILE FileManager::populateFile(const QFileInfo& entry, bool clipHandling) const
{
    // Folders take the ordinary path even in test-data mode. clipHandling matters only to the
    // test-data reader: the listing passes false, a selection true.
    if (m_testDataMode && !entry.isDir())
        return populateTestDataFile(entry, clipHandling);
    S_FILE row;
    row.fileType = entry.isDir() ? 0 : 1;
    row.path = entry.path();
    row.filePath = entry.filePath();
    row.fileName = entry.fileName();
    // completeBaseName() removes only the last suffix, so a.b.dat is shown as a.b.
    row.fileDisplayName = m_showFileExtensions ? row.fileName : entry.completeBaseName();
    row.fileDate = entry.lastModified().toString(m_dateFormat);
    row.fileSize = entry.size();
    row.fileSizeText = getFileSizeString(row.fileSize);
    return row;
}

S_FILE FileManager::populateSelected(const QFileInfo& entry) const
{
    S_FILE row = populateFile(entry, true);
    // A stand-in's size and date are those of the file it stands for.
    const QByteArray native = filelib::nativeFilePath(entry.filePath());
    struct stat info;
    // When both byte forms agree, the name is an ordinary one and the values from populateFile()
    // stand. They also stand when stat() fails.
    if (!entry.isDir() && native != QFile::encodeName(entry.filePath()) &&
        ::stat(native.constData(), &info) == 0) {
        row.fileDate = QDateTime::fromSecsSinceEpoch(info.st_mtime).toString(m_dateFormat);
        row.fileSize = info.st_size;
        row.fileSizeText = getFileSizeString(row.fileSize);
    }
    return row;
}

// Reads the folder through readdir(), which gives the raw name bytes, and repeats by hand the
// filters that getFileDataModel() leaves to QDir. A folder that cannot be opened gives no rows.
QList<S_FILE> FileManager::undecodableFiles() const
{
    QList<S_FILE> rows;
    const QString folder = m_currentDir.path();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR* dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return rows;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray native(entry->d_name);
        // Decodable names are left to the QDir listing; taking them here as well would show those
        // files twice.
        if (filelib::isDecodableFileName(native))
            continue;
        const QString name = filelib::displayFileName(native);
        struct stat info;
        const QByteArray path = nativeFolder + '/' + native;
        // stat() follows links, so a link to a regular file is listed, while folders, devices and
        // dangling links are not.
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A stand-in that is also a real name would stand for that file:
        // every row must name its own, so this one is not listed.
        const QByteArray taken = nativeFolder + '/' + QFile::encodeName(name);
        // lstat() does not follow links, so even a dangling link of that name counts as taken. A
        // row gets past this only when the call fails, and its date and size below come from the
        // stat() above.
        if (::lstat(taken.constData(), &info) == 0)
            continue;
        if ((name.startsWith(QLatin1Char('.')) && !m_showAllFiles) ||
            (!m_nameFilters.isEmpty() && !QDir::match(m_nameFilters, name)))
            continue;
        // Built from the bare name only to split off the suffix and base name; the file itself is
        // not looked up through it.
        const QFileInfo shown(name);
        if (m_tsvTransferMode && shown.suffix() != QLatin1String("tsv"))
            continue;
        S_FILE row;
        row.fileType = 1;
        row.path = folder;
        row.filePath = folder + QLatin1Char('/') + name;
        row.fileName = name;
        row.fileDisplayName = m_showFileExtensions ? name : shown.completeBaseName();
        row.fileDate = QDateTime::fromSecsSinceEpoch(info.st_mtime).toString(m_dateFormat);
        row.fileSize = info.st_size;
        row.fileSizeText = getFileSizeString(row.fileSize);
        rows.append(row);
    }
    ::closedir(dir);
    return rows;
}

QString FileManager::getFileSizeString(qint64 bytes) const
{
    double x = double(bytes);
    int unit = 0;
    // 1500000 is divided twice, to 1.5, and prints as 1.50 with the third unit; 999 stays 999.00
    // with the first. The second condition stops at the largest unit, so a huge size just gets a
    // large number.
    while (x >= 1000.0 && unit + 1 < m_sizeUnits.size()) {
        x /= 1000.0;
        ++unit;
    }
    return QString::number(x, 'f', 2) + QLatin1Char(' ') + m_sizeUnits.value(unit);
}

void FileManager::updateSelectedFiles(const QVariantList& filePaths)
{
    // A file row whose name now answers for two files (a stand-in and its
    // literal name) could stand for either: it is not taken.
    QVariantList taken;
    for (const QVariant& path : filePaths) {
        const QFileInfo entry(path.toString());
        if (!entry.isDir() && filelib::nativeFilePath(entry.filePath()).isEmpty())
            emit sig_errorOccurred(StringCodes::ErrorFileAlreadyExists, entry.fileName());
        else
            taken << path;
    }
    m_selectionModel->beginModel();
    if (taken.size() == 1) {
        const QFileInfo entry(taken.first().toString());
        const QString name = entry.fileName();
        // For run1_hdr.dat the base name is run1_hdr, and cutting its last four characters leaves
        // run1 as the default name.
        if (name.contains(QLatin1String("_hdr.dat"))) {
            const QString base = entry.completeBaseName();
            setDefaultFileName(base.left(base.size() - 4));
        } else {
            setDefaultFileName(name);
        }
        const S_FILE row = populateSelected(entry);
        m_selectionModel->addFile(row);
        // Set from a single selection only. With none or several files the two indexes and the
        // default name keep their earlier values.
        m_startIndex = row.startIndex;
        m_endIndex = row.endIndex;
    } else {
        for (const QVariant& path : taken)
            m_selectionModel->addFile(populateSelected(QFileInfo(path.toString())));
    }
    m_selectionModel->endModel();
    // Sent after the reset has closed, so a handler that reads the selection model finds it
    // complete.
    emit sig_refreshSelection();
}

// --- pool operations ---

void FileManager::runPoolOperation(const std::function<void(const ErrorReporter&)>& work)
{
    const ErrorReporter report = [this](int code, const QString& argument) { reportQueued(code, argument); };
    QEventLoop loop;
    // The lambda holds references to locals of this call, so the function must not return before
    // the lambda has ended.
    QFuture<void> done = QtConcurrent::run(QThreadPool::globalInstance(), [&loop, &work, &report] {
        work(report);
        // Queued, so the quit waits in the calling thread's event queue until loop.exec() runs. A
        // direct quit() from work that finished before exec() would be lost, and the loop would
        // not end.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Events of the calling thread are still handled here, so other slots of this object can run
    // before the operation returns.
    loop.exec();
    // The quit can be handled while the lambda is still on its way out; this wait keeps loop, work
    // and report alive until it has left.
    done.waitForFinished();
}
