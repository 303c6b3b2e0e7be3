// Remote mode and the transfer of test-data sets and folders between two
// parties. Everything received comes from outside: names stay inside the
// current folder, nothing existing is opened or replaced, and archives are
// unpacked aside and taken only when they hold exactly the named folder.

#include "FileManager.h"

#include "StringCodes.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One component that names an entry inside its folder and nothing else.
bool isPlainName(const QString& part)
{
    // Splitting "/x" at the slash gives an empty first part, which is refused here, as is the ".."
    // of "../x". A null character would end the name early in a system call, so that another name
    // than the one checked would be used.
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Closes a descriptor when leaving scope.
struct Fd {
    // A negative value means that nothing is held, so a failed open can be stored directly and
    // tested afterwards.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened in the meantime.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Regular files and folders only, no file with a second name that could
// lie outside; set-id bits are cleared on the way.
bool acceptUnpacked(const QString& path)
{
    // Checks one entry and, for a folder, everything below it. False means that the whole tree
    // must be refused, although modes changed up to then stay changed. lstat looks at a link
    // itself, so links end up refused as neither file nor folder.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return false;
    const mode_t setId = S_ISUID | S_ISGID;
    if (S_ISREG(st.st_mode)) {
        // A link count above 1 means that the same file has another name somewhere, and a change
        // made through this one would show there too.
        if (st.st_nlink != 1)
            return false;
        // Mode 04755 becomes 0755. A file without set-id bits passes without any chmod.
        return !(st.st_mode & setId) || ::chmod(native.constData(), st.st_mode & 07777 & ~setId) == 0;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    // The owner must be able to go on (and later delete it).
    const mode_t mode = (st.st_mode & 07777 & ~setId) | S_IRWXU;
    if (mode != (st.st_mode & 07777) && ::chmod(native.constData(), mode) != 0)
        return false;
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (!acceptUnpacked(path + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

} // namespace

// --- remote listing ---

void FileManager::refreshFromServer(const QString& currentDirectory, bool isExternalDrive)
{
    // The drive flag is kept in local mode too, while the request for a listing goes out in remote
    // mode alone.
    m_isExternalDrive = isExternalDrive;
    if (m_remoteMode)
        emit sig_getTestDataFiles(currentDirectory, isExternalDrive);
}

void FileManager::slot_sendTestDataFiles(const QString& currentDirectory, const QStringList& directories,
                                         const QList<ITYPE_file>& testFiles)
{
    // A listing that arrives while this object is inactive is dropped without a trace.
    if (!m_active)
        return;
    // A remote path need not exist here, so it is just remembered. In local mode the folder must
    // be entered first, and if that fails the names and the shown rows stay as they were.
    if (m_remoteMode)
        m_remoteDirectory = currentDirectory;
    else if (!m_currentDir.cd(currentDirectory))
        return;
    m_directoryNames = directories;

    // The local rows stay as they were.
    m_listModel->beginModel();
    // Folder rows come before the files and carry type 0, the same value by which
    // sendFilesAndDirectories recognises a folder.
    if (m_showFilesAndDirectories) {
        for (const QString& name : directories) {
            S_FILE row;
            row.fileType = 0;
            row.fileName = name;
            row.fileDisplayName = name;
            m_listModel->addFile(row);
        }
    }
    // The fields are taken as received, except for the size text, which is formatted here from the
    // received size.
    for (const ITYPE_file& file : testFiles) {
        S_FILE row;
        row.fileType = file.fileType();
        row.fileDisplayName = file.fileDisplayName();
        row.fileName = file.fileName();
        row.fileDate = file.fileDate();
        row.fileSize = file.fileSize();
        row.fileSizeText = getFileSizeString(row.fileSize);
        row.fileNotes = file.fileNotes();
        row.dataDirName = file.dataDirName();
        m_listModel->addFile(row);
    }
    m_listModel->endModel();
    emit sig_refreshFromServer();
}

// --- sending ---

void FileManager::sendFilesAndDirectories(const QList<QString>& fileUrls, const QList<int>& fileTypes)
{
    // An entry that fails reports its own error, and the loop goes on with the next. value(i)
    // gives 0 past the end of a shorter type list, so such an entry is sent as a folder.
    for (int i = 0; i < fileUrls.size(); ++i) {
        if (fileTypes.value(i) != 0)
            transferTestData(fileUrls.at(i));
        else
            transferDirectory(fileUrls.at(i));
    }
    // The peer always learns that the send is over.
    emit sig_sendTestData(QString(), QByteArray());
    // Comes after the message with an empty name, which sendTestData reads as the end of the send.
    emit sig_refresh();
}

void FileManager::transferTestData(const QString& path)
{
    // Just the given path is compared with the open file. When it matches, no part of the set is
    // sent.
    if (openFileGuard({path}, {}))
        return;
    QFile header(path);
    if (!header.open(QIODevice::ReadOnly)) {
        emit sig_errorOccurred(StringCodes::FailedOpenFile, path);
        return;
    }
    const QFileInfo info(path);
    // The header goes first, then the data folder, then the clips. A file that cannot be opened
    // ends this set, and what was sent before it is not taken back.
    emit sig_sendTestData(info.fileName(), header.readAll());

    // Companions belong to a header, in the header's own folder.
    const QString base = headerBase(info.fileName());
    if (base.isEmpty())
        return;
    const QString folder = info.path() + QLatin1Char('/');
    const QString dataName = QLatin1Char('.') + base + QLatin1String(".dir");
    // Just the files directly inside the data folder are sent, so a name such as ".run1.dir/x.dat"
    // has one slash at most. That is the depth sendTestData accepts. A missing folder gives an
    // empty list and the clips still follow.
    for (const QString& name : QDir(folder + dataName).entryList(QDir::Files, QDir::Unsorted)) {
        QFile file(folder + dataName + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            emit sig_errorOccurred(StringCodes::FailedOpenFile, name);
            return;
        }
        emit sig_sendTestData(dataName + QLatin1Char('/') + name, file.readAll());
    }
    for (const QString& name : clipFilesOf(folder, base)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly)) {
            emit sig_errorOccurred(StringCodes::FailedOpenFile, name);
            return;
        }
        emit sig_sendTestData(name, file.readAll());
    }
}

// True just for a normal exit with code 0. The program is started directly and not through a
// shell, so spaces or special characters in an argument reach tar unchanged.
bool FileManager::runTar(const QStringList& arguments, const QString& folder) const
{
    QProcess tar;
    tar.setProgram(m_env.tarProgram);
    tar.setArguments(arguments);
    tar.setWorkingDirectory(folder);
    // With the null device on all three streams tar cannot wait for input, and its output need not
    // be read.
    tar.setStandardInputFile(QProcess::nullDevice());
    tar.setStandardOutputFile(QProcess::nullDevice());
    tar.setStandardErrorFile(QProcess::nullDevice());
    tar.start();
    if (!tar.waitForStarted())
        return false;
    // After the time limit tar is killed and then waited for, so that it is no longer writing when
    // the caller removes its temporary folder.
    if (!tar.waitForFinished(m_env.tarTimeoutMs)) {
        tar.kill();
        tar.waitForFinished();
        return false;
    }
    // The exit code has no meaning after a crash, so the exit status is tested first.
    return tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

void FileManager::transferDirectory(const QString& path)
{
    // Tar runs in the current folder and gets the bare name. The archive thus holds one top-level
    // folder of that name, which is what receiveDirectory demands.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    // The folder and the archive in it are deleted on every return, so the bytes have to be read
    // into memory before that.
    const QTemporaryDir temp;
    const QString archivePath = temp.path() + QLatin1String("/folder.tar");
    // "--": a folder named like an option is still a folder.
    if (!temp.isValid() ||
        !runTar({QStringLiteral("-cf"), archivePath, QStringLiteral("--"), name}, m_currentDir.path())) {
        emit sig_errorOccurred(StringCodes::FailedCopyDirectory, name);
        return;
    }
    QFile archive(archivePath);
    const QByteArray bytes = archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
    // Even the archive of an empty folder has content, so no bytes means that the file could not
    // be opened or read.
    if (bytes.isEmpty()) {
        emit sig_errorOccurred(StringCodes::FailedCopyDirectory, name);
        return;
    }
    emit sig_sendDirectory(name, bytes);
}

// --- receiving files ---

void FileManager::reportQueued(int code, const QString& argument)
{
    // Lets the worker thread report errors: the signal is emitted later, from the event loop of
    // this object's thread.
    QMetaObject::invokeMethod(
        this, [this, code, argument] { emit sig_errorOccurred(code, argument); }, Qt::QueuedConnection);
}

void FileManager::slot_sendTestData(const QString& fileNamePath, const QByteArray& testData)
{
    // One worker writes the messages in the order they came, so the end of
    // a send never overtakes a file still being written.
    quint64 sequence = 0;
    bool startWorker = false;
    {
        // The lock covers the counter, the queue and the running flag together, so numbers follow
        // queue order and two workers are never started. The current folder is stored with each
        // message, so a later change of folder does not redirect it.
        std::lock_guard<std::mutex> lock(m_transferMutex);
        sequence = ++m_transferEnqueued;
        m_transferQueue.append({sequence, m_currentDir.path(), fileNamePath, testData});
        startWorker = !m_transferWorkerRunning;
        m_transferWorkerRunning = true;
    }
    if (startWorker)
        m_transferWorker = QtConcurrent::run(QThreadPool::globalInstance(), [this] { drainTransferQueue(); });
    // m_transferHandled is set by a call queued to this object's thread, so it is read here
    // without the lock.
    if (m_transferHandled >= sequence)
        return;
    QEventLoop loop;
    // No wake-up is lost between this line and exec(), because the call that ends the loop needs
    // this thread's event loop to run. While waiting, further messages can arrive and nest another
    // call of this slot.
    m_transferWaiters.append({sequence, &loop});
    loop.exec();
    // Left early (the application quitting): nobody may quit this loop later.
    for (int i = m_transferWaiters.size() - 1; i >= 0; --i) {
        if (m_transferWaiters.at(i).second == &loop)
            m_transferWaiters.removeAt(i);
    }
}

void FileManager::drainTransferQueue()
{
    for (;;) {
        TransferMessage message;
        {
            std::lock_guard<std::mutex> lock(m_transferMutex);
            // Emptiness is tested and the flag cleared under one lock. Otherwise a message added
            // between the two would see a running worker and stay in the queue.
            if (m_transferQueue.isEmpty()) {
                m_transferWorkerRunning = false;
                return;
            }
            message = m_transferQueue.takeFirst();
        }
        // Done without the lock, so new messages can be queued during a slow write.
        sendTestData(message.directory, message.name, message.bytes);
        const quint64 sequence = message.sequence;
        // Errors from sendTestData were queued before this call, so they are delivered before the
        // waiting slot returns.
        QMetaObject::invokeMethod(
            this,
            [this, sequence] {
                m_transferHandled = sequence;
                // Each waiter up to this number is released: after message 5, those for 4 and 5
                // both quit. Going backwards keeps the remaining indexes valid while entries are
                // taken out.
                for (int i = m_transferWaiters.size() - 1; i >= 0; --i) {
                    if (m_transferWaiters.at(i).first <= sequence)
                        m_transferWaiters.takeAt(i).second->quit();
                }
            },
            Qt::QueuedConnection);
    }
}

void FileManager::sendTestData(const QString& directory, const QString& fileNamePath,
                               const QByteArray& testData)
{
    // An empty name ends a send. Clearing the failure here lets the next send start afresh, and
    // the done signal is queued behind any errors already reported.
    if (fileNamePath.isEmpty()) {
        m_transferFailed = false;
        QMetaObject::invokeMethod(
            this, [this] { emit sig_transferDone(); }, Qt::QueuedConnection);
        return;
    }
    // After a failure the rest of the send is dropped.
    if (m_transferFailed)
        return;
    // Marks the send as failed and reports once. Later files are then skipped until the empty name
    // arrives.
    const auto fail = [this](int code, const QString& argument) {
        m_transferFailed = true;
        reportQueued(code, argument);
    };
    const auto refuse = [&](const QString& reason) {
        fail(StringCodes::FailedDownloadDataFile, fileNamePath + QLatin1Char('\n') + reason);
    };

    // "run1_hdr.dat" has one part and ".run1.dir/x.dat" two. "a/b/c" is refused for its depth, and
    // "../x" for its first part.
    const QStringList parts = fileNamePath.split(QLatin1Char('/'));
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), isPlainName)) {
        refuse(tr("not a file name inside the current folder"));
        return;
    }
    const QString destination = directory + QLatin1Char('/') + fileNamePath;
    // The later steps work relative to this descriptor and not by path, so they stay in this very
    // folder even if its path is renamed or replaced meanwhile.
    Fd folder(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) {
        fail(StringCodes::FailedDownloadDataFile, destination + QLatin1Char('\n') + errorText(errno));
        return;
    }
    if (parts.size() == 2) {
        const QByteArray sub = QFile::encodeName(parts.first());
        struct stat st;
        // Gives a clear message for a link that is already there. The openat below refuses links
        // again, in case one appears after this test.
        if (::fstatat(folder.fd, sub.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            refuse(tr("the folder is a symbolic link"));
            return;
        }
        // EEXIST is expected from the second file of a data folder on, since the first one created
        // it.
        if (::mkdirat(folder.fd, sub.constData(), 0777) != 0 && errno != EEXIST) {
            fail(StringCodes::FailedDownloadDataFile, destination + QLatin1Char('\n') + errorText(errno));
            return;
        }
        const int inner =
            ::openat(folder.fd, sub.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            refuse(errno == ELOOP ? tr("the folder is a symbolic link") : errorText(errno));
            return;
        }
        ::close(folder.fd);
        // The inner folder takes the place of the outer one, so the file below is created the same
        // way for both depths, and Fd closes whichever it holds.
        folder.fd = inner;
    }

    const QString fileName = parts.last();
    const QByteArray leaf = QFile::encodeName(fileName);
    // Never an existing file, nor a link: created here or not at all.
    const int fd =
        ::openat(folder.fd, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // O_EXCL makes creation fail with EEXIST when the name is taken. That case gets its own code
    // so that the user can tell it from a disk or permission error.
    if (fd < 0) {
        if (errno == EEXIST)
            fail(StringCodes::ErrorFileAlreadyExists, QLatin1Char('\n') + fileName);
        else
            fail(StringCodes::FailedDownloadDataFile, destination + QLatin1Char('\n') + errorText(errno));
        return;
    }
    int error = 0;
    const char* data = testData.constData();
    qint64 left = testData.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the rest is tried again from where it
        // stopped. A single call asks for 1 << 30 bytes at most.
        const ssize_t written = ::write(fd, data, size_t(qMin<qint64>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so EIO stands in for it. Without this case the loop could
        // run forever.
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= written;
    }
    // Some file systems report a failed write just at close. An earlier error is kept, as it is
    // nearer to the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The partial file is removed, or it would look complete and block a second try as already
    // existing.
    if (error != 0) {
        ::unlinkat(folder.fd, leaf.constData(), 0);
        fail(StringCodes::FailedDownloadDataFile, destination + QLatin1Char('\n') + errorText(error));
    }
}

// --- receiving folders ---

void FileManager::slot_sendDirectory(const QString& directoryName, const QByteArray& directoryTarFile)
{
    // Unlike single files this runs directly in the calling thread. The result can be ignored
    // because each failure has emitted its own error.
    receiveDirectory(m_currentDir.path(), directoryName, directoryTarFile);
}

bool FileManager::receiveDirectory(const QString& directory, const QString& name, const QByteArray& archive)
{
    const auto failed = [this](const QString& argument) {
        emit sig_errorOccurred(StringCodes::FailedCopyDirectory, argument);
        return false;
    };
    // Must come before the name is joined to any path below.
    if (!isPlainName(name))
        return failed(name);
    const QString target = directory + QLatin1Char('/') + name;
    // An early answer that saves the unpacking. It is not the final word, since renameNoReplace
    // tests the target again at the end.
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        emit sig_errorOccurred(StringCodes::ErrorFileAlreadyExists, QLatin1Char('\n') + name);
        return false;
    }

    // The archive in a private file, named to tar by its absolute path.
    QTemporaryFile archiveFile(QDir::tempPath() + QLatin1String("/zef-folder-XXXXXX.tar"));
    if (!archiveFile.open())
        return failed(QString());
    // Writes are buffered, so flush is part of the test: a full disk may show just there, and tar
    // would otherwise read a cut-off archive.
    if (archiveFile.write(archive) != archive.size() || !archiveFile.flush())
        return failed(name);
    // Closing does not delete the file. It stays under its name for tar and is removed when
    // archiveFile leaves scope.
    archiveFile.close();

    // Unpacked aside, in a fresh private folder, owners and modes not taken.
    QTemporaryDir staging(directory + QLatin1String("/.zef-receive-XXXXXX"));
    if (!staging.isValid())
        return failed(name);
    const QStringList arguments{QStringLiteral("-x"),
                                QStringLiteral("-f"),
                                QFileInfo(archiveFile.fileName()).absoluteFilePath(),
                                QStringLiteral("--no-same-owner"),
                                QStringLiteral("--no-same-permissions"),
                                QStringLiteral("-C"),
                                staging.path()};
    if (!runTar(arguments, staging.path()))
        return failed(name);
    // Hidden and system entries are listed too, so that nothing beside the named folder goes
    // unnoticed.
    const QStringList unpacked =
        QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString result = staging.path() + QLatin1Char('/') + name;
    // The list must equal exactly one entry: for the name "set", an archive with "set" and "other"
    // is refused. isDir() follows links, so a link to a folder has to be excluded separately.
    if (unpacked != QStringList{name} || !QFileInfo(result).isDir() || QFileInfo(result).isSymLink() ||
        !acceptUnpacked(result))
        return failed(name);
    // The folder appears under its real name just now, complete and checked. If the name has been
    // taken in the meantime, the rename fails and the existing entry stays.
    if (renameNoReplace(result, target) != 0)
        return failed(name);
    return true;
}
