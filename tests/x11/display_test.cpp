#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11.h"
#include "tests/support/XServer.h"

namespace nocten::linux_platform {
namespace {

// A server that resets when its last client leaves refuses connections while it resets; the
// layer's own connections (the keyboard grab, the key state, the idle time) wait it out.
TEST(OwnDisplay, AServerResettingBetweenTwoConnectionsIsWaitedOut) {
  auto resetting = test::XServer::startResettingXvfb();
  ASSERT_TRUE(resetting);
  const std::string ours = std::getenv("DISPLAY");
  ::setenv("DISPLAY", resetting->display().c_str(), 1);
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    _XDisplay* display = openOwnDisplay();
    if (!display) ++refused;
    closeOwnDisplay(display);
  }
  ::setenv("DISPLAY", ours.c_str(), 1);
  EXPECT_EQ(refused, 0);
}

// The handshake written to a server that has just gone: the attempt fails, the process lives on.
TEST(OwnDisplay, AConnectionWhosePeerHasGoneFailsWithoutEndingTheProcess) {
  void* connection = connectInTime([]() -> void* {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
    ::close(ends[1]);
    const char setup[] = "l";
    const bool written = ::write(ends[0], setup, sizeof setup) > 0;
    ::close(ends[0]);
    static int connected;
    return written ? &connected : nullptr;
  });
  EXPECT_EQ(connection, nullptr);
}

TEST(OwnDisplay, OnX11TheApplicationIsTrusted) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  EXPECT_TRUE(makeAccessibility()->isProcessTrusted());
}

}  // namespace
}  // namespace nocten::linux_platform
