#include "FftPlanMaker.h"

#include <cstddef>

namespace mathlib {
namespace fftplan {

namespace {

// Arrays for the planner. FFTW_MEASURE overwrites them; FFTW_ESTIMATE and
// a plan from wisdom only never touch them, and only their alignment and
// that they differ count: two small aligned blocks then stand for them, so
// that planning a long transform needs no heap of its length.
struct PlannerArrays {
    void* in = nullptr;
    void* out = nullptr;
    bool own = false;
    PlannerArrays(size_t inBytes, size_t outBytes, unsigned flags)
        : own((flags & (FFTW_ESTIMATE | FFTW_WISDOM_ONLY)) == 0)
    {
        alignas(64) static float stand[2][16];
        in = own ? fftwf_malloc(inBytes) : stand[0];
        out = own ? fftwf_malloc(outBytes) : stand[1];
    }
    ~PlannerArrays()
    {
        if (!own)
            return;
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
            PlannerArrays a(n * sizeof(float), half * sizeof(fftwf_complex), flags);
            if (!a.ok())
                return nullptr;
            return fftwf_plan_dft_r2c_1d(length, static_cast<float*>(a.in),
                                         static_cast<fftwf_complex*>(a.out), flags);
        }
        PlannerArrays a(half * sizeof(fftwf_complex), n * sizeof(float), flags);
        if (!a.ok())
            return nullptr;
        return fftwf_plan_dft_c2r_1d(length, static_cast<fftwf_complex*>(a.in), static_cast<float*>(a.out),
                                     direction == Backward ? flags | FFTW_PRESERVE_INPUT : flags);
    }
    PlannerArrays a(n * sizeof(fftwf_complex), n * sizeof(fftwf_complex), flags);
    if (!a.ok())
        return nullptr;
    return fftwf_plan_dft_1d(length, static_cast<fftwf_complex*>(a.in), static_cast<fftwf_complex*>(a.out),
                             direction == Forward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
}

} // namespace fftplan
} // namespace mathlib
