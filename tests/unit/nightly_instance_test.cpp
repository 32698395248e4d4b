#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "platform/linux/NightlyInstance.h"

namespace nocten::linux_platform {
namespace {

TEST(NightlyInstanceTest, OneFileForEveryScreenOfADisplay) {
  struct Case {
    const char* display;
    const char* file;
  };
  const Case cases[] = {
      {":0", "nightly-local_0.lock"},           {":0.1", "nightly-local_0.lock"},
      {"unix:0", "nightly-local_0.lock"},       {":12", "nightly-local_12.lock"},
      {"box:3.0", "nightly-box_3.lock"},        {"", "nightly-local_none.lock"},
      {"../x:1/../..", "nightly-.._x_1_.lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(nightlyInstanceFileName(c.display), c.file) << c.display;
}

TEST(NightlyInstanceTest, ASecondLockOnTheSameDisplayIsRefused) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString();
  ::setenv("DISPLAY", ":71", 1);
  EXPECT_TRUE(holdNightlyInstanceLock(path));
  EXPECT_FALSE(holdNightlyInstanceLock(path)) << "held by the first";
  ::setenv("DISPLAY", ":71.1", 1);
  EXPECT_FALSE(holdNightlyInstanceLock(path)) << "another screen of the same display";
  ::setenv("DISPLAY", ":72", 1);
  EXPECT_TRUE(holdNightlyInstanceLock(path)) << "another display";
  EXPECT_TRUE(holdNightlyInstanceLock(path + "/missing")) << "no lock file to be had: the night runs";
  ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace nocten::linux_platform
