#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/linux/WindowedInstance.h"
#include "tests/support/Fixture.h"
#include "tests/support/Wait.h"

namespace nocten {
namespace {

using linux_platform::WindowedInstance;

class WindowedInstanceTest : public test::PlatformTest {
 protected:
  // A later start of the app, on a thread of its own while this one runs its loop as the running
  // app does; its outcome once it has ended.
  WindowedInstance::Outcome startAgain() {
    std::atomic<bool> done{false};
    WindowedInstance::Outcome outcome{};
    std::thread later([&] {
      outcome = WindowedInstance::claim().first;
      done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 15000));
    later.join();
    return outcome;
  }
};

TEST_F(WindowedInstanceTest, ALaterStartHandsOverAndTheFirstComesForward) {
  auto [outcome, first] = WindowedInstance::claim();
  ASSERT_EQ(outcome, WindowedInstance::Outcome::first);
  ASSERT_NE(first, nullptr);
  int reopens = 0;
  first->listen([&] { ++reopens; });

  for (int start = 1; start <= 2; ++start) {
    EXPECT_EQ(startAgain(), WindowedInstance::Outcome::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return reopens == start; }));
  }

  // Once the first has ended, the next start is the first again.
  first.reset();
  auto [again, next] = WindowedInstance::claim();
  EXPECT_EQ(again, WindowedInstance::Outcome::first);
  EXPECT_NE(next, nullptr);
}

TEST_F(WindowedInstanceTest, ASocketLeftByAnAppThatDiedStandsInNobodysWay) {
  const std::string path = WindowedInstance::socketPath();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("one.tavirel.nocten.mac-"), std::string::npos);
  // A bound socket nobody listens on any more, as a killed app leaves it.
  std::filesystem::remove(path);
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);

  auto [outcome, first] = WindowedInstance::claim();
  EXPECT_EQ(outcome, WindowedInstance::Outcome::first);
  int reopens = 0;
  first->listen([&] { ++reopens; });
  EXPECT_EQ(startAgain(), WindowedInstance::Outcome::handedOver);
  EXPECT_TRUE(test::waitUntil([&] { return reopens == 1; }));
}

TEST_F(WindowedInstanceTest, EveryHomeHasItsOwnApp) {
  auto [outcome, first] = WindowedInstance::claim();
  ASSERT_EQ(outcome, WindowedInstance::Outcome::first);
  const std::string before = WindowedInstance::socketPath();
  QTemporaryDir otherHome;
  ::setenv("HOME", otherHome.path().toLocal8Bit().constData(), 1);
  EXPECT_NE(WindowedInstance::socketPath(), before);
  auto [other, second] = WindowedInstance::claim();
  EXPECT_EQ(other, WindowedInstance::Outcome::first);
}

}  // namespace
}  // namespace nocten
