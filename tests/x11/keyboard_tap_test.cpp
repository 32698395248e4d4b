#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {
namespace {

// X11 keycodes (evdev + 8). The events are spelt with the Mac's own numbers: this is where the key
// codes and flag bits of platform/KeyCodes.h are held to them.
constexpr unsigned kA = 38, kSpace = 65, kLeftShift = 50, kRightShift = 62, kLeftCtrl = 37, kRightCtrl = 105,
                   kLeftAlt = 64, kRightAlt = 108, kLeftSuper = 133, kRightSuper = 134;

std::string describe(const KeyEvent& event) {
  const char* type = event.type == KeyEventType::keyDown ? "down"
                     : event.type == KeyEventType::keyUp ? "up"
                                                         : "flags";
  return std::string(type) + " " + std::to_string(event.keyCode) + " 0x" +
         QString::number(event.flags, 16).toStdString();
}

class KeyboardTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(other.connected());
    other.showFocusedWindow();
  }

  std::unique_ptr<KeyboardTap> createTap() {
    return taps->create([this](const KeyEvent& event) {
      events.push_back(describe(event));
      return true;
    });
  }

  // Waits for the count of events the tap has seen.
  bool tapSaw(size_t count) {
    return waitUntil([&] { return events.size() >= count; });
  }

  // Waits for the other application's window to receive keys.
  std::vector<XClient::Key> otherReceives(size_t count) {
    std::vector<XClient::Key> keys;
    waitUntil([&] {
      auto more = other.takeKeys();
      keys.insert(keys.end(), more.begin(), more.end());
      return keys.size() >= count;
    });
    return keys;
  }

  std::unique_ptr<KeyboardTaps> taps = linux_platform::makeKeyboardTaps();
  XClient other;  // the frontmost application, with the keyboard focus
  std::vector<std::string> events;
};

using Keys = std::vector<XClient::Key>;

TEST_F(KeyboardTapTest, TakesEveryKeyFromTheFocusedApplicationUntilDestroyed) {
  auto tap = createTap();
  ASSERT_TRUE(tap);
  EXPECT_TRUE(tap->isEnabled());

  other.type(kA);
  other.type(kSpace);
  ASSERT_TRUE(tapSaw(4));
  EXPECT_EQ(events, (std::vector<std::string>{"down 0 0x100", "up 0 0x100", "down 49 0x100", "up 49 0x100"}));
  spin(100);
  EXPECT_EQ(other.takeKeys(), Keys{});

  tap.reset();
  other.type(kA);
  EXPECT_EQ(otherReceives(2), (Keys{{true, kA}, {false, kA}}));
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(KeyboardTapTest, ModifierFlagsTellLeftFromRight) {
  struct Row {
    unsigned keycode;
    std::uint16_t mac;
    const char* flags;  // while held
  };
  const Row rows[] = {
      {kLeftShift, 56, "0x20102"},  {kRightShift, 60, "0x20104"},  {kLeftCtrl, 59, "0x40101"},
      {kRightCtrl, 62, "0x42100"},  {kLeftAlt, 58, "0x80120"},     {kRightAlt, 61, "0x80140"},
      {kLeftSuper, 55, "0x100108"}, {kRightSuper, 54, "0x100110"},
  };
  auto tap = createTap();
  ASSERT_TRUE(tap);
  for (const Row& row : rows) {
    events.clear();
    other.type(row.keycode);
    ASSERT_TRUE(tapSaw(2)) << row.keycode;
    const std::string code = std::to_string(row.mac);
    EXPECT_EQ(events,
              (std::vector<std::string>{"flags " + code + " " + row.flags, "flags " + code + " 0x100"}));
  }

  // Both shifts down, the left one up: still shifted by the right one.
  events.clear();
  other.press(kLeftShift);
  other.press(kRightShift);
  other.release(kLeftShift);
  other.type(kA);
  other.release(kRightShift);
  ASSERT_TRUE(tapSaw(6));
  EXPECT_EQ(events, (std::vector<std::string>{"flags 56 0x20102", "flags 60 0x20106", "flags 56 0x20104",
                                              "down 0 0x20104", "up 0 0x20104", "flags 60 0x100"}));
}

TEST_F(KeyboardTapTest, ModifiersHeldBeforeTheGrabCount) {
  other.press(kLeftCtrl);
  auto tap = createTap();
  ASSERT_TRUE(tap);
  other.type(kA);
  other.release(kLeftCtrl);
  ASSERT_TRUE(tapSaw(3));
  EXPECT_EQ(events, (std::vector<std::string>{"down 0 0x40101", "up 0 0x40101", "flags 59 0x100"}));
}

TEST_F(KeyboardTapTest, DisabledTapPassesKeysOn) {
  auto tap = createTap();
  ASSERT_TRUE(tap);
  tap->setEnabled(false);
  EXPECT_FALSE(tap->isEnabled());
  // The release goes out on the tap's own connection: the keys are typed once the server has taken it,
  // which shows in that another client can grab the keyboard.
  ASSERT_TRUE(waitUntil([&] {
    if (!other.grabKeyboard()) return false;
    other.ungrabKeyboard();
    return true;
  }));
  other.type(kA);
  EXPECT_EQ(otherReceives(2), (Keys{{true, kA}, {false, kA}}));
  spin(100);
  EXPECT_TRUE(events.empty());

  tap->setEnabled(true);
  EXPECT_TRUE(tap->isEnabled());
  other.type(kA);
  ASSERT_TRUE(tapSaw(2));
  spin(100);
  EXPECT_EQ(other.takeKeys(), Keys{});
}

TEST_F(KeyboardTapTest, LostGrabIsReportedAndTakenBack) {
  XClient intruder;  // a client that takes the keyboard, as a menu or a screen locker does
  ASSERT_TRUE(intruder.grabKeyboard());
  auto tap = createTap();
  ASSERT_TRUE(tap);
  EXPECT_FALSE(tap->isEnabled());
  intruder.ungrabKeyboard();
  tap->setEnabled(true);
  EXPECT_TRUE(tap->isEnabled());

  // The server breaks the grab; the other client can then take the keyboard.
  other.breakGrabs();
  EXPECT_TRUE(waitUntil([&] { return !tap->isEnabled(); }));
  ASSERT_TRUE(intruder.grabKeyboard());
  tap->setEnabled(true);
  EXPECT_FALSE(tap->isEnabled());

  intruder.ungrabKeyboard();
  tap->setEnabled(true);
  EXPECT_TRUE(tap->isEnabled());
  events.clear();
  other.type(kA);
  ASSERT_TRUE(tapSaw(2));
  EXPECT_EQ(events, (std::vector<std::string>{"down 0 0x100", "up 0 0x100"}));
}

// The keyboard goes to another client while a key is held, as when the server breaks the grab or a
// compositor moves the focus: the key's release goes there too, and the tap learns of it from the
// server at the next grab or the next focus change.
TEST_F(KeyboardTapTest, AKeyReleasedElsewhereIsReleasedWhenTheKeyboardComesBack) {
  struct Case {
    const char* name;
    unsigned keycode;
    std::vector<std::string> seen;  // from the press to the release
    bool releasedElsewhere;
    bool learntByFocusChange;
  };
  const Case cases[] = {
      {"a modifier, at the next grab", kLeftSuper, {"flags 55 0x100108", "flags 55 0x100"}, true, false},
      {"a letter, at the next grab", kA, {"down 0 0x100", "up 0 0x100"}, true, false},
      {"a modifier, at a focus change", kLeftSuper, {"flags 55 0x100108", "flags 55 0x100"}, true, true},
      {"a letter, at a focus change", kA, {"down 0 0x100", "up 0 0x100"}, true, true},
      {"a modifier still held at the next grab", kLeftShift, {"flags 56 0x20102"}, false, false},
  };
  auto tap = createTap();
  ASSERT_TRUE(tap);
  XClient intruder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    other.press(c.keycode);
    ASSERT_TRUE(tapSaw(1));
    // Broken as often as it takes for the intruder to get the keyboard before the tap takes it back.
    ASSERT_TRUE(waitUntil([&] {
      if (intruder.grabKeyboard()) return true;
      other.breakGrabs();
      return false;
    }));
    if (c.releasedElsewhere) other.release(c.keycode);
    if (c.learntByFocusChange) {
      other.switchFocus();
      EXPECT_TRUE(waitUntil([&] { return events.size() == c.seen.size(); }));
      EXPECT_EQ(events, c.seen);
    }
    intruder.ungrabKeyboard();
    tap->setEnabled(true);
    ASSERT_TRUE(tap->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return events.size() == c.seen.size(); }));
    spin(50);
    EXPECT_EQ(events, c.seen);
    if (!c.releasedElsewhere) {
      other.release(c.keycode);
      EXPECT_TRUE(tapSaw(c.seen.size() + 1));
      EXPECT_EQ(events.back(), "flags " + events.front().substr(6, 2) + " 0x100");
    }
  }
}

TEST_F(KeyboardTapTest, HeldKeysRepeatAsKeyDownsAlone) {
  other.setAutoRepeat(60, 20);
  auto tap = createTap();
  ASSERT_TRUE(tap);
  other.press(kA);
  spin(500);
  other.release(kA);
  other.press(kLeftShift);
  spin(500);
  other.release(kLeftShift);
  ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "flags 56 0x100"; }));

  std::vector<std::string> expected(events.size() - 3, "down 0 0x100");
  ASSERT_GE(expected.size(), 3u) << "the server did not repeat";
  expected.insert(expected.end(), {"up 0 0x100", "flags 56 0x20102", "flags 56 0x100"});
  EXPECT_EQ(events, expected);
}

TEST_F(KeyboardTapTest, TapsOfOneProcessShareTheKeyboard) {
  // The lift keeps the old tap for a moment while a new block may start another.
  auto retiring = createTap();
  std::vector<std::string> second;
  auto current = taps->create([&](const KeyEvent& event) {
    second.push_back(describe(event));
    return true;
  });
  ASSERT_TRUE(retiring && current);
  EXPECT_TRUE(current->isEnabled());
  other.type(kA);
  ASSERT_TRUE(tapSaw(2));
  EXPECT_EQ(second, events);

  retiring.reset();
  EXPECT_TRUE(current->isEnabled());
  other.type(kSpace);
  ASSERT_TRUE(waitUntil([&] { return second.size() == 4; }));
  spin(100);
  EXPECT_EQ(other.takeKeys(), Keys{});
}

TEST(IdleTime, CountsFromTheLastInput) {
  XClient keyboard;
  auto idle = linux_platform::makeIdleTime();
  keyboard.type(kA);
  EXPECT_LT(idle->secondsSinceLastInput(), 0.5);
  spin(1100);
  EXPECT_GE(idle->secondsSinceLastInput(), 1.0);
}

TEST(KeyboardTaps, NoneWithoutADisplay) {
  const QByteArray display = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":59999");
  auto taps = linux_platform::makeKeyboardTaps();
  auto idle = linux_platform::makeIdleTime();
  EXPECT_EQ(taps->create([](const KeyEvent&) { return true; }), nullptr);
  EXPECT_EQ(idle->secondsSinceLastInput(), 0.0);
  qputenv("DISPLAY", display);
}

}  // namespace
}  // namespace nocten::test
