#include <gtest/gtest.h>

#include "guide/OverlayWindowController.h"
#include "tests/support/Fixture.h"

namespace nocten::test {
namespace {

void expectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6);
  EXPECT_NEAR(actual.y, expected.y, 1e-6);
  EXPECT_NEAR(actual.width, expected.width, 1e-6);
  EXPECT_NEAR(actual.height, expected.height, 1e-6);
}

TEST(GuidePanelGeometry, AnchorsOverTheLowerPartOfTheWindowInsideTheVisibleFrame) {
  const Rect screen{0, 0, 1440, 875};
  const Rect lowered{0, 25, 1440, 850};
  struct Case {
    const char* name;
    Rect settings;
    Rect visible;
    Point origin;
  };
  const Case cases[] = {
      {"a window no wider than the panel beside the sidebar", {100, 200, 700, 500}, screen, {262, 214}},
      {"a wider window centres the panel right of the sidebar", {100, 200, 1000, 500}, screen, {412, 214}},
      {"bottom edge 2 pt above the visible frame", {100, 27, 700, 500}, lowered, {262, 41}},
      {"bottom edge 10 pt below it", {100, 15, 700, 500}, lowered, {262, 33}},
      {"near the right edge of the screen", {1200, 200, 700, 500}, screen, {902, 214}},
      {"past the left edge", {-300, 200, 700, 500}, screen, {8, 214}},
      {"bottom high up on the screen", {100, 800, 700, 500}, screen, {262, 758}},
      {"a screen left of and below the primary",
       {-1920, -300, 900, 600},
       {-1920, -400, 1920, 1040},
       {-1750 + (730 - 530) * 0.5 - 8, -286}},
      {"a visible frame too small for the panel: the upper bounds win",
       {0, 0, 700, 500},
       {0, 0, 400, 100},
       {400 - 530 - 8, 100 - 109 - 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OverlayWindowController::anchoredOrigin(c.settings, c.visible), c.origin);
  }
}

TEST(GuidePanelGeometry, SpringOfTheFlyIn) {
  struct Case {
    double t;
    double progress;
  };
  const Case cases[] = {
      {-0.05, 0},
      {0, 0},
      {0.1, 0.217532018563},
      {0.36, 0.821025553586},
      {0.5, 0.931692749411},
      // Not quite settled when the fly-in ends; its last step sets the target exactly.
      {0.72, 0.986399068534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(OverlayWindowController::launchProgress(c.t), c.progress, 1e-9);
  }
}

TEST(GuidePanelGeometry, FlyInPathBowsUpwardsAndInterpolatesTheSize) {
  const Rect from{0, 0, 100, 50};
  const Rect to{400, 300, 530, 109};
  struct Case {
    const char* name;
    Rect a;
    Rect b;
    double progress;
    Rect frame;
  };
  const Case cases[] = {
      {"start", from, to, 0, from},
      {"end", from, to, 1, to},
      {"half way, lifted by 18 % of the distance", from, to, 0.5, {200, 295.168642393, 315, 79.5}},
      {"a quarter", from, to, 0.25, {100, 183.876481795, 207.5, 64.75}},
      {"a short way is lifted by 44 pt at least",
       {600, 400, 100, 40},
       {620, 400, 100, 40},
       0.5,
       {610, 422, 100, 40}},
      {"a long way by 140 pt at most", {0, 0, 20, 20}, {2000, 0, 530, 109}, 0.5, {1000, 81.125, 275, 64.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(OverlayWindowController::curvedFrame(c.a, c.b, c.progress), c.frame);
  }
}

class GuidePanelController : public PlatformTest {
 protected:
  GuidePanelController() { fake.workspace.icon = QUrl(QStringLiteral("qrc:/icon.png")); }

  FakeWindow* panel() const { return fake.windows.live.empty() ? nullptr : *fake.windows.live.begin(); }

  GrantelHostApp hostApp{"Nocten", QUrl::fromLocalFile(QStringLiteral("/Applications/Nocten.app")), {}};
  int backs = 0;
  OverlayWindowController controller{hostApp, GrantelPanel::accessibility, [this] { ++backs; }};
  const Rect settings{100, 200, 1000, 500};
  const Rect visible{0, 0, 1440, 875};
  const Rect anchor{412, 214, 530, 109};
};

TEST_F(GuidePanelController, BuildsAPassivePanelAboveOtherWindowsAndShowsNothing) {
  FakeWindow* window = panel();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->spec.frame, (Rect{0, 0, 530, 109}));
  EXPECT_EQ(window->spec.levelValue, 25);
  EXPECT_FALSE(window->spec.canBecomeKey);
  EXPECT_FALSE(window->spec.opaque);
  EXPECT_FALSE(window->spec.blackBackground);
  EXPECT_TRUE(window->spec.hasShadow);
  EXPECT_EQ(window->spec.collectionBehavior, 1u | 16u | 64u | 256u);
  EXPECT_EQ(window->source, QUrl(QStringLiteral("qrc:/Nocten/Guide/OverlayContentView.qml")));
  EXPECT_FALSE(window->visible);
}

TEST_F(GuidePanelController, WithoutASourceOrWithAnEmptyOneAppearsAtTheAnchor) {
  for (const std::optional<Rect>& source :
       {std::optional<Rect>{}, std::optional<Rect>{Rect{300, 300, 0, 0}}}) {
    controller.present(source, settings, visible);
    EXPECT_FALSE(controller.isAnimatingLaunch());
    EXPECT_EQ(panel()->frame(), anchor);
    EXPECT_EQ(panel()->alpha(), 1);
    EXPECT_TRUE(panel()->visible);
    EXPECT_EQ(loop.pendingCount(), 0u);  // no display link
    controller.hide();
  }
}

TEST_F(GuidePanelController, FliesInFromTheSourceAndLandsOnTheTarget) {
  const Rect source{0, 0, 100, 50};
  const double start = loop.uptime();
  controller.present(source, settings, visible);
  EXPECT_TRUE(controller.isAnimatingLaunch());
  EXPECT_TRUE(panel()->visible);
  EXPECT_EQ(controller.launchToFrame(), anchor);
  expectNear(panel()->frame(), source);
  EXPECT_NEAR(panel()->alpha(), 0.9, 1e-9);

  loop.advance(0.2);
  const double p = OverlayWindowController::launchProgress(loop.uptime() - start);
  expectNear(panel()->frame(), OverlayWindowController::curvedFrame(source, anchor, p));
  EXPECT_NEAR(panel()->alpha(), 0.9 + 0.1 * p, 1e-9);

  loop.advance(0.6);
  EXPECT_FALSE(controller.isAnimatingLaunch());
  EXPECT_EQ(panel()->frame(), anchor);
  EXPECT_EQ(panel()->alpha(), 1);
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(GuidePanelController, HideStopsTheFlyInWhereItIsAndCloseLeavesNoWindow) {
  controller.present(Rect{0, 0, 100, 50}, settings, visible);
  loop.advance(0.2);
  const Rect stopped = panel()->frame();
  const double alpha = panel()->alpha();
  controller.hide();
  EXPECT_FALSE(controller.isAnimatingLaunch());
  EXPECT_FALSE(panel()->visible);
  loop.advance(1);
  EXPECT_EQ(panel()->frame(), stopped);
  EXPECT_EQ(panel()->alpha(), alpha);

  controller.close();
  EXPECT_EQ(controller.window(), nullptr);
  EXPECT_TRUE(fake.windows.live.empty());
  // A closed panel is not shown again.
  controller.present(std::nullopt, settings, visible);
  EXPECT_TRUE(fake.windows.live.empty());
  EXPECT_EQ(backs, 0);
}

}  // namespace
}  // namespace nocten::test
