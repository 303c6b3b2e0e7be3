#include "intel_fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <tuple>

namespace mathlib {

namespace {

enum Direction { Forward = 0, Backward = 1 };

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

} // namespace

struct intel_fft::Plan {
    PlanKey key;
    fftwf_plan plan = nullptr;
    ~Plan();
};

namespace {

// The planner's lock and the shared plans. Never destroyed, so a descriptor
// that outlives static destruction can still release its plans.
struct Registry {
    std::mutex mutex;
    std::map<PlanKey, std::weak_ptr<intel_fft::Plan>> plans;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// Arrays only for the planner to see sizes and alignment: FFTW_ESTIMATE
// never touches them.
struct PlannerArrays {
    void* in = nullptr;
    void* out = nullptr;
    PlannerArrays(size_t inBytes, size_t outBytes) : in(fftwf_malloc(inBytes)), out(fftwf_malloc(outBytes)) {}
    ~PlannerArrays()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    bool ok() const { return in != nullptr && out != nullptr; }
};

fftwf_plan makePlan(PlanKey const& k)
{
    // Out of place; the complex-to-real transform must leave its input as it
    // was, which FFTW does not by default.
    unsigned flags = FFTW_ESTIMATE | (k.aligned ? 0u : FFTW_UNALIGNED);
    const size_t n = static_cast<size_t>(k.length);
    if (k.domain == int(intel_fft::Domain::Real)) {
        const size_t half = n / 2 + 1;
        if (k.direction == Forward) {
            PlannerArrays a(n * sizeof(float), half * sizeof(fftwf_complex));
            if (!a.ok())
                return nullptr;
            return fftwf_plan_dft_r2c_1d(k.length, static_cast<float*>(a.in),
                                         static_cast<fftwf_complex*>(a.out), flags);
        }
        PlannerArrays a(half * sizeof(fftwf_complex), n * sizeof(float));
        if (!a.ok())
            return nullptr;
        return fftwf_plan_dft_c2r_1d(k.length, static_cast<fftwf_complex*>(a.in), static_cast<float*>(a.out),
                                     flags | FFTW_PRESERVE_INPUT);
    }
    PlannerArrays a(n * sizeof(fftwf_complex), n * sizeof(fftwf_complex));
    if (!a.ok())
        return nullptr;
    return fftwf_plan_dft_1d(k.length, static_cast<fftwf_complex*>(a.in), static_cast<fftwf_complex*>(a.out),
                             k.direction == Forward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
}

// The shared plan for a key, made when no descriptor holds one. The caller
// holds the registry's lock.
std::shared_ptr<intel_fft::Plan> acquireLocked(Registry& r, PlanKey const& k)
{
    auto it = r.plans.find(k);
    if (it != r.plans.end()) {
        if (auto p = it->second.lock())
            return p;
    }
    fftwf_plan fp = makePlan(k);
    if (fp == nullptr)
        return nullptr;
    auto p = std::make_shared<intel_fft::Plan>();
    p->key = k;
    p->plan = fp;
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
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    fftwf_destroy_plan(plan);
    // A new plan for the key may have been made since this one expired.
    auto it = r.plans.find(key);
    if (it != r.plans.end() && it->second.expired())
        r.plans.erase(it);
}

std::unique_ptr<intel_fft> intel_fft::create(Domain domain, int length)
{
    if (length < 1)
        return nullptr;
    std::unique_ptr<intel_fft> d(new intel_fft(domain, length));
    if (!d->m_plans[Forward][1] || !d->m_plans[Backward][1])
        return nullptr;
    return d;
}

intel_fft::intel_fft(Domain domain, int length) : m_domain(domain), m_length(length)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (int dir : {Forward, Backward})
        m_plans[dir][1] = acquireLocked(r, PlanKey{int(domain), dir, length, true});
}

intel_fft::~intel_fft() = default;

std::shared_ptr<intel_fft::Plan> intel_fft::plan(int direction, bool aligned) const
{
    if (aligned)
        return m_plans[direction][1];
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!m_plans[direction][0])
        m_plans[direction][0] = acquireLocked(r, PlanKey{int(m_domain), direction, m_length, false});
    return m_plans[direction][0];
}

IppStatus intel_fft::prepare(Domain domain, int direction, void const* in, void const* out,
                             std::shared_ptr<Plan>& p) const
{
    if (in == nullptr || out == nullptr)
        return ippStsNullPtrErr;
    if (m_domain != domain)
        return ippStsContextMatchErr;
    if (in == out)
        return ippStsBadArgErr;
    p = plan(direction, isAligned(in) && isAligned(out));
    return p ? ippStsNoErr : ippStsMemAllocErr;
}

IppStatus intel_fft::forward(Ipp32f const* in, Ipp32fc* out) const
{
    std::shared_ptr<Plan> p;
    if (const IppStatus st = prepare(Domain::Real, Forward, in, out, p); st != ippStsNoErr)
        return st;
    fftwf_execute_dft_r2c(p->plan, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
    return ippsMulC_32fc_I(static_cast<Ipp32f>(1.0 / m_length), out, m_length / 2 + 1);
}

IppStatus intel_fft::backward(Ipp32fc const* in, Ipp32f* out) const
{
    std::shared_ptr<Plan> p;
    if (const IppStatus st = prepare(Domain::Real, Backward, in, out, p); st != ippStsNoErr)
        return st;
    // The plan preserves its input.
    fftwf_execute_dft_c2r(p->plan, reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(in)), out);
    return ippStsNoErr;
}

IppStatus intel_fft::complexTransform(int direction, Ipp32fc const* in, Ipp32fc* out) const
{
    std::shared_ptr<Plan> p;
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
