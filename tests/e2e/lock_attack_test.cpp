#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QElapsedTimer>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

// Another client of the same display attacks the night's lock, as a hostile or careless application
// would: it holds the keyboard across the start, starts a second lock, destroys or kills the blocker,
// grabs the button or raises a window over the blocker, and expects its focus back afterwards.

namespace nocten::e2e {
namespace {

using test::waitUntil;

constexpr int kWidth = 1280, kHeight = 800;
constexpr unsigned kA = 38;

class LockAttackE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XServer::startXvfb(kWidth, kHeight, {"-wr"});
    ASSERT_TRUE(x);
    conn = std::make_unique<XConnection>(x->display());
    ASSERT_TRUE(conn->ok());
    const int hour = QDateTime::currentDateTime().time().hour();
    box.writeDefaults({{"onboardingComplete", true},
                       {"blockStartHour", hour},
                       {"blockEndHour", (hour + 2) % 24},
                       {"debugLoggingEnabled", true}});
  }

  void TearDown() override {
    for (auto* process : {app.get(), client.get(), other.get()}) {
      if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  // Another application: a window of the key client, with the given options.
  std::unique_ptr<QProcess> startClient(const QStringList& options) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x->display()));
    process->setProcessEnvironment(env);
    process->start(NOCTEN_KEY_CLIENT, options);
    std::string out;
    return waitForOutput(*process, "ready", out, 10000) ? std::move(process) : nullptr;
  }

  // Types a key and tells whether the client's window saw it.
  bool clientReceives(unsigned keycode) {
    std::string out;
    client->readAllStandardOutput();
    conn->key(keycode, true);
    conn->key(keycode, false);
    return waitForOutput(*client, "press " + std::to_string(keycode), out, 1500);
  }

  void startNight() {
    app = box.start({"--scheduled"}, box.environment(x->display()));
    ASSERT_TRUE(waitForOutput(*app, "Accessibility permission OK.", out, 10000)) << out;
  }

  bool keyboardTaken() {
    return waitUntil([&] { return !conn->canGrabKeyboard(); }, 10000);
  }

  std::vector<unsigned long> blockers() { return conn->overrideRedirectWindows(0, 0, kWidth, kHeight); }
  // The plain black that covers the screen at the start has gone: the blocker alone is left.
  bool settled() {
    return waitUntil([&] { return blockers().size() == 1; }, 10000);
  }

  // The overlay shows on the blocker: its text and ring light pixels in the middle of the screen.
  bool overlayShown() {
    return waitUntil(
        [&] {
          int lit = 0;
          for (int y = 150; y < 650; y += 4) {
            for (int xx = 440; xx < 840; xx += 4) lit += isBlack(conn->pixel(xx, y)) ? 0 : 1;
          }
          return isBlack(conn->pixel(20, 20)) && isBlack(conn->pixel(kWidth - 20, kHeight - 20)) && lit > 20;
        },
        15000);
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<XConnection> conn;
  Sandbox box;
  std::unique_ptr<QProcess> app, client, other;
  std::string out;
};

TEST_F(LockAttackE2E, AKeyboardHeldAcrossTheStartIsTakenOnceItIsLetGo) {
  client = startClient({});
  ASSERT_TRUE(client);
  ASSERT_TRUE(conn->holdKeyboard()) << "the other client's menu holds the keyboard";
  startNight();
  ASSERT_TRUE(waitForOutput(
      *app, "Warning: another application holds the keyboard — retrying every 100 ms.\n", out, 10000))
      << out;
  // Written on the debug log's own queue.
  EXPECT_TRUE(waitUntil([&] {
    return readFile(box.logDir() + "/debug.log").find("keyboard held by another application") !=
           std::string::npos;
  }));

  conn->releaseKeyboard();
  QElapsedTimer released;
  released.start();
  ASSERT_TRUE(waitForOutput(*app, "Keyboard taken after ", out, 10000)) << out;
  std::printf("keyboard taken %lld ms after its release\n", static_cast<long long>(released.elapsed()));
  EXPECT_FALSE(conn->canGrabKeyboard());
  EXPECT_FALSE(clientReceives(kA)) << "keys go to the lock once it has the keyboard";
}

TEST_F(LockAttackE2E, ASecondNightlyStartEndsAtOnceAndLeavesTheFirstAlone) {
  startNight();
  ASSERT_TRUE(keyboardTaken());
  ASSERT_TRUE(overlayShown());
  ASSERT_TRUE(settled());
  const std::string debugBefore = readFile(box.logDir() + "/debug.log");

  const Result second = box.run({"--scheduled"}, box.environment(x->display()), 20000);
  ASSERT_TRUE(second.finished) << second.err;
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "Another nightly lock is already running on this display — exiting.\n");

  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_FALSE(conn->canGrabKeyboard());
  EXPECT_EQ(blockers().size(), 1u) << "one lock's windows";
  EXPECT_EQ(readFile(box.logDir() + "/debug.log"), debugBefore) << "no second draw of keys";

  // The same user on another display gets a lock of its own there.
  auto y = XServer::startXvfb(640, 480);
  ASSERT_TRUE(y);
  other = box.start({"--scheduled"}, box.environment(y->display()));
  std::string otherOut;
  EXPECT_TRUE(waitForOutput(*other, "Accessibility permission OK.", otherOut, 10000)) << otherOut;
  XConnection there(y->display());
  EXPECT_TRUE(waitUntil([&] { return !there.canGrabKeyboard(); }, 10000));
  other->kill();
  other->waitForFinished(5000);
}

TEST_F(LockAttackE2E, ADestroyedBlockerIsRebuiltAndAKilledConnectionGivesTheKeyboardBack) {
  startNight();
  ASSERT_TRUE(keyboardTaken());
  ASSERT_TRUE(overlayShown());
  ASSERT_TRUE(settled());
  auto shown = blockers();
  ASSERT_EQ(shown.size(), 1u);

  conn->destroyWindow(shown.front());
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto now = blockers();
        return now.size() == 1 && now.front() != shown.front();
      },
      10000))
      << "a new blocker takes the destroyed one's place";
  EXPECT_TRUE(overlayShown()) << "with the keys to hold on it";
  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_FALSE(conn->canGrabKeyboard());

  // Killing the connection that owns the windows ends the process, and the keyboard with it.
  conn->killClientOf(blockers().front());
  EXPECT_TRUE(app->waitForFinished(15000));
  EXPECT_TRUE(waitUntil([&] { return conn->canGrabKeyboard(); }, 10000));
}

TEST_F(LockAttackE2E, NeitherAButtonGrabNorARaisingWindowGetsAClickOrTheTop) {
  client = startClient({"--grab-button", "--keep-focus-as-is"});
  ASSERT_TRUE(client);
  other = startClient({"--raise-war", "--keep-focus-as-is"});
  ASSERT_TRUE(other);
  conn->click(600, 400);
  std::string clicks;
  ASSERT_TRUE(waitForOutput(*client, "root click", clicks, 5000)) << "the grab works before the night";

  startNight();
  ASSERT_TRUE(keyboardTaken());
  ASSERT_TRUE(overlayShown());
  client->readAllStandardOutput();
  other->readAllStandardOutput();
  // The raising window sits at 10,10 200 × 100: it never shows over the blocker.
  int covered = 0;
  for (int i = 0; i < 20; ++i) {
    conn->click(i % 2 ? 600 : 50, i % 2 ? 400 : 50);
    covered += isBlack(conn->pixel(50, 50)) ? 1 : 0;
    test::spin(50);
  }
  EXPECT_EQ(covered, 20);
  EXPECT_EQ(client->readAllStandardOutput().toStdString(), "") << "the button grab got clicks";
  EXPECT_EQ(other->readAllStandardOutput().toStdString(), "") << "the raising window got clicks";

  // The pointer comes back with the end of the lock.
  ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
  ASSERT_TRUE(app->waitForFinished(10000));
  clicks.clear();
  conn->click(600, 400);
  EXPECT_TRUE(waitForOutput(*client, "root click", clicks, 5000));
}

TEST_F(LockAttackE2E, TheApplicationThatHadTheFocusHasItAgainAfterTheLock) {
  // Without a window manager, and a client that never takes the focus back by itself.
  client = startClient({"--keep-focus-as-is"});
  ASSERT_TRUE(client);
  ASSERT_TRUE(clientReceives(kA));
  startNight();
  ASSERT_TRUE(keyboardTaken());
  ASSERT_TRUE(overlayShown());
  EXPECT_FALSE(clientReceives(kA));
  ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_TRUE(waitUntil([&] { return conn->canGrabKeyboard(); }));
  EXPECT_TRUE(clientReceives(kA)) << "its keys reach it without a click";
}

}  // namespace
}  // namespace nocten::e2e
