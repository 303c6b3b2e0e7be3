#include "intel_fft.h"

#include "FftPlanMaker.h"
#include "FftWisdom.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace mathlib {

namespace {

using fftplan::Backward;
using fftplan::BackwardOverwrite;
using fftplan::Forward;

struct PlanKey {
    int domain;
    int direction;
    int length;
    bool aligned;
    bool operator<(PlanKey const& o) const
    {
        return std::tie(domain, direction, length, aligned) <
               std::tie(o.domain, o.direction, o.length, o.aligned);
    }
};

std::mutex& plannerLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::atomic<long long> g_worstWaitNs{0};

// The planner's lock on the processing path, with the longest wait for it.
std::unique_lock<std::mutex> lockPlanner()
{
    std::unique_lock<std::mutex> lock(plannerLock(), std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    const auto t0 = std::chrono::steady_clock::now();
    lock.lock();
    const long long ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    long long worst = g_worstWaitNs.load();
    while (ns > worst && !g_worstWaitNs.compare_exchange_weak(worst, ns)) {
    }
    return lock;
}

} // namespace

// One FFTW plan; destroyed under the planner's lock.
struct intel_fft::Exec {
    fftwf_plan plan = nullptr;
    bool tuned = false;
    Exec(fftwf_plan p, bool t) : plan(p), tuned(t) {}
    ~Exec()
    {
        auto lock = lockPlanner();
        fftwf_destroy_plan(plan);
    }
    Exec(Exec const&) = delete;
    Exec& operator=(Exec const&) = delete;
};

// A shared plan for one problem. Its FFTW plan is swapped for the tuned one
// once wisdom has it; a transform running meanwhile keeps the old one alive.
struct intel_fft::Plan {
    PlanKey key;
    std::shared_ptr<intel_fft::Exec> exec;
    std::shared_ptr<intel_fft::Exec> current() const { return std::atomic_load(&exec); }
    ~Plan();
};

namespace {

// The shared plans. Never destroyed, so a descriptor that outlives static
// destruction can still release its plans.
struct Registry {
    std::map<PlanKey, std::weak_ptr<intel_fft::Plan>> plans;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// The tuned plan where wisdom has one, else an estimated one and the tuned
// one asked for. The caller holds the planner's lock.
std::shared_ptr<intel_fft::Exec> makeExec(PlanKey const& k)
{
    if (fftwf_plan fp =
            fftplan::make(k.domain, k.direction, k.length, k.aligned, FFTW_MEASURE | FFTW_WISDOM_ONLY))
        return std::make_shared<intel_fft::Exec>(fp, true);
    fftwf_plan fp = fftplan::make(k.domain, k.direction, k.length, k.aligned, FFTW_ESTIMATE);
    if (fp == nullptr)
        return nullptr;
    FftWisdom::requestTuning(k.domain, k.direction, k.length, k.aligned);
    return std::make_shared<intel_fft::Exec>(fp, false);
}

// The shared plan for a key, made when no descriptor holds one. The caller
// holds the planner's lock.
std::shared_ptr<intel_fft::Plan> acquireLocked(Registry& r, PlanKey const& k)
{
    auto it = r.plans.find(k);
    if (it != r.plans.end()) {
        if (auto p = it->second.lock())
            return p;
    }
    auto e = makeExec(k);
    if (!e)
        return nullptr;
    auto p = std::make_shared<intel_fft::Plan>();
    p->key = k;
    p->exec = std::move(e);
    r.plans[k] = p;
    return p;
}

bool isAligned(void const* p)
{
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

} // namespace

intel_fft::Plan::~Plan()
{
    {
        auto lock = lockPlanner();
        // A new plan for the key may have been made since this one expired.
        auto it = registry().plans.find(key);
        if (it != registry().plans.end() && it->second.expired())
            registry().plans.erase(it);
    }
    // exec is released after the lock, its FFTW plan under it again.
}

std::mutex& intel_fft::plannerMutex()
{
    return plannerLock();
}

int intel_fft::switchToTunedPlans()
{
    std::vector<std::pair<std::shared_ptr<Plan>, std::shared_ptr<intel_fft::Exec>>> swaps;
    // Held past the lock: a Plan released here takes the lock to expire.
    std::vector<std::shared_ptr<Plan>> live;
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        for (auto const& entry : registry().plans) {
            auto p = entry.second.lock();
            if (!p)
                continue;
            live.push_back(p);
            if (p->current()->tuned)
                continue;
            PlanKey const& k = p->key;
            if (fftwf_plan fp = fftplan::make(k.domain, k.direction, k.length, k.aligned,
                                              FFTW_MEASURE | FFTW_WISDOM_ONLY))
                swaps.emplace_back(p, std::make_shared<intel_fft::Exec>(fp, true));
        }
    }
    // Outside the lock: the replaced plans and any expiring Plan take it.
    for (auto& s : swaps)
        std::atomic_store(&s.first->exec, std::move(s.second));
    return static_cast<int>(swaps.size());
}

double intel_fft::worstPlannerWaitMs()
{
    return double(g_worstWaitNs.load()) / 1e6;
}

void intel_fft::resetPlannerWait()
{
    g_worstWaitNs.store(0);
}

bool intel_fft::tuned() const
{
    for (auto const& byDirection : m_plans)
        for (auto const& p : byDirection)
            if (p && !p->current()->tuned)
                return false;
    return true;
}
std::unique_ptr<intel_fft> intel_fft::create(Domain domain, int length)
{
    if (length < 1)
        return nullptr;
    std::unique_ptr<intel_fft> d(new intel_fft(domain, length));
    for (int dir : {Forward, Backward, BackwardOverwrite})
        if (d->madeAtOnce(dir) && !d->m_plans[dir][1])
            return nullptr;
    return d;
}

intel_fft::intel_fft(Domain domain, int length) : m_domain(domain), m_length(length)
{
    Registry& r = registry();
    auto lock = lockPlanner();
    for (int dir : {Forward, Backward, BackwardOverwrite})
        if (madeAtOnce(dir))
            m_plans[dir][1] = acquireLocked(r, PlanKey{int(domain), dir, length, true});
}

intel_fft::~intel_fft() = default;

bool intel_fft::madeAtOnce(int direction) const
{
    // The real backward transform that keeps its input is seldom needed:
    // made, and tuned, only then.
    if (m_domain == Domain::Real)
        return direction != Backward;
    return direction != BackwardOverwrite;
}

std::shared_ptr<intel_fft::Plan> intel_fft::plan(int direction, bool aligned) const
{
    if (aligned && madeAtOnce(direction))
        return m_plans[direction][1];
    Registry& r = registry();
    auto lock = lockPlanner();
    std::shared_ptr<Plan>& p = m_plans[direction][aligned ? 1 : 0];
    if (!p)
        p = acquireLocked(r, PlanKey{int(m_domain), direction, m_length, aligned});
    return p;
}

IppStatus intel_fft::prepare(Domain domain, int direction, void const* in, void const* out,
                             std::shared_ptr<intel_fft::Exec>& p) const
{
    if (in == nullptr || out == nullptr)
        return ippStsNullPtrErr;
    if (m_domain != domain)
        return ippStsContextMatchErr;
    if (in == out)
        return ippStsBadArgErr;
    const std::shared_ptr<Plan> shared = plan(direction, isAligned(in) && isAligned(out));
    if (!shared)
        return ippStsMemAllocErr;
    p = shared->current();
    return ippStsNoErr;
}

IppStatus intel_fft::forwardUnscaled(Ipp32f const* in, Ipp32fc* out) const
{
    std::shared_ptr<intel_fft::Exec> p;
    if (const IppStatus st = prepare(Domain::Real, Forward, in, out, p); st != ippStsNoErr)
        return st;
    fftwf_execute_dft_r2c(p->plan, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
    return ippStsNoErr;
}

IppStatus intel_fft::forward(Ipp32f const* in, Ipp32fc* out) const
{
    if (const IppStatus st = forwardUnscaled(in, out); st != ippStsNoErr)
        return st;
    return ippsMulC_32fc_I(static_cast<Ipp32f>(1.0 / m_length), out, m_length / 2 + 1);
}

IppStatus intel_fft::backwardOverwrite(Ipp32fc* in, Ipp32f* out) const
{
    std::shared_ptr<intel_fft::Exec> p;
    if (const IppStatus st = prepare(Domain::Real, BackwardOverwrite, in, out, p); st != ippStsNoErr)
        return st;
    fftwf_execute_dft_c2r(p->plan, reinterpret_cast<fftwf_complex*>(in), out);
    return ippStsNoErr;
}

IppStatus intel_fft::backward(Ipp32fc const* in, Ipp32f* out) const
{
    std::shared_ptr<intel_fft::Exec> p;
    if (const IppStatus st = prepare(Domain::Real, Backward, in, out, p); st != ippStsNoErr)
        return st;
    // The plan preserves its input.
    fftwf_execute_dft_c2r(p->plan, reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(in)), out);
    return ippStsNoErr;
}

IppStatus intel_fft::complexTransform(int direction, Ipp32fc const* in, Ipp32fc* out) const
{
    std::shared_ptr<intel_fft::Exec> p;
    if (const IppStatus st = prepare(Domain::Complex, direction, in, out, p); st != ippStsNoErr)
        return st;
    fftwf_execute_dft(p->plan, reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(in)),
                      reinterpret_cast<fftwf_complex*>(out));
    return ippStsNoErr;
}

IppStatus intel_fft::forward(Ipp32fc const* in, Ipp32fc* out) const
{
    if (const IppStatus st = complexTransform(Forward, in, out); st != ippStsNoErr)
        return st;
    return ippsMulC_32fc_I(static_cast<Ipp32f>(1.0 / m_length), out, m_length);
}

IppStatus intel_fft::backward(Ipp32fc const* in, Ipp32fc* out) const
{
    return complexTransform(Backward, in, out);
}

} // namespace mathlib
