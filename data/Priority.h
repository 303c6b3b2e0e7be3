#pragma once
// Rank tag for overload sets: a call passing Priority<K> picks the viable
// overload whose tag has the highest rank not above K.

namespace datalib {
namespace antiambiguity {

template <unsigned N> struct Priority : Priority<N - 1> {
};

template <> struct Priority<0> {
};

} // namespace antiambiguity
} // namespace datalib
