#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QThread>
#include <sstream>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

// Stops the X server while it lives: it still takes connections (the kernel queues them) but answers
// none, as a hung server does.
class Frozen {
 public:
  explicit Frozen(const XServer& server) : pid_(static_cast<pid_t>(server.pid())) {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~Frozen() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  [[nodiscard]] bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// Whether the app waits for its display with SIGTERM blocked, to be read on its loop: the signal is
// blocked and the thread of the connection attempt runs.
bool connectsWithSigtermBlocked(qint64 pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::istringstream status(readFile(proc + "/status"));
  bool blocked = false;
  int threads = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:"))
      blocked = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    if (line.starts_with("Threads:")) threads = std::stoi(line.substr(8));
  }
  return blocked && threads >= 2;
}

const char* const kDegradedLines =
    "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).\n"
    "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten\n"
    "[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). Showing the permission card and "
    "watching.\n";
const char* const kSigtermLine = "SIGTERM caught — respawning via non-zero exit.\n";

TEST(FrozenDisplayE2E, CheckAxGivesUpOnTheDisplayAndIsNotTrusted) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  Frozen frozen(*x);
  ASSERT_TRUE(frozen.ok());
  Sandbox box;
  const Result r = box.run({"--check-ax"}, box.environment(x->display()));
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "AX: not trusted\n");
  EXPECT_EQ(readFile(box.logDir() + "/ax-probe.txt"), "not trusted " + box.bundle() + "\n");
}

TEST(FrozenDisplayE2E, TheNightRunsDegradedAndSigtermEndsItAtAnyMoment) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  Frozen frozen(*x);
  ASSERT_TRUE(frozen.ok());
  const int hour = QDateTime::currentDateTime().time().hour();
  // SIGTERM while the display is still being waited for, and once the night runs degraded.
  for (const bool whileConnecting : {true, false}) {
    Sandbox box;
    box.writeDefaults(
        {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
    auto app = box.start({"--scheduled"}, box.environment(x->display()));
    std::string out;
    if (whileConnecting) {
      ASSERT_TRUE(test::waitUntil([&] { return connectsWithSigtermBlocked(app->processId()); }, 10000));
    } else {
      ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 20000)) << out;
      EXPECT_EQ(out, kDegradedLines);
    }
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000)) << whileConnecting;
    out += app->readAllStandardOutput().toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << whileConnecting;
    EXPECT_EQ(app->exitCode(), 1) << whileConnecting;
    EXPECT_TRUE(out.ends_with(kSigtermLine)) << out;
  }
}

// The lock froze with its display; the watchdog still ends the night once its hours are over, also when
// an application had the focus before the lock, which an exit gives back over a connection of its own.
TEST(FrozenDisplayE2E, ABlockedNightWhoseDisplayFrozeEndsWithItsHours) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  XConnection conn(x->display());
  ASSERT_TRUE(conn.ok());
  QProcess client;
  QProcessEnvironment clientEnv = QProcessEnvironment::systemEnvironment();
  clientEnv.insert("DISPLAY", QString::fromStdString(x->display()));
  client.setProcessEnvironment(clientEnv);
  client.start(NOCTEN_KEY_CLIENT, {"--keep-focus-as-is"});
  std::string clientOut;
  ASSERT_TRUE(waitForOutput(client, "ready", clientOut, 10000)) << "the client has the focus";

  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  auto app = box.start({"--scheduled"}, box.environment(x->display()));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Accessibility permission OK.\n", out, 10000)) << out;
  ASSERT_TRUE(waitUntil([&] { return !conn.canGrabKeyboard(); }, 10000));
  // The block is up: the overlay lights pixels in the middle of the blocker.
  ASSERT_TRUE(waitUntil(
      [&] {
        const int w = conn.rootWidth(), h = conn.rootHeight();
        return conn.countPixels(w / 4, h / 4, w / 2, h / 2, [](const Rgb& c) { return !isBlack(c); }) > 20;
      },
      15000));

  // The hours end while the display answers nobody.
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", (hour + 3) % 24}, {"blockEndHour", (hour + 4) % 24}});
  {
    Frozen frozen(*x);
    ASSERT_TRUE(frozen.ok());
    EXPECT_TRUE(app->waitForFinished(30000)) << "the exit waits for the frozen display";
  }
  if (app->state() != QProcess::NotRunning) {
    app->kill();
    app->waitForFinished(5000);
  }
  out += app->readAllStandardOutput().toStdString();
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_TRUE(out.ends_with("[watchdog] Outside blocking hours. Force exiting.\n")) << out;
  client.kill();
  client.waitForFinished(5000);
}

TEST(DegradedE2E, WithoutADisplayTheNightShowsTheCardDoesNotBlockAndMayQuit) {
  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  const QString snapshots = QString::fromStdString(box.home()) + "/snapshots";
  QDir().mkpath(snapshots);
  QProcessEnvironment env = box.environment();
  env.insert("NOCTEN_WINDOW_SNAPSHOTS", snapshots);
  auto app = box.start({"--scheduled"}, env);
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 10000)) << out;
  EXPECT_EQ(out,
            "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).\n"
            "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten\n"
            "[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). Showing the permission card and "
            "watching.\n");

  // The first picture, once it is written whole.
  QStringList shots;
  QImage card;
  ASSERT_TRUE(waitUntil([&] {
    shots = QDir(snapshots).entryList({"*.png"}, QDir::Files, QDir::Name);
    return !shots.isEmpty() && card.load(snapshots + "/" + shots.front());
  }));
  ASSERT_EQ(shots.size(), 1) << "the card is the night's only window";
  EXPECT_GE(card.width(), 440);
  EXPECT_GE(card.height(), 220);
  QDir().mkpath(NOCTEN_ARTIFACTS_DIR);
  card.save(QString(NOCTEN_ARTIFACTS_DIR) + "/e2e-degraded-card.png");

  // Over one Accessibility poll nothing changes: no line, no exit.
  spinWhile([&] { return app->state() == QProcess::Running && app->bytesAvailable() == 0; }, 3500);
  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty());

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty()) << "a degraded night quits without a word";
}

TEST(DegradedE2E, ADisplayThatComesUpLaterStartsNoLockBehindTheUsersBack) {
  const auto display = ReservedDisplay::reserve();
  ASSERT_TRUE(display);
  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  auto app = box.start({"--scheduled"}, box.environment(display->display()));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 10000)) << out;

  auto x = XServer::startXvfbOn(*display);
  ASSERT_TRUE(x);
  XConnection conn(display->display());
  ASSERT_TRUE(conn.ok());
  // Over two Accessibility polls with the display there, nothing starts.
  spinWhile(
      [&] {
        out += app->readAllStandardOutput().toStdString();
        return out.find("[a11y] Accessibility granted") == std::string::npos &&
               app->state() == QProcess::Running;
      },
      7000);
  EXPECT_EQ(out.find("[a11y] Accessibility granted"), std::string::npos) << out;
  EXPECT_TRUE(conn.canGrabKeyboard()) << "the night took the keyboard";
  EXPECT_EQ(app->state(), QProcess::Running);

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitCode(), 0);
}

}  // namespace
}  // namespace nocten::e2e
