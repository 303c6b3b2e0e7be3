#pragma once
// Type names reported by the value holders: Qt's meta-type name when the type
// is declared to the meta-type system, else the demangled run-time type name.

#include "Priority.h"

#include <QMetaType>
#include <QString>

#include <type_traits>
#include <typeinfo>

namespace datalib {

namespace _typename_detail {
// typeid name without a leading '*', demangled; the raw name when that fails.
QString demangledTypeName(char const* rawName);
} // namespace _typename_detail

template <typename T> QString _QelHeader_makeRecordType(T const&, antiambiguity::Priority<0>)
{
    return _typename_detail::demangledTypeName(typeid(T).name());
}

template <typename T>
typename std::enable_if<QMetaTypeId2<T>::Defined, QString>::type
_QelHeader_makeRecordType(T const& value, antiambiguity::Priority<1>)
{
    // Registers a declared type on first use.
    const int id = qMetaTypeId<T>();
    if (QMetaType::isRegistered(id))
        return QString::fromUtf8(QMetaType::typeName(id));
    return _QelHeader_makeRecordType(value, antiambiguity::Priority<0>());
}

} // namespace datalib
