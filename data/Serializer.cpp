/*
 * Writes a document tree or a Qt JSON value as text, appending everything to one buffer in a
 * Writer that travels through the recursion. serialize enters at writeJson, which picks array,
 * object or value by the node; serializeQJson enters at writeQJsonValue. A value node without a
 * direct form crosses from the first family into the second in mid-text, so both must keep the
 * same layout rules and leave depth as they found it. Strings end in writeEscapedString and finite
 * numbers in appendFiniteNumber, whichever family they came through.
 */
#include "Serializer.h"

#include "Any.h"
#include "Json.h"
#include "keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace datalib {
namespace _Json {

namespace unicode {

void appendHexEscape(QByteArray& out, char16_t codeUnit)
{
    static char const digits[] = "0123456789abcdef";
    char const escape[6] = {'\\',
                            'u',
                            digits[(codeUnit >> 12) & 0xF],
                            digits[(codeUnit >> 8) & 0xF],
                            digits[(codeUnit >> 4) & 0xF],
                            digits[codeUnit & 0xF]};
    out.append(escape, 6);
}

bool survivesQString(char const* data, std::size_t size)
{
    auto const* p = reinterpret_cast<unsigned char const*>(data);
    auto const* const end = p + size;
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        // Plain ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The mask tests the top bit of all eight bytes. On a hit p stays put, and the code
            // below steps over the ASCII bytes before the sequence one at a time.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        unsigned const lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        // C0 and C1 are left out because they could only encode values below 0x80, which fit in
        // one byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            // E0 9F BF would spell U+07FF, which fits in two bytes, so after E0 the second byte
            // starts at A0. ED A0 80 would be U+D800, so after ED it ends at 9F.
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is
            // U+10FFFF, the last one allowed.
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        } else {
            return false;
        }
        // The length is tested first, so p[1] is read only when the whole sequence fits: with
        // trail 2 and two bytes left, 2 <= 2 rejects it.
        if (end - p <= trail || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= trail; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += trail + 1;
    }
    return true;
}

} // namespace unicode

namespace {

// 128 levels of indentation; deeper lines take several blocks.
constexpr int kIndentSpacesSize = 512;
char const kIndentSpaces[kIndentSpacesSize + 1] =
    "                                                                                                    "
    "                                                                                                    "
    "                                                                                                    "
    "                                                                                                    "
    "                                                                                                    "
    "            ";
static_assert(sizeof kIndentSpaces == kIndentSpacesSize + 1, "512 spaces");

struct Writer {
    QByteArray out;
    // Number of non-empty containers open around the current position; each adds four spaces.
    qint32 depth = 0;
    bool compact = false;
};

// Starts a line at the current depth, so callers adjust depth first. At depth 200 the 800 spaces
// go out as blocks of 512 and 288.
void newlineAndIndent(Writer& w)
{
    if (w.compact)
        return;
    w.out.append('\n');
    qint64 spaces = 4 * static_cast<qint64>(w.depth);
    while (spaces > 0) {
        int const block = static_cast<int>(std::min<qint64>(spaces, kIndentSpacesSize));
        w.out.append(kIndentSpaces, block);
        spaces -= block;
    }
}

// What each byte of a string becomes: 0 unchanged, otherwise the letter of a
// two-byte escape, or 'u' for the six-byte form.
struct EscapeTable {
    // Bytes from 0x80 up stay 0, so multi-byte UTF-8 passes through unescaped.
    char code[256];
    constexpr EscapeTable() : code()
    {
        for (int i = 0; i < 0x20; ++i)
            code[i] = 'u';
        // The short forms replace part of the range just filled, so they must come after the loop:
        // 0x0A ends as n while 0x01 stays u.
        code[0x08] = 'b';
        code[0x09] = 't';
        code[0x0A] = 'n';
        code[0x0C] = 'f';
        code[0x0D] = 'r';
        code[0x22] = '"';
        code[0x5C] = '\\';
    }
};
constexpr EscapeTable kEscape;

void writeEscapedString(Writer& w, char const* data, std::size_t size)
{
    w.out.append('"');
    char const* const end = data + size;
    // run marks the first byte not yet copied, and unchanged stretches are appended whole. For a"b
    // that is a, then the escape, then b.
    char const* run = data;
    for (char const* p = data; p < end; ++p) {
        // The cast keeps the index within 0 to 255 where char is signed; 0xC3 would otherwise be
        // negative.
        char const code = kEscape.code[static_cast<unsigned char>(*p)];
        if (code == 0)
            continue;
        w.out.append(run, static_cast<int>(p - run));
        if (code == 'u') {
            unicode::appendHexEscape(w.out, static_cast<char16_t>(static_cast<unsigned char>(*p)));
        } else {
            char const escape[2] = {'\\', code};
            w.out.append(escape, 2);
        }
        run = p + 1;
    }
    w.out.append(run, static_cast<int>(end - run));
    w.out.append('"');
}

void writeEscapedString(Writer& w, QString const& text)
{
    QByteArray const utf8 = text.toUtf8();
    writeEscapedString(w, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The text of QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
// without a temporary: the shortest digits that read back to the same double,
// in decimal form unless the exponent form is shorter.
void appendFiniteNumber(QByteArray& out, double value)
{
    if (value == 0.0) {
        out.append('0'); // also for -0, as Qt writes it
        return;
    }
    char scientific[32];
    // Without a precision, to_chars gives the fewest digits that read back exactly, at most 17 for
    // a double, so the fixed buffers suffice.
    std::to_chars_result const r =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    char const* p = scientific;
    char text[48];
    char* o = text;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    // The text is split into digits and exponent: 1234.5 arrives as 1.2345e+03 and gives digits
    // 12345, count 5 and exponent 3.
    char digits[20];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.') {
        for (++p; *p != 'e'; ++p)
            digits[count++] = *p;
    }
    ++p; // 'e'
    bool const negativeExponent = *p++ == '-';
    int exponent = 0;
    for (; p < r.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (negativeExponent)
        exponent = -exponent;
    // For 1234.5 this is 4; for 0.0001 (1e-04) it is -3, meaning three zeros between the point and
    // the first digit.
    int const decimalPoint = exponent + 1; // digits before the point
    // Limits the zeros that may pad a whole number: 100000 has count 1 and decimalPoint 6, equal
    // to the cutoff 6, and stays decimal, while 1000000 has 7 and becomes 1e+06.
    int cutoff = count + 4 + (decimalPoint > 100 ? 2 : 1);
    if (count > decimalPoint)
        ++cutoff;
    // A whole number without trailing zeros stays decimal at any length. On the small side 0.0001
    // has decimalPoint -3 and stays decimal, while 0.00001 has -4 and becomes 1e-05.
    if (decimalPoint != count && (decimalPoint <= -4 || decimalPoint > cutoff)) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
            o += count - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) {
            *o++ = static_cast<char>('0' + magnitude / 100);
            magnitude %= 100;
        }
        *o++ = static_cast<char>('0' + magnitude / 10);
        *o++ = static_cast<char>('0' + magnitude % 10);
    } else if (decimalPoint <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = decimalPoint; i < 0; ++i)
            *o++ = '0';
        std::memcpy(o, digits, static_cast<std::size_t>(count));
        o += count;
    } else if (decimalPoint < count) {
        std::memcpy(o, digits, static_cast<std::size_t>(decimalPoint));
        o += decimalPoint;
        *o++ = '.';
        std::memcpy(o, digits + decimalPoint, static_cast<std::size_t>(count - decimalPoint));
        o += count - decimalPoint;
    } else {
        std::memcpy(o, digits, static_cast<std::size_t>(count));
        o += count;
        for (int i = count; i < decimalPoint; ++i)
            *o++ = '0';
    }
    out.append(text, static_cast<int>(o - text));
}

// Non-finite numbers in a form the reader takes back: infinities as numbers
// beyond the double range, NaN as the string that reads back as NaN.
void writeNumber(Writer& w, double value)
{
    if (std::isfinite(value))
        appendFiniteNumber(w.out, value);
    else if (std::isnan(value))
        w.out.append("\"NaN\"", 5);
    else if (value > 0)
        w.out.append("1e999", 5);
    else
        w.out.append("-1e999", 6);
}

void writeQJsonValue(Writer& w, QJsonValue const& value);

void writeQJsonArray(Writer& w, QJsonArray const& array)
{
    w.out.append('[');
    if (array.isEmpty()) {
        // depth is not raised here, so in the indented layout the closing bracket gets its own
        // line, indented like the line that opened the array; compact text is just [].
        newlineAndIndent(w);
        w.out.append(']');
        return;
    }
    ++w.depth;
    bool first = true;
    for (QJsonValue const& element : array) {
        if (!first)
            w.out.append(',');
        first = false;
        newlineAndIndent(w);
        writeQJsonValue(w, element);
    }
    --w.depth;
    newlineAndIndent(w);
    w.out.append(']');
}

void writeMemberKey(Writer& w, char const* data, std::size_t size)
{
    newlineAndIndent(w);
    writeEscapedString(w, data, size);
    if (w.compact)
        w.out.append(':');
    else
        w.out.append(": ", 2);
}

void writeQJsonObject(Writer& w, QJsonObject const& object)
{
    w.out.append('{');
    if (object.isEmpty()) {
        newlineAndIndent(w);
        w.out.append('}');
        return;
    }
    // QJsonObject keeps its members sorted by UTF-16 code units; that order
    // is kept as it is.
    std::vector<std::pair<QString, QJsonValue>> members;
    members.reserve(static_cast<std::size_t>(object.size()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.emplace_back(it.key(), it.value());
    ++w.depth;
    bool first = true;
    for (auto const& member : members) {
        if (!first)
            w.out.append(',');
        first = false;
        QByteArray const key = member.first.toUtf8();
        writeMemberKey(w, key.constData(), static_cast<std::size_t>(key.size()));
        writeQJsonValue(w, member.second);
    }
    --w.depth;
    newlineAndIndent(w);
    w.out.append('}');
}

void writeQJsonValue(Writer& w, QJsonValue const& value)
{
    switch (value.type()) {
    // Both become null, since an array place or a key must be followed by some value.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        w.out.append("null", 4);
        break;
    case QJsonValue::Bool:
        if (value.toBool())
            w.out.append("true", 4);
        else
            w.out.append("false", 5);
        break;
    case QJsonValue::Double:
        writeNumber(w, value.toDouble());
        break;
    case QJsonValue::String:
        writeEscapedString(w, value.toString());
        break;
    case QJsonValue::Array:
        writeQJsonArray(w, value.toArray());
        break;
    case QJsonValue::Object:
        writeQJsonObject(w, value.toObject());
        break;
    }
}

// A value node goes through its holder's Qt JSON value. The two holders the
// reader creates for text and numbers are written directly where that gives
// the same bytes, which spares a QString or QJsonValue per leaf.
void writeValue(Writer& w, Any const& holder)
{
    // typeid compares the exact class, so a class derived from these holders keeps its own
    // conversion, and the static_cast below is valid.
    if (typeid(holder) == typeid(AnyT<keys::String>)) {
        auto const value = static_cast<AnyT<keys::String> const&>(holder).getValueConst();
        if (value) {
            std::string const& bytes = value->bytes();
            // Text that Qt would alter takes the general way below, so its result does not depend
            // on the shortcut.
            if (unicode::survivesQString(bytes.data(), bytes.size())) {
                writeEscapedString(w, bytes.data(), bytes.size());
                return;
            }
        }
    } else if (typeid(holder) == typeid(AnyT<double>)) {
        auto const value = static_cast<AnyT<double> const&>(holder).getValueConst();
        if (value) {
            writeNumber(w, *value);
            return;
        }
    }
    bool ok = true;
    writeQJsonValue(w, holder.toQJsonValue(&ok));
}

void writeJson(Writer& w, Json const& node);

void writeChild(Writer& w, std::shared_ptr<Json> const& child)
{
    // A null child is written as null, which keeps the places of later array elements.
    if (child)
        writeJson(w, *child);
    else
        w.out.append("null", 4);
}

void writeJsonArray(Writer& w, std::vector<std::shared_ptr<Json>> const& elements)
{
    w.out.append('[');
    if (elements.empty()) {
        newlineAndIndent(w);
        w.out.append(']');
        return;
    }
    ++w.depth;
    bool first = true;
    for (std::shared_ptr<Json> const& element : elements) {
        if (!first)
            w.out.append(',');
        first = false;
        newlineAndIndent(w);
        writeChild(w, element);
    }
    --w.depth;
    newlineAndIndent(w);
    w.out.append(']');
}

using Member = std::pair<std::string const*, std::shared_ptr<Json> const*>;

void writeJsonObject(Writer& w, Json::Object const& members)
{
    w.out.append('{');
    if (members.empty()) {
        newlineAndIndent(w);
        w.out.append('}');
        return;
    }
    // Ascending unsigned bytes, a prefix first: std::string's own order.
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    // Pointers to the keys and children spare copies; they stay valid because members is not
    // changed while writing.
    for (auto const& member : members)
        sorted.emplace_back(&member.first.bytes(), &member.second);
    // Byte order can differ from the UTF-16 order in writeQJsonObject. U+FF5E sorts before U+1F600
    // here (first bytes EF and F0), but after it there (first units FF5E and D83D).
    std::sort(sorted.begin(), sorted.end(),
              [](Member const& a, Member const& b) { return *a.first < *b.first; });
    ++w.depth;
    bool first = true;
    for (Member const& member : sorted) {
        if (!first)
            w.out.append(',');
        first = false;
        writeMemberKey(w, member.first->data(), member.first->size());
        writeChild(w, *member.second);
    }
    --w.depth;
    newlineAndIndent(w);
    w.out.append('}');
}

void writeJson(Writer& w, Json const& node)
{
    // A node with neither elements, members nor a holder is written as null.
    if (auto const* elements = node._arrayPtr())
        writeJsonArray(w, *elements);
    else if (auto const* members = node._objectPtr())
        writeJsonObject(w, *members);
    else if (std::shared_ptr<Any> const holder = node.getValue())
        writeValue(w, *holder);
    else
        w.out.append("null", 4);
}

} // namespace

QByteArray serialize(Json const& tree, bool compact)
{
    // An empty result cannot be mistaken for an empty container, which gives at least {} or [].
    if (!tree.isArray() && !tree.isObject())
        return QByteArray();
    Writer w;
    w.compact = compact;
    writeJson(w, tree);
    if (!compact)
        w.out.append('\n');
    return w.out;
}

QByteArray serializeQJson(QJsonValue const& value, bool compact)
{
    if (!value.isArray() && !value.isObject())
        return QByteArray();
    Writer w;
    w.compact = compact;
    // Keys keep Qt's order here, so the same data may come out in a different key order than from
    // serialize.
    writeQJsonValue(w, value);
    if (!compact)
        w.out.append('\n');
    return w.out;
}

} // namespace _Json
} // namespace datalib
