#pragma once
// Captures every Qt log line (type and exact text) while alive, so tests can
// assert the exact warnings a component writes and fail on unexpected ones.

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

namespace zeftest {

struct LogLine {
    QtMsgType type = QtDebugMsg;
    QString text;
    bool operator==(LogLine const& o) const { return type == o.type && text == o.text; }
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    // Lines captured since construction or the last take()/clear().
    QList<LogLine> lines() const;
    QList<LogLine> take();
    void clear();

    // Empty when got equals want line by line; else a readable account of
    // the first difference followed by both lists.
    static QString diff(QList<LogLine> const& got, QList<LogLine> const& want);
    static QString typeName(QtMsgType t);

private:
    static void handler(QtMsgType type, QMessageLogContext const& ctx, QString const& msg);
    mutable QMutex m_mutex;
    QList<LogLine> m_lines;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
};

} // namespace zeftest

// Takes everything captured so far and compares it with the expected lines
// in order; any missing, extra or different line fails the test.
#define ZEF_EXPECT_LOG(capture, ...)                                                                         \
    do {                                                                                                     \
        const QList<zeftest::LogLine> zefWant_ = QList<zeftest::LogLine>(__VA_ARGS__);                       \
        const QString zefDiff_ = zeftest::LogCapture::diff((capture).take(), zefWant_);                      \
        QVERIFY2(zefDiff_.isEmpty(), qPrintable(zefDiff_));                                                  \
    } while (0)

#define ZEF_EXPECT_NO_LOG(capture) ZEF_EXPECT_LOG(capture, {})
