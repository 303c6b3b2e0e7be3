// Reading a compressed sample record of 512 MiB (zeros, about 500 KB in the
// blob map): time against one bare qUncompress of the same block, interleaved
// in one run, and the peak resident growth against the vector it produces.

#include "BenchTiming.h"
#include "IppNfcCpp.h"

#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int C_Reps = 3;
const int C_Samples = 64 << 20; // 512 MiB of payload

double mustScale()
{
    const char* s = std::getenv("ZEF_BENCH_MUST_SCALE");
    const double v = s ? std::atof(s) : 1.0;
    return v > 0.0 ? v : 1.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

bool report(char const* name, double ratio, double target, double must)
{
    std::printf("BENCH %s %.3f target %.2f must %.2f\n", name, ratio, target, must);
    return ratio <= must;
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

    std::vector<double> base, subject;
    for (int r = 0; r < C_Reps; ++r) {
        base.push_back(zefbench::elapsedMs([&] { ok = qUncompress(block).size() == C_Samples * 8 && ok; }));
        subject.push_back(zefbench::elapsedMs([&] { ok = read(*tree) && ok; }));
    }
    if (!ok) {
        std::printf("FAILED: the record did not read back\n");
        return 1;
    }
    const double bMin = *std::min_element(base.begin(), base.end());
    const double sMin = *std::min_element(subject.begin(), subject.end());
    const double timeRatio = sMin / bMin;
    // The allowance: 1.1 times the vector plus 64 MB.
    const double memRatio = growth / vectorBytes;
    const double memMust = (1.1 + 64.0 * 1048576.0 / vectorBytes) * mustScale();

    std::printf("bare qUncompress of the block (baseline): min %8.1f ms  median %8.1f ms\n", bMin,
                median(base));
    std::printf("record read into the vector:              min %8.1f ms  median %8.1f ms  ratio %.2f "
                "(target <= 1.5, must <= %.1f)\n",
                sMin, median(subject), timeRatio, 3.0 * mustScale());
    bool pass = report("vectorrecord_512MiB_time", timeRatio, 1.5, 3.0 * mustScale());
    if (peakOk && rss0 > 0) {
        std::printf("peak resident growth: %.0f MiB for a vector of %.0f MiB: ratio %.3f (target <= 1.05, "
                    "must <= %.3f)\n",
                    growth / 1048576.0, vectorBytes / 1048576.0, memRatio, memMust);
        pass = report("vectorrecord_512MiB_memory", memRatio, 1.05, memMust) && pass;
    } else {
        std::printf("peak resident set cannot be reset here: memory line skipped\n");
        pass = false;
    }
    std::printf("(%d interleaved repetitions each)\n", C_Reps);
    return pass ? 0 : 1;
}
