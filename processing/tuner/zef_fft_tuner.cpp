// Makes tuned (FFTW_MEASURE) plans for the given problems and writes their
// wisdom; nothing else. The program runs it so that tuning, which takes
// seconds to a minute at large lengths, never holds its own planner.
//
// zef_fft_tuner <wisdom out file> <domain>:<direction>:<length>:<aligned> ...
// domain 0 real / 1 complex, direction 0 forward / 1 backward / 2 real
// backward that may overwrite its input, aligned 0/1.
#include "FftPlanMaker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: zef_fft_tuner <wisdom file> <domain>:<direction>:<length>:<aligned> ...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        int domain = -1, direction = -1, length = 0, aligned = -1;
        char tail = 0;
        if (std::sscanf(argv[i], "%d:%d:%d:%d%c", &domain, &direction, &length, &aligned, &tail) != 4 ||
            domain < 0 || domain > 1 || direction < 0 || direction > 2 || (domain == 1 && direction == 2) ||
            length < 1 || aligned < 0 || aligned > 1) {
            std::fprintf(stderr, "zef_fft_tuner: bad problem '%s'\n", argv[i]);
            return 2;
        }
        fftwf_plan p = mathlib::fftplan::make(domain, direction, length, aligned == 1, FFTW_MEASURE);
        if (p == nullptr) {
            std::fprintf(stderr, "zef_fft_tuner: no plan for '%s'\n", argv[i]);
            return 1;
        }
        fftwf_destroy_plan(p);
    }
    if (fftwf_export_wisdom_to_filename(argv[1]) == 0) {
        std::fprintf(stderr, "zef_fft_tuner: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
