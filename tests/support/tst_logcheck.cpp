// Three of these functions fail on purpose: CTest passes the suite when the
// output shows exactly those three failures (tests/support/CMakeLists.txt).
#include "LogCapture.h"

#include <QtConcurrent>
#include <QtTest>

class tst_LogCheck : public QObject {
    Q_OBJECT
private slots:
    void capturedWarningPasses();
    void informationPasses();
    void refusedFocusWithoutWindowManagerPasses();
    void otherFocusErrorFails();
    void mainThreadWarningFails();
    void workerWarningFails();
};

void tst_LogCheck::capturedWarningPasses()
{
    zeftest::LogCapture capture;
    qWarning("taken by the capture");
    ZEF_EXPECT_LOG(capture, {{QtWarningMsg, QStringLiteral("taken by the capture")}});
}

void tst_LogCheck::informationPasses()
{
    qInfo("an information line");
    qDebug("a debug line");
}

void tst_LogCheck::refusedFocusWithoutWindowManagerPasses()
{
    qWarning("QXcbConnection: XCB error: 8 (BadMatch), sequence: 1472, resource id: 2097235, major code: 42 "
             "(SetInputFocus), minor code: 0");
}

// Only BadMatch is the refused focus of a window not yet mapped.
void tst_LogCheck::otherFocusErrorFails()
{
    qWarning("QXcbConnection: XCB error: 3 (BadWindow), sequence: 1472, resource id: 2097235, major code: 42 "
             "(SetInputFocus), minor code: 0");
}

void tst_LogCheck::mainThreadWarningFails()
{
    qWarning("written on purpose");
}

void tst_LogCheck::workerWarningFails()
{
    QtConcurrent::run([] { qWarning("written on purpose by a worker"); }).waitForFinished();
}

QTEST_GUILESS_MAIN(tst_LogCheck)
#include "tst_logcheck.moc"
