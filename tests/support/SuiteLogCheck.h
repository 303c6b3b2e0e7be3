#pragma once
// The log check of every suite. zef_add_qtest links each suite so that its
// QTest::qExec goes through run(): every warning or critical line that no
// LogCapture took fails the test function that wrote it; information and
// debug lines pass, and so does the X server's refusal of focus for a window
// not yet mapped (no window manager runs under the tests' Xvfb). A line from another thread fails the test
// function that runs when the main thread next handles deferred deletes (at the latest right after that
// function's cleanup()). QTest::ignoreMessage does not stop the failure: a test takes the lines it expects
// with a LogCapture.

class QObject;

namespace zeftest {

class SuiteLogCheck {
public:
    static int run(QObject* suite, int argc, char** argv);
};

} // namespace zeftest
