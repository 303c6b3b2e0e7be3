#pragma once
// Checks the signals and slots a class adds to its meta-object: their kind,
// signature and parameter names, in order.

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QTest>

namespace zeftest {

struct WantMethod {
    QMetaMethod::MethodType type;
    const char* signature;
    QList<QByteArray> params;
};

// Fails the calling test when the class's own methods differ from want;
// the caller checks QTest::currentTestFailed() if it goes on.
inline void compareOwnMethods(QMetaObject const& mo, QList<WantMethod> const& want)
{
    QCOMPARE(mo.methodCount() - mo.methodOffset(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        QCOMPARE(m.methodSignature(), QByteArray(want[i].signature));
        QCOMPARE(m.methodType(), want[i].type);
        QCOMPARE(m.parameterNames(), want[i].params);
    }
}

} // namespace zeftest
