/*
 * Classifies the status of a kernel call and finds a text for it. The one-argument forms pass a
 * null message down to the two-argument form, which then logs the text instead of handing it over.
 */
#include "status2err.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace mathlib {
namespace INTEL_LIB {

namespace {

// Spelled out rather than taken from the compiler, so the line is the same
// whatever the compiler prints for the typedef.
const char C_Signature[] = "datalib::Error mathlib::INTEL_LIB::status2err(IppStatus, QString*)";

struct StatusRange {
    int first;
    int last;
};

// Every status the kernel library defines besides 0 and -5 (ascending).
const StatusRange C_KnownStatuses[] = {
    {-9999, -9997}, {-234, -227}, {-225, -224}, {-221, -221}, {-216, -216}, {-214, -208}, {-206, -202},
    {-200, -200},   {-195, -194}, {-190, -182}, {-125, -125}, {-119, -119}, {-108, -106}, {-60, -60},
    {-58, -49},     {-47, -25},   {-23, -6},    {-4, -4},     {-2, -2},     {1, 1},       {3, 9},
    {12, 12},       {17, 21},     {26, 30},     {32, 33},     {35, 40},     {43, 43},     {46, 52},
};

// Both ends of a range belong to it. -227 is known as the end of the first long run, while -226
// falls in the gap before -225 and is unknown.
bool isKnownStatus(int status)
{
    return std::any_of(std::begin(C_KnownStatuses), std::end(C_KnownStatuses),
                       [status](StatusRange const& r) { return status >= r.first && status <= r.last; });
}

} // namespace

datalib::Error status2err(IppStatus status, QString* message)
{
    // Cleared before the early return, so a string reused over several calls never keeps the text
    // of an earlier failure.
    if (message)
        message->clear();
    const int value = static_cast<int>(status);
    if (value == 0)
        return 0;

    datalib::Error code = datalib::C_ErrUnexpected;
    QString text;
    if (value == -5)
        code = datalib::C_ErrInvalidArgument;
    else if (!isKnownStatus(value))
        text = QStringLiteral("Unexpected status value: status = %1").arg(value);

    // Still empty for -5 and the known statuses, which take the library's own text; an unknown
    // status keeps the line with its number.
    if (text.isEmpty())
        text = QString::fromUtf8(ippGetStatusString(status));
    if (text.isEmpty())
        return code;

    if (message)
        *message = text;
    else
        qWarning() << C_Signature << ": ERROR from Intel IPP:" << text;
    return code;
}

datalib::Error status2err(IppStatus status)
{
    return status2err(status, nullptr);
}

} // namespace INTEL_LIB

datalib::Error status2err(IppStatus status)
{
    return INTEL_LIB::status2err(status);
}

} // namespace mathlib
