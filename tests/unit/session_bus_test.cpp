#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>
#include <string>

#include "platform/linux/LinuxPlatform.h"

namespace nocten::linux_platform {
namespace {

TEST(SessionBusTest, OnlyTheSessionsOwnBusIsLookedFor) {
  const std::string ownRuntime = "/run/user/" + std::to_string(::getuid());
  struct Case {
    const char* address;  // before; null when unset
    const char* runtime;  // XDG_RUNTIME_DIR; null when unset
    std::string expected;
  };
  const Case cases[] = {
      {"unix:path=/tmp/other", "/run/user/1000", "unix:path=/tmp/other"},
      {nullptr, "/run/user/1000", "unix:path=/run/user/1000/bus"},
      {"", "/run/user/1000", "unix:path=/run/user/1000/bus"},
      {nullptr, "/tmp/a b,c=d;%", "unix:path=/tmp/a%20b%2Cc%3Dd%3B%25/bus"},
      {nullptr, nullptr, "unix:path=" + ownRuntime + "/bus"},
      {nullptr, "relative", "unix:path=" + ownRuntime + "/bus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
    if (c.address) {
      qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    } else {
      qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (c.runtime) {
      qputenv("XDG_RUNTIME_DIR", c.runtime);
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
    useOnlyTheSessionsOwnBus();
    EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString(), c.expected);
  }
}

}  // namespace
}  // namespace nocten::linux_platform
