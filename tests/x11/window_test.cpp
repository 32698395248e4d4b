#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {
namespace {

class BlockerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(other.connected());
    const auto list = screens->screens();
    ASSERT_EQ(list.size(), 1u);
    screen = list.front();
    WindowSpec spec;
    spec.frame = screen.frame;
    spec.level = WindowLevel::screenSaver;
    spec.canBecomeKey = true;
    blocker = windows->create(spec);
  }

  // The blocker's X window once it is on screen, covering the whole screen.
  unsigned long shownBlocker() {
    unsigned long id = 0;
    waitUntil([&] { return (id = other.findOverrideRedirectWindow(0, 0, 1280, 800)) != 0; });
    return id;
  }

  std::unique_ptr<Screens> screens = linux_platform::makeScreens();
  std::unique_ptr<Windows> windows = linux_platform::makeWindows();
  XClient other;  // another application
  Screen screen;
  std::unique_ptr<PlatformWindow> blocker;
};

TEST_F(BlockerWindowTest, CoversItsScreenAndStaysAboveOtherWindows) {
  EXPECT_EQ(screen.frame, (Rect{0, 0, 1280, 800}));
  blocker->makeKeyAndOrderFront();
  const unsigned long id = shownBlocker();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(blocker->frame(), screen.frame);
  EXPECT_EQ(other.topmostViewableWindow(), id);

  // A window opened and raised over it goes below again.
  const unsigned long opened = other.createWindow();
  ASSERT_TRUE(other.isViewable(opened));
  EXPECT_TRUE(waitUntil([&] { return other.topmostViewableWindow() == id; }));
  other.raise(opened);
  spin(200);
  EXPECT_EQ(other.topmostViewableWindow(), id);

  // Unmapped by someone else, it comes back.
  other.unmap(id);
  EXPECT_TRUE(waitUntil([&] { return other.isViewable(id) && other.topmostViewableWindow() == id; }));

  // Ordered out, it stays out and no longer fights for the top.
  blocker->orderOut();
  EXPECT_TRUE(waitUntil([&] { return !other.isViewable(id); }));
  other.raise(opened);
  spin(200);
  EXPECT_FALSE(other.isViewable(id));
  EXPECT_EQ(other.topmostViewableWindow(), opened);
}

TEST_F(BlockerWindowTest, WithACompositorItStaysAmongTheTopLevelWindowsAndIsRaisedAgain) {
  // A compositing manager owns the overlay window: the blocker is raised over whatever comes above it.
  other.announceCompositor();
  blocker->makeKeyAndOrderFront();
  const unsigned long id = shownBlocker();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(other.overlayWindows().empty());
  const unsigned long opened = other.createWindow();
  EXPECT_TRUE(waitUntil([&] { return other.topmostViewableWindow() == id; }));
  for (int round = 0; round < 5; ++round) {
    other.raise(opened);
    EXPECT_TRUE(waitUntil([&] { return other.topmostViewableWindow() == id; })) << round;
  }
  blocker->orderOut();
  other.withdrawCompositor();
}

TEST_F(BlockerWindowTest, EveryStepOfAFadeReachesTheServerAsItHappens) {
  // A compositing manager fades the window by its opacity property: each step must be sent at once,
  // not when something next repaints (a plain black window repaints nothing while it fades).
  blocker->setAlpha(0);
  blocker->orderFrontRegardless();
  const unsigned long id = shownBlocker();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(waitUntil([&] { return other.opacity(id) == 0; }));
  blocker->animateAlpha(1.0, 4.0, nullptr);
  std::vector<double> seen;
  waitUntil(
      [&] {
        const double now = other.opacity(id);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        return now >= 1.0;
      },
      10000);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1.0);
  const auto between = std::count_if(seen.begin(), seen.end(), [](double v) { return v > 0 && v < 1; });
  EXPECT_GE(between, 5) << "the server saw the fade in " << seen.size() << " steps";
}

TEST_F(BlockerWindowTest, KeyHandlersGetMacKeyCodes) {
  std::vector<std::string> keys;
  blocker->setKeyHandlers({
      [&](std::uint16_t code) { keys.push_back("down " + std::to_string(code)); },
      [&](std::uint16_t code) { keys.push_back("up " + std::to_string(code)); },
      [&](std::uint16_t code, std::uint64_t flags) {
        keys.push_back("flags " + std::to_string(code) + " " + std::to_string(flags));
      },
  });
  blocker->makeKeyAndOrderFront();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() != nullptr; }));

  other.type(38);   // A
  other.press(50);  // left Shift
  other.type(9);    // Esc, shifted
  other.release(50);
  other.type(108);  // right Alt
  ASSERT_TRUE(waitUntil([&] { return keys.size() >= 8; }));
  EXPECT_EQ(keys, (std::vector<std::string>{"down 0", "up 0", "flags 56 131330", "down 53", "up 53",
                                            "flags 56 256", "flags 61 524608", "flags 61 256"}));

  // A held key repeats as key downs alone.
  keys.clear();
  other.setAutoRepeat(60, 20);
  other.press(65);  // Space
  spin(500);
  other.release(65);
  ASSERT_TRUE(waitUntil([&] { return !keys.empty() && keys.back() == "up 49"; }));
  ASSERT_GE(keys.size(), 4u);
  std::vector<std::string> expected(keys.size() - 1, "down 49");
  expected.push_back("up 49");
  EXPECT_EQ(keys, expected);
}

TEST(FloatingWindow, MovesWhenItsBackgroundIsDragged) {
  auto windows = linux_platform::makeWindows();
  WindowSpec spec;
  spec.frame = {100, 500, 200, 100};  // Qt: x 100, y 800 - 600 = 200
  spec.level = WindowLevel::floating;
  spec.opaque = false;
  spec.blackBackground = false;
  spec.movableByBackground = true;
  auto pill = windows->create(spec);
  pill->orderFrontRegardless();
  ASSERT_TRUE(waitUntil([] {
    const auto all = QGuiApplication::topLevelWindows();
    return std::any_of(all.begin(), all.end(), [](QWindow* window) { return window->isExposed(); });
  }));

  XClient mouse;
  mouse.drag(150, 250, 200, 280);
  EXPECT_TRUE(waitUntil([&] { return pill->frame() == Rect{150, 470, 200, 100}; })) << pill->frame().x;
}

}  // namespace
}  // namespace nocten::test
