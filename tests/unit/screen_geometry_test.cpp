#include <gtest/gtest.h>

#include "platform/linux/ScreenGeometry.h"

namespace nocten::linux_platform {
namespace {

TEST(ScreenGeometry, SideBySideScreensInAppKitCoordinates) {
  struct Case {
    const char* name;
    std::vector<QtScreenGeometry> qt;  // primary first
    std::vector<Screen> appKit;
  };
  const Case cases[] = {
      {"taller screen right of the primary, tops aligned, a panel on top of both",
       {{{0, 0, 1440, 900}, {0, 25, 1440, 875}, "primary"},
        {{1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, "right"}},
       {{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "primary"},
        {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1055}, "right"}}},
      {"primary right of a taller screen, bottoms aligned",
       {{{1920, 180, 1440, 900}, {1920, 180, 1440, 900}, "primary"},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, "left"}},
       {{{0, 0, 1440, 900}, {0, 0, 1440, 900}, "primary"},
        {{-1920, 0, 1920, 1080}, {-1920, 40, 1920, 1040}, "left"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appKitScreens(c.qt), c.appKit);
    for (size_t i = 0; i < c.qt.size(); ++i) {
      EXPECT_EQ(qtRectFromAppKit(c.appKit[i].frame, c.qt.front().geometry), c.qt[i].geometry);
    }
  }
  EXPECT_TRUE(appKitScreens({}).empty());
}

}  // namespace
}  // namespace nocten::linux_platform
