#pragma once
// Our own small vector-kernel layer: the status type, the sample types and
// the few kernels the processing code calls. Kernels return an IppStatus;
// mathlib::status2err turns it into a datalib::Error.

#include <cstdint>

// Global names on purpose: logged signatures and type names show them.
enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsSizeErr = -5,
    ippStsNullPtrErr = -8,
};

typedef float Ipp32f;
typedef double Ipp64f;

struct Ipp32fc {
    Ipp32f re;
    Ipp32f im;
};

// Text of a status (UTF-8, static storage); nullptr for a status without one.
const char* ippGetStatusString(IppStatus status);
