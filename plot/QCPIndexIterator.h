/*
 * Gives store iterators random access by moving a single integer, while the point itself is put
 * together only on dereference. Derived names itself as the template argument, so its key() and
 * value() are reached by a static cast, without virtual calls. Moves and dereferences check no
 * bounds: callers keep the index within the store.
 */
#pragma once
// The index arithmetic shared by the stores' constant iterators: a store
// iterator is a point index over the store's raw arrays, and Derived supplies
// key() and value() of the point at that index as doubles.

#include "QCPDataPointProxy.h"

#include <cstddef>
#include <iterator>

template <class Derived> class QCPIndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = QCPGraphData;
    using difference_type = std::ptrdiff_t;
    using pointer = QCPDataPointProxy;
    using reference = QCPGraphData;

    int index() const { return m_index; }
    // Builds a new point each time, so changing the result leaves the store as it was.
    QCPGraphData operator*() const { return QCPGraphData(self().key(), self().value()); }
    // The proxy dies with the full expression: read it->key, but keep no pointer to it.
    QCPDataPointProxy operator->() const { return QCPDataPointProxy{**this}; }

    Derived& operator++()
    {
        ++m_index;
        return self();
    }
    Derived operator++(int)
    {
        Derived old = self();
        ++m_index;
        return old;
    }
    Derived& operator--()
    {
        --m_index;
        return self();
    }
    Derived operator--(int)
    {
        Derived old = self();
        --m_index;
        return old;
    }
    Derived& operator+=(int n)
    {
        m_index += n;
        return self();
    }
    Derived& operator-=(int n)
    {
        m_index -= n;
        return self();
    }
    // Copies the whole Derived, so array pointers and any key formula travel with the index.
    Derived operator+(int n) const { return Derived(self()) += n; }
    Derived operator-(int n) const { return Derived(self()) -= n; }
    int operator-(const QCPIndexIterator& o) const { return m_index - o.m_index; }
    // Compares indices alone, so it means something only between iterators of one store.
    bool operator==(const QCPIndexIterator& o) const { return m_index == o.m_index; }
    bool operator!=(const QCPIndexIterator& o) const { return m_index != o.m_index; }
    bool operator<(const QCPIndexIterator& o) const { return m_index < o.m_index; }

protected:
    explicit QCPIndexIterator(int index) : m_index(index) {}

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    int m_index;
};
