// Reading a compressed sample record of 512 MiB (zeros, about 500 KB in the
// blob map): time against one bare qUncompress of the same block, interleaved
// in one run, and the peak resident growth against the vector it produces.

#include "BenchTiming.h"
#include "IppNfcCpp.h"

#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const int C_Reps = 5;
const int C_Samples = 64 << 20; // 512 MiB of payload

long long vmValue(char const* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::char_traits<char>::length(key)) * 1024;
    return -1;
}

bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

bool read(datalib::Json const& tree)
{
    datalib::Ipp32fcCppVector out;
    return datalib::conversions::json::loadJson(tree, out) == 0 && out.size() == C_Samples;
}

} // namespace

int main()
{
    QByteArray block;
    {
        const QByteArray payload(C_Samples * 8, '\0');
        block = qCompress(payload, 7);
    }
    datalib::BinMap map;
    map.set("big", block);
    const QJsonObject record{
        {"_header", QJsonObject{{"record_type", "QVector<Ipp32fcCpp>"}, {"record_rev", "1XL"}}},
        {"data", QJsonObject{{"count", C_Samples}, {"binMapFileId", "big"}}}};
    const std::shared_ptr<datalib::Json> tree = datalib::makeShared<datalib::Json>(QJsonValue(record));
    tree->binMapSet(map);
    std::printf("record of %d samples: %d bytes compressed\n", C_Samples, int(block.size()));

    // Memory first, in a process that has not yet grown and freed a heap.
    const double vectorBytes = double(C_Samples) * sizeof(datalib::Ipp32fcCpp);
    const bool peakOk = resetPeak();
    const long long rss0 = vmValue("VmRSS:");
    bool ok = read(*tree);
    const double growth = double(vmValue("VmHWM:") - rss0);

    zefbench::printLegend(C_Reps);
    const zefbench::Comparison cmp = zefbench::compare(
        "512 MiB record read vs bare qUncompress",
        [&] { ok = qUncompress(block).size() == C_Samples * 8 && ok; }, [&] { ok = read(*tree) && ok; },
        C_Reps);
    if (!ok) {
        std::printf("FAILED: the record did not read back\n");
        return 1;
    }
    zefbench::report("vectorrecord_512MiB_time", cmp.ratio(), 1.5, 3.0);
    if (peakOk && rss0 > 0) {
        // The allowance: 1.1 times the vector plus 64 MB.
        std::printf("peak resident growth: %.0f MiB for a vector of %.0f MiB\n", growth / 1048576.0,
                    vectorBytes / 1048576.0);
        zefbench::report("vectorrecord_512MiB_memory", growth / vectorBytes, 1.05,
                         1.1 + 64.0 * 1048576.0 / vectorBytes);
    } else {
        std::printf("peak resident set cannot be reset here\n");
        zefbench::report("vectorrecord_512MiB_memory", zefbench::C_None, 1.05, 1.1);
    }
    return zefbench::benchExitCode();
}
