#include "Parser.h"

#include "Any.h"
#include "Json.h"
#include "Serializer.h"
#include "keys.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace datalib {
namespace _Json {

namespace {

constexpr qint32 kMaxDepth = 1024;

struct ParseState {
    char const* begin; // first byte of the text
    char const* pos;   // current position
    char const* end;   // one past the last byte read (the first NUL, if any)
    qint32 depth;      // arrays and objects open at pos
};

// Logs the error at the current position. Returns false so that callers can
// unwind with `return reportError(...)`; nothing further is logged above.
bool reportError(ParseState const& state, char const* message)
{
    qWarning().noquote() << QStringLiteral("ERROR while parsing `QByteArray` offset %1: %2")
                                .arg(static_cast<qint64>(state.pos - state.begin))
                                .arg(QLatin1String(message));
    return false;
}

bool reportErrorAt(ParseState& state, char const* at, char const* message)
{
    state.pos = at;
    return reportError(state, message);
}

inline bool isWhitespace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline void skipWhitespace(ParseState& s)
{
    while (s.pos < s.end && isWhitespace(*s.pos))
        ++s.pos;
}

inline bool atByte(ParseState const& s, char c)
{
    return s.pos < s.end && *s.pos == c;
}

// --- numbers ---------------------------------------------------------------

// Only numbers beyond the range of a double get here (from_chars leaves them
// unconverted). strtod with the C locale gives the infinity of the sign, or
// zero or the nearest subnormal, whatever locale the process has set.
double convertOutOfRange(char const* first, char const* last)
{
    static locale_t const cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    std::size_t const length = static_cast<std::size_t>(last - first);
    char stackBuffer[64];
    std::string heapBuffer;
    char const* text = stackBuffer;
    if (length < sizeof stackBuffer) {
        std::memcpy(stackBuffer, first, length);
        stackBuffer[length] = '\0';
    } else {
        heapBuffer.assign(first, last);
        text = heapBuffer.c_str();
    }
    return strtod_l(text, nullptr, cLocale);
}

// The bytes have already been checked against the JSON number grammar.
// from_chars never consults the locale, so "1.5" stays 1.5 under a locale
// whose decimal separator is a comma.
double convertNumber(char const* first, char const* last)
{
    double value = 0.0;
    std::from_chars_result const result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
        return convertOutOfRange(first, last);
    return value;
}

bool parseNumber(ParseState& s, double& value)
{
    char const* const first = s.pos;
    if (*s.pos == '-') {
        ++s.pos;
        if (s.pos >= s.end || !isDigit(*s.pos))
            return reportError(s, "invalid number");
    }
    if (*s.pos == '0') {
        ++s.pos;
    } else {
        while (s.pos < s.end && isDigit(*s.pos))
            ++s.pos;
    }
    if (atByte(s, '.')) {
        ++s.pos;
        if (s.pos >= s.end || !isDigit(*s.pos))
            return reportError(s, "invalid number fraction");
        while (s.pos < s.end && isDigit(*s.pos))
            ++s.pos;
    }
    if (s.pos < s.end && (*s.pos == 'e' || *s.pos == 'E')) {
        ++s.pos;
        if (s.pos < s.end && (*s.pos == '+' || *s.pos == '-'))
            ++s.pos;
        if (s.pos >= s.end || !isDigit(*s.pos))
            return reportError(s, "invalid number exponent");
        while (s.pos < s.end && isDigit(*s.pos))
            ++s.pos;
    }
    value = convertNumber(first, s.pos);
    return true;
}

// --- strings ---------------------------------------------------------------

// Bytes that end a plain run inside a string: quotation mark, backslash and
// the control bytes 0x00-0x1F. Everything else is copied as it is.
struct StringStopTable {
    bool stop[256];
    constexpr StringStopTable() : stop()
    {
        for (int i = 0; i < 0x20; ++i)
            stop[i] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr StringStopTable kStringStop;

inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits at p, when there are four bytes before end.
bool readHex4(char const* p, char const* end, unsigned& unit)
{
    if (end - p < 4)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        int const digit = hexDigitValue(p[i]);
        if (digit < 0)
            return false;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

void appendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// After "\u"; s.pos is at the first of the four digits.
bool parseUnicodeEscape(ParseState& s, std::string& out)
{
    unsigned unit = 0;
    if (!readHex4(s.pos, s.end, unit))
        return reportError(s, "invalid \\u escape");
    s.pos += 4;
    unsigned codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (s.end - s.pos < 2 || s.pos[0] != '\\' || s.pos[1] != 'u')
            return reportError(s, "lone high surrogate");
        char const* const digits = s.pos + 2;
        unsigned low = 0;
        if (!readHex4(digits, s.end, low))
            return reportErrorAt(s, digits, "invalid low surrogate");
        if (low < 0xDC00 || low > 0xDFFF)
            return reportErrorAt(s, digits + 4, "invalid low surrogate");
        s.pos = digits + 4;
        codePoint = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return reportError(s, "lone low surrogate");
    }
    appendUtf8(out, codePoint);
    return true;
}

// After the opening quotation mark; gathers the decoded bytes into out.
bool parseString(ParseState& s, std::string& out)
{
    out.clear();
    for (;;) {
        char const* const run = s.pos;
        while (s.pos < s.end && !kStringStop.stop[static_cast<unsigned char>(*s.pos)])
            ++s.pos;
        out.append(run, static_cast<std::size_t>(s.pos - run));
        if (s.pos >= s.end)
            return reportError(s, "unterminated string");
        char const c = *s.pos;
        if (c == '"') {
            ++s.pos;
            return true;
        }
        if (c != '\\')
            return reportError(s, "control character in string");
        ++s.pos;
        if (s.pos >= s.end)
            return reportError(s, "unterminated string");
        switch (*s.pos++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            if (!parseUnicodeEscape(s, out))
                return false;
            break;
        default:
            return reportError(s, "invalid escape");
        }
    }
}

// Keys and string values hold what QString::fromUtf8 makes of the bytes
// (malformed sequences become U+FFFD), in UTF-8. Text that Qt would leave
// unchanged skips the detour.
keys::String toUtf8Key(std::string&& bytes)
{
    if (!unicode::survivesQString(bytes.data(), bytes.size())) {
        QByteArray const utf8 = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())).toUtf8();
        bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return keys::String(std::move(bytes));
}

// --- values ----------------------------------------------------------------

bool parseLiteral(ParseState& s, char const* word, std::size_t length)
{
    if (static_cast<std::size_t>(s.end - s.pos) < length || std::memcmp(s.pos, word, length) != 0)
        return reportError(s, "invalid literal");
    s.pos += length;
    return true;
}

// Typed as the base holder so that the node keeps this very holder.
template <typename T> std::shared_ptr<Any> makeHolder(T const& value)
{
    return std::make_shared<AnyT<T>>(value);
}

bool parseValue(ParseState& s, Json& node);

bool parseObject(ParseState& s, Json& node)
{
    ++s.pos;
    if (++s.depth > kMaxDepth)
        return reportError(s, "maximum nesting depth exceeded");
    node.setObject();
    skipWhitespace(s);
    if (atByte(s, '}')) {
        ++s.pos;
        --s.depth;
        return true;
    }
    std::string keyBytes;
    for (;;) {
        skipWhitespace(s);
        if (!atByte(s, '"'))
            return reportError(s, "expected string key in object");
        ++s.pos;
        if (!parseString(s, keyBytes))
            return false;
        skipWhitespace(s);
        if (!atByte(s, ':'))
            return reportError(s, "expected ':' after object key");
        ++s.pos;
        skipWhitespace(s);
        std::shared_ptr<Json> const child = SharedObject::makeShared<Json>();
        if (!parseValue(s, *child))
            return false;
        node._setMember(toUtf8Key(std::move(keyBytes)), child);
        skipWhitespace(s);
        if (atByte(s, ',')) {
            ++s.pos;
            skipWhitespace(s);
            if (atByte(s, '}'))
                return reportError(s, "trailing comma in object");
            continue;
        }
        if (atByte(s, '}')) {
            ++s.pos;
            --s.depth;
            return true;
        }
        return reportError(s, "expected ',' or '}' in object");
    }
}

bool parseArray(ParseState& s, Json& node)
{
    ++s.pos;
    if (++s.depth > kMaxDepth)
        return reportError(s, "maximum nesting depth exceeded");
    node.setArray();
    skipWhitespace(s);
    if (atByte(s, ']')) {
        ++s.pos;
        --s.depth;
        return true;
    }
    for (;;) {
        std::shared_ptr<Json> const child = SharedObject::makeShared<Json>();
        if (!parseValue(s, *child))
            return false;
        node.push_back(child);
        skipWhitespace(s);
        if (atByte(s, ',')) {
            ++s.pos;
            skipWhitespace(s);
            if (atByte(s, ']'))
                return reportError(s, "trailing comma in array");
            continue;
        }
        if (atByte(s, ']')) {
            ++s.pos;
            --s.depth;
            return true;
        }
        return reportError(s, "expected ',' or ']' in array");
    }
}

bool parseValue(ParseState& s, Json& node)
{
    skipWhitespace(s);
    if (s.pos >= s.end)
        return reportError(s, "unexpected end of input");
    switch (*s.pos) {
    case '{':
        return parseObject(s, node);
    case '[':
        return parseArray(s, node);
    case '"': {
        ++s.pos;
        std::string bytes;
        if (!parseString(s, bytes))
            return false;
        // The text is moved into its holder rather than copied.
        auto const holder = std::make_shared<AnyT<keys::String>>();
        holder->_setMValue(std::make_shared<keys::String>(toUtf8Key(std::move(bytes))));
        node.setValue(std::shared_ptr<Any>(holder));
        return true;
    }
    case 't':
        if (!parseLiteral(s, "true", 4))
            return false;
        node.setValue(makeHolder<bool>(true));
        return true;
    case 'f':
        if (!parseLiteral(s, "false", 5))
            return false;
        node.setValue(makeHolder<bool>(false));
        return true;
    case 'n':
        // A null member or element is present and null: the node stays as made.
        return parseLiteral(s, "null", 4);
    default:
        break;
    }
    if (*s.pos == '-' || isDigit(*s.pos)) {
        double value = 0.0;
        if (!parseNumber(s, value))
            return false;
        node.setValue(makeHolder<double>(value));
        return true;
    }
    return reportError(s, "unexpected character");
}

} // namespace

Error parse(QByteArray const& text, Json& target)
{
    target.clear();
    if (text.isEmpty())
        return 0;
    char const* const begin = text.constData();
    std::size_t const size = static_cast<std::size_t>(text.size());
    // In the one-file layout binary data follows the text behind a NUL.
    char const* const nul = static_cast<char const*>(std::memchr(begin, 0, size));
    ParseState s{begin, begin, nul ? nul : begin + size, 0};
    skipWhitespace(s);
    if (s.pos == s.end)
        return 0;
    if (parseValue(s, target)) {
        skipWhitespace(s);
        if (s.pos == s.end)
            return 0;
        reportError(s, "trailing characters after JSON value");
    }
    target.clear();
    return C_ErrInvalidArgument;
}

} // namespace _Json
} // namespace datalib
