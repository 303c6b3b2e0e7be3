/*
 * Converts vectors of complex samples and of doubles to and from JSON nodes, and complex samples
 * to and from raw arrays. The binary-aware writer picks one of three layouts and names it in the
 * header's revision: "1" for plain numbers, "1L" for a compressed block as base64 text, "1XL" for
 * a block kept in the blob map. Reading goes by that revision: readVectorData fetches the values,
 * inflates a block piece by piece into the vector, and finally compares the result with the stored
 * count. The node reads sit on top and turn error codes into an ok flag.
 */
#include "IppNfcCpp.h"

#include "FuzzyCompare.h"
#include "LogText.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace datalib {

namespace {

// These type names and the revision below are written into stored records and compared on reading,
// so changing one changes which existing records are accepted.
const QString C_VectorType = QStringLiteral("QVector<Ipp32fcCpp>");
const QString C_DoubleVectorType = QStringLiteral("QVector<double>");
const QString C_SampleType = QStringLiteral("Ipp32fcCpp");
const QString C_SampleRev = QStringLiteral("2");
const char C_VectorClosing[] =
    "There was a problem converting the given `datalib::Json` to a `QVector<datalib::Ipp32fcCpp>`.";
const char C_DoubleClosing[] =
    "There was a problem converting the given `datalib::Json` to a `QVector<double>`.";
const char C_LoadJsonSignature[] =
    "datalib::Error datalib::conversions::json::loadJson(const datalib::Json&, "
    "QVector<datalib::IppNfcCpp<float, Ipp32fc> >&)";

// Auto keeps vectors up to this many samples as plain numbers...
constexpr int C_AutoPlainMaxSamples = 1000;
// ...and compressed blocks up to this many bytes inline.
constexpr int C_AutoInlineMaxBytes = 104900;

float toFloat(double value)
{
    return _any_detail::narrowToFloat(value);
}

// A resolved member, or a null node where the proxy gave none (a gap).
std::shared_ptr<Json const> member(JsonIndexWrapperConst const& proxy)
{
    std::shared_ptr<Json const> node = proxy.operator->();
    return node ? node : std::make_shared<Json const>();
}

// Lays out each sample as 8 bytes, real part first, both big-endian. Copying the bits through an
// integer keeps every float pattern exact: 1.0f becomes 3F 80 00 00.
QByteArray complexPayload(Ipp32fcCppVector const& vector)
{
    QByteArray payload(vector.size() * 8, Qt::Uninitialized);
    char* out = payload.data();
    for (Ipp32fcCpp const& s : vector) {
        quint32 re = 0;
        quint32 im = 0;
        std::memcpy(&re, &s.re, 4);
        std::memcpy(&im, &s.im, 4);
        qToBigEndian<quint32>(re, out);
        qToBigEndian<quint32>(im, out + 4);
        out += 8;
    }
    return payload;
}

// Whole samples of a piece of payload, appended to out.
void appendComplexPayload(char const* in, int bytes, Ipp32fcCppVector& out)
{
    // A tail shorter than a sample is dropped: 20 bytes give 2 samples and the last 4 bytes are
    // ignored.
    const int samples = bytes / 8;
    for (int i = 0; i < samples; ++i, in += 8) {
        const quint32 reBits = qFromBigEndian<quint32>(in);
        const quint32 imBits = qFromBigEndian<quint32>(in + 4);
        Ipp32fcCpp s;
        std::memcpy(&s.re, &reBits, 4);
        std::memcpy(&s.im, &imBits, 4);
        out.append(s);
    }
}

// The counterpart for doubles: here the 8 bytes are one value instead of a pair, so the size
// arithmetic of the callers holds for both vector types.
void appendDoublePayload(char const* in, int bytes, QVector<double>& out)
{
    const int values = bytes / 8;
    for (int i = 0; i < values; ++i, in += 8) {
        const quint64 bits = qFromBigEndian<quint64>(in);
        double v = 0;
        std::memcpy(&v, &bits, 8);
        out.append(v);
    }
}

// Appends the samples of a compressed block to out, inflated piece by piece
// straight into the vector; on a bad block out keeps only what it held.
template <typename Vector>
void appendCompressed(QByteArray const& block, qint64 maxBytes, Vector& out,
                      void (*append)(char const*, int, Vector&))
{
    const int before = out.size();
    // Room for what the block claims, but never for more than deflate can
    // give from its size (at most 1032 bytes per byte): a forged prefix on a
    // short block reserves nothing large.
    const qint64 claimed = conversions::json::claimedBytes(block);
    // The product is formed in 64 bits because a large block times 1032 would overflow an int. A
    // 100-byte block can reach 103208 bytes, so at most 12901 further elements are reserved
    // whatever it claims.
    const qint64 reachable = qint64(block.size()) * 1032 + 8;
    if (claimed >= 0 && claimed <= maxBytes)
        out.reserve(before + int(std::min(claimed, reachable) / 8));
    const bool ok = conversions::json::inflateInPieces(
        block, maxBytes, [&](char const* piece, int bytes) { append(piece, bytes, out); });
    // Pieces appended before the failure are already in out, so they are cut off again. No error
    // is passed on from here; readVectorData sees only how many elements arrived.
    if (!ok)
        out.resize(before);
}

// What the record's count allows the uncompressed payload to be.
qint64 payloadLimit(int count)
{
    // The 7 spare bytes allow an incomplete tail, which the append functions drop. A count of 3
    // allows 31 bytes, so a block claiming 32 is refused before it is inflated; a negative count
    // is treated as 0.
    const qint64 fromCount = qint64(std::max(count, 0)) * 8 + 7;
    return std::min(fromCount, conversions::json::C_MaxUncompressedBytes);
}

int levelOf(conversions::json::Format format)
{
    using namespace conversions::json;
    switch (format) {
    case Base64Zlib0:
    case BinMapZlib0:
        return 0;
    case Base64Zlib9:
    case BinMapZlib9:
        return 9;
    // Auto lands here with the two zlib 7 formats. Plain would too, but the writer never
    // compresses for it.
    default:
        return 7;
    }
}

void warnCount(int read, int count, bool withError)
{
    const QString text = withError
                             ? QStringLiteral("ERROR Data array length %1 does NOT match expected count %2!")
                             : QStringLiteral("Data array length %1 does NOT match expected count %2!");
    qWarning().noquote() << text.arg(read).arg(count);
}

QString keyText(keys::String const& key)
{
    return logSafe(key.toQString());
}

// Revision 1's samples; an element must be [real, imaginary, ...].
bool appendComplexValues(Json::Array const& elements, Ipp32fcCppVector& out)
{
    out.reserve(int(elements.size()));
    for (std::shared_ptr<Json> const& element : elements) {
        if (!element || !element->isArray() || element->size() < 2)
            return false;
        const std::shared_ptr<Json> re = element->get(0);
        const std::shared_ptr<Json> im = element->get(1);
        // A missing part becomes NaN and the sample still counts; only an element that is no array
        // or has fewer than two entries fails the whole record.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        out.append(
            Ipp32fcCpp(toFloat(re ? re->toValue<double>() : nan), toFloat(im ? im->toValue<double>() : nan)));
    }
    return true;
}

// Revision 1's values up to and with the first that is no number; the count decides.
bool appendDoubleValues(Json::Array const& elements, QVector<double>& out)
{
    for (std::shared_ptr<Json> const& element : elements) {
        bool ok = false;
        // A gap leaves ok false and so ends the loop like a non-number does. Values 1, gap, 3 give
        // two entries, 1 and NaN, which a stored count of 3 then exposes.
        out.append(element ? element->toValue<double>(&ok) : std::numeric_limits<double>::quiet_NaN());
        if (!ok)
            break;
    }
    return true;
}

// What sets the readers of the complex and the double vector records apart.
template <typename Vector> struct VectorRecordReading {
    bool (*appendValues)(Json::Array const& elements, Vector& out); // false: malformed
    // Called once for each inflated piece, so it must add to out and never replace what is there.
    void (*appendPayload)(char const* in, int bytes, Vector& out);
    bool textOnly;               // only a text "values" or "binMapFileId" is decoded
    bool countWithError;         // how warnCount words a wrong count
    char const* missingKey;      // %1: the key
    char const* unknownRevision; // %1: the revision
};

const VectorRecordReading<Ipp32fcCppVector> C_ComplexReading = {
    appendComplexValues,
    appendComplexPayload,
    false,
    false,
    "Given `BinMap` does not have expected key \"%1\".",
    "Unexpected record revision: %1"};
const VectorRecordReading<QVector<double>> C_DoubleReading = {
    appendDoubleValues,
    appendDoublePayload,
    true,
    true,
    "ERROR Internal `BinMap` does not have expected key \"%1\".",
    "ERROR Unexpected record revision: %1"};

// Reads the "data" of a vector record of revision 1, 1L or 1XL into out:
// C_ErrInvalidArgument (logged) when it cannot be read, C_ErrCorruptData
// (logged) when its "count" is missing or differs from what was read.
template <typename Vector>
Error readVectorData(Json const& node, QString const& rev, VectorRecordReading<Vector> const& how,
                     Vector& out)
{
    // The count check at the end looks at the whole of out, so out must be empty on entry. After
    // an error it may still hold what was read.
    const JsonIndexWrapperConst data = node["data"];
    bool countRead = false;
    int count = -1;
    // Kept as a lambda because the layouts need the count at different moments: a compressed block
    // needs it before inflating, since payloadLimit derives the size cap from it.
    const auto readCount = [&] { count = member(data["count"])->toValue<int>(&countRead); };
    if (rev == QLatin1String("1")) {
        const std::shared_ptr<Json const> values = member(data["values"]);
        // Values that are no array add nothing and are not an error by themselves; the comparison
        // with the count decides.
        if (values->isArray() && !how.appendValues(*values->_arrayPtr(), out))
            return C_ErrInvalidArgument;
        readCount();
    } else if (rev == QLatin1String("1L")) {
        bool isText = false;
        const keys::String text = member(data["values"])->toValue<keys::String>(&isText);
        readCount();
        // With textOnly set, a "values" that is no text is not decoded and out stays empty. The
        // complex reader decodes whatever the text conversion returned.
        if (isText || !how.textOnly) {
            const QByteArray block = QByteArray::fromBase64(text.toQString().toLatin1());
            appendCompressed(block, payloadLimit(count), out, how.appendPayload);
        }
    } else if (rev == QLatin1String("1XL")) {
        bool isText = false;
        const keys::String key = member(data["binMapFileId"])->toValue<keys::String>(&isText);
        if (isText || !how.textOnly) {
            const BinMap map = node.binMap();
            // The lookup further down uses at(), which throws for an absent key, so absence has to
            // be turned into an error code first.
            if (!map.contains(key)) {
                qWarning().noquote() << QString::fromLatin1(how.missingKey).arg(keyText(key));
                return C_ErrInvalidArgument;
            }
            readCount();
            appendCompressed(*map.m_blobs.at(key), payloadLimit(count), out, how.appendPayload);
        } else {
            readCount();
        }
    } else {
        qWarning().noquote() << QString::fromLatin1(how.unknownRevision).arg(logSafe(rev));
        return C_ErrInvalidArgument;
    }
    // Both conditions matter: a count that could not be read fails the record even if the fallback
    // number happens to match the size.
    if (countRead && count == out.size())
        return 0;
    warnCount(out.size(), count, how.countWithError);
    return C_ErrCorruptData;
}

} // namespace

// ---- sample ------------------------------------------------------------------

Error Ipp32fcCpp::loadJson(Json const& node)
{
    // Two shapes are accepted: a record with a header, whose "data" holds the parts, or a bare
    // node with "re" and "im". parts keeps the "data" child alive while source points into it.
    std::shared_ptr<Json> parts;
    Json const* source = &node;
    if (node.contains(keys::IntOrString(jsonHeaderStringKey))) {
        bool ok = false;
        const std::shared_ptr<QelHeader const> header = node.getValue<QelHeader>(jsonHeaderStringKey, &ok);
        // In this order, stopping at the first check that fails.
        const bool valid = header && header->testRecordRev(C_SampleRev, true) &&
                           header->testRecordType(C_SampleType, true) && node.contains("data");
        if (!valid) {
            qWarning("JSON doesn't appear to be valid for conversion to `datalib::Ipp32fcCpp`.");
            return C_ErrInvalidArgument;
        }
        parts = node.get("data");
        source = parts.get();
    }
    // Starting from false makes a null source take the same exit as an unreadable "re", so source
    // is known to be set when "im" is read.
    bool ok = false;
    const float real = source ? source->toValue<float>("re", &ok) : 0.0f;
    if (!ok)
        return C_ErrUnexpected;
    const float imag = source->toValue<float>("im", &ok);
    if (!ok)
        return C_ErrUnexpected;
    // The members are assigned only after both reads succeeded, so a failed load leaves the sample
    // unchanged.
    re = real;
    im = imag;
    return 0;
}

// Writes the header form that loadJson accepts: type and revision in the header, "re" and "im"
// under "data".
QJsonValue Ipp32fcCpp::toQJsonValue() const
{
    Json parts;
    parts.set("re", makeShared<Json>(re));
    parts.set("im", makeShared<Json>(im));
    Json record;
    record.set(jsonHeaderStringKey, makeShared<Json>(QelHeader(C_SampleType, C_SampleRev)));
    record.set("data", makeShared<Json>(parts));
    return record.toQJsonValue();
}

// Both flags are set, so NaN equals NaN and plus infinity equals minus infinity in either part.
// Being tolerant, the relation is not transitive: a may equal b and b equal c while a differs from
// c.
bool Ipp32fcCpp::operator==(Ipp32fcCpp const& other) const
{
    return comparisons::qFuzzyCompareEx<float>(re, other.re, true, true) &&
           comparisons::qFuzzyCompareEx<float>(im, other.im, true, true);
}

// Copies the smaller of n and the vector's size and reports success either way. With n = 5 and
// three samples, target[3] and target[4] keep their old contents.
Error Ipp32fcCpp::toArray(Ipp32fcCppVector const& vector, Ipp32fc* target, unsigned long n)
{
    if (!target) {
        qWarning("ERROR Given `target` is `nullptr`.");
        return C_ErrInvalidArgument;
    }
    // Compared unsigned: a count of 2^31 or more simply takes the whole vector.
    const int m = static_cast<int>(std::min<unsigned long>(n, static_cast<unsigned long>(vector.size())));
    for (int i = 0; i < m; ++i) {
        target[i].re = vector[i].re;
        target[i].im = vector[i].im;
    }
    return 0;
}

Ipp32fcCppVector Ipp32fcCpp::fromArray(Ipp32fc const* source, unsigned long n, bool* ok)
{
    const int count = static_cast<int>(static_cast<std::uint32_t>(n));
    if (ok)
        *ok = true;
    if (count <= 0)
        return {};
    Ipp32fcCppVector vector(count);
    // A null source with a positive count still yields that many default-constructed samples, so
    // only ok tells the caller that nothing was read. With a count of 0 the source is not looked
    // at, and null is accepted.
    if (!source) {
        qWarning("ERROR `nullptr` detected while reading source array.");
        if (ok)
            *ok = false;
        return vector;
    }
    for (int i = 0; i < count; ++i)
        vector[i] = Ipp32fcCpp(source[i]);
    return vector;
}

namespace conversions {
namespace json {

// Reads the uncompressed length that qCompress puts in front of the zlib stream as 4 big-endian
// bytes: 00 00 03 20 claims 800 bytes. A block too short to have this prefix gives -1.
qint64 claimedBytes(QByteArray const& block)
{
    return block.size() < 4 ? -1 : qint64(qFromBigEndian<quint32>(block.constData()));
}

// Pieces reach take before the end of the stream has been verified, so false can follow after
// several calls. A caller must be able to undo what it took, as appendCompressed does by shrinking
// its vector.
bool inflateInPieces(QByteArray const& block, qint64 maxBytes,
                     std::function<void(char const*, int)> const& take)
{
    const qint64 claimed = claimedBytes(block);
    if (claimed < 0 || claimed > maxBytes)
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    // The zlib stream starts after the 4-byte length. The cast only satisfies the type of next_in;
    // inflate does not write to its input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData() + 4));
    zs.avail_in = static_cast<uInt>(block.size() - 4);
    // A multiple of 8, so that only the last piece can end inside a sample.
    constexpr int C_PieceBytes = 1 << 16;
    std::unique_ptr<Bytef[]> piece(new Bytef[C_PieceBytes]);
    qint64 total = 0;
    int res = Z_OK;
    while (res == Z_OK) {
        zs.next_out = piece.get();
        zs.avail_out = C_PieceBytes;
        // inflate may return with room left in the buffer, so it is called until the piece is
        // full. Handing over a part-filled piece could split a sample, and the append functions
        // would drop its first half. Once truncated input is used up, inflate reports an error
        // instead of Z_OK, which ends the loop.
        while (res == Z_OK && zs.avail_out > 0)
            res = inflate(&zs, Z_NO_FLUSH);
        const int produced = C_PieceBytes - int(zs.avail_out);
        // Added up before take is called, so excess data is not handed on: a block claiming 16
        // bytes that inflates to 24 stops with nothing taken.
        total += produced;
        // More than the block claims, truncated or corrupt: the whole block fails.
        if (total > claimed || (res != Z_OK && res != Z_STREAM_END))
            break;
        // The length can be 0, when the data filled the previous piece exactly and only the end of
        // the stream was left to read.
        take(reinterpret_cast<char const*>(piece.get()), produced);
    }
    inflateEnd(&zs);
    // Fewer bytes than claimed still pass here; a resulting shortage of samples shows up in the
    // count comparison of readVectorData.
    return res == Z_STREAM_END && total <= claimed;
}

// Writes the vector as a header plus "data" in the layout that readVectorData takes back. map and
// key are used only when the block goes into the blob map; the other layouts leave the map
// unchanged.
QJsonValue toQJsonValueWithBinary(Ipp32fcCppVector const& vector, BinMap& map, Format format, std::string key)
{
    if (format < Auto || format > BinMapZlib9)
        throw std::invalid_argument("Unexpected format specified.");
    const int count = vector.size();
    QJsonObject data;
    data.insert(QStringLiteral("count"), count);
    QString rev;
    // In Auto, 1000 samples are still written as numbers, while 1001 become a payload of 8008
    // bytes that is compressed.
    if (format == Plain || (format == Auto && count <= C_AutoPlainMaxSamples)) {
        rev = QStringLiteral("1");
        QJsonArray values;
        for (Ipp32fcCpp const& s : vector)
            values.append(QJsonArray{double(s.re), double(s.im)});
        data.insert(QStringLiteral("values"), values);
    } else {
        const QByteArray block = qCompress(complexPayload(vector), levelOf(format));
        // The limit applies to the compressed bytes, not to the text: a block of 104900 bytes is
        // still inline and takes 139868 base64 characters.
        const bool inlined = format == Base64Zlib0 || format == Base64Zlib7 || format == Base64Zlib9 ||
                             (format == Auto && block.size() <= C_AutoInlineMaxBytes);
        if (inlined) {
            rev = QStringLiteral("1L");
            data.insert(QStringLiteral("values"), QString::fromLatin1(block.toBase64()));
        } else {
            rev = QStringLiteral("1XL");
            // Without a key from the caller, adding an empty blob claims a fresh automatic key,
            // and the real block replaces it below. A given key is used as it stands, and an
            // earlier blob under it is replaced.
            const keys::String blobKey = key.empty() ? map.add(QByteArray()) : keys::String(std::move(key));
            data.insert(QStringLiteral("binMapFileId"), blobKey.toQJsonValue());
            // The compressed size, not the payload size; readVectorData does not look at it.
            data.insert(QStringLiteral("binMapFileSize"), block.size());
            if (!block.isEmpty())
                map.set(blobKey, block);
        }
    }
    QJsonObject envelope;
    envelope.insert(jsonHeaderStringKey, QelHeader(C_VectorType, rev).toQJsonValue());
    envelope.insert(QStringLiteral("data"), data);
    return envelope;
}

// Gives an array of complete sample records, each with its own header, which is the shape the
// array branch of loadJson reads.
template <> QJsonValue toQJsonValue<Ipp32fcCpp>(QVector<Ipp32fcCpp> const& vector)
{
    QJsonArray samples;
    for (Ipp32fcCpp const& s : vector)
        samples.append(s.toQJsonValue());
    return samples;
}

namespace {

Error loadEnvelope(Json const& node, Ipp32fcCppVector& out)
{
    const std::shared_ptr<Json const> headerNode = member(node[jsonHeaderStringKey]);
    const QelHeader header = headerNode->toValue<QelHeader>();
    // A different type is reported; the revision alone decides the layout.
    header.testRecordType(C_VectorType, true);
    return readVectorData(node, header.recordRev, C_ComplexReading, out);
}

} // namespace

// An object is read as one vector record and an array as one sample per element; other nodes are
// refused. out is emptied first, but after a failure it may hold the samples read up to that
// point.
Error loadJson(Json const& node, Ipp32fcCppVector& out)
{
    out.clear();
    Error code = 0;
    if (node.isObject()) {
        code = loadEnvelope(node, out);
    } else if (node.isArray()) {
        for (std::shared_ptr<Json> const& element : *node._arrayPtr()) {
            Ipp32fcCpp sample;
            // A gap is loaded as a default node, so it goes through the same checks as other
            // elements and no null pointer is dereferenced.
            code = sample.loadJson(element ? *element : Json());
            if (code != 0) {
                qWarning() << C_LoadJsonSignature << ": ERROR trying to parse value:" << code;
                break;
            }
            out.append(sample);
        }
    } else {
        code = C_ErrInvalidArgument;
    }
    if (code != 0)
        qWarning("%s", C_VectorClosing);
    return code;
}

} // namespace json
} // namespace conversions

// ---- holders -----------------------------------------------------------------

template <> QJsonValue AnyT<Ipp32fcCppVector const>::toQJsonValue(bool* ok) const
{
    // An empty holder is not a failure: ok is true and the result is a JSON null.
    if (ok)
        *ok = true;
    const std::shared_ptr<Ipp32fcCppVector const> value = getValueConst();
    return value ? conversions::json::toQJsonValue<Ipp32fcCpp>(*value) : QJsonValue();
}

// An empty holder again gives null with ok true. The format is checked only in the function called
// for a present vector, so std::invalid_argument can come from there but not for an empty holder.
template <>
QJsonValue AnyT<Ipp32fcCppVector const>::toQJsonValueWithBinary(BinMap& map, conversions::json::Format format,
                                                                std::string key, bool* ok) const
{
    if (ok)
        *ok = true;
    const std::shared_ptr<Ipp32fcCppVector const> value = getValueConst();
    return value ? conversions::json::toQJsonValueWithBinary(*value, map, format, std::move(key))
                 : QJsonValue();
}

// Writes a bare array with no header or count, the shape that the array branch of loadDoubleVector
// takes.
template <> QJsonValue AnyT<QVector<double> const>::toQJsonValue(bool* ok) const
{
    if (ok)
        *ok = true;
    const std::shared_ptr<QVector<double> const> value = getValueConst();
    if (!value)
        return QJsonValue();
    QJsonArray values;
    for (double v : *value)
        values.append(conversions::json::toQJsonValue(v));
    return values;
}

// ---- node reads --------------------------------------------------------------

template <> Ipp32fcCppVector Json::toValue<Ipp32fcCppVector>(bool* ok) const
{
    bool success = false;
    Ipp32fcCppVector result;
    // A node holding a value asks its holder and parses no JSON. A node that is neither value,
    // object nor array leaves success false and the result empty, without a message from here.
    if (isValue()) {
        result = m_value->toValue<Ipp32fcCppVector>(&success, true);
    } else if (isObject() || isArray()) {
        const Error code = conversions::json::loadJson(*this, result);
        success = code == 0;
        if (!success) {
            qWarning().noquote() << QStringLiteral(
                                        "ERROR (%1) encountered while loading JSON; returning default value.")
                                        .arg(code);
            // loadJson may leave the samples that preceded the error, and the message promises the
            // default value, so they are removed.
            result.clear();
        }
    }
    if (ok)
        *ok = success;
    return result;
}

template <> Ipp32fcCppVector Json::toValue<Ipp32fcCppVector>(keys::IntOrString const& key, bool* ok) const
{
    const std::shared_ptr<Json> child = get(key);
    // A missing child gives an empty vector and ok false without logging, unlike a child that is
    // present but unreadable.
    if (!child) {
        if (ok)
            *ok = false;
        return {};
    }
    return child->toValue<Ipp32fcCppVector>(ok);
}

namespace {

// The double-vector reader; false on failure, with the specific line logged.
bool loadDoubleVector(Json const& node, QVector<double>& out)
{
    if (node.isValue()) {
        bool ok = false;
        out = node.getValue()->toValue<QVector<double>>(&ok, true);
        return ok;
    }
    if (node.isArray()) {
        for (std::shared_ptr<Json> const& element : *node._arrayPtr()) {
            bool ok = false;
            const double v = element ? element->toValue<double>(&ok) : 0.0;
            // A bare array has no count that could reveal a bad element later, so the first gap or
            // non-number fails the load at once.
            if (!ok)
                return false;
            out.append(v);
        }
        return true;
    }
    if (!node.isObject())
        return false;

    bool headerOk = false;
    // Stricter than the complex reader: a missing header or another type name ends the load here,
    // before the revision is considered.
    const QelHeader header = member(node[jsonHeaderStringKey])->toValue<QelHeader>(&headerOk);
    if (!headerOk || !header.testRecordType(C_DoubleVectorType, true))
        return false;
    return readVectorData(node, header.recordRev, C_DoubleReading, out) == 0;
}

} // namespace

// Values read before a failure stay in the returned vector, unlike in the complex version, so
// callers must go by ok and not by whether the result is empty.
template <> QVector<double> Json::toValue<QVector<double>>(bool* ok) const
{
    QVector<double> result;
    const bool success = loadDoubleVector(*this, result);
    if (!success)
        qWarning("%s", C_DoubleClosing);
    if (ok)
        *ok = success;
    return result;
}

template <> QVector<double> Json::toValue<QVector<double>>(keys::IntOrString const& key, bool* ok) const
{
    const std::shared_ptr<Json> child = get(key);
    // As for complex vectors, a missing child is reported through ok alone.
    if (!child) {
        if (ok)
            *ok = false;
        return {};
    }
    return child->toValue<QVector<double>>(ok);
}

} // namespace datalib
