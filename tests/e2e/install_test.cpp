// The bundle started from outside an Applications folder, as a user who just unpacked it would.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <filesystem>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;

// A copy of the bundle in ~/Downloads, and none in ~/Applications.
std::string placeInDownloads(const Sandbox& box) {
  const std::string bundle = box.home() + "/Downloads/Nocten.app";
  fs::create_directories(box.home() + "/Downloads");
  fs::rename(box.bundle(), bundle);
  return bundle;
}

TEST(InstallE2E, ANightlyStartFromElsewhereSaysSoTakesNothingAndEndsWithZero) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  Sandbox box;
  box.installLaunchctl();
  const int hour = QDateTime::currentDateTime().time().hour();
  // Inside the blocking hours: a copy in the right place would lock the screen now.
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  const std::string bundle = placeInDownloads(box);

  QProcess night;
  night.setProcessEnvironment(box.environment(x->display()));
  night.start(QString::fromStdString(bundle + "/Contents/MacOS/Nocten"), {"--scheduled"});
  XConnection conn(x->display());
  ASSERT_TRUE(conn.ok());
  // Until it ends, nothing of it may hold the keyboard or show a window.
  bool tookSomething = false;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        tookSomething = tookSomething || !conn.canGrabKeyboard() || !conn.mappedWindows().empty();
        return night.state() == QProcess::NotRunning;
      },
      20000));
  EXPECT_FALSE(tookSomething);
  EXPECT_EQ(night.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(night.exitCode(), 0) << "launchd starts no second try";
  EXPECT_EQ(night.readAllStandardOutput().toStdString(),
            "ERROR: Nocten launched --scheduled from " + bundle + ", not /Applications.\n");
  EXPECT_FALSE(fs::exists(box.home() + "/Library/Application Support/one.tavirel.nocten.mac/nights.json"));
  EXPECT_TRUE(box.launchctlCalls().empty());
}

}  // namespace
}  // namespace nocten::e2e
