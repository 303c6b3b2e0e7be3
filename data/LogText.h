#pragma once
// Text read from a file on its way into a log line.

#include <QString>

namespace datalib {

// Control characters (U+0000-U+001F, U+007F) as visible escapes ("\n", "\t",
// "\u001b"), so file content can neither break a log line nor forge one.
// Printable text is returned unchanged.
QString logSafe(QString const& text);

} // namespace datalib
