#pragma once
// One complex single-precision sample and the JSON records of sample vectors:
// plain numbers, base64 of a compressed block, or the block in the tree's blob
// map. The sample has virtual functions, so it is not layout-compatible with
// Ipp32fc: copy sample by sample, never memcpy a vector's memory.

#include "IppTypes.h"
#include "Json.h"
#include "QelHeader.h"

#include <QJsonValue>
#include <QVector>

#include <functional>
#include <string>

namespace datalib {

template <typename T, typename IppT> class IppNfcCpp;

template <> class IppNfcCpp<float, Ipp32fc> {
public:
    float re = 0.0f;
    float im = 0.0f;

    IppNfcCpp() = default;
    IppNfcCpp(float real, float imag) : re(real), im(imag) {}
    IppNfcCpp(Ipp32fc const& sample) : re(sample.re), im(sample.im) {}

    // Reads a single-sample record or a bare {"re", "im"} object; 0, 129
    // (not such a record) or 133 (a part that is not a float). The sample keeps
    // its value on failure.
    virtual Error loadJson(Json const& node);
    // The single-sample record; a NaN part is written as "NaN".
    virtual QJsonValue toQJsonValue() const;

    // Tolerant comparison of both parts (NaNs equal, infinities equal).
    bool operator==(IppNfcCpp const& other) const;
    bool operator!=(IppNfcCpp const& other) const { return !(*this == other); }

    // Copies the first min(n, size) samples to target; 129 for a null target.
    static Error toArray(QVector<IppNfcCpp> const& vector, Ipp32fc* target, unsigned long n);
    // n samples from source (n taken as a 32-bit signed count; <= 0 gives an
    // empty vector). A null source gives n zero samples and ok false.
    static QVector<IppNfcCpp> fromArray(Ipp32fc const* source, unsigned long n, bool* ok = nullptr);
};

using Ipp32fcCpp = IppNfcCpp<float, Ipp32fc>;
using Ipp32fcCppVector = QVector<Ipp32fcCpp>;

namespace conversions {
namespace json {

// The largest uncompressed payload a record may claim: 8 bytes for each of the
// 2^26 samples the measurement files allow.
constexpr qint64 C_MaxUncompressedBytes = qint64(1) << 29;

// The complex-vector record of vector in the layout of format; in the blob-map
// layout the block goes into map under key (a fresh automatic key when key is
// empty). Throws std::invalid_argument for a format outside 0..7.
QJsonValue toQJsonValueWithBinary(Ipp32fcCppVector const& vector, BinMap& map, Format format,
                                  std::string key);

// The sample-array form: one single-sample record per sample.
template <typename T> QJsonValue toQJsonValue(QVector<T> const& vector);
template <> QJsonValue toQJsonValue<Ipp32fcCpp>(QVector<Ipp32fcCpp> const& vector);

// Reads a complex-vector record or the sample-array form into out; 0, 129,
// 136 (count and data disagree) or the code of a failing sample.
Error loadJson(Json const& node, Ipp32fcCppVector& out);

// The uncompressed size a qCompress block claims in its prefix; -1 for a
// block too short to hold one.
qint64 claimedBytes(QByteArray const& block);

// Inflates a qCompress block through a small fixed buffer, handing each
// piece to take (every piece but the last a multiple of 8 bytes). False when
// the block is malformed or truncated, claims more than maxBytes (nothing is
// inflated then) or inflates to more than it claims; pieces handed on before
// such a failure was found are then to be discarded.
bool inflateInPieces(QByteArray const& block, qint64 maxBytes,
                     std::function<void(char const*, int)> const& take);

} // namespace json
} // namespace conversions

// Holders of sample vectors: vector records, tolerant equality.
template <> QJsonValue AnyT<Ipp32fcCppVector const>::toQJsonValue(bool* ok) const;
template <>
QJsonValue AnyT<Ipp32fcCppVector const>::toQJsonValueWithBinary(BinMap& map, conversions::json::Format format,
                                                                std::string key, bool* ok) const;
// Never created by the system; present so the double-vector reader can accept one.
template <> QJsonValue AnyT<QVector<double> const>::toQJsonValue(bool* ok) const;

// A complex vector: the holder's vector (exact type, quiet), or the record
// reader for an object or array node; on a reader failure the "ERROR (%1)
// encountered..." warning and an empty vector.
template <> Ipp32fcCppVector Json::toValue<Ipp32fcCppVector>(bool* ok) const;
template <> Ipp32fcCppVector Json::toValue<Ipp32fcCppVector>(keys::IntOrString const& key, bool* ok) const;

// The older double-vector records (read only).
template <> QVector<double> Json::toValue<QVector<double>>(bool* ok) const;
template <> QVector<double> Json::toValue<QVector<double>>(keys::IntOrString const& key, bool* ok) const;

} // namespace datalib
