// Listing a folder of 20,000 files into the file browser's model, against a
// bare loop over Qt's listing with the same filters and sorting that builds
// the same date and size texts. The bare listing without the texts is shown
// for orientation only: the local-time date text is most of the per-row cost.
// Repetitions are interleaved; minimum and median of each, ratios of the
// medians.

#include "BenchTiming.h"
#include "FileManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kRepetitions = 7;
constexpr double kTarget = 1.2;
constexpr double kMust = 1.3;

bool makeFolder(QString const& dir)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(
            QStringLiteral("%1/trace_%2.ofdr").arg(dir).arg((i * 7919) % kFiles, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(i % 97, 'x')) != i % 97)
            return false;
        f.setFileTime(start.addSecs(i * 37), QFileDevice::FileModificationTime);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !makeFolder(dir.path())) {
        std::fprintf(stderr, "cannot make the folder\n");
        return 1;
    }

    FileManager::Environment env = FileManager::Environment::fromSystem();
    env.homePath = dir.path();
    FileManager manager(env);
    const QString dateFormat = QStringLiteral("MM/dd/yyyy HH:mm:ss");
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    const QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase | QDir::DirsFirst;

    bool ok = true;
    const std::vector<zefbench::Stats> t = zefbench::interleave(
        kRepetitions,
        {[&] {
             const QFileInfoList entries = QDir(dir.path()).entryInfoList(QStringList(), filters, sort);
             QStringList dates, sizes;
             dates.reserve(entries.size());
             sizes.reserve(entries.size());
             for (const QFileInfo& e : entries) {
                 dates.append(e.lastModified().toString(dateFormat));
                 sizes.append(manager.getFileSizeString(e.size()));
             }
             ok = ok && dates.size() == kFiles && sizes.last().endsWith(" B");
         },
         [&] { ok = ok && manager.getFileDataModel()->rowCount() == kFiles; },
         [&] { ok = ok && QDir(dir.path()).entryInfoList(QStringList(), filters, sort).size() == kFiles; }});
    if (!ok) {
        std::fprintf(stderr, "a run listed the wrong rows\n");
        return 1;
    }

    std::printf("%d files\n", kFiles);
    zefbench::printLegend(kRepetitions);
    const zefbench::Comparison model{t[0], t[1]}, orientation{t[2], t[1]};
    zefbench::printComparison("model vs bare listing with date and size texts", model);
    zefbench::printComparison("model vs bare listing alone (orientation)", orientation);
    zefbench::report("filelisting_model_vs_bare_with_texts", model.ratio(), kTarget, kMust);
    return zefbench::benchExitCode();
}
