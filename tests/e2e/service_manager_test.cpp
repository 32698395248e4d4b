// The nightly lock as the user's systemd manager runs it: installed by --setup, started at once, at
// the start hour and at login, restarted after a non-zero exit, forgotten after --uninstall.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/UserManager.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

const std::string kService = "one.tavirel.nocten.mac.service";
const std::string kTimer = "one.tavirel.nocten.mac.timer";

int currentHour() { return QDateTime::currentDateTime().time().hour(); }

std::string nightLog(const Sandbox& box) { return readFile(box.logDir() + "/nocten.log"); }

size_t occurrences(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

std::string unitFile(const Sandbox& box, const std::string& unit) {
  return box.home() + "/.local/share/systemd/user/" + unit;
}

// The run the manager last started has ended, and nothing is queued to start it again.
bool ended(const UserManager& manager) {
  return manager.property(kService, "SubState") == "dead" &&
         manager.property(kService, "ExecMainExitTimestampMonotonic") != "0";
}

TEST(ServiceManagerE2E, SetupOutsideTheHoursRunsTheNightOnceAndArmsTheTimerEvenFromAnAwkwardPath) {
  Sandbox box;
  auto manager = UserManager::start(box);
  ASSERT_TRUE(manager) << readFile(box.home() + "/.user-manager.log");
  const int start = (currentHour() + 2) % 24;
  const int end = (currentHour() + 3) % 24;
  box.writeDefaults({{"blockStartHour", start}, {"blockEndHour", end}});

  // Every character the unit syntax gives a meaning to, in the bundle's own name (a copy runs only
  // from the top of an Applications folder). Were the path split at its first space, the planted
  // program would run instead of the app.
  const fs::path apps = fs::path(box.home()) / "Applications";
  const fs::path bundle = apps / "a b \"c\" 'd' $HOME ${HOME} %h 100% back\\slash ; e.app";
  const fs::path marker = fs::path(box.home()) / "planted-program-ran";
  std::ofstream(apps / "a") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(apps / "a", fs::perms::owner_all);
  fs::copy(NOCTEN_BUNDLE_DIR, bundle, fs::copy_options::recursive);
  const std::string executable = (bundle / "Contents/MacOS/Nocten").string();

  // The copy's output and status for a flag, run in the session of the manager of the moment.
  auto runCopy = [&](const char* flag) {
    QProcess copy;
    copy.setProcessEnvironment(manager->environment());
    copy.start(QString::fromStdString(executable), {flag});
    copy.waitForFinished(30000);
    return std::pair{copy.readAllStandardOutput().toStdString(), copy.exitCode()};
  };
  EXPECT_EQ(runCopy("--setup"), std::pair(std::string("Setup complete — agent installed.\n"), 0));

  const std::string outside =
      "Outside blocking hours (" + std::to_string(start) + ":00–" + std::to_string(end) + ":00). Exiting.\n";
  ASSERT_TRUE(waitUntil([&] { return ended(*manager); }, 30000)) << nightLog(box);
  EXPECT_EQ(occurrences(nightLog(box), outside), 1u) << nightLog(box);
  EXPECT_EQ(manager->property(kService, "ExecMainStatus"), "0");
  EXPECT_EQ(manager->property(kService, "NRestarts"), "0");
  EXPECT_FALSE(fs::exists(marker));

  // The timer's next start is the start hour, today or tomorrow, to the second.
  QDateTime next(QDate::currentDate(), QTime(start, 0));
  if (next <= QDateTime::currentDateTime()) next = next.addDays(1);
  const std::string elapse = manager->property(kTimer, "NextElapseUSecRealtime");
  EXPECT_NE(elapse.find(next.toString("yyyy-MM-dd HH:mm:ss").toStdString()), std::string::npos) << elapse;
  EXPECT_EQ(manager->property(kTimer, "AccuracyUSec"), "1s");
  EXPECT_EQ(manager->property(kTimer, "Persistent"), "yes");
  EXPECT_EQ(
      manager->run("systemd-analyze", {"--user", "verify", QString::fromStdString(unitFile(box, kService)),
                                       QString::fromStdString(unitFile(box, kTimer))}),
      0);

  // The next login: a new manager starts the night again (held back until 10 s after the previous
  // start, as launchd holds back any start).
  manager.reset();
  manager = UserManager::start(box);
  ASSERT_TRUE(manager);
  ASSERT_TRUE(waitUntil([&] { return occurrences(nightLog(box), outside) == 2 && ended(*manager); }, 30000))
      << nightLog(box);
  EXPECT_EQ(manager->property(kService, "NRestarts"), "0");

  EXPECT_EQ(runCopy("--uninstall"), std::pair(std::string("Agent uninstalled, onboarding reset.\n"), 0));
  EXPECT_EQ(manager->property(kService, "LoadState"), "not-found");
  EXPECT_EQ(manager->property(kTimer, "LoadState"), "not-found");
  std::string listed;
  manager->systemctl({"list-unit-files", "one.tavirel.nocten.mac.*"}, &listed);
  EXPECT_EQ(listed.find("one.tavirel.nocten.mac"), std::string::npos) << listed;
  // Neither the units, nor their links, nor the timer's record of its last start.
  for (const char* folder : {"/.local/share/systemd", "/.config/systemd"}) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(box.home() + folder, ec)) {
      EXPECT_EQ(entry.path().filename().string().find("one.tavirel.nocten.mac"), std::string::npos)
          << entry.path();
    }
  }
  EXPECT_FALSE(fs::exists(box.home() + "/.run/one.tavirel.nocten.mac")) << "the restarts' record";
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ServiceManagerE2E, ANightWithoutADisplayInTheManagerSaysItWillNotLock) {
  Sandbox box;
  auto manager = UserManager::start(box);
  ASSERT_TRUE(manager);
  box.writeDefaults({{"blockStartHour", currentHour()}, {"blockEndHour", (currentHour() + 2) % 24}});
  const Result r = box.run({"--setup"}, manager->environment());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  ASSERT_TRUE(waitUntil(
      [&] { return nightLog(box).find("Showing the permission card") != std::string::npos; }, 30000))
      << nightLog(box);
  EXPECT_EQ(nightLog(box).rfind(
                "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).\n", 0),
            0u)
      << nightLog(box);
  // The log can come before the manager has run the unit's start-post step.
  EXPECT_TRUE(waitUntil([&] { return manager->property(kService, "SubState") == "running"; }, 10000))
      << manager->property(kService, "SubState");
}

class LockedNightUnderTheManagerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XServer::startXvfb(1280, 800, {"-wr"});
    ASSERT_TRUE(x);
    conn = std::make_unique<XConnection>(x->display());
    ASSERT_TRUE(conn->ok());
    manager = UserManager::start(box);
    ASSERT_TRUE(manager) << readFile(box.home() + "/.user-manager.log");
  }

  bool covered() {
    for (const auto& [px, py] : {std::pair{4, 4}, {1275, 4}, {640, 60}, {4, 795}, {1275, 795}}) {
      const Rgb c = conn->pixel(px, py);
      if (c.r > 8 || c.g > 8 || c.b > 8) return false;
    }
    return true;
  }

  // The overlay's clock and texts on the black (they fade in after the windows).
  bool overlayShown() {
    int lit = 0;
    for (int py = 150; py < 650; py += 8) {
      for (int px = 440; px < 840; px += 8) {
        const Rgb c = conn->pixel(px, py);
        lit += c.r > 8 || c.g > 8 || c.b > 8 ? 1 : 0;
      }
    }
    return lit > 20;
  }

  // The pid of a run started after the one given, once the manager has it running.
  std::int64_t nextRun(std::int64_t previous) {
    std::int64_t pid = 0;
    waitUntil(
        [&] {
          pid = manager->number(kService, "MainPID");
          return pid > 0 && pid != previous && manager->property(kService, "SubState") == "running";
        },
        30000);
    return pid;
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<XConnection> conn;
  Sandbox box;
  std::unique_ptr<UserManager> manager;
};

TEST_F(LockedNightUnderTheManagerE2E, TheLockComesBackAfterSigtermAndEndsForGoodAtTheEndHour) {
  const int start = currentHour();
  const int end = (start + 2) % 24;
  box.writeDefaults({{"blockStartHour", start}, {"blockEndHour", end}});
  // What a session does for the programs its manager starts.
  QProcessEnvironment session = manager->environment();
  session.insert("DISPLAY", QString::fromStdString(x->display()));
  QProcess import;
  import.setProcessEnvironment(session);
  import.start("systemctl", {"--user", "import-environment", "DISPLAY"});
  ASSERT_TRUE(import.waitForFinished(30000) && import.exitCode() == 0);

  const Result r = box.run({"--setup"}, session);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::int64_t first = nextRun(0);
  ASSERT_GT(first, 0) << nightLog(box);
  ASSERT_TRUE(waitUntil([&] { return covered(); }, 30000)) << nightLog(box);
  EXPECT_TRUE(waitUntil([&] { return overlayShown(); }, 30000));
  conn->screenshot(std::string(NOCTEN_ARTIFACTS_DIR) + "/e2e-manager-night.ppm");

  // A lock that ran for more than 10 s is back at once after a SIGTERM.
  const std::int64_t firstStart = manager->number(kService, "ExecMainStartTimestampMonotonic");
  ASSERT_TRUE(waitUntil([&] { return monotonicMicroseconds() > firstStart + 10'500'000; }, 30000));
  ::kill(static_cast<pid_t>(first), SIGTERM);
  const std::int64_t second = nextRun(first);
  ASSERT_GT(second, 0) << nightLog(box);
  const std::int64_t secondStart = manager->number(kService, "ExecMainStartTimestampMonotonic");
  // The manager's own delay, from the end of the run to the start of the next; the app's handling
  // of the signal comes before it.
  const std::int64_t restartDelay = manager->number(kService, "ActiveEnterTimestampMonotonic") -
                                    manager->number(kService, "ActiveExitTimestampMonotonic");
  EXPECT_LT(restartDelay, 2'000'000) << "µs";
  EXPECT_EQ(occurrences(nightLog(box), "SIGTERM caught — respawning via non-zero exit.\n"), 1u);
  EXPECT_EQ(manager->property(kService, "NRestarts"), "1");
  ASSERT_TRUE(waitUntil([&] { return covered(); }, 30000)) << nightLog(box);

  // One that fails at once comes back too, but 10 s after its previous start. This next run starts
  // ten seconds before the end hour.
  const QString fakeNow =
      QDateTime(QDate::currentDate(), QTime((end + 23) % 24, 59, 50)).toString("yyyy-MM-dd HH:mm:ss");
  ASSERT_EQ(
      manager->systemctl(
          {"set-environment", "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
           "FAKETIME=@" + fakeNow, "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_DONT_RESET=1",
           // A sanitized build wants its runtime first; libfaketime comes first here.
           "ASAN_OPTIONS=" + manager->environment().value("ASAN_OPTIONS") + ":verify_asan_link_order=0"}),
      0);
  ::kill(static_cast<pid_t>(second), SIGTERM);
  const std::int64_t third = nextRun(second);
  ASSERT_GT(third, 0) << nightLog(box);
  EXPECT_GE(manager->number(kService, "ExecMainStartTimestampMonotonic") - secondStart, 10'000'000);
  ASSERT_TRUE(waitUntil([&] { return covered(); }, 30000)) << nightLog(box);

  // The end hour: exit 0, and the manager leaves it alone.
  ASSERT_TRUE(waitUntil([&] { return ended(*manager); }, 60000)) << nightLog(box);
  EXPECT_EQ(manager->property(kService, "Result"), "success");
  EXPECT_EQ(manager->property(kService, "ExecMainStatus"), "0");
  EXPECT_EQ(manager->property(kService, "NRestarts"), "2");
  const std::string log = nightLog(box);
  EXPECT_TRUE(log.find("[watchdog] Outside blocking hours. Force exiting.\n") != std::string::npos ||
              log.find("Blocking hours ended. Exiting cleanly.\n") != std::string::npos)
      << log;
  EXPECT_EQ(occurrences(log, "Accessibility permission OK.\n"), 3u) << log;
  EXPECT_TRUE(waitUntil([&] { return !covered(); }, 10000)) << "the screen is given back";
}

}  // namespace
}  // namespace nocten::e2e
