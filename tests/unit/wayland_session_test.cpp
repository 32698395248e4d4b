#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/WaylandSession.h"

namespace nocten::linux_platform {
namespace {

using Evidence = std::vector<std::string>;

// Any one of the server's signs is enough: each Xwayland release shows some of them. The
// environment's count alone only where no server answered; beside a server that is plainly not
// Xwayland they are left over from another session.
TEST(WaylandSession, EachSignAloneMarksASessionNoX11GrabHolds) {
  struct Case {
    const char* name;
    SessionSigns signs;
    Evidence evidence;
  };
  const std::vector<std::string> xorgExtensions{"BIG-REQUESTS", "RANDR", "XTEST", "XINERAMA"};
  const Case cases[] = {
      {"Xorg in an X11 session", {true, {"HDMI-1", "eDP-1"}, xorgExtensions, "x11", ""}, {}},
      {"Xvfb started from a script", {true, {"screen"}, xorgExtensions, "", ""}, {}},
      {"a tty session", {false, {}, {}, "tty", ""}, {}},
      {"Xwayland 22 names its outputs",
       {true, {"XWAYLAND0", "XWAYLAND1"}, xorgExtensions, "", ""},
       {"RandR output XWAYLAND0", "RandR output XWAYLAND1"}},
      {"Xwayland 23 advertises itself", {true, {}, {"RANDR", "XWAYLAND"}, "", ""}, {"XWAYLAND extension"}},
      {"the session type, no display", {false, {}, {}, "wayland", ""}, {"XDG_SESSION_TYPE=wayland"}},
      {"the compositor's socket, no display",
       {false, {}, {}, "", "wayland-1"},
       {"WAYLAND_DISPLAY=wayland-1"}},
      {"a stale session type beside Xorg", {true, {"HDMI-1"}, xorgExtensions, "wayland", ""}, {}},
      {"a stale compositor socket beside Xorg", {true, {"HDMI-1"}, xorgExtensions, "", "wayland-1"}, {}},
      {"a name that only contains the word",
       {true, {"MY-XWAYLAND"}, {"XWAYLAND-LIKE"}, "waylandish", ""},
       {}},
      {"all of them, in this order",
       {true, {"XWAYLAND0"}, {"XWAYLAND"}, "wayland", "wayland-0"},
       {"RandR output XWAYLAND0", "XWAYLAND extension", "XDG_SESSION_TYPE=wayland",
        "WAYLAND_DISPLAY=wayland-0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(waylandEvidence(c.signs), c.evidence);
  }
}

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Without a display the environment alone makes the trust check say why it fails.
TEST(WaylandSession, TheTrustCheckNamesTheSessionAsTheCause) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv type("XDG_SESSION_TYPE", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  auto trust = makeAccessibility();
  EXPECT_FALSE(trust->untrustedCause().has_value());

  ScopedEnv compositor("WAYLAND_DISPLAY", "wayland-7");
  EXPECT_FALSE(trust->isProcessTrusted());
  const auto cause = trust->untrustedCause();
  ASSERT_TRUE(cause);
  EXPECT_EQ(
      cause->line,
      "This is a Wayland session, which an X11 program cannot lock: the compositor gives the keys to its "
      "own windows past any X11 grab. To let Nocten lock the screen, choose an X11 session at login.");
  EXPECT_EQ(
      cause->debugLine,
      "Wayland session (WAYLAND_DISPLAY=wayland-7): an X11 program cannot lock it; an X11 session can be "
      "chosen at login");
}

}  // namespace
}  // namespace nocten::linux_platform
