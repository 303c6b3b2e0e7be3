#pragma once
// Object keys and child addresses of the document tree.

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>

namespace datalib {
namespace keys {

// A byte string holding UTF-8: the key of an object member and the text of a
// string value. Any byte may be stored, NUL included, when a length is given.
class String {
public:
    // Hash over the key's bytes, equal to std::hash of a std::string with them.
    struct hash {
        std::size_t operator()(String const& key) const noexcept;
    };

    String() = default;
    // length 0: the text up to its NUL; otherwise exactly length bytes.
    String(char const* text, unsigned long length = 0);
    String(std::string bytes);
    String(QString const& text);
    // A JSON string gives its text and ok = true; anything else the empty key
    // and ok = false.
    explicit String(QJsonValue const& value, bool* ok = nullptr);

    bool operator==(String const& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(String const& other) const { return m_bytes != other.m_bytes; }

    QString toQString() const;
    operator QString() const { return toQString(); }
    std::string toStdString() const { return m_bytes; }
    operator std::string() const { return m_bytes; }
    QJsonValue toQJsonValue() const;

    // Direct access to the bytes, for code that compares or writes them.
    std::string const& bytes() const noexcept { return m_bytes; }
    std::size_t size() const noexcept { return m_bytes.size(); }
    bool empty() const noexcept { return m_bytes.empty(); }

private:
    std::string m_bytes;
};

// Addresses one child of a node: an array index or an object key. Copies share
// the immutable value, so copying never copies key text.
class IntOrString {
public:
    IntOrString(int const& index);
    IntOrString(String const& key);
    IntOrString(char const* text, unsigned long length = 0);
    IntOrString(QString const& text);

    bool isInt() const noexcept { return static_cast<bool>(m_int); }
    bool isString() const noexcept { return static_cast<bool>(m_string); }

    // Throw std::runtime_error when the other kind is held.
    int toInt() const;
    explicit operator int() const { return toInt(); }
    explicit operator unsigned int() const { return static_cast<unsigned int>(toInt()); }
    std::string toStdString() const;
    explicit operator std::string() const { return toStdString(); }
    // The held key itself, without a copy.
    String const& toString() const;

private:
    std::shared_ptr<int const> m_int;
    std::shared_ptr<String const> m_string;
};

} // namespace keys
} // namespace datalib

// Holders of keys report this name as their type.
Q_DECLARE_METATYPE(datalib::keys::String)
