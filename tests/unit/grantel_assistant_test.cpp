#include <gtest/gtest.h>

#include "guide/GrantelAssistant.h"
#include "guide/OverlayContent.h"
#include "guide/OverlayWindowController.h"
#include "tests/support/Fixture.h"

namespace nocten::test {
namespace {

const RunningApplication kSettings{400, "com.apple.systempreferences"};
const RunningApplication kEditor{500, "com.example.editor"};
const std::string kAccessibilityLink =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

// The panel's origin for a System Settings window at (100, 50), 800 × 600 in the window list on the
// 1440 × 900 screen: AppKit frame (100, 250, 800, 600).
constexpr Point kWindowAnchor{100 + 170 + (630 - 530) * 0.5 - 8, 264};
// With no qualifying window: the main screen's visible frame inset by 80 × 70.
constexpr Point kFallbackAnchor{80 + 170 + (1110 - 530) * 0.5 - 8, 84};

class GrantelAssistantTest : public PlatformTest {
 protected:
  GrantelAssistantTest() {
    fake.screens.list = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, "primary", 1}};
    fake.windowList.displays = {{1, {0, 0, 1440, 900}}};
    fake.workspace.running = {kEditor, kSettings};
    fake.workspace.frontmost = kEditor;
  }
  ~GrantelAssistantTest() override { assistant.reset(); }

  void present(std::optional<Rect> source = std::nullopt) {
    assistant->present(GrantelPanel::accessibility, hostApp, source);
  }
  void showSettingsWindow(Rect bounds = {100, 50, 800, 600}) {
    fake.windowList.windows = {{kSettings.processIdentifier, 0, bounds}};
  }

  // The one panel there may be.
  FakeWindow* panel() const {
    EXPECT_LE(fake.windows.live.size(), 1u);
    return fake.windows.live.empty() ? nullptr : *fake.windows.live.begin();
  }
  bool shownAt(Point origin) const {
    const FakeWindow* window = panel();
    return window && window->visible && window->frame() == Rect{origin.x, origin.y, 530, 109} &&
           window->alpha() == 1;
  }
  void expectIdle() const {
    EXPECT_EQ(assistant->overlayController(), nullptr);
    EXPECT_FALSE(assistant->isTracking());
    EXPECT_FALSE(assistant->didPresentCurrentOverlay());
    EXPECT_TRUE(fake.workspace.activationObservers.empty());
    EXPECT_TRUE(fake.windows.live.empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
  }

  GrantelHostApp hostApp{"Nocten", QUrl::fromLocalFile(QStringLiteral("/Applications/Nocten.app")), {}};
  std::unique_ptr<GrantelAssistant> assistant = std::make_unique<GrantelAssistant>();
};

TEST_F(GrantelAssistantTest, OpensThePaneAndShowsThePanelOnlyOnceSystemSettingsComesForward) {
  struct Case {
    const char* name;
    bool notified;  // the switch comes with the workspace's activation notification
    double shownWithin;
  };
  const Case cases[] = {{"at the activation", true, 0}, {"at the next tick without one", false, 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.workspace.frontmost = kEditor;
    fake.workspace.opened.clear();
    present();
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{kAccessibilityLink});
    ASSERT_NE(panel(), nullptr);
    loop.advance(1);
    EXPECT_FALSE(panel()->visible);
    EXPECT_FALSE(assistant->didPresentCurrentOverlay());

    showSettingsWindow();
    if (c.notified) {
      fake.workspace.activate(kSettings);
    } else {
      fake.workspace.frontmost = kSettings;
    }
    loop.advance(c.shownWithin);
    EXPECT_TRUE(shownAt(kWindowAnchor));
    EXPECT_TRUE(assistant->didPresentCurrentOverlay());
    assistant->dismiss();
  }
}

TEST_F(GrantelAssistantTest, PresentingAgainLeavesOnePanelOneTimerAndOneObserver) {
  fake.workspace.frontmost = kSettings;
  showSettingsWindow();
  present();
  FakeWindow* first = panel();
  ASSERT_TRUE(first && first->visible);
  const int firstId = first->id;
  present();
  ASSERT_EQ(fake.windows.live.size(), 1u);
  EXPECT_NE(panel()->id, firstId);
  EXPECT_TRUE(shownAt(kWindowAnchor));
  EXPECT_EQ(fake.workspace.activationObservers.size(), 1u);
  EXPECT_EQ(loop.pendingCount(), 1u);  // the tracking timer
  EXPECT_EQ(fake.workspace.opened.size(), 2u);
}

TEST_F(GrantelAssistantTest, FallsBackToTheMainScreenUntilTheWindowQualifies) {
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    Point fallback;
  };
  const Case cases[] = {
      {"main screen", fake.screens.list, kFallbackAnchor},
      {"no screen: 1100 × 800 at the origin", {}, {80 + 170 + (940 - 170 - 530) * 0.5 - 8, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.screens.list = c.screens;
    fake.windowList.windows = {};
    fake.workspace.frontmost = kSettings;
    present();
    EXPECT_TRUE(shownAt(c.fallback));

    // Only the main screen's visible frame is at hand without screens, so the window list's
    // conversion leaves the rectangle as it is: the anchor moves with what the window list gives.
    showSettingsWindow();
    loop.advance(0.15);
    const Rect frame = c.screens.empty() ? Rect{100, 50, 800, 600} : Rect{100, 250, 800, 600};
    const Rect visible = c.screens.empty() ? Rect{0, 0, 800, 600} : Rect{0, 0, 1440, 875};
    EXPECT_TRUE(shownAt(OverlayWindowController::anchoredOrigin(frame, visible)));

    // The window closed while System Settings stays in front: back to the fallback, still guiding.
    fake.windowList.windows = {};
    loop.advance(0.15);
    EXPECT_TRUE(shownAt(c.fallback));
    EXPECT_TRUE(assistant->isTracking());
    assistant->dismiss();
  }
}

TEST_F(GrantelAssistantTest, HidesWhileAnotherAppIsInFrontAndComesBackWithoutASecondFlyIn) {
  fake.workspace.frontmost = kSettings;
  showSettingsWindow();
  present(Rect{10, 10, 60, 40});
  EXPECT_TRUE(assistant->overlayController()->isAnimatingLaunch());
  loop.advance(1);
  EXPECT_TRUE(shownAt(kWindowAnchor));

  fake.workspace.activate(kEditor);
  loop.runPending();
  EXPECT_FALSE(panel()->visible);

  // Meanwhile the user moved the window.
  showSettingsWindow({300, 50, 800, 600});
  fake.workspace.activate(kSettings);
  loop.runPending();
  EXPECT_FALSE(assistant->overlayController()->isAnimatingLaunch());
  EXPECT_TRUE(shownAt({kWindowAnchor.x + 200, kWindowAnchor.y}));
  EXPECT_EQ(fake.windows.events.back(), "front " + std::to_string(panel()->id));
}

TEST_F(GrantelAssistantTest, AFlyInWhoseWindowMovesLandsOnTheNewAnchor) {
  fake.workspace.frontmost = kSettings;
  showSettingsWindow();
  present(Rect{10, 10, 60, 40});
  loop.advance(0.3);
  const Rect inFlight = panel()->frame();
  showSettingsWindow({300, 50, 800, 600});
  // The tick's refresh moves only the target: the fly-in keeps the panel.
  loop.advance(0.15);
  EXPECT_TRUE(assistant->overlayController()->isAnimatingLaunch());
  EXPECT_EQ(assistant->overlayController()->launchToFrame(),
            (Rect{kWindowAnchor.x + 200, kWindowAnchor.y, 530, 109}));
  EXPECT_NE(panel()->frame(), inFlight);
  loop.advance(0.5);
  EXPECT_TRUE(shownAt({kWindowAnchor.x + 200, kWindowAnchor.y}));
}

TEST_F(GrantelAssistantTest, ARefreshQueuedBeforeDismissChangesNothing) {
  present();
  showSettingsWindow();
  fake.workspace.activate(kSettings);  // queues a refresh
  ASSERT_EQ(loop.pendingCount(), 2u);
  assistant->dismiss();
  const int copies = fake.windowList.copies;
  loop.runPending();
  expectIdle();
  EXPECT_EQ(fake.windowList.copies, copies);
}

TEST_F(GrantelAssistantTest, QueuedRefreshesOfAnAssistantThatIsGoneDoNothing) {
  present();
  fake.workspace.activate(kSettings);
  assistant.reset();
  loop.advance(1);
  EXPECT_TRUE(fake.windows.live.empty());
  EXPECT_TRUE(fake.workspace.activationObservers.empty());
}

TEST_F(GrantelAssistantTest, TheBackButtonEndsTheGuideAndDismissingTwiceChangesNothing) {
  assistant->dismiss();
  expectIdle();

  fake.workspace.frontmost = kSettings;
  showSettingsWindow();
  present();
  ASSERT_TRUE(shownAt(kWindowAnchor));
  assistant->overlayController()->content()->backPressed();
  expectIdle();
  assistant->dismiss();
  expectIdle();
  EXPECT_EQ(fake.workspace.opened.size(), 1u);  // nothing closes or reopens System Settings
}

}  // namespace
}  // namespace nocten::test
