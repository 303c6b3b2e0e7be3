#pragma once
// Runs the chunks of one piece of work on the global thread pool, the caller
// taking chunks too: a busy pool (or a caller on a pool thread) only slows
// the work down, never blocks it. Each chunk runs exactly once; which thread
// runs it does not matter to the result when the chunks write disjoint
// outputs.

#include <algorithm>
#include <cstdint>

namespace mathlib {

class PoolSplit {
public:
    // Calls work(context, c) for every c in [0, chunks) and returns when all
    // have run. At most threads - 1 pool tasks help (the pool's maximum when
    // threads <= 0); one chunk or one thread runs in the caller alone.
    static void run(int chunks, void (*work)(void*, int), void* context, int threads = 0);

    // The same with a callable taking the chunk index.
    template <typename F> static void run(int chunks, F const& f, int threads = 0)
    {
        run(
            chunks, [](void* ctx, int c) { (*static_cast<F const*>(ctx))(c); }, const_cast<F*>(&f), threads);
    }

    // f(from, to) over [0, count) in chunks on the pool, for element-wise
    // work: every chunk but the last a multiple of 64 points, none shorter
    // than minChunk, and one call in the caller when the pool would not pay.
    template <typename F> static void runRange(int64_t count, int64_t minChunk, F const& f)
    {
        const int64_t parts = int64_t(participants()) * 4;
        int64_t chunk = count;
        if (participants() > 1 && count >= 2 * minChunk)
            chunk = (std::max(minChunk, count / parts) + 63) / 64 * 64;
        const int chunks = static_cast<int>((count + chunk - 1) / chunk);
        run(chunks, [&](int c) {
            const int64_t from = int64_t(c) * chunk;
            f(from, std::min(count, from + chunk));
        });
    }

    // Participants (the caller and the pool tasks) run() would use now.
    static int participants();
};

} // namespace mathlib
