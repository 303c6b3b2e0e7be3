// The vector kernels as the library builds them.
#include "tst_vectorkernels.h"

const char* const C_ExpectedVariant = nullptr; // whichever this machine selects

QTEST_GUILESS_MAIN(tst_VectorKernels)
