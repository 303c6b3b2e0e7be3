/*
 * Loads FFTW wisdom from a file and extends it in the background with a separate tuner program.
 * start() imports the file and launches one worker thread; requestTuning() queues problems for it.
 * The worker takes the whole queue as one batch, runs the tuner on it, imports the result,
 * switches to the tuned plans and saves the wisdom. stop() ends the worker and drops what is
 * queued. The threads meet in one State under its mutex, while FFTW's wisdom is guarded by the
 * planner's lock.
 */
#include "FftWisdom.h"

#include "intel_fft.h"

#include <fftw3.h>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

namespace mathlib {

namespace {

// Lock order: the planner's lock before this one, never the other way.
struct State {
    // Guards the fields below; the worker copies what it needs and runs the tuner without holding
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    QString path;
    QString tuner;
    QThread* worker = nullptr;
    bool stopping = false;
    QStringList queue;
    // Problems requested since the last start(). They stay here after a failed run too, so a
    // failure is not retried until the next start().
    std::set<QString> asked;
    int inTuning = 0;
    int runs = 0;
};

State& state()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static State* s = new State;
    return *s;
}

QByteArray exportWisdom()
{
    std::lock_guard<std::mutex> lock(intel_fft::plannerMutex());
    char* text = fftwf_export_wisdom_to_string();
    if (text == nullptr)
        return {};
    QByteArray out(text);
    std::free(text);
    return out;
}

// The planner's lock is released before the disk is touched. QSaveFile replaces the old file only
// on commit(), so a failed write leaves the previous wisdom in place.
void save(QString const& path)
{
    const QByteArray text = exportWisdom();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qWarning().noquote() << "FftWisdom: ERROR cannot save the FFT wisdom to" << path << ":"
                             << file.errorString();
}

bool import(QByteArray const& text)
{
    // FFTW adds imported wisdom to what it already holds. Empty text counts as a failure without
    // asking FFTW.
    std::lock_guard<std::mutex> lock(intel_fft::plannerMutex());
    return !text.isEmpty() && fftwf_import_wisdom_from_string(text.constData()) != 0;
}

// One run of the tuner over a batch of problems; true when its wisdom was
// imported.
bool tune(QString const& tuner, QStringList const& problems)
{
    State& s = state();
    QTemporaryFile out(QDir::tempPath() + QStringLiteral("/zef-fft-wisdom-XXXXXX"));
    if (!out.open()) {
        qWarning().noquote() << "FftWisdom: ERROR no temporary file for the tuner:" << out.errorString();
        return false;
    }
    // Closing keeps the file and its name for the tuner to write to; it is removed when `out` goes
    // out of scope, on whichever return.
    out.close();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.start(tuner, QStringList{out.fileName()} + problems);
    if (!proc.waitForStarted()) {
        qWarning().noquote() << "FftWisdom: ERROR cannot start the FFT tuner" << tuner << ":"
                             << proc.errorString();
        return false;
    }
    // Waiting in slices of 50 ms lets stop() interrupt a long run. The killed process is waited
    // for before its QProcess is destroyed.
    while (!proc.waitForFinished(50)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping) {
            proc.kill();
            proc.waitForFinished(-1);
            return false;
        }
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        qWarning().noquote() << "FftWisdom: ERROR the FFT tuner failed, exit code" << proc.exitCode();
        return false;
    }
    QFile file(out.fileName());
    if (!file.open(QIODevice::ReadOnly) || !import(file.readAll())) {
        qWarning().noquote() << "FftWisdom: ERROR the FFT tuner's wisdom cannot be read";
        return false;
    }
    return true;
}

void work()
{
    State& s = state();
    for (;;) {
        QStringList batch;
        QString tuner, path;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.changed.wait(lock, [&s] { return s.stopping || !s.queue.isEmpty(); });
            // Checked before the queue, so a stop wins over work still waiting.
            if (s.stopping)
                return;
            // The queue empties and inTuning takes its size under one lock, so pendingTunings()
            // sees no gap: three queued problems go from 3 + 0 to 0 + 3.
            batch.swap(s.queue);
            s.inTuning = batch.size();
            tuner = s.tuner;
            path = s.path;
        }
        // The wisdom must be imported before the plans are switched, as tuned plans come from it.
        // A failed run leaves both the plans and the file alone.
        if (tune(tuner, batch)) {
            intel_fft::switchToTunedPlans();
            save(path);
        }
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.inTuning = 0;
            // Counts failed and interrupted runs as well.
            ++s.runs;
        }
        s.changed.notify_all();
    }
}

} // namespace

QString FftWisdom::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/fftw-wisdom");
}

void FftWisdom::start(QString const& path, QString const& tunerProgram)
{
    // The old worker has to be gone before the state is reset, or clearing `stopping` could let it
    // carry on.
    stop();
    QFile file(path);
    // A missing file is no error. One that exists but can't be opened leaves the text empty and is
    // treated like a corrupt one.
    if (file.exists()) {
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        if (!import(text)) {
            // A failed import may leave part of the file behind.
            forget();
            qWarning().noquote()
                << "FftWisdom: ERROR FFT wisdom file ignored (corrupt, truncated or foreign):" << path;
        }
    }
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
    s.tuner = tunerProgram;
    s.stopping = false;
    s.runs = 0;
    s.asked.clear();
    // Without a tuner no thread is made, and requestTuning() ignores its calls.
    if (!tunerProgram.isEmpty())
        s.worker = QThread::create(work);
    if (s.worker)
        s.worker->start();
}

void FftWisdom::stop()
{
    State& s = state();
    QThread* worker = nullptr;
    {
        // The worker is taken out under the lock but waited for outside it: it needs this mutex to
        // see `stopping`, so waiting with the mutex held would deadlock.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
        s.queue.clear();
        s.tuner.clear();
        worker = s.worker;
        s.worker = nullptr;
    }
    s.changed.notify_all();
    if (worker) {
        worker->wait();
        delete worker;
    }
}

void FftWisdom::forget()
{
    // The mutex is not recursive, so a caller must not already hold the planner's lock.
    std::lock_guard<std::mutex> lock(intel_fft::plannerMutex());
    fftwf_forget_wisdom();
}

void FftWisdom::requestTuning(int domain, int direction, int length, bool aligned)
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.tuner.isEmpty() || s.stopping)
            return;
        // The text is both the key against duplicates and the tuner's argument: a real forward
        // transform of 1024 aligned values gives 0:0:1024:1, and asking again does nothing.
        const QString problem =
            QStringLiteral("%1:%2:%3:%4").arg(domain).arg(direction).arg(length).arg(int(aligned));
        if (!s.asked.insert(problem).second)
            return;
        s.queue << problem;
    }
    s.changed.notify_all();
}

int FftWisdom::tunerRuns()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().runs;
}

int FftWisdom::pendingTunings()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Drops to zero only after the batch's wisdom has been switched to and saved, or its run has
    // failed.
    return state().queue.size() + state().inTuning;
}

} // namespace mathlib
