#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/XServer.h"

namespace nocten {
namespace {

// This test program runs Qt offscreen: a display that can be reached must not make it trusted, or a
// night that began without a display would take the keyboard behind windows nobody sees.
TEST(LinuxTrust, AnApplicationOffTheDisplayIsNeverTrusted) {
  auto x = test::XServer::startXvfb();
  ASSERT_TRUE(x);
  const char* previous = std::getenv("DISPLAY");
  const std::string saved = previous ? previous : "";
  ::setenv("DISPLAY", x->display().c_str(), 1);
  EXPECT_TRUE(linux_platform::displayReachable());
  EXPECT_FALSE(linux_platform::makeAccessibility()->isProcessTrusted());
  if (previous) {
    ::setenv("DISPLAY", saved.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace nocten
