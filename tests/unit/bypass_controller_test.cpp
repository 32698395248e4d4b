#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/DebugLog.h"
#include "lock/BypassController.h"
#include "platform/KeyCodes.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint64_t kSeed = 20260305;
constexpr double kTick = 0.05;

// The flags a modifier key reports when it alone is down.
std::uint64_t downFlags(std::uint16_t keyCode) {
  const ModifierKey* key = modifierKey(keyCode);
  return key->sideBit | key->genericFlag;
}

class BypassControllerTest : public test::PlatformTest {
 protected:
  std::unique_ptr<BypassController> make(int keyCount = BYPASS_KEY_COUNT, std::uint64_t seed = kSeed) {
    return std::make_unique<BypassController>(keyCount, seed);
  }

  // Presses a key as the tap would report it, and as the hardware state then reads.
  void press(BypassController& c, const RequiredKey& key) {
    if (key.isModifier) {
      c.handleFlagsChanged(key.keyCode, downFlags(key.keyCode));
    } else {
      fake.keyState.down.insert(key.keyCode);
      c.handleKeyDown(key.keyCode);
    }
  }
  void release(BypassController& c, const RequiredKey& key) {
    if (key.isModifier) {
      c.handleFlagsChanged(key.keyCode, EventFlags::nonCoalesced);
    } else {
      fake.keyState.down.erase(key.keyCode);
      c.handleKeyUp(key.keyCode);
    }
  }
  void pressAll(BypassController& c) {
    for (const auto& key : c.requiredKeys()) press(c, key);
  }
  void releaseAll(BypassController& c) {
    for (const auto& key : c.requiredKeys()) release(c, key);
  }

  // The debug lines without their time stamps.
  static std::vector<std::string> debugLines() {
    std::vector<std::string> lines;
    for (const QString& line : DebugLog::shared().lines()) lines.push_back(line.mid(14).toStdString());
    return lines;
  }
};

bool inPool(std::uint16_t code, const auto& table) {
  return std::any_of(table.begin(), table.end(), [code](const auto& entry) {
    if constexpr (requires { entry.keyCode; }) {
      return entry.keyCode == code;
    } else {
      return entry.first == code;
    }
  });
}

TEST_F(BypassControllerTest, DrawsTwoModifiersOfDifferentKindsThenLeftAndRightLetters) {
  auto c = make();
  std::set<std::uint16_t> seen;
  for (int draw = 0; draw < 2000; ++draw) {
    c->pickRandomKeys(false);
    const auto& keys = c->requiredKeys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_TRUE(inPool(keys[0].keyCode, LEFT_MODIFIERS));
    EXPECT_TRUE(inPool(keys[1].keyCode, RIGHT_MODIFIERS));
    EXPECT_NE(BypassController::modifierType(keys[0].keyCode),
              BypassController::modifierType(keys[1].keyCode));
    EXPECT_TRUE(keys[0].isModifier && keys[1].isModifier);
    EXPECT_TRUE(inPool(keys[2].keyCode, LEFT_LETTERS));
    EXPECT_TRUE(inPool(keys[3].keyCode, LEFT_LETTERS));
    EXPECT_NE(keys[2].keyCode, keys[3].keyCode);
    EXPECT_TRUE(inPool(keys[4].keyCode, RIGHT_LETTERS));
    EXPECT_FALSE(keys[2].isModifier || keys[3].isModifier || keys[4].isModifier);
    for (const auto& key : keys) seen.insert(key.keyCode);
  }
  // Every entry of every pool comes up, and right Control never does.
  for (const auto& key : LEFT_MODIFIERS) EXPECT_TRUE(seen.count(key.keyCode)) << key.label;
  for (const auto& key : RIGHT_MODIFIERS) EXPECT_TRUE(seen.count(key.keyCode)) << key.label;
  for (const auto& [code, label] : LEFT_LETTERS) EXPECT_TRUE(seen.count(code)) << label;
  for (const auto& [code, label] : RIGHT_LETTERS) EXPECT_TRUE(seen.count(code)) << label;
  EXPECT_FALSE(seen.count(KeyCode::rightControl));
}

TEST_F(BypassControllerTest, KeyCountSplitsLettersBetweenTheHands) {
  struct Case {
    int keyCount;
    std::size_t left;
    std::size_t right;
  };
  // 40 asks for more letters than the pools hold: they give all they have.
  for (const Case& t : {Case{2, 0, 0}, Case{3, 1, 0}, Case{4, 1, 1}, Case{5, 2, 1}, Case{40, 15, 11}}) {
    auto c = make(t.keyCount);
    const auto& keys = c->requiredKeys();
    ASSERT_EQ(keys.size(), 2 + t.left + t.right) << t.keyCount;
    for (std::size_t i = 2; i < keys.size(); ++i) {
      const bool left = i < 2 + t.left;
      EXPECT_TRUE(left ? inPool(keys[i].keyCode, LEFT_LETTERS) : inPool(keys[i].keyCode, RIGHT_LETTERS))
          << t.keyCount << " " << i;
    }
  }
}

TEST_F(BypassControllerTest, LettersCarryTheLayoutLabelsModifiersTheTableLabels) {
  fake.keyboardLayout.hasLayout = true;
  fake.keyboardLayout.map = {{0, "q"}, {46, ","}, {16, "z"}};
  auto c = make();
  std::map<std::uint16_t, std::string> labels;
  for (const auto* pool : {&c->leftKeys(), &c->rightKeys()}) {
    for (const auto& key : *pool) labels[key.keyCode] = key.label;
  }
  EXPECT_EQ(labels[0], "Q");
  EXPECT_EQ(labels[46], "M");
  EXPECT_EQ(labels[16], "Z");
  EXPECT_EQ(labels[1], "S");
  ASSERT_EQ(c->leftKeys().size(), 4u + 15u);
  ASSERT_EQ(c->rightKeys().size(), 3u + 11u);
  std::vector<std::string> modifiers;
  for (std::size_t i = 0; i < 4; ++i) modifiers.push_back(c->leftKeys()[i].label);
  for (std::size_t i = 0; i < 3; ++i) modifiers.push_back(c->rightKeys()[i].label);
  EXPECT_THAT(modifiers,
              ElementsAre("L.Shift", "L.Ctrl", "L.Option", "L.Cmd", "R.Shift", "R.Option", "R.Cmd"));
  for (const auto& key : c->requiredKeys()) EXPECT_EQ(key.label, labels[key.keyCode]);
}

TEST_F(BypassControllerTest, ModifiersTakeThePlatformsNamesInThePoolsAndTheDraw) {
  fake.keyboardLayout.modifierNames = {{55, "Super"}, {54, "Super2"}, {58, "Alt"}, {61, "AltGr"}};
  auto c = make();
  std::vector<std::string> modifiers;
  for (std::size_t i = 0; i < 4; ++i) modifiers.push_back(c->leftKeys()[i].label);
  for (std::size_t i = 0; i < 3; ++i) modifiers.push_back(c->rightKeys()[i].label);
  EXPECT_THAT(modifiers, ElementsAre("L.Shift", "L.Ctrl", "Alt", "Super", "R.Shift", "AltGr", "Super2"));
  std::set<std::string> drawn;
  for (int draw = 0; draw < 200; ++draw) {
    c->pickRandomKeys(false);
    for (const auto& key : c->requiredKeys()) {
      if (key.isModifier) drawn.insert(key.label);
    }
  }
  EXPECT_EQ(drawn,
            (std::set<std::string>{"L.Shift", "L.Ctrl", "Alt", "Super", "R.Shift", "AltGr", "Super2"}));
}

TEST_F(BypassControllerTest, SpaceReshufflesOncePerPressAndClearsTheHold) {
  auto c = make();
  c->setHoldDuration(5);
  pressAll(*c);
  loop.advance(kTick);
  ASSERT_TRUE(c->allHeldSince());
  QSignalSpy draws(c.get(), &BypassController::pressedKeysChanged);

  c->handleKeyDown(KeyCode::space);
  EXPECT_EQ(draws.count(), 1);
  EXPECT_TRUE(c->pressedKeys().empty());
  EXPECT_FALSE(c->allHeldSince());
  EXPECT_TRUE(c->justReshuffled());
  c->handleKeyDown(KeyCode::space);  // auto-repeat
  c->handleKeyDown(KeyCode::space);
  EXPECT_EQ(draws.count(), 1);
  c->handleKeyUp(KeyCode::space);
  c->handleKeyDown(KeyCode::space);
  EXPECT_EQ(draws.count(), 2);
  EXPECT_FALSE(c->pressedKeys().count(KeyCode::space));
  EXPECT_EQ(loop.pendingCount(), 1u);  // the hint's timer; no tick
}

TEST_F(BypassControllerTest, ReshuffleHintLastsOneAndAHalfSecondsFromTheLatestReshuffle) {
  auto c = make();
  QSignalSpy hint(c.get(), &BypassController::justReshuffledChanged);
  c->pickRandomKeys(false);
  EXPECT_FALSE(c->justReshuffled());

  c->handleKeyDown(KeyCode::space);
  loop.advance(1.4);
  EXPECT_TRUE(c->justReshuffled());
  loop.advance(0.2);
  EXPECT_FALSE(c->justReshuffled());
  EXPECT_EQ(hint.count(), 2);

  c->handleKeyUp(KeyCode::space);
  c->handleKeyDown(KeyCode::space);
  loop.advance(1.0);
  c->handleKeyUp(KeyCode::space);
  c->handleKeyDown(KeyCode::space);  // restarts the window
  loop.advance(1.0);
  EXPECT_TRUE(c->justReshuffled());
  loop.advance(0.6);
  EXPECT_FALSE(c->justReshuffled());
  EXPECT_EQ(hint.count(), 4);
}

TEST_F(BypassControllerTest, OtherKeysChangeNothingAndRepeatsInsertOnce) {
  auto c = make();
  const RequiredKey letter = c->requiredKeys()[2];
  QSignalSpy pressed(c.get(), &BypassController::pressedKeysChanged);
  std::uint16_t other = 0;
  while (std::find(c->requiredKeys().begin(), c->requiredKeys().end(), RequiredKey{"", other, false}) !=
         c->requiredKeys().end())
    ++other;
  c->handleKeyDown(other);
  c->handleKeyUp(other);
  c->handleFlagsChanged(KeyCode::rightControl, downFlags(KeyCode::rightControl));
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(loop.pendingCount(), 0u);

  c->handleKeyDown(letter.keyCode);
  c->handleKeyDown(letter.keyCode);
  EXPECT_THAT(c->pressedKeys(), ElementsAre(letter.keyCode));
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(BypassControllerTest, ModifierStateComesFromTheSideBitsThenTheGenericFlag) {
  struct Row {
    std::uint16_t keyCode;
    std::uint64_t own;
    std::uint64_t other;
    std::uint64_t generic;
  };
  using namespace EventFlags;
  const Row rows[] = {
      {KeyCode::leftShift, leftShift, rightShift, shift},
      {KeyCode::rightShift, rightShift, leftShift, shift},
      {KeyCode::leftControl, leftControl, rightControl, control},
      {KeyCode::rightControl, rightControl, leftControl, control},
      {KeyCode::leftOption, leftOption, rightOption, option},
      {KeyCode::rightOption, rightOption, leftOption, option},
      {KeyCode::leftCommand, leftCommand, rightCommand, command},
      {KeyCode::rightCommand, rightCommand, leftCommand, command},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keyCode);
    EXPECT_TRUE(BypassController::isModifierPressed(r.keyCode, r.own));
    EXPECT_TRUE(BypassController::isModifierPressed(r.keyCode, r.own | r.other | r.generic));
    EXPECT_FALSE(BypassController::isModifierPressed(r.keyCode, r.other));
    EXPECT_FALSE(BypassController::isModifierPressed(r.keyCode, r.other | r.generic));
    EXPECT_TRUE(BypassController::isModifierPressed(r.keyCode, r.generic));
    EXPECT_TRUE(BypassController::isModifierPressed(r.keyCode, r.generic | nonCoalesced));
    EXPECT_FALSE(BypassController::isModifierPressed(r.keyCode, nonCoalesced));
    // Another modifier's generic flag says nothing about this key.
    EXPECT_FALSE(
        BypassController::isModifierPressed(r.keyCode, (shift | control | option | command) & ~r.generic));
  }
  EXPECT_FALSE(BypassController::isModifierPressed(0, ~std::uint64_t{0}));
  EXPECT_FALSE(BypassController::isModifierPressed(KeyCode::capsLock, ~std::uint64_t{0}));
}

TEST_F(BypassControllerTest, ModifierTypes) {
  using namespace KeyCode;
  const std::map<std::uint16_t, std::string> expected{
      {leftShift, "shift"},  {rightShift, "shift"}, {leftOption, "opt"},
      {rightOption, "opt"},  {leftControl, "ctrl"}, {rightControl, "ctrl"},
      {rightCommand, "cmd"}, {leftCommand, "cmd"},  {0, "kc0"},
      {49, "kc49"}};
  for (const auto& [code, type] : expected) EXPECT_EQ(BypassController::modifierType(code), type);
}

TEST_F(BypassControllerTest, ClockStartsAtTheFirstTickAfterTheLastKeyDown) {
  auto c = make();
  const auto& keys = c->requiredKeys();
  press(*c, keys[0]);  // the tick runs from here: 0.05, 0.10, ...
  loop.advance(0.02);
  for (std::size_t i = 1; i < keys.size(); ++i) press(*c, keys[i]);
  EXPECT_TRUE(c->allKeysHeld());
  EXPECT_FALSE(c->allHeldSince());
  loop.advance(0.02);
  EXPECT_FALSE(c->allHeldSince());
  loop.advance(0.02);
  ASSERT_TRUE(c->allHeldSince());
  EXPECT_NEAR(*c->allHeldSince(), 1000.05, 1e-9);
  EXPECT_TRUE(c->holding());
}

TEST_F(BypassControllerTest, ReleasingOneTickBeforeCompletionRestartsTheClockFromZero) {
  auto c = make();
  c->setHoldDuration(1.0);
  int completions = 0;
  c->setOnBypassComplete([&] { ++completions; });
  const RequiredKey letter = c->requiredKeys()[3];
  const RequiredKey modifier = c->requiredKeys()[1];

  pressAll(*c);
  loop.advance(kTick);
  const double start = *c->allHeldSince();
  loop.advance(0.97);  // the last tick was at 0.95 s of holding
  release(*c, letter);
  EXPECT_TRUE(c->allHeldSince());  // until the next tick
  loop.advance(kTick);
  EXPECT_FALSE(c->allHeldSince());
  EXPECT_EQ(completions, 0);

  // A modifier lost and found again also restarts it.
  press(*c, letter);
  loop.advance(kTick);
  ASSERT_TRUE(c->allHeldSince());
  EXPECT_GT(*c->allHeldSince(), start + 1.0);
  release(*c, modifier);
  loop.advance(kTick);
  EXPECT_FALSE(c->allHeldSince());
  press(*c, modifier);
  loop.advance(kTick);
  const double restart = *c->allHeldSince();
  loop.advance(0.9);
  EXPECT_EQ(completions, 0);
  loop.advance(0.2);
  EXPECT_EQ(completions, 1);
  EXPECT_GE(loop.uptime() - restart, 1.0);
}

TEST_F(BypassControllerTest, HardwareCheckDropsALetterWhoseKeyUpNeverCame) {
  auto c = make();
  const RequiredKey modifier = c->requiredKeys()[0];
  const RequiredKey letter = c->requiredKeys()[2];
  pressAll(*c);
  loop.advance(kTick);
  ASSERT_TRUE(c->allHeldSince());

  fake.keyState.down.erase(letter.keyCode);  // released while Command was held
  fake.keyState.down.erase(modifier.keyCode);
  loop.advance(kTick);
  EXPECT_FALSE(c->pressedKeys().count(letter.keyCode));
  EXPECT_TRUE(c->pressedKeys().count(modifier.keyCode));  // modifiers follow their own events
  EXPECT_FALSE(c->allHeldSince());
  EXPECT_FALSE(c->allKeysHeld());
}

TEST_F(BypassControllerTest, CompletionIsPostedOnceAndTheStateStaysUntilReset) {
  auto c = make();
  c->setHoldDuration(2.0);
  int completions = 0;
  BypassController* raw = c.get();
  c->setOnBypassComplete([&] {
    ++completions;
    EXPECT_EQ(raw->liveProgress(), 1.0);
  });
  pressAll(*c);
  loop.advance(2.0);
  EXPECT_EQ(completions, 0);
  loop.advance(0.11);  // at most one tick late
  EXPECT_EQ(completions, 1);
  loop.advance(10);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(loop.pendingCount(), 0u);
  EXPECT_TRUE(c->allHeldSince());
  EXPECT_EQ(c->pressedKeys().size(), 5u);

  // An owner that resets in its action gets one completion per hold.
  c->setOnBypassComplete([&] {
    ++completions;
    raw->reset();
  });
  c->reset();
  for (int hold = 0; hold < 2; ++hold) {
    releaseAll(*c);
    pressAll(*c);
    loop.advance(3.0);
  }
  EXPECT_EQ(completions, 3);
  EXPECT_FALSE(c->allHeldSince());
  EXPECT_TRUE(c->pressedKeys().empty());
}

TEST_F(BypassControllerTest, ReleasingEveryKeyStopsTheTick) {
  auto c = make();
  EXPECT_EQ(loop.pendingCount(), 0u);
  press(*c, c->requiredKeys()[0]);
  press(*c, c->requiredKeys()[4]);
  loop.advance(0.3);
  EXPECT_EQ(loop.pendingCount(), 1u);
  releaseAll(*c);
  loop.advance(kTick);
  EXPECT_EQ(loop.pendingCount(), 0u);
  EXPECT_FALSE(c->allHeldSince());
}

TEST_F(BypassControllerTest, LiveReadOutsAtTheirEdges) {
  auto c = make();
  c->setHoldDuration(30.0);
  EXPECT_EQ(c->liveSecondsRemaining(), 30);
  EXPECT_EQ(c->liveProgress(), 0.0);
  c->setHoldDuration(30.9);
  EXPECT_EQ(c->liveSecondsRemaining(), 30);  // truncated before the clock runs
  c->setHoldDuration(30.0);

  pressAll(*c);
  loop.advance(kTick);
  EXPECT_EQ(c->liveSecondsRemaining(), 30);
  EXPECT_EQ(c->liveProgress(), 0.0);
  loop.advance(0.02);
  EXPECT_EQ(c->liveSecondsRemaining(), 30);  // ceiling of 29.98
  loop.advance(10.0);
  EXPECT_EQ(c->liveSecondsRemaining(), 20);
  EXPECT_NEAR(c->liveProgress(), 10.02 / 30.0, 1e-9);
  loop.advance(19.97);
  EXPECT_EQ(c->liveSecondsRemaining(), 1);
  loop.advance(100);
  EXPECT_EQ(c->liveSecondsRemaining(), 0);
  EXPECT_EQ(c->liveProgress(), 1.0);
}

TEST_F(BypassControllerTest, ObservablePropertiesAndTheirNotifications) {
  auto c = make();
  QSignalSpy pressed(c.get(), &BypassController::pressedKeysChanged);
  QSignalSpy allHeld(c.get(), &BypassController::allKeysHeldChanged);
  QSignalSpy holding(c.get(), &BypassController::allHeldSinceChanged);
  QSignalSpy duration(c.get(), &BypassController::holdDurationChanged);

  c->reset();
  EXPECT_EQ(pressed.count(), 1);  // told even though the set was empty
  c->setHoldDuration(BYPASS_DURATIONS[0]);
  EXPECT_EQ(duration.count(), 0);
  c->setHoldDuration(60);
  EXPECT_EQ(duration.count(), 1);
  EXPECT_EQ(c->property("holdDuration").toDouble(), 60.0);

  const QVariantList required = c->property("requiredKeys").toList();
  ASSERT_EQ(required.size(), 5);
  const QVariantMap first = required[0].toMap();
  EXPECT_EQ(first.value("label").toString().toStdString(), c->requiredKeys()[0].label);
  EXPECT_EQ(first.value("keyCode").toInt(), c->requiredKeys()[0].keyCode);
  EXPECT_TRUE(first.value("isModifier").toBool());
  EXPECT_FALSE(required[4].toMap().value("isModifier").toBool());

  pressAll(*c);
  EXPECT_EQ(allHeld.count(), 1);
  EXPECT_TRUE(c->property("allKeysHeld").toBool());
  std::vector<int> codes;
  for (const QVariant& v : c->property("pressedKeys").toList()) codes.push_back(v.toInt());
  std::vector<int> expected;
  for (std::uint16_t code : c->pressedKeys()) expected.push_back(code);
  EXPECT_THAT(codes, ElementsAreArray(expected));
  EXPECT_EQ(codes.size(), 5u);

  loop.advance(kTick);
  EXPECT_EQ(holding.count(), 1);
  EXPECT_TRUE(c->property("holding").toBool());
  loop.advance(kTick);
  EXPECT_EQ(holding.count(), 1);
  release(*c, c->requiredKeys()[2]);
  EXPECT_EQ(allHeld.count(), 2);
  loop.advance(kTick);
  EXPECT_EQ(holding.count(), 2);
  EXPECT_FALSE(c->property("holding").toBool());
}

TEST_F(BypassControllerTest, PendingTimersDoNothingOnceTheControllerIsGone) {
  auto c = make();
  pressAll(*c);
  c->handleKeyDown(KeyCode::space);
  pressAll(*c);
  c.reset();
  loop.advance(5);
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(BypassControllerTest, DebugLinesFollowTheHold) {
  DebugLog::shared().setEnabled(true);
  auto c = make();
  c->setHoldDuration(1.0);
  const auto keys = c->requiredKeys();
  const auto& l = [&](std::size_t i) { return keys[i].label; };
  std::vector<std::string> expected{"⟳ keys: " + l(0) + " " + l(1) + " " + l(2) + " " + l(3) + " " + l(4)};

  press(*c, keys[0]);
  expected.push_back("⇧ " + l(0) + " down");
  loop.advance(kTick);
  expected.push_back("… waiting  [" + l(0) + ":✓  " + l(1) + ":·  " + l(2) + ":·/·  " + l(3) + ":·/·  " +
                     l(4) + ":·/·]");
  loop.advance(kTick);  // within the heartbeat spacing: nothing
  press(*c, keys[1]);
  press(*c, keys[2]);
  c->handleKeyDown(keys[2].keyCode);  // repeat: no line
  press(*c, keys[3]);
  press(*c, keys[4]);
  expected.insert(expected.end(), {"⇧ " + l(1) + " down", "↓ " + l(2), "↓ " + l(3), "↓ " + l(4)});
  loop.advance(kTick);
  const std::string allHeld =
      l(0) + ":✓  " + l(1) + ":✓  " + l(2) + ":✓/✓  " + l(3) + ":✓/✓  " + l(4) + ":✓/✓";
  expected.push_back("▶ all keys held — clock start  [" + allHeld + "]");
  expected.push_back("  holding 0.0/1s  0%");

  loop.advance(0.3);
  c->handleKeyUp(keys[3].keyCode);  // the hardware still reads it down
  expected.push_back("↑ " + l(3));
  loop.advance(kTick);
  expected.push_back("⏸ released — clock reset to zero  [" + l(0) + ":✓  " + l(1) + ":✓  " + l(2) +
                     ":✓/✓  " + l(3) + ":·/✓  " + l(4) + ":✓/✓]");
  fake.keyState.down.erase(keys[2].keyCode);
  loop.advance(kTick);
  expected.push_back("⌫ " + l(2) + " hardware-up (caught Cmd-suppressed keyUp)");

  // All down again, then all up between two ticks.
  press(*c, keys[2]);
  press(*c, keys[3]);
  expected.insert(expected.end(), {"↓ " + l(2), "↓ " + l(3)});
  loop.advance(kTick);
  expected.push_back("▶ all keys held — clock start  [" + allHeld + "]");
  expected.push_back("  holding 0.0/1s  0%");
  releaseAll(*c);
  expected.insert(expected.end(),
                  {"⇧ " + l(0) + " up", "⇧ " + l(1) + " up", "↑ " + l(2), "↑ " + l(3), "↑ " + l(4)});
  loop.advance(kTick);
  expected.push_back("⏹ all released — cleared");

  c->setHoldDuration(0.17);
  pressAll(*c);
  expected.insert(expected.end(),
                  {"⇧ " + l(0) + " down", "⇧ " + l(1) + " down", "↓ " + l(2), "↓ " + l(3), "↓ " + l(4)});
  loop.advance(kTick);
  expected.push_back("▶ all keys held — clock start  [" + allHeld + "]");
  expected.push_back("  holding 0.0/0s  0%");
  loop.advance(0.2);
  expected.push_back("✔ HOLD COMPLETE (0.2s)");
  c->handleKeyDown(103);  // not required: no line

  EXPECT_THAT(debugLines(), ElementsAreArray(expected));
}

TEST_F(BypassControllerTest, NoDebugLinesWhileTheLogIsOff) {
  ASSERT_FALSE(DebugLog::shared().enabled());
  auto c = make();
  c->setHoldDuration(0.5);
  press(*c, c->requiredKeys()[0]);
  loop.advance(0.6);
  pressAll(*c);
  c->handleKeyDown(c->requiredKeys()[3].keyCode);
  fake.keyState.down.erase(c->requiredKeys()[2].keyCode);
  loop.advance(0.1);
  press(*c, c->requiredKeys()[2]);
  loop.advance(1.0);
  releaseAll(*c);
  c->handleKeyUp(KeyCode::space);
  c->handleKeyDown(KeyCode::space);
  loop.advance(2.0);
  EXPECT_TRUE(DebugLog::shared().lines().isEmpty());

  // Turned on during a hold, the log still reports its clock start.
  c->reset();
  pressAll(*c);
  loop.advance(kTick);
  ASSERT_TRUE(c->allHeldSince());
  DebugLog::shared().setEnabled(true);
  loop.advance(kTick);
  const auto lines = debugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("▶ all keys held — clock start", 0), 0u);
}

}  // namespace
}  // namespace nocten
