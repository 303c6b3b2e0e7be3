#pragma once
// A small QML host for end-to-end tests: loads one QML file, registers the
// QML types through the given function and installs the automation service
// on the first root window, so single screens can be driven over D-Bus
// before the whole program exists.
//
// zef_qml_test_host passes registerLinkQmlTypes(); a program with its own
// full registration (which already includes the link types) builds its own
// host with that function instead: call one or the other, never both.
//
// Command line: [--app-name NAME] [--quit-on-eof] <file.qml>
//   --app-name     application name of the service (default "ZEF_UserInterface")
//   --quit-on-eof  end the event loop when standard input closes, so a
//                  harness can end the host cleanly (service name released)

namespace zeftest {

using QmlTypeRegistration = void (*)();

int runQmlTestHost(int argc, char** argv, QmlTypeRegistration registerTypes);

} // namespace zeftest
