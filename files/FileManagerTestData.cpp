// Test-data sets: header rows, the open-file guard, deleting, moving and
// copying sets into the current folder.

#include "FileManager.h"

#include "StringCodes.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Both ways of finding a set's base depend on this shape. headerBase cuts all 8 characters, while
// populateTestDataFile first drops ".dat" as an extension and then the 4 characters of "_hdr".
const QString C_HeaderSuffix = QStringLiteral("_hdr.dat");

// Present in any form, a dangling link included.
bool occupied(const QString& path)
{
    // exists() follows a link and is false when its target is gone, so the link itself has to be
    // asked for as well.
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

// The base "run1" gives ".run1.dir". The leading dot makes it a hidden entry, which a QDir listing
// leaves out unless QDir::Hidden is given.
QString dataFolderName(const QString& base)
{
    return QLatin1Char('.') + base + QLatin1String(".dir");
}

} // namespace

// Files fall back to a copy when the target is on another device; folders
// move only by rename.
bool FileManager::moveEntry(const QString& from, const QString& to, bool isFolder, QString* reason)
{
    // The result is an errno value, not a flag, so the reason for a refusal survives to the tests
    // below.
    const int error = FileManager::renameNoReplace(from, to);
    if (error == 0)
        return true;
    // QFile::rename copies the file and removes the source when a plain rename cannot do it, and
    // it too refuses an existing target. It has no such fallback for a folder, so a folder on
    // another device ends with the EXDEV text as its reason.
    if (error == EXDEV && !isFolder) {
        QFile file(from);
        if (file.rename(to))
            return true;
        *reason = file.errorString();
        return false;
    }
    *reason = QString::fromLocal8Bit(strerror(error));
    return false;
}

// --- header records ---

bool FileManager::readHeaderRecord(const QString& path, QJsonObject& record)
{
    // Only regular files: opening a FIFO would wait for a writer forever.
    if (!QFileInfo(path).isFile())
        return false;
    // The record stays untouched on every failure, so callers must test the result before they use
    // it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    // Just the first line is read and parsed, which keeps this cheap for large files. The whole
    // JSON object must therefore stand on that one line.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readLine(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    record = doc.object();
    return true;
}

// The plain key wins. The underscored key is looked up when the plain one is missing, empty or not
// a string.
QString FileManager::recordType(const QJsonObject& record)
{
    const QString type = record.value(QLatin1String("record type")).toString();
    return type.isEmpty() ? record.value(QLatin1String("_record type")).toString() : type;
}

// Gives each channel number once, in the order of first appearance: sensors on channels 3, 1 and 3
// yield "3", "1". A sensor without a numeric channel counts as channel 0.
QStringList FileManager::channelsOf(const QJsonObject& record)
{
    QStringList channels;
    for (const QJsonValue& sensor : record.value(QLatin1String("sensors")).toArray()) {
        const QString channel = QString::number(sensor.toObject().value(QLatin1String("channel")).toInt());
        if (!channels.contains(channel))
            channels.append(channel);
    }
    return channels;
}

// An empty result covers both a file that cannot be read as a record and a record that has no
// name.
QString FileManager::getTestName(const QString& path)
{
    QJsonObject record;
    return readHeaderRecord(path, record) ? record.value(QLatin1String("test name")).toString() : QString();
}

// Turns "run1_hdr.dat" into "run1". An empty result means "not a header", and callers use it to
// skip the companions. The bare suffix counts as no header too, since an empty base would name the
// folder ".dir".
QString FileManager::headerBase(const QString& fileName)
{
    if (!fileName.endsWith(C_HeaderSuffix) || fileName.size() == C_HeaderSuffix.size())
        return QString();
    return fileName.chopped(C_HeaderSuffix.size());
}

// Returns bare file names, so callers put the folder in front again. For the base "run1" it takes
// "run1_clip.dat" and "run1_clip2.dat", but not "run10_clip.dat".
QStringList FileManager::clipFilesOf(const QString& folder, const QString& base)
{
    QStringList clips;
    if (base.isEmpty())
        return clips;
    // Literal text: a base holding pattern characters names itself only.
    const QString prefix = base + QLatin1String("_clip");
    const QString suffix = QStringLiteral(".dat");
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix) && name.endsWith(suffix))
            clips.append(name);
    }
    return clips;
}

// Builds one list row from the record in the file's first line. A file that is no header record
// comes back with an empty fileName, and that is the mark by which a caller can tell it from a
// usable row.
S_FILE FileManager::populateTestDataFile(const QFileInfo& entry, bool clipHandling) const
{
    S_FILE row;
    row.fileType = 1;
    row.path = entry.path();
    row.filePath = entry.filePath();
    row.fileName = entry.fileName();

    QJsonObject record;
    if (!readHeaderRecord(entry.filePath(), record) || recordType(record) != QLatin1String("header")) {
        row.fileName.clear();
        return row;
    }
    row.fileSize = entry.size();
    // Rows with a file version of 5 or less, or with none, get no data folder and no index range.
    // Their size is that of the file alone.
    if (record.value(QLatin1String("file version")).toInt() > 5) {
        const QString testName = record.value(QLatin1String("test name")).toString();
        if (row.fileName.contains(C_HeaderSuffix)) {
            const QString base = entry.completeBaseName();
            row.fileDisplayName = testName;
            // For "run1_hdr.dat" the base is "run1_hdr", and dropping 4 characters leaves "run1",
            // so the folder is ".run1.dir" beside the header.
            row.dataDirName = entry.path() + QLatin1Char('/') + dataFolderName(base.left(base.size() - 4));
            row.startIndex = 1;
            row.endIndex = record.value(QLatin1String("measurement count")).toInt();
        } else if (clipHandling && record.contains(QLatin1String("clip"))) {
            // A clip has no data folder of its own. Its "clip" value names the parent header, from
            // which the parent's folder is worked out by the same cut of 4 characters, so the
            // row's size includes the parent's data.
            const QString parent =
                QFileInfo(record.value(QLatin1String("clip")).toString()).completeBaseName();
            row.fileDisplayName = testName;
            row.dataDirName =
                entry.path() + QLatin1Char('/') + dataFolderName(parent.left(parent.size() - 4));
            row.startIndex = record.value(QLatin1String("start index")).toInt();
            row.endIndex = record.value(QLatin1String("end index")).toInt();
        }
    }
    // The test matters because a QDir made from an empty path means the working directory of the
    // process, whose entries would then be added to the size.
    if (!row.dataDirName.isEmpty()) {
        const QFileInfoList data =
            QDir(row.dataDirName)
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& item : data)
            row.fileSize += item.size();
    }
    // Has to follow the sum above, so that the text covers the data folder as well.
    row.fileSizeText = getFileSizeString(row.fileSize);
    row.fileNotes = record.value(QLatin1String("notes")).toString();
    row.fileDate = record.value(QLatin1String("date")).toString();
    row.channelList = channelsOf(record);
    return row;
}

// The flag is set on the stored rows, and the model is then refilled from all of them in their old
// order. Rows are matched by bare file name, not by path.
void FileManager::showClipFiles(const QString& parentFile, bool show)
{
    m_listModel->beginModel();
    for (S_FILE& row : m_files) {
        if (row.fileName == parentFile)
            row.showClipFiles = show;
        m_listModel->addFile(row);
    }
    m_listModel->endModel();
}

// --- the open set ---

bool FileManager::doesDirectoryContainFile(const QString& directory, const QString& file)
{
    // Paths are compared as text, so a trailing slash is cut to leave exactly one before each
    // name: "/d/a/" and "x.dat" give "/d/a/x.dat". The file searched for must be spelled with the
    // same leading path as the directory.
    const QString base = directory.endsWith(QLatin1Char('/')) ? directory.chopped(1) : directory;
    const QFileInfoList entries = QDir(directory).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = base + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            // A linked folder may lead back up: a loop would never end.
            if (!entry.isSymLink() && doesDirectoryContainFile(path, file))
                return true;
        } else if (path == file) {
            return true;
        }
    }
    return false;
}

// Reports the test name from the open file's header record, not its path. The text is empty if
// that record cannot be read.
void FileManager::reportOpenFile()
{
    emit sig_errorOccurred(StringCodes::DataFileIsOpened, getTestName(m_currentOpenedFile));
}

// True means that the caller must stop, and the user has already been told. Callers therefore
// return without an error of their own.
bool FileManager::openFileGuard(const QStringList& paths, const QStringList& folders)
{
    if (m_currentOpenedFile.isEmpty())
        return false;
    // The direct comparison comes first because it costs no disk access. Folders are searched just
    // when it finds nothing, and the search ends at the first hit.
    bool open = paths.contains(m_currentOpenedFile);
    for (int i = 0; !open && i < folders.size(); ++i)
        open = doesDirectoryContainFile(folders.at(i), m_currentOpenedFile);
    if (open)
        reportOpenFile();
    return open;
}

// --- deleting ---

int FileManager::renameNoReplace(const QString& from, const QString& to)
{
    // Returns 0 or an errno value. The target is never knowingly replaced: an occupied one gives
    // EEXIST.
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Here the kernel tests and renames in one step, so nothing can appear at the target in
    // between.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS say that the flag or the call is not supported. Any other error is a real
    // answer about these paths and goes straight back.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: test, then rename.
    struct stat st;
    // A plain rename silently replaces an existing file, hence this test. lstat does not follow
    // links, so a dangling link also counts as occupied.
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

void FileManager::removeTree(const QString& path)
{
    // The link test must come first, because isDir() follows links and a linked folder would have
    // its real contents deleted. For a link just the link goes, and an ordinary file at this path
    // is left alone.
    const QFileInfo entry(path);
    if (entry.isSymLink())
        QFile::remove(path);
    else if (entry.isDir())
        QDir(path).removeRecursively();
}

void FileManager::deleteTestDataFile(const QString& fileName)
{
    // QDir::filePath returns an absolute path unchanged, so both bare names and the full paths
    // from deleteFilesAndDirectories work here.
    const QString path = m_currentDir.filePath(fileName);
    if (openFileGuard({path}, {}))
        return;
    QFile::remove(path);
    // Companions belong to a header, in the header's own folder.
    const QFileInfo header(path);
    // The base comes from the name alone, so it can still be found after the header has been
    // removed. A clip gives an empty base, so deleting one leaves its set in place.
    const QString base = headerBase(header.fileName());
    if (base.isEmpty())
        return;
    const QString folder = header.path();
    removeTree(folder + QLatin1Char('/') + dataFolderName(base));
    for (const QString& clip : clipFilesOf(folder, base))
        QFile::remove(folder + QLatin1Char('/') + clip);
}

void FileManager::deleteFilesAndDirectories(const QList<QString>& fileUrls)
{
    if (openFileGuard(fileUrls, {}))
        return;
    // In remote mode the paths are passed on by signal, and nothing on the local disk is examined
    // or deleted.
    if (m_remoteMode) {
        emit sig_deleteFilesAndDirectories(fileUrls);
        return;
    }
    QStringList folders;
    for (const QString& entry : fileUrls) {
        if (QFileInfo(entry).isDir())
            folders.append(entry);
    }
    // Every folder is checked before anything goes.
    if (m_testDataMode && openFileGuard({}, folders))
        return;
    // Kinds are tested again for each entry, since an earlier deletion may have taken a later one
    // with it. deleteTestDataFile also repeats the open-file guard for its own path.
    for (const QString& entry : fileUrls) {
        if (QFileInfo(entry).isDir())
            deleteDirectory(entry);
        else if (m_testDataMode)
            deleteTestDataFile(entry);
        else
            deleteFile(entry);
    }
    emit sig_refresh();
}

// --- moving and copying into the current folder ---

void FileManager::moveTestDataFiles(const QStringList& testFileNames)
{
    QStringList folders;
    for (const QString& entry : testFileNames) {
        if (QFileInfo(entry).isDir())
            folders.append(entry);
    }
    if (openFileGuard(testFileNames, folders))
        return;
    // Path and names are captured by value, so the operation keeps the folder that was current at
    // the start.
    const QString directory = m_currentDir.path();
    runPoolOperation([directory, testFileNames](const ErrorReporter& report) {
        moveTestDataFilesExec(directory, testFileNames, report);
    });
    // Sent whether or not the operation reported an error, so it marks the end and not success.
    emit sig_fileActionDone();
}

void FileManager::moveTestDataFilesExec(const QString& directory, const QStringList& testFileNames,
                                        const ErrorReporter& report)
{
    const QString target = directory + QLatin1Char('/');
    // A first pass over all named entries, so that a clash on the third one stops the move before
    // the first has gone. Data folders and clips are not looked at here; for them moveEntry
    // refuses an occupied target.
    for (const QString& entry : testFileNames) {
        const QString name = QFileInfo(entry).fileName();
        if (occupied(target + name)) {
            report(StringCodes::FailedWriteFile, name);
            return;
        }
    }
    // Nothing is undone after a failure.
    for (const QString& entry : testFileNames) {
        // Without cleanPath a trailing slash, as in "/m/set/", would give an empty file name and
        // so a wrong target.
        const QFileInfo source(QDir::cleanPath(entry));
        const QString name = source.fileName();
        const bool isFolder = source.isDir() && !source.isSymLink();
        const QString oldFolder = source.path();
        QString reason;
        if (!moveEntry(source.filePath(), target + name, isFolder, &reason)) {
            report(StringCodes::FailedWriteFile, name + QLatin1String(": ") + reason);
            return;
        }
        // The companions are looked up in the old folder after the header has left it, which works
        // because their names derive from the header's name. Folders have no companions, even if
        // named like a header.
        const QString base = isFolder ? QString() : headerBase(name);
        if (base.isEmpty())
            continue;
        const QString data = dataFolderName(base);
        // A set without a data folder is normal, so its absence is no error.
        if (occupied(oldFolder + QLatin1Char('/') + data) &&
            !moveEntry(oldFolder + QLatin1Char('/') + data, target + data, true, &reason)) {
            report(StringCodes::FailedWriteFile, data);
            return;
        }
        for (const QString& clip : clipFilesOf(oldFolder, base)) {
            if (!moveEntry(oldFolder + QLatin1Char('/') + clip, target + clip, false, &reason)) {
                report(StringCodes::FailedWriteFile, clip + QLatin1String(": ") + reason);
                return;
            }
        }
    }
}

void FileManager::getFilesAndDirectories(const QList<QString>& fileUrls)
{
    const QString directory = m_currentDir.path();
    runPoolOperation([directory, fileUrls](const ErrorReporter& report) {
        getFilesAndDirectoriesExec(directory, fileUrls, report);
    });
    emit sig_fileActionDone();
}

void FileManager::getFilesAndDirectoriesExec(const QString& directory, const QList<QString>& fileUrls,
                                             const ErrorReporter& report)
{
    // Links left out end nothing, as in a copy to the drive.
    QStringList skipped;
    // Entries are copied in order and the first hard failure ends the run. Those already copied
    // stay.
    for (const QString& entry : fileUrls) {
        const QString path = QDir::cleanPath(entry);
        const QFileInfo source(path);
        const QString destination = directory + QLatin1Char('/') + source.fileName();
        if (source.isDir()) {
            // CompletedWithErrors does not stop the loop. The skipped links of all folders gather
            // in one list and are reported once, after the last entry.
            const int status = copyDir(path, destination, false, &skipped);
            if (status != 0 && status != StringCodes::CompletedWithErrors) {
                report(status, source.fileName());
                return;
            }
            continue;
        }
        // Tested beforehand so that a taken name gets its own error code instead of the general
        // copy error.
        if (occupied(destination)) {
            report(StringCodes::ErrorFileAlreadyExists, source.fileName());
            return;
        }
        QFile file(path);
        if (!file.copy(destination)) {
            report(StringCodes::ErrorCopyingFile, file.errorString());
            return;
        }
    }
    if (!skipped.isEmpty())
        report(StringCodes::CompletedWithErrors, skippedLinksText(skipped));
}
