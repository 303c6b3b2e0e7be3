#include "ReadOutBuffers.h"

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

ReadOutBuffers::Set& ReadOutBuffers::next()
{
    const int older = 1 - m_last;
    for (int i : {older, m_last}) {
        if (free(m_sets[i])) {
            m_last = i;
            return m_sets[i];
        }
    }
    m_sets[older] = Set();
    m_last = older;
    return m_sets[older];
}
