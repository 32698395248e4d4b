#include <algorithm>

#include "app/AppDelegate.h"
#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "lock/ScreenManager.h"
#include "tests/support/Fixture.h"
#include "update/FileLock.h"
#include "update/SoftwareUpdater.h"

namespace nocten {
namespace {

class AppDelegateTest : public test::PlatformTest {
 protected:
  AppDelegateTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("blockStartHour", 23);
    loop.setWallClock(QDateTime(QDate(2026, 12, 16), QTime(23, 30)));
  }
};

TEST_F(AppDelegateTest, TheNightlyModeReportsTheTrustAndRefusesToQuitWhileLocked) {
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.mode(), AppDelegate::Mode::scheduled);
  ASSERT_NE(delegate.updaterController(), nullptr);
  EXPECT_NE(delegate.updaterController()->updater(), nullptr);
  EXPECT_EQ(fake.application.policy, Application::ActivationPolicy::accessory);
  EXPECT_EQ(printed().front(), "Accessibility permission OK.");
  ASSERT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
  EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());

  for (int request = 0; request < 2; ++request) {
    fake.output.lines.clear();
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_EQ(printed(), std::vector<std::string>{"Terminate blocked — still in blocking hours."});
  }
  delegate.applicationWillTerminate();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::idle);
  EXPECT_TRUE(delegate.applicationShouldTerminate());
}

TEST_F(AppDelegateTest, EveryCopyOfTheAppSeesANightWhileItsLockIsUp) {
  {
    AppDelegate delegate({"Nocten", "--scheduled"});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
    EXPECT_TRUE(NightLock::isUp());
    EXPECT_FALSE(NightLock::holdForInstall());
    delegate.applicationWillTerminate();
    EXPECT_FALSE(NightLock::isUp());
  }

  // A night that comes up while an install holds the file blocks at once and takes the file after.
  auto install = NightLock::holdForInstall();
  ASSERT_TRUE(install);
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::blocked);
  EXPECT_FALSE(NightLock::isUp());
  loop.advance(5);
  EXPECT_FALSE(NightLock::isUp());
  install.reset();
  loop.advance(1);
  EXPECT_TRUE(NightLock::isUp());

  // The windowed app's rehearsals are no night.
  AppDelegate windowed({"Nocten"});
  windowed.applicationDidFinishLaunching();
  delegate.applicationWillTerminate();
  EXPECT_FALSE(NightLock::isUp());
}

TEST_F(AppDelegateTest, WithoutTrustTheWarningsComeFirstAndTheDegradedNightMayQuit) {
  fake.accessibility.trusted = false;
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  ASSERT_GE(printed().size(), 3u);
  EXPECT_EQ(printed()[0],
            "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).");
  EXPECT_EQ(printed()[1], "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten");
  EXPECT_TRUE(printed()[2].starts_with("[a11y] Accessibility is OFF"));
  EXPECT_TRUE(delegate.applicationShouldTerminate());
}

// Where no permission can help (a Wayland session), the platform's own words follow the warnings.
TEST_F(AppDelegateTest, AnUntrustablePlatformSaysWhyAfterTheWarnings) {
  DebugLog::shared().setEnabled(true);
  fake.accessibility.trusted = false;
  fake.accessibility.cause = Accessibility::Cause{"the platform's line", "the platform's debug line"};
  AppDelegate delegate({"Nocten", "--scheduled"});
  delegate.applicationDidFinishLaunching();
  ASSERT_GE(printed().size(), 4u);
  EXPECT_TRUE(printed()[0].starts_with("WARNING: Accessibility not granted"));
  EXPECT_TRUE(printed()[1].starts_with("To fix: System Settings"));
  EXPECT_EQ(printed()[2], "the platform's line");
  EXPECT_TRUE(printed()[3].starts_with("[a11y] Accessibility is OFF"));
  // Among the start's lines (the updater says its own).
  const QStringList lines = DebugLog::shared().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return line.endsWith("  the platform's debug line");
  })) << lines.join('\n').toStdString();
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::idle);
}

TEST_F(AppDelegateTest, TheWindowedAppQuitsFreelyAndKeepsAnIdleLockController) {
  AppDelegate delegate({"Nocten"});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(delegate.mode(), AppDelegate::Mode::window);
  ASSERT_NE(delegate.updaterController(), nullptr);
  EXPECT_NE(delegate.updaterController()->updater(), nullptr);
  EXPECT_EQ(fake.application.policy, Application::ActivationPolicy::regular);
  ASSERT_NE(delegate.screenManager(), nullptr);
  EXPECT_EQ(delegate.screenManager()->state(), ScreenManager::State::idle);
  EXPECT_TRUE(delegate.applicationShouldTerminate());
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  EXPECT_TRUE(delegate.applicationShouldHandleReopen());
  EXPECT_TRUE(printed().empty());
  EXPECT_FALSE(fake.exit.exited());
}

TEST_F(AppDelegateTest, TheCardOpensTheAccessibilityList) {
  AppDelegate::openAccessibilitySettings();
  EXPECT_EQ(fake.workspace.opened,
            std::vector<std::string>{
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
}

}  // namespace
}  // namespace nocten
