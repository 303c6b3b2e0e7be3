/*
 * Maps status codes to fixed English texts for messages; the strings are literals, so a caller
 * must not free or modify them.
 */
#include "IppTypes.h"

const char* ippGetStatusString(IppStatus status)
{
    // clang-format off
    switch (status) {
    // Negative codes are errors and positive ones warnings, so similar names differ: -10 reports a
    // zero constant divisor, while 6 only warns of a zero divisor. A value outside the list, such
    // as -6 cast to the enum, matches no case and reaches the final return.
    case ippStsNoErr: return "No error";
    case ippStsSizeErr: return "Size error: a length argument is zero or negative";
    case ippStsBadArgErr: return "Bad argument error: the arguments do not fit the operation";
    case ippStsNullPtrErr: return "Null pointer error: a required pointer argument is null";
    case ippStsMemAllocErr: return "Memory allocation error: not enough memory for the operation";
    case ippStsDivByZeroErr: return "Division by zero error: the constant divisor is zero";
    case ippStsContextMatchErr: return "Context error: the structure was not initialised for this operation";
    case ippStsFIRLenErr: return "FIR length error: the number of taps is out of range";
    case ippStsDivByZero: return "Division by zero warning: a divisor is zero";
    case ippStsDomain: return "Domain warning: an argument is outside the function's domain";
    case ippStsSingularity: return "Singularity warning: an argument is a singular point of the function";
    }
    // clang-format on
    return nullptr;
}
