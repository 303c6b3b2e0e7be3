#pragma once
// Strict JSON text reader: builds a document tree from UTF-8 JSON text.

#include "Error.h"

class QByteArray;

namespace datalib {

class Json;

namespace _Json {

// Reads text into target, all or nothing. Empty or blank text, and text that
// begins with NUL, give a null target; reading stops at the first NUL byte.
// Every error logs one warning with its byte offset, leaves target null and
// gives 129.
Error parse(QByteArray const& text, Json& target);

} // namespace _Json
} // namespace datalib
