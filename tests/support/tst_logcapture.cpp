// The log capture is what every other suite relies on to assert exact lines.
#include "LogCapture.h"

#include <QtConcurrent>
#include <QtTest>

class TstLogCapture : public QObject {
    Q_OBJECT
private slots:
    void capturesTypeAndExactText()
    {
        zeftest::LogCapture cap;
        qWarning() << "ERROR from" << QStringLiteral("x y") << 3;
        qInfo("%s successfully written.", "a.ofdr");
        // noquote() removes quotes but not the separator, so the text's own trailing space and the
        // inserted one make the two spaces expected below.
        qCritical().noquote() << "f() - Unable to read file: "
                              << "/p";
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "ERROR from \"x y\" 3"},
                             {QtInfoMsg, "a.ofdr successfully written."},
                             {QtCriticalMsg, "f() - Unable to read file:  /p"}});
        // Passes only if the expectation above has already emptied the capture.
        ZEF_EXPECT_NO_LOG(cap);
    }

    void diffNamesFirstDifference()
    {
        // The lists part at their second entry, so the 1 in the message counts from zero.
        const QString d = zeftest::LogCapture::diff({{QtWarningMsg, "a"}, {QtWarningMsg, "b"}},
                                                    {{QtWarningMsg, "a"}, {QtWarningMsg, "c"}});
        QVERIFY(d.startsWith("log lines differ at line 1"));
        QVERIFY(zeftest::LogCapture::diff({}, {}).isEmpty());
    }

    void nestedCapturesRestoreOuter()
    {
        zeftest::LogCapture outer;
        {
            // Leaving this scope must hand logging back to outer, which must not have seen the
            // inner line.
            zeftest::LogCapture inner;
            qWarning("inner");
            ZEF_EXPECT_LOG(inner, {{QtWarningMsg, "inner"}});
        }
        qWarning("outer");
        ZEF_EXPECT_LOG(outer, {{QtWarningMsg, "outer"}});
    }

    void linesFromPoolThreadsAreKept()
    {
        zeftest::LogCapture cap;
        QVector<int> v(64);
        // blockingMap() returns after the last call, so the count is final when take() reads it.
        QtConcurrent::blockingMap(v, [](int&) { qWarning("pool"); });
        QCOMPARE(cap.take().size(), 64);
    }
};

QTEST_GUILESS_MAIN(TstLogCapture)
#include "tst_logcapture.moc"
