#include "FftPlanMaker.h"

#include <cstddef>

namespace mathlib {
namespace fftplan {

namespace {

// Arrays for the planner: FFTW_ESTIMATE never touches them, FFTW_MEASURE
// overwrites them.
struct PlannerArrays {
    void* in = nullptr;
    void* out = nullptr;
    PlannerArrays(size_t inBytes, size_t outBytes) : in(fftwf_malloc(inBytes)), out(fftwf_malloc(outBytes)) {}
    ~PlannerArrays()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    PlannerArrays(PlannerArrays const&) = delete;
    PlannerArrays& operator=(PlannerArrays const&) = delete;
    bool ok() const { return in != nullptr && out != nullptr; }
};

} // namespace

fftwf_plan make(int domain, int direction, int length, bool aligned, unsigned patience)
{
    if (length < 1 || direction < Forward || direction > BackwardOverwrite ||
        (domain != 0 && direction == BackwardOverwrite))
        return nullptr;
    // Out of place; the complex-to-real transform leaves its input as it was
    // (which FFTW does not by default) unless it may overwrite it.
    const unsigned flags = patience | (aligned ? 0u : FFTW_UNALIGNED);
    const size_t n = static_cast<size_t>(length);
    if (domain == 0) {
        const size_t half = n / 2 + 1;
        if (direction == Forward) {
            PlannerArrays a(n * sizeof(float), half * sizeof(fftwf_complex));
            if (!a.ok())
                return nullptr;
            return fftwf_plan_dft_r2c_1d(length, static_cast<float*>(a.in),
                                         static_cast<fftwf_complex*>(a.out), flags);
        }
        PlannerArrays a(half * sizeof(fftwf_complex), n * sizeof(float));
        if (!a.ok())
            return nullptr;
        return fftwf_plan_dft_c2r_1d(length, static_cast<fftwf_complex*>(a.in), static_cast<float*>(a.out),
                                     direction == Backward ? flags | FFTW_PRESERVE_INPUT : flags);
    }
    PlannerArrays a(n * sizeof(fftwf_complex), n * sizeof(fftwf_complex));
    if (!a.ok())
        return nullptr;
    return fftwf_plan_dft_1d(length, static_cast<fftwf_complex*>(a.in), static_cast<fftwf_complex*>(a.out),
                             direction == Forward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
}

} // namespace fftplan
} // namespace mathlib
