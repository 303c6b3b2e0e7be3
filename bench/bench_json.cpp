// JSON text reader and writer against Qt's own JSON classes, on the same
// multi-megabyte document of finite numbers, strings and nesting, ours and
// Qt's repetitions interleaved; ratios are ours / Qt (below 1 is faster).
// Reading leads with building plus freeing the tree, which is what a caller
// pays in the end.

#include "BenchTiming.h"
#include "Json.h"
#include "Parser.h"
#include "Serializer.h"
#include "keys.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using datalib::Json;
namespace keys = datalib::keys;

namespace {

constexpr int kRepetitions = 7;
constexpr int kRecords = 25000;

std::shared_ptr<Json> number(double value)
{
    return std::make_shared<Json>(value);
}

std::shared_ptr<Json> text(QString const& value)
{
    return std::make_shared<Json>(value);
}

void member(Json& object, char const* key, std::shared_ptr<Json> const& child)
{
    object.set(keys::IntOrString(key), child);
}

// Records shaped like the data the program stores: numbers of every size,
// short and escaped strings, arrays of samples and a few levels of nesting.
Json makeDocument()
{
    QRandomGenerator random(42);
    Json root;
    root.setArray();
    for (int i = 0; i < kRecords; ++i) {
        auto record = std::make_shared<Json>();
        member(*record, "id", number(i));
        member(*record, "name",
               text(QStringLiteral("trace-%1 \"port\" \u00e9\u00e8 \\ %2").arg(i).arg(i * 7)));
        member(*record, "position_m", number(random.generateDouble() * 1e4));
        member(*record, "gain_db", number(-random.generateDouble() * 60));
        auto samples = std::make_shared<Json>();
        for (int k = 0; k < 12; ++k)
            samples->push_back(number(random.generateDouble() * 2 - 1));
        member(*record, "samples", samples);
        auto flags = std::make_shared<Json>();
        member(*flags, "valid", std::make_shared<Json>(i % 3 != 0));
        member(*flags, "spare", std::make_shared<Json>());
        member(*flags, "count", number(double(random.bounded(1000000))));
        member(*record, "flags", flags);
        auto tags = std::make_shared<Json>();
        for (char const* tag : {"reflection", "ofdr", "port A"})
            tags->push_back(text(QString::fromLatin1(tag)));
        member(*record, "tags", tags);
        auto level2 = std::make_shared<Json>();
        level2->push_back(number(1e-9 * i));
        level2->push_back(number(123456789.0 + i));
        auto level1 = std::make_shared<Json>();
        member(*level1, "level2", level2);
        member(*record, "nested", level1);
        root.push_back(record);
    }
    return root;
}

// One reading: make() builds the tree, returned as a unique pointer and
// freed here under the clock. Returns the whole time; the building alone
// goes to build.
template <typename Make> double readOnce(Make const& make, std::vector<double>& build)
{
    auto const start = zefbench::Clock::now();
    auto result = make();
    build.push_back(zefbench::msBetween(start, zefbench::Clock::now()));
    result.reset();
    return zefbench::msBetween(start, zefbench::Clock::now());
}

void throughput(char const* what, zefbench::Comparison const& c, double megabytes)
{
    std::printf("  %s: ours %.1f MB/s, Qt %.1f MB/s (medians)\n", what, megabytes / (c.subject.median / 1e3),
                megabytes / (c.baseline.median / 1e3));
}

} // namespace

int main()
{
    Json const document = makeDocument();
    QByteArray const compact = datalib::_Json::serialize(document, true);
    QByteArray const indented = datalib::_Json::serialize(document, false);
    std::printf("document: %d records, %.1f MB compact, %.1f MB indented\n", kRecords, compact.size() / 1e6,
                indented.size() / 1e6);

    // Both readers must take the document, and ours must give it back as it was.
    Json check;
    QJsonDocument const qtDocument = QJsonDocument::fromJson(compact);
    if (datalib::_Json::parse(compact, check) != 0 || datalib::_Json::serialize(check, true) != compact ||
        !qtDocument.isArray()) {
        std::fprintf(stderr, "bench_json: the document does not read back\n");
        return 1;
    }

    zefbench::printLegend(kRepetitions);
    for (auto const& layout : {std::make_pair("compact", &compact), std::make_pair("indented", &indented)}) {
        QByteArray const& input = *layout.second;
        std::vector<double> ourBuild, qtBuild;
        std::vector<zefbench::Stats> const t = zefbench::interleaveTimed(
            kRepetitions,
            {[&] {
                 return readOnce(
                     [&] { return std::make_unique<QJsonDocument>(QJsonDocument::fromJson(input)); },
                     qtBuild);
             },
             [&] {
                 return readOnce(
                     [&] {
                         auto tree = std::make_unique<Json>();
                         datalib::_Json::parse(input, *tree);
                         return tree;
                     },
                     ourBuild);
             }});
        zefbench::Comparison const total{t[0], t[1]};
        zefbench::Comparison const build{zefbench::statsOf(qtBuild), zefbench::statsOf(ourBuild)};
        std::string const name = std::string("read ") + layout.first;
        zefbench::printComparison((name + ", build + free (parse / fromJson)").c_str(), total);
        throughput("build + free", total, input.size() / 1e6);
        zefbench::printComparison((name + ", build alone").c_str(), build);
        zefbench::report(("json_read_" + std::string(layout.first) + "_vs_qt").c_str(), total.ratio());
        zefbench::report(("json_read_" + std::string(layout.first) + "_build_vs_qt").c_str(), build.ratio());
    }

    for (bool const isCompact : {true, false}) {
        QByteArray ourText;
        QByteArray qtText;
        char const* const layout = isCompact ? "compact" : "indented";
        zefbench::Comparison const c = zefbench::compare(
            (std::string("write ") + layout + " (serialize / toJson)").c_str(),
            [&] { qtText = qtDocument.toJson(isCompact ? QJsonDocument::Compact : QJsonDocument::Indented); },
            [&] { ourText = datalib::_Json::serialize(check, isCompact); }, kRepetitions);
        throughput("write", c, ourText.size() / 1e6);
        zefbench::report(("json_write_" + std::string(layout) + "_vs_qt").c_str(), c.ratio());
    }
    return zefbench::benchExitCode();
}
