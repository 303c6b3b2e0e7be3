// TSV jobs from test-data files, the software update image, version texts
// and sensor installation.

#include "FileManager.h"

#include "StringCodes.h"

#include <QJsonObject>
#include <QProcess>

// --- TSV jobs ---

S_TEST_FILE FileManager::populateTSVFileInfo(const QString& path)
{
    // The job starts with an empty testName, and that is how the caller learns that the file gave
    // no usable header: generateTSVFiles skips such a job.
    S_TEST_FILE job;
    QJsonObject record;
    if (!readHeaderRecord(path, record) || recordType(record) != QLatin1String("header"))
        return job;
    job.testName = record.value(QLatin1String("test name")).toString();
    job.channelList = channelsOf(record);
    // A clip's record counts measurements from 0, the job from 1: 0 and 99 become 1 and 100, and
    // the test name "Bend" becomes "Bend: 1, 100". Without a clip both indexes stay 0.
    if (record.contains(QLatin1String("clip"))) {
        job.startIndex = record.value(QLatin1String("start index")).toInt() + 1;
        job.endIndex = record.value(QLatin1String("end index")).toInt() + 1;
        job.testName += QStringLiteral(": %1, %2").arg(job.startIndex).arg(job.endIndex);
    }
    return job;
}

// Builds the whole job list before starting any job, so an index given to generateTSV refers to a
// finished list. An empty testFileNames returns before the clearing and leaves the earlier jobs
// and the status as they were.
void FileManager::generateTSVFiles(const QStringList& testFileNames, const QString& destinationDirectory,
                                   const QString& tsvFileName, bool gageAndSegments, bool full,
                                   const QStringList& channels, int startIndex, int endIndex)
{
    Q_UNUSED(tsvFileName) // each output is named after its source
    if (testFileNames.isEmpty())
        return;
    m_tsvJobs.clear();
    setTSVStatus(m_dictionary.getString(StringCodes::Queued));
    const int mode = (gageAndSegments ? 1 : 0) + (full ? 2 : 0);
    QVector<int> requested;
    for (const QString& channel : channels)
        requested.append(channel.toInt());

    for (const QString& path : testFileNames) {
        S_TEST_FILE job = populateTSVFileInfo(path);
        if (job.testName.isEmpty())
            continue;
        const QFileInfo source(path);
        const QString name = source.fileName();
        // "_hdr.dat" has eight characters, so "run1_hdr.dat" gives run1.tsv. Other names lose only
        // what follows the last dot: "a.b.dat" gives a.b.tsv.
        const QString output =
            name.contains(QLatin1String("_hdr.dat")) ? name.left(name.size() - 8) : source.completeBaseName();
        job.tsvPath = destinationDirectory + QLatin1Char('/') + output + QLatin1String(".tsv");
        job.mode = mode;
        job.headerPath = path;
        job.requestedChannels = requested;
        // A positive endIndex means the caller chose a range, which then replaces a clip's own
        // range. With 0 or less, startIndex is ignored as well.
        if (endIndex > 0) {
            job.startIndex = startIndex;
            job.endIndex = endIndex;
        }
        m_tsvJobs.append(job);
    }
    for (int i = 0; i < qMin(int(m_tsvJobs.size()), C_MaxTsvJobs); ++i)
        generateTSV(i);
}

void FileManager::generateTSV(int index)
{
    // Nothing writes TSV files from test data here; a runner may be given.
    if (m_env.tsvJobRunner)
        m_env.tsvJobRunner(index, m_tsvJobs.at(index));
}

void FileManager::pauseGenerateTSV()
{
    emit sig_pauseGenerateTSV();
}

void FileManager::cancelGenerateTSV()
{
    emit sig_cancelGenerateTSV();
}

void FileManager::slot_progressStatus(int fileIndex, int val)
{
    setTSVStatus(m_dictionary.getString(StringCodes::Running));
    emit sig_progressStatus(fileIndex, val);
}

// --- software update ---

void FileManager::updateSoftware()
{
    m_userClicked = false;
    // Any drive trouble: the downloads folder instead, reported to nobody.
    if (openUSB() != 0)
        setPathName(m_env.downloadsPath);
    emit sig_openUpdateFileDialog();
}

void FileManager::updateSoftware(const QString& isoFileName)
{
    // "app_2.1.0.iso" gives first 4 and last 9, so "2.1.0" is sent on. Without an underscore
    // indexOf returns -1 and the text starts at 0.
    const int first = isoFileName.indexOf(QLatin1Char('_')) + 1;
    int last = isoFileName.lastIndexOf(QLatin1Char('.'));
    // No dot, or none after the first underscore: the text runs to the end of the name.
    if (last < first)
        last = isoFileName.size();
    emit sig_installUpdate(isoFileName.mid(first, last - first), false);
}

void FileManager::updateSoftwareFromISO(const QString& isoFile)
{
    if (isoFile.isEmpty())
        return;
    // One absolute path, never read as an option, and no shell in between.
    QProcess::startDetached(m_env.mounterProgram, {QFileInfo(isoFile).absoluteFilePath()});
}

// Compares part by part as numbers, so "v2.10.0" is newer than "2.9.4" although it sorts lower as
// text. The first differing part decides: 1 when version is newer, -1 when it is older.
int FileManager::compareVersions(const QString& version, const QString& currentVersion) const
{
    QString mine = version;
    if (mine.startsWith(QLatin1Char('v')))
        mine.remove(0, 1);
    QString current = currentVersion;
    current.remove(QLatin1Char('v'));
    const QStringList parts = mine.split(QLatin1Char('.'));
    const QStringList currentParts = current.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size(); ++i) {
        // A part the current version lacks counts as 0.
        const int a = parts.at(i).toInt();
        const int b = currentParts.value(i).toInt();
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

// --- sensor installation ---

void FileManager::setInstallSensorMode(bool installSensorMode)
{
    // This method only switches the mode on; false leaves the mode as it is.
    if (!installSensorMode)
        return;
    const QString root = getUSBPath();
    if (root.isEmpty() || root == QLatin1String(">1"))
        return;
    // The directory and the flag are set before the signals go out, so a directly connected slot
    // already sees the new state.
    m_currentDir.setPath(root);
    m_installSensorMode = true;
    emit sig_setInstallSensorMode(true);
    emit sig_refresh();
}

bool FileManager::validateSensorSerialNumber(const QString& sensorSn) const
{
    // Whole code points are tested, since a letter stored as a surrogate pair would fail if its
    // halves were tested singly. "SN-12_a" passes, "SN 12" fails on the space, and an empty text
    // passes.
    for (const uint c : sensorSn.toUcs4()) {
        if (!QChar::isLetterOrNumber(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}
