#pragma once
// How large values are encoded when a tree is converted with its binaries.
// The numbers are part of the interface: callers pass them as plain integers,
// and values outside 0..7 pass through every operation that only hands them on.

namespace datalib {
namespace conversions {
namespace json {

enum Format : int {
    Auto = 0,        // plain up to 1000 samples, then inline or blob map by size (zlib 7)
    Plain = 1,       // numbers in the JSON text
    Base64Zlib0 = 2, // compressed block inline as base64
    Base64Zlib7 = 3,
    Base64Zlib9 = 4,
    BinMapZlib0 = 5, // compressed block in the blob map, only its key in the text
    BinMapZlib7 = 6,
    BinMapZlib9 = 7,
};

} // namespace json
} // namespace conversions
} // namespace datalib
