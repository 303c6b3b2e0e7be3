#include "PooledFir.h"

#include "PoolSplit.h"

#include <algorithm>
#include <cstdint>

namespace mathlib {

namespace {

// Below this many multiply-adds a hand-over to the pool costs more than it saves.
constexpr int64_t C_MinWork = int64_t(1) << 22;
// Outputs of a chunk at least, and chunks a participant, so that a thread the
// pool hands out late still finds work.
constexpr int C_MinChunk = 4096;
constexpr int C_ChunksPerThread = 4;

struct Split {
    int chunks = 0;
    int chunkSize = 0;
    int tasks = 0;
};

Split splitOf(int len, int tapsLen, int threads)
{
    Split s;
    const int inner = len - (tapsLen - 1);
    if (threads <= 1 || inner <= 0 || int64_t(inner) * tapsLen < C_MinWork || inner < 2 * C_MinChunk)
        return s;
    const int participants = threads;
    const int wanted = std::max(2, std::min(participants * C_ChunksPerThread, inner / C_MinChunk));
    const int b = ippsFIRSRBlock;
    const int size = ((inner + wanted - 1) / wanted + b - 1) / b * b;
    s.chunkSize = size;
    s.chunks = (inner + size - 1) / size;
    s.tasks = std::min(participants - 1, s.chunks - 1);
    return s;
}

} // namespace

int PooledFir::taskCount(int len, int tapsLen, int threads)
{
    return splitOf(len, tapsLen, threads).tasks;
}

IppStatus PooledFir::run(Ipp32f const* src, Ipp32f* dst, int len, IppsFIRSpec_32f const* spec,
                         Ipp32f const* dlySrc, Ipp8u* buf)
{
    int t = 0;
    if (src == nullptr || dst == nullptr || buf == nullptr || len <= 0 ||
        ippsFIRSRGetTapsLen(spec, &t) != ippStsNoErr)
        return ippsFIRSR_32f(src, dst, len, spec, dlySrc, nullptr, buf);
    const Split split = splitOf(len, t, PoolSplit::participants());
    if (split.chunks == 0)
        return ippsFIRSR_32f(src, dst, len, spec, dlySrc, nullptr, buf);

    // The outputs whose window reaches back into the history come from the
    // sequential call itself.
    const int d = t - 1;
    if (d > 0) {
        const IppStatus head = ippsFIRSR_32f(src, dst, d, spec, dlySrc, nullptr, buf);
        if (head != ippStsNoErr)
            return head;
    }

    PoolSplit::run(
        split.chunks,
        [&](int c) {
            const int from = d + c * split.chunkSize;
            ippsFIRSRInner_32f(src, dst, from, std::min(split.chunkSize, len - from), spec);
        },
        split.tasks + 1);
    return ippStsNoErr;
}

} // namespace mathlib
