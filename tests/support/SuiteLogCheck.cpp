#include "SuiteLogCheck.h"

#include "LogCapture.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <vector>

namespace zeftest {

namespace {

struct Unexpected {
    QByteArray text;
    QByteArray file;
    int line = 0;
};

QtMessageHandler g_testlib = nullptr;
QThread* g_mainThread = nullptr;
QMutex g_mutex;
QList<Unexpected> g_pending;
bool g_flushPosted = false;

QList<Unexpected> takePending()
{
    QMutexLocker lock(&g_mutex);
    g_flushPosted = false;
    QList<Unexpected> out;
    out.swap(g_pending);
    return out;
}

void failPending()
{
    // Outside a test function there is nothing to fail yet: run() reports
    // what is left at the end.
    if (!QTest::currentTestFunction())
        return;
    for (Unexpected const& u : takePending())
        QTest::qFail(u.text.constData(), u.file.isEmpty() ? __FILE__ : u.file.constData(), u.line);
}

// Destroyed on the main thread among the deferred deletes, which Qt Test also
// handles after each cleanup(), before it settles that function's result.
class PendingFlush : public QObject {
public:
    ~PendingFlush() override { failPending(); }
};

void flushLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    {
        QMutexLocker lock(&g_mutex);
        if (g_flushPosted || !app)
            return;
        g_flushPosted = true;
    }
    auto* flush = new PendingFlush;
    flush->moveToThread(app->thread());
    flush->deleteLater();
}

// Without a window manager (the bare Xvfb of the test runs) the X server
// refuses the focus Qt asks for a window it has not mapped yet; the window
// takes it once shown. Nothing the code under test can change.
bool platformNoise(QString const& msg)
{
    return msg.startsWith(QLatin1String("QXcbConnection: XCB error: 8 (BadMatch)")) &&
           msg.contains(QLatin1String("major code: 42 (SetInputFocus)"));
}

void handler(QtMsgType type, QMessageLogContext const& ctx, QString const& msg)
{
    // Qt Test writes the line where it belongs in the output (and ends the
    // run on a fatal one).
    g_testlib(type, ctx, msg);
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtFatalMsg || platformNoise(msg))
        return;
    {
        QMutexLocker lock(&g_mutex);
        g_pending.append(
            {QStringLiteral("unexpected %1: \"%2\"").arg(LogCapture::typeName(type), msg).toUtf8(),
             QByteArray(ctx.file), ctx.line});
    }
    if (QThread::currentThread() == g_mainThread)
        failPending();
    else
        flushLater();
}

// A test function as Qt Test finds them.
bool isTestFunction(QMetaMethod const& method)
{
    if (method.access() != QMetaMethod::Private || method.parameterCount() != 0 ||
        method.returnType() != QMetaType::Void || method.methodType() != QMetaMethod::Slot)
        return false;
    const QByteArray name = method.name();
    return !name.isEmpty() && !name.endsWith("_data") && name != "initTestCase" &&
           name != "cleanupTestCase" && name != "init" && name != "cleanup";
}

// ZEF_TEST_PART=k/n (zef_add_qtest's PARTS): part k of n takes every n-th
// test function from the k-th on, so that each function runs in one part
// and a new one in some part. False, with the reason, when the value is set
// but gives no function: Qt Test would run every one for an empty list.
bool partFunctions(QObject const* suite, QList<QByteArray>& names, QByteArray& refusal)
{
    names.clear();
    if (!qEnvironmentVariableIsSet("ZEF_TEST_PART"))
        return true;
    const QByteArray value = qgetenv("ZEF_TEST_PART");
    const QList<QByteArray> part = value.split('/');
    const int k = part.value(0).toInt();
    const int n = part.value(1).toInt();
    QMetaObject const* meta = suite->metaObject();
    if (part.size() != 2 || n < 1 || k < 1 || k > n) {
        refusal = "ZEF_TEST_PART=" + value + " is not a part k/n with 1 <= k <= n";
        return false;
    }
    int index = 0;
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (isTestFunction(meta->method(i)) && index++ % n == k - 1)
            names << meta->method(i).name();
    }
    if (names.isEmpty()) {
        refusal = "ZEF_TEST_PART=" + value + ": " + meta->className() + " has " + QByteArray::number(index) +
                  " test functions, too few for " + QByteArray::number(n) + " parts";
        return false;
    }
    return true;
}

} // namespace

int SuiteLogCheck::run(QObject* suite, int argc, char** argv)
{
    g_mainThread = QThread::currentThread();
    QList<QByteArray> names;
    QByteArray refusal;
    if (!partFunctions(suite, names, refusal)) {
        std::fprintf(stdout, "FAIL!  : %s\n", refusal.constData());
        return 1;
    }
    std::vector<char*> arguments(argv, argv + argc);
    for (QByteArray const& name : names)
        arguments.push_back(const_cast<char*>(name.constData()));
    if (!names.isEmpty()) {
        argc = int(arguments.size());
        argv = arguments.data();
    }
    QTest::qInit(suite, argc, argv);
    // Qt Test has installed its own handler by now; ours goes in front of it.
    g_testlib = qInstallMessageHandler(&handler);
    int failed = QTest::qRun();
    qInstallMessageHandler(g_testlib);
    for (Unexpected const& u : takePending()) {
        std::fprintf(stdout, "FAIL!  : after the last test function: %s\n", u.text.constData());
        ++failed;
    }
    QTest::qCleanup();
    return qMin(failed, 127);
}

} // namespace zeftest

// zef_add_qtest links every suite with --wrap of QTest::qExec(QObject*, int,
// char**), so the suite's main (QTEST_MAIN and the like) comes here.
extern "C" int __wrap__ZN5QTest5qExecEP7QObjectiPPc(QObject* suite, int argc, char** argv)
{
    return zeftest::SuiteLogCheck::run(suite, argc, argv);
}
