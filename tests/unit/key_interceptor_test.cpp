#include "lock/BypassController.h"
#include "lock/KeyInterceptor.h"
#include "platform/KeyCodes.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

class KeyInterceptorTest : public test::PlatformTest {
 protected:
  bool send(KeyEventType type, std::uint16_t code, std::uint64_t flags = EventFlags::nonCoalesced) {
    return fake.keyboardTaps.send({type, code, flags});
  }
  BypassController bypass{BYPASS_KEY_COUNT, 42};
};

TEST_F(KeyInterceptorTest, WithoutTrustNothingIsInstalled) {
  fake.accessibility.trusted = false;
  KeyInterceptor interceptor(bypass);
  EXPECT_FALSE(interceptor.start());
  EXPECT_EQ(printed(),
            std::vector<std::string>{"Accessibility permission not granted. Event tap unavailable."});
  EXPECT_EQ(fake.keyboardTaps.createCalls, 0);
}

TEST_F(KeyInterceptorTest, EveryKeyEventReachesTheHoldControllerAndIsSwallowed) {
  KeyInterceptor interceptor(bypass);
  ASSERT_TRUE(interceptor.start());
  const auto& keys = bypass.requiredKeys();
  const RequiredKey letter = keys.back();
  const RequiredKey modifier = keys.front();
  fake.keyState.down.insert(letter.keyCode);
  EXPECT_TRUE(send(KeyEventType::keyDown, letter.keyCode));
  EXPECT_TRUE(send(KeyEventType::flagsChanged, modifier.keyCode,
                   EventFlags::nonCoalesced | test::modifierSideBit(modifier.keyCode)));
  EXPECT_EQ(bypass.pressedKeys(), (std::set<std::uint16_t>{letter.keyCode, modifier.keyCode}));
  EXPECT_TRUE(send(KeyEventType::keyUp, letter.keyCode));
  EXPECT_EQ(bypass.pressedKeys().count(letter.keyCode), 0u);
  // Keys the lock does not ask for, Escape among them, are swallowed too.
  for (std::uint16_t other : {KeyCode::escape, KeyCode::space, KeyCode::returnKey, KeyCode::f1}) {
    EXPECT_TRUE(send(KeyEventType::keyDown, other)) << other;
    EXPECT_TRUE(send(KeyEventType::keyUp, other)) << other;
  }
  loop.runPending();
  EXPECT_TRUE(printed().empty());
}

TEST_F(KeyInterceptorTest, EscapeCancelsARehearsalOncePerKeyDown) {
  KeyInterceptor interceptor(bypass);
  int escapes = 0;
  interceptor.onEscape = [&] { ++escapes; };
  ASSERT_TRUE(interceptor.start());
  EXPECT_TRUE(send(KeyEventType::keyDown, KeyCode::escape));
  EXPECT_TRUE(send(KeyEventType::keyDown, KeyCode::escape));  // auto-repeat
  EXPECT_EQ(escapes, 0) << "posted, not run inside the tap";
  loop.runPending();
  EXPECT_EQ(escapes, 2);
  EXPECT_TRUE(send(KeyEventType::keyUp, KeyCode::escape));
  loop.runPending();
  EXPECT_EQ(escapes, 2);
}

TEST_F(KeyInterceptorTest, TheSystemsDisableNoticesPassAndTheHealthTimerReenables) {
  KeyInterceptor interceptor(bypass);
  ASSERT_TRUE(interceptor.start());
  test::FakeTap* tap = fake.keyboardTaps.only();
  ASSERT_NE(tap, nullptr);
  EXPECT_FALSE(tap->callback({KeyEventType::tapDisabledByTimeout, 0, 0}));
  EXPECT_FALSE(tap->callback({KeyEventType::tapDisabledByUserInput, 0, 0}));
  tap->enabled = false;  // the system took it away
  EXPECT_FALSE(send(KeyEventType::keyDown, 0)) << "a disabled tap lets keys through";
  loop.advance(4.9);
  EXPECT_FALSE(tap->enabled);
  loop.advance(0.2);
  EXPECT_TRUE(tap->enabled);
  EXPECT_TRUE(send(KeyEventType::keyDown, 0));
}

TEST_F(KeyInterceptorTest, AKeyboardHeldElsewhereIsTriedEvery100MsAndTakenOnceFree) {
  fake.keyboardTaps.heldElsewhere = true;
  KeyInterceptor interceptor(bypass);
  ASSERT_TRUE(interceptor.start());
  EXPECT_EQ(printed(), std::vector<std::string>{
                           "Warning: another application holds the keyboard — retrying every 100 ms."});
  test::FakeTap* tap = fake.keyboardTaps.only();
  ASSERT_NE(tap, nullptr);
  const int tries = tap->enableCalls;
  loop.advance(1.0);
  EXPECT_EQ(tap->enableCalls - tries, 10);
  EXPECT_EQ(printed().size(), 1u);

  fake.keyboardTaps.heldElsewhere = false;
  loop.advance(0.1);
  EXPECT_TRUE(tap->enabled);
  EXPECT_EQ(printed().back(), "Keyboard taken after 1100 ms.");
  EXPECT_TRUE(send(KeyEventType::keyDown, 0));
  const int afterTaken = tap->enableCalls;
  loop.advance(1.0);
  EXPECT_EQ(tap->enableCalls, afterTaken) << "no more tries once taken";

  // Lost later and held elsewhere: the health check finds it and the tries start again.
  tap->enabled = false;
  fake.keyboardTaps.heldElsewhere = true;
  loop.advance(5.0);
  EXPECT_EQ(printed().back(), "Warning: another application holds the keyboard — retrying every 100 ms.");
  interceptor.stop();
  fake.keyboardTaps.heldElsewhere = false;
  loop.advance(1.0);
  EXPECT_EQ(printed().size(), 3u) << "stop ends the tries";
}

TEST_F(KeyInterceptorTest, StopGivesTheKeyboardBackAtOnceAndMayBeRepeated) {
  KeyInterceptor never(bypass);
  never.stop();
  {
    KeyInterceptor interceptor(bypass);
    ASSERT_TRUE(interceptor.start());
    interceptor.stop();
    EXPECT_TRUE(fake.keyboardTaps.live.empty());
    EXPECT_FALSE(send(KeyEventType::keyDown, 0));
    interceptor.stop();
    loop.advance(10);
    EXPECT_TRUE(fake.keyboardTaps.live.empty()) << "the health timer went with the tap";
  }
  fake.keyboardTaps.failCreate = true;
  KeyInterceptor failing(bypass);
  EXPECT_FALSE(failing.start());
  EXPECT_EQ(printed().back(), "Failed to create event tap. Is Accessibility permission granted?");
}

}  // namespace
}  // namespace nocten
