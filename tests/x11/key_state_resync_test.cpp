#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "core/DebugLog.h"
#include "core/QtRunLoop.h"
#include "lock/BypassController.h"
#include "lock/KeyInterceptor.h"
#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {
namespace {

// The lock as a night runs it: the keyboard tap feeding the hold controller, on this test's X server.
class KeyStateResyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    RunLoop::install(&loop);
    Platform::install(context.get());
    DebugLog::resetShared();
    ASSERT_TRUE(other.connected() && intruder.connected());
    other.showFocusedWindow();
  }

  void TearDown() override {
    Platform::install(nullptr);
    RunLoop::install(nullptr);
  }

  QTemporaryDir home;
  QtRunLoop loop;
  std::unique_ptr<Platform> context = linux_platform::makePlatform();
  XClient other;     // the application that had the keyboard before the lock
  XClient intruder;  // a client that takes the keyboard from the lock for a while
};

// Only modifiers: the controller's own hardware check catches letters released out of its sight.
TEST_F(KeyStateResyncTest, AModifierReleasedWhileTheKeyboardWasElsewhereIsNotHeldWhenItComesBack) {
  BypassController bypass(2, 7);
  KeyInterceptor interceptor(bypass);
  ASSERT_TRUE(interceptor.start());
  const std::uint16_t modifier = bypass.requiredKeys().front().keyCode;
  const auto keycode = linux_platform::x11KeycodeForMac(modifier);
  ASSERT_TRUE(keycode);

  other.press(*keycode);
  ASSERT_TRUE(waitUntil([&] { return bypass.pressedKeys().count(modifier) == 1; }));

  // Broken as often as it takes for the intruder to get the keyboard before the lock takes it back.
  ASSERT_TRUE(waitUntil([&] {
    if (intruder.grabKeyboard()) return true;
    other.breakGrabs();
    return false;
  }));
  other.release(*keycode);  // goes to the intruder

  // The lock reads the key state again when the keyboard moves, and takes it back at its next try.
  intruder.ungrabKeyboard();
  EXPECT_TRUE(waitUntil([&] { return bypass.pressedKeys().empty(); }, 10000));
  EXPECT_FALSE(bypass.holding());
  interceptor.stop();
}

}  // namespace
}  // namespace nocten::test
