#pragma once
// Counting allocation hooks for the benchmark programs: operator new and the
// malloc family (forwarded to glibc's own entry points, so Qt containers and
// the vector kernels' and FFTW's buffers count), FFTW's planners and its own
// buffers. Allocations are counted on every thread while g_counting is set,
// except those the global thread pool makes for itself while a task is
// handed to it or taken back (its queue pages, new threads): the functions
// that do it are wrapped here. Its threads themselves allocate only when
// they start, so a count over work on the pool is exact once the pool has
// all its threads (zefbench::fillPool) and keeps them. g_largeCount counts
// allocations above C_LargeAllocation bytes. The live heap and its peak are
// tracked throughout.
//
// The hooks replace the program's allocator: include this header in exactly
// one source file of a benchmark program.

#include <fftw3.h>

#include <QThreadPool>

#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr size_t C_LargeAllocation = size_t(1) << 20;

std::atomic<bool> g_counting{false};
std::atomic<long> g_newCount{0};
std::atomic<long> g_mallocCount{0};
std::atomic<long> g_largeCount{0};
std::atomic<long> g_plans{0};
std::atomic<long> g_fftwCount{0};
std::atomic<long long> g_liveBytes{0};
std::atomic<long long> g_peakBytes{0};
// The pool's own allocations while counting, left out of the counts above.
std::atomic<long> g_poolOwnCount{0};
// Set while this thread is inside the pool's own hand-over functions.
thread_local int t_inPool = 0;

// Whether an allocation here counts.
inline bool counting()
{
    if (!g_counting.load(std::memory_order_relaxed))
        return false;
    if (t_inPool == 0)
        return true;
    ++g_poolOwnCount;
    return false;
}

[[maybe_unused]] void noteAlloc(void* p)
{
    if (!p)
        return;
    const long long size = static_cast<long long>(malloc_usable_size(p));
    const long long live = g_liveBytes.fetch_add(size) + size;
    long long peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
}

[[maybe_unused]] void noteFree(void* p)
{
    if (p)
        g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

[[maybe_unused]] void countLarge(size_t n)
{
    if (n > C_LargeAllocation && g_counting.load(std::memory_order_relaxed) && t_inPool == 0)
        ++g_largeCount;
}

} // namespace

// The sanitizers bring their own allocator: no hooks in such a build.
#ifndef __SANITIZE_ADDRESS__
#define ZEF_BENCH_HOOKS 1

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    if (counting())
        ++g_mallocCount;
    countLarge(n);
    void* p = __libc_malloc(n);
    noteAlloc(p);
    return p;
}

void free(void* p)
{
    noteFree(p);
    __libc_free(p);
}

void* calloc(size_t a, size_t b)
{
    if (counting())
        ++g_mallocCount;
    countLarge(a * b);
    void* p = __libc_calloc(a, b);
    noteAlloc(p);
    return p;
}

void* realloc(void* p, size_t n)
{
    if (counting())
        ++g_mallocCount;
    countLarge(n);
    noteFree(p);
    void* q = __libc_realloc(p, n);
    noteAlloc(q ? q : (n == 0 ? nullptr : p));
    return q;
}

void* memalign(size_t align, size_t n)
{
    if (counting())
        ++g_mallocCount;
    countLarge(n);
    void* p = __libc_memalign(align, n);
    noteAlloc(p);
    return p;
}

void* aligned_alloc(size_t align, size_t n)
{
    return memalign(align, n);
}

int posix_memalign(void** out, size_t align, size_t n)
{
    void* p = memalign(align, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

// FFTW's own buffers (plans, and execution buffers of some lengths).
void* fftwf_malloc_plain(size_t n)
{
    using F = void* (*)(size_t);
    static F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "fftwf_malloc_plain"));
    if (counting())
        ++g_fftwCount;
    return real(n);
}

// The three planners the FFT descriptor uses.
fftwf_plan fftwf_plan_dft_1d(int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags)
{
    using F = fftwf_plan (*)(int, fftwf_complex*, fftwf_complex*, int, unsigned);
    static F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "fftwf_plan_dft_1d"));
    ++g_plans;
    return real(n, in, out, sign, flags);
}

fftwf_plan fftwf_plan_dft_r2c_1d(int n, float* in, fftwf_complex* out, unsigned flags)
{
    using F = fftwf_plan (*)(int, float*, fftwf_complex*, unsigned);
    static F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "fftwf_plan_dft_r2c_1d"));
    ++g_plans;
    return real(n, in, out, flags);
}

fftwf_plan fftwf_plan_dft_c2r_1d(int n, fftwf_complex* in, float* out, unsigned flags)
{
    using F = fftwf_plan (*)(int, fftwf_complex*, float*, unsigned);
    static F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "fftwf_plan_dft_c2r_1d"));
    ++g_plans;
    return real(n, in, out, flags);
}
}

namespace {

struct InPool {
    InPool() { ++t_inPool; }
    ~InPool() { --t_inPool; }
    InPool(InPool const&) = delete;
    InPool& operator=(InPool const&) = delete;
};

template <typename F> F poolEntry(char const* symbol)
{
    InPool scope;
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

} // namespace

// The pool's hand-over functions, run as the library's with counting off.
void QThreadPool::start(QRunnable* runnable, int priority)
{
    InPool scope;
    using F = void (*)(QThreadPool*, QRunnable*, int);
    static const F real = poolEntry<F>("_ZN11QThreadPool5startEP9QRunnablei");
    real(this, runnable, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    InPool scope;
    using F = bool (*)(QThreadPool*, QRunnable*);
    static const F real = poolEntry<F>("_ZN11QThreadPool8tryStartEP9QRunnable");
    return real(this, runnable);
}

bool QThreadPool::tryTake(QRunnable* runnable)
{
    InPool scope;
    using F = bool (*)(QThreadPool*, QRunnable*);
    static const F real = poolEntry<F>("_ZN11QThreadPool7tryTakeEP9QRunnable");
    return real(this, runnable);
}

void* operator new(std::size_t n)
{
    if (counting())
        ++g_newCount;
    countLarge(n);
    void* p = __libc_malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}

void* operator new[](std::size_t n)
{
    return operator new(n);
}

void* operator new(std::size_t n, std::nothrow_t const&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, std::nothrow_t const&) noexcept
{
    return operator new(n, std::nothrow);
}

void* operator new(std::size_t n, std::align_val_t a)
{
    if (counting())
        ++g_newCount;
    countLarge(n);
    void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}

void* operator new[](std::size_t n, std::align_val_t a)
{
    return operator new(n, a);
}

void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete[](void* p) noexcept
{
    free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    free(p);
}
#endif

namespace zefbench {

// Starts every thread the global pool may have and keeps them (no expiry),
// so that work on the pool starts no thread (whose start allocates) later.
inline void fillPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    int done = 0;
    // Each task holds its thread until all have one. (waitForDone() would
    // end the threads.)
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            std::unique_lock<std::mutex> lock(m);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived >= threads; });
            ++done;
            cv.notify_all();
        });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done >= threads; });
}

} // namespace zefbench
