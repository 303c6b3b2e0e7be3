#pragma once
// JSON text writer: compact or indented UTF-8 text with object members in
// sorted key order, so the same tree always gives the same bytes.

#include <QByteArray>

#include <cstddef>

class QJsonValue;

namespace datalib {

class Json;

namespace _Json {

// Only an array or object root is written; anything else gives an empty
// result. The indented layout (compact false) ends with a newline.
QByteArray serialize(Json const& tree, bool compact);
QByteArray serializeQJson(QJsonValue const& value, bool compact);

namespace unicode {
// Appends "\u" and four lowercase hexadecimal digits of the code unit.
void appendHexEscape(QByteArray& out, char16_t codeUnit);

// True when the bytes are well-formed UTF-8 that QString::fromUtf8 (given the
// data and its length) decodes without change: no malformed or overlong
// sequence, no encoded surrogate, and no leading byte-order mark, which Qt
// drops. Such text can be copied as it is instead of passing through QString.
bool survivesQString(char const* data, std::size_t size);
} // namespace unicode

} // namespace _Json
} // namespace datalib
