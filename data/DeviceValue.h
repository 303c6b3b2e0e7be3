#pragma once
// One reading from the instrument that may be absent: the plot data request
// takes key and value readings this way and empties a graph when either is
// missing.

#include <optional>
#include <utility>

namespace datalib {

template <typename T> class DeviceValue {
public:
    DeviceValue() = default;
    DeviceValue(T const& value) : m_value(value) {}
    DeviceValue(T&& value) : m_value(std::move(value)) {}

    bool hasValue() const { return m_value.has_value(); }

    // Only valid while hasValue() is true.
    T const& value() const { return *m_value; }

    void setValue(T value) { m_value = std::move(value); }
    void reset() { m_value.reset(); }

private:
    std::optional<T> m_value;
};

} // namespace datalib
