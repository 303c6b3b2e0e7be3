// JSON text reader and writer against Qt's own JSON classes, on the same
// multi-megabyte document of finite numbers, strings and nesting. Each time
// is the minimum of several runs; ratios are ours / Qt (below 1 is faster).

#include "BenchTiming.h"
#include "Json.h"
#include "Parser.h"
#include "Serializer.h"
#include "keys.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

using datalib::Json;
namespace keys = datalib::keys;

using zefbench::minimumMs;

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

struct Timing {
    double build = std::numeric_limits<double>::max(); // ms
    double total = std::numeric_limits<double>::max(); // ms, with the release of the result
};

// make() returns the result as a unique pointer, released here under the clock.
template <typename Make> Timing readTiming(Make const& make)
{
    Timing best;
    for (int i = 0; i < kRepetitions; ++i) {
        auto const start = zefbench::Clock::now();
        auto result = make();
        double const build = zefbench::msBetween(start, zefbench::Clock::now());
        result.reset();
        double const total = zefbench::msBetween(start, zefbench::Clock::now());
        best.build = std::min(best.build, build);
        best.total = std::min(best.total, total);
    }
    return best;
}

void compare(char const* what, double ours, double qt, double megabytes)
{
    std::printf("%-38s ours %8.1f ms (%6.1f MB/s)   Qt %8.1f ms (%6.1f MB/s)   ratio %.2f\n", what, ours,
                megabytes / (ours / 1e3), qt, megabytes / (qt / 1e3), ours / qt);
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

    // Reading is timed twice: building the result alone, and building plus
    // releasing it, which is what a caller pays in the end.
    for (auto const& layout : {std::make_pair("compact", &compact), std::make_pair("indented", &indented)}) {
        QByteArray const& input = *layout.second;
        Timing const ours = readTiming([&] {
            auto tree = std::make_unique<Json>();
            datalib::_Json::parse(input, *tree);
            return tree;
        });
        Timing const qt =
            readTiming([&] { return std::make_unique<QJsonDocument>(QJsonDocument::fromJson(input)); });
        double const megabytes = input.size() / 1e6;
        compare(qPrintable(QStringLiteral("read %1, build (parse / fromJson)").arg(layout.first)), ours.build,
                qt.build, megabytes);
        compare(qPrintable(QStringLiteral("read %1, build + release").arg(layout.first)), ours.total,
                qt.total, megabytes);
    }

    for (bool const isCompact : {true, false}) {
        QByteArray ourText;
        QByteArray qtText;
        double const ours =
            minimumMs(kRepetitions, [&] { ourText = datalib::_Json::serialize(check, isCompact); });
        double const qt = minimumMs(kRepetitions, [&] {
            qtText = qtDocument.toJson(isCompact ? QJsonDocument::Compact : QJsonDocument::Indented);
        });
        compare(isCompact ? "write compact (serialize / toJson)" : "write indented (serialize / toJson)",
                ours, qt, ourText.size() / 1e6);
    }
    return 0;
}
