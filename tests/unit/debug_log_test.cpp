#include <QCoreApplication>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::readText;

class DebugLogTest : public test::PlatformTest {
 protected:
  static std::vector<std::string> fileLines() {
    std::vector<std::string> lines;
    std::istringstream in(readText(DebugLog::filePath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static void enable() {
    UserDefaults::standard().set("debugLoggingEnabled", true);
    DebugLog::resetShared();
  }
};

TEST_F(DebugLogTest, OffByDefaultAndThenRecordsNothing) {
  auto& log = DebugLog::shared();
  EXPECT_FALSE(log.enabled());
  log.append("hidden");
  loop.runPending();
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_FALSE(std::filesystem::exists(DebugLog::filePath()));
}

TEST_F(DebugLogTest, LinesAreStampedKeptInMemoryAndAppendedToTheFile) {
  enable();
  loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(23, 41, 7, 25)));
  DebugLog::shared().append("agent bootstrap FAILED exit=5");
  ASSERT_EQ(DebugLog::shared().lines().size(), 1);
  EXPECT_EQ(DebugLog::shared().lines().front().toStdString(), "23:41:07.025  agent bootstrap FAILED exit=5");
  EXPECT_FALSE(std::filesystem::exists(DebugLog::filePath())) << "no file work on the caller's thread";
  loop.runPending();
  EXPECT_EQ(fileLines(), std::vector<std::string>{"23:41:07.025  agent bootstrap FAILED exit=5"});
}

TEST_F(DebugLogTest, KeepsTheLast400LinesWhileTheFileKeepsAll) {
  enable();
  for (int i = 1; i <= 401; ++i) DebugLog::shared().append("line " + std::to_string(i));
  const QStringList lines = DebugLog::shared().lines();
  ASSERT_EQ(lines.size(), 400);
  EXPECT_TRUE(lines.front().endsWith("  line 2"));
  EXPECT_TRUE(lines.back().endsWith("  line 401"));
  loop.runPending();
  EXPECT_EQ(fileLines().size(), 401u);
}

TEST_F(DebugLogTest, AMissingLogFolderIsCreatedAgain) {
  enable();
  DebugLog::shared().append("first");
  loop.runPending();
  std::filesystem::remove_all(home() + "/Library/Logs");
  DebugLog::shared().append("second");
  loop.runPending();
  ASSERT_EQ(fileLines().size(), 1u);
  EXPECT_TRUE(fileLines().front().ends_with("  second"));
}

TEST_F(DebugLogTest, EnablingIsStoredAndANewProcessStartsEnabled) {
  DebugLog::shared().setEnabled(true);
  EXPECT_EQ(UserDefaults::standard().typedBool("debugLoggingEnabled"), true);
  DebugLog::resetShared();
  EXPECT_TRUE(DebugLog::shared().enabled());
}

TEST_F(DebugLogTest, AFirstUseOnAnotherThreadStillGivesTheMainThreadsLog) {
  enable();
  DebugLog* fromWorker = nullptr;
  std::thread worker([&] {
    DebugLog::shared().append("first");
    fromWorker = &DebugLog::shared();
  });
  worker.join();
  EXPECT_EQ(fromWorker, &DebugLog::shared());
  EXPECT_EQ(DebugLog::shared().thread(), QCoreApplication::instance()->thread());
  loop.runPending();
  EXPECT_EQ(DebugLog::shared().lines().size(), 1);
}

TEST_F(DebugLogTest, BackgroundLinesReachMemoryThroughTheMainQueueButTheFileInCallOrder) {
  enable();
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) DebugLog::shared().append("bg " + std::to_string(i));
  });
  worker.join();
  DebugLog::shared().append("main");
  // The main thread's own line is in memory at once; the others wait for the main queue.
  ASSERT_EQ(DebugLog::shared().lines().size(), 1);
  loop.runPending();
  const auto lines = fileLines();
  ASSERT_EQ(lines.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(lines[i].ends_with("  bg " + std::to_string(i))) << lines[i];
  EXPECT_TRUE(lines[50].ends_with("  main"));
  EXPECT_EQ(DebugLog::shared().lines().size(), 51);
}

}  // namespace
}  // namespace nocten
