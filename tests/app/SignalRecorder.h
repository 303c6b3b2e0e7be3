/*
 * Connects one generic receiver to the signals that the target's own class declares and appends a
 * copy of each emission to a list that tests query by name or order. No slot is declared per
 * signal: the constructor hands out method ids past QObject's own, and qt_metacall turns an id
 * back into its signal. Argument types must be registered before a signal is emitted.
 */
#pragma once
// Records every signal of one object, in emission order, with its arguments.

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QVariant>
#include <QVector>

#include "SpectralTraceTypeEnums.h"

#include <functional>

namespace zeftest {

struct RecordedSignal {
    QByteArray name;
    QVariantList arguments;
};

class SignalRecorder : public QObject {
public:
    explicit SignalRecorder(QObject* target)
    {
        const QMetaObject* mo = target->metaObject();
        // Starting at methodOffset leaves out inherited signals such as destroyed.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            // The id is taken before the append, so the signal stored at index 2 gets QObject's
            // method count + 2. A direct connection records within the emission, which keeps the
            // order.
            QMetaObject::connect(target, i, this, QObject::staticMetaObject.methodCount() + m_methods.size(),
                                 Qt::DirectConnection);
            m_methods.append(m);
        }
    }

    QList<RecordedSignal> const& all() const { return m_recorded; }
    QList<QByteArray> names() const
    {
        QList<QByteArray> n;
        for (RecordedSignal const& r : m_recorded)
            n << r.name;
        return n;
    }
    QList<RecordedSignal> named(QByteArray const& name) const
    {
        QList<RecordedSignal> n;
        for (RecordedSignal const& r : m_recorded) {
            if (r.name == name)
                n << r;
        }
        return n;
    }
    int count(QByteArray const& name) const { return named(name).size(); }
    void clear() { m_recorded.clear(); }

    int qt_metacall(QMetaObject::Call call, int id, void** a) override
    {
        // QObject subtracts its own method count, leaving the index into m_methods.
        id = QObject::qt_metacall(call, id, a);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        const QMetaMethod m = m_methods.value(id);
        RecordedSignal r;
        r.name = m.name();
        // a[0] is the return value's slot, so argument j is at a[j + 1]; QVariant copies it, as
        // the pointers last only for the call.
        for (int j = 0; j < m.parameterCount(); ++j)
            r.arguments << QVariant(m.parameterType(j), a[j + 1]);
        m_recorded << r;
        if (onSignal)
            onSignal(r);
        return -1;
    }

    // Runs inside each emission, after it was recorded.
    std::function<void(RecordedSignal const&)> onSignal;

private:
    QVector<QMetaMethod> m_methods;
    QList<RecordedSignal> m_recorded;
};

// The argument types the UI model's signals carry.
inline void registerSignalArgumentTypes()
{
    qRegisterMetaType<QVector<float>>();
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<SpectralTraceTypeEnums::E_SpectralTraceType>();
}

} // namespace zeftest
