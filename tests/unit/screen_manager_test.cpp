#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/AppSupport.h"
#include "core/DebugLog.h"
#include "core/NightLog.h"
#include "core/UserDefaults.h"
#include "lock/BypassController.h"
#include "lock/ScreenManager.h"
#include "platform/KeyCodes.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using State = ScreenManager::State;
using test::FakeWindow;
using test::readText;

const Screen kLeft{{0, 0, 1280, 800}, {0, 0, 1280, 775}, "A"};
const Screen kRight{{1280, 0, 1280, 800}, {1280, 0, 1280, 800}, "B"};

class ScreenManagerTest : public test::PlatformTest {
 protected:
  ScreenManagerTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("blockStartHour", 23);
    defaults.set("blockEndHour", 6);
    loop.setWallClock(QDateTime(QDate(2026, 12, 16), QTime(23, 30)));
    fake.screens.list = {kLeft, kRight};
  }

  void at(int hour, int minute, int second = 0) {
    const QDate day = hour < 12 ? QDate(2026, 12, 17) : QDate(2026, 12, 16);
    loop.setWallClock(QDateTime(day, QTime(hour, minute, second)));
  }

  std::vector<FakeWindow*> visibleBlockers() const {
    std::vector<FakeWindow*> result;
    for (auto* window : fake.windows.visibleWindows()) {
      if (window->spec.level == WindowLevel::screenSaver) result.push_back(window);
    }
    return result;
  }

  FakeWindow* visibleOfLevel(int levelValue) const {
    for (auto* window : fake.windows.visibleWindows()) {
      if (window->spec.level == WindowLevel::floating && window->spec.levelValue == levelValue) return window;
    }
    return nullptr;
  }

  std::size_t countEvents(const std::string& prefix) const {
    return std::count_if(fake.windows.events.begin(), fake.windows.events.end(),
                         [&](const std::string& e) { return e.starts_with(prefix); });
  }

  // Holds every required key through the tap, as a user would, until the hold completes.
  void holdRequiredKeys() {
    std::uint64_t flags = EventFlags::nonCoalesced;
    for (const auto& key : manager.bypassController().requiredKeys()) {
      if (key.isModifier) {
        flags |= test::modifierSideBit(key.keyCode);
        fake.keyboardTaps.send({KeyEventType::flagsChanged, key.keyCode, flags});
      } else {
        fake.keyState.down.insert(key.keyCode);
        fake.keyboardTaps.send({KeyEventType::keyDown, key.keyCode, flags});
      }
    }
    loop.advance(manager.bypassController().holdDuration() + 0.2);
  }

  void releaseKeys() {
    for (const auto& key : manager.bypassController().requiredKeys()) {
      fake.keyState.down.erase(key.keyCode);
      fake.keyboardTaps.send({key.isModifier ? KeyEventType::flagsChanged : KeyEventType::keyUp, key.keyCode,
                              EventFlags::nonCoalesced});
    }
  }

  std::string unlockLog() const { return readText(home() + "/Library/Logs/Nocten/nocten-unlock.log"); }

  ScreenManager manager;
};

TEST_F(ScreenManagerTest, ActivateExitsWithTheFirstReasonNotToBlock) {
  struct Case {
    bool onboarded;
    bool enabled;
    int start, end;
    std::string line;
  };
  const Case cases[] = {
      {false, false, 23, 6, "Onboarding not complete — not blocking. Exiting."},
      {true, false, 23, 6, "Nocten is disabled by the user — not blocking. Exiting."},
      {true, true, 0, 6, "Outside blocking hours (0:00–6:00). Exiting."},
      {true, true, 6, 6, "Outside blocking hours (6:00–6:00). Exiting."},
  };
  for (const auto& c : cases) {
    fake.output.lines.clear();
    fake.exit.statuses.clear();
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", c.onboarded);
    defaults.set("blockingEnabled", c.enabled);
    defaults.set("blockStartHour", c.start);
    defaults.set("blockEndHour", c.end);
    ScreenManager fresh;
    fresh.activate(true);
    EXPECT_EQ(printed(), std::vector<std::string>{c.line});
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
    EXPECT_EQ(fresh.state(), State::idle);
    EXPECT_TRUE(fake.windows.events.empty());
    EXPECT_EQ(fake.keyboardTaps.createCalls, 0);
    loop.resume();
  }
}

TEST_F(ScreenManagerTest, BlockingCoversEveryScreenLocksDownAndRecordsTheNight) {
  manager.activate(true);
  EXPECT_EQ(manager.state(), State::blocked);
  EXPECT_TRUE(manager.overlayFadesIn());
  const auto blockers = visibleBlockers();
  ASSERT_EQ(blockers.size(), 2u);
  std::vector<Rect> frames;
  for (auto* window : blockers) {
    frames.push_back(window->spec.frame);
    EXPECT_EQ(window->alphaValue, 0.0);
    EXPECT_EQ(window->source.toString(), "qrc:/Nocten/Lock/BlockerOverlayView.qml");
    EXPECT_TRUE(window->spec.canBecomeKey);
    EXPECT_EQ(window->spec.collectionBehavior, 337u);
  }
  std::sort(frames.begin(), frames.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
  EXPECT_EQ(frames, (std::vector<Rect>{kLeft.frame, kRight.frame}));
  EXPECT_EQ(fake.application.presentation, 378u);
  ASSERT_NE(fake.keyboardTaps.only(), nullptr);
  EXPECT_TRUE(fake.keyboardTaps.only()->enabled);
  EXPECT_TRUE(printed().empty());

  loop.advance(OVERLAY_FADE_IN_DURATION + 0.1);
  for (auto* window : visibleBlockers()) EXPECT_EQ(window->alphaValue, 1.0);
  EXPECT_EQ(countEvents("animate"), 2u);
  const auto records = NightLog::load();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].night, "2026-12-16");
}

TEST_F(ScreenManagerTest, EveryKeyOfTheNightIsSwallowed) {
  manager.activate(true);
  for (std::uint16_t code : {KeyCode::a, KeyCode::space, KeyCode::escape, KeyCode::returnKey}) {
    EXPECT_TRUE(fake.keyboardTaps.send({KeyEventType::keyDown, code, EventFlags::nonCoalesced})) << code;
    EXPECT_TRUE(fake.keyboardTaps.send({KeyEventType::keyUp, code, EventFlags::nonCoalesced})) << code;
  }
  EXPECT_TRUE(fake.keyboardTaps.send({KeyEventType::flagsChanged, KeyCode::leftShift,
                                      EventFlags::nonCoalesced | EventFlags::shift | EventFlags::leftShift}));
}

TEST_F(ScreenManagerTest, ATapThatCannotStartLeavesTheWindowsToCatchTheKeys) {
  fake.keyboardTaps.failCreate = true;
  manager.activate(true);
  EXPECT_EQ(printed(),
            (std::vector<std::string>{
                "Failed to create event tap. Is Accessibility permission granted?",
                "Warning: KeyInterceptor failed to start. Keyboard events will only be captured via window.",
            }));
  const auto key = manager.bypassController().requiredKeys().back();
  ASSERT_FALSE(key.isModifier);
  visibleBlockers().front()->handlers.keyDown(key.keyCode);
  EXPECT_EQ(manager.bypassController().pressedKeys().count(key.keyCode), 1u);
}

class NightEndTest : public ScreenManagerTest {};

TEST_F(NightEndTest, TheThirtySecondCheckTearsDownAndExits) {
  at(5, 59, 35);
  manager.activate(true);
  loop.advance(31);
  EXPECT_EQ(printed(), std::vector<std::string>{"Blocking hours ended. Exiting cleanly."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_TRUE(fake.windows.visibleWindows().empty());
  EXPECT_EQ(fake.application.presentation, 0u);
  EXPECT_TRUE(fake.keyboardTaps.live.empty());
}

TEST_F(NightEndTest, TheWatchdogExitsWithoutTeardownAtItsTenSecondTicks) {
  at(5, 59, 45);
  manager.activate(true);
  loop.advance(10);
  EXPECT_TRUE(printed().empty()) << "05:59:55 is still inside";
  loop.advance(10);
  EXPECT_EQ(printed(), std::vector<std::string>{"[watchdog] Outside blocking hours. Force exiting."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_EQ(visibleBlockers().size(), 2u);
  EXPECT_EQ(fake.application.presentation, 378u);
}

TEST_F(NightEndTest, WakingAfterTheHoursTearsDownBeforeTheLine) {
  manager.activate(true);
  loop.advance(5);
  fake.workspace.fireWillSleep();
  at(6, 0, 10);
  fake.workspace.fireDidWake();
  EXPECT_EQ(printed(), std::vector<std::string>{"Woke outside blocking hours. Exiting."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_TRUE(fake.windows.visibleWindows().empty());
  EXPECT_TRUE(fake.workspace.wakeObservers.empty());
}

TEST_F(NightEndTest, SleepAndWakeInsideTheHoursOnlyDropAHold) {
  manager.activate(true);
  const auto key = manager.bypassController().requiredKeys().back();
  fake.keyState.down.insert(key.keyCode);
  fake.keyboardTaps.send({KeyEventType::keyDown, key.keyCode, EventFlags::nonCoalesced});
  fake.workspace.fireWillSleep();
  EXPECT_TRUE(manager.bypassController().pressedKeys().empty());
  fake.workspace.fireDidWake();
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(manager.state(), State::blocked);
}

TEST_F(ScreenManagerTest, AScreenChangeRebuildsOnlyWhenTheFramesDifferAndOnlyWhileBlocked) {
  manager.activate(true);
  loop.advance(3);
  const auto created = countEvents("create");
  fake.screens.change({kLeft, kRight});
  EXPECT_EQ(countEvents("create"), created) << "same frames: nothing";

  fake.windows.events.clear();
  const Screen added{{2560, 0, 1024, 768}, {2560, 0, 1024, 768}, "C"};
  fake.screens.change({kLeft, kRight, added});
  EXPECT_FALSE(manager.overlayFadesIn());
  ASSERT_EQ(visibleBlockers().size(), 3u);
  for (auto* window : visibleBlockers()) EXPECT_EQ(window->alphaValue, 1.0) << "no fade on a rebuild";
  // Every new window is in front before the first old one goes.
  const auto& events = fake.windows.events;
  const auto firstOut =
      std::find_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("out"); });
  ASSERT_NE(firstOut, events.end());
  EXPECT_EQ(std::count_if(events.begin(), firstOut, [](auto& e) { return e.starts_with("front"); }), 3);
  EXPECT_EQ(std::count_if(firstOut, events.end(), [](auto& e) { return e.starts_with("out"); }), 2);
  EXPECT_EQ(fake.application.presentation, 378u);
}

TEST_F(ScreenManagerTest, DeactivateTwiceOrWhileIdleIsHarmless) {
  manager.deactivate();
  manager.activate(true);
  manager.deactivate();
  manager.deactivate();
  EXPECT_EQ(manager.state(), State::idle);
  EXPECT_TRUE(fake.windows.visibleWindows().empty());
  EXPECT_TRUE(fake.keyboardTaps.live.empty());
  EXPECT_TRUE(fake.screens.observers.empty());
  loop.advance(600);
  EXPECT_TRUE(printed().empty());
  EXPECT_FALSE(fake.exit.exited());
}

class GraceTest : public ScreenManagerTest {};

TEST_F(GraceTest, AnUnlockIsLoggedLiftsTheLockAndBlocksAgainWithTheLongerHold) {
  loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(23, 41, 7)));
  manager.activate(true);
  holdRequiredKeys();
  EXPECT_EQ(manager.state(), State::grace);
  EXPECT_EQ(printed(), std::vector<std::string>{"[grace] unlock #1 logged"});
  EXPECT_EQ(unlockLog(), "2026-03-05 23:41:37 — unlocked (#1, held 30s)\n");
  EXPECT_TRUE(manager.showUnlockConfirm());
  EXPECT_EQ(fake.application.presentation, 378u) << "still locked during the confirmation";

  loop.advance(4);
  EXPECT_FALSE(manager.showUnlockConfirm());
  EXPECT_TRUE(visibleBlockers().empty());
  EXPECT_EQ(fake.application.presentation, 0u);
  FakeWindow* pill = visibleOfLevel(5);
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->source.toString(), "qrc:/Nocten/Lock/GraceCountdownView.qml");
  EXPECT_LT(manager.graceSecondsRemaining(), 300);

  releaseKeys();
  loop.advance(300);
  EXPECT_EQ(manager.state(), State::blocked);
  EXPECT_EQ(printed().back(), "[reblock] next bypass requires 60s hold (unlock #2)");
  EXPECT_EQ(manager.bypassController().holdDuration(), 60.0);
  EXPECT_EQ(visibleBlockers().size(), 2u);
  EXPECT_EQ(visibleOfLevel(5), nullptr) << "the pill goes with the re-block";
  EXPECT_EQ(fake.application.presentation, 378u);
}

TEST_F(GraceTest, AnUnlockLineThatCouldNotBeWrittenIsNotSaidToBeLogged) {
  const std::string log = home() + "/Library/Logs/Nocten/nocten-unlock.log";
  std::filesystem::create_directories(log);
  manager.activate(true);
  holdRequiredKeys();
  EXPECT_EQ(manager.state(), State::grace);
  EXPECT_EQ(printed(), std::vector<std::string>{"[grace] unlock #1 NOT logged: cannot write " + log +
                                                ": Is a directory"});
}

TEST_F(GraceTest, TheKeyboardIsTakenBeforeAnyWindowOfABlockIsBuilt) {
  // Keys typed while the windows and their views are built would reach the focused application.
  fake.keyboardTaps.onCreate = [&] { fake.windows.log("tap"); };
  manager.activate(true);
  holdRequiredKeys();
  releaseKeys();
  loop.advance(GRACE_PERIOD_DURATION + 5);
  ASSERT_EQ(manager.state(), State::blocked);
  std::vector<std::string> order;
  for (const auto& event : fake.windows.events) {
    if (event == "tap" || event.starts_with("create")) order.push_back(event.substr(0, 6));
  }
  // The night's block, the grace pill, the re-block.
  EXPECT_EQ(order,
            (std::vector<std::string>{"tap", "create", "create", "create", "tap", "create", "create"}));
}

TEST_F(GraceTest, LaterUnlocksKeepTheLastHoldDuration) {
  manager.activate(true);
  for (int unlock = 1; unlock <= 3; ++unlock) {
    holdRequiredKeys();
    releaseKeys();
    loop.advance(301);
  }
  EXPECT_EQ(printed().back(), "[reblock] next bypass requires 60s hold (unlock #4)");
  std::vector<std::string> lines;
  std::istringstream in(unlockLog());
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
  EXPECT_EQ(lines, (std::vector<std::string>{"— unlocked (#1, held 30s)", "— unlocked (#2, held 60s)",
                                             "— unlocked (#3, held 60s)"}));
}

TEST_F(GraceTest, AGracePeriodEndingAfterTheHoursExitsWithoutRebuilding) {
  at(5, 50);
  manager.activate(true);
  holdRequiredKeys();
  releaseKeys();
  while (manager.graceSecondsRemaining() > 1) loop.advance(0.01);
  // Just past the watchdog's and the time check's ticks, so that the last grace tick is the first
  // check to see the hours over.
  loop.advance(0.95);
  const auto created = countEvents("create");
  fake.output.lines.clear();
  at(6, 0, 5);
  loop.advance(0.1);
  EXPECT_EQ(printed(),
            std::vector<std::string>{"Blocking hours ended during grace period. Exiting cleanly."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_EQ(countEvents("create"), created);
}

TEST_F(GraceTest, ASecondCompletionDuringGraceIsIgnored) {
  manager.activate(true);
  holdRequiredKeys();
  const auto lines = printed();
  holdRequiredKeys();
  EXPECT_EQ(printed(), lines);
  EXPECT_EQ(manager.unlockCount(), 1);
}

TEST_F(GraceTest, ALiftVoidedByANewGenerationNeverFinishes) {
  manager.activate(true);
  holdRequiredKeys();
  manager.deactivate();
  loop.advance(10);
  EXPECT_EQ(visibleOfLevel(5), nullptr);
  EXPECT_TRUE(fake.windows.visibleWindows().empty());
  EXPECT_FALSE(manager.showUnlockConfirm());
  EXPECT_FALSE(manager.isFadingOut()) << "the content fade of the voided lift never starts";
}

TEST_F(GraceTest, TheTapKeepsSwallowingForTwoSecondsAfterTheLift) {
  manager.activate(true);
  holdRequiredKeys();
  loop.advance(3.4);
  ASSERT_EQ(manager.state(), State::grace);
  ASSERT_EQ(visibleOfLevel(5), nullptr) << "lift not finished yet";
  loop.advance(0.3);
  ASSERT_NE(visibleOfLevel(5), nullptr);
  EXPECT_TRUE(fake.keyboardTaps.send({KeyEventType::keyDown, KeyCode::a, EventFlags::nonCoalesced}));
  loop.advance(1.5);
  EXPECT_TRUE(fake.keyboardTaps.send({KeyEventType::keyDown, KeyCode::a, EventFlags::nonCoalesced}));
  loop.advance(0.6);
  EXPECT_FALSE(fake.keyboardTaps.send({KeyEventType::keyDown, KeyCode::a, EventFlags::nonCoalesced}));
  EXPECT_TRUE(fake.keyboardTaps.live.empty());
}

TEST_F(GraceTest, ThePillHasAFloorAndSitsTwentyFourPointsInsideTheVisibleFrame) {
  const std::pair<Size, Size> cases[] = {{{100, 20}, {220, 56}}, {{300, 60}, {308, 68}}};
  for (const auto& [fitting, size] : cases) {
    fake.windows.defaultFitting = fitting;
    manager.activate(true);
    holdRequiredKeys();
    loop.advance(4);
    FakeWindow* pill = visibleOfLevel(5);
    ASSERT_NE(pill, nullptr);
    const Rect visible = kLeft.visibleFrame;
    EXPECT_EQ(pill->frameValue.width, size.width);
    EXPECT_EQ(pill->frameValue.height, size.height);
    EXPECT_EQ(pill->frameValue.maxX(), visible.maxX() - 24);
    EXPECT_EQ(pill->frameValue.maxY(), visible.maxY() - 24);
    EXPECT_FALSE(pill->spec.canBecomeKey);
    EXPECT_TRUE(pill->spec.movableByBackground);
    EXPECT_TRUE(pill->spec.hasShadow);
    releaseKeys();
    manager.deactivate();
  }
}

class DegradedTest : public ScreenManagerTest {
 protected:
  DegradedTest() {
    fake.accessibility.trusted = false;
    DebugLog::shared().setEnabled(true);
  }
  std::size_t cardCount() const {
    std::size_t count = 0;
    for (FakeWindow* w : fake.windows.live) count += w->spec.levelValue == 3 ? 1 : 0;
    return count;
  }
  bool debugHas(const QString& text) const {
    for (const QString& line : DebugLog::shared().lines()) {
      if (line.endsWith(text)) return true;
    }
    return false;
  }
};

TEST_F(DegradedTest, WithoutTrustTheNightShowsTheCardAndDoesNotBlock) {
  int opened = 0;
  manager.setOpenAccessibilitySettings([&] { ++opened; });
  manager.activate(false);
  EXPECT_EQ(printed(),
            std::vector<std::string>{"[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). "
                                     "Showing the permission card and watching."});
  EXPECT_TRUE(debugHas("═══ DEGRADED · nocten hour reached with no Accessibility · not blocking ═══"));
  EXPECT_TRUE(manager.isDegraded());
  EXPECT_EQ(manager.state(), State::idle);
  EXPECT_TRUE(visibleBlockers().empty());
  EXPECT_EQ(fake.application.presentation, 0u);
  EXPECT_TRUE(fake.screens.observers.empty());
  EXPECT_TRUE(NightLog::load().empty());
  FakeWindow* card = visibleOfLevel(3);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->source.toString(), "qrc:/Nocten/Lock/AccessibilityCardView.qml");
  EXPECT_EQ(card->frameValue.width, 440.0) << "at least 440 wide";
  EXPECT_EQ(card->frameValue.height, 220.0);
  EXPECT_EQ(card->frameValue.maxX(), kLeft.visibleFrame.maxX() - 10);
  EXPECT_EQ(card->frameValue.maxY(), kLeft.visibleFrame.maxY() - 10);
  EXPECT_EQ(card->spec.ignoresMouseEvents, false);
  EXPECT_FALSE(card->spec.canBecomeKey);

  // The card's button opens the Accessibility settings.
  auto* action = card->contentProperties.value("openSettingsAction").value<QObject*>();
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "trigger");
  EXPECT_EQ(opened, 1);
}

TEST_F(DegradedTest, EnteringTwiceShowsOneCardAndRunsOnePoll) {
  manager.activate(false);
  manager.activate(false);
  EXPECT_EQ(cardCount(), 1u);
  EXPECT_EQ(printed().size(), 1u);
  fake.output.lines.clear();
  loop.advance(30);
  EXPECT_TRUE(printed().empty()) << "nothing printed while the trust stays";
}

TEST_F(DegradedTest, AGrantInsideTheHoursStartsTheBlockWithinThreeSeconds) {
  manager.activate(false);
  fake.output.lines.clear();
  fake.windows.events.clear();
  loop.advance(1);
  fake.accessibility.trusted = true;
  loop.advance(2.1);
  EXPECT_EQ(printed(), std::vector<std::string>{"[a11y] Accessibility granted — starting the block now."});
  EXPECT_TRUE(debugHas("═══ DEGRADED → BLOCKING · Accessibility granted mid-night ═══"));
  EXPECT_EQ(manager.state(), State::blocked);
  EXPECT_FALSE(manager.isDegraded());
  EXPECT_EQ(visibleBlockers().size(), 2u);
  EXPECT_EQ(cardCount(), 0u);
  // The card goes before the first blocker is made.
  const auto& events = fake.windows.events;
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().starts_with("out ")) << events.front();
  EXPECT_EQ(fake.application.presentation, 378u);
  EXPECT_EQ(NightLog::load().size(), 1u);
  // One poll, one time check and one watchdog: the hours ending exits exactly once.
  fake.output.lines.clear();
  at(6, 0, 1);
  loop.advance(31);
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
}

TEST_F(DegradedTest, AGrantAfterTheHoursExitsAfterTheCardIsGone) {
  at(5, 59, 50);
  manager.activate(false);
  fake.output.lines.clear();
  at(6, 0, 0);
  fake.accessibility.trusted = true;
  loop.advance(3);
  EXPECT_EQ(printed(), std::vector<std::string>{
                           "[a11y] Accessibility granted, but the blocking hours have ended. Exiting."});
  EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
  EXPECT_EQ(visibleOfLevel(3), nullptr);
  EXPECT_TRUE(visibleBlockers().empty());
}

TEST_F(DegradedTest, TrustLostAndRegainedDuringABlockRebuildsTheLockdownAndKeepsOneTap) {
  fake.accessibility.trusted = true;
  manager.activate(true);
  fake.application.setPresentationOptions(0);  // as if something had cleared it
  fake.accessibility.trusted = false;
  loop.advance(3);
  EXPECT_EQ(printed(),
            std::vector<std::string>{"[a11y] Accessibility changed → false; rebuilding lockdown."});
  EXPECT_EQ(fake.application.presentation, 378u);
  EXPECT_EQ(fake.keyboardTaps.live.size(), 1u) << "the old tap stays";
  fake.accessibility.trusted = true;
  loop.advance(3);
  EXPECT_EQ(printed().back(), "[a11y] Accessibility changed → true; rebuilding lockdown.");
  EXPECT_EQ(printed().size(), 2u);
  EXPECT_EQ(fake.keyboardTaps.live.size(), 1u);
  EXPECT_EQ(fake.keyboardTaps.createCalls, 2);
  loop.advance(30);
  EXPECT_EQ(printed().size(), 2u);
}

TEST_F(DegradedTest, ATrustChangeDuringGraceIsOnlyRemembered) {
  fake.accessibility.trusted = true;
  manager.activate(true);
  holdRequiredKeys();
  releaseKeys();
  fake.output.lines.clear();
  fake.accessibility.trusted = false;
  loop.advance(6);
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(fake.application.presentation, 0u);
}

}  // namespace
}  // namespace nocten
