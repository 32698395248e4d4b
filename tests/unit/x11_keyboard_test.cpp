// The key state and the layout service against a real X server (Xvfb); skipped where none starts.

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/XServer.h"

// Xlib's macros clash with Qt's headers: after every header that includes Qt.
#include <X11/Xlib.h>
// clang-format off
#include <X11/XKBlib.h>
// clang-format on
#include <X11/extensions/XTest.h>

namespace nocten {
namespace {

class X11KeyboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = test::XServer::startXvfb(640, 480).release();
    if (server_) display_ = server_->display();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!display_) GTEST_SKIP() << "no Xvfb";
    if (const char* old = std::getenv("DISPLAY")) previousDisplay_ = old;
    ::setenv("DISPLAY", display_->c_str(), 1);
    connection_ = XOpenDisplay(display_->c_str());
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    if (!display_) return;
    if (connection_) XCloseDisplay(connection_);
    if (previousDisplay_) {
      ::setenv("DISPLAY", previousDisplay_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }

  void fakeKey(std::uint16_t macKeyCode, bool down) {
    XTestFakeKeyEvent(connection_, *linux_platform::x11KeycodeForMac(macKeyCode), down ? 1 : 0, 0);
    XSync(connection_, 0);
  }

  static int setLayout(const QString& layouts) {
    return QProcess::execute("setxkbmap",
                             {"-display", QString::fromStdString(*display_), "-layout", layouts});
  }

  static inline test::XServer* server_ = nullptr;
  static inline std::optional<std::string> display_;
  std::optional<std::string> previousDisplay_;
  Display* connection_ = nullptr;
};

TEST_F(X11KeyboardTest, KeyStateReadsTheServersKeymap) {
  auto state = linux_platform::makeKeyState();
  EXPECT_FALSE(state->isKeyDown(KeyCode::a));
  fakeKey(KeyCode::a, true);
  EXPECT_TRUE(state->isKeyDown(KeyCode::a));
  EXPECT_FALSE(state->isKeyDown(KeyCode::s));
  fakeKey(KeyCode::a, false);
  EXPECT_FALSE(state->isKeyDown(KeyCode::a));
  EXPECT_FALSE(state->isKeyDown(0xFFFF));
}

TEST_F(X11KeyboardTest, KeyStateWithoutADisplayReportsKeysUp) {
  ::unsetenv("DISPLAY");
  auto state = linux_platform::makeKeyState();
  fakeKey(KeyCode::a, true);
  EXPECT_FALSE(state->isKeyDown(KeyCode::a));
  fakeKey(KeyCode::a, false);
}

TEST_F(X11KeyboardTest, LayoutIsTheServersCurrentGroupNotTheEnvironment) {
  ::setenv("XKB_DEFAULT_LAYOUT", "de", 1);
  ASSERT_EQ(setLayout("us,ru"), 0);
  auto first = linux_platform::makeKeyboardLayout();
  EXPECT_EQ(first->characters(6), "z");

  ASSERT_TRUE(XkbLockGroup(connection_, XkbUseCoreKbd, 1));
  XSync(connection_, 0);
  auto second = linux_platform::makeKeyboardLayout();
  EXPECT_EQ(second->characters(0), "ф");
  // Read once, at the first lookup.
  EXPECT_EQ(first->characters(0), "a");

  XkbLockGroup(connection_, XkbUseCoreKbd, 0);
  XSync(connection_, 0);
  ::unsetenv("XKB_DEFAULT_LAYOUT");
  setLayout("us");
}

}  // namespace
}  // namespace nocten
