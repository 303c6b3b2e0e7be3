/*
 * Keeps blobs under chosen or generated keys; each store creates a new holder, so overwriting an
 * entry leaves copies of the map as they were.
 */
#include "BinMap.h"

namespace datalib {

BinMap::BinMap() = default;
BinMap::BinMap(BinMap const& other) = default;
BinMap& BinMap::operator=(BinMap const& other) = default;
BinMap::~BinMap() = default;

bool BinMap::contains(keys::String const& key) const
{
    return m_blobs.find(key) != m_blobs.end();
}

keys::String BinMap::add(QByteArray const& blob)
{
    keys::String key = _newUniqueKey();
    m_blobs[key] = std::make_shared<QByteArray>(blob);
    return key;
}

BinMap& BinMap::set(keys::String const& key, QByteArray const& blob)
{
    m_blobs[key] = std::make_shared<QByteArray>(blob);
    return *this;
}

keys::String BinMap::_newUniqueKey()
{
    // With BINMAPID_0 and BINMAPID_1 stored and the counter at 0, this returns BINMAPID_2.
    return binmap_detail::findFreeKey(m_keyCounter, [this](keys::String const& k) { return contains(k); });
}

} // namespace datalib
