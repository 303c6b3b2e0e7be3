/*
 * Maps a status to static text; with no default label, compilers can warn when a new enumerator
 * lacks a case.
 */
#include "VectorKernels.h"

const char* ippGetStatusString(IppStatus status)
{
    switch (status) {
    case ippStsNoErr: return "No error";
    case ippStsSizeErr: return "Size error: a length argument is zero or negative";
    case ippStsNullPtrErr: return "Null pointer error: a required pointer argument is null";
    }
    return nullptr;
}
