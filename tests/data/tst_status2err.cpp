// Kernel status to error code: codes, texts and the one warning line.
#include "LogCapture.h"
#include "status2err.h"

#include <QtTest>

namespace {

// Everything in the warning line up to the text. mapping() appends the text in double quotes, so a
// changed signature or prefix in the logged line fails every row that has a text.
const QString C_Line =
    "datalib::Error mathlib::INTEL_LIB::status2err(IppStatus, QString*) : ERROR from Intel IPP: ";

// Asks the library itself for the text, so the rows that use it follow the linked library's
// wording. The cast lets plain integers from the rows be passed as a status.
QString kernelText(int status)
{
    return QString::fromUtf8(ippGetStatusString(static_cast<IppStatus>(status)));
}

} // namespace

class TstStatus2Err : public QObject {
    Q_OBJECT
private slots:
    void mapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("bad argument") << -5 << 129u << kernelText(-5);
        QTest::newRow("listed error with text") << -8 << 133u << kernelText(-8);
        // An unlisted status still gives code 133, the same as a listed error; only the text, with
        // the number at its end, tells the two apart.
        QTest::newRow("-1 unlisted") << -1 << 133u << "Unexpected status value: status = -1";
        QTest::newRow("-3 unlisted") << -3 << 133u << "Unexpected status value: status = -3";
        QTest::newRow("2 unlisted warning") << 2 << 133u << "Unexpected status value: status = 2";
        QTest::newRow("-226 gap") << -226 << 133u << "Unexpected status value: status = -226";
        QTest::newRow("-10000 below") << -10000 << 133u << "Unexpected status value: status = -10000";
        QTest::newRow("53 above") << 53 << 133u << "Unexpected status value: status = 53";
        QTest::newRow("int max") << 2147483647 << 133u << "Unexpected status value: status = 2147483647";
        // Listed statuses our layer has no text for: the code alone.
        QTest::newRow("-9999 listed, no text") << -9999 << 133u << kernelText(-9999);
        QTest::newRow("52 listed warning") << 52 << 133u << kernelText(52);
        QTest::newRow("1 listed warning") << 1 << 133u << kernelText(1);
        QTest::newRow("6 listed warning") << 6 << 133u << kernelText(6);
        QTest::newRow("-2 listed") << -2 << 133u << kernelText(-2);
    }
    void mapping()
    {
        QFETCH(int, status);
        QFETCH(uint, code);
        QFETCH(QString, text);
        const auto st = static_cast<IppStatus>(status);
        zeftest::LogCapture cap;

        // Filled beforehand so that rows with an empty text prove the call clears or replaces what
        // the caller had there.
        QString message = "earlier text";
        QCOMPARE(mathlib::INTEL_LIB::status2err(st, &message), datalib::Error(code));
        QCOMPARE(message, text);
        ZEF_EXPECT_NO_LOG(cap);

        // Without a message pointer the text goes to the log instead. A status with an empty text
        // must log nothing at all, so the wanted list is then empty rather than one line with
        // empty quotes.
        const QList<zeftest::LogLine> want =
            text.isEmpty() ? QList<zeftest::LogLine>{}
                           : QList<zeftest::LogLine>{{QtWarningMsg, C_Line + '"' + text + '"'}};
        // The omitted pointer, the explicit null and the outer mathlib function must behave alike.
        // Each check wants the single line of its own call, so lines of an earlier call must be
        // gone from the capture by then.
        QCOMPARE(mathlib::INTEL_LIB::status2err(st), datalib::Error(code));
        ZEF_EXPECT_LOG(cap, want);
        QCOMPARE(mathlib::INTEL_LIB::status2err(st, nullptr), datalib::Error(code));
        ZEF_EXPECT_LOG(cap, want);
        QCOMPARE(mathlib::status2err(st), datalib::Error(code));
        ZEF_EXPECT_LOG(cap, want);
    }

    void successIsSilent()
    {
        zeftest::LogCapture cap;
        QString message = "earlier text";
        QCOMPARE(mathlib::INTEL_LIB::status2err(ippStsNoErr, &message), datalib::Error(0));
        QVERIFY(message.isEmpty());
        QCOMPARE(mathlib::status2err(ippStsNoErr), datalib::Error(0));
        ZEF_EXPECT_NO_LOG(cap);
    }

    void kernelTextsUsedByTheMapping()
    {
        QVERIFY(!kernelText(-5).isEmpty());
        QVERIFY(!kernelText(-8).isEmpty());
        QVERIFY(!kernelText(6).isEmpty()); // a listed warning with a text: logged like an error
        QVERIFY(kernelText(-9999).isEmpty());
    }

    void exactlyTheListedStatusesAreKnown()
    {
        // 133 listed statuses besides 0 and -5, all within [-9999, 52].
        int known = 0;
        QString message;
        // The scan runs past both ends of the listed range, so a status wrongly known at -10000 or
        // 53 would raise the count above 133.
        for (int s = -10050; s <= 100; ++s) {
            const datalib::Error e = mathlib::INTEL_LIB::status2err(static_cast<IppStatus>(s), &message);
            if (s == 0) {
                QCOMPARE(e, datalib::Error(0));
                continue;
            }
            // Every status but 0 is an error here, even positive warnings. Listed ones are counted
            // by the lack of the "Unexpected" text, so those with an empty text count too; -5 is
            // left out because it has its own code.
            QCOMPARE(e, datalib::Error(s == -5 ? 129 : 133));
            if (s != -5 && !message.startsWith("Unexpected status value"))
                ++known;
        }
        QCOMPARE(known, 133);
    }
};

QTEST_GUILESS_MAIN(TstStatus2Err)
#include "tst_status2err.moc"
