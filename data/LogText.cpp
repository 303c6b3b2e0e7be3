/*
 * Makes control characters visible as backslash escapes: a first scan hands back text without them
 * as it is, and otherwise a new string is built character by character.
 */
#include "LogText.h"

#include <algorithm>

namespace datalib {

QString logSafe(QString const& text)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (!isControl(c)) {
            out.append(c);
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        case '\r':
            out.append(QLatin1String("\\r"));
            break;
        case '\t':
            out.append(QLatin1String("\\t"));
            break;
        default:
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            break;
        }
    }
    return out;
}

} // namespace datalib
