// The vector kernels built without their x86-64-v4 versions: the x86-64-v3
// ones where the machine has them, else the baseline.
#include "tst_vectorkernels.h"

const char* const C_ExpectedVariant = nullptr; // x86-64-v3 or default, never x86-64-v4

QTEST_GUILESS_MAIN(tst_VectorKernels)
