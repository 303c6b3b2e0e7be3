#pragma once
// The plain sample and status types of the vector-kernel layer, which the
// record files need without the kernels themselves, and the status texts.

// Global names on purpose: logged signatures and type names show them.
enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsSizeErr = -5,
    ippStsBadArgErr = -7,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsDivByZeroErr = -10,
    ippStsContextMatchErr = -17,
    ippStsFIRLenErr = -26,
    // Warnings: the result is complete, with the IEEE value the warning names.
    ippStsDivByZero = 6,
    ippStsDomain = 17,
    ippStsSingularity = 18,
};

typedef float Ipp32f;
typedef double Ipp64f;
typedef unsigned char Ipp8u;

struct Ipp32fc {
    Ipp32f re;
    Ipp32f im;
};

// Text of a status (UTF-8, static storage); nullptr for a status without one.
const char* ippGetStatusString(IppStatus status);
