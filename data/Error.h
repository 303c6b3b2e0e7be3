#pragma once
// Result code of every fallible operation of the data library, the maths
// library and the plot data setters, and the reference table of code texts.

#include <QMap>
#include <QString>

#include <cstdint>

namespace datalib {

// 0 is success; every other value is a failure code (all codes fit in 16 bits).
typedef std::uint32_t Error;

// Code to English text, 168 entries, built before main and never changed.
// The high byte of a code names its area; gaps in the numbering are no code.
extern const QMap<unsigned short, QString> ErrorTypeString;

// The codes of the table that the libraries return themselves.
constexpr Error C_ErrNotFound = 67;         // "File or data not found"
constexpr Error C_ErrInvalidArgument = 129; // "Invalid argument passed to the function"
constexpr Error C_ErrAlreadyExists = 131;   // "This object already exists in this context"
constexpr Error C_ErrUnexpected = 133;      // "Unexpected behavior occured"
constexpr Error C_ErrNoSuchIndex = 135;     // "This array does not contain the given index"
constexpr Error C_ErrCorruptData = 136;     // "Data received is corrupted"
constexpr Error C_ErrReadFailed = 141;      // "Reading from device/file failed"
constexpr Error C_ErrWriteFailed = 142;     // "Writing to device/file failed"
constexpr Error C_ErrNotSupported = 151;    // "Functionality is not supported on the current system."

} // namespace datalib
