#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>

#include "platform/linux/LinuxPlatform.h"
#include "tests/support/XServer.h"

// Tests of what the widgets module serves: an Xvfb of their own and the application object the
// windowed app makes, from the built bundle's module.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<nocten::test::XServer> server;
  if (::testing::GTEST_FLAG(list_tests)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    server = nocten::test::XServer::startXvfb();
    if (!server) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    qputenv("DISPLAY", server->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  const std::unique_ptr<QGuiApplication> app =
      nocten::linux_platform::makeWindowedApplication(argc, argv, NOCTEN_BUNDLE_DIR "/Contents/MacOS/Nocten");
  return RUN_ALL_TESTS();
}
