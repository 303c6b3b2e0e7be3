#pragma once
// Named binary blobs of a document tree, with automatic "BINMAPID_n" keys.

#include "keys.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace datalib {

class BinMap {
public:
    BinMap();
    BinMap(BinMap const& other);
    BinMap& operator=(BinMap const& other);
    ~BinMap();

    bool contains(keys::String const& key) const;
    // Stores a copy of blob under a fresh automatic key and returns that key.
    // Throws std::length_error when all 2^32 automatic keys are taken.
    keys::String add(QByteArray const& blob);
    // Stores a copy of blob under key, replacing any earlier entry.
    BinMap& set(keys::String const& key, QByteArray const& blob);

    // The number from which the next automatic key is sought.
    std::uint32_t m_keyCounter = 0;
    // Holders are never changed in place, so copies of a map share them.
    std::unordered_map<keys::String, std::shared_ptr<QByteArray>, keys::String::hash> m_blobs;

private:
    keys::String _newUniqueKey();
};

namespace binmap_detail {

inline keys::String automaticKey(unsigned long long number)
{
    return keys::String(std::string("BINMAPID_") + std::to_string(number));
}

// The automatic-key search over a counter of any unsigned width, so the
// wrap-around and exhaustion rules can be exercised on a small key space.
// The counter keeps naming the key handed out; when every candidate is taken
// it is back at its start and std::length_error is thrown.
template <typename Counter, typename Taken> keys::String findFreeKey(Counter& counter, Taken const& taken)
{
    const Counter start = counter;
    for (;;) {
        keys::String candidate = automaticKey(counter);
        if (!taken(candidate))
            return candidate;
        ++counter;
        if (counter == start)
            throw std::length_error("Exceeded limit of UINT_MAX auto-generated entries.");
    }
}

} // namespace binmap_detail

} // namespace datalib
