#include <gtest/gtest.h>

#include "guide/SettingsWindowLocator.h"
#include "tests/support/Fixture.h"

namespace nocten::test {
namespace {

constexpr std::int32_t kSettingsPid = 400;
const RunningApplication kSettings{kSettingsPid, "com.apple.systempreferences"};
const RunningApplication kEditor{500, "com.example.editor"};

// One 1440 × 900 screen at the origin, display 1.
class SettingsWindowLocatorTest : public PlatformTest {
 protected:
  SettingsWindowLocatorTest() {
    fake.screens.list = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "primary", 1}};
    fake.windowList.displays = {{1, {0, 0, 1440, 900}}};
    fake.workspace.running = {kEditor, kSettings};
    fake.workspace.frontmost = kSettings;
  }

  static WindowInfo settingsWindow(Rect bounds, int layer = 0) { return {kSettingsPid, layer, bounds}; }
};

TEST_F(SettingsWindowLocatorTest, ChoosesTheLargestQualifyingWindowOfSystemSettings) {
  struct Case {
    const char* name;
    std::vector<WindowInfo> windows;  // front to back
    std::optional<Rect> frame;
  };
  const Case cases[] = {
      {"one window: the list's top-left rectangle in AppKit coordinates",
       {settingsWindow({100, 50, 800, 600})},
       Rect{100, 250, 800, 600}},
      {"another owner's larger window in front",
       {{kEditor.processIdentifier, 0, {0, 0, 1400, 850}}, settingsWindow({100, 50, 800, 600})},
       Rect{100, 250, 800, 600}},
      {"a window without an owner", {{std::nullopt, 0, {0, 0, 1400, 850}}}, std::nullopt},
      {"a larger window of another layer",
       {settingsWindow({0, 0, 1400, 850}, 3), settingsWindow({100, 50, 800, 600})},
       Rect{100, 250, 800, 600}},
      {"a sheet in front of the main window",
       {settingsWindow({300, 80, 500, 400}), settingsWindow({100, 50, 800, 600})},
       Rect{100, 250, 800, 600}},
      {"equal areas: the frontmost",
       {settingsWindow({10, 10, 800, 600}), settingsWindow({20, 20, 600, 800})},
       Rect{10, 290, 800, 600}},
      {"exactly 320 × 240 is too small", {settingsWindow({0, 0, 320, 240})}, std::nullopt},
      {"321 × 240 is too small", {settingsWindow({0, 0, 321, 240})}, std::nullopt},
      {"321 × 241 qualifies", {settingsWindow({0, 0, 321, 241})}, Rect{0, 659, 321, 241}},
      {"the window still opening, not yet listed", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.windowList.windows = c.windows;
    const auto snapshot = SettingsWindowLocator::frontmostWindow();
    ASSERT_EQ(snapshot.has_value(), c.frame.has_value());
    if (!snapshot) continue;
    EXPECT_EQ(*snapshot, (SettingsWindowSnapshot{kSettingsPid, *c.frame, {0, 0, 1440, 875}}));
  }
}

TEST_F(SettingsWindowLocatorTest, AnswersOnlyWhileSystemSettingsIsFrontmost) {
  fake.windowList.windows = {settingsWindow({100, 50, 800, 600})};
  struct Case {
    const char* name;
    std::optional<RunningApplication> frontmost;
    bool settingsInFront;
  };
  const Case cases[] = {
      {"System Settings", kSettings, true},
      {"another application", kEditor, false},
      {"an application without a bundle identifier", RunningApplication{600, std::nullopt}, false},
      {"a longer identifier", RunningApplication{601, "com.apple.systempreferences.helper"}, false},
      {"no application", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.workspace.frontmost = c.frontmost;
    EXPECT_EQ(SettingsWindowLocator::isSystemSettingsFrontmost(), c.settingsInFront);
    EXPECT_EQ(SettingsWindowLocator::frontmostWindow().has_value(), c.settingsInFront);
  }
}

TEST_F(SettingsWindowLocatorTest, TakesTheWindowsOfTheFirstProcessThatMayHaveAUserInterface) {
  using Policy = Application::ActivationPolicy;
  fake.windowList.windows = {{401, 0, {0, 0, 1000, 800}}, {402, 0, {0, 0, 900, 700}}};
  struct Case {
    const char* name;
    std::vector<RunningApplication> running;
    std::optional<std::int32_t> pid;
  };
  const Case cases[] = {
      {"the first is prohibited",
       {{401, "com.apple.systempreferences", Policy::prohibited},
        {402, "com.apple.systempreferences", Policy::regular}},
       402},
      {"all are prohibited: the first",
       {{401, "com.apple.systempreferences", Policy::prohibited},
        {402, "com.apple.systempreferences", Policy::prohibited}},
       401},
      {"not running", {kEditor}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.workspace.running = c.running;
    const auto snapshot = SettingsWindowLocator::frontmostWindow();
    ASSERT_EQ(snapshot.has_value(), c.pid.has_value());
    if (snapshot) {
      EXPECT_EQ(snapshot->pid, *c.pid);
    }
  }
}

TEST_F(SettingsWindowLocatorTest, ConvertsWithTheScreenThatHoldsTheLargestPartOfTheWindow) {
  // The second display right of the primary and 300 px lower, in the list's coordinates.
  const Screen primary{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "primary", 1};
  const Screen lower{{1440, -480, 1920, 1080}, {1440, -480, 1920, 1055}, "lower", 2};
  const Screen unnumbered{{1440, -480, 1920, 1080}, {1, 2, 3, 4}, "unnumbered", std::nullopt};
  fake.windowList.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 300, 1920, 1080}}};
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    Rect bounds;
    Rect frame;
    Rect visibleFrame;
  };
  const Case cases[] = {
      {"mostly on the lower screen",
       {primary, lower},
       {1300, 400, 800, 600},
       {1300, -100, 800, 600},
       lower.visibleFrame},
      {"mostly on the primary",
       {primary, lower},
       {700, 400, 800, 600},
       {700, -100, 800, 600},
       primary.visibleFrame},
      {"a screen without a display number is passed over",
       {unnumbered, primary},
       {1300, 400, 800, 600},
       {1300, -100, 800, 600},
       primary.visibleFrame},
      {"on no screen: unconverted, with the main screen's visible frame",
       {lower, primary},
       {5000, 5000, 800, 600},
       {5000, 5000, 800, 600},
       lower.visibleFrame},
      {"on no screen and without screens: a visible frame of the window's size",
       {},
       {5000, 5000, 800, 600},
       {5000, 5000, 800, 600},
       {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.screens.list = c.screens;
    fake.windowList.windows = {settingsWindow(c.bounds)};
    const auto snapshot = SettingsWindowLocator::frontmostWindow();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->frame, c.frame);
    EXPECT_EQ(snapshot->visibleFrame, c.visibleFrame);
  }
}

TEST_F(SettingsWindowLocatorTest, EqualShareOnTwoScreensGoesToTheFirst) {
  fake.screens.list = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "left", 1},
                       Screen{{1440, 0, 1440, 900}, {1440, 0, 1440, 870}, "right", 2}};
  fake.windowList.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1440, 900}}};
  fake.windowList.windows = {settingsWindow({1040, 100, 800, 600})};
  const auto snapshot = SettingsWindowLocator::frontmostWindow();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->visibleFrame, (Rect{0, 0, 1440, 875}));
}

TEST_F(SettingsWindowLocatorTest, ReadsTheWindowListAfreshAtEveryCall) {
  fake.windowList.windows = {settingsWindow({100, 50, 800, 600})};
  ASSERT_TRUE(SettingsWindowLocator::frontmostWindow());
  fake.windowList.windows = {settingsWindow({200, 50, 800, 600})};
  EXPECT_EQ(SettingsWindowLocator::frontmostWindow()->frame.x, 200);
  fake.workspace.frontmost = kEditor;
  const int copies = fake.windowList.copies;
  EXPECT_FALSE(SettingsWindowLocator::frontmostWindow());
  EXPECT_EQ(fake.windowList.copies, copies);  // nothing is listed while another app is in front
}

}  // namespace
}  // namespace nocten::test
