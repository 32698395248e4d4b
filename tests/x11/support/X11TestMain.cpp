#include <gtest/gtest.h>

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/SignalWatcher.h"
#include "tests/support/XServer.h"

// Tests of the X11 layer: an Xvfb of their own and Qt on it, as the product runs.
int main(int argc, char** argv) {
  // Termination requests are read through signalfd; blocked before any thread starts, as in main().
  nocten::linux_platform::SignalWatcher::block({SIGINT, SIGHUP});
  ::testing::InitGoogleTest(&argc, argv);
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  std::unique_ptr<nocten::test::XServer> server;
  if (listing) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    // A white root, so that what a window leaves uncovered can be told from its black.
    server = nocten::test::XServer::startXvfb(1280, 800, {"-wr"});
    if (!server) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    qputenv("DISPLAY", server->display().c_str());
    // An X11 session, even when the tests are started from a Wayland desktop.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  qputenv("QT_QUICK_BACKEND", "software");
  // Qt's accessibility bridge looks for a session bus; the tests keep away from the user's.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
