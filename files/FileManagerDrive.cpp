// The removable drive, creating and deleting, and copying to the drive.

#include "FileManager.h"

#include "NativeFileName.h"
#include "StringCodes.h"

#include <QDebug>
#include <QFile>
#include <QScopeGuard>

#include <unistd.h>

namespace {

const QString C_SeveralDrives = QStringLiteral(">1");

// Whole path components: a folder whose path merely starts with the root's
// text is elsewhere.
bool isAtOrBelow(const QString& path, const QString& root)
{
    const QString p = QDir::cleanPath(path);
    QString r = QDir::cleanPath(root);
    if (p == r)
        return true;
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return p.startsWith(r);
}

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

// --- the drive ---

QString FileManager::getUSBPath() const
{
    int count = 0;
    QString root;
    for (const QString& volume : m_env.mountedVolumeRoots()) {
        if (volume.contains(QLatin1String("media"))) {
            ++count;
            root = volume;
        }
    }
    if (count > 1)
        return C_SeveralDrives;
    return root;
}

int FileManager::openUSB()
{
    m_usbPath = getUSBPath();
    if (m_usbPath.isEmpty())
        return m_userClicked ? StringCodes::USBNotFound : StringCodes::FailedConnectExternalDevice;
    if (m_usbPath == C_SeveralDrives)
        return StringCodes::MoreThanOneMediaDevice;
    if (!m_env.isWritableRoot(m_usbPath))
        return StringCodes::FailedWriteUSB;
    // A folder inside the drive stays where it is.
    if (!isAtOrBelow(m_currentDir.path(), m_usbPath))
        m_currentDir.setPath(m_usbPath);
    return 0;
}

bool FileManager::usbConnected()
{
    return !getUSBPath().isEmpty();
}

bool FileManager::checkForExternalDrive()
{
    return usbConnected();
}

bool FileManager::navigateToUSB(bool userClicked, bool ignoreError)
{
    m_userClicked = userClicked;
    const int code = openUSB();
    m_userClicked = false;
    if (code != 0) {
        if (!ignoreError)
            emit sig_errorOccurred(code, QString());
        return false;
    }
    emit sig_refresh();
    return true;
}

bool FileManager::usbIsEmpty()
{
    if (!navigateToUSB(false, true))
        return false;
    return QDir(m_currentDir.path()).isEmpty(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
}

void FileManager::navigateToLocalDrive()
{
    m_usbPath.clear();
    if (!m_tsvTransferMode)
        setPathName(m_env.homePath);
    emit sig_refresh();
}

// --- create and delete ---

void FileManager::createDirectory(const QString& dirName)
{
    if (m_remoteMode) {
        emit sig_createDirectory(dirName);
        return;
    }
    // The typed text is a name, never a path out of the folder shown.
    if (!isValidEntryName(dirName)) {
        emit sig_errorOccurred(StringCodes::FailedCreateDirectory, dirName);
        return;
    }
    // An existing folder is simply entered.
    m_currentDir.mkdir(dirName);
    if (m_currentDir.cd(dirName))
        emit sig_refresh();
}

bool FileManager::isValidEntryName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void FileManager::deleteFile(const QString& fileName)
{
    const QString path = m_currentDir.filePath(fileName);
    const QByteArray native = filelib::nativeFilePath(path);
    if (native.isEmpty())
        emit sig_errorOccurred(StringCodes::ErrorFileAlreadyExists, QFileInfo(path).fileName());
    else if (native != QFile::encodeName(path))
        ::unlink(native.constData());
    else
        m_currentDir.remove(fileName);
    emit sig_refresh();
}

QString FileManager::removalPath() const
{
    const QFileInfo self(m_currentDir.absolutePath());
    if (self.fileName().isEmpty())
        return QStringLiteral("/");
    const QString folder = QFileInfo(self.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    return QDir::cleanPath(folder + QLatin1Char('/') + self.fileName());
}

bool FileManager::allowDeleteDirectory() const
{
    const QString target = removalPath();
    if (target.isEmpty() || target == QLatin1String("/"))
        return false;
    // Home as written and as it really is: neither it, nor anything directly
    // in it, nor anything holding it goes.
    const QStringList homes{QDir::cleanPath(m_env.homePath), canonicalOrClean(m_env.homePath)};
    const QString folder = QFileInfo(target).path();
    for (const QString& home : homes) {
        if (target == home || folder == home || home.startsWith(target + QLatin1Char('/')))
            return false;
    }
    return target != QDir::cleanPath(m_env.custPath) && target != canonicalOrClean(m_env.custPath);
}

void FileManager::deleteDirectory()
{
    if (m_remoteMode) {
        emit sig_deleteDirectory();
        return;
    }
    if (!allowDeleteDirectory())
        return;
    if (m_testDataMode && openFileGuard({}, {m_currentDir.path()}))
        return;
    const QString parent = QFileInfo(m_currentDir.absolutePath()).path();
    const QString target = removalPath();
    // A linked folder goes as a link: what it points to stays. Qt's removal
    // unlinks the links it meets below without following them.
    if (QFileInfo(target).isSymLink())
        QFile::remove(target);
    else
        QDir(target).removeRecursively();
    m_currentDir.setPath(parent);
    emit sig_refresh();
}

void FileManager::deleteDirectory(const QString& dirName)
{
    if (m_currentDir.cd(dirName))
        deleteDirectory();
}

// --- copying to the drive ---

bool FileManager::writeToUSB(const QVariantList& filePaths)
{
    if (m_currentDir.path() != m_usbPath) {
        const int code = openUSB();
        if (code != 0) {
            emit sig_errorOccurred(code, QString());
            return false;
        }
    }
    const QString directory = m_currentDir.path();
    runPoolOperation(
        [directory, filePaths](const ErrorReporter& report) { writeUSBExec(directory, filePaths, report); });
    emit sig_fileActionDone();
    return true;
}

void FileManager::writeUSBExec(const QString& directory, const QVariantList& filePaths,
                               const ErrorReporter& report)
{
    if (filePaths.isEmpty()) {
        report(StringCodes::NoFileSpecified, QString());
        return;
    }
    // What was copied before a failure stays. Links left out end nothing:
    // they are reported once, when everything else is on the drive.
    QStringList skipped;
    for (const QVariant& item : filePaths) {
        const QString path = QDir::cleanPath(item.toString());
        const QFileInfo entry(path);
        const QString destination = directory + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            const int status = copyDir(path, destination, false, &skipped);
            if (status != 0 && status != StringCodes::CompletedWithErrors) {
                report(status, entry.fileName());
                return;
            }
            continue;
        }
        if (QFileInfo::exists(destination)) {
            report(StringCodes::ErrorFileAlreadyExists, QLatin1Char('\n') + entry.fileName());
            return;
        }
        // A stand-in is copied from the file it stands for, under its shown
        // name.
        int fd = -1;
        const QString source = filelib::openableFilePath(path, fd);
        const auto closeSource = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        if (source.isEmpty()) {
            report(StringCodes::ErrorFileAlreadyExists, entry.fileName());
            return;
        }
        QFile file(source);
        if (!file.copy(destination)) {
            report(StringCodes::ErrorCopyingFile, file.errorString());
            return;
        }
    }
    if (!skipped.isEmpty())
        report(StringCodes::CompletedWithErrors, skippedLinksText(skipped));
}

QString FileManager::skippedLinksText(const QStringList& names)
{
    constexpr int C_Shown = 10;
    QStringList lines = names.mid(0, C_Shown);
    if (names.size() > C_Shown)
        lines << QStringLiteral("and %1 more").arg(names.size() - C_Shown);
    return lines.join(QLatin1Char('\n'));
}

// Folders whose copy is under way: the sources above (by canonical path) and
// the copy's own root, so neither a link loop nor a copy made inside its own
// source is entered again; the folder copied, by canonical path, as given and
// by its name; and the links left out, by that name and their path below.
struct FileManager::CopyGuard {
    QStringList sources;
    QString destinationRoot;
    QString root;
    QString rootPath;
    QString rootName;
    QStringList skipped;
};

int FileManager::copyDir(const QString& source, const QString& destination, bool includeHidden,
                         QStringList* skippedLinks)
{
    CopyGuard guard;
    guard.root = QFileInfo(source).canonicalFilePath();
    guard.rootPath = source;
    guard.rootName = QFileInfo(QDir::cleanPath(source)).fileName();
    const int status = copyDirBelow(source, destination, includeHidden, guard);
    if (skippedLinks)
        *skippedLinks << guard.skipped;
    return status == 0 && !guard.skipped.isEmpty() ? int(StringCodes::CompletedWithErrors) : status;
}

int FileManager::copyDirBelow(const QString& source, const QString& destination, bool includeHidden,
                              CopyGuard& guard)
{
    const QDir from(source);
    if (!from.exists())
        return StringCodes::FailedCopyDirectory;
    if (QDir(destination).exists())
        return StringCodes::DirectoryExists;
    if (!QDir().mkpath(destination))
        return StringCodes::FailedCreateDirectory;
    if (guard.destinationRoot.isEmpty())
        guard.destinationRoot = QFileInfo(destination).canonicalFilePath();

    // Links below the folder copied are not followed: what one inside points
    // to is copied through its own path, once, and one leading out would
    // copy what was not chosen (a link to ".." copied all of home): it is
    // left out, and the operator told.
    const auto leadsOut = [&guard](const QFileInfo& link) {
        const QString target = link.canonicalFilePath();
        return target.isEmpty() || !isAtOrBelow(target, guard.root);
    };
    const auto leftOut = [&guard](const QString& link) {
        return guard.rootName + link.mid(guard.rootPath.size());
    };

    // Hidden files never go, whatever includeHidden says.
    for (const QString& name : from.entryList(QDir::Files)) {
        const QFileInfo file(from.filePath(name));
        if (file.isSymLink()) {
            if (leadsOut(file)) {
                qWarning() << Q_FUNC_INFO
                           << ": WARNING link out of the folder copied, not followed:" << file.filePath();
                guard.skipped << leftOut(file.filePath());
            }
            continue;
        }
        if (!QFile::copy(file.filePath(), destination + QLatin1Char('/') + name))
            return StringCodes::FailedCopyDataFile;
    }

    QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot;
    if (includeHidden)
        folders |= QDir::Hidden;
    guard.sources.append(QFileInfo(source).canonicalFilePath());
    int status = 0;
    for (const QString& name : from.entryList(folders)) {
        if (name == QLatin1String(".archive"))
            continue;
        const QString sub = source + QLatin1Char('/') + name;
        const QString canonical = QFileInfo(sub).canonicalFilePath();
        if (guard.sources.contains(canonical) || canonical == guard.destinationRoot) {
            qWarning() << Q_FUNC_INFO << ": WARNING folder already being copied, not copied again:" << sub;
            continue;
        }
        const QFileInfo folder(sub);
        if (folder.isSymLink()) {
            if (leadsOut(folder)) {
                qWarning() << Q_FUNC_INFO << ": WARNING link out of the folder copied, not followed:" << sub;
                guard.skipped << leftOut(sub);
            }
            continue;
        }
        status = copyDirBelow(sub, destination + QLatin1Char('/') + name, includeHidden, guard);
        if (status != 0)
            break;
    }
    guard.sources.removeLast();
    return status;
}
