// The vector kernels built for the baseline instruction set only, so the
// fallback that machines without x86-64-v3 run is checked here too.
#include "tst_vectorkernels.h"

const char* const C_ExpectedVariant = "default";

QTEST_GUILESS_MAIN(tst_VectorKernels)
