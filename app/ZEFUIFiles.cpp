// Saving, opening, copying and clearing traces, and the controller's system
// information.

#include "FileManager.h"
#include "ReplotBatch.h"
#include "ZEFUI.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <memory>

namespace {

struct SavePaths {
    QString base; // the file name without folder and last suffix
    QString measurement;
    QString tsv;
};

// Our own suffixes are replaced whatever their case; any other suffix stays
// and gets ours appended.
SavePaths savePaths(QString const& filePath)
{
    const QFileInfo info(filePath);
    const QString suffix = info.suffix();
    const bool ours = suffix.compare(QLatin1String("ofdr"), Qt::CaseInsensitive) == 0 ||
                      suffix.compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0;
    SavePaths p;
    p.base = info.completeBaseName();
    const QString stem = ours ? info.path() + QLatin1Char('/') + p.base : filePath;
    p.measurement = stem + QStringLiteral(".ofdr");
    p.tsv = stem + QStringLiteral(".tsv");
    return p;
}

// The name the operator gave a save: what follows the deepest existing
// folder the path reaches through plain components. The browser joins its
// folder and the typed text, so "../x", "." or "a/b" show up here whole.
// A doubled separator (the root folder joined with "/", or a typed leading
// "/") names no folder and is passed over.
QString typedSaveName(QString const& filePath)
{
    const QStringList parts = filePath.split(QLatin1Char('/'));
    QString folder = parts.first();
    int k = 1;
    for (; k < parts.size() - 1; ++k) {
        QString const& part = parts[k];
        if (part.isEmpty())
            continue;
        if (part == QLatin1String(".") || part == QLatin1String("..") ||
            !QFileInfo(folder + QLatin1Char('/') + part).isDir())
            break;
        folder += QLatin1Char('/') + part;
    }
    return parts.mid(k).join(QLatin1Char('/'));
}

// Runs work on the global pool while this thread handles every event as it
// comes (no polling). Returns only once work has ended, also when the loop
// was left early because the application is quitting.
void runOnPoolHandlingEvents(std::function<void()> const& work)
{
    QEventLoop loop;
    QFuture<void> done = QtConcurrent::run(QThreadPool::globalInstance(), [&loop, &work] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    done.waitForFinished();
}

// The same on a thread of its own: a read must not wait behind the pool's
// jobs (a save in whose event loop it was asked for, say).
void runOnThreadHandlingEvents(std::function<void()> const& work)
{
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
}

} // namespace

int ZEFUI::takeFreeSlot()
{
    for (int slot = 0; slot < C_MaxTraces; ++slot) {
        if (!m_slots[slot].trace.hasData())
            return slot;
    }
    setSystemReady(true);
    emit sig_error(StringCodes::ErrorClearPlot, QString());
    return -1;
}

void ZEFUI::saveFile(int traceIndex, QString filePath, bool saveMeasurementFile, bool saveTsvFile,
                     bool isTsvOfdr, bool isTsvSpectral, bool isTsvEvents, bool saveOfdrSegment,
                     double ofdrSegmentStart_m, double ofdrSegmentEnd_m, bool okToOverwrite)
{
    const SavePaths paths = savePaths(filePath);
    // A cleared slot still holds its last samples: they are no trace to keep.
    if ((saveMeasurementFile || saveTsvFile) && validSlot(traceIndex) &&
        !m_slots[traceIndex].trace.hasData()) {
        QStringList files;
        if (saveMeasurementFile)
            files << paths.measurement;
        if (saveTsvFile)
            files << paths.tsv;
        emit sig_error(StringCodes::FailedWriteFile, files.join(QLatin1Char('\n')));
        return;
    }
    const QString typed = typedSaveName(filePath);
    if (!FileManager::isValidEntryName(typed)) {
        emit sig_error(StringCodes::FailedWriteFile, filePath + QStringLiteral(": not a valid file name"));
        return;
    }
    if (!okToOverwrite) {
        const bool measurementExists = saveMeasurementFile && QFileInfo::exists(paths.measurement);
        const bool tsvExists = saveTsvFile && QFileInfo::exists(paths.tsv);
        QString name;
        if (saveMeasurementFile && saveTsvFile) {
            if (measurementExists || tsvExists)
                name = paths.base;
        } else if (measurementExists) {
            name = paths.base + QStringLiteral(".ofdr");
        } else if (tsvExists) {
            name = paths.base + QStringLiteral(".tsv");
        }
        if (!name.isNull()) {
            emit sig_isOkayToOverwrite(m_dictionary.getString(StringCodes::OkayToOverwriteFile).arg(name));
            return;
        }
    }

    setSystemReady(false);
    // The job writes from a copy taken now, so frames, clears and copies
    // reaching the slot go on as usual meanwhile. The results are shared
    // with the slot's trace until either side changes them.
    std::unique_ptr<UiOfdrMeasurement> copy;
    if ((saveMeasurementFile || saveTsvFile) && validSlot(traceIndex))
        copy = m_slots[traceIndex].trace.detachedCopy();
    else if (saveMeasurementFile || saveTsvFile)
        qWarning() << Q_FUNC_INFO << ": ERROR no such trace slot:"
                   << "traceIndex=" << traceIndex;

    int measurementResult = 0;
    int tsvResult = 0;
    QString measurementReason;
    QString tsvReason;
    UiOfdrMeasurement* const source = copy.get();
    runOnPoolHandlingEvents([&] {
        if (saveMeasurementFile)
            measurementResult = source ? source->writeToFile(paths.measurement, &measurementReason) : -1;
        if (saveTsvFile)
            tsvResult = source ? source->saveTsvFile(paths.tsv, isTsvOfdr, isTsvSpectral, isTsvEvents,
                                                     saveOfdrSegment, ofdrSegmentStart_m, ofdrSegmentEnd_m,
                                                     &tsvReason)
                               : -1;
    });
    // A QObject of this thread: it goes here, not on the pool thread.
    copy.reset();

    setSystemReady(true);
    // The operator must not believe a failed trace was kept: each file not
    // written is named, with the file system's reason where it gave one.
    QStringList failed;
    const auto note = [&failed](QString const& path, QString const& reason) {
        failed << (reason.isEmpty() ? path : path + QStringLiteral(": ") + reason);
    };
    if (saveMeasurementFile && measurementResult < 0)
        note(paths.measurement, measurementReason);
    if (saveTsvFile && tsvResult < 0)
        note(paths.tsv, tsvReason);
    if (!failed.isEmpty())
        emit sig_error(StringCodes::FailedWriteFile, failed.join(QLatin1Char('\n')));
}

void ZEFUI::readOFDRFile(QString fileName, bool)
{
    setSystemReady(false);
    if (takeFreeSlot() < 0)
        return;
    // A legal file can be a gigabyte: read and decode it on a thread while
    // the scene goes on (and replots); the slot is taken only once it is
    // loaded, as frames may fill slots meanwhile.
    std::shared_ptr<UiOfdrMeasurement::LoadedFile> loaded;
    runOnThreadHandlingEvents([&] { loaded = UiOfdrMeasurement::loadFile(fileName); });
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    const int slot = takeFreeSlot();
    if (slot < 0)
        return;
    UiOfdrMeasurement& t = m_slots[slot].trace;
    if (t.takeFile(*loaded) < 0) {
        setSystemReady(true);
        emit sig_error(StringCodes::ErrorReadingOFDRFile, fileName);
        return;
    }

    const QString type = t.getSystemType();
    if (!type.isEmpty() && type != m_systemType) {
        m_systemType = type;
        emit sig_systemTypeChanged(m_systemType);
    }

    // A slot whose own filter is off takes the instrument slot's filter.
    TraceOptions const& own = m_slots[slot].options;
    TraceOptions const& instrument = m_slots[0].options;
    if (own.applyGaussianFilter)
        t.setGaussianFilter(true, own.gaussianFilterWidth_ns);
    else if (instrument.applyGaussianFilter)
        t.setGaussianFilter(true, instrument.gaussianFilterWidth_ns);
    else
        t.setGaussianFilter(false, own.gaussianFilterWidth_ns);

    UnitConversion& converter = m_slots[slot].converter;
    converter.setTraceIsReflection(t.getTraceOptions().acquisitionType == 0);
    converter.setTraceGroupIndex(t.getTraceOptions().groupIndex);
    t.setSpectralCursorLocation(displayLocationToNs(slot, m_spectralCursorLocation));

    processMeasurement(slot);
    emit sig_setNewSpectralCursorLocation(m_spectralCursorLocation);
    setSystemReady(true);
}

void ZEFUI::copyOFDR(int fromIndex)
{
    // A free slot keeps the buffers of its last trace: copying it would
    // bring a cleared trace back.
    if (!validSlot(fromIndex) || !m_slots[fromIndex].trace.hasData())
        return;
    const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
    const int slot = takeFreeSlot();
    if (slot < 0)
        return;
    UiOfdrMeasurement& source = m_slots[fromIndex].trace;
    UiOfdrMeasurement& target = m_slots[slot].trace;
    target.setFileName(source.getFileName());
    target.setTimeStamp(source.getTimeStamp());

    TraceOptions o = source.getTraceOptions();
    o.isCopied = true;
    o.isFromInstrument = false;
    o.spectralShowLoss = m_slots[fromIndex].options.spectralShowLoss;
    o.spectralShowGroupDelay = m_slots[fromIndex].options.spectralShowGroupDelay;
    m_slots[slot].options = o;
    target.setTraceOptions(o);
    target.setSpectralCursorLocation(displayLocationToNs(fromIndex, m_spectralCursorLocation));

    const ITYPE_spData spectra = source.getSPData();
    processData(slot, spectra, source.getMeasurementSettings(), source.getIType_OfdrData(), false);
    emit sig_setNewSpectralCursorLocation(m_spectralCursorLocation);
    emit sig_traceOptionsChanged();
}

void ZEFUI::clearOfdrData(int traceIndex)
{
    if (!validSlot(traceIndex))
        return;
    m_slots[traceIndex].trace.removeOfdrData();

    flagSlot(traceIndex, false);
    nameSlot(traceIndex, QString());

    m_slots[traceIndex].options = TraceOptions();
    emit sig_traceOptionsChanged();
    refreshSpectralAssignments(false);
}

void ZEFUI::setSystemInfo(ITYPE_SystemInfo systemInfo)
{
    for (TraceSlot& s : m_slots)
        s.trace.setSystemInfo(systemInfo);
    if (systemInfo.filterWidths() != m_filterWidths_m) {
        m_filterWidths_m = systemInfo.filterWidths();
        setGaussianFilterWidths_display(m_filterWidths_m);
    }
}
