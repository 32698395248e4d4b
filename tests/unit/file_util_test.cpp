#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

class FileUtilTest : public test::PlatformTest {
 protected:
  std::string folder = home() + "/files";
  std::string file = folder + "/settings.plist";
  std::string temporary = folder + "/.settings.plist.tmp";

  FileUtilTest() { fs::create_directories(folder); }

  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(FileUtilTest, WhatAKilledOrForeignWriteLeftAtTheTemporaryNameIsTakenOverNeverFollowed) {
  const std::string victim = home() + "/victim";
  struct Case {
    const char* what;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"half a write", [&] { writeText(temporary, "<?xml version=\"1.0\"?><pli"); }},
      {"a link to another file", [&] { fs::create_symlink(victim, temporary); }},
      {"a FIFO", [&] { ::mkfifo(temporary.c_str(), 0600); }},
  };
  for (const auto& c : cases) {
    writeText(victim, "not yours");
    fs::remove(temporary);
    c.leave();
    bool written = false;
    ASSERT_TRUE(test::returnsWithin(5000, [&] { written = FileUtil::writeAtomically(file, "new", 0600); }))
        << c.what;
    EXPECT_TRUE(written) << c.what;
    EXPECT_EQ(readText(file), "new") << c.what;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"}) << c.what;
    EXPECT_EQ(readText(victim), "not yours") << c.what;
  }
}

TEST_F(FileUtilTest, WritesKilledAtAnyMomentLeaveTheOldOrNewFileAndOneTemporaryAtMost) {
  const std::string a(2u << 20, 'a');
  const std::string b(2u << 20, 'b');
  ASSERT_TRUE(FileUtil::writeAtomically(file, a, 0600));
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) FileUtil::writeAtomically(file, i % 2 ? a : b, 0600);
    }
    ::usleep(1000 + random() % 30000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string content = readText(file);
    EXPECT_TRUE(content == a || content == b) << "round " << round;
    EXPECT_LE(names().size(), 2u) << "round " << round;
  }
  ASSERT_TRUE(FileUtil::writeAtomically(file, "done", 0600));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
}

TEST_F(FileUtilTest, WritersOfTwoProcessesTakeTurnsOnTheTemporaryFile) {
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  ASSERT_TRUE(FileUtil::writeAtomically(file, a, 0600));
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      bool all = true;
      for (int i = 0; i < 100; ++i) all = FileUtil::writeAtomically(file, child ? a : b, 0600) && all;
      ::_exit(all ? 0 : 1);
    }
  }
  int torn = 0;
  int statuses[2] = {0, 0};
  bool running[2] = {true, true};
  while (running[0] || running[1]) {
    const std::string content = readText(file);
    if (content != a && content != b) ++torn;
    for (int child = 0; child < 2; ++child) {
      if (running[child] && ::waitpid(children[child], &statuses[child], WNOHANG) == children[child])
        running[child] = false;
    }
  }
  EXPECT_EQ(torn, 0);
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string content = readText(file);
  EXPECT_TRUE(content == a || content == b);
  EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
}

TEST_F(FileUtilTest, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ::mkfifo(file.c_str(), 0600); }, "not a regular file"},
      {"a folder", [&] { fs::create_directory(file); }, "Is a directory"},
      {"a device", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    fs::remove_all(file);
    c.make();
    FileUtil::Failure failure;
    std::optional<std::string> read{"unset"};
    std::optional<std::string> end{"unset"};
    bool appended = true;
    std::string appendError;
    ASSERT_TRUE(test::returnsWithin(5000, [&] {
      read = FileUtil::readFile(file, 1 << 20, &failure);
      bool whole = false;
      end = FileUtil::readEnd(file, 1 << 20, whole);
      appended = LogFile::appendLine(file, "a line", &appendError);
    })) << c.what;
    EXPECT_EQ(read, std::nullopt) << c.what;
    EXPECT_EQ(failure.text, "cannot read " + file + ": " + c.reason);
    EXPECT_FALSE(failure.missing) << c.what;
    EXPECT_EQ(end, std::nullopt) << c.what;
    EXPECT_FALSE(appended) << c.what;
    EXPECT_NE(appendError.find(file), std::string::npos) << appendError;
  }
}

}  // namespace
}  // namespace nocten
