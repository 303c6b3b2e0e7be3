#pragma once

// FFT yardsticks of the benchmarks: bare FFTW transforms on FFTW's own
// aligned arrays, planned with FFTW_ESTIMATE (as the program plans) or
// FFTW_MEASURE (the best FFTW finds on this machine).
//
// A measured plan leaves wisdom behind that later estimated plans of the same
// process reuse, which would flatter every estimated plan made after it, the
// subject's included. So: make the subject's plans and the estimated
// yardsticks first, then the measured ones; a measured yardstick also forgets
// its wisdom once planned, in case a plan is made later all the same (and
// can hand it out first).

#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zefbench {

inline char const* planFlagName(unsigned flags)
{
    if (flags & FFTW_EXHAUSTIVE)
        return "FFTW_EXHAUSTIVE";
    if (flags & FFTW_PATIENT)
        return "FFTW_PATIENT";
    if (flags & FFTW_ESTIMATE)
        return "FFTW_ESTIMATE";
    return "FFTW_MEASURE";
}

// A measured plan's planning time is worth printing: it is why the program
// does not measure at run time. wisdom, when given, receives the measured
// plan's wisdom before it is forgotten.
template <typename Plan> auto planned(unsigned flags, Plan&& plan, std::string* wisdom = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    auto p = plan();
    if (!(flags & FFTW_ESTIMATE)) {
        if (wisdom) {
            char* text = fftwf_export_wisdom_to_string();
            *wisdom = text ? text : "";
            std::free(text);
        }
        fftwf_forget_wisdom();
        std::printf("(planned with %s in %.1f s)\n", planFlagName(flags),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return p;
}

// One complex transform of n points, out of place.
class ComplexFft {
public:
    ComplexFft(int n, int sign, unsigned flags)
        : m_flags(flags), m_in(fftwf_alloc_complex(size_t(n))), m_out(fftwf_alloc_complex(size_t(n)))
    {
        m_plan = planned(flags, [&] { return fftwf_plan_dft_1d(n, m_in, m_out, sign, flags); });
        // Measuring overwrites the arrays: fill them after planning.
        for (int i = 0; i < n; ++i) {
            m_in[i][0] = float(i % 97) * 0.01f;
            m_in[i][1] = float(i % 89) * -0.01f;
        }
    }
    ~ComplexFft()
    {
        fftwf_destroy_plan(m_plan);
        fftwf_free(m_in);
        fftwf_free(m_out);
    }
    ComplexFft(ComplexFft const&) = delete;
    ComplexFft& operator=(ComplexFft const&) = delete;

    void run() { fftwf_execute(m_plan); }
    fftwf_complex* in() { return m_in; }
    char const* flag() const { return planFlagName(m_flags); }

private:
    unsigned m_flags;
    fftwf_complex* m_in;
    fftwf_complex* m_out;
    fftwf_plan m_plan = nullptr;
};

} // namespace zefbench
