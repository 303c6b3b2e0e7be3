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

} // namespace datalib
