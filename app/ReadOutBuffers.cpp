/*
 * Hands out two sets in turn, reading from QVector's sharing count whether someone else still
 * holds one.
 */
#include "ReadOutBuffers.h"

#include <algorithm>

namespace {

bool unheld(QVector<float> const& v)
{
    // An empty vector may be the shared empty one: nothing to keep anyway.
    return v.capacity() == 0 || v.isDetached();
}

} // namespace

bool ReadOutBuffers::free(Set const& set)
{
    return unheld(set.amplitude) && unheld(set.rl) && unheld(set.il);
}

// The smallest capacity counts, as one short vector would reallocate.
int ReadOutBuffers::room(Set const& set)
{
    return std::min({set.amplitude.capacity(), set.rl.capacity(), set.il.capacity()});
}

bool ReadOutBuffers::hasRoomFor(int points) const
{
    for (Set const& set : m_sets) {
        if (free(set) && room(set) >= points)
            return true;
    }
    return false;
}

bool ReadOutBuffers::offer(Set& prepared)
{
    // The set next() gives first, where both would do.
    const int older = 1 - m_last;
    for (int i : {older, m_last}) {
        // The swap gives the caller the smaller set back. Equal room is refused.
        if (free(m_sets[i]) && room(m_sets[i]) < room(prepared)) {
            std::swap(m_sets[i], prepared);
            return true;
        }
    }
    return false;
}

ReadOutBuffers::Set& ReadOutBuffers::next()
{
    // Maps 0 to 1 and 1 to 0; m_last starts at 1, so set 0 goes first.
    const int older = 1 - m_last;
    for (int i : {older, m_last}) {
        if (free(m_sets[i])) {
            m_last = i;
            return m_sets[i];
        }
    }
    // This drops only our reference; the holders keep their data.
    m_sets[older] = Set();
    m_last = older;
    return m_sets[older];
}
