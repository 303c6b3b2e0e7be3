// JSON text in and out of a node, through the reader and the writer.

#include "Json.h"
#include "Parser.h"
#include "Serializer.h"

namespace datalib {

Error Json::loadJson(QByteArray const& text)
{
    return _Json::parse(text, *this);
}

QByteArray Json::toJsonQByteArray(bool compact) const
{
    return _Json::serialize(*this, compact);
}

QByteArray Json::toJsonQByteArrayWithBinary(BinMap& map, conversions::json::Format format, std::string key,
                                            bool compact, Error* error) const
{
    const QJsonDocument document = toQJsonDocumentWithBinary(map, format, std::move(key), nullptr, error);
    if (document.isArray())
        return _Json::serializeQJson(document.array(), compact);
    if (document.isObject())
        return _Json::serializeQJson(document.object(), compact);
    return QByteArray();
}

} // namespace datalib
